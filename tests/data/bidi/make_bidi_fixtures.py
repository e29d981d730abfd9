#!/usr/bin/python3
"""Writes the right-to-left fixtures of this folder (see README.md for the exact commands).

cairo through pango with DejaVu Sans: Hebrew and Arabic lines, shaped and drawn in visual
order, with Latin words and digits among them, an English line with a Hebrew word, lines
with vowel points and harakat (marks drawn as glyphs of their own) and with parentheses.
reportlab with DejaVu Sans embedded: a Hebrew line given to it in visual order, as
programs without a shaping engine draw it.
Usage: make_bidi_fixtures.py [OUTDIR]
"""
import os
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))

LINES = [
    'שלום עולם',
    'מחיר iPhone 15 הוא 999 ש״ח',
    'The word שלום means peace',
    'مرحبا بالعالم',
    'السعر 12.5 دينار',
    'حَبِيبِي',
    'שָׁלוֹם עוֹלָם',
    'كتاب (جديد) 2024',
]


def cairo_fixture():
    import gi
    gi.require_version('Pango', '1.0')
    gi.require_version('PangoCairo', '1.0')
    import cairo
    from gi.repository import Pango, PangoCairo
    path = os.path.join(OUT, 'cairo-bidi.pdf')
    surface = cairo.PDFSurface(path, 400, 400)
    surface.set_metadata(cairo.PDF_METADATA_CREATE_DATE, '2020-01-01T00:00:00Z')
    ctx = cairo.Context(surface)
    y = 20
    for line in LINES:
        ctx.move_to(20, y)
        layout = PangoCairo.create_layout(ctx)
        layout.set_font_description(Pango.FontDescription('DejaVu Sans 14'))
        layout.set_text(line, -1)
        PangoCairo.show_layout(ctx, layout)
        y += 30
    surface.finish()


def reportlab_fixture():
    from reportlab.pdfgen import canvas
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    pdfmetrics.registerFont(TTFont('DejaVu', '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'))
    c = canvas.Canvas(os.path.join(OUT, 'reportlab-bidi.pdf'), pageCompression=0, invariant=1)
    c.setFont('DejaVu', 14)
    # Visual order: the words reversed letter by letter, the line right to left.
    c.drawString(72, 720, 'םלוע םולש')
    c.drawString(72, 690, 'Hello')
    c.save()


cairo_fixture()
reportlab_fixture()
