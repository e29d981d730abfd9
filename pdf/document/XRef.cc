// The cross-reference table. Its input is the whole-file stream: the last
// 1 KB for startxref, the xref sections and trailers it leads to, and, when
// they cannot be read, every line of the file in one scan for object headers.
#include "document/XRef.h"

#include <climits>
#include <cstring>
#include <algorithm>
#include <set>
#include <vector>
#include "support/gmem.h"
#include "support/Error.h"
#include "syntax/Object.h"
#include "stream/Stream.h"
#include "syntax/Lexer.h"
#include "syntax/Parser.h"
#include "document/SecurityHandler.h"
#include "font/GfxFont.h"

// The tail of the file searched for startxref.
static const int xrefSearchSize = 1024;
// Bytes read per probe while walking from xref to its trailer.
static const int xrefProbeSize = 35;
// Highest object number accepted: the limit PDF writers keep to (2^23 - 1);
// a larger number in a table or header is damage, not a reason to allocate.
static const int maxObjNum = 8388607;
// Fetches nested inside one outermost fetch. A legitimate file needs one per
// indirect stream Length; objects full of streams whose Lengths point at each
// other would otherwise multiply the work at every level.
static const int maxNestedFetches = 4096;
// Sections followed through Prev; a longer chain is taken for damage and the
// file is scanned instead (real files have a handful of updates).
static const int maxXRefSections = 1024;
// Bytes parsed for the trailer dictionary of each section: an unterminated
// one must not make every section read the rest of the file.
static const int maxTrailerSize = 16384;

static inline GBool isWhite(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

static inline GBool isDigit(int c) { return c >= '0' && c <= '9'; }

// Like atoi (leading white space, an optional sign, digits) but saturating
// at INT_MAX / INT_MIN instead of overflowing.
static int parseInt(const char *p) {
  while (isWhite((unsigned char)*p))
    ++p;
  GBool neg = gFalse;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  long long v = 0;
  while (isDigit((unsigned char)*p)) {
    if (v <= INT_MAX) v = v * 10 + (*p - '0');
    ++p;
  }
  if (neg) v = -v;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return (int)v;
}

// A parser over the file from pos, over length bytes (-1: to the end).
static Parser *makeParser(BaseStream *str, int pos, int length = -1) {
  Object nullObj;
  nullObj.initNull();
  return new Parser(new Lexer(str->makeSubStream(pos, length, &nullObj)));
}

XRef::XRef(BaseStream *strA, GString *userPassword, GString *ownerPassword) {
  XRef *oldXref = xref;
  xref = NULL;

  str = strA;
  start = str->getStart();
  entries = NULL;
  size = 0;
  rootNum = rootGen = -1;
  ok = gTrue;
  lastXRefPos = 0;
  encrypted = gFalse;
  encryptRef.num = encryptRef.gen = -1;
  fetchDepth = 0;
  nestedFetches = 0;
  fileSize = 0;
  objectStarts = NULL;
  numObjectStarts = 0;

  int pos = readTrailer();
  if (pos) {
    // The trailer's Size only sizes the first allocation: a table cannot
    // list more entries than its file has room for, and entries past Size
    // grow the table as they are read.
    Object obj;
    trailerDict.dictLookupNF("Size", &obj);
    int initial = obj.getInt();
    obj.free();
    if (initial > fileSize / 20 + 1) initial = fileSize / 20 + 1;
    if (initial > maxObjNum + 1) initial = maxObjNum + 1;
    grow(initial);

    std::set<int> seen;
    for (;;) {
      if (!seen.insert(pos).second) {
        error(-1, "Loop in xref table Prev chain (offset %d)", pos);
        break;
      }
      if ((int)seen.size() > maxXRefSections) {
        ok = gFalse;
        break;
      }
      if (!readXRef(&pos)) break;
    }
    if (!ok) ok = constructXRef();
  } else {
    ok = constructXRef();
  }

  if (!ok) {
    xref = oldXref;
    return;
  }

  findObjectEnds();
  xref = this;
  encrypted = gFalse;
  if (checkEncrypted(userPassword, ownerPassword)) {
    ok = gFalse;
    xref = oldXref;
  }
}

XRef::~XRef() {
  gfree(entries);
  gfree(objectStarts);
  trailerDict.free();
  forgetFontPrograms(this);
  // A pointer to a deleted table must not stay current.
  if (xref == this) xref = NULL;
}

void XRef::grow(int newSize) {
  if (newSize <= size) return;
  entries = (XRefEntry *)grealloc(entries, gmulSize(newSize, (int)sizeof(XRefEntry)));
  for (int i = size; i < newSize; ++i) {
    entries[i].offset = -1;
    entries[i].gen = 0;
    entries[i].used = gFalse;
  }
  size = newSize;
}

int XRef::readTrailer() {
  char buf[xrefSearchSize + 1];
  str->setPos(-xrefSearchSize);
  int n;
  for (n = 0; n < xrefSearchSize; ++n) {
    int c = str->getChar();
    if (c == EOF) break;
    buf[n] = (char)c;
  }
  buf[n] = '\0';
  fileSize = str->getPos();

  int i;
  for (i = n - 9; i >= 0; --i) {
    if (!strncmp(&buf[i], "startxref", 9)) break;
  }
  if (i < 0) return 0;
  const char *p = &buf[i + 9];
  while (isWhite((unsigned char)*p))
    ++p;
  lastXRefPos = parseInt(p);
  if (lastXRefPos <= 0 || lastXRefPos > INT_MAX - start - 4) return 0;

  str->setPos(start + lastXRefPos);
  for (i = 0; i < 4; ++i) {
    int c = str->getChar();
    if (c == EOF) return 0;
    buf[i] = (char)c;
  }
  if (strncmp(buf, "xref", 4)) return 0;

  // Walk to the trailer taking every entry as 20 bytes, without parsing them.
  int pos = lastXRefPos + 4;
  for (;;) {
    if (pos > INT_MAX - start - xrefProbeSize) return 0;
    str->setPos(start + pos);
    for (i = 0; i < xrefProbeSize; ++i) {
      int c = str->getChar();
      if (c == EOF) return 0;
      buf[i] = (char)c;
    }
    buf[xrefProbeSize] = '\0';
    if (!strncmp(buf, "trailer", 7)) break;
    p = buf;
    while (isWhite((unsigned char)*p))
      ++p;
    while (isDigit((unsigned char)*p))
      ++p;
    while (isWhite((unsigned char)*p))
      ++p;
    int count = parseInt(p);
    while (isDigit((unsigned char)*p))
      ++p;
    while (isWhite((unsigned char)*p))
      ++p;
    int skipped = (int)(p - buf);
    if (skipped == 0 || count < 0 || count > (INT_MAX - pos - skipped) / 20) return 0;
    pos += skipped + count * 20;
  }

  Parser *parser = makeParser(str, start + pos + 7);
  parser->getObj(&trailerDict, NULL, 0, 0);
  delete parser;
  GBool good = gFalse;
  if (trailerDict.isDict()) {
    Object obj;
    trailerDict.dictLookupNF("Size", &obj);
    GBool sizeOk = obj.isInt();
    obj.free();
    trailerDict.dictLookupNF("Root", &obj);
    if (sizeOk && obj.isRef()) {
      rootNum = obj.getRefNum();
      rootGen = obj.getRefGen();
      good = gTrue;
    }
    obj.free();
  }
  if (!good) {
    trailerDict.free();
    return 0;
  }
  return lastXRefPos;
}

// Reads a run of digits (at most 20 kept) and consumes the byte after it;
// false when there is no digit.
static GBool readSectionNumber(BaseStream *str, int *value) {
  char digits[21];
  int n = 0;
  int c;
  while (isDigit(c = str->getChar())) {
    if (n < 20) digits[n++] = (char)c;
  }
  if (n == 0) return gFalse;
  digits[n] = '\0';
  *value = parseInt(digits);
  return gTrue;
}

static void skipWhite(BaseStream *str) {
  while (isWhite(str->lookChar()))
    str->getChar();
}

GBool XRef::readXRef(int *pos) {
  if (*pos < 0 || *pos > INT_MAX - start) goto damaged;
  str->setPos(start + *pos);
  skipWhite(str);
  {
    char kw[4];
    for (int i = 0; i < 4; ++i) {
      int c = str->getChar();
      if (c == EOF) goto damaged;
      kw[i] = (char)c;
    }
    if (strncmp(kw, "xref", 4)) goto damaged;
  }

  for (;;) {
    skipWhite(str);
    if (str->lookChar() == 't') break;
    int first, count;
    if (!readSectionNumber(str, &first)) goto damaged;
    skipWhite(str);
    if (!readSectionNumber(str, &count)) goto damaged;
    skipWhite(str);
    if (first > maxObjNum || count > maxObjNum + 1 - first) goto damaged;

    for (int k = 0; k < count; ++k) {
      char buf[21];
      for (int j = 0; j < 20; ++j) {
        int c = str->getChar();
        if (c == EOF) goto damaged;
        buf[j] = (char)c;
      }
      buf[20] = '\0';
      GBool used;
      if (buf[17] == 'n') {
        used = gTrue;
      } else if (buf[17] == 'f') {
        used = gFalse;
      } else {
        goto damaged;
      }
      char field[11];
      memcpy(field, buf, 10);
      field[10] = '\0';
      int offset = parseInt(field);
      memcpy(field, buf + 11, 5);
      field[5] = '\0';
      int gen = parseInt(field);

      // A common writer fault numbers the table from 1 although its first
      // entry is the head of the free list, object 0.
      if (k == 0 && first == 1 && offset == 0 && gen == 65535 && !used) first = 0;

      int num = first + k;
      if (num >= size) grow(num < size * 2 && size <= maxObjNum / 2 ? size * 2 : num + 1);
      if (entries[num].offset < 0) {
        entries[num].offset = offset;
        entries[num].gen = gen;
        entries[num].used = used;
      }
    }
  }

  {
    Parser *parser = makeParser(str, str->getPos(), maxTrailerSize);
    Object obj, dict;
    parser->getObj(&obj, NULL, 0, 0);
    GBool isTrailer = obj.isCmd("trailer");
    obj.free();
    if (isTrailer) parser->getObj(&dict, NULL, 0, 0);
    delete parser;
    if (!isTrailer || !dict.isDict()) {
      if (isTrailer) dict.free();
      goto damaged;
    }
    dict.dictLookupNF("Prev", &obj);
    GBool more = obj.isInt();
    if (more) *pos = obj.getInt();
    obj.free();
    dict.free();
    return more;
  }

damaged:
  ok = gFalse;
  return gFalse;
}

GBool XRef::constructXRef() {
  error(0, "PDF file is damaged - attempting to reconstruct xref table...");
  gfree(entries);
  entries = NULL;
  size = 0;
  trailerDict.free();
  GBool gotRoot = gFalse;

  // Trailers are parsed after the scan, each only up to the next one, so
  // that unterminated ones cannot make every parse read the rest of the file.
  std::vector<int> trailerPos;
  char buf[256];
  str->reset();
  for (;;) {
    int pos = str->getPos();
    if (!str->getLine(buf, sizeof(buf))) break;
    const char *p = buf;

    if (!strncmp(p, "trailer", 7)) {
      trailerPos.push_back(pos);

    } else if (isDigit((unsigned char)*p)) {
      int num = parseInt(p);
      while (isDigit((unsigned char)*p))
        ++p;
      if (!isWhite((unsigned char)*p)) continue;
      while (isWhite((unsigned char)*p))
        ++p;
      if (!isDigit((unsigned char)*p)) continue;
      int gen = parseInt(p);
      while (isDigit((unsigned char)*p))
        ++p;
      if (!isWhite((unsigned char)*p)) continue;
      while (isWhite((unsigned char)*p))
        ++p;
      if (strncmp(p, "obj", 3)) continue;
      if (num > maxObjNum) continue;

      if (num >= size) grow((num + 256) & ~0xff);
      XRefEntry *e = &entries[num];
      if (!e->used || gen >= e->gen) {
        e->offset = pos - start;
        e->gen = gen;
        e->used = gTrue;
      }
    }
  }

  for (size_t i = 0; i < trailerPos.size(); ++i) {
    // Parsed from just after the keyword, so that "trailer<<" works too.
    int from = trailerPos[i] + 7;
    int length = i + 1 < trailerPos.size() ? trailerPos[i + 1] - from : -1;
    Parser *parser = makeParser(str, from, length);
    trailerDict.free();
    parser->getObj(&trailerDict, NULL, 0, 0);
    delete parser;
    if (trailerDict.isDict()) {
      Object obj;
      trailerDict.dictLookupNF("Root", &obj);
      if (obj.isRef()) {
        rootNum = obj.getRefNum();
        rootGen = obj.getRefGen();
        gotRoot = gTrue;
      }
      obj.free();
    }
  }

  if (!gotRoot) {
    error(-1, "Couldn't find trailer dictionary");
    return gFalse;
  }
  return gTrue;
}

GBool XRef::checkEncrypted(GString *userPassword, GString *ownerPassword) {
  Object encrypt;
  if (trailerDict.isDict()) {
    trailerDict.dictLookupNF("Encrypt", &encrypt);
    if (encrypt.isRef()) {
      encryptRef = encrypt.getRef();
      encrypt.free();
      trailerDict.dictLookup("Encrypt", &encrypt);
    }
  } else {
    encrypt.initNull();
  }
  if (!encrypt.isDict()) {
    encrypt.free();
    encrypted = gFalse;
    return gFalse;
  }

  Object fileID, fileID1;
  trailerDict.dictLookup("ID", &fileID);
  if (fileID.isArray() && fileID.arrayGetLength() > 0) {
    fileID.arrayGet(0, &fileID1);
  } else {
    fileID1.initNull();
  }
  GString *id = fileID1.isString() ? fileID1.getString() : nullptr;

  // The owner password when given; the user password (or the empty one)
  // when no owner password is given, or as well as a wrong one.
  SecurityStatus status = secBadPassword;
  if (ownerPassword) {
    crypt = CryptFilters();
    status = SecurityHandler::authorize(&encrypt, id, ownerPassword, gTrue, &crypt);
    if (status == secBadPassword) error(-1, "Incorrect owner password");
  }
  if (status == secBadPassword && (!ownerPassword || userPassword)) {
    crypt = CryptFilters();
    status = SecurityHandler::authorize(&encrypt, id, userPassword, gFalse, &crypt);
    if (status == secBadPassword) error(-1, "Incorrect user password");
  }

  fileID1.free();
  fileID.free();
  encrypt.free();
  encrypted = gTrue;
  return status != secOk;
}

Object *XRef::fetch(int num, int gen, Object *obj) {
  if (num < 0 || num >= size) return obj->initNull();
  XRefEntry *e = &entries[num];
  if (e->gen != gen || e->offset < 0 || e->offset > INT_MAX - start) return obj->initNull();
  if (fetchDepth == 0) {
    nestedFetches = 0;
  } else if (++nestedFetches > maxNestedFetches) {
    if (nestedFetches == maxNestedFetches + 1)
      error(-1, "Too many nested object references (object %d %d)", num, gen);
    return obj->initNull();
  }
  // An object whose own parsing asks for it again is a loop.
  GBool loop = fetchDepth >= maxFetchDepth;
  for (int i = 0; i < fetchDepth && !loop; ++i)
    loop = fetchStack[i].num == num && fetchStack[i].gen == gen;
  if (loop) {
    error(-1, "Loop in object references (object %d %d)", num, gen);
    return obj->initNull();
  }
  fetchStack[fetchDepth].num = num;
  fetchStack[fetchDepth].gen = gen;
  ++fetchDepth;

  Parser *parser = makeParser(str, start + e->offset, objectLength(e->offset));
  Object obj1, obj2, obj3;
  parser->getObj(&obj1, NULL, 0, 0);
  parser->getObj(&obj2, NULL, 0, 0);
  parser->getObj(&obj3, NULL, 0, 0);
  if (obj1.isInt() && obj1.getInt() == num && obj2.isInt() && obj2.getInt() == gen &&
      obj3.isCmd("obj")) {
    GBool plain = !encrypted || (num == encryptRef.num && gen == encryptRef.gen);
    parser->getObj(obj, plain ? NULL : &crypt, num, gen);
  } else {
    obj->initNull();
  }
  obj1.free();
  obj2.free();
  obj3.free();
  delete parser;

  --fetchDepth;
  return obj;
}

void XRef::findObjectEnds() {
  int n = 0;
  for (int i = 0; i < size; ++i) {
    if (entries[i].used && entries[i].offset >= 0) ++n;
  }
  objectStarts = (int *)gmalloc(gmulSize(n, (int)sizeof(int)));
  n = 0;
  for (int i = 0; i < size; ++i) {
    if (entries[i].used && entries[i].offset >= 0) objectStarts[n++] = entries[i].offset;
  }
  std::sort(objectStarts, objectStarts + n);
  numObjectStarts = (int)(std::unique(objectStarts, objectStarts + n) - objectStarts);
}

int XRef::objectLength(int offset) {
  int *next = std::upper_bound(objectStarts, objectStarts + numObjectStarts, offset);
  return next == objectStarts + numObjectStarts ? -1 : *next - offset;
}

Object *XRef::getDocInfo(Object *obj) {
  if (!trailerDict.isDict()) return obj->initNull();
  return trailerDict.dictLookup("Info", obj);
}
