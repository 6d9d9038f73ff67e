// A page that draws tiles edge to edge, as a scrolling tiled background
// does: a grid of sprite-sheet frames (tests/data/tiles.png, two opaque
// 32-pixel frames) and a row of single images (a pixel buffer) on a black
// clear colour, at an offset and size the test sets from the page
// (Module._tiles_place; "Tiles placed N" is logged once the Nth place
// shows). The test looks for the clear colour between them.
#include <emscripten.h>

#include <kelp/KELPCore.h>

class Tiles : public KELPCore {
public:
    float x = 40.37f, y = 60.61f, size = 1;
    int placed = 0, rendersSince = 0;   // places set, and frames drawn since the last

    void Run() {
        SetDataRoot("/kelp/tiles");
        Begin(2, "Tiles");
        showStats = 0;
        LoadImg(1, "tiles", 32);
        CreateBuffer(2, 32);
        BufferFill(2, 250, 160, 40, 255);
        Debuglog("Tiles ready");
        RunLoop([this] { return Pass(); }, [this] { Terminate(); });
    }

    bool Pass() {
        int due = UpdatesDue(16);
        for (int i = 0; i < due; i++) {
            PollInput(0);
            ResetDraw();
            SetCLS(0, 0, 0);
            SetSize(size);
            const float t = 32 * size;
            for (int row = 0; row < 5; row++)
                for (int col = 0; col < 8; col++) DrawImg(1, x + t * col, y + t * row, row % 2);
            for (int col = 0; col < 8; col++) DrawImg(2, x + t * col, y + t * 6, 0);
            BufferGame();
        }
        if (due > 0) {
            RenderGame(screenW, screenH);
            // Two frames on, the page surely shows the new place.
            if (++rendersSince == 2) Debuglog(fstr("Tiles placed %d", placed));
        }
        return true;
    }
};

Tiles tiles;

extern "C" EMSCRIPTEN_KEEPALIVE void tiles_place(float x, float y, float size) {
    tiles.x = x;
    tiles.y = y;
    tiles.size = size;
    tiles.placed++;
    tiles.rendersSince = 0;
}

int main() {
    tiles.Run();
    return 0;
}
