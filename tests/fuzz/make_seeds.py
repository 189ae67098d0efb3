#!/usr/bin/python3
"""Writes the fuzzer's seed files into corpus/: small valid images of every
format and of the variants each decoder treats differently. Run once; the
corpus is then grown and minimised by scripts/fuzz.sh."""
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
        ("qoi_pnm", ["rgba.qoi", "rgb_linear.qoi", "p1.pbm", "p2.pgm", "p3.ppm", "p4.pbm", "p5_16.pgm", "p6.ppm",
                     "bw_alpha.pam", "grey_alpha16.pam", "rgba_untyped.pam"]),
    ]:
        for n in names:
            shutil.copy(os.path.join(FIXTURES, folder, n), os.path.join(OUT, folder + "_" + n))


if __name__ == "__main__":
    main()
