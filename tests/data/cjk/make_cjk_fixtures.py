#!/usr/bin/python3
"""Writes the CID-keyed font fixtures of this folder (see README.md for the exact commands).

reportlab: its CID fonts with predefined Unicode CMaps, no font embedded (one per Adobe
collection, and a vertical page). cairo through pango: embedded Identity-H subsets of the
CJK system fonts with ToUnicode; a copy of each without ToUnicode.
Usage: make_cjk_fixtures.py [OUTDIR]
"""
import os
import re
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))

TEXTS = {
    'ja': '日本語のテキスト',
    'zh-hans': '简体中文文本',
    'zh-hant': '繁體中文文字',
    'ko': '한국어 텍스트',
}


def reportlab_fixtures():
    from reportlab.pdfgen import canvas
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.cidfonts import UnicodeCIDFont
    fonts = [('HeiseiMin-W3', 'ja'), ('STSong-Light', 'zh-hans'), ('MSung-Light', 'zh-hant'),
             ('HYSMyeongJo-Medium', 'ko')]
    for face, lang in fonts:
        pdfmetrics.registerFont(UnicodeCIDFont(face))
        c = canvas.Canvas(os.path.join(OUT, 'reportlab-%s.pdf' % lang), pageCompression=0,
                          invariant=1)
        c.setFont(face, 14)
        c.drawString(72, 720, TEXTS[lang])
        c.drawString(72, 690, 'ABC ' + TEXTS[lang][:2] + ' 123')
        c.save()
    # Vertical writing: two columns, right to left.
    pdfmetrics.registerFont(UnicodeCIDFont('HeiseiMin-W3', isVertical=True))
    c = canvas.Canvas(os.path.join(OUT, 'reportlab-ja-vertical.pdf'), pageCompression=0,
                      invariant=1)
    c.setFont('HeiseiMin-W3', 20)
    c.drawString(400, 720, '縦書きの一行目')
    c.drawString(370, 720, '二行目です')
    c.setFont('Helvetica', 12)
    c.drawString(72, 760, 'Horizontal heading')
    c.save()


def cairo_fixtures():
    import gi
    gi.require_version('Pango', '1.0')
    gi.require_version('PangoCairo', '1.0')
    import cairo
    from gi.repository import Pango, PangoCairo
    fonts = [('IPAGothic', 'ja'), ('WenQuanYi Micro Hei', 'zh-hans'), ('NanumGothic', 'ko')]
    for family, lang in fonts:
        path = os.path.join(OUT, 'cairo-%s.pdf' % lang)
        surface = cairo.PDFSurface(path, 400, 200)
        surface.set_metadata(cairo.PDF_METADATA_CREATE_DATE, '2020-01-01T00:00:00Z')
        ctx = cairo.Context(surface)
        ctx.move_to(20, 20)
        layout = PangoCairo.create_layout(ctx)
        layout.set_font_description(Pango.FontDescription('%s 14' % family))
        layout.set_text(TEXTS[lang] + '\nABC ' + TEXTS[lang][:2], -1)
        PangoCairo.show_layout(ctx, layout)
        surface.finish()
        strip_to_unicode(path, os.path.join(OUT, 'cairo-%s-no-tounicode.pdf' % lang))


def strip_to_unicode(src, dst):
    """Blanks every /ToUnicode entry (same length, so the offsets stay right)."""
    with open(src, 'rb') as f:
        data = f.read()
    data, n = re.subn(rb'/ToUnicode \d+ \d+ R', lambda m: b' ' * len(m.group(0)), data)
    if n == 0:
        sys.exit('no ToUnicode entry in %s' % src)
    with open(dst, 'wb') as f:
        f.write(data)


reportlab_fixtures()
cairo_fixtures()
