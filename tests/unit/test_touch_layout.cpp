// The standard touch layout (BindTouch): the part each finger takes by where
// it came down, the stick's dead zone and reach, the buttons, Start, fingers
// on the game's own buttons, the desktop and the mouse, and when the
// controls are drawn. Fingers are fed through the poll's device readers, as
// a page's touches reach it, on an 800 x 600 canvas at a pixel a unit.
#include <gtest/gtest.h>

#include <cstring>

#include "game/MyGame.h"
#include "tests/common/driven_clock.h"
#include "sys/KELPSys.h"

using namespace kelp;

namespace {

struct Finger {
    int on;
    double x, y;
    int down;
};
Finger gFinger[10];
int gTouching = 1;

int FingerPointer(double* x, double* y, int* left, int* right) {
    *x = gFinger[0].x;
    *y = gFinger[0].y;
    *left = gFinger[0].on && gFinger[0].down;
    *right = 0;
    return 1;
}
int FingerRecord(int i, double* x, double* y, int* down) {
    *x = gFinger[i].x;
    *y = gFinger[i].y;
    *down = gFinger[i].down;
    return gFinger[i].on;
}
int Touching() { return gTouching; }
int NoKey(int) { return 0; }

class TouchLayoutTest : public testing::Test {
protected:
    MyGame& g = ThisGame;
    DrivenClock clock;

    void SetUp() override {
        memcpy(savedTouchRecords_, ASys.Touch, sizeof savedTouchRecords_);
        saved_ = {ASys.fbWidth, ASys.fbHeight, ASys.virtualW, ASys.centreX, ASys.centreY,
                  ASys.OverscanScaleX, ASys.OverscanScaleY, ASys.canvasW, ASys.canvasH, ASys.ViewScale};
        savedLayout_ = Touches;
        memcpy(savedRedef_, ASys.redef, sizeof savedRedef_);
        savedPointer_ = InputPointer;
        savedTouch_ = InputTouch;
        savedTouching_ = InputTouching;
        savedKey_ = InputKeyDown;
        savedStats_ = g.showStats;
        InputPointer = FingerPointer;
        InputTouch = FingerRecord;
        InputTouching = Touching;
        InputKeyDown = NoKey;
        memset(gFinger, 0, sizeof gFinger);
        gTouching = 1;
        memset(ASys.Touch, 0, sizeof ASys.Touch);
        ASys.ClearKeys();
        ASys.fbWidth = 800;
        ASys.fbHeight = 600;
        ASys.virtualW = 800;
        ASys.ViewScale = 2.0f / 800;
        ASys.centreX = 400;
        ASys.centreY = 300;
        ASys.OverscanScaleX = ASys.OverscanScaleY = 1;
        ASys.canvasW = 800;
        ASys.canvasH = 600;
        g.showStats = 0;
        g.UnbindTouch();
        g.ShowTouchControls(1);
        Touches.seen = 0;
        g.BindKeys();
        g.BindPads();
        g.BindTouch();
    }

    void TearDown() override {
        InputPointer = savedPointer_;
        InputTouch = savedTouch_;
        InputTouching = savedTouching_;
        InputKeyDown = savedKey_;
        g.showStats = savedStats_;
        memcpy(ASys.redef, savedRedef_, sizeof savedRedef_);
        memcpy(ASys.Touch, savedTouchRecords_, sizeof ASys.Touch);
        ASys.fbWidth = saved_.fbw;
        ASys.fbHeight = saved_.fbh;
        ASys.virtualW = saved_.vw;
        ASys.centreX = saved_.cx;
        ASys.centreY = saved_.cy;
        ASys.OverscanScaleX = saved_.ox;
        ASys.OverscanScaleY = saved_.oy;
        ASys.canvasW = saved_.w;
        ASys.canvasH = saved_.h;
        ASys.ViewScale = saved_.scale;
        Touches = savedLayout_;
        ASys.drawCount = 0;
    }

    // Finger i down at (x, y), moved there, or lifted; then one poll.
    void Down(int i, double x, double y) {
        gFinger[i] = {1, x, y, 1};
        Poll();
    }
    // Lifted: the poll sees the release; the record is unused from then on.
    void Up(int i) {
        gFinger[i].down = 0;
        Poll();
        gFinger[i].on = 0;
    }
    void Poll() { g.PollInput(0); }

    // Commands the commit adds to an update that drew nothing itself.
    int OverlayCommands() {
        ASys.drawCount = 0;
        g.BufferGame();
        return DrawToRT;
    }

private:
    struct Canvas {
        int fbw, fbh;
        float vw, cx, cy, ox, oy, w, h, scale;
    } saved_;
    float savedTouchRecords_[10][10];
    TouchLayout savedLayout_;
    int32_t savedRedef_[64][16];
    int (*savedPointer_)(double*, double*, int*, int*);
    int (*savedTouch_)(int, double*, double*, int*);
    int (*savedTouching_)();
    int (*savedKey_)(int);
    int savedStats_ = 0;
};

TEST_F(TouchLayoutTest, TheLeftHalfIsAFloatingStickCentredWhereTheFingerCameDown) {
    Down(0, 200, 400);
    for (int a = 0; a < KELP_ACTIONS; a++) EXPECT_EQ(0, g.Joy(a)) << a;
    // Distance d from where it came down: 0 within 8 units, (d - 8) / 56 up
    // to 64, 1 beyond; a diagonal shares it.
    struct Case {
        double x, y;
        float left, right, up, down;
    } cases[] = {
        {205, 400, 0, 0, 0, 0},         {160, 400, 32 / 56.0f, 0, 0, 0}, {100, 400, 1, 0, 0, 0},
        {200, 370, 0, 0, 22 / 56.0f, 0}, {236, 400, 0, 0.5f, 0, 0},      {200, 480, 0, 0, 0, 1},
        {300, 500, 0, 0.7071f, 0, 0.7071f},
        // Dragged on into the right half, it is still the stick.
        {600, 400, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Down(0, c.x, c.y);
        EXPECT_NEAR(c.left, g.Joy(KELP_LEFT), 1e-4);
        EXPECT_NEAR(c.right, g.Joy(KELP_RIGHT), 1e-4);
        EXPECT_NEAR(c.up, g.Joy(KELP_UP), 1e-4);
        EXPECT_NEAR(c.down, g.Joy(KELP_DOWN), 1e-4);
        EXPECT_EQ(0, g.Joy(KELP_BUTTON1));
    }
    // A second finger in the left half takes no part: the stick is taken.
    Down(1, 300, 300);
    EXPECT_NEAR(1, g.Joy(KELP_RIGHT), 1e-4);
    EXPECT_EQ(0, g.Joy(KELP_LEFT));
    Up(0);
    EXPECT_EQ(0, g.Joy(KELP_RIGHT));
    // A stick comes down afresh where the next finger does.
    Up(1);
    Down(2, 100, 100);
    Down(2, 60, 100);
    EXPECT_NEAR(32 / 56.0f, g.Joy(KELP_LEFT), 1e-4);
}

TEST_F(TouchLayoutTest, TheRightHalfHoldsButtonsOneAndTwoAndTheCornerStart) {
    Down(1, 600, 400);
    EXPECT_EQ(1, g.Joy(KELP_BUTTON1));
    EXPECT_EQ(1, g.JoyPressed(KELP_BUTTON1));
    Down(1, 500, 100);   // moved about: still button 1
    EXPECT_EQ(1, g.Joy(KELP_BUTTON1));
    EXPECT_EQ(0, g.JoyPressed(KELP_BUTTON1));
    Down(2, 700, 500);
    EXPECT_EQ(1, g.Joy(KELP_BUTTON2));
    Down(3, 650, 300);   // a third: no part left
    EXPECT_EQ(1, g.Joy(KELP_BUTTON1));
    EXPECT_EQ(1, g.Joy(KELP_BUTTON2));
    EXPECT_EQ(0, g.Joy(KELP_START));
    Up(1);
    EXPECT_EQ(0, g.Joy(KELP_BUTTON1));
    EXPECT_EQ(1, g.JoyReleased(KELP_BUTTON1));
    EXPECT_EQ(1, g.Joy(KELP_BUTTON2));   // the second keeps its part
    Down(4, 620, 420);                   // and a new finger takes the free one
    EXPECT_EQ(1, g.Joy(KELP_BUTTON1));
    Up(2);
    Up(3);
    Up(4);

    // Start: within 28 units of (800 - 36, 36); not at 29.
    Down(5, 800 - 36 - 27, 36);
    EXPECT_EQ(1, g.Joy(KELP_START));
    EXPECT_EQ(0, g.Joy(KELP_BUTTON1));
    Up(5);
    Down(5, 800 - 36 - 29, 36);
    EXPECT_EQ(0, g.Joy(KELP_START));
    EXPECT_EQ(1, g.Joy(KELP_BUTTON1));
    Up(5);

    // Fingers still drive the pointer records, bound or not.
    Down(6, 610, 410);
    EXPECT_EQ(1, g.TouchDown(6));
    EXPECT_FLOAT_EQ(610, g.TouchX(6));
}

TEST_F(TouchLayoutTest, AFingerThatComesDownOnAGameButtonIsTheGames) {
    const int slot = 97;
    const int savedSize = imageFrameSize[slot], savedFrames = imageFrames[slot];
    const float savedView = ASys.ViewScale;
    imageFrameSize[slot] = 64;
    imageFrames[slot] = 1;
    ASys.ViewScale = 2.0f / 800;
    g.ResetDraw();
    g.SetSize(1);
    // The update draws its button (a 64-unit square at 600, 400) ...
    EXPECT_EQ(0, g.Button(slot, 600, 400, 0));
    // ... and a finger comes down on it: the game's, not button 1.
    Down(1, 620, 420);
    EXPECT_EQ(0, g.Joy(KELP_BUTTON1));
    EXPECT_EQ(2, g.Button(slot, 600, 400, 0));
    // It stays the game's wherever it goes; one beside the button is button 1.
    Down(1, 700, 200);
    Down(2, 700, 500);
    EXPECT_EQ(0, g.Joy(KELP_BUTTON2));
    EXPECT_EQ(1, g.Joy(KELP_BUTTON1));
    ASys.drawCount = 0;
    ASys.ViewScale = savedView;
    imageFrameSize[slot] = savedSize;
    imageFrames[slot] = savedFrames;
}

TEST_F(TouchLayoutTest, NoPartsOnTheDesktopForTheMouseOrUnbound) {
    struct Case {
        const char* what;
        int (*touching)();
        bool bound;
    } cases[] = {
        {"the desktop: no touch screen", nullptr, true},
        {"a page driven by the mouse", [] { return 0; }, true},
        {"not bound", Touching, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputTouching = c.touching;
        if (c.bound)
            g.BindTouch();
        else
            g.UnbindTouch();
        Down(0, 200, 300);
        Down(0, 100, 300);
        Down(1, 600, 300);
        Down(2, 800 - 36, 36);
        for (int a = 0; a < KELP_ACTIONS; a++) EXPECT_EQ(0, g.Joy(a)) << a;
        EXPECT_EQ(1, g.MouseDown());   // the pointer records, as ever
        EXPECT_EQ(0, g.TouchInUse());
        EXPECT_EQ(0, OverlayCommands());
        Up(0);
        Up(1);
        Up(2);
    }
}

TEST_F(TouchLayoutTest, TheControlsShowWhileTouchIsInUseAndHideTenSecondsAfterTheLastFinger) {
    EXPECT_EQ(0, OverlayCommands()) << "no finger yet";
    EXPECT_EQ(0, g.TouchInUse());
    Down(1, 600, 400);
    EXPECT_EQ(1, g.TouchInUse());
    const int shown = OverlayCommands();
    EXPECT_GT(shown, 0);
    Up(1);
    DrivenClock::Advance(9990);
    Poll();
    EXPECT_EQ(1, g.TouchInUse());
    EXPECT_GT(OverlayCommands(), 0);
    DrivenClock::Advance(10);
    Poll();
    EXPECT_EQ(0, g.TouchInUse());
    EXPECT_EQ(0, OverlayCommands());

    // Back with the next finger; gone at once when the mouse takes over.
    Down(1, 600, 400);
    EXPECT_GT(OverlayCommands(), 0);
    gTouching = 0;
    Poll();
    EXPECT_EQ(0, OverlayCommands());
    gTouching = 1;

    // Drawing off: nothing drawn, the layout still acts.
    g.ShowTouchControls(0);
    Down(2, 650, 400);
    EXPECT_EQ(1, g.TouchInUse());
    EXPECT_EQ(1, g.Joy(KELP_BUTTON1));
    EXPECT_EQ(0, OverlayCommands());
    g.ShowTouchControls(1);
    EXPECT_EQ(shown, OverlayCommands());
}

}  // namespace
