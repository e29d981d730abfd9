// quarlow as a library: open a PDF document from a file or from memory and
// take its pages' text (as the command line writes it) or their words with
// boxes, fonts and directions, and the document's metadata. Failures are
// exceptions derived from quarlow::Error; nothing here exits the program.
//
// A Document and its Pages are used by one thread at a time; different
// documents may be used from different threads.
#ifndef QUARLOW_QUARLOW_H
#define QUARLOW_QUARLOW_H

#include <cstddef>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// What the shared library exports.
#define QUARLOW_API __attribute__((visibility("default")))

namespace quarlow {

// The order text comes out in: reading order line by line (the default),
// content-stream order, or column after column.
enum class Mode { Layout, Raw, Columns };

// The character set of text(): the command line's -latin1 (default),
// -ascii7, -latin2, -latin5 and -utf8.
enum class CharSet { Latin1, ASCII7, Latin2, Latin5, UTF8 };

// The direction a word's glyphs advance in on the page as shown.
enum class Direction { LeftToRight, RightToLeft, TopToBottom, BottomToTop };

// "ltr", "rtl", "ttb" or "btt".
QUARLOW_API const char *directionName(Direction d);

// A box with x0 <= x1 and y0 <= y1.
struct Box {
  double x0, y0, x1, y1;
};

struct Word {
  int page; // from 1
  // In the default user space of the page: points, y upward, as the page's
  // boxes are given in the file.
  Box box;
  // In points from the top-left corner of the page as shown (its crop box,
  // rotation applied), y downward.
  Box topLeft;
  std::string text; // UTF-8
  std::string font; // the font's name (with any subset prefix), or "" when it has none
  double size;      // font size on the page, in points
  Direction direction;
};

// Every failure: the document cannot be opened or read.
class QUARLOW_API Error : public std::runtime_error {
public:
  explicit Error(const std::string &what) : std::runtime_error(what) {}
};
// An encrypted document that the password given does not open.
class QUARLOW_API PasswordError : public Error {
public:
  explicit PasswordError(const std::string &what) : Error(what) {}
};
// A file that is not a usable PDF document (also a missing file).
class QUARLOW_API PDFError : public Error {
public:
  explicit PDFError(const std::string &what) : Error(what) {}
};

// Passwords for encrypted documents: the owner password when given (then
// the user password too, if the owner password is wrong), else the user
// password, else the empty one.
struct Passwords {
  std::string user;
  std::string owner;
};

class Document;
struct DocumentImpl;

// A page of an open document; valid while the document is.
class QUARLOW_API Page {
public:
  int number() const { return num; } // from 1
  // The page's box (the crop box when it has one, else its media box) in
  // points, unrotated, and its rotation (0, 90, 180 or 270) clockwise.
  double width() const;
  double height() const;
  int rotation() const;

  // The page's text as the command line writes it for the page, the end
  // of page ("\n\f\n\n" before the next) included: the texts of all pages
  // one after another are the command line's output byte for byte.
  std::string text(Mode mode = Mode::Layout, CharSet charSet = CharSet::UTF8) const;
  // The page's words in the order the mode writes them.
  std::vector<Word> words(Mode mode = Mode::Layout) const;

private:
  friend class Document;
  Page(DocumentImpl *docA, int numA) : doc(docA), num(numA) {}
  DocumentImpl *doc;
  int num;
};

class QUARLOW_API Document {
public:
  // Throws PDFError when the file cannot be opened or read, PasswordError
  // when it is encrypted and the passwords do not open it.
  static Document open(const std::string &path, const Passwords &passwords = Passwords());
  // The document in data, copied.
  static Document openMemory(const void *data, std::size_t size,
                             const Passwords &passwords = Passwords());
  // The document in data, taken over.
  static Document openMemory(std::string data, const Passwords &passwords = Passwords());

  Document(Document &&other) noexcept;
  Document &operator=(Document &&other) noexcept;
  ~Document();
  Document(const Document &) = delete;
  Document &operator=(const Document &) = delete;

  int pageCount() const;
  // Page n, from 1; throws std::out_of_range for other numbers.
  Page page(int n);
  double pdfVersion() const;
  bool isEncrypted() const;

  // The Info dictionary's entries whose values are strings or names, as
  // UTF-8 (text strings in UTF-16 decoded; bytes of other strings that do
  // not read the same in Latin-1 as in the PDF's own encoding become U+FFFD).
  std::map<std::string, std::string> info() const;
  // The catalog's XMP metadata packet, decoded, as bytes ("" when none).
  std::string xmp() const;

  // What the reader reported about the document so far (damage, repairs,
  // characters a set could not hold), one line each as the command line
  // prints them on standard error; the library prints nothing.
  std::vector<std::string> messages() const;
  // Lines kept by messages(); later ones are counted only.
  static constexpr std::size_t maxMessages = 1000;

  // Longest XMP packet returned; a longer one is cut there.
  static constexpr std::size_t maxXmpBytes = 64u << 20;

private:
  explicit Document(std::unique_ptr<DocumentImpl> impl);
  std::unique_ptr<DocumentImpl> impl;
};

} // namespace quarlow

#endif
