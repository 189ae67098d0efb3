#!/usr/bin/python3
"""Writes the fuzzer's seed files into corpus/: small valid images of every
format and of the variants each decoder treats differently, and of the
structures whose sizes can lie (animations on a canvas, sequences, grids,
thumbnails, deeper samples). Run once; the corpus is then grown and
minimised by scripts/fuzz.sh. The newer formats' variants need the Debian
encoders (webp, libavif-bin, libheif-examples, libjxl-tools)."""
import os
import shutil
import subprocess
import tempfile

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus")
CONVERT = "/usr/bin/convert"
FIXTURES = os.path.join(HERE, "..", "fixtures")


def pattern(mode, w=12, h=9):
    im = Image.new("RGBA", (w, h))
    im.putdata([((x * 37) % 256, (y * 53) % 256, ((x + y) * 29) % 256, (x * y * 17 + 40) % 256)
                for y in range(h) for x in range(w)])
    return im if mode == "RGBA" else im.convert(mode)


def save(name, im, **kw):
    im.save(os.path.join(OUT, name), **kw)


def magick(name, im, *args, fmt=""):
    """Has ImageMagick write im to name, with its options and an explicit output format."""
    with tempfile.NamedTemporaryFile(suffix=".png") as src:
        im.save(src.name)
        subprocess.run([CONVERT, src.name, *args, fmt + os.path.join(OUT, name)], check=True)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def structures():
    """Animated WebP, AVIF sequences and grids, HEIF thumbnails, JPEG XL
    animations, and 10, 12 and 16-bit variants."""
    with tempfile.TemporaryDirectory() as tmp:
        def png(name, im):
            im.save(os.path.join(tmp, name))
            return os.path.join(tmp, name)
        frames = [png("f%d.png" % i, pattern("RGBA", 24, 16).rotate(90 * i)) for i in range(3)]
        big = png("big.png", pattern("RGB", 128, 128))
        deep = png("deep.png", pattern("RGB", 32, 24).convert("I").point(lambda v: v * 257).convert("I;16"))
        out = lambda name: os.path.join(OUT, name)
        run("img2webp", "-loop", "0", "-lossless", frames[0], "-lossy", frames[1], "-mixed", frames[2],
            "-o", out("anim_mixed.webp"))
        run("avifenc", "-s", "10", "-j", "1", *frames, out("sequence.avif"))
        run("avifenc", "-s", "10", "-j", "1", "--grid", "2x2", big, out("grid2x2.avif"))
        run("avifenc", "-s", "10", "-j", "1", "-d", "10", "-y", "420", frames[0], out("d10_alpha.avif"))
        run("avifenc", "-s", "10", "-j", "1", "-d", "12", "-y", "422", big, out("d12_422.avif"))
        run("heif-enc", "-q", "50", "-t", "8", big, "-o", out("thumbnail.heic"))
        run("heif-enc", "-q", "50", "-b", "10", deep, "-o", out("d10.heic"))
        anim = os.path.join(tmp, "anim.png")
        ims = [pattern("RGBA", 24, 16).rotate(90 * i) for i in range(3)]
        ims[0].save(anim, save_all=True, append_images=ims[1:], duration=100)
        run("cjxl", "-e", "3", anim, out("anim.jxl"))
        run("cjxl", "-e", "3", "-d", "0", deep, out("d16_lossless.jxl"))
        run("cjxl", "-e", "3", "-d", "1", deep, out("d16_lossy.jxl"))


def main():
    os.makedirs(OUT, exist_ok=True)
    rgba, rgb = pattern("RGBA"), pattern("RGB")
    # BMP
    save("rgb24.bmp", rgb)
    save("pal8.bmp", rgb.convert("P"))
    save("bw1.bmp", rgb.convert("1"))
    magick("pal4.bmp", rgb, "-colors", "16", "-type", "Palette", fmt="BMP3:")
    magick("rle8.bmp", rgb, "-type", "Palette", "-compress", "RLE", fmt="BMP3:")
    magick("v5alpha.bmp", rgba, fmt="BMP:")
    magick("os2.bmp", rgb, fmt="BMP2:")
    # ICO: a PNG entry (PIL) and DIB entries (ImageMagick writes BMP entries for small icons)
    save("png_entry.ico", rgba.resize((16, 16)), sizes=[(16, 16)])
    magick("dib_entry.ico", rgba.resize((16, 16)), fmt="ICO:")
    # GIF
    save("plain.gif", rgb.convert("P"))
    save("transparent.gif", rgb.convert("P"), transparency=3, interlace=True)
    frames = [rgb.convert("P"), rgb.rotate(180).convert("P")]
    frames[0].save(os.path.join(OUT, "anim.gif"), save_all=True, append_images=frames[1:], duration=100)
    # JPEG
    save("baseline.jpg", rgb, quality=80)
    save("progressive.jpg", rgb, quality=80, progressive=True)
    save("grey.jpg", rgb.convert("L"))
    save("sub444.jpg", rgb, quality=80, subsampling=0)  # decoded planes of each layout
    save("sub422.jpg", rgb, quality=80, subsampling=1)
    save("cmyk.jpg", rgb.convert("CMYK"))
    magick("arith.jpg", rgb, "-define", "jpeg:arithmetic-coding=true")
    # PNG
    save("rgba.png", rgba)
    save("grey.png", rgb.convert("L"))
    save("grey_alpha.png", rgba.convert("LA"))
    save("bw1.png", rgb.convert("1"))
    save("palette_trns.png", rgb.convert("P"), transparency=5)
    save("grey16.png", rgb.convert("I").point(lambda v: v * 257).convert("I;16"))
    magick("interlaced.png", rgba, "-interlace", "PNG", fmt="PNG64:")
    # TIFF
    save("strips.tif", rgb)
    save("lzw_rgba.tif", rgba, compression="tiff_lzw")
    save("deflate_grey.tif", rgb.convert("L"), compression="tiff_adobe_deflate")
    save("packbits_pal.tif", rgb.convert("P"), compression="packbits")
    save("jpeg.tif", pattern("RGB", 16, 16), compression="jpeg")
    magick("tiles.tif", rgba.resize((20, 18)), "-define", "tiff:tile-geometry=16x16", "-compress", "LZW")
    magick("planar.tif", rgba, "-interlace", "Plane", "-depth", "16")
    # WebP, AVIF, HEIF, JPEG XL, QOI, Netpbm: the small fixtures, one per
    # variant (made by the encoders in tests/fixtures/*/make.py).
    for folder, names in [
        ("codecs", ["lossy.webp", "lossy_alpha.webp", "lossless.webp", "animated.webp", "yuv420.avif",
                    "yuv444_alpha.avif", "depth10_limited.avif", "sub420.avif", "sub422_10.avif", "lossless.avif", "irot_imir.avif", "lossy.heic", "known420.heic",
                    "alpha.heic", "yuv444.heic", "lossless.jxl", "grey.jxl", "lossy.jxl"]),
        ("frames", ["frames.gif", "frames.webp", "mixed.webp", "blend.webp", "pages.tif", "entries.ico"]),
        ("qoi_pnm", ["rgba.qoi", "rgb_linear.qoi", "p1.pbm", "p2.pgm", "p3.ppm", "p4.pbm", "p5_16.pgm", "p6.ppm",
                     "bw_alpha.pam", "grey_alpha16.pam", "rgba_untyped.pam"]),
    ]:
        for n in names:
            shutil.copy(os.path.join(FIXTURES, folder, n), os.path.join(OUT, folder + "_" + n))
    # Y4M: three small frames in several forms, one with FRAME parameters.
    for tag, bps, planes in [("420jpeg", 1, 1.5), ("422p10", 2, 2), ("mono", 1, 1), ("444p16", 2, 3)]:
        w, h = 6, 4
        frame = bytes((i * 37) % 256 for i in range(int(w * h * planes) * bps))
        data = b"YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C%s XCOLORRANGE=FULL\n" % (w, h, tag.encode())
        for k in range(3):
            data += (b"FRAME Ib\n" if k == 1 else b"FRAME\n") + frame
        with open(os.path.join(OUT, "y4m_%s.y4m" % tag), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
    structures()
