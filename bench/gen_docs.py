#!/usr/bin/env python3
"""Writes the benchmark documents into a folder (default bench/data).

text-200.pdf, text-2000.pdf  pages of Flate-compressed text in the standard fonts
text-20000.pdf               the same at 20,000 pages, for peak memory against text-200
fonts.pdf                    pages that each use several embedded Type 1 fonts
images.pdf                   many small pages with inline and XObject images
kerning.pdf                  text set with heavy TJ kerning
columns.pdf                  one tall page of 100,000 strings (words) in two columns
strings-10000.pdf            the same page with 10,000 strings
cjk.pdf                      Japanese text in Type 0 fonts (UniJIS-UCS2-H, horizontal and
                             vertical), not embedded

Only Python's standard library is used; the embedded fonts are the Type 1 fonts
that ghostscript's font package installs (fonts-urw-base35).
Not the shared fixture writer (tests/support/PdfWriter): that one is C++ inside
the test build, and these documents are written before and apart from any build.
"""
import glob
import os
import random
import sys
import zlib

WORDS = ("the quick brown fox jumps over lazy dog while seven wizards quietly judge "
         "boxing matches and archives of documents keep every column in place for "
         "search indexing grep diff pages reading order").split()


class Writer:
    def __init__(self):
        self.objs = []

    def add(self, body):
        self.objs.append(body)
        return len(self.objs)

    def reserve(self):
        self.objs.append(None)
        return len(self.objs)

    def set(self, num, body):
        self.objs[num - 1] = body

    def stream(self, data, extra="", compress=True):
        if compress:
            data = zlib.compress(data, 6)
            extra += " /Filter /FlateDecode"
        return self.add(b"<< /Length %d%s >>\nstream\n" % (len(data), extra.encode()) + data +
                        b"\nendstream")

    def write(self, path, root):
        out = bytearray(b"%PDF-1.3\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for i, body in enumerate(self.objs):
            offsets.append(len(out))
            if isinstance(body, str):
                body = body.encode("latin-1")
            out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
        xref = len(out)
        out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(self.objs) + 1)
        for off in offsets:
            out += b"%010d 00000 n \n" % off
        out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
            len(self.objs) + 1, root, xref)
        with open(path, "wb") as f:
            f.write(out)


def finish(w, pages_root, kids, path):
    w.set(pages_root, "<< /Type /Pages /Kids [%s] /Count %d >>" %
          (" ".join("%d 0 R" % k for k in kids), len(kids)))
    root = w.add("<< /Type /Catalog /Pages %d 0 R >>" % pages_root)
    w.write(path, root)


def std_fonts(w):
    names = ["Helvetica", "Times-Roman", "Courier", "Helvetica-Bold"]
    refs = [w.add("<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>" % n)
            for n in names]
    return "<< /Font << %s >> >>" % " ".join("/F%d %d 0 R" % (i + 1, r) for i, r in enumerate(refs))


def text_page(rng, lines=50):
    ops = ["BT", "/F1 10 Tf", "12 TL", "72 740 Td"]
    for i in range(lines):
        if i % 10 == 0:
            ops.append("/F%d 10 Tf" % (1 + i // 10 % 4))
        line = " ".join(rng.choice(WORDS) for _ in range(12))
        ops.append("(%s) '" % line)
    ops.append("ET")
    return "\n".join(ops).encode()


def text_doc(path, npages, seed=1):
    rng = random.Random(seed)
    w = Writer()
    pages_root = w.reserve()
    res = w.add(std_fonts(w))
    kids = []
    for _ in range(npages):
        c = w.stream(text_page(rng))
        kids.append(w.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources %d 0 R "
                          "/Contents %d 0 R >>" % (pages_root, res, c)))
    finish(w, pages_root, kids, path)


def read_pfb(path):
    data = open(path, "rb").read()
    segs, pos = [], 0
    while pos + 6 <= len(data) and data[pos] == 0x80 and data[pos + 1] in (1, 2):
        n = int.from_bytes(data[pos + 2:pos + 6], "little")
        segs.append(data[pos + 6:pos + 6 + n])
        pos += 6 + n
    return segs


def fonts_doc(path, npages=200, seed=2):
    rng = random.Random(seed)
    w = Writer()
    pages_root = w.reserve()
    fonts = []
    for pfb in sorted(glob.glob("/usr/share/fonts/X11/Type1/*.pfb"))[:24]:
        segs = read_pfb(pfb)
        if len(segs) < 2:
            continue
        name = os.path.basename(pfb)[:-4]
        clear, binary = segs[0], segs[1]
        trailer = segs[2] if len(segs) > 2 else b""
        data = zlib.compress(clear + binary + trailer, 6)
        ff = w.add(b"<< /Length %d /Length1 %d /Length2 %d /Length3 %d /Filter /FlateDecode >>\n"
                   b"stream\n" % (len(data), len(clear), len(binary), len(trailer)) + data +
                   b"\nendstream")
        fd = w.add("<< /Type /FontDescriptor /FontName /%s /Flags 32 /FontBBox [0 -200 1000 900] "
                   "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 "
                   "/FontFile %d 0 R >>" % (name, ff))
        widths = " ".join(str(rng.randint(250, 700)) for _ in range(32, 127))
        fonts.append(w.add("<< /Type /Font /Subtype /Type1 /BaseFont /%s /FirstChar 32 /LastChar 126 "
                           "/Widths [%s] /FontDescriptor %d 0 R >>" % (name, widths, fd)))
    res = w.add("<< /Font << %s >> >>" % " ".join("/E%d %d 0 R" % (i, f) for i, f in enumerate(fonts)))
    kids = []
    for p in range(npages):
        ops = ["BT", "14 TL", "72 740 Td"]
        for i in range(40):
            ops.append("/E%d 11 Tf" % ((p + i) % len(fonts)))
            ops.append("(%s) '" % " ".join(rng.choice(WORDS) for _ in range(10)))
        ops.append("ET")
        c = w.stream("\n".join(ops).encode())
        kids.append(w.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources %d 0 R "
                          "/Contents %d 0 R >>" % (pages_root, res, c)))
    finish(w, pages_root, kids, path)


def images_doc(path, npages=500, seed=3):
    rng = random.Random(seed)
    w = Writer()
    pages_root = w.reserve()
    font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    pix = bytes(rng.randrange(256) for _ in range(64 * 64 * 3))
    img = w.stream(pix, " /Type /XObject /Subtype /Image /Width 64 /Height 64 /ColorSpace /DeviceRGB "
                   "/BitsPerComponent 8")
    res = w.add("<< /Font << /F1 %d 0 R >> /XObject << /Im1 %d 0 R >> >>" % (font, img))
    small = bytes(rng.randrange(256) for _ in range(16 * 16))
    inline = (b"q 32 0 0 32 300 300 cm BI /W 16 /H 16 /CS /G /BPC 8 ID\n" + small + b"\nEI Q\n")
    kids = []
    for p in range(npages):
        body = bytearray()
        for i in range(6):
            body += b"q 64 0 0 64 %d %d cm /Im1 Do Q\n" % (50 + 80 * i, 500)
            body += inline
        body += b"BT /F1 12 Tf 72 100 Td (image page %d) Tj ET\n" % p
        c = w.stream(bytes(body))
        kids.append(w.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 400 600] /Resources %d 0 R "
                          "/Contents %d 0 R >>" % (pages_root, res, c)))
    finish(w, pages_root, kids, path)


def kerning_doc(path, npages=300, seed=4):
    rng = random.Random(seed)
    w = Writer()
    pages_root = w.reserve()
    res = w.add(std_fonts(w))
    kids = []
    for _ in range(npages):
        ops = ["BT", "/F2 10 Tf", "12 TL", "72 740 Td"]
        for _ in range(55):
            parts = []
            for word in (rng.choice(WORDS) for _ in range(10)):
                for ch in word:
                    parts.append("(%s) %d" % (ch, rng.randint(-40, 40)))
                parts.append("( ) -250")
            ops.append("[%s] TJ T*" % " ".join(parts))
        ops.append("ET")
        c = w.stream("\n".join(ops).encode())
        kids.append(w.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources %d 0 R "
                          "/Contents %d 0 R >>" % (pages_root, res, c)))
    finish(w, pages_root, kids, path)


def columns_doc(path, lines_per_column=6250, seed=5):
    # One word a string, eight to a line: the page's strings are merged into
    # 25,000 lines, then cut into their two columns.
    rng = random.Random(seed)
    w = Writer()
    pages_root = w.reserve()
    res = w.add(std_fonts(w))
    height = lines_per_column * 12 + 100
    ops = []
    for col in range(2):
        for row in range(lines_per_column):
            for k in range(8):
                ops.append("BT /F1 10 Tf %d %d Td (%s) Tj ET" %
                           (72 + col * 260 + k * 28, height - 50 - row * 12, rng.choice(WORDS)[:4]))
    c = w.stream("\n".join(ops).encode())
    kids = [w.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 %d] /Resources %d 0 R "
                  "/Contents %d 0 R >>" % (pages_root, height, res, c))]
    finish(w, pages_root, kids, path)


# Hiragana and a few kanji as UCS-2 code units.
KANA = list(range(0x3042, 0x3094)) + [0x65E5, 0x672C, 0x8A9E, 0x6587, 0x5B57, 0x66F8, 0x7D04]


def cjk_doc(path, npages=200, seed=5):
    rng = random.Random(seed)
    w = Writer()
    pages_root = w.reserve()
    fonts = []
    for enc in ("UniJIS-UCS2-H", "UniJIS-UCS2-V"):
        fonts.append(w.add("<< /Type /Font /Subtype /Type0 /BaseFont /HeiseiMin-W3 /Encoding /%s "
                           "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont "
                           "/HeiseiMin-W3 /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) "
                           "/Supplement 2 >> /DW 1000 >>] >>" % enc))
    res = w.add("<< /Font << /F1 %d 0 R /F2 %d 0 R >> >>" % tuple(fonts))
    kids = []
    for _ in range(npages):
        ops = ["BT", "/F1 10 Tf", "12 TL", "72 740 Td"]
        for _ in range(40):
            units = [rng.choice(KANA) for _ in range(40)]
            ops.append("<%s> '" % "".join("%04X" % u for u in units))
        ops.append("ET")
        for col in range(10):
            units = [rng.choice(KANA) for _ in range(30)]
            ops.append("BT /F2 10 Tf %d 250 Td <%s> Tj ET" % (540 - 12 * col,
                                                           "".join("%04X" % u for u in units)))
        c = w.stream("\n".join(ops).encode())
        kids.append(w.add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] /Resources %d 0 R "
                          "/Contents %d 0 R >>" % (pages_root, res, c)))
    finish(w, pages_root, kids, path)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "data")
    os.makedirs(out, exist_ok=True)
    text_doc(os.path.join(out, "text-200.pdf"), 200)
    text_doc(os.path.join(out, "text-2000.pdf"), 2000)
    text_doc(os.path.join(out, "text-20000.pdf"), 20000)
    fonts_doc(os.path.join(out, "fonts.pdf"))
    images_doc(os.path.join(out, "images.pdf"))
    kerning_doc(os.path.join(out, "kerning.pdf"))
    columns_doc(os.path.join(out, "columns.pdf"))
    columns_doc(os.path.join(out, "strings-10000.pdf"), lines_per_column=625)
    cjk_doc(os.path.join(out, "cjk.pdf"))


if __name__ == "__main__":
    main()
