"""The commands beyond the first set, on the real window: dragging with the
left button pans 1:1, F toggles full screen (the first zoom still follows the
1080x684 rule) and H shows the key list over the image; each leaves the window
exactly as it was once undone."""
import os
import shutil
import tempfile
import unittest

import frames
import harness
from harness import SCREEN_H, SCREEN_W, STATUS_H, WIN_H, WIN_W, same

FIX = None
VERSION = None
IMAGES = {}
PANEL = (48, 48, 52)  # the key list's background


def setUpModule():
    global FIX, VERSION
    VERSION = harness.version()
    FIX = tempfile.mkdtemp(prefix="glimm-e2e-commands-")
    IMAGES["small.png"] = frames.pattern(64, 48, seed=1)
    IMAGES["wide.png"] = frames.pattern(1100, 30, seed=8)  # 1/2x by the 1080x684 rule
    for name, img in IMAGES.items():
        img.save(os.path.join(FIX, name))


def tearDownModule():
    shutil.rmtree(FIX, ignore_errors=True)


def open_image(*names):
    return harness.open_shown(*names, cwd=FIX)


def drag(g, path):
    """Presses the left button at path[0], moves through the rest, releases."""
    bx, by = g.win_box[0], g.win_box[1]
    harness.pointer_to(bx + path[0][0], by + path[0][1])
    cmd = ["xdotool", "mousedown", "1"]
    for x, y in path[1:]:
        cmd += ["mousemove", "--sync", str(bx + x), str(by + y), "sleep", "0.05"]
    harness.run(cmd + ["mouseup", "1"])


class Drag(unittest.TestCase):
    def test_drag_pans_one_to_one_and_a_click_does_nothing(self):
        view = frames.View(IMAGES["small.png"])
        ox, oy = view.origin()
        paths = [  # pointer positions in the window, the first where the button goes down
            [(ox + 10, oy + 20), (ox + 40, oy + 10), (ox + 41, oy + 60), (ox + 25, oy + 55)],
            [(30, 30), (5, 600), (900, 650)],           # from the background, over the bar's height
            [(500, 300), (500, 300)],                   # a press and release in one place
        ]
        with open_image("small.png") as g:
            g.wait_view(view.frame(), name="start")
            dash = g.wait_stable(g.status_box)
            g.move(*paths[0][0])
            g.wait_change(dash, g.status_box, what="a readout")
            under = g.wait_stable(g.status_box)
            for path in paths:
                view.pan_x += path[-1][0] - path[0][0]
                view.pan_y += path[-1][1] - path[0][1]
                drag(g, path)
                g.wait_view(view.frame(), name="after a drag to %s" % (path[-1],))
                if path is paths[0]:
                    # The pixel under the pointer moved with it: the same readout.
                    harness.wait_for(lambda: same(g.status(), under), what="the same readout after the drag")
            # A right drag (which marks a region) and a right click (which clears
            # it), and a plain click: no pan. A key after them shows they were handled.
            harness.run(["xdotool", "mousedown", "3", "mousemove", "--sync", "700", "500", "mouseup", "3",
                         "click", "3", "click", "1"])
            g.key("Left")
            view.pan_x += 50
            g.wait_view(view.frame(), name="after the clicks and Left")


class FullScreen(unittest.TestCase):
    def test_f_fills_the_screen_and_the_first_zoom_keeps_its_rule(self):
        small, wide = IMAGES["small.png"], IMAGES["wide.png"]
        with open_image("small.png", "wide.png") as g:
            g.wait_view(frames.View(small).frame(), name="windowed")
            g.key("f")
            harness.wait_for(lambda: g.geometry() == (0, 0, SCREEN_W, SCREEN_H), what="the full screen")
            g.boxes()
            full = frames.View(small, SCREEN_W, SCREEN_H - STATUS_H)
            g.wait_view(full.frame(), name="small, full screen")
            g.key("Left")
            full.pan_x += 50
            g.wait_view(full.frame(), name="panned, full screen")
            # It would fit the screen at 1x, yet opens at 1/2x, as in the window.
            g.key("n")
            g.wait_title("Glimm %s - wide.png [png]" % VERSION)
            full = frames.View(wide, SCREEN_W, SCREEN_H - STATUS_H)
            self.assertEqual(full.zoom, 0.5)
            g.wait_view(full.frame(), name="wide, full screen")
            g.key("F")
            harness.wait_for(lambda: g.geometry()[2:] == (WIN_W, WIN_H), what="the window size again")
            g.boxes()
            g.wait_view(frames.View(wide).frame(), name="wide, windowed again")


class KeyList(unittest.TestCase):
    def test_h_shows_the_list_over_the_image_and_hides_it_without_a_trace(self):
        view = frames.View(IMAGES["small.png"])
        with open_image("small.png") as g:
            g.wait_view(view.frame(), name="start")
            status = g.wait_stable(g.status_box)
            g.key("h")
            shot = g.wait_stable(g.win_box, where=lambda img: not same(img.crop((0, 0, WIN_W, WIN_H - STATUS_H)),
                                                                       view.frame()))
            # An opaque panel centred on the window, above the status bar.
            panel = [(x, y) for y in range(0, WIN_H, 4) for x in range(0, WIN_W, 4)
                     if shot.getpixel((x, y)) == PANEL]
            self.assertTrue(panel, "no key list panel")
            x0, x1 = min(p[0] for p in panel), max(p[0] for p in panel)
            y0, y1 = min(p[1] for p in panel), max(p[1] for p in panel)
            self.assertLessEqual(abs((x0 + x1) / 2 - WIN_W / 2), 4)
            self.assertLessEqual(abs((y0 + y1) / 2 - WIN_H / 2), 4)
            self.assertGreater(y1 - y0, 300)  # every entry has a line
            self.assertTrue(same(g.status(), status), "the status bar changed")
            # Keys still act on the image under the list.
            g.key("Left")
            view.pan_x += 50
            g.key("H")
            g.wait_view(view.frame(), name="the list hidden again")


if __name__ == "__main__":
    unittest.main()
