"""Two Y4M streams compared on the real window: the reference kept from the
source steps with its altered copy, so D after a frame step shows the
difference of the same frame number; G draws the per-frame table as a strip
over the bottom of the view with the current frame marked, and a click in
the strip goes to that frame. The table E copies equals ffmpeg's psnr filter
frame by frame, for Y4M and headerless 10-bit streams."""
import os
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image

import frames
import harness
from harness import Glimm
from test_compare import difference
from test_frames import grey, write_y4m

FIX = None
VERSION = None
W, H, COUNT = 80, 60, 4
SOURCE = []
ALTERED = []
# Luma changes of the copy: frame number -> {(x, y): added}.
CHANGES = {1: {(10, 5): 6, (70, 40): -9}, 3: {(0, 0): 20}}
MARK = (255, 200, 0)
STRIP_H, STRIP_TAB = 48, 6


def setUpModule():
    global FIX, VERSION
    VERSION = harness.version()
    FIX = tempfile.mkdtemp(prefix="glimm-e2e-pair-")
    SOURCE.extend(write_y4m(os.path.join(FIX, "source.y4m"), W, H, COUNT))
    with open(os.path.join(FIX, "source.y4m"), "rb") as f:
        data = bytearray(f.read())
    header = data.index(b"\n") + 1
    frame = len(b"FRAME\n") + 3 * W * H
    for k in range(COUNT):
        at = header + k * frame + len(b"FRAME\n")
        for (x, y), d in CHANGES.get(k, {}).items():
            data[at + y * W + x] = max(0, min(255, data[at + y * W + x] + d))
        luma = bytes(data[at:at + W * H])
        ALTERED.append(Image.frombytes("L", (W, H), bytes(grey(v) for v in luma)).convert("RGB"))
    with open(os.path.join(FIX, "encode.y4m"), "wb") as f:
        f.write(data)


def tearDownModule():
    shutil.rmtree(FIX, ignore_errors=True)


def mark_at(img, frame):
    """Whether the strip's tab over frame (of COUNT) is in the mark colour."""
    x = (2 * frame + 1) * frames.VIEW_W // (2 * COUNT)
    return img.getpixel((x, frames.VIEW_H - STRIP_H + STRIP_TAB // 2)) == MARK


class SteppedPair(unittest.TestCase):
    def test_the_reference_steps_with_the_copy_and_g_draws_the_strip(self):
        with Glimm("source.y4m", "encode.y4m", cwd=FIX) as g:
            g.wait_title("Glimm %s - source.y4m [y4m]" % VERSION)
            g.boxes().pointer_away()
            g.wait_view(frames.View(SOURCE[0]).frame(), name="source frame 1")
            g.key("k")
            g.key("n")
            g.wait_title("Glimm %s - encode.y4m [y4m]" % VERSION)
            g.key("period")
            g.wait_view(frames.View(ALTERED[1]).frame(), name="copy frame 2")
            g.key("d")
            g.wait_view(frames.View(difference(ALTERED[1], SOURCE[1], False, 1)).frame(), name="frame 2's difference")
            g.key("d", "d")
            g.wait_view(frames.View(ALTERED[1]).frame(), name="copy frame 2 again")
            g.key("g")
            shown = g.wait_stable(g.view_box, where=lambda img: mark_at(img, 1), what="the strip marking frame 2")
            for k in (0, 2, 3):
                self.assertFalse(mark_at(shown, k), "frame %d marked" % (k + 1))
            # Above the strip the view is as it was.
            top = frames.VIEW_H - STRIP_H
            want = frames.View(ALTERED[1]).frame().crop((0, 0, frames.VIEW_W, top))
            self.assertTrue(harness.same(shown.crop((0, 0, frames.VIEW_W, top)), want))
            # A click over frame 4 goes to it, with the reference's frame 4.
            g.move(7 * frames.VIEW_W // 8, frames.VIEW_H - STRIP_H // 2)
            harness.run(["xdotool", "click", "1"])
            g.pointer_away()
            g.wait_stable(g.view_box, where=lambda img: mark_at(img, 3), what="the strip marking frame 4")
            g.key("g", "d")
            g.wait_view(frames.View(difference(ALTERED[3], SOURCE[3], False, 1)).frame(), name="frame 4's difference")


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", *args], check=True)


def psnr_stats(encode, source, path):
    """ffmpeg's psnr filter's stats file: one dict per frame."""
    ffmpeg("-i", encode, "-i", source, "-lavfi", "psnr=stats_file=" + path, "-f", "null", "-")
    with open(path) as f:
        return [dict(kv.split(":") for kv in line.split()) for line in f]


class TableAgainstFfmpeg(unittest.TestCase):
    FRAMES = 12

    def copied_table(self, source, encode):
        """The per-frame table E copies once G has worked out every frame."""
        with Glimm(source, encode, cwd=FIX) as g:
            g.wait_stable()
            g.key("k", "n")
            harness.wait_for(lambda: encode in g.title(), what="the encode's title")
            g.key("g")

            def whole():
                g.key("e")
                text = harness.run(["xclip", "-o", "-selection", "clipboard"])
                rows = [r.split("\t") for r in text.splitlines()]
                return rows if len(rows) == self.FRAMES + 1 and rows[0][0] == "frame" else None
            return harness.wait_for(whole, timeout=60, interval=0.5, what="the whole table on the clipboard")

    def check(self, source, encode, same_as=None):
        """same_as: the Y4M pair ffmpeg reads for headerless files."""
        ff_source, ff_encode = same_as or (source, encode)
        stats = psnr_stats(os.path.join(FIX, ff_encode), os.path.join(FIX, ff_source), os.path.join(FIX, "stats.txt"))
        rows = self.copied_table(source, encode)
        self.assertEqual(rows[0][1:5], ["PSNR Y", "PSNR Cb", "PSNR Cr", "PSNR all"])
        self.assertEqual(len(stats), self.FRAMES)
        for ff, ours in zip(stats, rows[1:]):
            self.assertEqual(ours[0], ff["n"])
            # ffmpeg prints two decimals.
            for key, col in (("psnr_y", 1), ("psnr_u", 2), ("psnr_v", 3), ("psnr_avg", 4)):
                self.assertAlmostEqual(float(ours[col]), float(ff[key]), delta=0.005 + 1e-9,
                                       msg="frame %s %s" % (ff["n"], key))

    def test_y4m_and_headerless_10_bit_streams(self):
        ffmpeg("-f", "lavfi", "-i", "testsrc=size=96x64:rate=25", "-frames:v", str(self.FRAMES), "-pix_fmt", "yuv420p",
               os.path.join(FIX, "ff_source.y4m"))
        ffmpeg("-i", os.path.join(FIX, "ff_source.y4m"), "-vf", "noise=alls=12:allf=t", "-pix_fmt", "yuv420p",
               os.path.join(FIX, "ff_encode.y4m"))
        self.check("ff_source.y4m", "ff_encode.y4m")
        for y4m in ("ff_source", "ff_encode"):
            ffmpeg("-i", os.path.join(FIX, y4m + ".y4m"), "-pix_fmt", "yuv420p10le", "-strict", "-1",
                   os.path.join(FIX, y4m + "10.y4m"))
            ffmpeg("-i", os.path.join(FIX, y4m + "10.y4m"), "-f", "rawvideo", "-pix_fmt", "yuv420p10le",
                   os.path.join(FIX, y4m + "_96x64_yuv420p10le.yuv"))
        self.check("ff_source_96x64_yuv420p10le.yuv", "ff_encode_96x64_yuv420p10le.yuv",
                   same_as=("ff_source10.y4m", "ff_encode10.y4m"))

if __name__ == "__main__":
    unittest.main()
