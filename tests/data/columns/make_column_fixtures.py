#!/usr/bin/python3
"""Remakes the source texts and the reportlab fixture of this directory (run it here).

The texts are sentences drawn from a fixed vocabulary with a fixed seed, so the
files come out the same every time and the words of one column rarely repeat
the neighbouring column's in order. The groff and enscript fixtures are made
from the texts by the commands in README.md. Needs python3-reportlab; the PDFs
are committed, so tests never run this.
"""

import random

WORDS = """
abbey acorn amber anchor apple arch archer autumn badger banner barley basket
beacon beech bell birch blossom bramble breeze brook bucket cabin candle canyon
carpet castle cedar chapel cherry chimney cinder clover cobble comet copper
coral cottage crane creek crystal dagger daisy dawn delta desert dove dragon
drum dune eagle echo elm ember falcon feather fern ferry fiddle finch flint
forest fountain fox garden garnet glacier goblet granite grove gull hammer
harbour harp hawk hazel heather hedge heron hill hollow honey island ivory ivy
jasper kettle lantern larch lark lemon lily linen lodge maple marble meadow
mill mirror moss moth needle nettle oak oasis orchard otter owl paddle pebble
pepper pine plum pond poppy quarry quill raven reed ridge river robin rose
saddle sage salmon sand satchel shell shore silver slate sparrow spruce stone
storm swallow thistle thorn thunder timber torch tower trout tulip valley
velvet village violet walnut willow window winter wren yarrow
""".split()
VERBS = """
guards follows crosses remembers carries finds watches keeps gathers shelters
mends paints sings builds tends lights hides greets reaches circles
""".split()

def sentence(rng):
    n = rng.randint(5, 11)
    ws = [rng.choice(WORDS) for _ in range(n)]
    ws.insert(rng.randint(1, n - 2), rng.choice(VERBS))
    return " ".join(ws).capitalize() + "."

def paragraph(rng, sentences):
    return " ".join(sentence(rng) for _ in range(sentences))

def write_text(name, seed, title, paragraphs, sentences):
    rng = random.Random(seed)
    paras = [paragraph(rng, sentences) for _ in range(paragraphs)]
    with open(name, "w") as f:
        f.write(title + "\n\n" + "\n\n".join(paras) + "\n")
    return title, paras

def groff_source():
    title, paras = write_text("groff-article.txt", 27, "Notes on the Northern Shore", 9, 6)
    with open("groff-article.ms", "w") as f:
        # One page of 7.5 inches: the second page holds the rest of the right column.
        f.write(".pl 7.5i\n.nr HY 0\n.nr PS 10\n.nr VS 12\n.TL\n%s\n.2C\n" % title)
        for p in paras:
            f.write(".PP\n%s\n" % p)

def reportlab_fixture():
    from reportlab.lib.styles import ParagraphStyle
    from reportlab.pdfgen import canvas
    from reportlab.platypus import BaseDocTemplate, Frame, FrameBreak, PageTemplate, Paragraph

    title, paras = write_text("reportlab-article.txt", 28, "Letters from the Valley Mill", 15, 5)
    footer = paras.pop()
    w, h = 612, 792
    frames = [
        Frame(54, 700, w - 108, 50, id="title"),
        Frame(54, 120, (w - 108 - 18) / 2, 570, id="left"),
        Frame(54 + (w - 108 + 18) / 2, 120, (w - 108 - 18) / 2, 570, id="right"),
        Frame(54, 40, w - 108, 70, id="footer"),
    ]
    doc = BaseDocTemplate("reportlab-article.pdf", pagesize=(w, h), invariant=1,
                          pageCompression=0)
    doc.addPageTemplates([PageTemplate(frames=frames)])
    head = ParagraphStyle("head", fontName="Helvetica-Bold", fontSize=16, leading=20,
                          alignment=1)
    body = ParagraphStyle("body", fontName="Times-Roman", fontSize=10, leading=12,
                          alignment=4, spaceAfter=6)
    foot = ParagraphStyle("foot", fontName="Helvetica", fontSize=8, leading=10)
    story = [Paragraph(title, head), FrameBreak()]
    story += [Paragraph(p, body) for p in paras]
    # The body is sized to end inside the right frame; the footer text goes below.
    story += [FrameBreak(), Paragraph(footer, foot)]
    # PDF 1.3 like the other fixtures: the page templates ask for 1.4 (for
    # transparency they do not use here).
    def canvasmaker(*a, **k):
        c = canvas.Canvas(*a, **k)
        c._doc.ensureMinPdfVersion = lambda *keys: None
        return c
    doc.build(story, canvasmaker=canvasmaker)

def enscript_source():
    import textwrap
    title, paras = write_text("enscript-article.txt", 29, "Field notes", 6, 4)
    lines = [title, ""]
    for p in paras:
        lines += textwrap.wrap(p, 60) + [""]
    with open("enscript-article.txt", "w") as f:
        f.write("\n".join(lines))

if __name__ == "__main__":
    groff_source()
    reportlab_fixture()
    enscript_source()
