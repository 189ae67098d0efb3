"""Regions on the real window: a right-button drag with real pointer events
marks a rectangle, outlined on the frame pixels just outside it in dashes of
white and black (exact on screen, at 1x and after a zoom step); B shows the
panel of its figures over the top-left corner and steps it off again without
a trace; a right click clears the mark."""
import os
import shutil
import tempfile
import unittest

import frames
import harness

FIX = None
IMAGES = {}
PANEL = (16, 16, 16)  # the panel's background


def setUpModule():
    global FIX
    FIX = tempfile.mkdtemp(prefix="glimm-e2e-region-")
    IMAGES["small.png"] = frames.pattern(64, 48, seed=1)
    for name, img in IMAGES.items():
        img.save(os.path.join(FIX, name))


def tearDownModule():
    shutil.rmtree(FIX, ignore_errors=True)


def right_drag(g, path):
    """Presses the right button at path[0], moves through the rest, releases."""
    bx, by = g.win_box[0], g.win_box[1]
    harness.pointer_to(bx + path[0][0], by + path[0][1])
    cmd = ["xdotool", "mousedown", "3"]
    for x, y in path[1:]:
        cmd += ["mousemove", "--sync", str(bx + x), str(by + y), "sleep", "0.05"]
    harness.run(cmd + ["mouseup", "3"])


def outlined(view, x0, y0, x1, y1):
    """view's frame with the outline of image pixels [x0, x1) x [y0, y1), at a zoom of 1x or more."""
    out = view.frame()
    z = int(view.zoom)
    ox, oy = view.origin()
    left, right, top, bottom = ox + x0 * z - 1, ox + x1 * z, oy + y0 * z - 1, oy + y1 * z
    px = out.load()
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            if (x in (left, right) or y in (top, bottom)) and 0 <= x < view.fw and 0 <= y < view.fh:
                ink = 255 if ((x + y) // 4) % 2 == 0 else 0
                px[x, y] = (ink, ink, ink)
    return out


class Region(unittest.TestCase):
    def test_a_right_drag_marks_b_shows_the_panel_and_a_right_click_clears(self):
        view = frames.View(IMAGES["small.png"])
        plain = view.frame()
        ox, oy = view.origin()
        with harness.open_shown("small.png", cwd=FIX) as g:
            g.wait_view(plain, name="start")
            # From pixel (40, 30) up and left to pixel (10, 8): the rectangle 10..40 x 8..30.
            right_drag(g, [(ox + 40, oy + 30), (ox + 30, oy + 20), (ox + 10, oy + 8)])
            g.wait_view(outlined(view, 10, 8, 41, 31), name="marked")
            # A zoom step about the view's centre: the outline follows on pixel edges.
            g.key("plus")
            view.zoom_in()
            g.wait_view(outlined(view, 10, 8, 41, 31), name="marked at 2x")
            g.key("minus")
            view.zoom_out()
            marked = outlined(view, 10, 8, 41, 31)
            g.wait_view(marked, name="marked at 1x again")

            g.key("b")
            shot = g.wait_change(marked, g.view_box, what="the panel")
            self.assertEqual(shot.getpixel((1, 1)), PANEL)
            self.assertEqual(shot.getpixel((view.fw - 1, view.fh - 1)), marked.getpixel((view.fw - 1, view.fh - 1)))
            g.key("b")  # log counts
            g.key("b")  # off
            g.wait_view(marked, name="panel off")

            # A right click without a move clears the mark.
            harness.run(["xdotool", "click", "3"])
            g.wait_view(plain, name="cleared")


if __name__ == "__main__":
    unittest.main()
