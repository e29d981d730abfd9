// quarlow::Document and Page: a thin layer over PDFDoc and the text device
// that turns the reader's status flags into exceptions and its strings into
// plain values.
#include "quarlow/quarlow.h"

#include <algorithm>
#include <string>
#include "api/PageWords.h"
#include "document/PDFDoc.h"
#include "stream/Stream.h"
#include "support/Error.h"
#include "support/GString.h"
#include "syntax/Object.h"

namespace quarlow {

// Keeps a document's diagnostics for messages() instead of printing them.
class MessageSink : public ErrorSink {
public:
  // The file is never written: emit keeps what would be printed.
  MessageSink() : ErrorSink(stderr) {}
  std::vector<std::string> lines;

protected:
  void emit(FileOffset pos, const char *msg) override {
    // Once the cap is reached, later messages are dropped and the earliest stay, so lines[0] is
    // still the first one reported, which openDoc quotes in its exception.
    if (lines.size() < Document::maxMessages) {
      // A negative position means none is known. Position 120 gives "Error (120): " before the
      // text, position -1 only "Error: ".
      lines.push_back(
          (pos >= 0 ? "Error (" + std::to_string(pos) + "): " : std::string("Error: ")) + msg);
    }
  }
  void emitNote(const char *line) override {
    if (lines.size() < Document::maxMessages) {
      lines.push_back(line);
    }
  }
};

// What a Document owns and its Pages point to. The destructor's body runs before the members are
// destroyed, so the bytes and the sink still exist while the PDFDoc is being deleted.
struct DocumentImpl {
  std::string data; // the bytes of a document opened from memory
  MessageSink sink;
  PDFDoc *doc = nullptr;
  ~DocumentImpl() {
    ErrorScope scope(&sink);
    delete doc;
  }
};

namespace {
// Each call reports to its document's own sink, whichever thread makes it.
struct Use {
  ErrorScope scope;
  explicit Use(DocumentImpl *d) : scope(&d->sink) {}
};

// Runs f, turning the reader's out-of-memory exception into the library's.
template <class F> auto guarded(F f) -> decltype(f()) {
  // Only std::bad_alloc is translated; any other exception passes through unchanged.
  try {
    return f();
  } catch (const std::bad_alloc &) {
    throw Error("Out of memory");
  }
}
} // namespace

// An empty password becomes null, so an empty one and none at all are the same to PDFDoc.
static std::unique_ptr<GString> passwordOrNull(const std::string &p) {
  return std::unique_ptr<GString>(p.empty() ? nullptr : new GString(p.data(), (int)p.size()));
}

// Opens the document over the stream (or the file) and throws unless it
// is usable.
static std::unique_ptr<DocumentImpl> openDoc(std::unique_ptr<DocumentImpl> impl,
                                             const std::string *path, const Passwords &passwords) {
  std::unique_ptr<GString> user = passwordOrNull(passwords.user);
  std::unique_ptr<GString> owner = passwordOrNull(passwords.owner);
  guarded([&] {
    if (path) {
      impl->doc = new PDFDoc(new GString(path->data(), (int)path->size()), user.get(), owner.get(),
                             &impl->sink);
    } else {
      // The stream is given a pointer into impl->data. That string lives in the heap-allocated
      // impl, so handing the unique_ptr on later leaves the bytes where they are.
      Object nullObj;
      nullObj.initNull();
      impl->doc = new PDFDoc(
          new BufferStream(impl->data.data(), 0, (FileOffset)impl->data.size(), &nullObj),
          user.get(), owner.get(), &impl->sink);
    }
    return 0;
  });
  PDFDoc *doc = impl->doc;
  // Throwing from here destroys impl, and the failed PDFDoc with it.
  if (!doc->isOk()) {
    // The first message says why (the file is missing, the password wrong).
    std::string where = path ? "'" + *path + "'" : std::string("the document in memory");
    std::string why = impl->sink.lines.empty() ? "" : ": " + impl->sink.lines[0];
    // The XRef pointer is tested before use. For an encrypted document any failure to open is
    // reported as a PasswordError, with the first message added as the reason.
    if (doc->getXRef() && doc->getXRef()->isEncrypted()) {
      throw PasswordError("Incorrect password for " + where + why);
    }
    throw PDFError("Couldn't open " + where + why);
  }
  return impl;
}

Document Document::open(const std::string &path, const Passwords &passwords) {
  return Document(openDoc(std::unique_ptr<DocumentImpl>(new DocumentImpl), &path, passwords));
}

Document Document::openMemory(std::string data, const Passwords &passwords) {
  std::unique_ptr<DocumentImpl> impl(new DocumentImpl);
  // The bytes must be in their final place before openDoc builds a stream over them.
  impl->data = std::move(data);
  return Document(openDoc(std::move(impl), nullptr, passwords));
}

Document Document::openMemory(const void *data, std::size_t size, const Passwords &passwords) {
  // Copies the caller's bytes, so the buffer may be released as soon as this returns.
  return openMemory(std::string((const char *)data, size), passwords);
}

Document::Document(std::unique_ptr<DocumentImpl> implA) : impl(std::move(implA)) {}
// The moves and the destructor are defined here because deleting the impl needs the complete
// DocumentImpl. A move passes on the same impl, so Pages already handed out stay valid.
Document::Document(Document &&other) noexcept = default;
Document &Document::operator=(Document &&other) noexcept = default;
Document::~Document() = default;

int Document::pageCount() const { return impl->doc->getNumPages(); }

Page Document::page(int n) {
  // Pages count from 1, so a document without pages rejects every number.
  if (n < 1 || n > pageCount()) {
    throw std::out_of_range("No page " + std::to_string(n) + " in a document of " +
                            std::to_string(pageCount()) + " pages");
  }
  // The Page gets a bare pointer to the impl and must not be used after the impl is destroyed.
  return Page(impl.get(), n);
}

double Document::pdfVersion() const { return impl->doc->getPDFVersion(); }
bool Document::isEncrypted() const { return impl->doc->isEncrypted(); }

// Appends one code point in one to four bytes: 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
// Surrogates are not checked here; textString keeps them out.
static void appendUTF8(std::string &s, unsigned c) {
  if (c < 0x80) {
    s += (char)c;
  } else if (c < 0x800) {
    s += (char)(0xc0 | (c >> 6));
    s += (char)(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    s += (char)(0xe0 | (c >> 12));
    s += (char)(0x80 | ((c >> 6) & 0x3f));
    s += (char)(0x80 | (c & 0x3f));
  } else {
    s += (char)(0xf0 | (c >> 18));
    s += (char)(0x80 | ((c >> 12) & 0x3f));
    s += (char)(0x80 | ((c >> 6) & 0x3f));
    s += (char)(0x80 | (c & 0x3f));
  }
}

static const unsigned replacementChar = 0xfffd;

// A text string as UTF-8: UTF-16BE after its byte-order mark (unpaired
// surrogates replaced); otherwise the document's 8-bit text encoding, which
// agrees with Latin-1 on printable ASCII and on 0xA1 to 0xFF but for 0xAD.
static std::string textString(const GString *g) {
  const unsigned char *p = (const unsigned char *)g->getCString();
  int n = g->getLength();
  std::string s;
  if (n >= 2 && p[0] == 0xfe && p[1] == 0xff) {
    // Stops before an odd last byte, which is dropped.
    for (int i = 2; i + 1 < n; i += 2) {
      unsigned u = (p[i] << 8) | p[i + 1];
      if (u >= 0xd800 && u < 0xdc00 && i + 3 < n) {
        unsigned v = (p[i + 2] << 8) | p[i + 3];
        if (v >= 0xdc00 && v < 0xe000) {
          // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          appendUTF8(s, 0x10000 + ((u - 0xd800) << 10) + (v - 0xdc00));
          // Together with the loop's own step this passes both halves of the pair. When the second
          // unit is no low surrogate, only the first is consumed and the second is decoded in its
          // own right.
          i += 2;
          continue;
        }
      }
      appendUTF8(s, u >= 0xd800 && u < 0xe000 ? replacementChar : u);
    }
    return s;
  }
  for (int i = 0; i < n; ++i) {
    unsigned c = p[i];
    // Other control characters, 0x7F to 0xA0 and 0xAD become U+FFFD rather than a wrong letter.
    GBool same =
        (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n' || c == '\r' || (c >= 0xa1 && c != 0xad);
    appendUTF8(s, same ? c : replacementChar);
  }
  return s;
}

static std::map<std::string, std::string> infoOf(DocumentImpl *impl);
static std::string xmpOf(DocumentImpl *impl);

std::map<std::string, std::string> Document::info() const {
  return guarded([this] { return infoOf(impl.get()); });
}

static std::map<std::string, std::string> infoOf(DocumentImpl *impl) {
  Use use(impl);
  std::map<std::string, std::string> entries;
  Object info;
  impl->doc->getDocInfo(&info);
  if (info.isDict()) {
    for (int i = 0; i < info.dictGetLength(); ++i) {
      Object val;
      info.dictGetVal(i, &val);
      // Strings are converted to UTF-8, names are copied byte for byte, and values of other types
      // are left out. Either way the text is copied into the map before val is freed.
      if (val.isString()) {
        entries[info.dictGetKey(i)] = textString(val.getString());
      } else if (val.isName()) {
        entries[info.dictGetKey(i)] = val.getName();
      }
      val.free();
    }
  }
  info.free();
  return entries;
}

std::string Document::xmp() const {
  return guarded([this] { return xmpOf(impl.get()); });
}

static std::string xmpOf(DocumentImpl *impl) {
  Use use(impl);
  std::string packet;
  Object catalog, meta;
  impl->doc->getXRef()->getCatalog(&catalog);
  if (catalog.isDict()) {
    catalog.dictLookup("Metadata", &meta);
    if (meta.isStream()) {
      Stream *str = meta.getStream();
      str->reset();
      unsigned char buf[4096];
      int n;
      // The size is tested first, so a full packet reads no further block and the subtraction
      // below cannot wrap. With room for 1000 bytes, a block of 4096 adds only its first 1000.
      while (packet.size() < Document::maxXmpBytes &&
             (n = str->getBlock(buf, (int)sizeof(buf))) > 0) {
        packet.append((const char *)buf,
                      std::min((size_t)n, Document::maxXmpBytes - packet.size()));
      }
    }
    meta.free();
  }
  catalog.free();
  return packet;
}

// Returns a copy of what has been gathered since opening, including messages from later calls on
// the document and its pages.
std::vector<std::string> Document::messages() const { return impl->sink.lines; }

double Page::width() const { return doc->doc->getPageWidth(num); }
double Page::height() const { return doc->doc->getPageHeight(num); }
int Page::rotation() const { return doc->doc->getPageRotate(num); }

std::string Page::text(Mode mode, CharSet charSet) const {
  Use use(doc);
  // pageText throws std::bad_alloc when its memory stream cannot be opened, which guarded turns
  // into Error.
  return guarded([&] { return pageText(doc->doc, num, mode, charSet); });
}

std::vector<Word> Page::words(Mode mode) const {
  Use use(doc);
  return guarded([&] {
    std::vector<Word> words;
    // keepOutside is left at its default of false, so words outside the crop box are not returned.
    pageWords(doc->doc, num, mode, words);
    return words;
  });
}

} // namespace quarlow
