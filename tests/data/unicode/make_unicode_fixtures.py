#!/usr/bin/python3
"""Writes the Unicode fixtures: cairo-pango.pdf (cairo through pango) and
reportlab-dejavu.pdf (reportlab with an embedded DejaVu TrueType font), both
showing the lines of LINES in DejaVu Sans. Run in this directory."""

import cairo
import gi

gi.require_version('Pango', '1.0')
gi.require_version('PangoCairo', '1.0')
from gi.repository import Pango, PangoCairo  # noqa: E402
from reportlab.pdfbase import pdfmetrics  # noqa: E402
from reportlab.pdfbase.ttfonts import TTFont  # noqa: E402
from reportlab.pdfgen import canvas  # noqa: E402

DEJAVU = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'
LINES = [
    'Café déjà vu, naïve façade',
    'Желтый Съешь ещё',
    'Αλφάβητο Ελληνικά',
    'Łódź Żółć “quoted” 20 €',
    'official affine flow',
]


def cairo_pango(path):
    surface = cairo.PDFSurface(path, 400, 200)
    ctx = cairo.Context(surface)
    layout = PangoCairo.create_layout(ctx)
    layout.set_font_description(Pango.FontDescription('DejaVu Sans 12'))
    layout.set_text('\n'.join(LINES), -1)
    ctx.move_to(20, 20)
    PangoCairo.show_layout(ctx, layout)
    surface.finish()


def reportlab_dejavu(path):
    pdfmetrics.registerFont(TTFont('DejaVu', DEJAVU))
    c = canvas.Canvas(path, pagesize=(400, 200), invariant=1)
    c.setFont('DejaVu', 12)
    for i, line in enumerate(LINES):
        c.drawString(20, 170 - 20 * i, line)
    c.save()


cairo_pango('cairo-pango.pdf')
reportlab_dejavu('reportlab-dejavu.pdf')
