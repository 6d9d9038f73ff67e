// The game's view of input: one poll per update, the hard-wired buttons with
// their joystick equivalents, the action values and their presses and
// releases, the pointer records and their hit tests, key capture, the key
// bindings and their standard layouts, and the choice of hot keys.
#include <cmath>
#include <string>

#include "CoreState.h"
#include "../sys/KELPSys.h"

using namespace kelp;

using std::string;

// The header's touch sizes and idle time must equal the platform layer's, so changing one side
// alone stops the build instead of letting the documented layout drift from the one that acts.
static_assert(KELPCore::KELP_TOUCH_STICK == TOUCH_STICK_RADIUS && KELPCore::KELP_TOUCH_DEAD == TOUCH_DEAD_ZONE &&
                  KELPCore::KELP_TOUCH_IDLE_MS == TOUCH_IDLE_MS,
              "the touch layout's sizes are the platform layer's");
// SetHotKeys only masks the game's value before storing it in HotKeysOn, so each KELP_HOTKEY_ bit
// must already be the platform layer's bit for the same key.
static_assert(int(KELP_HOTKEY_F1) == HOTKEY_F1 && int(KELP_HOTKEY_F4) == HOTKEY_F4 &&
                  int(KELP_HOTKEY_F9) == HOTKEY_F9 && int(KELP_HOTKEY_F10) == HOTKEY_F10 &&
                  int(KELP_HOTKEY_F11) == HOTKEY_F11 && int(KELP_HOTKEY_PRESETS) == HOTKEY_PRESETS &&
                  int(KELP_HOTKEYS_ALL) == HOTKEY_ALL,
              "the game's hot-key bits are the platform layer's");

namespace {

// Per action: held since a poll saw it above KELP_PRESSED, until one sees it
// below KELP_RELEASED; and what the last poll saw change (1 pressed, -1
// released, 0 none).
int32_t actionHeld[KELP_ACTIONS];
// Rewritten for every action on each poll, so an edge is seen by every call in the update after
// that poll and is gone after the next one.
int32_t actionEdge[KELP_ACTIONS];

// Hysteresis between two thresholds: a value going 0.2, 0.6, 0.4, 0.25 over four polls gives edges
// 0, 1, 0, -1, because 0.4 is still at or above KELP_RELEASED. It reads ASys.Keyv, so it must run
// after the platform poll.
void TrackActionEdges() {
    for (int i = 0; i < KELP_ACTIONS; i++) {
        float v = ASys.Keyv[i];
        actionEdge[i] = 0;
        if (!actionHeld[i] && v > KELPCore::KELP_PRESSED) {
            actionHeld[i] = 1;
            actionEdge[i] = 1;
        } else if (actionHeld[i] && !(v >= KELPCore::KELP_RELEASED)) {
            actionHeld[i] = 0;
            actionEdge[i] = -1;
        }
    }
}

}  // namespace

// Order matters: the rate sample first, then the platform poll, then the edges and hot keys that
// read what that poll filled in.
void KELPCore::PollInput(int invertY) {
    UpdateCountLive++;
    int now = Mills();
    int32_t& updateSec = StateOf(*this).updateSec;
    // A second has passed, or the clock stands more than a second behind the last sample; the
    // second case restarts the window if Mills() moved backwards.
    if (now >= updateSec + 1000 || now <= updateSec - 1000) {
        updateFps = RatePerSecond(UpdateCountLive, now - updateSec);
        updateSec = now;
        UpdateCountLive = 0;
    }

    ASys.PollInputB(invertY);
    TrackActionEdges();

    // F1 flips the statistics line once per press, however long it is held.
    if (ASys.Button[68] == 0) {
        DebugToggle = 0;
    } else if (DebugToggle == 0) {
        DebugToggle = 1;
        showStats = showStats ? 0 : 1;
        KELPSys::Debuglog(showStats ? "Stats On" : "Stats Off");
    }
    // Entry 100 is the quit input (F4 or closing the window). This only sets the flag and never
    // clears it; Begin resets it.
    if (ASys.Button[100] == 1) quitRequested = 1;
    // Entry 63 is 1 with the input focus and -1 without, so focusState never reads 0 after a poll.
    focusState = ASys.Button[63];
    PrepareScreenshotName(*this);
    if (TraceInput) TraceKeys(*this);
}

void kelp::TraceKeys(KELPCore& game) {
    const int32_t focusState = game.focusState;
    // Starts at 2, a value the focus never takes, so the first trace always logs the focus.
    static int lastFocus = 2;
    if (focusState != lastFocus) {
        lastFocus = focusState;
        KELPSys::Debuglog(focusState == 1 ? "Trace focus: 1" : "Trace focus: 0");
    }
    // Seeded with "-" so that the first trace, which always begins "Trace keys:", differs and is
    // logged. Afterwards only changes are logged. Codes 32..348 cover the key codes from Space to
    // Menu.
    static std::string last = "-";
    std::string keys = "Trace keys:";
    for (int k = 32; k <= 348; k++)
        if (InputKeyDown(k)) keys += " " + std::to_string(k);
    if (keys != last) {
        last = keys;
        KELPSys::Debuglog(keys.c_str());
    }
    // The actions pressed, whatever pressed them (keys, pads, fingers).
    static std::string lastActions = "-";
    std::string actions = "Trace actions:";
    for (int a = 0; a < KELP_ACTIONS; a++)
        if (ASys.Keyv[a] > KELPCore::KELP_PRESSED) actions += " " + std::to_string(a);
    if (actions == lastActions) return;
    lastActions = actions;
    KELPSys::Debuglog(actions.c_str());
}

namespace {

// Every pad read below goes through this. A pad counts only while entries 98 and 99 of its row are
// both non-zero.
bool PadLive(int j) { return ASys.Joy[j][99] != 0 && ASys.Joy[j][98] != 0; }

// Whether joystick j holds the input that stands in for hard-wired button type.
bool PadHolds(int j, int type) {
    // Each direction reads the d-pad button or the left stick past half deflection. For example,
    // type 3 (left) holds with entry 13 (d-pad left) above 0.5 or entry 50 (left X) below -0.5.
    // Types 10..15 map to pad buttons 0..5, so type 12 reads KELP_PAD_X.
    const float* r = ASys.Joy[j];
    switch (type) {
        case 0: return r[10] > 0.5f || r[51] < -0.5f;
        case 3: return r[13] > 0.5f || r[50] < -0.5f;
        case 5: return r[11] > 0.5f || r[50] > 0.5f;
        case 8: return r[12] > 0.5f || r[51] > 0.5f;
        case 10: case 11: case 12: case 13: case 14: case 15: return r[type - 10] > 0.5f;
        case 98: return r[7] > 0.5f;
        case 99: return r[6] > 0.5f;
        default: return false;
    }
}

bool ValidRecord(int i) { return i >= 0 && i < 10; }

}  // namespace

// A keyboard entry is returned as it stands, so type 63 without focus gives -1. Pads are consulted
// only when the entry is 0 and padKeysEnabled is exactly 1, and they only ever report 1.
int KELPCore::PlayKey(int type) {
    if (type < 0 || type > 127) return 0;
    // Entry 63 is 1 or -1 (focus); every other entry is 0 or 1.
    if (ASys.Button[type]) return ASys.Button[type];
    if (padKeysEnabled == 1)
        for (int j = 0; j < 4; j++)
            if (PadLive(j) && PadHolds(j, type)) return 1;
    return 0;
}

int KELPCore::PlayKeyAll(int type) { return PlayKey(type); }

float KELPCore::Joy(int n) { return n >= 0 && n < 128 ? ASys.Keyv[n] : 0; }

// Reports the edge left by the last PollInput, so calling it twice in one update returns the same
// answer.
int KELPCore::JoyPressed(int action) {
    return action >= 0 && action < KELP_ACTIONS && actionEdge[action] == 1 ? 1 : 0;
}

int KELPCore::JoyReleased(int action) {
    return action >= 0 && action < KELP_ACTIONS && actionEdge[action] == -1 ? 1 : 0;
}

int KELPCore::JoyDown(int button) { return JoyDown(button, 0); }

int KELPCore::JoyDown(int button, int pad) {
    // The button and axis limits match KelpPadButton and KelpPadAxis. Axis a sits at entry 50 + a,
    // so axes 0..47 occupy entries 50..97, just below the two entries PadLive reads.
    if (pad < 0 || pad > 3 || button < 0 || button > 49 || !PadLive(pad)) return 0;
    return ASys.Joy[pad][button] > 0.5f ? 1 : 0;
}

float KELPCore::JoyAxis(int axis) { return JoyAxis(axis, 0); }

float KELPCore::JoyAxis(int axis, int pad) {
    if (pad < 0 || pad > 3 || axis < 0 || axis > 47 || !PadLive(pad)) return 0;
    return ASys.Joy[pad][50 + axis];
}

// Record entries 1 and 2 are x and y, 5 the left button, 6 the right and 7 the held count. The
// forms without an index read record 0.
float KELPCore::MouseX() { return ASys.Touch[0][1]; }
float KELPCore::MouseY() { return ASys.Touch[0][2]; }
float KELPCore::TouchX() { return ASys.Touch[0][1]; }
float KELPCore::TouchY() { return ASys.Touch[0][2]; }
float KELPCore::MouseX(int i) { return ValidRecord(i) ? ASys.Touch[i][1] : 0; }
float KELPCore::MouseY(int i) { return ValidRecord(i) ? ASys.Touch[i][2] : 0; }
float KELPCore::TouchX(int i) { return MouseX(i); }
float KELPCore::TouchY(int i) { return MouseY(i); }
int KELPCore::MouseDown() { return (int)ASys.Touch[0][5]; }
int KELPCore::TouchDown() { return (int)ASys.Touch[0][5]; }
int KELPCore::MouseDown_Alt() { return (int)ASys.Touch[0][6]; }
int KELPCore::TouchDown_Alt() { return (int)ASys.Touch[0][6]; }
int KELPCore::MouseHeld() { return (int)ASys.Touch[0][7]; }
int KELPCore::TouchHeld() { return (int)ASys.Touch[0][7]; }
int KELPCore::MouseDown(int i) { return ValidRecord(i) ? (int)ASys.Touch[i][5] : 0; }
int KELPCore::TouchDown(int i) { return MouseDown(i); }
int KELPCore::MouseDown_Alt(int i) { return ValidRecord(i) ? (int)ASys.Touch[i][6] : 0; }
int KELPCore::TouchDown_Alt(int i) { return MouseDown_Alt(i); }
int KELPCore::MouseHeld(int i) { return ValidRecord(i) ? (int)ASys.Touch[i][7] : 0; }
int KELPCore::TouchHeld(int i) { return MouseHeld(i); }

int KELPCore::mdall() {
    for (int i = 0; i < 10; i++)
        if (ASys.Touch[i][5] != 0) return 1;
    return 0;
}

// A record at exactly (0, 0) is an unused one, never a pointer.
int KELPCore::MouseIn(float x, float y, float w, float h) {
    for (int i = 0; i < 10; i++) {
        float px = ASys.Touch[i][1], py = ASys.Touch[i][2];
        // Skips any record with neither coordinate above 0, so a pointer off the top-left of the
        // canvas is never inside a box. Returning i + 1 keeps 0 free to mean no pointer.
        if (!(px > 0 || py > 0)) continue;
        if (px >= x && px <= x + w && py >= y && py <= y + h) return i + 1;
    }
    return 0;
}

int KELPCore::MouseIn_Centered(float cx, float cy, float w, float h) {
    return MouseIn(cx - w / 2, cy - h / 2, w, h);
}

int KELPCore::MouseIn_Radius(float x, float y, float r) {
    for (int i = 0; i < 10; i++) {
        float px = ASys.Touch[i][1], py = ASys.Touch[i][2];
        if (!(px > 0 || py > 0)) continue;
        float dx = px - x, dy = py - y;
        // Compares squared lengths to avoid a root, with the rim included. For r = 10, a pointer
        // offset by (6, 8) gives 36 + 64 = 100, which is a hit.
        if (dx * dx + dy * dy <= r * r) return i + 1;
    }
    return 0;
}

// Draws first, then records the button's circle for the touch layout. With a 32-pixel frame, sizeX
// 1 and ViewScale 1, the square is 32 units and the recorded radius 16. Past TOUCH_GAME_BUTTONS a
// button is not recorded but still answers pointers.
int KELPCore::Button(int image, float x, float y, int frame) {
    if (image < 0 || image > 99) return 0;
    DrawImg(image, x, y, frame);
    // A mirrored draw (negative size) covers the same square.
    float side = fabsf(imageFrameSize[image] * ASys.sizeX * ASys.ViewScale);
    // A finger that comes down on it is the game's, not the touch layout's.
    if (Touches.gameButtons < TOUCH_GAME_BUTTONS) {
        Touches.gameButton[Touches.gameButtons++] = {x, y, side / 2};
    }
    int hit = MouseIn_Centered(x, y, side, side);
    if (hit == 0) return 0;
    // Only the first record found inside the square is checked for being down.
    return ASys.Touch[hit - 1][5] != 0 ? hit : 0;
}

void KELPCore::LockForGet() { ASys.LockAll(); }

int KELPCore::GetKey() { return ASys.AnyKey(); }

void KELPCore::SetKey(int action, int code) { ASys.DefineKey(action, code); }

// Bindings are stored with the slot as the first index, so the lookup reads redef[slot][action].
int KELPCore::KeyValue(int action, int slot) {
    if (action < 0 || action > 15 || slot < 0 || slot > 63) return 0;
    return ASys.redef[slot][action];
}

void KELPCore::FlushKeys() { ASys.ClearKeys(); }

// The standard layouts, as (action, input) in binding order. The order is
// part of the layout: within an action the newest binding sits last, and a
// redefine screen lists them that way.
namespace {

const int kKeyLayout[][2] = {
    {KELP_UP, KELP_KEY_UP},           {KELP_RIGHT, KELP_KEY_RIGHT},        {KELP_DOWN, KELP_KEY_DOWN},
    {KELP_LEFT, KELP_KEY_LEFT},       {KELP_UP, KELP_KEY_KP_8},            {KELP_RIGHT, KELP_KEY_KP_6},
    {KELP_DOWN, KELP_KEY_KP_5},       {KELP_LEFT, KELP_KEY_KP_4},          {KELP_BUTTON1, KELP_KEY_Z},
    {KELP_BUTTON2, KELP_KEY_X},       {KELP_BUTTON3, KELP_KEY_C},          {KELP_BUTTON4, KELP_KEY_V},
    {KELP_SHOULDER_L, KELP_KEY_B},    {KELP_SHOULDER_R, KELP_KEY_N},       {KELP_UP, KELP_KEY_W},
    {KELP_RIGHT, KELP_KEY_D},         {KELP_DOWN, KELP_KEY_S},             {KELP_LEFT, KELP_KEY_A},
    {KELP_BUTTON1, KELP_KEY_K},       {KELP_BUTTON2, KELP_KEY_L},          {KELP_BUTTON3, KELP_KEY_J},
    {KELP_BUTTON4, KELP_KEY_I},       {KELP_SHOULDER_L, KELP_KEY_U},       {KELP_SHOULDER_R, KELP_KEY_O},
    {KELP_BUTTON1, KELP_KEY_SPACE},   {KELP_BUTTON1, KELP_KEY_RETURN},     {KELP_BUTTON1, KELP_KEY_KP_ENTER},
    {KELP_BUTTON2, KELP_KEY_LEFT_CTRL}, {KELP_BUTTON2, KELP_KEY_RIGHT_CTRL}, {KELP_BUTTON3, KELP_KEY_LEFT_ALT},
    {KELP_BUTTON3, KELP_KEY_RIGHT_ALT}, {KELP_BUTTON4, KELP_KEY_LEFT_SHIFT}, {KELP_BUTTON4, KELP_KEY_RIGHT_SHIFT},
    {KELP_START, KELP_KEY_ESCAPE},    {KELP_BACK, KELP_KEY_BACKSPACE},
};

// Each pad's buttons; its left stick needs no binding, as the poll reads it
// into the directions.
const int kPadLayout[][2] = {
    {KELP_UP, KELP_PAD_DPAD_UP}, {KELP_RIGHT, KELP_PAD_DPAD_RIGHT}, {KELP_DOWN, KELP_PAD_DPAD_DOWN},
    {KELP_LEFT, KELP_PAD_DPAD_LEFT}, {KELP_BUTTON1, KELP_PAD_A},    {KELP_BUTTON2, KELP_PAD_B},
    {KELP_BUTTON3, KELP_PAD_X},      {KELP_BUTTON4, KELP_PAD_Y},    {KELP_SHOULDER_L, KELP_PAD_LB},
    {KELP_SHOULDER_R, KELP_PAD_RB},  {KELP_START, KELP_PAD_START}, {KELP_BACK, KELP_PAD_BACK},
};

}  // namespace

// SetKey is called in table order, which makes the last entry for an action its newest binding.
void KELPCore::BindKeys() {
    for (const auto& b : kKeyLayout) SetKey(b[0], b[1]);
}

// Twelve entries on each of four pads give 48 bindings, with codes 500 + 100 × pad + button; for
// example, pad 2's A becomes 700.
void KELPCore::BindPads() {
    for (int pad = 0; pad < 4; pad++)
        for (const auto& b : kPadLayout) SetKey(b[0], KelpPadButton(pad, b[1]));
}

void KELPCore::BindTouch() { Touches.bound = 1; }

// Clears finger roles and action values as well, so no finger already down keeps holding an action
// once the layout is off.
void KELPCore::UnbindTouch() {
    Touches.bound = 0;
    Touches.inUse = 0;
    for (auto& f : Touches.finger) f.role = TOUCH_NONE;
    for (float& a : Touches.action) a = 0;
}

void KELPCore::ShowTouchControls(int show) { Touches.show = show ? 1 : 0; }

int KELPCore::TouchInUse() { return Touches.bound && Touches.inUse ? 1 : 0; }

// Unknown bits are dropped: 64 + 1 keeps only the F1 bit.
void KELPCore::SetHotKeys(int keys) { HotKeysOn = keys & HOTKEY_ALL; }

int KELPCore::HotKeys() { return HotKeysOn; }

string KELPCore::KeyName(int code) { return ASys.ButtonName(code); }
