"""Real XDND drops onto the window (through the xdnd_drop drag source): a
single image, a mixed drop with its report, awkward file names, and a drop
onto the empty window left by a failing first path."""
import os
import shutil
import tempfile
import unittest

import frames
import harness
from harness import Glimm, is_blank, same

FIX = None
VERSION = None
IMAGES = {}


def setUpModule():
    global FIX, VERSION
    VERSION = harness.version()
    FIX = tempfile.mkdtemp(prefix="glimm-e2e-drop-")
    IMAGES["a.png"] = frames.pattern(90, 60, seed=6)
    IMAGES["b.png"] = frames.pattern(60, 90, seed=7)
    for name, img in IMAGES.items():
        img.save(os.path.join(FIX, name))
    os.mkdir(os.path.join(FIX, "Photos"))
    with open(os.path.join(FIX, "notes.txt"), "w") as f:
        f.write("text\n")


def tearDownModule():
    shutil.rmtree(FIX, ignore_errors=True)


def path(name):
    return os.path.join(FIX, name)


def title_of(name):
    return "Glimm %s - %s [png]" % (VERSION, name)


class Drop(unittest.TestCase):
    def test_single_image_opens_without_a_dialog(self):
        with Glimm() as g:
            g.boxes().pointer_away()
            g.drop([path("a.png")])
            g.wait_title(title_of("a.png"))
            g.wait_view(frames.View(IMAGES["a.png"]).frame(), name="dropped a")

    def test_drop_over_the_open_dialog(self):
        with Glimm(path("b.png")) as g:
            b = frames.View(IMAGES["b.png"]).frame()
            g.boxes().pointer_away()
            g.wait_view(b, name="b")
            g.key("o")
            g.wait_change(b, g.view_box, what="the open dialog")
            g.drop([path("a.png")])
            g.wait_title(title_of("a.png"))
            g.press("Tab", "Escape")  # cancels the dialog
            g.wait_view(frames.View(IMAGES["a.png"]).frame(), name="a behind the cancelled dialog")

    def test_mixed_drop_reports_the_rest_and_opens_the_images(self):
        a = frames.View(IMAGES["a.png"]).frame()
        b = frames.View(IMAGES["b.png"]).frame()
        with Glimm() as g:
            g.boxes().pointer_away()
            g.drop([path("Photos"), path("notes.txt"), path("a.png"), path("b.png")])
            g.wait_title(title_of("a.png"))
            g.wait_stable(g.view_box, where=lambda img: not same(img, a), what="a report over the image")
            g.key("n")  # the report has no focused control: the key reaches the window
            g.wait_title(title_of("b.png"))
            harness.dismiss_dialog(g)
            g.wait_view(b, name="b after the report")
            g.key("n")
            g.wait_title(title_of("a.png"))
            g.wait_view(a, name="a, the list wrapped")

    def test_file_names_arrive_intact(self):
        names = ["my photo.png", "na\u00efve \u00fc.png", "100%.png", "%41%20x.png", "\u65e5\u672c #1.png"]
        for name in names:
            shutil.copy(path("b.png"), path(name))
        b = frames.View(IMAGES["b.png"]).frame()
        with Glimm() as g:
            g.boxes().pointer_away()
            for name in names:
                with self.subTest(name=name):
                    g.drop([path(name)])
                    g.wait_title(title_of(name))
            g.wait_view(b, name="the last dropped file")

    def test_drop_onto_the_empty_window_after_a_failing_first_path(self):
        with Glimm(path("missing.png")) as g:
            g.boxes().pointer_away()
            g.wait_stable(where=lambda img: not is_blank(img), what="an error dialog")
            harness.dismiss_dialog(g)
            g.wait_stable(where=is_blank, what="an empty window")
            g.drop([path("a.png")])
            g.wait_title(title_of("a.png"))
            g.wait_view(frames.View(IMAGES["a.png"]).frame(), name="a on the empty window")
            self.assertFalse(is_blank(g.status()), "no status bar")


if __name__ == "__main__":
    unittest.main()
