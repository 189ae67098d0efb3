"""Drives the real glimm binary on a private Xvfb server.

Offers: the X server (started once by run.py), a Glimm process wrapper (window
lookup, title, geometry, keys, pointer, wheel, drops, screenshots, a clean
close that checks the exit status and that nothing went to stderr), polling
helpers that wait on conditions instead of sleeping, and screenshot
comparison with readable failure messages.
"""
import ctypes
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

from PIL import Image, ImageChops

VIEW_W, VIEW_H = 1080, 684   # the view in the initial window
WIN_W, WIN_H = 1080, 720     # the window's content area
STATUS_H = WIN_H - VIEW_H    # the status bar under the view
BG = (40, 40, 40)            # the view's background
SCREEN_W, SCREEN_H = 1920, 1200
OFF_WINDOW = (SCREEN_W - 5, SCREEN_H - 5)  # a pointer position outside the window

GLIMM = None       # path of the binary under test, set by run.py
XDND_DROP = None   # path of the drag source, set by run.py
FIRST_FRAME_PROBE = None  # path of tests/e2e/first_frame_probe.c built, set by run.py
EXR_LAYERS = None  # path of tests/e2e/exr_layers.cpp built, set by run.py
DISPLAY = None     # ":N" of the running Xvfb

_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    # Children must not outlive the suite, even when ctest kills it on timeout.
    _libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


class Xvfb:
    """A private X server on a free display, 1920x1200x24."""

    def start(self, timeout=20):
        rfd, wfd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(wfd), "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
             "-noreset", "-nolisten", "tcp"],
            pass_fds=(wfd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=_die_with_parent)
        os.close(wfd)
        data = b""
        deadline = time.monotonic() + timeout
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([rfd], [], [], left)[0]:
                self.stop()
                raise RuntimeError("Xvfb did not start")
            chunk = os.read(rfd, 64)
            if not chunk:
                self.stop()
                raise RuntimeError("Xvfb exited at start")
            data += chunk
        os.close(rfd)
        return ":" + data.decode().strip()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


def pointer_to(x, y):
    """Moves the pointer to screen position (x, y) and waits until it is there."""
    loc = run(["xdotool", "getmouselocation", "--shell"])
    here = dict(line.split("=", 1) for line in loc.split())
    if (int(here["X"]), int(here["Y"])) == (x, y):
        return  # mousemove --sync would wait for a movement that never comes
    run(["xdotool", "mousemove", "--sync", str(x), str(y)])


def x_env(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "WAYLAND"))}
    env.update(DISPLAY=DISPLAY, LIBGL_ALWAYS_SOFTWARE="1", MESA_SHADER_CACHE_DISABLE="true")
    env.update(extra)
    return env


def run(cmd, **kw):
    return subprocess.run(cmd, env=x_env(), capture_output=True, text=True, check=True, **kw).stdout


def wait_for(cond, timeout=20.0, interval=0.05, what="condition"):
    """Polls cond() until it returns a truthy value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = cond()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


# ---- screenshots -------------------------------------------------------------

class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class _Xlib:
    """The few Xlib calls the harness makes itself, over one connection."""

    def __init__(self):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        self.x = x
        self.dpy = x.XOpenDisplay(DISPLAY.encode())
        if not self.dpy:
            raise RuntimeError("cannot open display " + DISPLAY)
        self.display = DISPLAY
        self.root = x.XDefaultRootWindow(self.dpy)


_xlib = None


def xlib():
    global _xlib
    if _xlib is None or _xlib.display != DISPLAY:
        _xlib = _Xlib()
    return _xlib


def screenshot(box=None):
    """The screen (or box = (x0, y0, x1, y1) of it) as an RGB image."""
    xl = xlib()
    x0, y0, x1, y1 = box or (0, 0, SCREEN_W, SCREEN_H)
    p = xl.x.XGetImage(xl.dpy, xl.root, x0, y0, x1 - x0, y1 - y0, 0xFFFFFFFF, 2)  # ZPixmap
    if not p:
        raise RuntimeError("XGetImage failed for %s" % (box,))
    im = p.contents
    try:
        if im.bits_per_pixel != 32 or im.red_mask != 0xFF0000 or im.blue_mask != 0xFF:
            raise RuntimeError("unexpected screen format: %d bpp" % im.bits_per_pixel)
        data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        mode = "BGRX" if im.byte_order == 0 else "XRGB"
        return Image.frombytes("RGB", (im.width, im.height), data, "raw", mode, im.bytes_per_line)
    finally:
        xl.x.XFree(im.data)
        xl.x.XFree(p)


def same(a, b):
    return a.size == b.size and ImageChops.difference(a, b).getbbox() is None


def describe_diff(got, want):
    if got.size != want.size:
        return "size %s, expected %s" % (got.size, want.size)
    bbox = ImageChops.difference(got, want).getbbox()
    if bbox is None:
        return "identical"
    x, y = bbox[0], bbox[1]
    for yy in range(bbox[1], bbox[3]):
        for xx in range(bbox[0], bbox[2]):
            if got.getpixel((xx, yy)) != want.getpixel((xx, yy)):
                x, y = xx, yy
                break
        else:
            continue
        break
    return "differs within %s; first at (%d,%d): got %s, expected %s" % (
        bbox, x, y, got.getpixel((x, y)), want.getpixel((x, y)))


def save_failure(name, *images):
    """Keeps screenshots of a failure next to the test log, when E2E_ARTIFACTS is set."""
    out = os.environ.get("E2E_ARTIFACTS")
    if not out:
        return
    os.makedirs(out, exist_ok=True)
    for i, img in enumerate(images):
        img.save(os.path.join(out, "%s_%d.png" % (name, i)))


def is_blank(img):
    """True when every pixel of img has one colour."""
    lo_hi = img.getextrema()
    return all(lo == hi for lo, hi in lo_hi)


# ---- closing a window politely -------------------------------------------------

class _XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessage), ("pad", ctypes.c_long * 24)]


def send_wm_delete(window):
    """Does what a window manager's close button does: sends WM_DELETE_WINDOW."""
    xl = xlib()
    ev = _XEvent()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = window
    ev.xclient.message_type = xl.x.XInternAtom(xl.dpy, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.l[0] = xl.x.XInternAtom(xl.dpy, b"WM_DELETE_WINDOW", 0)
    ev.xclient.l[1] = 0  # CurrentTime
    xl.x.XSendEvent(xl.dpy, window, 0, 0, ctypes.byref(ev))
    xl.x.XFlush(xl.dpy)


# ---- the program under test ----------------------------------------------------

class Glimm:
    """One glimm process with its window. Use as a context manager: leaving the
    block closes the window like a user would and checks exit status 0, empty
    stderr, and that the program wrote no file."""

    def __init__(self, *args, cwd=None, env=None):
        self.home = tempfile.mkdtemp(prefix="glimm-home-")
        self.own_cwd = cwd is None
        self.cwd = cwd or tempfile.mkdtemp(prefix="glimm-cwd-")
        self.cwd_before = sorted(os.listdir(self.cwd))
        self.out = tempfile.TemporaryFile()
        self.err = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([GLIMM, *args], cwd=self.cwd, env=x_env(HOME=self.home, **(env or {})),
                                     stdin=subprocess.DEVNULL, stdout=self.out, stderr=self.err,
                                     preexec_fn=_die_with_parent)
        self.wid = None
        self.closed = False

    def __enter__(self):
        try:
            self.window()
        except BaseException:
            self.kill()
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        if exc_type is not None:
            self.kill()
            return False
        if not self.closed:
            self.close()
        return False

    # -- window -------------------------------------------------------------
    def window(self, timeout=20):
        """The id of the program's visible top-level window, waiting for it to map."""
        if self.wid is None:
            def find():
                if self.proc.poll() is not None:
                    raise AssertionError("glimm exited (%s) before showing a window; stderr: %r"
                                         % (self.proc.returncode, self.stderr()))
                r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)],
                                   env=x_env(), capture_output=True, text=True)
                ids = r.stdout.split()
                return int(ids[0]) if ids else None
            self.wid = wait_for(find, timeout, what="the glimm window")
            # The first frame: wait until the window shows something stable.
            self.wait_stable()
        return self.wid

    def check_alive(self):
        if self.proc.poll() is not None:
            raise AssertionError("glimm ended with status %d; stderr: %r"
                                 % (self.proc.returncode, self.stderr()[-2000:]))

    def title(self):
        self.check_alive()
        try:
            out = run(["xprop", "-id", str(self.wid), "_NET_WM_NAME"]).strip()
        except subprocess.CalledProcessError:
            time.sleep(0.5)
            self.check_alive()
            raise
        # _NET_WM_NAME(UTF8_STRING) = "text"
        if "=" not in out:
            out = run(["xprop", "-id", str(self.wid), "WM_NAME"]).strip()
        value = out.split("=", 1)[1].strip()
        return _unquote(value)

    def wait_title(self, want, timeout=20):
        try:
            wait_for(lambda: self.title() == want, timeout, what="title %r" % want)
        except AssertionError:
            raise AssertionError("title is %r, expected %r" % (self.title(), want)) from None

    def geometry(self):
        """(x, y, width, height) of the window's content on the screen."""
        out = run(["xwininfo", "-id", str(self.wid)])
        fields = {}
        for line in out.splitlines():
            if ":" in line:
                k, v = line.split(":", 1)
                fields[k.strip()] = v.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def boxes(self):
        x, y, w, h = self.geometry()
        self.win_box = (x, y, x + w, y + h)
        self.view_box = (x, y, x + w, y + h - STATUS_H)
        self.status_box = (x, y + h - STATUS_H, x + w, y + h)
        return self

    def resize(self, w, h):
        """Resizes the window's content to w x h, as a window manager would."""
        run(["xdotool", "windowsize", "--sync", str(self.wid), str(w), str(h)])
        wait_for(lambda: self.geometry()[2:] == (w, h), what="the window size %dx%d" % (w, h))
        return self.boxes()

    def shot(self, box=None):
        if not hasattr(self, "win_box"):
            self.boxes()
        return screenshot(box or self.win_box)

    def view(self):
        return self.shot(self.view_box if hasattr(self, "view_box") else self.boxes().view_box)

    def status(self):
        return self.shot(self.status_box if hasattr(self, "status_box") else self.boxes().status_box)

    def wait_stable(self, box=None, timeout=20, where=None, what="a stable screen"):
        """Waits until two screenshots of box, taken a little apart, match (and
        satisfy where, if given); returns the last."""
        last = [None]

        def settled():
            img = self.shot(box)
            prev, last[0] = last[0], img
            if prev is None or not same(prev, img):
                return None
            return img if where is None or where(img) else None
        try:
            return wait_for(settled, timeout, interval=0.1, what=what)
        except AssertionError:
            if last[0] is not None:
                save_failure(what.replace(" ", "_"), last[0])
            raise

    def wait_view(self, want, timeout=20, name="view"):
        """Waits until the view shows exactly want (an RGB image of the view's size)."""
        got = [None]

        def match():
            got[0] = self.view()
            return same(got[0], want)
        try:
            wait_for(match, timeout, what=name)
        except AssertionError:
            save_failure(name, got[0], want)
            raise AssertionError("%s: %s" % (name, describe_diff(got[0], want))) from None

    def wait_change(self, before, box, timeout=20, what="the screen to change"):
        return wait_for(lambda: (lambda img: img if not same(img, before) else None)(self.shot(box)),
                        timeout, what=what)

    # -- input --------------------------------------------------------------
    def focus(self):
        subprocess.run(["xdotool", "windowfocus", "--sync", str(self.wid)], env=x_env(),
                       capture_output=True, timeout=10)

    def key(self, *keys):
        # Plain XTEST keys (no --window): GLFW ignores synthetic events.
        self.check_alive()
        self.focus()
        run(["xdotool", "key", "--delay", "60", *keys])

    def press(self, *keys, hold=0.15):
        """Types keys one by one, each held down a while as a person would:
        dialog controls see a key only if it is down when a frame is drawn."""
        self.check_alive()
        self.focus()
        cmd = ["xdotool"]
        for k in keys:
            cmd += ["keydown", k, "sleep", str(hold), "keyup", k, "sleep", "0.05"]
        run(cmd)

    def move(self, x, y):
        """Moves the pointer to (x, y) in window content coordinates."""
        bx, by = self.win_box[0], self.win_box[1]
        pointer_to(bx + x, by + y)

    def pointer_away(self):
        pointer_to(*OFF_WINDOW)

    def wheel(self, button, times=1):
        run(["xdotool", "click", "--repeat", str(times), "--delay", "80", str(button)])

    def drop(self, paths, x=540, y=300):
        r = subprocess.run([XDND_DROP, "-w", str(self.wid), "-x", str(x), "-y", str(y), *paths],
                           env=x_env(), capture_output=True, text=True, timeout=30)
        if r.returncode != 0:
            raise AssertionError("drop failed: " + r.stderr.strip())

    # -- ending ---------------------------------------------------------------
    def stderr(self):
        self.err.seek(0)
        return self.err.read().decode(errors="replace")

    def stdout(self):
        self.out.seek(0)
        return self.out.read().decode(errors="replace")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        shutil.rmtree(self.home, ignore_errors=True)
        if self.own_cwd:
            shutil.rmtree(self.cwd, ignore_errors=True)

    def close(self, timeout=20):
        """Closes the window as a window manager would and checks how the process
        ended; returns the seconds from the close to the end of the process."""
        self.closed = True
        t0 = time.monotonic()
        send_wm_delete(self.wid)
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise AssertionError("glimm did not exit after its window was closed")
        elapsed = time.monotonic() - t0
        err, out = self.stderr(), self.stdout()
        home = sorted(f for f in os.listdir(self.home) if f != ".cache")
        cwd = sorted(os.listdir(self.cwd))
        self.kill()
        problems = []
        if rc != 0:
            problems.append("exit status %d" % rc)
        if err:
            problems.append("stderr: %r" % err[:2000])
        if out:
            problems.append("stdout: %r" % out[:2000])
        if home:
            problems.append("wrote into $HOME: %s" % home)
        if cwd != self.cwd_before:
            problems.append("wrote into its working folder: %s" % sorted(set(cwd) - set(self.cwd_before)))
        if problems:
            raise AssertionError("; ".join(problems))
        return elapsed


def _unquote(value):
    """Undoes xprop's quoting of a string property."""
    if not (value.startswith('"') and value.endswith('"')):
        return value
    s, out, i = value[1:-1], bytearray(), 0
    while i < len(s):
        c = s[i]
        if c == "\\" and i + 1 < len(s):
            n = s[i + 1]
            if n in "01234567":
                j = i + 1
                while j < len(s) and j < i + 4 and s[j] in "01234567":
                    j += 1
                out.append(int(s[i + 1:j], 8))
                i = j
                continue
            out += n.encode()
            i += 2
            continue
        out += c.encode()
        i += 1
    return out.decode("utf-8", errors="replace")


def version():
    """The version text, as the binary reports it."""
    out = subprocess.run([GLIMM, "-v"], capture_output=True, text=True, timeout=10).stdout
    return out.strip().split(" ", 1)[1]


def open_shown(*names, cwd, fmt="png"):
    """glimm started on names in cwd, once its title names the first (of
    format fmt), with the pointer moved away from the window."""
    g = Glimm(*names, cwd=cwd).__enter__()
    try:
        g.wait_title("Glimm %s - %s [%s]" % (version(), names[0], fmt))
        g.boxes().pointer_away()
    except BaseException:
        g.kill()
        raise
    return g


def dismiss_dialog(g):
    """Closes the topmost dialog from the keyboard: Tab gives its button the focus, Return presses it."""
    g.press("Tab", "Return")


def choose_in_open_dialog(g, path):
    """Opens path (relative to the folder the open dialog on top shows) in that
    dialog: Tab focuses its list, a second Tab its path field, the typed text
    replaces the field's, Return opens."""
    g.press("Tab", "Tab", "ctrl+a")
    run(["xdotool", "type", "--delay", "30", path])
    g.press("Return")
