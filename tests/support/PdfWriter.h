// Test fixture writer: builds small PDF files in memory from a few lines of
// test code, with a correct cross-reference table (or a deliberately damaged
// one), so that no test ever computes a byte offset by hand.
//
//   PdfWriter w;
//   int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
//   int content = w.addStream("", "BT /F1 12 Tf 72 700 Td (Hi) Tj ET");
//   ...
//   w.setRoot(catalog);
//   std::string pdf = w.build();
//
// Objects are written in ascending number order, each section after the
// previous one; beginUpdate() starts an incremental update whose trailer
// points back with /Prev. A section's table may be written as a
// cross-reference stream, or as both (a hybrid file: a classic table whose
// trailer names a stream with /XRefStm), and objects may be stored in
// object streams:
//
//   w.setXRefForm(PdfWriter::XRefForm::stream);
//   int stm = w.addObjectStream();
//   int font = w.addInStream("<< /Type /Font ... >>", stm);
#ifndef PDFWRITER_H
#define PDFWRITER_H

#include <functional>
#include <map>
#include <string>
#include <vector>

// zlib stream (RFC 1950) holding `data` in stored (uncompressed) deflate
// blocks (RFC 1951 3.2.4), so Flate fixtures need no compressor.
std::string zlibStore(const std::string &data);
// RFC 1950 Adler-32 checksum.
unsigned long adler32(const std::string &data);
// Upper-case hex digits followed by the '>' end marker.
std::string asciiHexEncode(const std::string &data);

class PdfWriter {
public:
  // Ways to damage the file that build() writes.
  struct Damage {
    std::string garbage;            // written before the "%PDF-" header; the table's
                                    // offsets stay relative to the header, as they do
                                    // when junk is glued in front of a real file
    long startxrefDelta = 0;        // added to the last section's startxref value
    size_t truncateTail = 0;        // bytes cut off the end of the file
    bool shortEntries = false;      // 19-byte entries: "nnnnnnnnnn ggggg n\n"
    bool omitXref = false;          // no "xref" table; startxref points at the trailer
    bool omitTrailer = false;       // no "trailer" dictionary (nor startxref)
    std::map<int, long> entryDelta; // object number -> added to its table offset
    // Cross-reference streams and object streams.
    std::string xrefW;     // W array written in place of the real one
    std::string xrefIndex; // Index array written in place of the real one
    // Encodes a cross-reference stream's rows (each tagged for PNG
    // predictor 12, 7 columns; 8 past 4 GiB) in place of zlibStore, and gives the
    // /Filter and /DecodeParms entries that undo it.
    std::function<std::string(const std::string &rows, std::string *filterEntries)> xrefEncoder;
    long long objStmNDelta = 0; // added to every object stream's N
    long objStmFirstDelta = 0;  // added to every object stream's First
    std::string objStmExtra;    // extra text in every object stream's dictionary
    // Object number -> (object stream, index) written as its stream entry.
    std::map<int, std::pair<int, int>> entryInStream;
  };

  // How a section's table is written.
  enum class XRefForm { table, stream, hybrid };

  explicit PdfWriter(const std::string &version = "1.3");

  // Replaces the whole header line ("%PDF-1.3" by default), e.g. for a
  // missing or odd version. Written verbatim, followed by a line feed.
  void setHeader(const std::string &line) { header = line; }

  // A fresh object number, for forward references; fill it with set().
  int reserve();
  // Adds an object with the next free number; `body` is the text between
  // "N 0 obj" and "endobj".
  int add(const std::string &body);
  // Defines (or, in an update section, redefines) object `num`.
  void set(int num, const std::string &body, int gen = 0);
  // Stream object: `dict` holds extra dictionary entries ("/Filter /AHx"),
  // /Length is computed from `data`, which is written unchanged.
  int addStream(const std::string &dict, const std::string &data);
  void setStream(int num, const std::string &dict, const std::string &data, int gen = 0);
  // Stream of `plain` encoded by zlibStore, with /Filter /FlateDecode.
  int addFlateStream(const std::string &dict, const std::string &plain);
  // Object text written verbatim (header and endobj included) in place of a
  // proper object; its table entry still points at its first byte.
  void setRaw(int num, const std::string &text, int gen = 0);
  // Marks `num` free in the current section (next generation `gen`).
  void freeObject(int num, int gen);

  // The current section's table form (a new section starts as a table).
  void setXRefForm(XRefForm form) { sections.back().form = form; }
  // A new object stream in the current section, Flate-compressed unless
  // `plain`; `dict` holds extra dictionary entries ("/Extends 9 0 R").
  int addObjectStream(const std::string &dict = "", bool plain = false);
  // Object `num` (generation 0), stored in object stream `objStm`, after
  // the objects already in it.
  void setInStream(int num, const std::string &body, int objStm);
  int addInStream(const std::string &body, int objStm);
  // Compresses object stream `objStm` with `deflate` (a real compressor
  // the test brings) instead of stored blocks.
  void setObjectStreamEncoder(int objStm, std::string (*deflate)(const std::string &)) {
    sections.back().objStms[objStm].deflate = deflate;
  }

  // Trailer entries; values are written as given ("<< ... >>", "5 0 R", "[<..><..>]").
  void setRoot(int num) { root = num; }
  void setInfo(int num) { info = num; }
  void setEncrypt(const std::string &value) { encrypt = value; }
  void setId(const std::string &value) { id = value; }
  // Extra text inside the current section's trailer dictionary.
  void setTrailerExtra(const std::string &text);
  // Overrides the /Size entry of every trailer (-1: computed).
  void setSize(int size) { sizeOverride = size; }

  // `bytes` NUL bytes (white space to a reader) right after the header
  // lines, then a line end, the NUL bytes counted in every offset but left
  // out of build()'s text: they belong at gapOffset() of it. writeTo() leaves them as a hole of a
  // sparse file, so a test can make a file of many gigabytes that takes no room.
  void setGap(long long bytes) { gap = bytes; }
  long long gapBytes() const { return gap; }
  size_t gapOffset() const { return gapAt; }

  // Starts an incremental update section: following add/set calls go into it.
  void beginUpdate();

  Damage &damage() { return dmg; }

  // The file bytes. May be called more than once.
  std::string build();

  // After build(): offsets in the built file (garbage included) of the latest
  // definition of object `num` (-1 if none), and of section `i`'s table (or,
  // with omitXref, its trailer); -1 means the last section.
  long objectOffset(int num) const;
  long xrefOffset(int section = -1) const;
  int numSections() const { return (int)sections.size(); }

  // Writes build() to `path`, the gap as a hole; false on failure.
  bool writeTo(const std::string &path);

private:
  struct Obj {
    int gen = 0;
    bool isFree = false;
    std::string text; // complete serialised object, or the body when in a stream
    int objStm = 0;   // number of the object stream holding it; 0: none
  };
  struct ObjStm {
    std::string dict;
    bool plain = false;
    std::string (*deflate)(const std::string &) = nullptr;
    std::vector<int> nums; // in the order stored
  };
  struct Section {
    std::map<int, Obj> objs;
    std::map<int, ObjStm> objStms;
    std::string trailerExtra;
    XRefForm form = XRefForm::table;
  };
  // Entry of one object in a cross-reference stream: type, field 2, field 3.
  struct StreamEntry {
    int type;
    long long f2;
    int f3;
  };
  std::string trailerEntries(size_t si, long base, int size) const;
  std::string xrefStreamObject(int num, const std::map<int, StreamEntry> &rows,
                               const std::string &trailer) const;

  std::string header;
  std::vector<Section> sections;
  int nextNum = 1;
  int root = 0, info = 0;
  std::string encrypt, id;
  int sizeOverride = -1;
  long long gap = 0;
  size_t gapAt = 0;
  Damage dmg;
  std::map<int, long> offsets;
  std::vector<long> xrefOffsets;
};

// A plain document: catalog, page tree with a 612x792 media box, one
// Helvetica /F1 font resource and one page per content stream.
struct SimpleDoc {
  int catalog = 0, pages = 0, font = 0;
  std::vector<int> pageObjs, contentObjs;
};
// Adds the objects to `w` and sets its root. `pageExtra` goes into every page
// dictionary (e.g. "/Rotate 90"), `catalogExtra` into the catalog.
SimpleDoc addSimpleDocument(PdfWriter &w, const std::vector<std::string> &contents,
                            const std::string &pageExtra = "",
                            const std::string &catalogExtra = "");
// The same with any resources: every page gets the resource dictionary whose
// text is `resources` ("<< /Font << /F1 4 0 R >> /XObject << ... >> >>"); the
// returned font is 0.
SimpleDoc addDocument(PdfWriter &w, const std::vector<std::string> &contents,
                      const std::string &resources, const std::string &pageExtra = "",
                      const std::string &catalogExtra = "");
// The file bytes of such a document.
std::string simplePdf(const std::vector<std::string> &contents);

#endif
