"""The open dialog on the real window: a file chosen with the keyboard alone,
starting in the folder of the image on screen, and file names in a script
that the base fonts lack, drawn with glyphs of an installed font. Error
dialogs raised one after another, read in turn and closed with keys."""
import os
import shutil
import tempfile
import unittest

import frames
import harness
from harness import Glimm

FIX = None
VERSION = None
IMAGES = {}
# 日本語の写真フォルダ: ten distinct characters
CJK_FOLDER = "\u65e5\u672c\u8a9e\u306e\u5199\u771f\u30d5\u30a9\u30eb\u30c0"


def setUpModule():
    global FIX, VERSION
    VERSION = harness.version()
    FIX = tempfile.mkdtemp(prefix="glimm-e2e-dialog-")
    IMAGES["pics/a.png"] = frames.pattern(90, 60, seed=3)
    IMAGES["pics/b.png"] = frames.pattern(70, 50, seed=4)
    IMAGES["pics/sub/other.png"] = frames.pattern(40, 40, seed=6)
    IMAGES["pics/sub/target.png"] = frames.pattern(50, 40, seed=5)
    IMAGES["cjk/%s/\u5199\u771f.png" % CJK_FOLDER] = frames.pattern(30, 30, seed=7)
    for name, img in IMAGES.items():
        os.makedirs(os.path.dirname(os.path.join(FIX, name)), exist_ok=True)
        img.save(os.path.join(FIX, name))
    with open(os.path.join(FIX, "pics", "notes.txt"), "w") as f:
        f.write("not offered\n")
    IMAGES["pics/a.png"].save(os.path.join(FIX.encode(), b"odd\xffname\n.png"), "PNG")


def tearDownModule():
    shutil.rmtree(FIX, ignore_errors=True)


def title_of(name):
    return "Glimm %s - %s [png]" % (VERSION, name)


class Keyboard(unittest.TestCase):
    def test_a_file_is_opened_with_keys_alone(self):
        # The working folder is above the image's: the dialog starts beside the
        # image, listing sub/, a.png, b.png.
        with Glimm("pics/a.png", cwd=FIX) as g:
            g.wait_title(title_of("a.png"))
            before = g.boxes().wait_stable()
            g.key("o")
            g.wait_change(before, g.win_box, what="the open dialog")
            g.press("Tab", "Down", "Down", "Up", "Up")  # the list, sub/ selected, down and back
            g.press("Return")                            # into sub/: other.png selected
            g.press("End", "Return")                     # target.png
            g.wait_title(title_of("target.png"))
            g.wait_view(frames.View(IMAGES["pics/sub/target.png"]).frame(), name="target")
            # The next dialog starts in sub/, where type-ahead and Backspace work too.
            target = g.view()
            g.key("o")
            g.wait_change(target, g.view_box, what="the second open dialog")
            g.press("Tab", "BackSpace")  # up into pics/, sub/ selected
            g.press("b", "Return")       # type-ahead: b.png
            g.wait_title(title_of("b.png"))


class Errors(unittest.TestCase):
    def test_errors_stand_in_turn_and_return_escape_and_space_close_them(self):
        # N onto a folder, a text file and a missing file: three errors, of
        # which one stands at a time. Unfocused, the dialog lets N through.
        with Glimm("a.png", "sub", "notes.txt", "missing.png", cwd=os.path.join(FIX, "pics")) as g:
            g.wait_title(title_of("a.png"))
            g.boxes().pointer_away()
            a = frames.View(IMAGES["pics/a.png"]).frame()
            g.wait_view(a, name="a")
            window = g.wait_stable()
            g.key("n")
            g.wait_change(a, g.view_box, what="the first error")
            shown = g.wait_stable()
            g.key("n", "n")
            for key in ("Return", "Escape"):
                g.press(key)
                g.wait_change(shown, g.win_box, what="the error after %s" % key)
                shown = g.wait_stable()
            g.press("space")
            g.wait_stable(where=lambda img: harness.same(img, window), what="the window as before the errors")
            self.assertEqual(g.title(), title_of("a.png"))


class Title(unittest.TestCase):
    def test_a_name_that_is_not_utf8_gives_a_one_line_title(self):
        # The file opens by its bytes; the title shows a mark for the bad byte
        # and an escape for the newline.
        with Glimm(b"odd\xffname\n.png".decode("utf-8", "surrogateescape"), cwd=FIX) as g:
            g.wait_title(title_of("odd\ufffdname\\n.png"))
            g.wait_view(frames.View(IMAGES["pics/a.png"]).frame(), name="odd name")


# Ink: pixels of text, white on the dialog's dark backgrounds.
def glyph_shapes(img):
    """The distinct shapes of the text in img: each line of ink split at the
    columns without ink, each piece kept as its bitmap."""
    w, h = img.size
    px = img.load()
    ink = [[max(px[x, y]) > 150 for x in range(w)] for y in range(h)]
    shapes = set()
    y = 0
    while y < h:
        if not any(ink[y]):
            y += 1
            continue
        top = y
        while y < h and any(ink[y]):
            y += 1
        band = ink[top:y]
        x = 0
        while x < w:
            if not any(row[x] for row in band):
                x += 1
                continue
            left = x
            while x < w and any(row[x] for row in band):
                x += 1
            rows = [tuple(row[left:x]) for row in band]
            while rows and not any(rows[0]):
                rows.pop(0)
            while rows and not any(rows[-1]):
                rows.pop()
            shapes.add(tuple(rows))
    return shapes


class AnyScript(unittest.TestCase):
    def dialog_shapes(self, env=None):
        """The glyph shapes of the open dialog over the CJK folder's parent."""
        with Glimm(cwd=os.path.join(FIX, "cjk"), env=env) as g:
            before = g.boxes().wait_stable()
            g.key("o")
            g.wait_change(before, g.win_box, what="the open dialog")
            shot = g.wait_stable()
            return glyph_shapes(shot)

    def test_cjk_names_are_drawn_with_their_glyphs(self):
        shapes = self.dialog_shapes()
        # The same dialog with only DejaVu installed: each CJK character is the
        # one replacement mark. Drawn with their glyphs, ten characters give
        # (at least) eight more distinct shapes.
        cache = tempfile.mkdtemp(prefix="glimm-e2e-fc-")
        try:
            conf = os.path.join(cache, "fonts.conf")
            with open(conf, "w") as f:
                f.write('<?xml version="1.0"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>'
                        "<cachedir>%s</cachedir></fontconfig>\n" % cache)
            marks = self.dialog_shapes(env={"FONTCONFIG_FILE": conf})
        finally:
            shutil.rmtree(cache, ignore_errors=True)
        self.assertGreaterEqual(len(shapes - marks), 8,
                                "%d shapes with the CJK font, %d without" % (len(shapes), len(marks)))


if __name__ == "__main__":
    unittest.main()
