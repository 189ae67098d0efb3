"""Long loads: the window keeps its picture and draws a progress bar over the
status bar, input waits for the load and then goes in order, and the close
button ends the program at once."""
import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib

import frames
import harness
from PIL import Image
from harness import STATUS_H, WIN_W, Glimm

TRACK = (60, 60, 64)  # the progress bar's empty part
FIX = None
VERSION = None


def slow_png(path, w, h):
    """A w x h 1-bit grey PNG of white rows: a few KB on disk, seconds to decode."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    row = b"\0" + b"\xff" * ((w + 7) // 8)
    z = zlib.compressobj(9)
    data = b"".join(z.compress(row * min(1000, h - y)) for y in range(0, h, 1000)) + z.flush()
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 1, 0, 0, 0, 0)) +
                chunk(b"IDAT", data) + chunk(b"IEND", b""))


def setUpModule():
    global FIX, VERSION
    VERSION = harness.version()
    FIX = tempfile.mkdtemp(prefix="glimm-e2e-busy-")
    frames.pattern(64, 48, seed=3).save(os.path.join(FIX, "small.png"))
    slow_png(os.path.join(FIX, "slow.png"), 8000, 8000)


def tearDownModule():
    shutil.rmtree(FIX, ignore_errors=True)


def progress_shown(g):
    status = g.status()
    return any(status.getpixel((x, STATUS_H // 2)) == TRACK for x in range(0, WIN_W, 7))


class LongLoad(unittest.TestCase):
    def test_progress_over_the_old_picture_and_input_after_the_load_in_order(self):
        with Glimm("small.png", "slow.png", cwd=FIX) as g:
            g.wait_title("Glimm %s - small.png [png]" % VERSION)
            g.boxes().pointer_away()
            before = g.wait_stable(g.view_box)
            g.key("n")
            harness.wait_for(lambda: progress_shown(g), what="the progress bar")
            # Nothing of the coming image shows meanwhile; the old one is drawn
            # again on expose (a resize from outside).
            self.assertTrue(harness.same(g.view(), before), "the view changed during the load")
            g.key("n", "plus")  # back to small.png, then zoom it in: both after the load
            harness.run(["xdotool", "windowsize", "--sync", str(g.wid), str(WIN_W), "740"])
            g.boxes()
            harness.wait_for(lambda: progress_shown(g), what="the progress bar in the resized window")
            g.wait_title("Glimm %s - small.png [png]" % VERSION, timeout=120)
            harness.run(["xdotool", "windowsize", "--sync", str(g.wid), str(WIN_W), "720"])
            g.boxes().pointer_away()
            want = frames.View(frames.pattern(64, 48, seed=3))
            want.zoom_in()
            g.wait_view(want.frame(), name="small.png zoomed in after the load")
            self.assertFalse(progress_shown(g))

    def test_close_during_a_load_ends_the_program_at_once(self):
        with Glimm("small.png", "slow.png", cwd=FIX) as g:
            g.wait_title("Glimm %s - small.png [png]" % VERSION)
            g.boxes()
            g.key("n")
            harness.wait_for(lambda: progress_shown(g), what="the progress bar")
            elapsed = g.close()
            self.assertLess(elapsed, 0.5)


def first_load_window(g):
    """The window, once mapped; not the harness's usual wait for a stable
    first frame: the bar moves."""
    def shown():
        r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(g.proc.pid)],
                           env=harness.x_env(), capture_output=True, text=True)
        ids = r.stdout.split()
        return int(ids[0]) if ids else None
    return harness.wait_for(shown, what="the glimm window during its first load")


class SlowFirstImage(unittest.TestCase):
    def test_the_window_shows_its_progress_and_closes_at_once(self):
        g = Glimm("slow.png", cwd=FIX)
        try:
            g.wid = first_load_window(g)
            g.boxes()
            harness.wait_for(lambda: progress_shown(g), what="the progress bar of the first load")
            self.assertEqual(g.title(), "Glimm %s" % VERSION)  # no image yet
            elapsed = g.close()
            self.assertLess(elapsed, 0.5)
        except BaseException:
            g.kill()
            raise

    def test_no_opengl_frame_before_the_picture(self):
        # OpenGL's first frame waits for the driver to compile its shaders: the
        # progress before the first picture, and the picture, are put on the
        # window without it (tests/e2e/first_frame_probe.c notes what was put
        # before OpenGL's first frame, and the window then).
        if not harness.FIRST_FRAME_PROBE:
            self.skipTest("run.py was not given --first-frame-probe")
        with tempfile.TemporaryDirectory(prefix="glimm-probe-") as out:
            env = {"LD_PRELOAD": harness.FIRST_FRAME_PROBE, "GLIMM_PROBE_OUT": out}
            g = Glimm("slow.png", cwd=FIX, env=env)
            try:
                g.wid = first_load_window(g)
                g.boxes()
                harness.wait_for(lambda: progress_shown(g), what="the progress bar of the first load")
                g.wait_title("Glimm %s - slow.png [png]" % VERSION, timeout=120)
                g.pointer_away()
                shown = g.wait_stable(g.win_box)
                note = os.path.join(out, "first.txt")
                harness.wait_for(lambda: os.path.exists(note), what="the probe's note")
                with open(note) as f:
                    puts, rows, width = (int(v) for v in f.read().split()[1::2])
                # The progress at least once, then the picture: whole windows.
                self.assertEqual(width, WIN_W)
                self.assertGreaterEqual(rows, 2 * harness.WIN_H)
                with Image.open(os.path.join(out, "first.ppm")) as first:
                    self.assertTrue(harness.same(first.convert("RGB"), shown),
                                    "OpenGL drew before the picture was up: " +
                                    harness.describe_diff(first.convert("RGB"), shown))
                g.close()
            except BaseException:
                g.kill()
                raise


if __name__ == "__main__":
    unittest.main()
