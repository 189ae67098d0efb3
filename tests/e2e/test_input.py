"""Keyboard, pointer and wheel on the real window: zoom and pan keys, the
sampling toggle, the image list with a broken entry, the open dialog, the
pointer readout and wheel zoom about the pointer, each checked on screen."""
import os
import shutil
import tempfile
import unittest

import frames
import harness
from harness import same

FIX = None
VERSION = None
IMAGES = {}


def setUpModule():
    global FIX, VERSION
    VERSION = harness.version()
    FIX = tempfile.mkdtemp(prefix="glimm-e2e-input-")
    IMAGES["small.png"] = frames.pattern(64, 48, seed=1)
    IMAGES["tiny.png"] = frames.pattern(16, 16, seed=2)
    IMAGES["checker.png"] = frames.checker(200, 200)
    IMAGES["a.png"] = frames.pattern(90, 60, seed=3)
    IMAGES["c.png"] = frames.pattern(70, 50, seed=4)
    IMAGES["chosen.png"] = frames.pattern(50, 40, seed=5)
    IMAGES["wide1.png"] = frames.checker(1082, 40)
    IMAGES["wide2.png"] = frames.pattern(1100, 30, seed=8)
    for name, img in IMAGES.items():
        img.save(os.path.join(FIX, name))
    with open(os.path.join(FIX, "broken.png"), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n truncated")


def tearDownModule():
    shutil.rmtree(FIX, ignore_errors=True)


def title_of(name, fmt="png"):
    return "Glimm %s - %s [%s]" % (VERSION, name, fmt)


def open_image(name, *more):
    return harness.open_shown(name, *more, cwd=FIX)


class ZoomAndPan(unittest.TestCase):
    def test_zoom_keys_step_about_the_centre(self):
        view = frames.View(IMAGES["small.png"])
        steps = [  # keys typed, what they do to the view
            (["plus"], [view.zoom_in]),
            (["equal"], [view.zoom_in]),
            (["KP_Add"], [view.zoom_in]),
            (["Left", "Left", "Up"], [lambda: setattr(view, "pan_x", view.pan_x + 100),
                                      lambda: setattr(view, "pan_y", view.pan_y + 50)]),
            (["minus"], [view.zoom_out]),       # about the centre, with a pan
            (["KP_Subtract"], [view.zoom_out]),
            (["minus", "minus", "minus"], [view.zoom_out] * 3),
            (["minus", "Right"], [view.zoom_out,  # at the bottom step: nothing
                                  lambda: setattr(view, "pan_x", view.pan_x - 50)]),
            # Keypad arrows are digits, chords with Ctrl or Alt are shortcuts: nothing.
            (["KP_Left", "KP_Up", "ctrl+plus", "alt+minus", "ctrl+o", "Up"],
             [lambda: setattr(view, "pan_y", view.pan_y + 50)]),
            (["0"], [view.reset]),
            (["plus"] * 12 + ["Down"], [view.zoom_in] * 12 +  # the last one is past the top
             [lambda: setattr(view, "pan_y", view.pan_y - 50)]),
            (["KP_0"], [view.reset]),
        ]
        with open_image("small.png") as g:
            g.wait_view(view.frame(), name="start")
            for keys, ops in steps:
                for op in ops:
                    op()
                g.key(*keys)
                g.wait_view(view.frame(), name="after " + " ".join(keys))
            self.assertEqual(view.zoom, 1)

    def test_arrow_keys_pan_fifty_pixels(self):
        view = frames.View(IMAGES["small.png"])
        with open_image("small.png") as g:
            for keys, dx, dy in [(["Left"], 50, 0), (["Up"], 0, 50), (["Right", "Right"], -100, 0),
                                 (["Down", "Down", "Down"], 0, -150)]:
                view.pan_x += dx
                view.pan_y += dy
                g.key(*keys)
                g.wait_view(view.frame(), name="pan " + " ".join(keys))


class Smooth(unittest.TestCase):
    def test_smooth_at_half_zoom_averages_each_two_by_two_block(self):
        view = frames.View(IMAGES["checker.png"])
        view.zoom_out()
        with open_image("checker.png") as g:
            g.key("minus")
            nearest = view.frame()
            self.assertEqual(nearest.getpixel((540, 342)), (255, 255, 255))
            g.wait_view(nearest, name="nearest at 1/2x")
            before = g.status()
            g.key("s")
            view.smooth = True
            smooth = view.frame()
            self.assertEqual(smooth.getpixel((540, 342)), (127, 127, 127))
            g.wait_view(smooth, name="smooth at 1/2x")
            self.assertFalse(same(g.status(), before), "the status line did not change")
            g.key("S")
            g.wait_view(nearest, name="nearest again")

    def test_smooth_carries_over_to_the_next_image(self):
        # Too wide for 1x, so both open at 1/2x, where smoothing shows.
        first, second = frames.View(IMAGES["wide1.png"]), frames.View(IMAGES["wide2.png"])
        with open_image("wide1.png", "wide2.png") as g:
            g.wait_view(first.frame(), name="first, nearest")
            g.key("s")
            first.smooth = second.smooth = True
            g.wait_view(first.frame(), name="first, smooth")
            g.key("n")
            g.wait_title(title_of("wide2.png"))
            g.wait_view(second.frame(), name="second, smooth")

    def test_smooth_at_double_zoom_interpolates(self):
        view = frames.View(IMAGES["tiny.png"])
        view.zoom_in()
        with open_image("tiny.png") as g:
            g.key("plus")
            g.wait_view(view.frame(), name="nearest at 2x")
            g.key("s")
            view.smooth = True
            g.wait_view(view.frame(), name="smooth at 2x")


class ImageList(unittest.TestCase):
    def test_next_and_previous_step_over_a_broken_entry(self):
        a = frames.View(IMAGES["a.png"]).frame()
        c = frames.View(IMAGES["c.png"]).frame()
        with open_image("a.png", "broken.png", "c.png") as g:
            g.wait_view(a, name="a")
            g.key("n")  # broken.png: an error over a, which stays
            g.wait_change(a, g.view_box, what="the error dialog")
            self.assertEqual(g.title(), title_of("a.png"))
            harness.dismiss_dialog(g)
            g.wait_view(a, name="a after the error")
            g.key("N")  # with Shift: the same key
            g.wait_title(title_of("c.png"))
            g.wait_view(c, name="c")
            g.key("n")  # wraps to the first entry
            g.wait_title(title_of("a.png"))
            g.wait_view(a, name="a again")
            g.key("p")  # back over the end: c
            g.wait_title(title_of("c.png"))
            g.key("p")  # broken again
            g.wait_change(c, g.view_box, what="the error dialog")
            self.assertEqual(g.title(), title_of("c.png"))
            g.key("p")  # keys still reach the window behind the dialog
            g.wait_title(title_of("a.png"))
            harness.dismiss_dialog(g)
            g.wait_view(a, name="a at last")

    def test_open_dialog_shows_the_chosen_file_without_touching_the_list(self):
        with open_image("a.png", "c.png") as g:
            a = frames.View(IMAGES["a.png"]).frame()
            g.wait_view(a, name="a")
            g.key("o")
            g.wait_change(a, g.view_box, what="the open dialog")
            g.press("Tab", "Escape")  # cancels: nothing changes
            g.wait_view(a, name="a after cancel")
            self.assertEqual(g.title(), title_of("a.png"))
            g.key("o")
            g.wait_change(a, g.view_box, what="the open dialog")
            g.key("n")  # no control has the focus yet: the image behind changes
            g.wait_title(title_of("c.png"))
            harness.choose_in_open_dialog(g, "chosen.png")
            g.wait_title(title_of("chosen.png"))
            g.wait_view(frames.View(IMAGES["chosen.png"]).frame(), name="chosen")
            g.key("n")  # the list is still a, c, at index 1: wraps to a
            g.wait_title(title_of("a.png"))


class Pointer(unittest.TestCase):
    def test_readout_follows_the_pointer(self):
        view = frames.View(IMAGES["small.png"])
        ox, oy = view.origin()
        with open_image("small.png") as g:
            g.wait_view(view.frame())
            dash = g.wait_stable(g.status_box)
            g.move(ox + 10, oy + 20)
            first = g.wait_change(dash, g.status_box, what="a readout")
            first = g.wait_stable(g.status_box)
            g.move(ox + 11, oy + 20)
            g.wait_change(first, g.status_box, what="the next pixel's readout")
            g.move(ox + 10, oy + 20)
            wait_same(g, first, "the first pixel's readout again")
            for key in ("t", "y"):  # colour standard, row numbering: the line only
                g.key(key)
                g.wait_change(first, g.status_box, what="the line after " + key)
                self.assertTrue(same(g.view(), view.frame()), "the picture changed on " + key)
                g.key(key)
                wait_same(g, first, "the line after a second " + key)
            g.move(ox - 20, oy + 20)  # the background beside the image
            wait_same(g, dash, "the dash form over the background")

    def test_no_readout_below_one_to_one(self):
        view = frames.View(IMAGES["small.png"])
        view.zoom_out()
        with open_image("small.png") as g:
            g.key("minus")
            g.wait_view(view.frame())
            ox, oy = view.origin()
            g.move(ox - 30, oy)
            off = g.wait_stable(g.status_box)
            g.move(ox + 5, oy + 5)
            g.move(ox + 6, oy + 7)
            # A pan (its line is the dash form at 1/2x) shows that the moves were
            # handled; the screen does not show the pointer.
            g.key("Left")
            view.pan_x += 50
            g.wait_view(view.frame(), name="panned at 1/2x")
            self.assertTrue(same(g.status(), off), "a readout at 1/2x")


class Wheel(unittest.TestCase):
    def test_wheel_zooms_about_the_pointer(self):
        view = frames.View(IMAGES["small.png"])
        ox, oy = view.origin()
        spots = [  # pointer position, wheel button: 5 (towards the user) zooms in
            ((ox + 10, oy + 20), 5),
            ((ox + 10, oy + 20), 5),
            ((ox + 100, oy + 7), 4),
            ((300, 500), 5),
            ((300, 500), 4),
            ((300, 500), 4),
            ((900, 100), 4),
            ((900, 100), 4),
            ((900, 100), 4),  # already at 1/4x: nothing
        ]
        with open_image("small.png") as g:
            g.move(ox + 10, oy + 20)
            harness.run(["xdotool", "keydown", "shift", "click", "5", "click", "4", "click", "5", "keyup", "shift"])
            for (x, y), button in spots:
                under = view.pixel_at(x, y)
                (view.wheel_in if button == 5 else view.wheel_out)(x, y)
                if under is not None and view.zoom >= 1:
                    self.assertEqual(view.pixel_at(x, y), under)
                g.move(x, y)
                g.wheel(button)
                g.pointer_away()
                g.wait_view(view.frame(), name="wheel %d at %d,%d" % (button, x, y))


def wait_same(g, want, what):
    try:
        harness.wait_for(lambda: same(g.status(), want), 20, what=what)
    except AssertionError:
        harness.save_failure(what.replace(" ", "_"), g.status(), want)
        raise


if __name__ == "__main__":
    unittest.main()
