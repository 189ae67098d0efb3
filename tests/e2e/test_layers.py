"""An OpenEXR file's channel groups on the real window: L shows its RGB, then
the layer N as colour, then the single channel Z as grey, then RGB again,
each checked on screen pixel by pixel against the file's values exposed as
the raster exposes them."""
import os
import shutil
import subprocess
import tempfile
import unittest

from PIL import Image

import frames
import harness
from test_modes import srgb_byte

FIX = None
W, H = 6, 4
# The file's channels, as tests/e2e/exr_layers.cpp writes them.
GROUPS = [
    ("RGB", lambda x, y: ((x + 1) / 8, (y + 1) / 4, 0.25)),
    ("N", lambda x, y: (x / 8, 0.5 - y / 8, (x + y) / 16)),
    ("Z", lambda x, y: ((x + 6 * y) / 32,) * 3),
]


def setUpModule():
    global FIX
    FIX = tempfile.mkdtemp(prefix="glimm-e2e-layers-")
    subprocess.run([harness.EXR_LAYERS, os.path.join(FIX, "layers.exr")], check=True, timeout=30)


def tearDownModule():
    shutil.rmtree(FIX, ignore_errors=True)


def picture(values):
    img = Image.new("RGB", (W, H))
    img.putdata([tuple(srgb_byte(v, 0) for v in values(x, y)) for y in range(H) for x in range(W)])
    return img


class Layers(unittest.TestCase):
    def test_l_steps_through_the_groups_and_back(self):
        with harness.open_shown("layers.exr", cwd=FIX, fmt="exr") as g:
            g.wait_view(frames.View(picture(GROUPS[0][1])).frame(), name="RGB")
            status = g.wait_stable(g.status_box)
            for name, values in GROUPS[1:] + GROUPS[:1]:
                g.key("l")
                g.wait_view(frames.View(picture(values)).frame(), name=name)
            harness.wait_for(lambda: harness.same(g.status(), status), 20, what="the status bar as before")
