// Framework start and end, and the two per-update hand-overs to the platform
// layer: the commit of the draw list and the render.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "CoreState.h"
#include "../sys/KELPSys.h"

using namespace kelp;

using std::string;

// A game run from its build or its own folder has Data/ beside it. One
// started through PATH (no folder in its path) or through a link is found
// by its own file; one installed as <prefix>/games/<name> keeps its data in
// <prefix>/share/games/<name>/, where a package puts it.
static void FindInstalledData(char* root, size_t size) {
    if (KELPSys::IsFolder(string(root) + "/Data")) return;
    string program = KELPSys::ProgramFile();
    size_t slash = program.rfind('/');
    if (slash == string::npos) return;
    string folder = program.substr(0, slash), name = program.substr(slash + 1);
    size_t up = folder.rfind('/');
    string shared = up == string::npos ? "" : folder.substr(0, up) + "/share/games/" + name;
    for (const string& candidate : {folder, shared}) {
        if (candidate.empty() || candidate.size() >= size || !KELPSys::IsFolder(candidate + "/Data")) continue;
        snprintf(root, size, "%s", candidate.c_str());
        return;
    }
}

int KELPCore::SetDataRoot(const char* programPath) {
    snprintf(dataRoot, sizeof dataRoot, ".");
    int fits = 1;
    const char* cut = nullptr;
    for (const char* p = programPath ? programPath : ""; *p; p++)
        if (*p == '\\' || *p == '/') cut = p;
    if (cut) {
        size_t n = (size_t)(cut - programPath);
        if (n >= sizeof dataRoot) {
            // Keep "." rather than a cut path that names some other directory.
            KELPSys::Debuglog("Program path too long for the data root; using the current directory");
            fits = 0;
        } else {
            memcpy(dataRoot, programPath, n);
            dataRoot[n] = 0;
        }
    }
    FindInstalledData(dataRoot, sizeof dataRoot);
    return fits;
}

void KELPCore::Begin(int number, string title) {
    puts("\n-=-=-=-=-=-=-=-=-");
    printf("Root %s\n", dataRoot);
    fflush(stdout);
    GameStartTime = clock();
    StartClock();
    // A page starts its game again in the same program: no quit left over.
    quitRequested = 0;
    focusState = 1;
    gameNumber = number;
    padKeysEnabled = 1;
    DebugToggle = 0;
    showStats = 1;
    snprintf(gameTitle, sizeof gameTitle, "%s", title.c_str());
    ASys.SysInit(title.c_str());
    // The canvas of the window just opened, until the first render measures it.
    screenW = 800;
    screenH = 600;
    realWidth = ASys.fbWidth;
    realHeight = ASys.fbHeight;
    SeedRnd();
}

int KELPCore::WindowFailed() { return ASys.windowFailed ? 1 : 0; }

void KELPCore::Terminate() {
    // A load still queued would reach a platform layer that is shut down.
    DropLoads();
    ASys.Close();
    int t = Mills();
    printf("Runtime : %d:%02d\n", t / 60000, t / 1000 - (t / 60000) * 60);
    puts("Farewell happy gamer");
    puts("-=-=-=-=-=-=-=-=-\n");
    fflush(stdout);
}

void KELPCore::SetTitle(string title) {
    snprintf(gameTitle, sizeof gameTitle, "%s", title.c_str());
    Rescramble(*this);
}

string KELPCore::GetTitle() { return string(gameTitle); }

string KELPCore::MyName() { return KELPSys::SystemUsername(); }

clock_t KELPCore::StartTick() { return GameStartTime; }

void KELPCore::FlipFullscreen() { ASys.FlipFull(); }

void KELPCore::RenderGame(float& w, float& h) {
    RenderCountLive++;
    int now = Mills();
    int32_t& renderSec = StateOf(*this).renderSec;
    if (now >= renderSec + 1000 || now <= renderSec - 1000) {
        renderFps = RatePerSecond(RenderCountLive, now - renderSec);
        renderSec = now;
        RenderCountLive = 0;
    }
    if (ASys.window) ASys.RenderSys(overscan);
    ASys.ComputeCanvas(w, h);
    realWidth = ASys.fbWidth;
    realHeight = ASys.fbHeight;
}

// The touch layout's controls, over everything the update drew, while
// touch is in use: the Start button in its corner; the stick where a
// finger holds it (its ring round the point it came down on, its knob
// where the finger is, at most a stick's reach out), or a faint one where
// a left thumb would go; button 1 where a right thumb would go, brighter
// while a finger holds it, and a mark under each finger on a button.
static void DrawTouchControls(KELPCore& g) {
    const TouchLayout& t = Touches;
    if (!t.bound || !t.show || !t.inUse) return;
    float w, h;
    TouchCanvas(ASys, w, h);
    const float sx = w - TOUCH_START_INSET, sy = TOUCH_START_INSET;
    bool held[TOUCH_GAME + 1] = {};
    for (const TouchLayout::Finger& f : t.finger) held[f.role] = true;
    g.ResetDraw();
    g.SetBlend(1);

    g.SetCol(255, 255, 255, held[TOUCH_START] ? 0.5f : 0.22f);
    g.Circle(sx, sy, 22);
    g.SetCol(255, 255, 255, 0.75f);
    g.Rect(sx - 5, sy, 4, 16);
    g.Rect(sx + 5, sy, 4, 16);

    const float reach = TOUCH_STICK_RADIUS;
    // Where thumbs would go: a quarter of the way in, 128 units up.
    const float hx = reach + 32 < w / 4 ? w / 4 : reach + 32, hy = h - reach - 64;
    float cx = hx, cy = hy, kx = hx, ky = hy;
    for (int i = 0; i < 10; i++) {
        const TouchLayout::Finger& f = t.finger[i];
        if (f.role == TOUCH_STICK) {
            cx = f.x0;
            cy = f.y0;
            float dx = ASys.Touch[i][1] - cx, dy = ASys.Touch[i][2] - cy;
            const float len = sqrtf(dx * dx + dy * dy);
            if (len > reach) {
                dx *= reach / len;
                dy *= reach / len;
            }
            kx = cx + dx;
            ky = cy + dy;
        } else if (f.role == TOUCH_BUTTON1 || f.role == TOUCH_BUTTON2) {
            g.SetCol(255, 255, 255, 0.3f);
            g.Circle(ASys.Touch[i][1], ASys.Touch[i][2], 28);
        }
    }
    g.SetCol(255, 255, 255, held[TOUCH_STICK] ? 0.2f : 0.12f);
    g.Circle(cx, cy, reach);
    g.SetCol(255, 255, 255, held[TOUCH_STICK] ? 0.5f : 0.25f);
    g.Circle(kx, ky, 24);

    g.SetCol(255, 255, 255, held[TOUCH_BUTTON1] ? 0.45f : 0.2f);
    g.Circle(w - hx, hy, 40);
    g.ResetDraw();
}

void KELPCore::BufferGame() {
    DrawTouchControls(*this);
    if (showStats == 1) {
        ResetDraw();
        SetSize(0.5f);
        if (updateFps == 59) updateFps = 60;
        if (renderFps == 59) renderFps = 60;
        const char* text = fstr("Update %ifps - Render %ifps - Polys %i", updateFps, renderFps, polysShown);
        float aspect = ASys.aspect > 0 ? ASys.aspect : 1;
        float h = (ASys.iBump == 2 ? screenW + 32 : screenW) / aspect;
        Text(8, ASys.iBump == 1 ? h - 40 : h - 8, text, 0, 0);
    }
    ASys.RenderBuffer();
    polysShown = ASys.polyCount;
    ASys.drawCount = 0;
    ASys.curBlend = 1;
}
