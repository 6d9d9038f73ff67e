// The demo in a portrait window made by the desktop's presets, as a player
// makes it (Q held with 5 for 9:16, with 7 for 9:19.5), its assets loaded
// while the window is portrait (as a page on a phone loads them): the start
// page's logo lies inside the canvas, the score's lives stay clear of its
// digits, and the pointer reaches every options row.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

#include "game/MyGame.h"
#include "sys/KELPSys.h"
#include "tests/gl/demo_window.h"

using namespace kelp;

namespace {

// The options rows' unscrolled y: 64, then 86 a row and 56 a section label.
const int kRowY[9] = {64, 206, 292, 434, 520, 606, 748, 834, 976};

int gPresetDigit = 0;
double gPointerX = 0, gPointerY = 0;
int gPointerDown = 0;

class Portrait : public ::testing::Test {
protected:
    static MyGame& G() { return ThisGame; }

    static void SetUpTestSuite() {
        MyGame& g = G();
        if (!BeginDemoWindow(g, "Portrait test")) return;
        Preset(5);
        g.loadStep = 1;
        for (int i = 0; i < 400 && g.loadStep > 0; i++) {
            g.Update();
            g.Render();
        }
    }

    static void TearDownTestSuite() {
        G().StopMusic();
        ASys.Close();
    }

    void SetUp() override {
        ASSERT_NE(nullptr, ASys.window);
        ASSERT_EQ(0, G().loadStep);
    }

    void TearDown() override {
        InputPointer = savedPointer_;
        MyGame& g = G();
        g.gameMode = 0;
        g.subScreen = 0;
        g.menuPage = 0;
        g.paused = 0;
    }

    // Q and the digit held for one poll, as a player presses a preset: the
    // poll makes the window; then it settles at its size and its canvas.
    static void Preset(int digit) {
        gPresetDigit = digit;
        int (*keys)(int) = InputKeyDown;
        InputKeyDown = [](int key) { return key == GLFW_KEY_Q || key == GLFW_KEY_0 + gPresetDigit ? 1 : 0; };
        G().PollInput(0);
        InputKeyDown = keys;
        G().PollInput(0);
        int w = 0, h = 0;
        for (double end = glfwGetTime() + 60; glfwGetTime() < end; usleep(5000)) {
            glfwPollEvents();
            glfwGetFramebufferSize(ASys.window, &w, &h);
            if (w > 0 && h > w) break;
        }
        for (int i = 0; i < 3; i++) G().Render();
    }

    // Runs n updates and renders of whatever the mode fields select.
    static void Run(int n) {
        for (int i = 0; i < n; i++) {
            G().Update();
            G().Render();
        }
    }

    // The frame the last update drew, top row first, RGB.
    std::vector<unsigned char> Frame() {
        ASys.RenderSys(0);
        return ReadFrameRGB();
    }

    // The framebuffer pixel of a canvas point, as the poll maps it back.
    static void PixelOf(float x, float y, double& px, double& py) {
        const double k = ASys.virtualW / ASys.fbWidth;
        px = (x - ASys.centreX) / k + ASys.fbWidth / 2;
        py = (y - ASys.centreY) / k + ASys.fbHeight / 2;
    }

    // A tap at a canvas point through the pointer: down for one update,
    // then up for one.
    void Tap(float x, float y) {
        PixelOf(x, y, gPointerX, gPointerY);
        InputPointer = [](double* px, double* py, int* left, int* right) {
            *px = gPointerX;
            *py = gPointerY;
            *left = gPointerDown;
            *right = 0;
            return 1;
        };
        gPointerDown = 1;
        Run(1);
        gPointerDown = 0;
        Run(1);
    }

    // `check` in the window of each portrait preset.
    void ForEachPreset(const std::function<void()>& check) {
        for (int digit : {5, 7}) {
            SCOPED_TRACE(digit == 5 ? "9:16 (Q + 5)" : "9:19.5 (Q + 7)");
            Preset(digit);
            ASSERT_GT(ASys.fbHeight, ASys.fbWidth);
            ASSERT_EQ(512, G().screenW);
            check();
        }
    }

    int (*savedPointer_)(double*, double*, int*, int*) = InputPointer;
};

bool Orange(const unsigned char* p) { return p[0] > 200 && p[1] > 100 && p[1] < 235 && p[2] < 120; }

TEST_F(Portrait, TheStartPageLogoLiesInsideTheCanvas) {
    ForEachPreset([&] {
        MyGame& g = G();
        g.menuPage = 0;
        g.logoZoom = 1;
        Run(40);
        std::vector<unsigned char> f = Frame();
        const int w = ASys.fbWidth;
        int left = w, right = -1;
        for (int y = 0; y < ASys.fbHeight / 3; y++)
            for (int x = 0; x < w; x++)
                if (Orange(&f[((size_t)y * w + x) * 3])) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        EXPECT_GT(left, 0);
        EXPECT_LT(right, w - 1);
        EXPECT_GT(right - left, w * 3 / 4) << "the logo fills the width less its margins";
    });
}

TEST_F(Portrait, TheScoresLivesStayClearOfItsDigits) {
    ForEachPreset([&] {
        MyGame& g = G();
        g.gameMode = 11;
        Run(60);
        ASSERT_EQ(3, (int)g.lives);
        std::vector<unsigned char> f = Frame();
        const int w = ASys.fbWidth;
        const double k = w / 512.0;
        // The digits (light green) and the lives (red) in the column of the
        // middle life, within the score line's top 80 units.
        int digitsEnd = -1, livesStart = -1;
        const int top = ASys.iBump == 1 ? (int)(32 * k) : 0;
        for (int y = top; y < top + (int)(80 * k); y++) {
            for (int x = (int)(248 * k); x < (int)(264 * k); x++) {
                const unsigned char* p = &f[((size_t)y * w + x) * 3];
                if (p[1] > p[0] + 40 && p[1] > p[2] + 20) digitsEnd = y;
                if (p[0] > p[1] + 60 && p[0] > p[2] + 40 && livesStart < 0) livesStart = y;
            }
        }
        ASSERT_GE(digitsEnd, 0) << "no digits seen";
        ASSERT_GE(livesStart, 0) << "no lives seen";
        EXPECT_GT(livesStart, digitsEnd + 1);
    });
}

TEST_F(Portrait, ThePointerReachesEveryOptionsRow) {
    ForEachPreset([&] {
        MyGame& g = G();
        g.subScreen = 1;
        g.optSelected = 0;
        g.optScroll = 0;
        g.optPointed = 0;
        g.saveData[MyGame::SAVE_SHOW_STATS] = 0;
        Run(30);
        const float h = g.screenH;
        for (int taps = 0; g.optSelected != 8 && taps < 20; taps++) {
            int lowest = 0;
            for (int i = 0; i < 9; i++)
                if (kRowY[i] + g.optScroll + 18 <= h) lowest = i;
            Tap(g.screenW / 2, kRowY[lowest] + g.optScroll - (g.optSelected == lowest ? 8 : 0));
            Run(30);   // the list scrolls
        }
        ASSERT_EQ(8, g.optSelected);
        ASSERT_LE(g.optSelectedY + 18, h);
        Tap(g.screenW / 2, g.optSelectedY);
        EXPECT_EQ(1, g.saveData[MyGame::SAVE_SHOW_STATS]) << "the last row's toggle";
        g.showStats = 0;
        g.saveData[MyGame::SAVE_SHOW_STATS] = 0;
    });
}

}  // namespace
