#!/usr/bin/env python3
"""Writes the committed seed inputs of the fuzz targets into fuzz/seeds/TARGET.

Seeds are made from the project's own test fixtures (tests/data) and from small
inputs written here; the first bytes of a decoder seed are the parameter bytes
that the target reads (see the target's source).
No PDF is assembled here, so the shared fixture writer is not needed: the
whole-document seeds are copies of committed fixtures.
"""
import base64
import glob
import hashlib
import os
import re
import struct
import zlib

here = os.path.dirname(os.path.abspath(__file__))
top = os.path.dirname(here)
data = os.path.join(top, "tests", "data")


def put(target, content):
    d = os.path.join(here, "seeds", target)
    os.makedirs(d, exist_ok=True)
    name = hashlib.sha1(content).hexdigest()[:16]
    with open(os.path.join(d, name), "wb") as f:
        f.write(content)


TEXT = b"BT /F1 12 Tf 72 700 Td (Hello, world) Tj [(A) -120 (W) 30 (AY)] TJ ET\n" * 20


def lzw_encode(data, early=1):
    out, acc, nbits = bytearray(), 0, 0
    width = 9

    def emit(code):
        nonlocal acc, nbits
        acc = (acc << width) | code
        nbits += width
        while nbits >= 8:
            nbits -= 8
            out.append((acc >> nbits) & 0xFF)

    table = {bytes([i]): i for i in range(256)}
    nxt = 258
    emit(256)
    w = b""
    for b in data:
        wc = w + bytes([b])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        table[wc] = nxt
        nxt += 1
        if nxt + early > (1 << width) and width < 12:
            width += 1
        if nxt >= 4094:
            emit(256)
            table = {bytes([i]): i for i in range(256)}
            nxt, width = 258, 9
        w = bytes([b])
    if w:
        emit(table[w])
    emit(257)
    if nbits:
        out.append((acc << (8 - nbits)) & 0xFF)
    return bytes(out)


def runlength(data):
    out = bytearray()
    for i in range(0, len(data), 100):
        chunk = data[i:i + 100]
        out.append(len(chunk) - 1)
        out += chunk
    out += b"\x81A\x80"
    return bytes(out)


def png_up(rows, width):
    out = bytearray()
    for r in range(rows):
        out.append(2)
        out += bytes((r * 7 + c) & 0xFF for c in range(width))
    return bytes(out)


def sfnt(tables):
    """A TrueType program holding the given tables (tag -> bytes)."""
    tags = sorted(tables)
    out = struct.pack(">IHHHH", 0x00010000, len(tags), 16, 0, 0)
    offset = 12 + 16 * len(tags)
    body = b""
    for tag in tags:
        data = tables[tag]
        out += struct.pack(">4sIII", tag, 0, offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    return out + body


def cmap_table(subtables):
    """A cmap table of (platform, encoding, subtable bytes)."""
    head = struct.pack(">HH", 0, len(subtables))
    offset = 4 + 8 * len(subtables)
    body = b""
    for platform, encoding, sub in subtables:
        head += struct.pack(">HHI", platform, encoding, offset + len(body))
        body += sub
    return head + body


def cmap_format4(segments):
    """Format 4 over (first, last, first glyph) segments, closed by 0xFFFF."""
    segments = segments + [(0xFFFF, 0xFFFF, 0)]
    n = len(segments)
    ends = b"".join(struct.pack(">H", last) for first, last, g in segments)
    starts = b"".join(struct.pack(">H", first) for first, last, g in segments)
    deltas = b"".join(struct.pack(">H", (g - first) & 0xFFFF if g else 1)
                      for first, last, g in segments)
    ranges = b"\0\0" * n
    body = struct.pack(">HHHH", 2 * n, 0, 0, 0) + ends + b"\0\0" + starts + deltas + ranges
    return struct.pack(">HHH", 4, 6 + len(body), 0) + body


def truetype_seeds():
    """TrueType programs for the font-file reader: a cmap of every format it
    reads, and the cmap tables of the TrueType programs in the fixtures."""
    fmt0 = struct.pack(">HHH", 0, 262, 0) + bytes((i * 7) & 0xFF for i in range(256))
    fmt4 = cmap_format4([(0x20, 0x7E, 3), (0x410, 0x44F, 100)])
    fmt6 = struct.pack(">HHHHH", 6, 10 + 2 * 4, 0, 0x41, 4) + struct.pack(">4H", 5, 6, 7, 8)
    fmt12 = struct.pack(">HHIII", 12, 0, 16 + 12 * 2, 0, 2) + \
        struct.pack(">III", 0x20, 0x7E, 3) + struct.pack(">III", 0x1F600, 0x1F64F, 200)
    put("fontfile", b"\2" + sfnt({b"cmap": cmap_table(
        [(1, 0, fmt0), (3, 1, fmt4), (3, 0, fmt6), (3, 10, fmt12)])}))
    put("fontfile", b"\2" + sfnt({b"cmap": cmap_table([(3, 1, fmt4)]),
                                   b"head": b"\0\1\0\0" + b"\0" * 50}))
    for path in sorted(glob.glob(os.path.join(data, "**", "*.pdf"), recursive=True)):
        raw = open(path, "rb").read()
        for m in re.finditer(rb"/Length1 \d+[^>]*>>\s*stream\r?\n", raw):
            try:
                font = zlib.decompressobj().decompress(raw[m.end():m.end() + 4000000])
            except zlib.error:
                continue
            if font[:4] != b"\0\1\0\0" or len(font) < 12:
                continue
            n = struct.unpack(">H", font[4:6])[0]
            for i in range(n):
                tag, _, off, length = struct.unpack(">4sIII", font[12 + 16 * i:28 + 16 * i])
                if tag == b"cmap":
                    put("fontfile", b"\2" + sfnt({b"cmap": font[off:off + length]}))


def main():
    # parser
    for s in [b"<< /Type /Page /Kids [1 0 R 2 0 R] /Count 2 >>",
              b"[1 2.5 -.5 (str\\(\\)\\n\\053) <48656c6c6f> /Na#6de true false null]",
              b"1 0 obj << /Length 5 >> stream\nhello\nendstream endobj",
              b"BI /W 2 /H 2 /BPC 8 /CS /G ID \x00\x01\x02\x03 EI Q",
              b"% comment\n[[[[<</A<</B[1]>>>>]]]]"]:
        put("parser", s)
    # flate: four parameter bytes, then zlib data
    put("flate", b"\0\0\0\0" + zlib.compress(TEXT, 6))
    put("flate", b"\0\0\0\0" + zlib.compress(os.urandom(3000), 0))
    put("flate", bytes([0x80 | 4, 1, 3, 12]) + zlib.compress(png_up(10, 4), 9))
    put("flate", bytes([0x80 | 1, 3, 3, 16]) + zlib.compress(bytes(range(256)) * 3, 1))
    # lzw
    put("lzw", b"\x01\x00\x00" + lzw_encode(TEXT, 1))
    put("lzw", b"\x00\x00\x00" + lzw_encode(bytes(range(256)) * 40, 0))
    # ascii filters
    put("asciihex", TEXT.hex().encode() + b">")
    put("asciihex", b"48 65 6C\n6c 6F 7>")
    put("ascii85", base64.a85encode(TEXT) + b"~>")
    put("ascii85", b"87cURD]i,\"Ebo80z~>")
    put("runlength", runlength(TEXT))
    # image codecs from the decoder fixtures
    for path in glob.glob(os.path.join(data, "dct", "*.jpg")):
        put("dct", open(path, "rb").read())
    widths = {}
    for pbm in glob.glob(os.path.join(data, "ccitt", "*.pbm")):
        head = open(pbm, "rb").read().split(None, 3)
        widths[os.path.basename(pbm)[:-4]] = (int(head[1]), int(head[2]))
    for path in glob.glob(os.path.join(data, "ccitt", "*.fax")):
        base = os.path.basename(path)[:-4]
        name, mode = base.split("-", 1)
        w, h = widths.get(name, (1728, 0))
        k = {"g3-1d": 0, "g3-1d-fill": 0, "g3-2d": 4, "g3-2d-fill": 4, "g4": 0xFF}[mode]
        flags = 1 if mode.endswith("fill") else 0
        put("ccitt", bytes([k, flags, w & 0xFF, w >> 8, h & 0xFF]) + open(path, "rb").read())
    # whole documents (those with cross-reference and object streams included);
    # three more doc seeds, a hybrid file, an update mixing a table and streams
    # and an object stream extending a missing one, were written by the shared
    # fixture writer (tests/support/PdfWriter, which this script cannot call)
    # and are kept as committed: 0970a0a23191bdb5, 2c4c7e51e479bdba, 8eea11883275d8a9
    for path in glob.glob(os.path.join(data, "document", "*.pdf")) + \
            glob.glob(os.path.join(top, "samples", "*.pdf")):
        put("doc", open(path, "rb").read())
        put("text", open(path, "rb").read())
    # font programs: a Type 1 cleartext head and, where a fixture has one, CFF data
    put("fontfile", b"\0%!PS-AdobeFont-1.0: Test 001\n/FontName /Test def\n"
        b"/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
        b"dup 65 /B put\ndup 66 /A put\nreadonly def\ncurrentfile eexec\n")
    for path in glob.glob(os.path.join(data, "fonts", "*")):
        raw = open(path, "rb").read()
        put("fontfile", (b"\1" if raw[:1] == b"\1" else b"\0") + raw[:60000])
    truetype_seeds()
    # ToUnicode maps: every definition form, and a TrueType cmap for the font reader
    head = (b"/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
            b"/CMapName /Test-UCS def /CMapType 2 def\n")
    tail = b"endcmap CMapName currentdict /CMap defineresource pop end end\n"
    put("tounicode", head + b"1 begincodespacerange <00> <FF> endcodespacerange\n"
        b"3 beginbfchar <01> <006600660069> <02> <D83DDE00> <41> /A endbfchar\n"
        b"2 beginbfrange <10> <13> [<0141> <00F3> <0064> <017A>] <61> <7A> <0061>\n"
        b"endbfrange\n" + tail)
    put("tounicode", head + b"/Identity-H usecmap\n1 begincodespacerange <0000> <FFFF>\n"
        b"endcodespacerange 1 beginbfrange <0100> <01FF> <D800> endbfrange\n" + tail)
    for path in glob.glob(os.path.join(data, "unicode", "*.pdf")):
        raw = open(path, "rb").read()
        for m in re.finditer(rb"stream\r?\n(.*?)endstream", raw, re.S):
            if b"begincmap" in m.group(1):
                put("tounicode", m.group(1))
            elif m.group(1)[:4] == b"\0\1\0\0":
                put("fontfile", b"\2" + m.group(1)[:60000])


if __name__ == "__main__":
    main()
