#!/usr/bin/python3
"""Remakes the reportlab fixtures of this directory (run it here).

Each PDF shows a known text in one of the ways that can break words or their
order: two columns, rotated text matrices, three encodings with accented
Latin-1 letters, TJ kerning and spacing, superscripts and subscripts, tiny
font sizes. The source texts are the .txt files next to this script; the
tests read the same files. Needs python3-reportlab; the PDFs are committed,
so tests never run this.
"""

import math

from reportlab.pdfbase import pdfmetrics
from reportlab.pdfgen import canvas

PAGE = (612, 792)

def lines(name):
    with open(name, encoding="utf-8") as f:
        return [l.rstrip("\n") for l in f]

def new_canvas(name):
    return canvas.Canvas(name, pagesize=PAGE, invariant=1, pageCompression=0)

def columns():
    text = lines("columns.txt")
    cut = text.index("----")
    left, right = text[:cut], text[cut + 1:]
    c = new_canvas("columns.pdf")
    c.setFont("Helvetica", 10)
    # Left column first, each column top to bottom, 13 points apart.
    for x, col in ((72, left), (320, right)):
        for i, line in enumerate(col):
            c.drawString(x, 700 - 13 * i, line)
    c.showPage()
    c.save()

def rotated():
    text = lines("rotated.txt")
    c = new_canvas("rotated.pdf")
    # Page 1: two lines at 30 degrees; page 2: two lines at 90 degrees;
    # page 3: one line upside down.
    for angle, chunk, origin in ((30, text[0:2], (100, 300)), (90, text[2:4], (300, 200)),
                                 (180, text[4:5], (400, 500))):
        c.saveState()
        c.translate(*origin)
        c.rotate(angle)
        c.setFont("Times-Roman", 12)
        for i, line in enumerate(chunk):
            c.drawString(0, -16 * i, line)
        c.restoreState()
        c.showPage()
    c.save()

DIFFERENCES = (("\u00e4", 0x24, "adieresis"), ("\u00e9", 0x26, "eacute"), ("\u00d8", 0x40, "Oslash"),
               ("\u00e7", 0x5E, "ccedilla"), ("\u00e5", 0x81, "aring"), ("\u00f1", 0x8D, "ntilde"),
               ("\u00df", 0x90, "germandbls"), ("\u00dc", 0x9D, "Udieresis"))


# Central European letters that WinAnsiEncoding lacks, under their standard
# glyph names (the Latin-2 output set spells two of them differently).
LATIN2_DIFFERENCES = (("\u0141", 0x80, "Lslash"), ("\u017a", 0x81, "zacute"),
                      ("\u0159", 0x82, "rcaron"), ("\u017c", 0x83, "zdotaccent"),
                      ("\u0142", 0x84, "lslash"), ("\u016f", 0x85, "uring"),
                      ("\u0151", 0x86, "ohungarumlaut"))


def pdf_string(codes):
    return "(" + "".join(chr(b) if 32 <= b < 127 and chr(b) not in "()\\" else "\\%03o" % b
                         for b in codes) + ")"


def latin():
    # Helvetica through WinAnsiEncoding (reportlab's default), Times through
    # MacRomanEncoding, Courier through Differences over WinAnsiEncoding that
    # put accented letters at ASCII and unused codes.
    pdfmetrics.registerFont(pdfmetrics.Font("Times-Mac", "Times-Roman", "MacRomanEncoding"))
    enc = pdfmetrics.Encoding("QuarlowDiff", "WinAnsiEncoding")
    for _, code, glyph in DIFFERENCES:
        enc[code] = glyph
    pdfmetrics.registerEncoding(enc)
    pdfmetrics.registerFont(pdfmetrics.Font("Courier-Diff", "Courier", "QuarlowDiff"))
    c = new_canvas("latin.pdf")
    y = 700
    for font, text in (
        ("Helvetica", "Caf\u00e9 na\u00efve \u00c6r\u00f8sk\u00f8bing \u00c5ngstr\u00f6m"),
        ("Helvetica", "M\u00fcller Stra\u00dfe fa\u00e7ade se\u00f1or d\u00e9j\u00e0 \u0153uvre"),
        ("Helvetica", "\u201cquoted\u201d it\u2019s 1\u20132 wait\u2014no\u2026 \u00a9 \u00bd"),
        ("Times-Mac", "Caf\u00e9 na\u00efve \u00c6r\u00f8sk\u00f8bing \u00c5ngstr\u00f6m"),
        ("Times-Mac", "M\u00fcller Stra\u00dfe fa\u00e7ade se\u00f1or d\u00e9j\u00e0 \u0153uvre"),
    ):
        c.setFont(font, 12)
        c.drawString(72, y, text)
        y -= 20
    c.setFont("Courier-Diff", 12)
    tag = c._doc.getInternalFontName("Courier-Diff")
    codes = {ch: code for ch, code, _ in DIFFERENCES}
    text = "K\u00e4se Caf\u00e9 \u00d8l gar\u00e7on \u00e5r ma\u00f1ana Gr\u00fc\u00df \u00dcber"
    data = [codes.get(ch, ord(ch)) for ch in text]
    c._code.append("BT %s 12 Tf 1 0 0 1 72 %d Tm %s Tj ET" % (tag, y, pdf_string(data)))
    y -= 20
    enc2 = pdfmetrics.Encoding("QuarlowLatin2", "WinAnsiEncoding")
    for _, code, glyph in LATIN2_DIFFERENCES:
        enc2[code] = glyph
    pdfmetrics.registerEncoding(enc2)
    pdfmetrics.registerFont(pdfmetrics.Font("Courier-Latin2", "Courier", "QuarlowLatin2"))
    c.setFont("Courier-Latin2", 12)
    tag = c._doc.getInternalFontName("Courier-Latin2")
    codes = {ch: code for ch, code, _ in LATIN2_DIFFERENCES}
    text = "\u0141\u00f3d\u017a Dvo\u0159\u00e1k \u0160koda \u017c\u00f3\u0142w v\u016fz Gy\u0151r"
    data = [codes[ch] if ch in codes else ord(ch.encode("cp1252")) for ch in text]
    c._code.append("BT %s 12 Tf 1 0 0 1 72 %d Tm %s Tj ET" % (tag, y, pdf_string(data)))
    c.showPage()
    c.save()


def kerning():
    c = new_canvas("kerning.pdf")
    c.setFont("Times-Roman", 11)
    ops = [
        # Kerns inside words (tightening, and loosening below 0.13 em) and
        # word gaps made only of kerns.
        "[(W) 80 (a) 15 (v) 25 (es) -250 (brea) 20 (k) -250 (on) -250 (T) 70 (o) 10 (wer)"
        " -250 (Ro) 15 (ck)] TJ",
        "[(l) -100 (o) -100 (o) -100 (se) ( ) (tr) -100 (a) -110 (ck) -100 (ing) ( ) (st) -60 "
        "(ays) ( ) (wh) -90 (ole)] TJ",
        # A space glyph followed by a wide kern, and overlapping kerns.
        "[(word) ( ) -400 (gap) ( ) (A) 120 (V) 120 (A) 80 (T) 60 (AR) ( ) (fly) 300 (ing)] TJ",
        # Character and word spacing below the split distance for letters.
        "1 Tc 4 Tw (spaced words with char spacing) Tj 0 Tc 0 Tw",
        # One word in pieces that abut, shown by separate operators.
        "(Inter) Tj (nation) Tj (al) Tj ( trade) Tj ( rules) Tj",
        # Either side of the split distance (0.13 em): 0.12 em keeps the
        # word, 0.14 em splits it and a space is put in the gap.
        "[(whole) -120 (word) ( ) (sp) -140 (lit)] TJ",
        # Character spacing opens the same gap after every glyph: past the
        # split distance the letters come apart.
        "1.4 Tc (close) Tj 1.5 Tc ( apart) Tj 0 Tc",
    ]
    for i, op in enumerate(ops):
        c._code.append("BT /F1 11 Tf 1 0 0 1 72 %d Tm %s ET" % (700 - 20 * i, op))
    c.showPage()
    c.save()

def scripts():
    c = new_canvas("scripts.pdf")
    rows = [
        [("Einstein wrote E = mc", 12, 0), ("2", 8, 5), (" in nineteen oh five", 12, 0)],
        [("Water is H", 12, 0), ("2", 8, -3), ("O at room temperature", 12, 0)],
        [("as shown earlier", 12, 0), ("3", 7, 5), (" the results hold", 12, 0)],
        [("the x", 12, 0), ("n+1", 7, -3), (" term and 10", 12, 0), ("-6", 7, 5),
         (" metres", 12, 0)],
    ]
    for i, row in enumerate(rows):
        t = c.beginText(72, 700 - 24 * i)
        for s, size, rise in row:
            t.setFont("Helvetica", size)
            t.setRise(rise)
            t.textOut(s)
        c.drawText(t)
    c.showPage()
    c.save()

def small():
    text = lines("small.txt")
    c = new_canvas("small.pdf")
    y = 700
    for size, line in zip((6, 4, 3, 2, 1), text):
        c.setFont("Helvetica", size)
        c.drawString(72, y, line)
        y -= 20
    c.showPage()
    c.save()

if __name__ == "__main__":
    columns()
    rotated()
    latin()
    kerning()
    scripts()
    small()
