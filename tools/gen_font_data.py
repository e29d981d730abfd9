#!/usr/bin/python3
"""Reduce the published font tables to the facts quarlow's generators need.

Reads the shared reference data (AFM metrics of the 14 standard fonts, the
five standard encodings, the CFF strings, charsets and Expert encoding) and
writes compact files under tools/data/:

  encodings.txt  ENCODING<TAB>POSITION<TAB>GLYPH  (positions past 255 hold the
                 glyphs a font's metrics list without a code)
  widths.txt     FONT<TAB>GLYPH<TAB>WIDTH         (only glyphs the encoding
                 tables give a position)
  cff.txt        STRING/CHARSET/EXPERT records of the compact font format

Usage: tools/gen_font_data.py [DATA_DIR]   (default: ../shared/data from the project root)
Then run tools/gen_font_tables.py to turn tools/data/ into C++ tables.
"""

import os
import sys

FONTS = [
    "Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique",
    "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
    "Symbol", "Times-Bold", "Times-BoldItalic", "Times-Italic", "Times-Roman",
    "ZapfDingbats",
]

# encoding -> (code file, AFM whose unencoded glyphs follow code 255, or None)
ENCODINGS = [
    ("standard", "StandardEncoding.txt", "Helvetica"),
    ("symbol", "SymbolEncoding.txt", "Symbol"),
    ("zapfDingbats", "ZapfDingbatsEncoding.txt", "ZapfDingbats"),
    ("macRoman", "MacRomanEncoding.txt", None),
    ("winAnsi", "WinAnsiEncoding.txt", None),
]

FONT_ENCODING = {"Symbol": "symbol", "ZapfDingbats": "zapfDingbats"}

# WinAnsiEncoding as PDF 1.4 and later define it: the three codes the shared
# file keeps as bullets (the PDF 1.3 table) carry the Euro and the two z-carons,
# as the ghostscript table the file was taken from does and as Windows-1252
# places them. Files of any age that use these codes mean these characters.
WIN_ANSI_LATER = {128: "Euro", 142: "Zcaron", 158: "zcaron"}


def rows(path):
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                yield line.split("\t")


def read_afm(path):
    """glyph -> (code, width)"""
    glyphs = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            if not line.startswith("C "):
                continue
            fields = {}
            for part in line.split(";"):
                words = part.split()
                if len(words) >= 2:
                    fields[words[0]] = words[1]
            glyphs[fields["N"]] = (int(fields["C"]), int(fields["WX"]))
    return glyphs


def main():
    if len(sys.argv) > 2:
        sys.exit("usage: gen_font_data.py [DATA_DIR]")
    tools = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) == 2 else os.path.join(tools, "..", "..", "shared", "data")
    out = os.path.join(tools, "data")
    afms = {f: read_afm(os.path.join(src, "afm", f + ".afm")) for f in FONTS}

    tables = {}
    for enc, fname, extra_afm in ENCODINGS:
        table = {}
        for code, name in rows(os.path.join(src, "encodings", fname)):
            table[int(code)] = name
        if extra_afm:
            # Glyphs without a code get positions after 255 in byte order,
            # so every glyph of the font has a width slot.
            extra = sorted(n for n, (c, _) in afms[extra_afm].items() if c < 0)
            for i, name in enumerate(extra):
                table[256 + i] = name
        if enc == "winAnsi":
            for code, name in WIN_ANSI_LATER.items():
                if table.get(code) != "bullet":
                    sys.exit("WinAnsiEncoding.txt: code %d is not bullet" % code)
                table[code] = name
        tables[enc] = table

    with open(os.path.join(out, "encodings.txt"), "w") as f:
        f.write("# Glyph names of the five standard encodings, by table position.\n")
        f.write("# Format: ENCODING<TAB>POSITION<TAB>GLYPH. Positions 0-255 are codes; higher\n")
        f.write("# positions list the glyphs a font's metrics carry without a code (byte order).\n")
        f.write("# Made by tools/gen_font_data.py from the published tables: StandardEncoding,\n")
        f.write("# MacRomanEncoding and WinAnsiEncoding (PDF Reference appendix D, as evaluated by\n")
        f.write("# ghostscript 10.0.0; WinAnsi 128/142/158 are Euro, Zcaron, zcaron as in PDF 1.4\n")
        f.write("# and later, where the shared file keeps the PDF 1.3 bullets), Symbol and\n")
        f.write("# ZapfDingbats from the C fields of Adobe's AFM files (texlive-fonts-recommended\n")
        f.write("# 2022.20230122-3); positions past 255 from the unencoded glyphs of Helvetica.afm,\n")
        f.write("# Symbol.afm and ZapfDingbats.afm.\n")
        for enc, _, _ in ENCODINGS:
            for pos in sorted(tables[enc]):
                f.write("%s\t%d\t%s\n" % (enc, pos, tables[enc][pos]))

    with open(os.path.join(out, "widths.txt"), "w") as f:
        f.write("# Advance widths (1/1000 em) of the 14 standard fonts.\n")
        f.write("# Format: FONT<TAB>GLYPH<TAB>WIDTH, only glyphs that the font's encoding table in\n")
        f.write("# encodings.txt places (the 32 further Courier glyphs are left out).\n")
        f.write("# Made by tools/gen_font_data.py from Adobe's AFM files of 1989-1991 as shipped\n")
        f.write("# in texlive-fonts-recommended 2022.20230122-3 (texmf-dist/fonts/afm/adobe/).\n")
        f.write("# Copyright (c) 1985-1991 Adobe Systems Incorporated (the files' notice).\n")
        for font in FONTS:
            enc = tables[FONT_ENCODING.get(font, "standard")]
            names = sorted(set(enc.values()))
            for name in names:
                if name not in afms[font]:
                    sys.exit("%s lacks %s" % (font, name))
                f.write("%s\t%s\t%d\n" % (font, name, afms[font][name][1]))

    with open(os.path.join(out, "cff.txt"), "w") as f:
        f.write("# Compact font format tables (Adobe Technical Note 5176, appendices A-C).\n")
        f.write("# STRING<TAB>SID<TAB>TEXT: the 391 standard strings.\n")
        f.write("# CHARSET<TAB>NAME<TAB>GLYPH<TAB>SID: predefined charsets ISOAdobe, Expert, ExpertSubset.\n")
        f.write("# EXPERT<TAB>CODE<TAB>SID: predefined Expert encoding (other codes SID 0).\n")
        f.write("# Made by tools/gen_font_data.py from python3-fonttools 4.38.0 (strings,\n")
        f.write("# charsets; MIT) and ghostscript 10.0.0's ExpertEncoding resource (names).\n")
        strings = {}
        for sid, text in rows(os.path.join(src, "cff", "StandardStrings.txt")):
            strings[int(sid)] = text
            f.write("STRING\t%s\t%s\n" % (sid, text))
        for cs in ("ISOAdobe", "Expert", "ExpertSubset"):
            for glyph, sid, name in rows(os.path.join(src, "cff", cs + "Charset.txt")):
                if strings[int(sid)] != name:
                    sys.exit("charset %s: SID %s is not %s" % (cs, sid, name))
                f.write("CHARSET\t%s\t%s\t%s\n" % (cs, glyph, sid))
        for code, sid, name in rows(os.path.join(src, "cff", "ExpertEncoding.txt")):
            if strings[int(sid)] != name:
                sys.exit("Expert encoding: SID %s is not %s" % (sid, name))
            f.write("EXPERT\t%s\t%s\n" % (code, sid))


if __name__ == "__main__":
    main()
