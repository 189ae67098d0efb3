"""R and M on the real window: a file's EXIF orientation shown as stored,
upright while R is on and carried to the next image; a file whose profile
swaps red and green shown as stored, then colour-managed by M."""
import os
import unittest

from PIL import Image, ImageChops, ImageCms

import frames
import harness
from harness import Glimm

HERE = os.path.dirname(os.path.abspath(__file__))
ORIENT = os.path.join(HERE, "..", "fixtures", "orient")
COLOUR = os.path.join(HERE, "..", "fixtures", "colour")
VERSION = None


def setUpModule():
    global VERSION
    VERSION = harness.version()


def rgba_file(path, w, h):
    return Image.frombytes("RGBA", (w, h), open(path, "rb").read()).convert("RGB")


def opened(folder, *names, fmt):
    g = Glimm(*names, cwd=folder).__enter__()
    try:
        g.wait_title("Glimm %s - %s [%s]" % (VERSION, names[0], fmt))
        g.boxes().pointer_away()
    except BaseException:
        g.kill()
        raise
    return g


class Orientation(unittest.TestCase):
    def test_r_stands_the_picture_up_and_carries_to_the_next_image(self):
        stored6 = rgba_file(os.path.join(ORIENT, "png_6.png.rgba"), 5, 7)
        upright = rgba_file(os.path.join(ORIENT, "png_6.png.upright.rgba"), 7, 5)
        stored8 = rgba_file(os.path.join(ORIENT, "jpeg_8.jpg.rgba"), 5, 7)
        upright8 = rgba_file(os.path.join(ORIENT, "jpeg_8.jpg.upright.rgba"), 7, 5)
        with opened(ORIENT, "png_6.png", "jpeg_8.jpg", fmt="png") as g:
            g.wait_view(frames.View(stored6).frame(), name="orientation 6 as stored")
            g.key("r")
            g.wait_view(frames.View(upright).frame(), name="orientation 6 upright")
            g.key("R")
            g.wait_view(frames.View(stored6).frame(), name="orientation 6 as stored again")
            g.key("r")
            g.wait_view(frames.View(upright).frame(), name="upright again")
            g.key("n")
            g.wait_title("Glimm %s - jpeg_8.jpg [jpeg]" % VERSION)
            g.wait_view(frames.View(upright8).frame(), name="next image upright")
            g.key("r")
            g.wait_view(frames.View(stored8).frame(), name="next image as stored")


class ColourManagement(unittest.TestCase):
    def test_m_applies_the_files_profile(self):
        stored = Image.open(os.path.join(COLOUR, "swap.png")).convert("RGB")
        managed = ImageCms.profileToProfile(stored, os.path.join(COLOUR, "swap.icc"), ImageCms.createProfile("sRGB"),
                                            renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC)
        want_off = frames.View(stored).frame()
        want_on = frames.View(managed).frame()
        with opened(COLOUR, "swap.png", fmt="png") as g:
            g.wait_view(want_off, name="profile not applied")
            g.key("m")

            def within_one():
                got = g.view()
                return max(hi for _, hi in ImageChops.difference(got, want_on).getextrema()) <= 1
            harness.wait_for(within_one, what="the colour-managed view within 1 of lcms2")
            g.key("m")
            g.wait_view(want_off, name="profile not applied again")


if __name__ == "__main__":
    unittest.main()
