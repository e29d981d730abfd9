#!/usr/bin/python3
"""Make the JPEG and fax fixtures of tests/pdf/StreamDCTTest.cc and StreamCCITTTest.cc.

Run from the source root with Debian's python3 when the fixtures must change; the tests only read
the files this writes. Needs libjpeg-turbo-progs (cjpeg, djpeg), libtiff-tools (tiffcp) and
python3-pil. Every encoded file comes from one of those independent encoders, every reference
from the matching reference decoder or from the source pixels themselves:

tests/data/dct/ (source: src.ppm, a synthetic 37x23 RGB picture; big.ppm, 70x40)
  gray.jpg      cjpeg -grayscale -quality 90 src.ppm          ref gray.pgm:  djpeg -pnm gray.jpg
  ycc444.jpg    cjpeg -sample 1x1 -quality 90 src.ppm         ref ycc444.ppm: djpeg -pnm
  ycc420.jpg    cjpeg -sample 2x2,1x1,1x1 -quality 90 src.ppm ref ycc420.ppm: djpeg -nosmooth -pnm
                (-nosmooth: chroma replicated, not interpolated, as the decoder under test does)
  ycc422.jpg    cjpeg -sample 2x1,1x1,1x1 -quality 90 src.ppm ref ycc422.ppm: djpeg -nosmooth -pnm
  mixed.jpg     cjpeg -sample 1x2,2x1,1x1 -quality 90 src.ppm  ref mixed.ppm: djpeg -nosmooth -pnm
                (each component sampled differently: Y 1x2, Cb 2x1, Cr 1x1)
  restart.jpg   cjpeg -sample 1x1 -restart 1B -quality 85 big.ppm  ref restart.ppm: djpeg -pnm
                (one restart marker after every MCU: 45 MCUs, RST0-RST7 wrap five times)
  rgb.jpg       cjpeg -rgb -quality 95 src.ppm  (Adobe marker, transform 0, ids R G B)
                                                              ref rgb.ppm:   djpeg -pnm
  cmyk.jpg      PIL Image('CMYK', src.cmyk).save(quality=95)  (libjpeg writes the Adobe marker,
                transform 0); ref cmyk.raw: the stored components, i.e. PIL's decoded pixels
                inverted back (PIL inverts Adobe CMYK on reading).
tests/data/ccitt/ (sources: shapes.pbm 203x61, long.pbm 2600x8; 1 = black, rows byte-padded)
  NAME-g3-1d.fax, NAME-g3-1d-fill.fax, NAME-g3-2d.fax, NAME-g3-2d-fill.fax, NAME-g4.fax:
      the single strip of `tiffcp -c g3:1d|g3:1d:fill|g3:2d|g3:2d:fill|g4 -r ROWS NAME.tif out.tif`
      where NAME.tif is the uncompressed min-is-white TIFF of NAME.pbm; PIL decodes every out.tif
      back to NAME.pbm's pixels (checked here). The reference is NAME.pbm itself.
"""
import os
import random
import struct
import subprocess
import sys
import tempfile

from PIL import Image

ROOT = os.path.dirname(os.path.abspath(__file__))
DCT = os.path.join(ROOT, "dct")
FAX = os.path.join(ROOT, "ccitt")


def run(cmd, out=None):
    with open(out, "wb") if out else open(os.devnull, "wb") as f:
        subprocess.run(cmd, check=True, stdout=f)


def picture(w, h):
    px = bytearray()
    for y in range(h):
        for x in range(w):
            r = (x * 255) // (w - 1)
            g = (y * 255) // (h - 1)
            b = 200 if (x // 6 + y // 5) % 2 else 40
            if (x - w // 2) ** 2 + (y - h // 2) ** 2 < (h // 3) ** 2:
                r, g, b = 250, 250 - g // 2, 20
            px += bytes((r, g, b))
    return px


def write_ppm(path, w, h, px):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h) + bytes(px))


def make_dct():
    os.makedirs(DCT, exist_ok=True)
    src, big = os.path.join(DCT, "src.ppm"), os.path.join(DCT, "big.ppm")
    write_ppm(src, 37, 23, picture(37, 23))
    write_ppm(big, 70, 40, picture(70, 40))
    p = lambda n: os.path.join(DCT, n)
    run(["cjpeg", "-grayscale", "-quality", "90", src], p("gray.jpg"))
    run(["djpeg", "-pnm", p("gray.jpg")], p("gray.pgm"))
    run(["cjpeg", "-sample", "1x1", "-quality", "90", src], p("ycc444.jpg"))
    run(["djpeg", "-pnm", p("ycc444.jpg")], p("ycc444.ppm"))
    run(["cjpeg", "-sample", "2x2,1x1,1x1", "-quality", "90", src], p("ycc420.jpg"))
    run(["djpeg", "-nosmooth", "-pnm", p("ycc420.jpg")], p("ycc420.ppm"))
    run(["cjpeg", "-sample", "2x1,1x1,1x1", "-quality", "90", src], p("ycc422.jpg"))
    run(["djpeg", "-nosmooth", "-pnm", p("ycc422.jpg")], p("ycc422.ppm"))
    run(["cjpeg", "-sample", "1x2,2x1,1x1", "-quality", "90", src], p("mixed.jpg"))
    run(["djpeg", "-nosmooth", "-pnm", p("mixed.jpg")], p("mixed.ppm"))
    run(["cjpeg", "-sample", "1x1", "-restart", "1B", "-quality", "85", big], p("restart.jpg"))
    run(["djpeg", "-pnm", p("restart.jpg")], p("restart.ppm"))
    run(["cjpeg", "-rgb", "-quality", "95", src], p("rgb.jpg"))
    run(["djpeg", "-pnm", p("rgb.jpg")], p("rgb.ppm"))
    # CMYK: C, M, Y from the picture, K a ramp
    rgb = picture(37, 23)
    cmyk = bytearray()
    for i in range(37 * 23):
        r, g, b = rgb[3 * i:3 * i + 3]
        cmyk += bytes((255 - r, 255 - g, 255 - b, (i * 7) % 256))
    Image.frombytes("CMYK", (37, 23), bytes(cmyk)).save(p("cmyk.jpg"), quality=95)
    data = open(p("cmyk.jpg"), "rb").read()
    assert b"\xff\xee\x00\x0eAdobe" in data, "no Adobe marker"
    back = Image.open(p("cmyk.jpg")).tobytes()
    with open(p("cmyk.raw"), "wb") as f:
        f.write(bytes(255 - c for c in back))


def pack(img, w):
    out = bytearray()
    for row in img:
        for i in range(0, w, 8):
            byte = 0
            for j in range(8):
                if i + j < w and row[i + j]:
                    byte |= 0x80 >> j
            out.append(byte)
    return bytes(out)


def shapes():
    w, h = 203, 61
    rnd = random.Random(14)
    img = [[0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            if (x - 50) ** 2 + (y - 30) ** 2 < 400:  # disc
                img[y][x] = 1
            if 100 <= x < 140 and 10 <= y < 50 and not (110 <= x < 130 and 20 <= y < 40):
                img[y][x] = 1  # frame
            if 150 <= x < 200 and 5 <= y < 55:  # noise
                img[y][x] = rnd.random() < 0.3
            if x == y * 3 % w:  # thin diagonal
                img[y][x] = 1
    img[0] = [1] * w  # black row
    img[1] = [0] * w  # white row
    img[2] = [1] * 5 + [0] * (w - 5)  # black first
    img[60] = [(x // 3) % 2 for x in range(w)]  # many short runs
    return w, img


def long_runs():
    w = 2600
    rows = [[0] * w, [1] * w, [1] * 1900 + [0] * 700, [0] * 64 + [1] * 2536,
            [0] * 2560 + [1] * 40, [1] * 1 + [0] * 2598 + [1], [0] * 1000 + [1] * 1000 + [0] * 600,
            [(x // 700) % 2 for x in range(w)]]
    return w, rows


def write_tiff(path, img, w):
    data = pack(img, w)
    h = len(img)
    tags = [(256, 4, w), (257, 4, h), (258, 3, 1), (259, 3, 1), (262, 3, 0), (273, 4, 0),
            (277, 3, 1), (278, 4, h), (279, 4, len(data))]
    data_off = 8 + 2 + 12 * len(tags) + 4
    out = bytearray(b"II*\0" + struct.pack("<IH", 8, len(tags)))
    for tag, typ, val in tags:
        if tag == 273:
            val = data_off
        out += struct.pack("<HHI", tag, typ, 1)
        out += struct.pack("<HH", val, 0) if typ == 3 else struct.pack("<I", val)
    out += struct.pack("<I", 0) + data
    open(path, "wb").write(out)


def strip_of(path):
    buf = open(path, "rb").read()
    assert buf[:2] == b"II"
    (ifd,) = struct.unpack("<I", buf[4:8])
    (n,) = struct.unpack("<H", buf[ifd:ifd + 2])
    tags = {}
    for i in range(n):
        tag, typ, cnt, val = struct.unpack("<HHII", buf[ifd + 2 + 12 * i:ifd + 14 + 12 * i])
        if typ == 3:
            val &= 0xffff
        tags[tag] = (cnt, val)
    assert tags[273][0] == 1, "more than one strip"
    assert tags.get(266, (1, 1))[1] == 1, "fill order"
    return buf[tags[273][1]:tags[273][1] + tags[279][1]]


def make_fax():
    os.makedirs(FAX, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, (w, img) in (("shapes", shapes()), ("long", long_runs())):
            with open(os.path.join(FAX, name + ".pbm"), "wb") as f:
                f.write(b"P4\n%d %d\n" % (w, len(img)) + pack(img, w))
            src = os.path.join(tmp, name + ".tif")
            write_tiff(src, img, w)
            for v in ("g3:1d", "g3:1d:fill", "g3:2d", "g3:2d:fill", "g4"):
                out = os.path.join(tmp, "out.tif")
                subprocess.run(["tiffcp", "-c", v, "-r", str(len(img)), src, out], check=True)
                got = list(Image.open(out).getdata())
                assert got == [255 * (1 - p) for row in img for p in row], (name, v)
                with open(os.path.join(FAX, "%s-%s.fax" % (name, v.replace(":", "-"))), "wb") as f:
                    f.write(strip_of(out))


if __name__ == "__main__":
    make_dct()
    make_fax()
    print("fixtures written")
