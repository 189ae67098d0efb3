"""The optional modes on the real window: the inspector line (I) between the
view and the status bar, values written on pixels (V), the checkerboard
behind transparent pixels (A) and the exposure keys ([ and ]) on a float map,
each checked on screen pixel by pixel against a model; turned off, each gives
back the screen as it was."""
import math
import os
import re
import shutil
import struct
import tempfile
import unittest

from PIL import Image

import frames
import harness
from harness import VIEW_H, VIEW_W, same

FIX = None
VERSION = None
IMAGES = {}
INSPECTOR_H = 36  # the inspector line's height


def setUpModule():
    global FIX, VERSION
    VERSION = harness.version()
    FIX = tempfile.mkdtemp(prefix="glimm-e2e-modes-")
    IMAGES["small.png"] = frames.pattern(64, 48, seed=1)
    # Opaque colours, light and dark, for values on pixels.
    values = Image.new("RGBA", (5, 4))
    values.putdata([((x * 61) & 255, (y * 83 + x * 20) & 255, (x * y * 37 + 9) & 255, 255)
                     for y in range(4) for x in range(5)])
    IMAGES["values.png"] = values
    # Every alpha step of 17 from 0 to 255 over varied colours.
    alpha = Image.new("RGBA", (8, 2))
    alpha.putdata([((x * 31) & 255, 200 - y * 90, (x * 57) & 255, min(255, (y * 8 + x) * 17)) for y in range(2)
                   for x in range(8)])
    IMAGES["alpha.png"] = alpha
    for name, img in IMAGES.items():
        img.save(os.path.join(FIX, name))
    write_pfm(os.path.join(FIX, "float.pfm"), FLOATS)


def tearDownModule():
    shutil.rmtree(FIX, ignore_errors=True)


# A 6 x 4 RGB float map, rows from the top, spanning several stops.
FLOATS = [[(0.01 * (x + 1) * (y + 1), 0.2 * x + 0.05, 2.0 ** (x - y - 3)) for x in range(6)] for y in range(4)]


def write_pfm(path, rows):
    with open(path, "wb") as f:
        f.write(b"PF\n%d %d\n-1.0\n" % (len(rows[0]), len(rows)))
        for row in reversed(rows):  # stored from the bottom up
            for px in row:
                f.write(struct.pack("<3f", *px))


def srgb_byte(linear, stops):
    """The raster's byte for a stored float at an exposure."""
    v = struct.unpack("<f", struct.pack("<f", linear))[0] * 2.0 ** stops
    v = 0.0 if not v > 0 else min(v, 1.0)
    s = 12.92 * v if v <= 0.0031308 else 1.055 * math.pow(v, 1 / 2.4) - 0.055
    return int(math.floor(s * 255 + 0.5))


def exposed(rows, stops):
    img = Image.new("RGB", (len(rows[0]), len(rows)))
    img.putdata([tuple(srgb_byte(c, stops) for c in px) for row in rows for px in row])
    return img


def load_font():
    """The glyphs of the values' bitmap font, read from its source: char -> 7 rows of 5."""
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "viewer", "font.cpp")
    with open(src) as f:
        text = f.read()
    glyphs = {}
    for m in re.finditer(r"\{'(.)', \{((?:\"[.#]{5}\",?\s*){7})\}\}", text):
        glyphs[m.group(1)] = re.findall(r"[.#]{5}", m.group(2))
    assert len(glyphs) >= 20, "the font's table was not found"
    return glyphs


def stamp_values(frame, img, view):
    """frame with each visible 8-bit RGBA pixel's values written inside it, as at 64x."""
    glyphs = load_font()
    out = frame.copy()
    put = out.load()
    z = int(view.zoom)
    ox, oy = view.origin()
    w, h = img.size
    for iy in range(h):
        for ix in range(w):
            px = img.getpixel((ix, iy))
            lines = ["%02X %3d" % (v, v) for v in px]
            luma = (0.2126 * px[0] + 0.7152 * px[1] + 0.0722 * px[2]) * px[3] / 255
            ink = (0, 0, 0) if luma >= 128 else (255, 255, 255)
            tw, th = 6 * 6 - 1, len(lines) * 9 - 2
            left, top = ox + ix * z + (z - tw) // 2, oy + iy * z + (z - th) // 2
            for li, line in enumerate(lines):
                for ci, ch in enumerate(line):
                    for r, bits in enumerate(glyphs.get(ch, [])):
                        for c, b in enumerate(bits):
                            x, y = left + ci * 6 + c, top + li * 9 + r
                            if b == "#" and 0 <= x < frame.size[0] and 0 <= y < frame.size[1]:
                                put[x, y] = ink
    return out


def open_image(name, fmt="png"):
    return harness.open_shown(name, cwd=FIX, fmt=fmt)


def wait_box(g, box, want, name):
    got = [None]

    def match():
        got[0] = g.shot(box)
        return same(got[0], want)
    try:
        harness.wait_for(match, 20, what=name)
    except AssertionError:
        harness.save_failure(name.replace(" ", "_"), got[0], want)
        raise AssertionError("%s: %s" % (name, harness.describe_diff(got[0], want))) from None


class Inspector(unittest.TestCase):
    def test_line_between_view_and_status_bar_which_keeps_its_pixels(self):
        img = IMAGES["small.png"]
        full = frames.View(img)
        short = frames.View(img, VIEW_W, VIEW_H - INSPECTOR_H)
        with open_image("small.png") as g:
            x0, y0 = g.win_box[0], g.win_box[1]
            short_box = (x0, y0, x0 + VIEW_W, y0 + VIEW_H - INSPECTOR_H)
            line_box = (x0, y0 + VIEW_H - INSPECTOR_H, x0 + VIEW_W, y0 + VIEW_H)
            g.wait_view(full.frame(), name="before")
            status = g.wait_stable(g.status_box)
            g.key("i")
            wait_box(g, short_box, short.frame(), "the view above the inspector line")
            line = g.wait_stable(line_box)
            self.assertFalse(harness.is_blank(line), "the inspector line is empty")
            self.assertTrue(same(g.status(), status), "the status bar changed")
            # The pointer on two pixels of different values: the line follows.
            ox, oy = short.origin()
            g.move(ox + 10, oy + 20)
            first = g.wait_change(line, line_box, what="the pixel's values")
            first = g.wait_stable(line_box)
            g.move(ox + 11, oy + 20)
            g.wait_change(first, line_box, what="the next pixel's values")
            g.pointer_away()
            harness.wait_for(lambda: same(g.status(), status), 20, what="the dash form again")
            g.key("I")
            g.wait_view(full.frame(), name="after")
            self.assertTrue(same(g.status(), status), "the status bar changed")


class Values(unittest.TestCase):
    def test_values_inside_each_pixel_at_64x_and_none_at_32x(self):
        img = IMAGES["values.png"]
        view = frames.View(img.convert("RGB"))
        with open_image("values.png") as g:
            for _ in range(6):
                view.zoom_in()
            g.key(*["plus"] * 6)
            self.assertEqual(view.zoom, 64)
            plain = view.frame()
            g.wait_view(plain, name="64x")
            g.key("v")
            g.wait_view(stamp_values(plain, img, view), name="values at 64x")
            g.key("minus")
            view.zoom_out()
            g.wait_view(view.frame(), name="32x: too small for values")
            g.key("plus", "V")
            view.zoom_in()
            g.wait_view(view.frame(), name="values off at 64x")


class Checks(unittest.TestCase):
    def test_transparent_pixels_over_a_checkerboard_fixed_on_screen(self):
        img = IMAGES["alpha.png"]
        colour = frames.View(img.convert("RGB"))
        alpha = frames.View(img.getchannel("A").convert("RGB"))
        with open_image("alpha.png") as g:
            g.key("plus", "plus", "plus", "Left")  # 8x, panned by 50
            for v in (colour, alpha):
                for _ in range(3):
                    v.zoom_in()
                v.pan_x += 50
            want = colour.frame()
            # Today's screen at the new view: its one opaque pixel, (7, 1), in place.
            ox, oy = colour.origin()
            square = (ox + 56, oy + 8, ox + 64, oy + 16)
            before = g.wait_stable(g.view_box, where=lambda img: same(img.crop(square), want.crop(square)),
                                   what="the view at 8x, panned")
            g.key("a")
            a = alpha.frame().load()
            put = want.load()
            w, h = img.size[0] * 8, img.size[1] * 8
            for y in range(max(oy, 0), min(oy + h, VIEW_H)):
                for x in range(max(ox, 0), min(ox + w, VIEW_W)):
                    k = 153 if (x // 8 + y // 8) % 2 == 0 else 102
                    al = a[x, y][0]
                    put[x, y] = tuple((c * al + k * (255 - al) + 127) // 255 for c in put[x, y])
            g.wait_view(want, name="over the checkerboard")
            g.key("A")
            g.wait_view(before, name="checkerboard off")


class Exposure(unittest.TestCase):
    def test_brackets_step_a_float_map_one_stop_at_a_time(self):
        with open_image("float.pfm", "pfm") as g:
            for _ in range(5):
                g.key("plus")  # 32x
            steps = [([], 0), (["bracketright"], 1), (["bracketright", "bracketright"], 3),
                     (["bracketleft"] * 5, -2), (["bracketright", "bracketright"], 0)]
            for keys, stops in steps:
                view = frames.View(exposed(FLOATS, stops))
                for _ in range(5):
                    view.zoom_in()
                if keys:
                    g.key(*keys)
                g.wait_view(view.frame(), name="exposure %+d" % stops)

    def test_an_eight_bit_image_ignores_the_brackets(self):
        view = frames.View(IMAGES["small.png"])
        with open_image("small.png") as g:
            g.wait_view(view.frame(), name="before")
            status = g.wait_stable(g.status_box)
            g.key("bracketright", "bracketleft", "bracketleft", "Up")
            view.pan_y += 50
            g.wait_view(view.frame(), name="only the pan")
            self.assertTrue(same(g.status(), status))


if __name__ == "__main__":
    unittest.main()
