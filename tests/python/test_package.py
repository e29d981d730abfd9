"""The Python package from the build tree: opening, the sequence of pages,
text equal to the command line's, words as named tuples whose boxes hold
their glyphs (reportlab draws known text at known places), metadata and the
exceptions.
"""

import os
import subprocess
import sys
import tempfile
import threading
import unittest

BUILD = os.environ.get("QUARLOW_BUILD_DIR", "")
SOURCE = os.environ.get("QUARLOW_SOURCE_DIR", "")
CORPUS = os.path.join(SOURCE, "..", "shared", "corpus", "real-normalized")
QUARLOW = os.path.join(BUILD, "quarlow")
SAMPLE = os.path.join(SOURCE, "samples", "sample.pdf")
sys.path.insert(0, os.path.join(BUILD, "python"))

import quarlow  # noqa: E402

try:
    from reportlab.pdfgen import canvas
    from reportlab.pdfbase import pdfmetrics
except ImportError:
    canvas = None


def cli(path, *opts):
    return subprocess.run([QUARLOW, "-q"] + list(opts) + [path, "-"], capture_output=True)


def known_text_pdf(path):
    """Words at known places: (text, font, size, x, baseline) per word,
    the last page turned by /Rotate 90 with its text drawn upright."""
    placed = [[("Hello", "Helvetica", 12, 72, 700), ("world", "Helvetica", 12, 200, 700),
               ("Bold", "Helvetica-Bold", 20, 72, 600), ("tiny", "Times-Roman", 5, 300, 100.5),
               ("Quality", "Courier", 9.5, 410, 430)],
              [("Second", "Times-Italic", 14, 100, 500)]]
    c = canvas.Canvas(path, pagesize=(612, 792))
    for words in placed:
        for text, font, size, x, y in words:
            c.setFont(font, size)
            c.drawString(x, y, text)
        c.showPage()
    c.save()
    return placed


class Package(unittest.TestCase):
    def test_open_sequence_and_context(self):
        with open(SAMPLE, "rb") as f:
            data = f.read()
        import pathlib
        for source in [SAMPLE, pathlib.Path(SAMPLE), data, bytearray(data)]:
            with quarlow.open(source) as doc:
                self.assertEqual(len(doc), 1)
                self.assertEqual(doc[0].number, 1)
                self.assertEqual(doc[-1].number, 1)
                self.assertEqual([p.number for p in doc], [1])
                self.assertEqual([p.number for p in doc[0:5]], [1])
                with self.assertRaises(IndexError):
                    doc[1]
                self.assertEqual((doc[0].width, doc[0].height, doc[0].rotation), (595, 842, 0))
            self.assertTrue(doc.closed)
            with self.assertRaises(ValueError):
                doc[0].text()

    def test_text_is_the_command_lines(self):
        cases = [("layout", []), ("raw", ["-raw"]), ("columns", ["-columns"])]
        sets = [("utf-8", "-utf8", "utf-8"), ("latin-1", None, "latin-1"),
                ("latin-2", "-latin2", "iso8859-2"), ("ascii", "-ascii7", "ascii")]
        with quarlow.open(SAMPLE) as doc:
            for mode, opts in cases:
                for charset, opt, codec in sets:
                    r = cli(SAMPLE, *(opts + ([opt] if opt else [])))
                    self.assertEqual(doc.text(mode, charset),
                                     r.stdout.decode(codec, errors="replace"), (mode, charset))
            with self.assertRaises(ValueError):
                doc[0].text(mode="sideways")
            with self.assertRaises(ValueError):
                doc[0].text(charset="ebcdic")

    def test_corpus_sample_text_is_the_command_lines(self):
        # Every 12th file: the bench script checks them all.
        files = sorted(os.path.join(d, f) for d, _, fs in os.walk(CORPUS) for f in fs
                       if f.lower().endswith(".pdf"))
        if not files:
            self.skipTest("no corpus at %s" % CORPUS)
        checked = 0
        for path in files[::12]:
            r = cli(path, "-utf8")
            if r.returncode != 0:
                with self.assertRaises(quarlow.Error, msg=path):
                    quarlow.open(path)
                continue
            with quarlow.open(path) as doc:
                self.assertEqual(doc.text(), r.stdout.decode("utf-8", errors="replace"), path)
                checked += 1
        self.assertGreater(checked, 10)

    def test_words_hold_their_glyphs(self):
        if canvas is None:
            self.skipTest("no reportlab")
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "known.pdf")
            placed = known_text_pdf(path)
            with quarlow.open(path) as doc:
                for page, words in zip(doc, placed):
                    got = page.words()
                    self.assertEqual([w.text for w in got], [w[0] for w in sorted(
                        words, key=lambda w: (-w[4], w[3]))])
                    for w in got:
                        text, font, size, x, y = next(p for p in words if p[0] == w.text)
                        self.assertIsInstance(w, quarlow.Word)
                        self.assertEqual(w.page, page.number)
                        self.assertEqual((w.font, w.size, w.direction), (font, size, "ltr"))
                        face = pdfmetrics.getFont(font).face
                        width = pdfmetrics.stringWidth(text, font, size)
                        # Every glyph's ink: from the origin to the advance,
                        # from the lowest descender to the highest ascender.
                        self.assertAlmostEqual(w.x0, x, delta=0.5)
                        self.assertAlmostEqual(w.x1, x + width, delta=0.5)
                        self.assertLessEqual(w.y0, y + face.descent * size / 1000 + 0.5)
                        self.assertGreaterEqual(w.y1, y + face.ascent * size / 1000 - 0.5)
                        # ... and not much more: the line's height.
                        self.assertLess(w.y1 - w.y0, 1.35 * size)
                        tl = next(t for t in page.words(top_left=True) if t.text == w.text)
                        self.assertAlmostEqual(tl.y0, 792 - w.y1, places=6)
                        self.assertAlmostEqual(tl.y1, 792 - w.y0, places=6)

    def test_metadata_and_errors(self):
        with quarlow.open(SAMPLE) as doc:
            meta = doc.metadata
            self.assertEqual(meta["Title"], "Enscript Output")
            self.assertEqual(meta["Producer"], "GPL Ghostscript 10.00.0")
            self.assertEqual(meta["xmp"], b"")
            self.assertFalse(doc.is_encrypted)
        self.assertTrue(issubclass(quarlow.PasswordError, quarlow.Error))
        self.assertTrue(issubclass(quarlow.PDFError, quarlow.Error))
        with self.assertRaises(quarlow.PDFError):
            quarlow.open(b"no PDF here")
        with self.assertRaises(quarlow.PDFError):
            quarlow.open(os.path.join(SOURCE, "no-such-file.pdf"))
        if not os.path.exists("/usr/bin/qpdf"):
            return
        with tempfile.TemporaryDirectory() as tmp:
            enc = os.path.join(tmp, "enc.pdf")
            subprocess.run(["qpdf", "--encrypt", "pässword", "owner", "256", "--", SAMPLE, enc],
                           check=True)
            for wrong in [None, "", "nope", b"p\xe4ssword"]:
                with self.assertRaises(quarlow.PasswordError):
                    quarlow.open(enc, password=wrong)
            for right in ["pässword", "pässword".encode(), "owner"]:
                with quarlow.open(enc, password=right) as doc:
                    self.assertTrue(doc.is_encrypted)
                    self.assertEqual(doc.text(), quarlow.open(SAMPLE).text())

    def test_threads_convert_documents_at_once(self):
        # Each thread its own document; every thread gets the text alone.
        want = quarlow.open(SAMPLE).text()
        results = []

        def work():
            with quarlow.open(SAMPLE) as doc:
                results.append([doc.text() for _ in range(5)])
        threads = [threading.Thread(target=work) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(results, [[want] * 5] * 4)


if __name__ == "__main__":
    if not (BUILD and SOURCE):
        sys.exit("run through ctest: QUARLOW_BUILD_DIR and QUARLOW_SOURCE_DIR")
    unittest.main()
