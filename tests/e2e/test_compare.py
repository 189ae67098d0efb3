"""Comparing with a kept reference on the real window: K keeps the image on
screen, N opens the next one at its own first zoom, X flips to the reference
in the same view (zoom and pan as they are) and back, and K again forgets the
reference, after which X does nothing."""
import copy
import os
import shutil
import tempfile
import unittest

import frames
import harness
from harness import Glimm, same

FIX = None
VERSION = None
IMAGES = {}


def setUpModule():
    global FIX, VERSION
    VERSION = harness.version()
    FIX = tempfile.mkdtemp(prefix="glimm-e2e-compare-")
    IMAGES["a.png"] = frames.pattern(64, 48, seed=1)
    IMAGES["b.png"] = frames.pattern(64, 48, seed=2)
    for name, img in IMAGES.items():
        img.save(os.path.join(FIX, name))


def tearDownModule():
    shutil.rmtree(FIX, ignore_errors=True)


class Reference(unittest.TestCase):
    def test_k_keeps_x_flips_in_the_same_view_and_k_forgets(self):
        a, b = IMAGES["a.png"], IMAGES["b.png"]
        g = Glimm("a.png", "b.png", cwd=FIX).__enter__()
        with g:
            g.wait_title("Glimm %s - a.png [png]" % VERSION)
            g.boxes().pointer_away()
            g.wait_view(frames.View(a).frame(), name="a")
            g.key("k")
            # The window is unchanged by keeping a reference.
            g.wait_view(frames.View(a).frame(), name="a kept")
            g.key("n")
            g.wait_title("Glimm %s - b.png [png]" % VERSION)
            view = frames.View(b)
            g.wait_view(view.frame(), name="b at its first zoom")
            for k in ("plus", "plus", "Left", "Up"):
                g.key(k)
            view.zoom_in()
            view.zoom_in()
            view.pan_x += 50
            view.pan_y += 50
            g.wait_view(view.frame(), name="b zoomed and panned")
            status = g.wait_stable(g.status_box)
            flipped = copy.copy(view)
            flipped.img = a
            g.key("x")
            g.wait_view(flipped.frame(), name="a in b's view")
            self.assertTrue(same(g.status(), status), "the status bar changed")
            g.wait_title("Glimm %s - b.png [png]" % VERSION)
            g.key("X")
            g.wait_view(view.frame(), name="b again")
            g.key("x")
            g.wait_view(flipped.frame(), name="a again")
            g.key("k")
            g.wait_view(view.frame(), name="forgotten: b")
            g.key("x")
            g.wait_view(view.frame(), name="x without a reference")


if __name__ == "__main__":
    unittest.main()
