#!/usr/bin/python3
"""Draws the application icon and writes it to assets/icon.png.

A blue rounded square holding a white-framed picture of a landscape: sky,
sun with a halo, a cloud and two hills. Everything is drawn at four times the
final size and scaled down, which antialiases every edge.

Usage: tools/make_icon.py [output.png]
"""
import os
import sys

from PIL import Image, ImageDraw, ImageFilter

SIZE = 512
SS = 4  # supersampling factor
S = SIZE * SS


def px(v):
    """Final-icon units to supersampled pixels."""
    return int(round(v * SS))


def box(x0, y0, x1, y1):
    return (px(x0), px(y0), px(x1), px(y1))


def vertical_gradient(w, h, top, bottom):
    """An RGBA image of size w x h running from colour top to colour bottom."""
    ramp = Image.linear_gradient("L").resize((w, h), Image.BILINEAR)
    return Image.composite(Image.new("RGBA", (w, h), bottom),
                           Image.new("RGBA", (w, h), top), ramp)


def mask_of(draw_fn):
    """A full-size single-channel mask drawn by draw_fn(ImageDraw)."""
    m = Image.new("L", (S, S), 0)
    draw_fn(ImageDraw.Draw(m))
    return m


def paste_layer(base, layer, mask):
    """Composites layer over base where mask is set (alpha-aware)."""
    clipped = layer.copy()
    alpha = Image.composite(clipped.getchannel("A"), Image.new("L", (S, S), 0), mask)
    clipped.putalpha(alpha)
    base.alpha_composite(clipped)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "assets", "icon.png")

    img = Image.new("RGBA", (S, S), (0, 0, 0, 0))

    # Rounded square: lighter blue at the top, darker at the bottom.
    sq = (20, 20, 492, 492)
    sq_mask = mask_of(lambda d: d.rounded_rectangle(box(*sq), radius=px(100), fill=255))
    blue = vertical_gradient(S, S, (96, 170, 245, 255), (22, 78, 170, 255))
    paste_layer(img, blue, sq_mask)

    # Soft shadow under the picture frame.
    frame = (84, 112, 428, 404)
    shadow = Image.new("RGBA", (S, S), (8, 30, 80, 0))
    ImageDraw.Draw(shadow).rounded_rectangle(
        box(frame[0] + 4, frame[1] + 12, frame[2] + 4, frame[3] + 12),
        radius=px(18), fill=(8, 30, 80, 110))
    shadow = shadow.filter(ImageFilter.GaussianBlur(px(10)))
    paste_layer(img, shadow, sq_mask)

    # White frame.
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box(*frame), radius=px(18), fill=(255, 255, 255, 255))

    # The picture inside the frame.
    border = 22
    pic = (frame[0] + border, frame[1] + border, frame[2] - border, frame[3] - border)
    pic_mask = mask_of(lambda m: m.rounded_rectangle(box(*pic), radius=px(6), fill=255))
    pw, ph = px(pic[2] - pic[0]), px(pic[3] - pic[1])
    sky = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    sky.paste(vertical_gradient(pw, ph, (120, 196, 248, 255), (206, 236, 255, 255)),
              (px(pic[0]), px(pic[1])))
    paste_layer(img, sky, pic_mask)

    scene = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    sd = ImageDraw.Draw(scene)

    # Sun with a pale halo at the upper right.
    cx, cy = 330, 196
    # The halo layer is halo-coloured everywhere so that blurring its alpha
    # does not pull dark transparent pixels into the glow.
    halo = Image.new("RGBA", (S, S), (255, 244, 170, 0))
    ImageDraw.Draw(halo).ellipse(box(cx - 56, cy - 56, cx + 56, cy + 56),
                                 fill=(255, 244, 170, 170))
    halo = halo.filter(ImageFilter.GaussianBlur(px(6)))
    scene.alpha_composite(halo)
    sd.ellipse(box(cx - 32, cy - 32, cx + 32, cy + 32), fill=(255, 208, 40, 255))

    # A small cloud at the upper left: a flat base with three puffs on top.
    cloud = (255, 255, 255, 255)
    sd.rounded_rectangle(box(132, 190, 224, 214), radius=px(12), fill=cloud)
    sd.ellipse(box(140, 172, 176, 208), fill=cloud)
    sd.ellipse(box(158, 156, 202, 200), fill=cloud)
    sd.ellipse(box(188, 172, 222, 206), fill=cloud)

    # Two green hills along the bottom edge: the far one darker, the near one lighter.
    sd.ellipse(box(220, 262, 500, 470), fill=(58, 142, 64, 255))
    sd.ellipse(box(60, 288, 330, 480), fill=(104, 190, 84, 255))

    paste_layer(img, scene, pic_mask)

    img = img.resize((SIZE, SIZE), Image.LANCZOS)
    img.save(out, "PNG", optimize=True)


if __name__ == "__main__":
    main()
