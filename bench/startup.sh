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

exec /usr/bin/python3 - "$glimm" "$bare" "$runs" <<'EOF_PY'
import ctypes, os, shutil, signal, statistics, subprocess, sys, tempfile, time

from PIL import Image

glimm, bare, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
libc = ctypes.CDLL(None)
COLOUR = (255, 0, 128)
PROBE = (540, 342)  # the centre of glimm's view; inside the picture for every viewer


def die_with_parent():
    libc.prctl(1, signal.SIGKILL)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p)]


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-noreset",
                             "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL,
                            preexec_fn=die_with_parent)
    os.close(w)
    with os.fdopen(r) as f:
        return proc, ":" + f.readline().strip()


xvfb, display = start_xvfb()
tmp = tempfile.mkdtemp(prefix="glimm-bench-")
try:
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    root = x11.XDefaultRootWindow(dpy)

    def pixel():
        p = x11.XGetImage(dpy, root, PROBE[0], PROBE[1], 1, 1, 0xFFFFFFFF, 2)
        v = ctypes.cast(p.contents.data, ctypes.POINTER(ctypes.c_uint32))[0]
        x11.XFree(p.contents.data)
        x11.XFree(p)
        return (v >> 16) & 255, (v >> 8) & 255, v & 255

    def shown():
        # JPEG and each viewer's decoder may move the colour a step or two.
        return all(abs(a - b) <= 8 for a, b in zip(pixel(), COLOUR))

    png = os.path.join(tmp, "small.png")
    Image.new("RGB", (256, 256), COLOUR).save(png)
    jpg = os.path.join(tmp, "photo.jpg")
    photo = Image.effect_noise((6000, 4000), 60).convert("RGB")
    photo.paste(Image.new("RGB", (2000, 1400), COLOUR), (2000, 1300))
    photo.save(jpg, quality=90, progressive=False)
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1", HOME=tmp)

    def peak_rss(pid):
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        return float("nan")

    def measure(cmd):
        """Seconds from exec to the picture, and the peak RSS (MB) half a second later."""
        while shown():  # the previous window must be gone
            time.sleep(0.01)
        t0 = time.perf_counter()
        proc = subprocess.Popen(cmd, env=env, cwd=tmp, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        while not shown():
            if time.perf_counter() - t0 > 30 or proc.poll() is not None:
                proc.kill()
                sys.exit("%s showed nothing within 30 s" % " ".join(cmd))
            time.sleep(0.001)
        t = (time.perf_counter() - t0) * 1000
        time.sleep(0.5)
        rss = peak_rss(proc.pid)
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
    proc = subprocess.Popen([glimm, png], env=env, cwd=tmp, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
    while not shown():
        time.sleep(0.01)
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
    xvfb.terminate()
EOF_PY
