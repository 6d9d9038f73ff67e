// The standard touch layout: each finger that comes down on the canvas takes
// a part by where it came down, and keeps it until it is lifted. The first
// in the left half is a floating stick centred where it came down; the first
// and second in the right half hold buttons 1 and 2; one in the top-right
// corner holds Start. A finger on one of the game's own buttons, or one
// more than the layout has parts for, is left to the game.
#include <cmath>

#include "KELPSys.h"

namespace kelp {

TouchLayout Touches = {0, 1, 0, 0, 0, {}, {}, {}, 0};
int (*InputTouching)() = nullptr;

namespace {

// Action numbers (KELPCore.h): the sticks' four directions, Start, buttons 1, 2.
enum { UP = 0, RIGHT = 1, DOWN = 2, LEFT = 3, START = 8, BUTTON1 = 10, BUTTON2 = 11 };

bool OnGameButton(float x, float y) {
    for (int b = 0; b < Touches.gameButtons && b < TOUCH_GAME_BUTTONS; b++) {
        const TouchLayout::GameButton& box = Touches.gameButton[b];
        if (fabsf(x - box.x) <= box.half && fabsf(y - box.y) <= box.half) return true;
    }
    return false;
}

int RoleFor(float x, float y, float w, const TouchLayout& t) {
    bool taken[TOUCH_GAME + 1] = {};
    for (const TouchLayout::Finger& f : t.finger) taken[f.role] = true;
    const float sx = w - TOUCH_START_INSET, sy = TOUCH_START_INSET;
    if ((x - sx) * (x - sx) + (y - sy) * (y - sy) <= TOUCH_START_RADIUS * TOUCH_START_RADIUS) return TOUCH_START;
    if (OnGameButton(x, y)) return TOUCH_GAME;
    if (x < w / 2) return taken[TOUCH_STICK] ? TOUCH_NONE : TOUCH_STICK;
    if (!taken[TOUCH_BUTTON1]) return TOUCH_BUTTON1;
    if (!taken[TOUCH_BUTTON2]) return TOUCH_BUTTON2;
    return TOUCH_NONE;
}

}  // namespace

void TouchCanvas(const KELPSys& s, float& w, float& h) {
    w = s.canvasW > 0 ? s.canvasW : 800;
    h = s.canvasH > 0 ? s.canvasH : 600;
}

void PollTouchLayout(const KELPSys& s) {
    TouchLayout& t = Touches;
    for (float& a : t.action) a = 0;
    const bool fingers = t.bound && InputTouching && InputTouching();
    float w, h;
    TouchCanvas(s, w, h);
    const int64_t now = ClockNowMs();
    // Lifted fingers give their parts up before new ones take theirs.
    for (int i = 0; i < 10; i++)
        if (!fingers || s.Touch[i][5] == 0) t.finger[i].role = TOUCH_NONE;
    bool anyDown = false;
    for (int i = 0; i < 10; i++) {
        TouchLayout::Finger& f = t.finger[i];
        const float* r = s.Touch[i];
        if (!fingers || r[5] == 0) continue;
        anyDown = true;
        // A record held since an earlier poll keeps its part; one that came
        // down since (held for one poll) takes one.
        if (f.role == TOUCH_NONE && r[7] <= 1) {
            f.role = RoleFor(r[1], r[2], w, t);
            f.x0 = r[1];
            f.y0 = r[2];
        }
        switch (f.role) {
            case TOUCH_STICK: {
                const float dx = r[1] - f.x0, dy = r[2] - f.y0;
                const float len = sqrtf(dx * dx + dy * dy);
                if (len <= TOUCH_DEAD_ZONE) break;
                float k = (len - TOUCH_DEAD_ZONE) / (TOUCH_STICK_RADIUS - TOUCH_DEAD_ZONE);
                if (k > 1) k = 1;
                const float x = k * dx / len, y = k * dy / len;
                t.action[RIGHT] = fmaxf(t.action[RIGHT], x);
                t.action[LEFT] = fmaxf(t.action[LEFT], -x);
                t.action[DOWN] = fmaxf(t.action[DOWN], y);
                t.action[UP] = fmaxf(t.action[UP], -y);
                break;
            }
            case TOUCH_BUTTON1: t.action[BUTTON1] = 1; break;
            case TOUCH_BUTTON2: t.action[BUTTON2] = 1; break;
            case TOUCH_START: t.action[START] = 1; break;
            default: break;
        }
    }
    // The game's buttons are noted afresh by the update this poll begins.
    t.gameButtons = 0;
    if (anyDown) {
        t.lastFingerMs = now;
        t.seen = 1;
    }
    t.inUse = fingers && t.seen && now - t.lastFingerMs < TOUCH_IDLE_MS ? 1 : 0;
}

}  // namespace kelp
