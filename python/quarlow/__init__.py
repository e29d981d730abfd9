"""quarlow: the text of PDF files, and their words with boxes.

    import quarlow
    with quarlow.open("paper.pdf") as doc:
        for page in doc:
            print(page.text(mode="columns"))
            for w in page.words():
                print(w.text, w.x0, w.y0, w.x1, w.y1, w.font, w.size, w.direction)

A page's text is what the command line writes for it (its end of page
included), so "".join(page.text() for page in doc) is the command line's
output decoded. Words are in the page's user space (points, y upward);
page.words(top_left=True) gives boxes from the page's top-left corner as
shown (y downward). Converting a page releases the GIL: threads that work on
different documents run at once (a document is used by one thread at a time).
"""

import collections
import os

from ._quarlow import Error, PasswordError, PDFError
from . import _quarlow

__all__ = ["open", "Document", "Page", "Word", "Error", "PasswordError", "PDFError"]

Word = collections.namedtuple("Word", "page x0 y0 x1 y1 text font size direction")
Word.__doc__ = ("A word: its page (from 1), box, text, font name, font size on the page "
                "and the direction its glyphs advance in ('ltr', 'rtl', 'ttb', 'btt').")

_CODECS = {"utf-8": "utf-8", "latin-1": "latin-1", "ascii": "ascii",
           "latin-2": "iso8859-2", "latin-5": "iso8859-9"}


def _decode(b, codec="utf-8"):
    return b.decode(codec, errors="replace")


class Page:
    """A page of an open document."""

    def __init__(self, doc, number):
        self._doc = doc
        self.number = number
        self.width, self.height, self.rotation = doc._core.page_geometry(number)

    def text(self, mode="layout", charset="utf-8"):
        """The page's text in mode "layout", "raw" or "columns", in charset
        "utf-8", "latin-1", "ascii", "latin-2" or "latin-5"."""
        if charset not in _CODECS:
            raise ValueError("charset must be one of %s" % ", ".join(_CODECS))
        return _decode(self._doc._core.page_text(self.number, mode, charset), _CODECS[charset])

    def words(self, mode="layout", top_left=False):
        """The page's words, in the order of mode, as Word tuples."""
        return [Word(p, x0, y0, x1, y1, _decode(t), _decode(f), s, d)
                for p, x0, y0, x1, y1, t, f, s, d in
                self._doc._core.page_words(self.number, mode, top_left)]

    def __repr__(self):
        return "<quarlow.Page %d of %r>" % (self.number, self._doc)


class Document:
    """An open PDF document: a sequence of its pages and a context manager."""

    def __init__(self, core, name):
        self._core = core
        self.name = name

    def __len__(self):
        return self._core.page_count()

    def __getitem__(self, i):
        if isinstance(i, slice):
            return [self[j] for j in range(*i.indices(len(self)))]
        n = len(self)
        if i < 0:
            i += n
        if not 0 <= i < n:
            raise IndexError("page index out of range")
        return Page(self, i + 1)

    def __iter__(self):
        for i in range(len(self)):
            yield Page(self, i + 1)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        self._core.close()

    @property
    def closed(self):
        return self._core.closed

    @property
    def metadata(self):
        """The Info dictionary's string and name entries, and "xmp": the XMP
        packet as bytes (b"" when there is none)."""
        meta = {_decode(k): _decode(v) for k, v in self._core.info()}
        meta["xmp"] = self._core.xmp()
        return meta

    @property
    def messages(self):
        """What the reader reported about the document so far (damage,
        repairs), one line each; nothing is printed."""
        return [_decode(m) for m in self._core.messages()]

    @property
    def pdf_version(self):
        return self._core.pdf_version()

    @property
    def is_encrypted(self):
        return self._core.is_encrypted()

    def text(self, mode="layout", charset="utf-8"):
        """The whole document's text, as the command line writes it."""
        return "".join(page.text(mode, charset) for page in self)

    def __repr__(self):
        return "<quarlow.Document %s>" % self.name


def open(source, password=None):
    """Opens a PDF document from a path (str or os.PathLike) or from bytes.
    The password opens an encrypted document as owner or as user password.
    Raises PDFError for what is not a usable PDF file, PasswordError when the
    password does not open it."""
    pw = password or b""
    if isinstance(pw, str):
        pw = pw.encode("utf-8")
    if isinstance(source, (bytes, bytearray, memoryview)):
        core = _quarlow.Document.open_bytes(bytes(source), pw, pw)
        return Document(core, "<%d bytes>" % len(source))
    path = os.fspath(source)
    core = _quarlow.Document.open_path(os.fsencode(path), pw, pw)
    return Document(core, repr(path))
