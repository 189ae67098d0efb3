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

    def status(pid, field):
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024
        return float("nan")

    def measure(cmd):
        """The peak RSS (MB) once the picture is shown and the resident set settled."""
        while shown():  # the previous window must be gone
            time.sleep(0.01)
        t0 = time.perf_counter()
        proc = subprocess.Popen(cmd, env=env, cwd=tmp, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        while not shown():
            if time.perf_counter() - t0 > 60 or proc.poll() is not None:
                proc.kill()
                sys.exit("%s showed nothing within 60 s" % " ".join(cmd))
            time.sleep(0.01)
        last, still = -1, 0
        while still < 5 and time.perf_counter() - t0 < 60:  # unchanged over half a second
            time.sleep(0.1)
            now = status(proc.pid, "VmRSS")
            still = still + 1 if now == last else 0
            last = now
        peak = status(proc.pid, "VmHWM")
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
    xvfb.terminate()
EOF_PY
