// The cross-reference table: finds every indirect object of a file through
// the startxref pointer and the sections it leads to (classic tables and
// cross-reference streams, in any mix), or by scanning the file when they
// are damaged. Objects are parsed afresh from the whole-file stream on
// request; those stored in object streams come from a per-document cache of
// parsed object streams.
#ifndef XREF_H
#define XREF_H

#include <set>
#include <vector>
#include "support/gtypes.h"
#include "support/GString.h"
#include "syntax/Object.h"
#include "stream/Decrypt.h"

class BaseStream;
class Params;
class Parser;
class XRef;

enum XRefEntryType {
  xrefEntryFree,
  xrefEntryUncompressed, // offset: from the start of the document's data
  xrefEntryCompressed    // offset: number of the object stream; gen: index in it
};

// Twelve bytes an entry, as when offsets were 32-bit: a table is one entry
// per object, the largest allocation a big document makes. Offsets stay
// within maxFileOffset (2^53 - 1), so 56 bits hold them with their sign.
#pragma pack(push, 4)
struct XRefEntry {
  long long offset : 56; // -1: no section has given this entry yet
  XRefEntryType type : 8;
  int gen;
};
#pragma pack(pop)
static_assert(sizeof(XRefEntry) == 12, "entries pack into twelve bytes");

// Something a higher stage keeps for one document (parsed font programs):
// the table owns it and deletes it with itself, so nothing outlives the
// document it was read from.
class XRefCache {
public:
  virtual ~XRefCache() {}
};

// The objects of one object stream, parsed once.
class ObjectStream {
public:
  // Reads object stream objStmNum/objStmGen of xref; damage leaves it with
  // fewer objects (or none), reported through error().
  ObjectStream(XRef *xref, int objStmNum, int objStmGen);
  ~ObjectStream();
  ObjectStream(const ObjectStream &) = delete;
  ObjectStream &operator=(const ObjectStream &) = delete;

  int getObjStmNum() { return objStmNum; }
  int getNumObjects() { return (int)objNums.size(); }
  // Object number stored at index i.
  int getObjNum(int i) { return objNums[i]; }
  // A copy of the object at index i.
  Object *getObject(int i, Object *obj) { return objs[slots[i]].copy(obj); }
  // Estimated bytes of memory its parsed objects hold, for the cache's bound.
  long long getHeldSize() { return heldSize; }

  // Decoded data read from one object stream; the rest is cut, with a message.
  static constexpr int maxDataSize = 64 * 1024 * 1024;
  // Each entry of the header (object number, offset) takes at least this
  // many bytes, which bounds N by First.
  static constexpr int minEntrySize = 4;
  // Extends links followed from one object stream; a longer chain is damage.
  static constexpr int maxExtends = 32;
  // Objects (elements of arrays and dictionaries included) made from one
  // object stream: 64 MB of "0 " would otherwise make 32 million of them,
  // about 700 MB. Real streams make a few thousand.
  static constexpr int maxObjects = 1000000;

private:
  GBool checkExtends(XRef *xref, Dict *dict);
  void parse(XRef *xref, const char *data, int length, int n, int first);

  int objStmNum;
  std::vector<int> objNums; // per header entry
  std::vector<int> slots;   // per header entry: its object in objs
  Object *objs;             // one per distinct offset
  int numSlots;
  long long heldSize;
};

// Parsed object streams of one document, most recently used last.
class ObjectStreamCache {
public:
  ~ObjectStreamCache() { clear(); }
  // The object stream num/gen, read when not held (the result is borrowed
  // until the next call).
  ObjectStream *get(XRef *xref, int num, int gen);
  void clear();
  int getNumStreams() { return (int)streams.size(); }
  // Estimated bytes the parsed objects of the streams held take.
  long long getHeldBytes() { return bytes; }

  // Streams held at once; the least recently used one goes first.
  static constexpr int maxStreams = 64;
  // Estimated bytes held by the parsed objects of the streams kept, beyond
  // the one just read. Counted by what parsing made, not by the decoded
  // data: padding costs nothing to keep.
  static constexpr int maxBytes = 32 * 1024 * 1024;

private:
  std::vector<ObjectStream *> streams;
  long long bytes = 0;
};

class XRef {
public:
  // Highest object number accepted: the limit PDF writers keep to (2^23 - 1);
  // a larger number in a table or header is damage, not a reason to allocate.
  static constexpr int maxObjNum = 8388607;
  // Fetches nested inside one outermost fetch. A legitimate file needs one per
  // indirect stream Length; objects full of streams whose Lengths point at
  // each other would otherwise multiply the work at every level.
  static constexpr int maxNestedFetches = 4096;
  // Sections followed through Prev; a longer chain is taken for damage and
  // the file is scanned instead (real files have a handful of updates).
  static constexpr int maxXRefSections = 1024;
  // Bytes parsed for the trailer dictionary of each section: an unterminated
  // one must not make every section read the rest of the file.
  static constexpr int maxTrailerSize = 16384;
  // Nested fetches (an object whose stream Length is itself indirect, and so
  // on); a reference loop through Length would otherwise recurse without end.
  static constexpr int maxFetchDepth = 32;
  // Bytes of one field of a cross-reference stream entry (W); a wider field
  // is damage.
  static constexpr int maxFieldWidth = 8;
  // Entries read from all cross-reference streams of a document: twice as
  // many as a document can have objects. Repeated Index ranges or a chain
  // of sections each claiming the largest Size would otherwise cost minutes;
  // past it the file is scanned instead.
  // Decoded bytes read per document by the readers of font programs, CMaps,
  // ToUnicode maps, object streams and cross-reference streams, together:
  // like the per-page content budget, one bound for all these paths. Past
  // it they read nothing more, with one message.
  static constexpr long long maxDecodedBytes = 512LL * 1024 * 1024;
  static constexpr int maxXRefStreamRows = 2 * (maxObjNum + 1);

  // Builds the table over the whole-file stream. An encrypted file opens
  // with ownerPassword when one is given (then with userPassword, if that is
  // given too), else with userPassword or the empty password; both may be null.
  XRef(BaseStream *str, GString *userPassword, GString *ownerPassword = nullptr);
  ~XRef();
  XRef(const XRef &) = delete;
  XRef &operator=(const XRef &) = delete;

  GBool isOk() { return ok; }
  GBool isEncrypted() { return encrypted; }

  Object *getCatalog(Object *obj) { return fetch(rootNum, rootGen, obj); }
  // Object num, generation gen, parsed from the file (its strings and
  // streams decrypted); null when the table has no such object.
  Object *fetch(int num, int gen, Object *obj);
  // The crypt filters of an encrypted file that opened, else null.
  const CryptFilters *getCrypt() { return encrypted ? &crypt : nullptr; }
  // The trailer's Info entry, resolved.
  Object *getDocInfo(Object *obj);

  int getNumObjects() { return size; }
  // Whether object num lies in an object stream.
  GBool isCompressed(int num) {
    return num >= 0 && num < size && entries[num].type == xrefEntryCompressed;
  }
  FileOffset getLastXRefPos() { return lastXRefPos; }
  int getRootNum() { return rootNum; }
  int getRootGen() { return rootGen; }
  // The trailer dictionary, borrowed.
  Object *getTrailerDict() { return &trailerDict; }
  // The table was rebuilt by scanning the file (at most once per document).
  GBool wasReconstructed() { return reconstructed; }

  // The font layer's cache for this document (null until set); setFontCache
  // takes cache over.
  XRefCache *getFontCache() { return fontCache; }
  void setFontCache(XRefCache *cache);
  ObjectStreamCache *getObjectStreamCache() { return &objStreams; }
  // The configuration the document was opened with (borrowed), or null.
  const Params *getParams() { return params; }
  void setParams(const Params *paramsA) { params = paramsA; }

  // The document's decoded-byte budget, for a lexer's setByteBudget.
  long long *getDecodedBudget() { return &decodedBytesLeft; }
  // Takes n bytes from the budget; false, reported once, when it does not
  // hold them (what it holds is then used up).
  GBool chargeDecoded(long long n);
  // Whether the budget is used up; reported once.
  GBool decodedBudgetSpent() { return chargeDecoded(0) == gFalse; }
  // The same without reporting it.
  GBool decodedBudgetLeft() { return decodedBytesLeft > 0; }

  // Text helpers shared by the table's readers. parseInt is like atoi
  // (leading white space, an optional sign, digits) but saturates at
  // INT_MAX / INT_MIN; parseOffset is the same in 64 bits, its value cut to
  // maxFileOffset + 1 (or its negative), which every bound check refuses.
  static GBool isWhite(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  }
  static GBool isDigit(int c) { return c >= '0' && c <= '9'; }
  static int parseInt(const char *p);
  static FileOffset parseOffset(const char *p);
  // An offset entry of a trailer (Prev, XRefStm): any integer, which the
  // readers check, or a whole number past the integers' range.
  static GBool offsetEntry(Object *obj, FileOffset *pos);
  // A parser over the file from pos, over length bytes (-1: to the end),
  // whose references point into this table.
  Parser *makeParser(BaseStream *str, FileOffset pos, FileOffset length = -1);

  // Whether references into this table resolve: not while the sections are
  // read (a Length there is taken as written), nor after the table failed.
  GBool resolvesRefs() { return resolving; }

private:
  // Reading the sections (XRef.cc, XRefStream.cc).
  // The offset of the last section, or 0 when there is no usable one.
  FileOffset readTrailer();
  // Takes Root from trailerDict, which it drops when it has no Size and Root.
  GBool checkTrailer();
  GBool readXRef(FileOffset *pos);
  GBool readXRefTable(FileOffset *pos);
  GBool readXRefStream(FileOffset pos, FileOffset *prev, GBool hybrid);
  GBool parseXRefStream(FileOffset pos, Object *obj);
  GBool readXRefStreamEntries(Object *xrefStr);
  GBool setStreamEntry(int num, int type, long long f2, long long f3);
  GBool checkEncrypted(GString *userPassword, GString *ownerPassword);
  // Makes entries [size, newSize) exist, marked as without position.
  void grow(int newSize);
  // Sorts the offsets of the objects in use, so that a fetch can stop
  // where the next object begins.
  void findObjectEnds();
  // Bytes from offset to the next object's start; -1 for the last object.
  FileOffset objectLength(FileOffset offset);
  Object *fetchCompressed(int num, int objStmNum, int index, Object *obj);

  // Repair (XRefRepair.cc).
  GBool constructXRef();
  // Moves the scan past the data of a stream whose keyword line starts at
  // keywordPos (its object's header at objPos, or -1 to not parse it).
  void skipStreamBody(FileOffset objPos, FileOffset keywordPos);
  void joinObjectStreams();
  GBool findCatalog();
  // Rebuilds the table once when an entry turned out wrong; false when it
  // was rebuilt before.
  GBool rebuild();
  // Objects fetched so far keep their entries through a rebuild: the
  // document has used them, and a copy found elsewhere must not replace them.
  void markUsed(int num) {
    if (num >= (int)used.size()) used.resize(num + 1);
    used[num] = true;
  }
  std::vector<bool> used;

  BaseStream *str;
  FileOffset start;
  XRefEntry *entries;
  int size;
  int capacity; // entries allocated; grows geometrically so that a table
                // grown one object at a time is copied O(log n) times
  int rootNum, rootGen;
  GBool ok;
  GBool resolving;
  Object trailerDict;
  FileOffset lastXRefPos;
  GBool encrypted;
  CryptFilters crypt;
  Ref encryptRef; // the Encrypt dictionary's object, whose strings are never encrypted
  int fetchDepth; // nesting of fetch calls in progress
  Ref fetchStack[maxFetchDepth]; // the objects being fetched, outermost first
  int nestedFetches;             // fetches made inside the current outermost one
  FileOffset fileSize;           // length of the file, from the tail read
  void *objectStarts; // sorted distinct offsets of the objects in use: Guint or FileOffset
  int numObjectStarts;
  GBool narrowStarts; // objectStarts holds Guint
  GBool reconstructed;
  // Objects the last scan found to mention an object-stream, cross-reference
  // stream or catalog type, in file order.
  std::vector<Ref> objStmCands, catalogCands;
  std::set<FileOffset> xrefStreamsRead; // offsets of the cross-reference streams read
  // The last search for the end of a stream's data: from, to where its
  // "endstream" starts (or the end of the file), and whether it found one.
  FileOffset endSearchFrom, endSearchTo;
  GBool endSearchFound;
  long long xrefRowsLeft;     // of maxXRefStreamRows
  long long decodedBytesLeft; // of maxDecodedBytes
  GBool decodedBudgetReported;
  ObjectStreamCache objStreams;
  XRefCache *fontCache;
  const Params *params;
};

#endif
