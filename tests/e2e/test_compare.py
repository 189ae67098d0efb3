"""Comparing with a kept reference on the real window: K keeps the image on
screen, N opens the next one at its own first zoom, X flips to the reference
in the same view (zoom and pan as they are) and back, and K again forgets the
reference, after which X does nothing. D shows the difference from the
reference (absolute, signed, off) with its gain on [ and ], and J moves the
view to each differing pixel in turn, or says there is none."""
import copy
import math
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
CHANGES = {(40, 3): (1, 0, -2), (5, 20): (0, 3, 0), (63, 47): (-1, -1, -1)}


def setUpModule():
    global FIX, VERSION
    VERSION = harness.version()
    FIX = tempfile.mkdtemp(prefix="glimm-e2e-compare-")
    IMAGES["a.png"] = frames.pattern(64, 48, seed=1)
    IMAGES["b.png"] = frames.pattern(64, 48, seed=2)
    # a.png off by a little at a few pixels, in reading order.
    c = IMAGES["a.png"].copy()
    for (x, y), d in CHANGES.items():
        c.putpixel((x, y), tuple(max(0, min(255, v + dv)) for v, dv in zip(c.getpixel((x, y)), d)))
    IMAGES["c.png"] = c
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


def difference(img, ref, signed, gain):
    """The difference frame's picture of img - ref at 1x: |d| * gain, or
    128 + d * gain * 127 / 255, rounded half away from zero and clamped."""
    out = img.copy()
    w, h = img.size
    for y in range(h):
        for x in range(w):
            px = []
            for a, b in zip(img.getpixel((x, y)), ref.getpixel((x, y))):
                v = 128 + (a - b) * gain * 127 / 255 if signed else abs(a - b) * gain
                px.append(max(0, min(255, int(math.floor(v + 0.5)))))
            out.putpixel((x, y), tuple(px))
    return out


class Difference(unittest.TestCase):
    def test_d_shows_the_difference_with_its_gain_and_j_visits_each_differing_pixel(self):
        a, c = IMAGES["a.png"], IMAGES["c.png"]
        with Glimm("a.png", "c.png", cwd=FIX) as g:
            g.wait_title("Glimm %s - a.png [png]" % VERSION)
            g.boxes().pointer_away()
            g.key("k")
            g.key("n")
            g.wait_title("Glimm %s - c.png [png]" % VERSION)
            g.wait_view(frames.View(c).frame(), name="c")
            g.key("d")
            g.wait_view(frames.View(difference(c, a, False, 1)).frame(), name="absolute x1")
            g.key("bracketright", "bracketright", "bracketright")
            g.wait_view(frames.View(difference(c, a, False, 8)).frame(), name="absolute x8")
            g.key("d")
            g.wait_view(frames.View(difference(c, a, True, 8)).frame(), name="signed x8")
            g.key("d")
            g.wait_view(frames.View(c).frame(), name="off: c again")
            # J from no pixel: each change in reading order, centred, then around again.
            for x, y in sorted(CHANGES, key=lambda p: (p[1], p[0])) + [(40, 3)]:
                view = frames.View(c)
                nx, ny = view.natural(1)
                view.pan_x = math.floor(frames.VIEW_W / 2 - nx - (x + 0.5))
                view.pan_y = math.floor(frames.VIEW_H / 2 - ny - (y + 0.5))
                g.key("j")
                g.wait_view(view.frame(), name="J to %d,%d" % (x, y))

    def test_j_says_when_nothing_differs(self):
        a = IMAGES["a.png"]
        with Glimm("a.png", cwd=FIX) as g:
            g.wait_title("Glimm %s - a.png [png]" % VERSION)
            g.boxes().pointer_away()
            g.wait_view(frames.View(a).frame(), name="a")
            g.key("k")
            g.key("j")
            g.wait_change(frames.View(a).frame(), g.view_box, what="the no-difference message")
            harness.dismiss_dialog(g)
            g.wait_view(frames.View(a).frame(), name="a after the message")


if __name__ == "__main__":
    unittest.main()
