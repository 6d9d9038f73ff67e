// The demo on a real window, as the screen tests start it, and the frame it
// drew read back.
#pragma once

#include <GLFW/glfw3.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/MyGame.h"
#include "sys/KELPSys.h"

// Begins the demo from its generated assets with the state every screen test
// starts from: pixel art unsmoothed, the save cleared but for the level row,
// the standard bindings, on the start page with no statistics line, the logo
// at rest and no overscan. False when no window could be made.
inline bool BeginDemoWindow(MyGame& g, const char* title) {
    g.SetDataRoot((std::string(KELP_DATA_DIR) + "/../../MyGame").c_str());
    g.Begin(550, title);
    if (!kelp::ASys.window) return false;
    g.Smooth(0);
    memset(g.saveData, 0, sizeof g.saveData);
    g.saveData[MyGame::SAVE_LEVEL] = 2;
    g.KeyDefaults();
    g.showStats = 0;
    g.gameMode = 0;
    g.menuPage = 0;
    g.subScreen = 0;
    g.logoZoom = 1;
    g.FlushGame();
    g.overscan = 0;
    return true;
}

// The frame just rendered, top row first, RGB.
inline std::vector<unsigned char> ReadFrameRGB() {
    const int w = kelp::ASys.fbWidth, h = kelp::ASys.fbHeight;
    std::vector<unsigned char> rgba((size_t)w * h * 4), rgb((size_t)w * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            memcpy(&rgb[((size_t)y * w + x) * 3], &rgba[((size_t)(h - 1 - y) * w + x) * 4], 3);
    return rgb;
}
