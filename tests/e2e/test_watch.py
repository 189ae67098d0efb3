"""The watch on the real window: W on, the shown file rewritten in place in
two steps (shown only once whole), renamed over, deleted (the last picture
stays) and made anew, with the zoom and pan kept; a storm of rewrites
ending on its last version; in the compare setting, D showing what changed
since the version before; and nothing reloaded while the watch is off."""
import io
import os
import shutil
import tempfile
import time
import unittest

import frames
import harness
from harness import Glimm, same
from test_compare import difference

VERSION = None
IMAGES = {}


def setUpModule():
    global VERSION
    VERSION = harness.version()
    for seed in (1, 2, 3, 4):
        IMAGES[seed] = frames.pattern(64, 48, seed=seed)
    # Version 1 off by a little at a few pixels.
    c = IMAGES[1].copy()
    for (x, y), d in {(40, 3): (9, 0, -20), (5, 20): (0, 30, 0)}.items():
        c.putpixel((x, y), tuple(max(0, min(255, v + dv)) for v, dv in zip(c.getpixel((x, y)), d)))
    IMAGES["changed"] = c


def png(img):
    out = io.BytesIO()
    img.save(out, "PNG")
    return out.getvalue()


class Watch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="glimm-e2e-watch-")
        self.path = os.path.join(self.dir, "render.png")
        with open(self.path, "wb") as f:
            f.write(png(IMAGES[1]))

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self):
        g = Glimm(self.path).__enter__()
        g.wait_title("Glimm %s - render.png [png]" % VERSION)
        g.boxes().pointer_away()
        return g

    def zoomed(self, img):
        v = frames.View(img)
        v.zoom_in()
        v.pan_x += 50
        return v.frame()

    def test_rewrites_in_place_rename_deletion_and_a_new_file(self):
        with self.start() as g:
            g.key("w", "plus", "Left")
            g.wait_view(self.zoomed(IMAGES[1]), name="version 1, zoomed and panned")
            # In place, in two steps: the writer pauses half way, holding the
            # file open, then closes it after the second half; and again with
            # the file closed between the halves.
            for seed, hold in ((2, True), (3, False)):
                data = png(IMAGES[seed])
                f = open(self.path, "wb")
                f.write(data[: len(data) // 2])
                f.flush()
                if not hold:
                    f.close()
                time.sleep(0.6)
                self.assertTrue(same(g.view(), self.zoomed(IMAGES[seed - 1])), "a half-written file was shown")
                if not hold:
                    f = open(self.path, "ab")
                f.write(data[len(data) // 2:])
                f.close()
                g.wait_view(self.zoomed(IMAGES[seed]), name="version %d, written in two steps" % seed)
            # Written beside it and renamed over it.
            tmp = os.path.join(self.dir, "render.tmp")
            with open(tmp, "wb") as f:
                f.write(png(IMAGES[4]))
            os.rename(tmp, self.path)
            g.wait_view(self.zoomed(IMAGES[4]), name="renamed over")
            # Deleted: the last picture stays, and no message comes up.
            os.remove(self.path)
            time.sleep(0.5)
            self.assertTrue(same(g.view(), self.zoomed(IMAGES[4])), "the picture went with the file")
            # Made anew.
            with open(self.path, "wb") as f:
                f.write(png(IMAGES[1]))
            g.wait_view(self.zoomed(IMAGES[1]), name="made anew")
            self.assertEqual(g.title(), "Glimm %s - render.png [png]" % VERSION)

    def test_compare_shows_the_difference_from_the_version_before(self):
        with self.start() as g:
            g.wait_view(frames.View(IMAGES[1]).frame(), name="version 1")
            g.key("w", "w")
            with open(self.path, "wb") as f:
                f.write(png(IMAGES["changed"]))
            g.wait_view(frames.View(IMAGES["changed"]).frame(), name="version 2")
            g.key("d")
            g.wait_view(frames.View(difference(IMAGES["changed"], IMAGES[1], False, 1)).frame(), name="difference")
            g.key("x")
            g.wait_view(frames.View(IMAGES[1]).frame(), name="flipped to the version before")
            g.key("x")
            # The next run changes nothing: the difference is black.
            with open(self.path, "wb") as f:
                f.write(png(IMAGES["changed"]))
            g.key("d")
            g.wait_view(frames.View(difference(IMAGES["changed"], IMAGES["changed"], False, 1)).frame(),
                        name="no change since the version before")

    def test_a_storm_of_rewrites_ends_on_the_last_version(self):
        with self.start() as g:
            g.key("w")
            g.wait_view(frames.View(IMAGES[1]).frame(), name="version 1")
            versions = [png(IMAGES[k]) for k in (2, 3)]
            next_at = time.monotonic()
            for i in range(200):  # 100 a second for 2 s
                with open(self.path, "wb") as f:
                    f.write(versions[i % 2])
                next_at += 0.01
                time.sleep(max(0, next_at - time.monotonic()))
            with open(self.path, "wb") as f:
                f.write(png(IMAGES[4]))
            g.wait_view(frames.View(IMAGES[4]).frame(), name="the last version")
            g.check_alive()

    def test_off_by_default_and_after_the_third_press(self):
        with self.start() as g:
            g.wait_view(frames.View(IMAGES[1]).frame(), name="version 1")
            g.key("w", "w", "w")
            with open(self.path, "wb") as f:
                f.write(png(IMAGES[2]))
            time.sleep(0.5)
            self.assertTrue(same(g.view(), frames.View(IMAGES[1]).frame()), "reloaded while off")


if __name__ == "__main__":
    unittest.main()
