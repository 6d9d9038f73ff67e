// The hot keys that replace the window, on a real one: F11 (full screen)
// and Q + 1..7 (window presets) act only while the game leaves them on. The
// keyboard is fed through the poll's reader; the window is GLFW's.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <cstring>
#include <string>

#include "game/MyGame.h"
#include "sys/KELPSys.h"
#include "tests/common/driven_clock.h"

using namespace kelp;

namespace {

bool gHeld[512];
int HeldKey(int key) { return key >= 0 && key < 512 && gHeld[key]; }
bool gFocused = true;
int Focused() { return gFocused ? 1 : 0; }

class HotKeyWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ASys.window) ASys.SysInit("hot key test");
    }
    static void TearDownTestSuite() { ASys.Close(); }

    void SetUp() override {
        ASSERT_NE(nullptr, ASys.window);
        savedKeys_ = InputKeyDown;
        savedFocus_ = InputFocused;
        InputKeyDown = HeldKey;
        InputFocused = Focused;
        memset(gHeld, 0, sizeof gHeld);
        gFocused = true;
        f11Press = F11Press{};
    }
    void TearDown() override {
        InputKeyDown = savedKeys_;
        InputFocused = savedFocus_;
        f11Press = F11Press{};
        ThisGame.SetHotKeys(KELP_HOTKEYS_ALL);
        if (ASys.isFullscreen) ASys.FlipFull();
    }

    // Polls as the game does, `then` between them; what they logged.
    template <typename Then>
    static std::string Logged(Then then) {
        testing::internal::CaptureStdout();
        then();
        return testing::internal::GetCapturedStdout();
    }

    // One poll with these keys held, then one with none; what it logged.
    static std::string PollHolding(std::initializer_list<int> keys) {
        return Logged([&] {
            for (int k : keys) gHeld[k] = true;
            ASys.PollInputB(0);
            memset(gHeld, 0, sizeof gHeld);
            ASys.PollInputB(0);
        });
    }

    // One poll with F11 down or up, the window focused or not; what it logged.
    static std::string PollF11(bool down, bool focused) {
        gHeld[GLFW_KEY_F11] = down;
        gFocused = focused;
        return Logged([] { ASys.PollInputB(0); });
    }

    int (*savedKeys_)(int) = nullptr;
    int (*savedFocus_)() = nullptr;
};

TEST_F(HotKeyWindow, F11AndThePresetsActOnlyWhileChosen) {
    ThisGame.SetHotKeys(KELP_HOTKEYS_ALL & ~KELP_HOTKEY_F11);
    EXPECT_EQ("", PollHolding({GLFW_KEY_F11}));
    EXPECT_EQ(0, ASys.isFullscreen);
    ThisGame.SetHotKeys(KELP_HOTKEY_F11);
    EXPECT_NE(std::string::npos, PollHolding({GLFW_KEY_F11}).find("Opened Fullscreen"));
    EXPECT_EQ(1, ASys.isFullscreen);
    ASys.FlipFull();   // back directly: F11's press is still carried
    ASSERT_EQ(0, ASys.isFullscreen);
    ASSERT_EQ(800, ASys.fbWidth);

    // Q + 1: a 4:3 window as tall as the monitor less 128.
    ThisGame.SetHotKeys(KELP_HOTKEYS_ALL & ~KELP_HOTKEY_PRESETS);
    EXPECT_EQ("", PollHolding({GLFW_KEY_Q, GLFW_KEY_1}));
    EXPECT_EQ(800, ASys.fbWidth);
    ThisGame.SetHotKeys(KELP_HOTKEY_PRESETS);
    EXPECT_NE(std::string::npos, PollHolding({GLFW_KEY_Q, GLFW_KEY_1}).find("Opened Window"));
    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(nullptr, mode);
    EXPECT_EQ(mode->height - 128, ASys.fbHeight);
    EXPECT_EQ((int)((mode->height - 128) * 1.3333f), ASys.fbWidth);
    ASys.SetScreen(800, 600);
}

// F11 held while the switch makes a window, however long that takes: the new
// window reads it up while it is slow to come, then down as the key repeats,
// and only a press after it has read F11 let go switches again. A press the
// window reads with the focus within a second of its first poll is the old
// one held; one it reads later, never having read F11 down, is a new press.
TEST_F(HotKeyWindow, AHeldF11SwitchesOnceHoweverLongTheNewWindowTakes) {
    DrivenClock clock;
    const auto opened = [](const std::string& log) { return log.find("Opened") != std::string::npos; };
    ASSERT_TRUE(opened(PollF11(true, true)));
    ASSERT_EQ(1, ASys.isFullscreen);
    // Slow to come: every key reads up, well past the key's repeat delay;
    // then the repeats, which reach a window under the pointer before it is
    // told it has the focus.
    EXPECT_FALSE(opened(PollF11(false, false)));
    DrivenClock::Advance(1100);
    EXPECT_FALSE(opened(PollF11(false, false)));
    EXPECT_FALSE(opened(PollF11(true, false)));
    EXPECT_FALSE(opened(PollF11(true, true)));
    EXPECT_EQ(1, ASys.isFullscreen);
    // Let go, and pressed again: back to a window.
    EXPECT_FALSE(opened(PollF11(false, false)));
    EXPECT_TRUE(opened(PollF11(true, true)));
    EXPECT_EQ(0, ASys.isFullscreen);

    // Read down with the focus just after the window came: the old press.
    EXPECT_FALSE(opened(PollF11(false, true)));
    EXPECT_FALSE(opened(PollF11(true, true)));
    EXPECT_FALSE(opened(PollF11(false, true)));
    EXPECT_EQ(0, ASys.isFullscreen);
    // Let go before the window came, and pressed again a while later.
    ASSERT_TRUE(opened(PollF11(true, true)));
    EXPECT_FALSE(opened(PollF11(false, false)));
    DrivenClock::Advance(1100);
    EXPECT_TRUE(opened(PollF11(true, true)));
    EXPECT_EQ(0, ASys.isFullscreen);
}

}  // namespace
