"""One channel at a time on the real window: C shows a JPEG's decoded Y, Cb
and Cr planes and a PNG's R, G, B and A as grey, then the picture again; the
channel carries to the next image when it has it. Each checked on screen
against planes PIL reads from the same file through libjpeg."""
import os
import shutil
import tempfile
import unittest

from PIL import Image

import frames
import harness
from harness import Glimm

FIX = None
VERSION = None


def setUpModule():
    global FIX, VERSION
    VERSION = harness.version()
    FIX = tempfile.mkdtemp(prefix="glimm-e2e-planes-")
    # 4:4:4, so that every plane is at the image's own size and libjpeg's
    # Y'CbCr output (no upsampling, no conversion) is the planes themselves.
    frames.pattern(64, 48, seed=6).save(os.path.join(FIX, "full.jpg"), quality=92, subsampling=0)
    # 4:2:0: Y is still at full size.
    frames.pattern(70, 50, seed=7).save(os.path.join(FIX, "half.jpg"), quality=92, subsampling=2)
    rgba = frames.pattern(40, 30, seed=8).convert("RGBA")
    rgba.putalpha(Image.frombytes("L", (40, 30), bytes((x * 6 + y) & 255 for y in range(30) for x in range(40))))
    rgba.save(os.path.join(FIX, "alpha.png"))
    frames.pattern(30, 20, seed=9).save(os.path.join(FIX, "opaque.png"))


def tearDownModule():
    shutil.rmtree(FIX, ignore_errors=True)


def title_of(name, fmt):
    return "Glimm %s - %s [%s]" % (VERSION, name, fmt)


def ycbcr(name):
    """The file's Y, Cb and Cr as libjpeg decodes them without conversion."""
    im = Image.open(os.path.join(FIX, name))
    im.draft("YCbCr", im.size)
    return im.split()


def grey(plane):
    return frames.View(Image.merge("RGB", (plane, plane, plane))).frame()


class Channels(unittest.TestCase):
    def test_jpeg_planes_then_colour_again(self):
        y, cb, cr = ycbcr("full.jpg")
        colour = frames.View(Image.open(os.path.join(FIX, "full.jpg")).convert("RGB")).frame()
        with Glimm("full.jpg", cwd=FIX) as g:
            g.wait_title(title_of("full.jpg", "jpeg"))
            g.boxes().pointer_away()
            g.wait_view(colour, name="colour")
            status = g.status()
            for plane, name in ((y, "Y"), (cb, "Cb"), (cr, "Cr")):
                g.key("c")
                g.wait_view(grey(plane), name=name)
            self.assertTrue(harness.same(g.status(), status), "the status line changed")
            g.key("C")  # with Shift: the same key
            g.wait_view(colour, name="colour again")

    def test_png_channels_and_alpha(self):
        img = Image.open(os.path.join(FIX, "alpha.png"))
        with Glimm("alpha.png", cwd=FIX) as g:
            g.wait_title(title_of("alpha.png", "png"))
            g.boxes().pointer_away()
            for plane, name in zip(img.split(), "RGBA"):
                g.key("c")
                g.wait_view(grey(plane), name=name)

    def test_channel_carries_to_an_image_that_has_it(self):
        with Glimm("full.jpg", "half.jpg", "opaque.png", cwd=FIX) as g:
            g.wait_title(title_of("full.jpg", "jpeg"))
            g.boxes().pointer_away()
            g.key("c")
            g.wait_view(grey(ycbcr("full.jpg")[0]), name="Y of the first")
            g.key("n")
            g.wait_title(title_of("half.jpg", "jpeg"))
            g.wait_view(grey(ycbcr("half.jpg")[0]), name="Y of the second")
            g.key("n")  # a PNG has no Y: colour
            g.wait_title(title_of("opaque.png", "png"))
            g.wait_view(frames.View(Image.open(os.path.join(FIX, "opaque.png"))).frame(), name="colour of the third")


if __name__ == "__main__":
    unittest.main()
