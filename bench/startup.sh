#!/bin/sh
# Start-up time: from exec to the first painted frame of a small PNG, for glimm
# and for feh opening the same file, each on a private Xvfb server.
#
#   bench/startup.sh [path/to/glimm] [runs]
#
# Each run starts the viewer and polls the screen (one small XGetImage per
# millisecond) until the image's colour shows where the viewer puts it: the
# centre of glimm's view, the top-left of feh's window. Prints both medians,
# and the CPU glimm uses while idle with the image shown (should be 0).
set -e
here=$(cd "$(dirname "$0")/.." && pwd)
glimm=$(realpath "${1:-$here/build/glimm}")
runs=${2:-15}
[ -x "$glimm" ] || { echo "no glimm binary at $glimm (build first, or pass its path)" >&2; exit 1; }
if ! command -v feh >/dev/null; then
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends feh >/dev/null 2>&1
fi

exec /usr/bin/python3 - "$glimm" "$runs" <<'EOF'
import ctypes, os, shutil, signal, statistics, subprocess, sys, tempfile, time

from PIL import Image

glimm, runs = sys.argv[1], int(sys.argv[2])
libc = ctypes.CDLL(None)
COLOUR = (255, 0, 128)
SIZE = 64


def die_with_parent():
    libc.prctl(1, signal.SIGKILL)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-noreset",
                             "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL,
                            preexec_fn=die_with_parent)
    os.close(w)
    with os.fdopen(r) as f:
        return proc, ":" + f.readline().strip()


xvfb, display = start_xvfb()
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
    want = (COLOUR[0] << 16) | (COLOUR[1] << 8) | COLOUR[2]

    def pixel(x, y):
        p = x11.XGetImage(dpy, root, x, y, 1, 1, 0xFFFFFFFF, 2)
        v = ctypes.cast(p.contents.data, ctypes.POINTER(ctypes.c_uint32))[0] & 0xFFFFFF
        x11.XFree(p.contents.data)
        x11.XFree(p)
        return v

    tmp = tempfile.mkdtemp(prefix="glimm-bench-")
    png = os.path.join(tmp, "small.png")
    Image.new("RGB", (SIZE, SIZE), COLOUR).save(png)
    env = dict(os.environ, DISPLAY=display, LIBGL_ALWAYS_SOFTWARE="1", HOME=tmp)

    def measure(cmd, x, y):
        times = []
        for _ in range(runs):
            while pixel(x, y) == want:  # the previous window must be gone
                time.sleep(0.01)
            t0 = time.perf_counter()
            proc = subprocess.Popen(cmd, env=env, cwd=tmp, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
            while pixel(x, y) != want:
                if time.perf_counter() - t0 > 20:
                    proc.kill()
                    sys.exit("%s showed nothing within 20 s" % cmd[0])
                time.sleep(0.001)
            times.append(time.perf_counter() - t0)
            proc.kill()
            proc.wait()
        return statistics.median(times) * 1000, min(times) * 1000

    # glimm centres the image in its 1080x684 view; feh opens a window of the image's size.
    g = measure([glimm, png], 540, 342)
    f = measure(["feh", "--geometry", "%dx%d+0+0" % (SIZE, SIZE), png], SIZE // 2, SIZE // 2)
    # Idle cost once the image is shown: CPU ticks used over a few quiet seconds.
    proc = subprocess.Popen([glimm, png], env=env, cwd=tmp, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
    while pixel(540, 342) != want:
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

    print("start-up to first frame, %d runs each, %dx%d PNG under Xvfb (median, best):" % (runs, SIZE, SIZE))
    print("  glimm %6.1f ms  %6.1f ms" % g)
    print("  feh   %6.1f ms  %6.1f ms" % f)
    print("glimm idle with the image shown: %d CPU ticks in 3 s" % idle)
    shutil.rmtree(tmp, ignore_errors=True)
finally:
    xvfb.terminate()
EOF
