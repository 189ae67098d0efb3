"""Every image of a file on the real window: an animated GIF and a Y4M
stream stepped with the frame keys (wrapping at the ends, zoom and pan
kept), and played and stopped with Space, each frame checked on screen; a
headerless YUV file stepped and shown under the matrices U picks."""
import os
import shutil
import tempfile
import unittest

from PIL import Image

import frames
import harness

FIX = None
VERSION = None
GIF_FRAMES = []
Y4M_FRAMES = []


def grey(y):
    """A limited-range luma sample shown through BT.601 with neutral chroma: computed in double, rounded half up."""
    v = (y - 16) * 255 / 219
    return 0 if v < 0 else 255 if v > 255 else int(v + 0.5)


def write_y4m(path, w, h, count):
    """count frames of 4:4:4, each a luma pattern of its own with neutral chroma."""
    out = bytearray(b"YUV4MPEG2 W%d H%d F5:1 Ip A1:1 C444\n" % (w, h))
    shown = []
    for k in range(count):
        luma = bytes((x * 3 + y * 5 + k * 40) % 256 for y in range(h) for x in range(w))
        out += b"FRAME\n" + luma + b"\x80" * (2 * w * h)
        img = Image.frombytes("L", (w, h), bytes(grey(v) for v in luma)).convert("RGB")
        shown.append(img)
    with open(path, "wb") as f:
        f.write(out)
    return shown


def rgb_of(ys, cbs, crs, kr, kb, full):
    """8-bit Y'CbCr samples to R'G'B' by the matrix's equations in double,
    terms added in the viewer's order, clamped and rounded half up."""
    kg = 1 - kr - kb
    span = 255 if full else 224
    out = bytearray()
    for y, cb, cr in zip(ys, cbs, crs):
        yt = 255 * (y / 255 if full else (y - 16) / 219)
        cbn, crn = (cb - 128) / span, (cr - 128) / span
        r = yt + 255 * (2 * (1 - kr) * crn)
        g = yt + (255 * (-2 * kb * (1 - kb) / kg * cbn) + 255 * (-2 * kr * (1 - kr) / kg * crn))
        b = yt + 255 * (2 * (1 - kb) * cbn)
        out += bytes(int(min(max(v, 0.0), 255.0) + 0.5) for v in (r, g, b))
    return out


RAW_NAME = "clip_80x60_5fps_yuv444p.yuv"
RAW_PLANES = []


def write_raw(path, w, h, count):
    """count frames of 4:4:4 8-bit planes, chroma far from neutral, with no header."""
    with open(path, "wb") as f:
        for k in range(count):
            y = bytes(16 + (x * 3 + r * 2 + k * 50) % 220 for r in range(h) for x in range(w))
            cb = bytes(30 + (x * 2 + k * 30) % 196 for r in range(h) for x in range(w))
            cr = bytes(40 + (r * 3 + x + k * 70) % 180 for r in range(h) for x in range(w))
            f.write(y + cb + cr)
            RAW_PLANES.append((y, cb, cr))


def raw_view(k, kr, kb, full):
    y, cb, cr = RAW_PLANES[k]
    return view_of(Image.frombytes("RGB", (80, 60), bytes(rgb_of(y, cb, cr, kr, kb, full))))


def setUpModule():
    global FIX, VERSION
    VERSION = harness.version()
    FIX = tempfile.mkdtemp(prefix="glimm-e2e-frames-")
    # Full opaque frames of 64 colours each, which GIF holds exactly; the
    # expected frames are PIL's reading of the file.
    parts = [frames.pattern(64, 48, seed=s).quantize(64).convert("RGB") for s in (1, 5, 9)]
    path = os.path.join(FIX, "anim.gif")
    parts[0].save(path, save_all=True, append_images=parts[1:], duration=[200, 300, 400], loop=0, optimize=False,
                  disposal=1)
    im = Image.open(path)
    for k in range(3):
        im.seek(k)
        GIF_FRAMES.append(im.convert("RGB"))
    Y4M_FRAMES.extend(write_y4m(os.path.join(FIX, "clip.y4m"), 80, 60, 4))
    write_raw(os.path.join(FIX, RAW_NAME), 80, 60, 3)


def tearDownModule():
    shutil.rmtree(FIX, ignore_errors=True)


def open_file(name, fmt):
    return harness.open_shown(name, cwd=FIX, fmt=fmt)


def view_of(img, zooms=0):
    v = frames.View(img)
    for _ in range(zooms):
        v.zoom_in()
    return v


class Stepping(unittest.TestCase):
    def test_gif_frames_step_both_ways_and_wrap_with_the_zoom_kept(self):
        with open_file("anim.gif", "gif") as g:
            g.wait_view(view_of(GIF_FRAMES[0]).frame(), name="frame 1")
            g.key("plus")
            g.wait_view(view_of(GIF_FRAMES[0], 1).frame(), name="frame 1 at 2x")
            title = g.title()
            for keys, k in [(["period"], 1), (["period"], 2), (["period"], 0), (["comma"], 2), (["comma", "comma"], 0)]:
                g.key(*keys)
                g.wait_view(view_of(GIF_FRAMES[k], 1).frame(), name="frame %d after %s" % (k + 1, " ".join(keys)))
            self.assertEqual(g.title(), title)

    def test_y4m_frames_step_and_keep_the_pan(self):
        with open_file("clip.y4m", "y4m") as g:
            g.wait_view(view_of(Y4M_FRAMES[0]).frame(), name="frame 1")
            g.key("Left")
            for keys, k in [(["period"], 1), (["period", "period"], 3), (["period"], 0), (["comma"], 3)]:
                g.key(*keys)
                v = view_of(Y4M_FRAMES[k])
                v.pan_x += 50
                g.wait_view(v.frame(), name="frame %d after %s" % (k + 1, " ".join(keys)))

    def test_space_plays_and_stops(self):
        with open_file("clip.y4m", "y4m") as g:
            g.wait_view(view_of(Y4M_FRAMES[0]).frame(), name="frame 1")
            g.key("space")
            # At 5 frames a second every frame comes round, in order.
            for k in (1, 2, 3, 0):
                g.wait_view(view_of(Y4M_FRAMES[k]).frame(), name="playing, frame %d" % (k + 1))
            g.key("space")
            g.wait_stable()
            stopped = g.view()
            shown = [k for k in range(4) if harness.same(stopped, view_of(Y4M_FRAMES[k]).frame())]
            self.assertEqual(len(shown), 1, "a whole frame when stopped")
            # Stopped: a step from there shows the next frame and stays on it.
            g.key("period")
            want = view_of(Y4M_FRAMES[(shown[0] + 1) % 4]).frame()
            g.wait_view(want, name="stepped after stopping")
            g.wait_stable()
            self.assertTrue(harness.same(g.view(), want), "still on the stepped frame")


class RawFiles(unittest.TestCase):
    def test_raw_frames_step_and_u_picks_the_matrix(self):
        with open_file(RAW_NAME, "raw YUV") as g:
            # 60 rows, no range said: BT.601, limited range.
            g.wait_view(raw_view(0, 0.299, 0.114, False).frame(), name="frame 1, as guessed")
            g.key("period")
            g.wait_view(raw_view(1, 0.299, 0.114, False).frame(), name="frame 2, as guessed")
            for name, kr, kb, full in [("BT.601 limited", 0.299, 0.114, False),
                                       ("BT.601 full", 0.299, 0.114, True),
                                       ("BT.709 limited", 0.2126, 0.0722, False),
                                       ("BT.709 full", 0.2126, 0.0722, True),
                                       ("BT.2020 limited", 0.2627, 0.0593, False)]:
                g.key("u")
                g.wait_view(raw_view(1, kr, kb, full).frame(), name="frame 2, " + name)
            # The setting stays for the next frame, and wraps round to the file's.
            g.key("period")
            g.wait_view(raw_view(2, 0.2627, 0.0593, False).frame(), name="frame 3, BT.2020 limited")
            g.key("u", "u")
            g.wait_view(raw_view(2, 0.299, 0.114, False).frame(), name="frame 3, as guessed again")


if __name__ == "__main__":
    unittest.main()
