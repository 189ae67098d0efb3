#!/usr/bin/python3
"""Draws the application icon at every hicolor size.

A blue rounded square holding a white-framed picture of a landscape: sky,
sun with a halo, a cloud and two hills. The drawing is laid out on a 512-unit
grid and drawn afresh for each size, so every size stays crisp: the square,
the frame and the picture have their edges moved to whole pixels of that size,
the frame is at least one pixel wide, and the small sizes leave out what would
only blur (the cloud and the halo below 32 px, the shadow below 24 px). Each
size is drawn supersampled and scaled down, which antialiases the curves.

Writes assets/icon.png (512 px, also built into the program) and
assets/icons/<N>.png for the smaller sizes.

Usage: tools/make_icon.py [output directory, default: the repository's assets]
"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter

SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
GRID = 512  # units of the layout


class Canvas:
    """Maps layout units to the supersampled pixels of one icon size."""

    def __init__(self, size):
        self.size = size
        self.ss = max(4, 2048 // size)  # supersampling factor
        self.side = size * self.ss
        self.k = size / GRID

    def snap(self, v):
        """Layout units to the nearest whole pixel of the icon, in supersampled pixels."""
        return int(math.floor(v * self.k + 0.5)) * self.ss

    def px(self, v):
        """Layout units to supersampled pixels, unsnapped (curves, radii)."""
        return int(round(v * self.k * self.ss))

    def snapped_box(self, x0, y0, x1, y1):
        return (self.snap(x0), self.snap(y0), self.snap(x1) - 1, self.snap(y1) - 1)

    def box(self, x0, y0, x1, y1):
        return (self.px(x0), self.px(y0), self.px(x1), self.px(y1))

    def blank(self, mode="RGBA", colour=(0, 0, 0, 0)):
        return Image.new(mode, (self.side, self.side), colour)


def vertical_gradient(w, h, top, bottom):
    """An RGBA image of size w x h running from colour top to colour bottom."""
    ramp = Image.linear_gradient("L").resize((w, h), Image.BILINEAR)
    return Image.composite(Image.new("RGBA", (w, h), bottom),
                           Image.new("RGBA", (w, h), top), ramp)


def paste_layer(c, base, layer, mask):
    """Composites layer over base where mask is set (alpha-aware)."""
    clipped = layer.copy()
    alpha = Image.composite(clipped.getchannel("A"), c.blank("L", 0), mask)
    clipped.putalpha(alpha)
    base.alpha_composite(clipped)


def draw(size):
    c = Canvas(size)
    img = c.blank()

    # Rounded square: lighter blue at the top, darker at the bottom.
    sq = c.snapped_box(20, 20, 492, 492)
    sq_mask = c.blank("L", 0)
    ImageDraw.Draw(sq_mask).rounded_rectangle(sq, radius=c.px(100), fill=255)
    paste_layer(c, img, vertical_gradient(c.side, c.side, (96, 170, 245, 255), (22, 78, 170, 255)), sq_mask)

    # The white frame, at least a pixel wide, and the picture inside it.
    frame = (84, 112, 428, 404)
    fx0, fy0, fx1, fy1 = (c.snap(v) for v in frame)
    border = max(c.ss, c.snap(22))
    pic = (fx0 + border, fy0 + border, fx1 - border - 1, fy1 - border - 1)

    if size >= 24:  # soft shadow under the frame
        shadow = c.blank("RGBA", (8, 30, 80, 0))
        ImageDraw.Draw(shadow).rounded_rectangle(
            c.box(frame[0] + 4, frame[1] + 12, frame[2] + 4, frame[3] + 12),
            radius=c.px(18), fill=(8, 30, 80, 110))
        shadow = shadow.filter(ImageFilter.GaussianBlur(c.px(10)))
        paste_layer(c, img, shadow, sq_mask)

    ImageDraw.Draw(img).rounded_rectangle((fx0, fy0, fx1 - 1, fy1 - 1), radius=c.px(18), fill=(255, 255, 255, 255))

    pic_mask = c.blank("L", 0)
    ImageDraw.Draw(pic_mask).rounded_rectangle(pic, radius=c.px(6), fill=255)
    sky = c.blank()
    sky.paste(vertical_gradient(pic[2] - pic[0] + 1, pic[3] - pic[1] + 1, (120, 196, 248, 255), (206, 236, 255, 255)),
              (pic[0], pic[1]))
    paste_layer(c, img, sky, pic_mask)

    scene = c.blank()
    sd = ImageDraw.Draw(scene)

    # Sun at the upper right, never under a pixel and a half across; a pale
    # halo around it where there is room for one.
    cx, cy = 330, 196
    r = max(32, 0.75 * GRID / size)
    if size >= 32:
        # The halo layer is halo-coloured everywhere so that blurring its alpha
        # does not pull dark transparent pixels into the glow.
        halo = c.blank("RGBA", (255, 244, 170, 0))
        ImageDraw.Draw(halo).ellipse(c.box(cx - 56, cy - 56, cx + 56, cy + 56), fill=(255, 244, 170, 170))
        scene.alpha_composite(halo.filter(ImageFilter.GaussianBlur(c.px(6))))
    sd.ellipse(c.box(cx - r, cy - r, cx + r, cy + r), fill=(255, 208, 40, 255))

    if size >= 32:  # a small cloud at the upper left: a flat base with three puffs on top
        cloud = (255, 255, 255, 255)
        sd.rounded_rectangle(c.box(132, 190, 224, 214), radius=c.px(12), fill=cloud)
        sd.ellipse(c.box(140, 172, 176, 208), fill=cloud)
        sd.ellipse(c.box(158, 156, 202, 200), fill=cloud)
        sd.ellipse(c.box(188, 172, 222, 206), fill=cloud)

    # Two green hills along the bottom edge: the far one darker, the near one lighter.
    sd.ellipse(c.box(220, 262, 500, 470), fill=(58, 142, 64, 255))
    sd.ellipse(c.box(60, 288, 330, 480), fill=(104, 190, 84, 255))

    paste_layer(c, img, scene, pic_mask)
    # Box filter: each icon pixel is the mean of its supersampled block, so
    # the whole-pixel edges stay hard.
    return img.resize((size, size), Image.BOX)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
    os.makedirs(os.path.join(out, "icons"), exist_ok=True)
    for size in SIZES:
        path = os.path.join(out, "icon.png") if size == 512 else os.path.join(out, "icons", f"{size}.png")
        draw(size).save(path, "PNG", optimize=True)


if __name__ == "__main__":
    main()
