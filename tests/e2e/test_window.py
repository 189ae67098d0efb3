"""Start-up on screen: the command line, the welcome window, the first image at
its first zoom and position, and the empty window with its error dialog."""
import os
import shutil
import subprocess
import tempfile
import unittest

import frames
from PIL import Image
import harness
from harness import WIN_H, WIN_W, Glimm, is_blank

# The usage text after the version line, as the unit test pins it too.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "usage.txt"),
          encoding="utf-8") as f:
    USAGE_BODY = f.read()

FIX = None
VERSION = None
IMAGES = {}


def setUpModule():
    global FIX, VERSION
    VERSION = harness.version()
    FIX = tempfile.mkdtemp(prefix="glimm-e2e-window-")
    os.mkdir(os.path.join(FIX, "sub"))
    files = {
        "exact.png": ((1080, 684), "PNG"),
        "sub/photo.jpg": ((301, 201), "PNG"),   # PNG data behind a .jpg name
        "scan.tif": ((120, 90), "TIFF"),
        "pic.bmp": ((77, 33), "BMP"),
        "wide.png": ((1081, 684), "PNG"),        # one column too wide: 1/2x
        "huge.png": ((2162, 700), "PNG"),        # too wide for 1/2x: 1/4x
    }
    for seed, (name, (size, fmt)) in enumerate(files.items()):
        img = frames.pattern(*size, seed=seed)
        img.save(os.path.join(FIX, name), fmt)
        IMAGES[name] = img
    with open(os.path.join(FIX, "notes.png"), "w") as f:
        f.write("not an image\n")
    os.mkfifo(os.path.join(FIX, "fifo.png"))
    # A JPEG XL file damaged in its image data: libjxl logs about it on stderr.
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures", "codecs", "lossy.jxl"),
              "rb") as f:
        data = bytearray(f.read())
    for i in range(len(data) // 2, len(data) // 2 + 16):
        data[i] ^= 0x5A
    with open(os.path.join(FIX, "damaged.jxl"), "wb") as f:
        f.write(data)


def tearDownModule():
    shutil.rmtree(FIX, ignore_errors=True)


def welcome_title():
    return "Glimm " + VERSION


class CommandLine(unittest.TestCase):
    def test_version_and_help_print_exactly_and_exit_without_a_window(self):
        version_line = "glimm %s\n" % VERSION
        usage = version_line + USAGE_BODY
        # No DISPLAY: an attempt to open a window could not go unnoticed.
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        for arg, want in [("-v", version_line), ("--version", version_line),
                          ("-h", usage), ("--help", usage)]:
            with self.subTest(arg=arg):
                r = subprocess.run([harness.GLIMM, arg], env=env, capture_output=True, timeout=10)
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.stderr, b"")
                self.assertEqual(r.stdout.decode("utf-8"), want)
        self.assertRegex(VERSION, r"^\d{8}-[0-9a-f]{7}$")

    def test_without_a_display_one_line_on_stderr_and_status_1(self):
        # No DISPLAY at all, and a display number where no server listens.
        no_display = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        free = next(n for n in range(4321, 4400) if not os.path.exists("/tmp/.X11-unix/X%d" % n)
                    and not os.path.exists("/tmp/.X%d-lock" % n))
        for name, env in [("unset", no_display), ("no server", dict(no_display, DISPLAY=":%d" % free))]:
            for args in ([os.path.join(FIX, "pic.bmp")], []):
                with self.subTest(display=name, args=args):
                    r = subprocess.run([harness.GLIMM, *args], env=env, capture_output=True, timeout=20,
                                       cwd=FIX)
                    self.assertEqual(r.stderr, b"glimm: cannot open display\n")
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(r.stdout, b"")

    def test_without_opengl_3_one_line_on_stderr_and_status_1(self):
        # A display whose OpenGL stops at 2.1 (Mesa told so).
        env = harness.x_env(MESA_GL_VERSION_OVERRIDE="2.1")
        r = subprocess.run([harness.GLIMM, os.path.join(FIX, "pic.bmp")], env=env, capture_output=True,
                           timeout=20, cwd=FIX)
        self.assertEqual(r.stderr, b"glimm: no usable OpenGL 3.0 context\n")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout, b"")

    def test_unrecognised_dash_arguments_lead_to_the_welcome_window(self):
        with Glimm() as g:
            g.boxes().pointer_away()
            welcome = g.wait_stable(where=lambda img: not is_blank(img.crop((0, WIN_H - 36, WIN_W, WIN_H))))
        for args in (["-V"], ["-version"], ["-"], ["--"], ["--help=1"], ["-x", "-v"]):
            with self.subTest(args=args), Glimm(*args) as g:
                self.assertEqual(g.title(), welcome_title())
                g.boxes().pointer_away()
                g.wait_stable(where=lambda img: harness.same(img, welcome), what="the welcome window")

    def test_dash_arguments_beside_paths_are_dropped(self):
        # "-v" beside a path prints nothing (Glimm.close checks stdout); a file
        # whose name starts with "-" opens when named through its folder.
        shutil.copy(os.path.join(FIX, "pic.bmp"), os.path.join(FIX, "-dash.bmp"))
        with Glimm("-v", "-dash.bmp", "./-dash.bmp", cwd=FIX) as g:
            g.wait_title("Glimm %s - -dash.bmp [bmp]" % VERSION)
            g.boxes().pointer_away()
            g.wait_view(frames.View(IMAGES["pic.bmp"]).frame(), name="-dash.bmp")


class Welcome(unittest.TestCase):
    def test_welcome_window(self):
        with Glimm() as g:
            self.assertEqual(g.title(), welcome_title())
            x, y, w, h = g.geometry()
            self.assertEqual((w, h), (WIN_W, WIN_H))
            g.boxes()
            g.pointer_away()
            status, view = g.status(), g.view()
            self.assertFalse(is_blank(status), "the status bar shows nothing")
            self.assertFalse(is_blank(view), "the welcome text is missing")
            # The status bar's text sits in its own strip, apart from the view.
            self.assertFalse(harness.same(status, view.crop((0, 0, WIN_W, status.size[1]))))

    def test_window_class_is_the_desktop_entrys(self):
        # A dock ties the window to its desktop entry (and icon) through WM_CLASS.
        entry = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets",
                             "org.glimm.viewer.desktop")
        with open(entry) as f:
            wm_class = [l.split("=", 1)[1].strip() for l in f if l.startswith("StartupWMClass=")]
        self.assertEqual(wm_class, ["org.glimm.viewer"])
        with Glimm() as g:
            out = harness.run(["xprop", "-id", str(g.window()), "WM_CLASS"]).strip()
            self.assertEqual(out, 'WM_CLASS(STRING) = "org.glimm.viewer", "org.glimm.viewer"')


class FirstImage(unittest.TestCase):
    def test_image_of_the_view_size_is_shown_pixel_exact(self):
        with Glimm(os.path.join(FIX, "exact.png")) as g:
            g.wait_title("Glimm %s - exact.png [png]" % VERSION)
            self.assertEqual(g.geometry()[2:], (WIN_W, WIN_H))
            g.boxes().pointer_away()
            g.wait_view(IMAGES["exact.png"].convert("RGB"), name="exact")
            self.assertFalse(is_blank(g.status()))

    def test_format_comes_from_content_and_title_from_base_name(self):
        for name, fmt in [("sub/photo.jpg", "png"), ("scan.tif", "tiff"), ("pic.bmp", "bmp")]:
            with self.subTest(name=name), Glimm(name, cwd=FIX) as g:
                g.wait_title("Glimm %s - %s [%s]" % (VERSION, os.path.basename(name), fmt))
                g.boxes().pointer_away()
                g.wait_view(frames.View(IMAGES[name]).frame(), name=os.path.basename(name))

    def test_larger_images_open_at_a_fraction_centred(self):
        for name, zoom in [("wide.png", 0.5), ("huge.png", 0.25)]:
            with self.subTest(name=name), Glimm(os.path.join(FIX, name)) as g:
                view = frames.View(IMAGES[name])
                self.assertEqual(view.zoom, zoom)
                g.wait_title("Glimm %s - %s [png]" % (VERSION, name))
                g.boxes().pointer_away()
                g.wait_view(view.frame(), name=name)


class FirstFrame(unittest.TestCase):
    """The first picture is composed on the CPU and put on the window before
    any OpenGL frame, and the OpenGL frames after it show exactly the same."""

    def test_cpu_composed_first_frame_equals_the_opengl_frames(self):
        if not harness.FIRST_FRAME_PROBE:
            self.skipTest("run.py was not given --first-frame-probe")
        cases = [  # arguments, what the window shows
            (["exact.png"], "an image filling the view, the status line's text"),
            (["huge.png"], "an image at 1/4x on the background"),
            (["-x"], "the welcome text: headings, bold and plain text"),
        ]
        for args, what in cases:
            with self.subTest(what), tempfile.TemporaryDirectory(prefix="glimm-probe-") as out:
                env = {"LD_PRELOAD": harness.FIRST_FRAME_PROBE, "GLIMM_PROBE_OUT": out}
                with Glimm(*args, cwd=FIX, env=env) as g:
                    g.boxes().pointer_away()
                    gl = g.wait_stable(g.win_box)
                    note = os.path.join(out, "first.txt")
                    harness.wait_for(lambda: os.path.exists(note), what="the probe's note")
                    with open(note) as f:
                        puts, rows, width = (int(v) for v in f.read().split()[1::2])
                    # Put in strips covering the whole window, before OpenGL drew anything
                    # (more than once when the load outlasted 300 ms and showed its progress).
                    self.assertGreater(puts, 0, "no frame was put on the window before the first OpenGL frame")
                    self.assertEqual(width, WIN_W)
                    self.assertTrue(rows >= WIN_H and rows % WIN_H == 0, "%d rows put" % rows)
                    with Image.open(os.path.join(out, "first.ppm")) as first:
                        first = first.convert("RGB")
                    if not harness.same(first, gl):
                        harness.save_failure("first_frame", first, gl)
                        self.fail("the first frame differs from the OpenGL frames: "
                                  + harness.describe_diff(first, gl))


class Resize(unittest.TestCase):
    def test_resize_keeps_the_centring_and_the_first_zoom_rule(self):
        names = ["wide.png", "pic.bmp"]
        with Glimm(*names, cwd=FIX) as g:
            g.wait_title("Glimm %s - wide.png [png]" % VERSION)
            g.resize(1500, 900).pointer_away()
            fw, fh = 1500, 900 - harness.STATUS_H
            # wide.png would fit 1500x864 at 1x, but first zooms are chosen
            # against 1080x684, so it stays at 1/2x, centred in the larger view.
            wide = frames.View(IMAGES["wide.png"], fw, fh)
            self.assertEqual(wide.zoom, 0.5)
            g.wait_view(wide.frame(), name="wide after resize")
            g.key("Left")
            wide.pan_x += 50
            g.wait_view(wide.frame(), name="wide panned")
            g.key("n")
            g.wait_title("Glimm %s - pic.bmp [bmp]" % VERSION)
            g.wait_view(frames.View(IMAGES["pic.bmp"], fw, fh).frame(), name="pic in the larger view")
            g.key("n")
            g.wait_title("Glimm %s - wide.png [png]" % VERSION)
            g.wait_view(frames.View(IMAGES["wide.png"], fw, fh).frame(), name="wide opened again")


class FailingFirstPath(unittest.TestCase):
    def test_error_dialog_over_an_empty_window(self):
        # A missing file, the empty path, a text file, a folder, and a FIFO
        # without a writer (which must not hang the start).
        for args in (["missing.png"], [""], ["notes.png", "pic.bmp"], ["sub"], ["fifo.png"]):
            with self.subTest(args=args), Glimm(*args, cwd=FIX) as g:
                g.boxes().pointer_away()
                g.wait_stable(where=lambda img: not is_blank(img), what="an error dialog")
                self.assertEqual(g.title(), welcome_title())
                harness.dismiss_dialog(g)
                # No welcome text and no status bar: nothing but the window's background.
                g.wait_stable(where=is_blank, what="an empty window")
                self.assertEqual(g.title(), welcome_title())


class StandardError(unittest.TestCase):
    def test_libraries_are_heard_only_with_glimm_debug(self):
        # Without GLIMM_DEBUG leaving the block checks that stderr stayed empty.
        with Glimm("damaged.jxl", cwd=FIX) as g:
            g.wait_stable(where=lambda img: not is_blank(img), what="an error dialog")
        g = Glimm("damaged.jxl", cwd=FIX, env={"GLIMM_DEBUG": "1"})
        try:
            g.window()
            g.wait_stable(where=lambda img: not is_blank(img), what="an error dialog")
            harness.send_wm_delete(g.wid)
            self.assertEqual(g.proc.wait(20), 0)
            self.assertIn("jxl", g.stderr())
        finally:
            g.kill()


if __name__ == "__main__":
    unittest.main()
