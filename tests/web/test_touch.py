"""Phones and tablets in headless Chromium, as players hold them: touch
only, a 390 x 844 phone at scale 3, a small 360 x 640 one at scale 2 and a
1024 x 768 tablet at scale 2.

- The template, which binds keys and pads and calls BindTouch, is played by
  touch: a finger dragged left in the canvas's left half steers the ship
  left (KELP_LEFT), the round button in the top-right corner pauses and
  goes on (KELP_START), and the controls are drawn once fingers are in use.
  The example scores by taps in the right half (KELP_BUTTON1) and keeps its
  best.
- The demo's portrait screens on both phones: the start page's logo inside
  the canvas, the game's lives clear of its score, every options row in
  reach of a finger; their pictures go to $KELP_WEB_SCREENS if set.
- Tiles drawn edge to edge at fractional offsets leave no pixel of the clear
  colour between them, at a pixel a unit and at a phone's 2.29.

Built into build-web/ beside the source, as the browser test does (the
same lock keeps them apart). Skipped, with a line saying why, only when
Emscripten, Chromium or python3-websocket is missing."""
import os
import shutil
import struct
import tempfile
import time
import unittest

import kelp_harness as kh
import web_harness as wh

ARGS = {}

PHONE = dict(width=390, height=844, scale=3, mobile=True, touch=True)
SMALL_PHONE = dict(width=360, height=640, scale=2, mobile=True, touch=True)
TABLET = dict(width=1024, height=768, scale=2, mobile=True, touch=True)

# The options rows' unscrolled y (game/Options.cpp): 64, then 86 a row and
# 56 a section label; the last is "Debug Stats [F1]".
OPTION_ROWS = [64, 206, 292, 434, 520, 606, 748, 834, 976]

LEFT, START, BUTTON1 = 3, 8, 10


def build():
    return wh.build_pages(ARGS, "web-touch-build.log",
                          ("web-test/MyGame_test.wasm", "newgame-test/newgame_test.wasm",
                           "hello-test/hello_kelp_test.wasm", "tiles-test/tiles_test.wasm"))


def ship_x(shot):
    """The middle of the template's ship (its blue hull: nothing else on its
    screen is blue), or None."""
    xs = []
    for y in range(0, shot.h, 2):
        row = shot.rows[y]
        for x in range(0, shot.w, 2):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            if b > 150 and b > r + 70 and b > g + 40:
                xs.append(x)
    return sum(xs) / len(xs) if xs else None


def white(r, g, b):
    return r > 200 and g > 200 and b > 200


class Touch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.web = build()
        cls.tmp = tempfile.mkdtemp(prefix="kelp-touch-")
        cls.server, cls.origin = wh.start_score_server(ARGS["build"], os.path.join(cls.tmp, "scores.db"),
                                                       "--web", cls.web)

    @classmethod
    def tearDownClass(cls):
        wh.stop_score_server(cls.server)
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def in_page(self, play):
        with wh.Chromium() as chromium:
            page = chromium.page()
            try:
                play(page)
            except BaseException:
                print(page.log_tail(60))
                raise
            finally:
                page.close()

    def wait_actions(self, page, action, since, present=True):
        """Waits for a trace line, after the first `since`, with `action`
        pressed (or, present False, not pressed)."""
        return kh.wait_until(lambda: any((action in a) == present for a in page.actions()[since:]), poll=0.05)

    # ---- A game written for keys and pads, played by touch ---------------------------

    def test_the_template_plays_by_touch_on_a_phone_and_a_tablet(self):
        for device in (PHONE, TABLET):
            with self.subTest(device="%(width)d x %(height)d" % device):
                self.in_page(lambda page: self.template(page, device))

    def template(self, page, device):
        page.device(**device)
        page.open(self.origin + "/newgame-test/index.html?trace=1")
        self.assertTrue(page.wait_log("New Game ready"), "the template never started")
        c = wh.CanvasMap(page)
        corner = c.px(c.W - 36, 36)
        corner_box = (corner[0] - 8, corner[1] - 8, corner[0] + 8, corner[1] + 8)
        self.assertLess(page.screenshot().mean(corner_box)[0], 45, "the controls were drawn before any finger")

        # The round button in the top-right corner is Start, which pauses
        # the template (its pause line shows, white, across the middle) and
        # goes on. Done first: the rock falls only once the ship has flown.
        middle = c.px(c.W / 2 - 150, c.H / 2 - 8) + c.px(c.W / 2 + 150, c.H / 2 + 8)
        since = len(page.actions())
        page.tap(*c.at(c.W - 36, 36))
        self.assertTrue(self.wait_actions(page, START, since), "the corner button gave no KELP_START")
        self.assertTrue(kh.wait_until(lambda: page.screenshot().count(white, middle) > 50), "the game did not pause")
        # The controls show while a finger is in use: the Start button. A
        # thumb rests in the left half meanwhile, so that the controls'
        # hiding, ten seconds after the last finger, cannot come first on a
        # slow machine.
        thumb = c.at(c.W / 4, c.H - 200)
        page.drag([thumb], lift=False)
        try:
            self.assertTrue(kh.wait_until(lambda: page.screenshot().mean(corner_box)[0] > 45), "no Start button drawn")
        finally:
            page.lift()
        page.tap(*c.at(c.W - 36, 36))
        self.assertTrue(kh.wait_until(lambda: page.screenshot().count(white, middle) < 10), "the game did not go on")

        # A thumb in the left half, moved left a stick's reach and held:
        # KELP_LEFT, and the ship goes left; no button is pressed.
        x0 = ship_x(page.screenshot())
        self.assertIsNotNone(x0, "no ship on the screen")
        since = len(page.actions())
        thumb = c.at(c.W / 4, c.H - 200)
        page.drag([thumb, (thumb[0] - 20, thumb[1]), (thumb[0] - 60 * c.scale, thumb[1])], lift=False)
        try:
            self.assertTrue(self.wait_actions(page, LEFT, since), "a finger dragged left gave no KELP_LEFT")
            self.assertTrue(kh.wait_until(lambda: (ship_x(page.screenshot()) or x0) < x0 - 20 * c.pixels),
                            "the ship did not go left")
            if device is PHONE:
                wh.keep_screen(page, "phone-template")
        finally:
            page.lift()
        self.assertNotIn(BUTTON1, frozenset().union(*page.actions()[since:]), "the thumb pressed a button")

    def test_the_example_scores_by_taps_in_the_right_half(self):
        self.in_page(self.example)

    def example(self, page):
        page.device(**PHONE)
        page.open(self.origin + "/hello-test/index.html?trace=1")
        self.assertTrue(page.wait_log("Load Wave blip to 1"), "the example never started")
        c = wh.CanvasMap(page)
        since = len(page.actions())
        for i in range(3):
            page.tap(*c.at(c.W * 3 / 4, c.H / 2 + 40 * i))
        presses = [a for a in page.actions()[since:] if BUTTON1 in a]
        self.assertEqual(3, len(presses), "three taps in the right half: %s" % page.actions()[since:])
        # A tap in the left half is the stick's, which does not score.
        page.tap(*c.at(c.W / 4, c.H / 2))
        self.assertIsNone(page.end_game())
        self.assertEqual(3, ints(page.evaluate('Array.from(FS.readFile("/kelp/hello.sav"))'))[0])

    # ---- The demo's portrait screens -----------------------------------------------

    def test_portrait_screens_whole_on_phones(self):
        for device, name in ((PHONE, "phone"), (SMALL_PHONE, "phone-small")):
            with self.subTest(device=name):
                self.in_page(lambda page: self.portrait(page, device, name))

    def portrait(self, page, device, name):
        page.device(**device)
        page.open(self.origin + "/web-test/index.html?trace=1")
        self.assertTrue(page.wait_screen("start"), "the start page never came")
        c = wh.CanvasMap(page)
        self.assertEqual(512, c.W)

        # The logo (orange) lies inside the canvas and fills most of its width.
        def logo_span():
            shot = page.screenshot()
            cols = [x for x in range(shot.w) if shot.count(orange, (x, 0, x + 1, shot.h // 3)) > 0]
            return (cols[0], cols[-1], shot.w) if cols else None
        self.assertTrue(kh.wait_until(lambda: logo_span() is not None), "no logo")
        left, right, width = logo_span()
        self.assertGreater(left, 0, "the logo is cut on the left")
        self.assertLess(right, width - 1, "the logo is cut on the right")
        self.assertGreater(right - left, width * 3 // 4)
        wh.keep_screen(page, name + "-start")

        # Options by touch (a tap highlights it, a second opens it), and
        # every row in reach: a tap on the lowest row in view brings the next
        # into view, down to "Debug Stats [F1]", which a tap then turns on.
        options = c.at(c.W - 52, c.H - 96)
        page.tap(*options)
        page.tap(*options)
        self.assertTrue(page.wait_screen("options"), "the options did not open")
        for _ in range(20):
            selected, scroll = page.evaluate("[Module._kelp_test_option_selected(), Module._kelp_test_option_scroll()]")
            if selected == len(OPTION_ROWS) - 1:
                break
            lowest = max(i for i, y in enumerate(OPTION_ROWS) if y + scroll + 18 <= c.H)
            page.tap(*c.at(c.W / 2, OPTION_ROWS[lowest] + scroll - (8 if lowest == selected else 0)))
            # The list scrolls to the row beyond before the next tap.
            kh.wait_until(lambda: page.evaluate("Module._kelp_test_option_scroll()") == scroll, timeout=1)
            time.sleep(0.5)
        selected, scroll = page.evaluate("[Module._kelp_test_option_selected(), Module._kelp_test_option_scroll()]")
        self.assertEqual(len(OPTION_ROWS) - 1, selected, "taps never reached the last options row")
        y = OPTION_ROWS[-1] + scroll - 8
        self.assertLessEqual(y + 18, c.H, "the last row is not wholly in view")
        wh.keep_screen(page, name + "-options")
        page.tap(*c.at(c.W / 2, y))
        self.assertTrue(kh.wait_until(lambda: page.evaluate("Module._kelp_test_show_stats()") == 1),
                        "a tap on the last row did not turn it on")
        page.tap(*c.at(c.W / 2, y))
        self.assertTrue(kh.wait_until(lambda: page.evaluate("Module._kelp_test_show_stats()") == 0))

        # A game: its lives (red) clear of its score's digits (green).
        page.reload()
        self.assertTrue(page.wait_screen("start"))
        start = c.at(c.W / 2, c.H - 96)
        page.tap(*start)
        page.tap(*start)
        self.assertTrue(page.wait_screen("level"), "Start did not open the level page")
        row = c.at(228, c.H - 180)
        self.assertTrue(kh.wait_until(lambda: page.tap(*row) or page.screen() != "level"), "no game started")
        self.assertTrue(page.wait_screen("game"))
        time.sleep(1)
        shot = page.screenshot()
        wh.keep_screen(page, name + "-game")
        x0, y0 = c.px(248, 0)
        x1, y1 = c.px(264, 80)
        digits = [y for y in range(y0, y1) if shot.count(green, (x0, y, x1, y + 1))]
        lives = [y for y in range(y0, y1) if shot.count(red, (x0, y, x1, y + 1))]
        self.assertTrue(digits and lives, "no score line seen")
        self.assertGreater(lives[0], digits[-1] + 1, "the lives touch the score's digits")

    # ---- Tiles ------------------------------------------------------------------------

    def test_tiles_meet_without_a_gap(self):
        self.in_page(self.tiles)

    def tiles(self, page):
        for device in (dict(width=800, height=600, scale=1), PHONE, SMALL_PHONE):
            page.device(**device)
            page.open(self.origin + "/tiles-test/index.html")
            self.assertTrue(page.wait_log("Tiles ready"), "the tiles page never started")
            c = wh.CanvasMap(page)
            gaps = {}
            for i in range(6):
                x, y = 40 + 0.173 * i + 0.05, 60 + 0.0937 * i + 0.02
                page.evaluate("Module._tiles_place(%f, %f, 1)" % (x, y))
                self.assertTrue(page.wait_log("Tiles placed %d" % (i + 1)), "the tiles were not drawn at their place")
                shot = page.screenshot()
                # The sheet's five rows of frames and, below a row's gap, the
                # row of single images; a pixel in from their outer edges.
                x0, y0 = c.px(x - 16, y - 16)
                x1, y1 = c.px(x + 7 * 32 + 16, y + 6 * 32 + 16)
                frames = (x0 + 2, y0 + 2, x1 - 2, c.px(0, y + 4.5 * 32)[1] - 2)
                images = (x0 + 2, c.px(0, y + 5.5 * 32)[1] + 2, x1 - 2, y1 - 2)
                n = shot.count(dark, frames) + shot.count(dark, images)
                if n:
                    gaps[(round(x, 3), round(y, 3))] = n
            self.assertEqual({}, gaps, "clear colour between the tiles at %(width)d x %(height)d" % device)


def orange(r, g, b):
    return r > 200 and 100 < g < 235 and b < 120


def green(r, g, b):
    return g > r + 40 and g > b + 20


def red(r, g, b):
    return r > g + 60 and r > b + 40


def dark(r, g, b):
    return r < 200


def ints(data):
    return struct.unpack("<%di" % (len(data) // 4), bytes(data[:len(data) // 4 * 4]))


def main():
    wh.run_browser_tests(ARGS, "touch test")


if __name__ == "__main__":
    main()
