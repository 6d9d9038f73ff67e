// Linked into the browser test build of the demo: what a test reads of the
// options screen's state from the page, to find its rows (their y is
// their place in the list plus the scroll) and to see a row's toggle.
#include <emscripten.h>

#include "game/MyGame.h"

extern "C" EMSCRIPTEN_KEEPALIVE int kelp_test_option_scroll() { return ThisGame.optScroll; }
extern "C" EMSCRIPTEN_KEEPALIVE int kelp_test_option_selected() { return ThisGame.optSelected; }
extern "C" EMSCRIPTEN_KEEPALIVE int kelp_test_show_stats() { return ThisGame.showStats; }
