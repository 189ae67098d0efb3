#!/bin/sh
# Start-up: exec to the first moment a picture is on screen, and the peak
# memory held then, for glimm, a bare GLFW + OpenGL 3.0 program that shows the
# same PNG (the floor for anything drawn through OpenGL; bench/bare_window.c,
# built beside glimm with the benchmarks), and nsxiv and feh where installed.
# Everything runs on a private Xvfb server (Mesa's llvmpipe), in interleaved
# rounds; medians are printed with the ratios the goals are stated in.
#
#   bench/startup.sh [path/to/glimm] [runs]
#
# Each run starts the viewer and polls one screen pixel (one small XGetImage
# per millisecond) until the picture's colour shows there: every viewer here
# centres the picture in a 1080x720 window at the screen's top-left. The
# pictures: a 256x256 PNG of one colour, and a 6000x4000 baseline JPEG of
# noise with a block of one colour in its middle.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
glimm=$(realpath "${1:-$here/build/glimm}")
runs=${2:-11}
bare=$(dirname "$glimm")/bare_window
[ -x "$glimm" ] || { echo "no glimm binary at $glimm (build first, or pass its path)" >&2; exit 1; }
[ -x "$bare" ] || { echo "no bare_window beside glimm (build with -DGLIMM_TESTS=ON)" >&2; exit 1; }

exec /usr/bin/python3 - "$glimm" "$bare" "$runs" "$here/bench" <<'EOF_PY'
import os, shutil, statistics, sys, tempfile, time

from PIL import Image

glimm, bare, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
sys.path.insert(0, sys.argv[4])
from xscreen import COLOUR, Screen, status_mb

screen = Screen()
display = screen.display
tmp = tempfile.mkdtemp(prefix="glimm-bench-")
try:

    png = os.path.join(tmp, "small.png")
    Image.new("RGB", (256, 256), COLOUR).save(png)
    jpg = os.path.join(tmp, "photo.jpg")
    photo = Image.effect_noise((6000, 4000), 60).convert("RGB")
    photo.paste(Image.new("RGB", (2000, 1400), COLOUR), (2000, 1300))
    photo.save(jpg, quality=90, progressive=False)
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1", HOME=tmp)

    def measure(cmd):
        """Milliseconds from exec to the picture, and the peak RSS (MB) half a second later."""
        proc, t = screen.launch(cmd, env, tmp, 30, 0.001)
        time.sleep(0.5)
        rss = status_mb(proc.pid, "VmHWM")
        proc.kill()
        proc.wait()
        return t, rss

    geometry = ["1080x720+0+0"]
    viewers = [("glimm", lambda f: [glimm, f]), ("bare GL", lambda f: [bare, f])]
    if shutil.which("nsxiv"):
        viewers.append(("nsxiv", lambda f: ["nsxiv", "-g", geometry[0], f]))
    if shutil.which("feh"):
        viewers.append(("feh", lambda f: ["feh", "--geometry", geometry[0], "--scale-down", f]))
    cases = [(name, "png", cmd) for name, cmd in viewers] + \
            [(name, "jpg", cmd) for name, cmd in viewers if name != "bare GL"]
    times = {(n, k): [] for n, k, _ in cases}
    rss = {(n, k): [] for n, k, _ in cases}
    for _ in range(runs):  # interleaved: each round runs every case once
        for name, kind, cmd in cases:
            t, m = measure(cmd(png if kind == "png" else jpg))
            times[(name, kind)].append(t)
            rss[(name, kind)].append(m)

    med = lambda v: statistics.median(v)
    print("exec to picture under Xvfb, %d interleaved rounds, medians (ms; peak RSS in MB):" % runs)
    print(("  %-8s  %-22s  %-22s" % ("", "256x256 PNG", "6000x4000 baseline JPEG")).rstrip())
    for name, _ in viewers:
        cells = []
        for kind in ("png", "jpg"):
            key = (name, kind)
            cells.append("%7.1f ms %6.1f MB" % (med(times[key]), med(rss[key])) if key in times else "-")
        print(("  %-8s  %-22s  %-22s" % (name, cells[0], cells[1])).rstrip())
    g, b = med(times[("glimm", "png")]), med(times[("bare GL", "png")])
    print("glimm / bare GL, 256x256 PNG:      %.2f  (goal <= 1.10)" % (g / b))
    if ("nsxiv", "jpg") in times:
        print("glimm / nsxiv, 6000x4000 JPEG:     %.2f  (goal <= 0.75)" %
              (med(times[("glimm", "jpg")]) / med(times[("nsxiv", "jpg")])))
    for kind, label in (("png", "PNG "), ("jpg", "JPEG")):
        v = times[("glimm", kind)]
        print("glimm slowest / fastest run, %s: %.2f  (goal <= 1.30)" % (label, max(v) / min(v)))
    print("glimm - bare GL peak RSS, PNG:     %+.1f MB  (goal <= +16 MB)" %
          (med(rss[("glimm", "png")]) - med(rss[("bare GL", "png")])))

    # Idle cost once the picture is shown: CPU ticks used over a few quiet seconds.
    proc, _ = screen.launch([glimm, png], env, tmp, 30, 0.01)
    time.sleep(1)

    def ticks():
        with open("/proc/%d/stat" % proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])  # utime + stime
    t0 = ticks()
    time.sleep(3)
    idle = ticks() - t0
    proc.kill()
    proc.wait()
    print("glimm idle with the picture shown: %d CPU ticks in 3 s" % idle)
finally:
    shutil.rmtree(tmp, ignore_errors=True)
    screen.close()
EOF_PY
