#!/bin/sh
# Peak memory: the peak resident set (VmHWM) of glimm and of nsxiv showing a
# 6000x4000 baseline JPEG and a 6000x4000 PNG (24 MP each) in a 1080x720
# window, with the ratios the goal is stated in (glimm at most 1.4 times
# nsxiv). Both also show a 256x256 PNG, whose peak is each program's floor
# (libraries, fonts, window), so that what the large picture itself costs is
# printed apart; and so does a bare GLFW + OpenGL 3.0 program
# (bench/bare_window.c, built beside glimm with the benchmarks), the floor of
# anything drawn through OpenGL on this server. Everything runs on a private
# Xvfb server (Mesa's llvmpipe), in interleaved rounds; medians are printed.
#
#   bench/memory.sh [path/to/glimm] [runs]
#
# Each run starts the viewer, polls one screen pixel until the picture's
# colour shows there (every picture has a block of one colour in its middle,
# and every viewer here centres it in the window at the screen's top-left),
# waits until the resident set has stopped changing and reads the peak.
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
glimm=$(realpath "${1:-$here/build/glimm}")
runs=${2:-3}
bare=$(dirname "$glimm")/bare_window
[ -x "$glimm" ] || { echo "no glimm binary at $glimm (build first, or pass its path)" >&2; exit 1; }
[ -x "$bare" ] || { echo "no bare_window beside glimm (build with -DGLIMM_BENCH=ON)" >&2; exit 1; }
command -v nsxiv >/dev/null || { echo "nsxiv is not installed (scripts/deps.sh test installs it)" >&2; exit 1; }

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

    # The pictures: noise (a photograph's worth of JPEG data) and, for the
    # PNG, gradients under milder noise (a photograph's worth of PNG data).
    files = {}
    files["small"] = os.path.join(tmp, "small.png")
    Image.new("RGB", (256, 256), COLOUR).save(files["small"])
    block = Image.new("RGB", (2000, 1400), COLOUR)
    files["jpeg"] = os.path.join(tmp, "photo.jpg")
    photo = Image.effect_noise((6000, 4000), 60).convert("RGB")
    photo.paste(block, (2000, 1300))
    photo.save(files["jpeg"], quality=90, progressive=False)
    files["png"] = os.path.join(tmp, "photo.png")
    ramp = Image.linear_gradient("L").resize((6000, 4000))
    photo = Image.merge("RGB", (ramp, Image.effect_noise((6000, 4000), 20), ramp.transpose(Image.FLIP_LEFT_RIGHT)))
    photo.paste(block, (2000, 1300))
    photo.save(files["png"])
    del photo
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1", HOME=tmp)

    def measure(cmd):
        """The peak RSS (MB) once the picture is shown and the resident set settled."""
        proc, _ = screen.launch(cmd, env, tmp, 60, 0.01)
        t0 = time.perf_counter()
        last, still = -1, 0
        while still < 5 and time.perf_counter() - t0 < 60:  # unchanged over half a second
            time.sleep(0.1)
            now = status_mb(proc.pid, "VmRSS")
            still = still + 1 if now == last else 0
            last = now
        peak = status_mb(proc.pid, "VmHWM")
        proc.kill()
        proc.wait()
        return peak

    viewers = [("glimm", lambda f: [glimm, f]), ("nsxiv", lambda f: ["nsxiv", "-g", "1080x720+0+0", f]),
               ("bare GL", lambda f: [bare, f])]
    cases = [(name, kind) for name, _ in viewers for kind in ("small", "jpeg", "png")
             if name != "bare GL" or kind == "small"]
    command = dict(viewers)
    peaks = {case: [] for case in cases}
    for _ in range(runs):  # interleaved: each round runs every case once
        for name, kind in cases:
            peaks[(name, kind)].append(measure(command[name](files[kind])))
    med = {case: statistics.median(v) for case, v in peaks.items()}

    print("peak RSS under Xvfb, %d interleaved rounds, medians (MB):" % runs)
    print("  %-8s  %11s  %22s  %22s" % ("", "256x256 PNG", "6000x4000 JPEG", "6000x4000 PNG"))
    for name, _ in viewers:
        cells = ["%11.1f" % med[(name, "small")]]
        for kind in ("jpeg", "png"):
            if (name, kind) in med:
                own = med[(name, kind)] - med[(name, "small")]
                cells.append("%8.1f (picture %5.1f)" % (med[(name, kind)], own))
        print(("  %-8s  " % name + "  ".join(cells)).rstrip())
    for kind, label in (("jpeg", "6000x4000 JPEG"), ("png", "6000x4000 PNG")):
        g, n = med[("glimm", kind)], med[("nsxiv", kind)]
        gs, ns = g - med[("glimm", "small")], n - med[("nsxiv", "small")]
        print("glimm / nsxiv peak RSS, %-15s %.2f  (goal <= 1.40); the picture's own: %.2f" % (label + ":", g / n,
                                                                                              gs / ns))
    print("the OpenGL floor (bare GL, 256x256 PNG): %.1f MB; glimm's floor above it: %+.1f MB" %
          (med[("bare GL", "small")], med[("glimm", "small")] - med[("bare GL", "small")]))
finally:
    shutil.rmtree(tmp, ignore_errors=True)
    screen.close()
EOF_PY
