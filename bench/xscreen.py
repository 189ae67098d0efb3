"""What the start-up and memory benchmarks share: a private Xvfb server, one
screen pixel probed, and a viewer started and waited for until its picture's
colour shows at that pixel (every viewer measured centres the picture in a
1080x720 window at the screen's top-left)."""
import ctypes
import os
import signal
import subprocess
import sys
import time

COLOUR = (255, 0, 128)
PROBE = (540, 342)  # the centre of glimm's view; inside the picture for every viewer

_libc = ctypes.CDLL(None)


def die_with_parent():
    _libc.prctl(1, signal.SIGKILL)


def status_mb(pid, field):
    """A /proc/PID/status memory figure ("VmRSS", "VmHWM") in MB."""
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return float("nan")


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p)]


class Screen:
    def __init__(self):
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x800x24", "-noreset",
                                      "-nolisten", "tcp"], pass_fds=(w,), stderr=subprocess.DEVNULL,
                                     preexec_fn=die_with_parent)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(_XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XFree.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.dpy = x11.XOpenDisplay(self.display.encode())
        self.root = x11.XDefaultRootWindow(self.dpy)

    def pixel(self):
        p = self.x11.XGetImage(self.dpy, self.root, PROBE[0], PROBE[1], 1, 1, 0xFFFFFFFF, 2)
        v = ctypes.cast(p.contents.data, ctypes.POINTER(ctypes.c_uint32))[0]
        self.x11.XFree(p.contents.data)
        self.x11.XFree(p)
        return (v >> 16) & 255, (v >> 8) & 255, v & 255

    def shown(self):
        # JPEG and each viewer's decoder may move the colour a step or two.
        return all(abs(a - b) <= 8 for a, b in zip(self.pixel(), COLOUR))

    def launch(self, cmd, env, cwd, limit_s, poll_s):
        """Starts cmd once the previous window is gone; returns the process and
        the milliseconds from exec to its picture, polling every poll_s."""
        while self.shown():
            time.sleep(0.01)
        t0 = time.perf_counter()
        proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        while not self.shown():
            if time.perf_counter() - t0 > limit_s or proc.poll() is not None:
                proc.kill()
                sys.exit("%s showed nothing within %d s" % (" ".join(cmd), limit_s))
            time.sleep(poll_s)
        return proc, (time.perf_counter() - t0) * 1000

    def close(self):
        self.xvfb.terminate()
