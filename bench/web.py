"""The start page's frame time in the browser beside the desktop's, same run;
or (--rates) the game's update rate when the browser's frames come unevenly.

Desktop: bench_scenes' "start page" row (update + render on a window under
Xvfb, Mesa's llvmpipe). Browser: the test build's page in headless Chromium
(SwiftShader), on its start page, each loop pass (one update and one render)
timed on the page's main thread through Emscripten's main-loop hooks; then
the same with the GPU's work waited for after each pass (a one-pixel read),
which is what the desktop's figure includes; and the interval between the
browser's frames. Prints one table; asserts nothing. Builds nothing: build
the desktop tree and build-web/ first (scripts/web.sh with
KELP_WEB_BUILD_ONLY=1 builds both).

    python3 bench/web.py [--build-dir build] [--web-dir build-web] [--frames 200]

--rates: the demo's update rate (its statistics line's figure, updates in
the last second) on its start page at 1280 x 720, with the page's frames
driven unevenly (requestAnimationFrame replaced by a timer that moves the
page's clock on by 1 to 5 refreshes of 60 Hz a frame, pseudo-randomly: 28.6
frames a second on average, or 20), and with the browser's own frames
(headless Chromium's, about 30 a second and uneven here). Each --compare
DIR is another build's build-web/ (an older tree: git archive COMMIT, then
build its web tree with this tree's assets), measured in turn with this
one, two rounds each; the 16 ms step's rate is 62.5.

    python3 bench/web.py --rates [--compare /tmp/before/build-web ...] [--seconds 6]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "harness"))
import kelp_harness as kh  # noqa: E402
import web_harness as wh  # noqa: E402

# Times `frames` passes of the page's loop: the pass alone, or with the GPU's
# work finished (readPixels waits for it), and the frame intervals.
MEASURE = """new Promise(function (done) {
    var frames = %d, sync = %s, passes = [], starts = [], t0 = 0, px = new Uint8Array(4), uploads = 0;
    var image = GLctx.texImage2D, subImage = GLctx.texSubImage2D;
    GLctx.texImage2D = function () { uploads++; return image.apply(GLctx, arguments); };
    GLctx.texSubImage2D = function () { uploads++; return subImage.apply(GLctx, arguments); };
    Module.preMainLoop = function () { t0 = performance.now(); starts.push(t0); };
    Module.postMainLoop = function () {
        if (sync) GLctx.readPixels(0, 0, 1, 1, GLctx.RGBA, GLctx.UNSIGNED_BYTE, px);
        passes.push(performance.now() - t0);
        if (passes.length < frames) return;
        Module.preMainLoop = Module.postMainLoop = null;
        GLctx.texImage2D = image;
        GLctx.texSubImage2D = subImage;
        var gaps = [];
        for (var i = 1; i < starts.length; i++) gaps.push(starts[i] - starts[i - 1]);
        done({passes: passes, gaps: gaps, uploads: uploads, heap: HEAP8.length});
    };
})"""


def desktop_start_page(build, frames):
    out = subprocess.run([sys.executable, os.path.join(HERE, "..", "tests", "harness", "with_xvfb.py"),
                          os.path.join(build, "bench", "bench_scenes"), str(frames)],
                         capture_output=True, text=True).stdout
    m = re.search(r"^\|\s*start page\s*\|\s*([\d.]+)\s*\|\s*([\d.]+)\s*\|\s*([\d.]+)", out, re.M)
    if not m:
        raise SystemExit("bench_scenes printed no start page row:\n" + out[-2000:])
    return float(m.group(1)), float(m.group(3))


def browser_start_page(build, web, frames):
    tmp = tempfile.mkdtemp(prefix="kelp-bench-web-")
    server = subprocess.Popen([os.path.join(build, "tools", "score_server"), "--address", "127.0.0.1", "--port", "0",
                               "--db", os.path.join(tmp, "scores.db"), "--web", web],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = re.search(r":(\d+),", server.stdout.readline()).group(1)
        with wh.Chromium() as chromium:
            page = chromium.page()
            page.open("http://127.0.0.1:%s/web-test/index.html?trace=1" % port)
            if not page.wait_screen("start"):
                raise SystemExit("the page never reached its start page:\n" + page.log_tail())
            page.evaluate(MEASURE % (40, "false"))   # uploads and fades settle
            plain = page.evaluate(MEASURE % (frames, "false"))
            synced = page.evaluate(MEASURE % (frames, "true"))
            version = page.call("Browser.getVersion")["product"].replace("Chrome/", "Chromium ").split(".")[0]
            page.close()
        return plain, synced, version
    finally:
        server.terminate()
        server.wait(30)
        server.stdout.close()


# Frames driven unevenly, as a browser that misses display refreshes
# delivers them: once kelpUneven(weights) is called, each frame comes as
# soon as the page is free and moves the page's clock (which the game's
# clock reads) on by k refreshes of 60 Hz, k = 1, 2 ... chosen with the
# given weights from a fixed pseudo-random sequence; kelpUpdateRates()
# holds the game's update rate read after every driven second. Until then
# frames come every 16 ms.
UNEVEN = """(function () {
    var realNow = performance.now.bind(performance), drive = null, seed = 12345;
    window.kelpUpdateRates = [];
    performance.now = function () { return drive ? drive.now : realNow(); };
    window.kelpUneven = function (weights) { drive = {weights: weights, now: performance.now(), next: 0}; };
    window.requestAnimationFrame = function (callback) {
        return setTimeout(function () {
            if (drive) {
                seed = (seed * 1103515245 + 12345) % 2147483648;
                var r = seed / 2147483648, k = 0;
                while (k < drive.weights.length - 1 && r >= drive.weights[k]) r -= drive.weights[k++];
                drive.now += (k + 1) * 1000 / 60;
                if (drive.now >= drive.next) {
                    if (drive.next) window.kelpUpdateRates.push(Module._kelp_test_update_rate());
                    drive.next = drive.now + 1000;
                }
            }
            callback(performance.now());
        }, drive ? 0 : 16);
    };
})();"""

# The browser's own frames: their intervals, and the game's update rate once
# a second.
OWN_FRAMES = """new Promise(function (done) {
    var rates = [], gaps = [], last = 0, start = performance.now(), next = start + 1000;
    function frame(t) {
        if (last) gaps.push(t - last);
        last = t;
        if (t >= next) {
            rates.push(Module._kelp_test_update_rate());
            next += 1000;
        }
        if (t - start < %d) requestAnimationFrame(frame); else done({rates: rates, gaps: gaps});
    }
    requestAnimationFrame(frame);
})"""


def serve(build, web):
    tmp = tempfile.mkdtemp(prefix="kelp-bench-rates-")
    server = subprocess.Popen([os.path.join(build, "tools", "score_server"), "--address", "127.0.0.1", "--port", "0",
                               "--db", os.path.join(tmp, "scores.db"), "--web", web],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    port = re.search(r":(\d+),", server.stdout.readline()).group(1)
    return server, "http://127.0.0.1:%s/web-test/index.html?trace=1" % port


def rates_of(build, web, seconds):
    """{case: (update rates sampled once a second, frame intervals)} for one build."""
    server, url = serve(build, web)
    out = {}
    try:
        # 1 to 5 refreshes a frame: weighted to 28.6 frames a second, and
        # evenly, 20 a second; then the browser's own.
        for case, weights in (("driven, 28.6 a second", [0.4, 0.3, 0.15, 0.1, 0.05]),
                              ("driven, 20 a second", [0.2, 0.2, 0.2, 0.2, 0.2]),
                              ("the browser's own frames", None)):
            with wh.Chromium() as chromium:
                page = chromium.page()
                page.device(1280, 720)
                if weights:
                    page.call("Page.addScriptToEvaluateOnNewDocument", source=UNEVEN)
                page.open(url)
                if not page.wait_screen("start"):
                    raise SystemExit("the page never reached its start page:\n" + page.log_tail())
                if not weights:
                    got = page.evaluate(OWN_FRAMES % (1000 * (seconds + 1)))
                    out[case] = (got["rates"][1:], got["gaps"])
                else:
                    page.evaluate("kelpUneven(%s)" % weights)
                    if not kh.wait_until(lambda: len(page.evaluate("kelpUpdateRates")) >= seconds + 1):
                        raise SystemExit("the driven frames stopped")
                    out[case] = (page.evaluate("kelpUpdateRates")[1:], [])
                page.close()
    finally:
        server.terminate()
        server.wait(30)
        server.stdout.close()
    return out


def rates(args, build):
    webs = [os.path.abspath(args.web_dir)] + [os.path.abspath(d) for d in args.compare]
    seen = {w: {} for w in webs}
    for _ in range(2):
        for w in webs:
            for case, (r, gaps) in rates_of(build, w, args.seconds).items():
                old = seen[w].setdefault(case, ([], []))
                old[0].extend(r)
                old[1].extend(gaps)
    print()
    print("Updates a second on the start page at 1280 x 720 (the game's own count, sampled once a second;")
    print("the 16 ms step's rate is 62.5), two rounds of %d seconds:" % args.seconds)
    print("| build | frames | updates a second: median (range) | frame interval, ms: median, 90th pct |")
    print("|---|---|---:|---:|")
    for w in webs:
        for case, (r, gaps) in seen[w].items():
            interval = ""
            if gaps:
                g = sorted(gaps)
                interval = "%.1f, %.1f" % (statistics.median(g), g[int(len(g) * 0.9)])
            print("| %s | %s | %.1f (%d-%d) | %s |" % (w, case, statistics.median(r), min(r), max(r), interval))
    print()
    print("Load average: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default="build")
    ap.add_argument("--web-dir", default="build-web")
    ap.add_argument("--frames", type=int, default=200)
    ap.add_argument("--rates", action="store_true")
    ap.add_argument("--compare", action="append", default=[])
    ap.add_argument("--seconds", type=int, default=6)
    args = ap.parse_args()
    missing = wh.emscripten_missing()
    if missing:
        raise SystemExit("needs " + missing)
    build, web = os.path.abspath(args.build_dir), os.path.abspath(args.web_dir)
    print("Load average: %s; %d cores" % (" ".join(open("/proc/loadavg").read().split()[:3]), os.cpu_count()),
          flush=True)
    if args.rates:
        rates(args, build)
        return
    median, main_thread = desktop_start_page(build, args.frames)
    plain, synced, version = browser_start_page(build, web, args.frames)
    print()
    print("Start page, median frame (one update and one render), ms:")
    print("| build                                        | frame | main thread | frame interval | uploads |")
    print("|----------------------------------------------|------:|------------:|---------------:|--------:|")
    print("| %-44s | %5.2f | %11.2f |                |         |" % ("desktop (Xvfb, llvmpipe)", median, main_thread))
    print("| %-44s | %5.2f | %11.2f | %14.2f | %7d |" % (
        "browser (%s headless, SwiftShader)" % version, statistics.median(synced["passes"]),
        statistics.median(plain["passes"]), statistics.median(plain["gaps"]), plain["uploads"]))
    print()
    print("Desktop frame: update, render and swap; main thread: the game thread's own CPU time. Browser frame: the")
    print("pass and the GPU process's work on it (a one-pixel read after it waits for that); main thread: the pass")
    print("alone. Uploads: texture uploads in the browser's %d measured frames. The page's memory: %d MiB." % (
        args.frames, plain["heap"] >> 20))
    print("Load average: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))


if __name__ == "__main__":
    main()
