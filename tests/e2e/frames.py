"""What the view should show: test images and an independent model of the
view's geometry and sampling, to compare screenshots against.

View: a frame of VIEW_W x VIEW_H pixels on the (40, 40, 40) background, the
image scaled by a power of two, centred where it is smaller than the frame,
moved by the pan, and sampled by nearest neighbour or bilinearly.
"""
import math

from PIL import Image

from harness import BG, VIEW_H, VIEW_W

ZOOMS = [0.25, 0.5, 1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048]
PAN_STEP = 50.0


def pattern(w, h, seed=0):
    """An RGB image in which neighbouring pixels differ in every channel, so a
    shift, a scale error or filtering by one pixel shows."""
    rows = []
    for y in range(h):
        row = bytearray(3 * w)
        for x in range(w):
            row[3 * x] = (x * 5 + y + seed) & 255
            row[3 * x + 1] = (y * 7 + x * 3 + seed * 11) & 255
            row[3 * x + 2] = ((x * x + 3 * y * y) // 7 + seed * 29) & 255
        rows.append(bytes(row))
    return Image.frombytes("RGB", (w, h), b"".join(rows))


def checker(w, h):
    """A one-pixel black and white checkerboard, white at (0, 0)."""
    img = Image.new("RGB", (w, h))
    img.putdata([(255, 255, 255) if (x + y) % 2 == 0 else (0, 0, 0) for y in range(h) for x in range(w)])
    return img


class View:
    """The zoom and pan state of one viewer, with the frame it should produce."""

    def __init__(self, img, fw=VIEW_W, fh=VIEW_H):
        self.img, self.fw, self.fh = img, fw, fh
        w, h = img.size
        if w <= 1080 and h <= 684:
            self.idx = 2
        elif w // 2 <= 1080 and h // 2 <= 684:
            self.idx = 1
        else:
            self.idx = 0
        self.pan_x = self.pan_y = 0.0
        self.smooth = False

    @property
    def zoom(self):
        return ZOOMS[self.idx]

    def natural(self, zoom):
        nw, nh = self.img.size[0] * zoom, self.img.size[1] * zoom
        return ((self.fw - nw) / 2 if self.fw > nw else 0.0,
                (self.fh - nh) / 2 if self.fh > nh else 0.0)

    def origin(self):
        nx, ny = self.natural(self.zoom)
        return math.trunc(nx + self.pan_x), math.trunc(ny + self.pan_y)

    def _step(self, d, ax, ay):
        if not 0 <= self.idx + d < len(ZOOMS):
            return
        old = self.zoom
        onx, ony = self.natural(old)
        self.idx += d
        new = self.zoom
        nnx, nny = self.natural(new)
        ix = ((ax - onx) - self.pan_x) / old
        iy = ((ay - ony) - self.pan_y) / old
        self.pan_x = (ax - nnx) - ix * new
        self.pan_y = (ay - nny) - iy * new

    def zoom_in(self):
        self._step(1, self.fw / 2, self.fh / 2)

    def zoom_out(self):
        self._step(-1, self.fw / 2, self.fh / 2)

    def wheel_in(self, mx, my):
        self._step(1, float(mx), float(my))

    def wheel_out(self, mx, my):
        self._step(-1, float(mx), float(my))

    def reset(self):
        self.idx, self.pan_x, self.pan_y = 2, 0.0, 0.0

    def pixel_at(self, px, py):
        """The image pixel shown at frame position (px, py), or None over the background."""
        nx, ny = self.natural(self.zoom)
        rx, ry = (px - nx) - self.pan_x, (py - ny) - self.pan_y
        w, h = self.img.size
        if 0 <= rx < w * self.zoom and 0 <= ry < h * self.zoom:
            return int(rx / self.zoom), int(ry / self.zoom)
        return None

    def frame(self):
        out = Image.new("RGB", (self.fw, self.fh), BG)
        w, h = self.img.size
        z = self.zoom
        ox, oy = self.origin()
        new_w, new_h = math.trunc(w * z), math.trunc(h * z)
        # Visible span in frame pixels.
        x0, y0 = max(ox, 0), max(oy, 0)
        x1, y1 = min(ox + new_w, self.fw), min(oy + new_h, self.fh)
        if x1 <= x0 or y1 <= y0:
            return out
        if self.smooth:
            out.paste(self._bilinear(ox, oy, x0, y0, x1, y1), (x0, y0))
        elif z >= 1:
            zi = int(z)
            sx0, sy0 = (x0 - ox) // zi, (y0 - oy) // zi
            sx1, sy1 = (x1 - 1 - ox) // zi + 1, (y1 - 1 - oy) // zi + 1
            part = self.img.crop((sx0, sy0, sx1, sy1)).resize(((sx1 - sx0) * zi, (sy1 - sy0) * zi),
                                                              Image.NEAREST)
            px, py = ox + sx0 * zi, oy + sy0 * zi
            out.paste(part.crop((x0 - px, y0 - py, x1 - px, y1 - py)), (x0, y0))
        else:
            s = int(1 / z)  # every s-th pixel, starting at the top-left one
            chans = []
            for band in self.img.split():
                data = band.tobytes()
                rows = [data[(y - oy) * s * w:(y - oy) * s * w + w][(x0 - ox) * s::s][:x1 - x0]
                        for y in range(y0, y1)]
                chans.append(Image.frombytes("L", (x1 - x0, y1 - y0), b"".join(rows)))
            out.paste(Image.merge("RGB", chans), (x0, y0))
        return out

    def _bilinear(self, ox, oy, x0, y0, x1, y1):
        w, h = self.img.size
        z = self.zoom
        src = self.img.load()
        part = Image.new("RGB", (x1 - x0, y1 - y0))
        put = part.load()

        def clamp(v, lo, hi):
            return lo if v < lo else hi if v > hi else v
        for py in range(y0, y1):
            sy = ((py - oy) + 0.5) / z - 0.5
            fy0 = math.floor(sy)
            ya, yb = clamp(fy0, 0, h - 1), clamp(fy0 + 1, 0, h - 1)
            fy = sy - ya
            for px in range(x0, x1):
                sx = ((px - ox) + 0.5) / z - 0.5
                fx0 = math.floor(sx)
                xa, xb = clamp(fx0, 0, w - 1), clamp(fx0 + 1, 0, w - 1)
                fx = sx - xa
                c00, c10, c01, c11 = src[xa, ya], src[xb, ya], src[xa, yb], src[xb, yb]
                pix = []
                for c in range(3):
                    top = c00[c] + (c10[c] - c00[c]) * fx
                    bot = c01[c] + (c11[c] - c01[c]) * fx
                    pix.append(int(top + (bot - top) * fy))
                put[px - x0, py - y0] = tuple(pix)
        return part
