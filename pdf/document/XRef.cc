// The cross-reference table: reading classic sections and following the
// Prev chain, the security handler's check, and fetching. Its input is the
// whole-file stream: the last 1 KB for startxref, then the sections and
// trailers it leads to. Cross-reference streams are read in XRefStream.cc,
// object streams in ObjectStream.cc, the repair scan in XRefRepair.cc.
#include "document/XRef.h"

#include <climits>
#include <cstdint>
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

// The tail of the file searched for startxref.
static const int xrefSearchSize = 1024;
// Bytes read per probe while walking from xref to its trailer.
static const int xrefProbeSize = 35;

XRef::XRef(BaseStream *strA, GString *userPassword, GString *ownerPassword) {
  str = strA;
  resolving = gFalse;
  start = str->getStart();
  entries = NULL;
  size = 0;
  capacity = 0;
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
  narrowStarts = gTrue;
  reconstructed = gFalse;
  fontCache = NULL;
  params = NULL;
  xrefRowsLeft = maxXRefStreamRows;
  decodedBytesLeft = maxDecodedBytes;
  decodedBudgetReported = gFalse;

  FileOffset pos = readTrailer();
  GBool haveRoot;
  if (pos) {
    // The trailer's Size only sizes the first allocation: a table cannot
    // list more entries than its file has room for, and entries past Size
    // grow the table as they are read.
    Object obj;
    trailerDict.dictLookupNF("Size", &obj);
    int initial = obj.getInt();
    obj.free();
    if (initial > fileSize / 20 + 1) initial = (int)(fileSize / 20 + 1);
    if (initial > maxObjNum + 1) initial = maxObjNum + 1;
    grow(initial);

    std::set<FileOffset> seen;
    for (;;) {
      if (!seen.insert(pos).second) {
        error(-1, "Loop in xref table Prev chain (offset %lld)", pos);
        break;
      }
      if ((int)seen.size() > maxXRefSections) {
        ok = gFalse;
        break;
      }
      if (!readXRef(&pos)) break;
    }
    haveRoot = ok || constructXRef();
  } else {
    haveRoot = constructXRef();
  }
  GBool scanned = reconstructed;

  findObjectEnds();
  resolving = gTrue;
  if (!haveRoot) {
    // No trailer anywhere: the catalog may still be found, directly or in
    // an object stream, and nothing can then be encrypted.
    joinObjectStreams();
    if (!findCatalog()) {
      error(-1, "Couldn't find trailer dictionary");
      ok = gFalse;
      resolving = gFalse;
      return;
    }
  }
  ok = gTrue;
  encrypted = gFalse;
  if (checkEncrypted(userPassword, ownerPassword)) {
    ok = gFalse;
    resolving = gFalse;
    return;
  }
  // Object streams are parsed once the file key is known.
  if (scanned && haveRoot) joinObjectStreams();
}

XRef::~XRef() {
  // Parsed object streams and fonts go with the document they came from.
  objStreams.clear();
  delete fontCache;
  gfree(entries);
  gfree(objectStarts);
  trailerDict.free();
}

GBool XRef::chargeDecoded(long long n) {
  if (decodedBytesLeft > 0 && n <= decodedBytesLeft) {
    decodedBytesLeft -= n;
    // A lexer stops at exactly 0: reading up to the bound is spending it.
    if (decodedBytesLeft > 0 || n > 0) return gTrue;
  }
  decodedBytesLeft = 0;
  if (!decodedBudgetReported) {
    decodedBudgetReported = gTrue;
    error(-1,
          "Document needs more than %lld decoded bytes of fonts, maps and object or "
          "cross-reference streams; the rest of them is not read",
          maxDecodedBytes);
  }
  return gFalse;
}

void XRef::setFontCache(XRefCache *cache) {
  if (cache == fontCache) return;
  delete fontCache;
  fontCache = cache;
}

int XRef::parseInt(const char *p) {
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

FileOffset XRef::parseOffset(const char *p) {
  while (isWhite((unsigned char)*p))
    ++p;
  GBool neg = gFalse;
  if (*p == '-' || *p == '+') neg = *p++ == '-';
  FileOffset v = 0;
  while (isDigit((unsigned char)*p)) {
    if (v <= maxFileOffset) v = v * 10 + (*p - '0');
    ++p;
  }
  if (v > maxFileOffset) v = maxFileOffset + 1;
  return neg ? -v : v;
}

GBool XRef::offsetEntry(Object *obj, FileOffset *pos) {
  if (obj->isInt()) {
    *pos = obj->getInt();
    return gTrue;
  }
  return obj->getFileOffset(pos);
}

Parser *XRef::makeParser(BaseStream *str, FileOffset pos, FileOffset length) {
  Object nullObj;
  nullObj.initNull();
  return new Parser(new Lexer(str->makeSubStream(pos, length, &nullObj)), this);
}

void XRef::grow(int newSize) {
  if (newSize <= size) return;
  if (newSize > capacity) {
    int cap = capacity > maxObjNum / 2 ? maxObjNum + 1 : 2 * capacity;
    if (cap < newSize) cap = newSize;
    entries = (XRefEntry *)grealloc(entries, gmulSize(cap, (int)sizeof(XRefEntry)));
    capacity = cap;
  }
  for (int i = size; i < newSize; ++i) {
    entries[i].offset = -1;
    entries[i].gen = 0;
    entries[i].type = xrefEntryFree;
  }
  size = newSize;
}

FileOffset XRef::readTrailer() {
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
  lastXRefPos = parseOffset(p);
  if (lastXRefPos <= 0 || lastXRefPos > maxFileOffset - start) return 0;

  str->setPos(start + lastXRefPos);
  for (i = 0; i < 4; ++i) {
    int c = str->getChar();
    if (c == EOF) return 0;
    buf[i] = (char)c;
  }
  if (strncmp(buf, "xref", 4)) {
    // A cross-reference stream's dictionary doubles as the trailer.
    Object xrefStr;
    if (!parseXRefStream(lastXRefPos, &xrefStr)) return 0;
    xrefStr.streamGetDict()->incRef();
    trailerDict.initDict(xrefStr.streamGetDict());
    xrefStr.free();
    return checkTrailer() ? lastXRefPos : 0;
  }

  // Walk to the trailer taking every entry as 20 bytes, without parsing them.
  FileOffset pos = lastXRefPos + 4;
  for (;;) {
    if (pos > maxFileOffset - start) return 0;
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
    if (skipped == 0 || count < 0) return 0;
    pos += skipped + (FileOffset)count * 20;
  }

  Parser *parser = makeParser(str, start + pos + 7);
  parser->getObj(&trailerDict, NULL, 0, 0);
  delete parser;
  return checkTrailer() ? lastXRefPos : 0;
}

GBool XRef::checkTrailer() {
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
  if (!good) trailerDict.free();
  return good;
}

// Reads a run of digits (at most 20 kept) and consumes the byte after it;
// false when there is no digit.
static GBool readSectionNumber(BaseStream *str, int *value) {
  char digits[21];
  int n = 0;
  int c;
  while (XRef::isDigit(c = str->getChar())) {
    if (n < 20) digits[n++] = (char)c;
  }
  if (n == 0) return gFalse;
  digits[n] = '\0';
  *value = XRef::parseInt(digits);
  return gTrue;
}

static void skipWhite(BaseStream *str) {
  while (XRef::isWhite(str->lookChar()))
    str->getChar();
}

GBool XRef::readXRef(FileOffset *pos) {
  if (*pos < 0 || *pos > maxFileOffset - start) {
    ok = gFalse;
    return gFalse;
  }
  str->setPos(start + *pos);
  skipWhite(str);
  if (str->lookChar() != 'x') {
    FileOffset prev;
    GBool more = readXRefStream(*pos, &prev, gFalse);
    if (more) *pos = prev;
    return more;
  }
  return readXRefTable(pos);
}

GBool XRef::readXRefTable(FileOffset *pos) {
  // Entries this section marks free: in a hybrid file they make room for
  // the objects its cross-reference stream lists.
  std::vector<int> freed;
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
      FileOffset offset = parseOffset(field);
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
        entries[num].type = used ? xrefEntryUncompressed : xrefEntryFree;
        if (!used) freed.push_back(num);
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
    // A hybrid file's stream adds to this section what its table does not
    // list in use; a table entry in use wins, one marked free gives way.
    dict.dictLookupNF("XRefStm", &obj);
    FileOffset stmPos;
    if (offsetEntry(&obj, &stmPos)) {
      std::vector<XRefEntry> saved;
      for (int num : freed) {
        saved.push_back(entries[num]);
        entries[num].offset = -1;
      }
      FileOffset prev;
      readXRefStream(stmPos, &prev, gTrue);
      for (size_t i = 0; i < freed.size(); ++i) {
        if (entries[freed[i]].offset < 0) entries[freed[i]] = saved[i];
      }
    }
    obj.free();
    if (!ok) {
      dict.free();
      return gFalse;
    }
    dict.dictLookupNF("Prev", &obj);
    GBool more = offsetEntry(&obj, pos);
    obj.free();
    dict.free();
    return more;
  }

damaged:
  ok = gFalse;
  return gFalse;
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
  if (e->offset < 0 || e->type == xrefEntryFree) return obj->initNull();
  if (e->type == xrefEntryUncompressed && (e->gen != gen || e->offset > maxFileOffset - start))
    return obj->initNull();
  // Objects in object streams have generation 0.
  if (e->type == xrefEntryCompressed && gen != 0) return obj->initNull();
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

  if (e->type == xrefEntryCompressed) {
    // Its object stream's number, at most maxObjNum when it was set.
    fetchCompressed(num, (int)e->offset, e->gen, obj);
    --fetchDepth;
    return obj;
  }

  FileOffset offset = e->offset;
  Parser *parser = makeParser(str, start + offset, objectLength(offset));
  Object obj1, obj2, obj3;
  parser->getObj(&obj1, NULL, 0, 0);
  parser->getObj(&obj2, NULL, 0, 0);
  parser->getObj(&obj3, NULL, 0, 0);
  GBool found = obj1.isInt() && obj1.getInt() == num && obj2.isInt() && obj2.getInt() == gen &&
                obj3.isCmd("obj");
  if (found) {
    markUsed(num);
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
  // The entry points at bytes that are not this object: the table is stale,
  // and the scan will find where the object really is.
  if (!found && rebuild()) {
    obj->free();
    return fetch(num, gen, obj);
  }
  return obj;
}

Object *XRef::fetchCompressed(int num, int objStmNum, int index, Object *obj) {
  if (objStmNum == num) {
    error(-1, "Object %d lies in itself as an object stream", num);
    return obj->initNull();
  }
  if (objStmNum < 0 || objStmNum >= size || entries[objStmNum].offset < 0 ||
      entries[objStmNum].type == xrefEntryFree) {
    error(-1, "Object %d lies in object stream %d, which is missing", num, objStmNum);
    return obj->initNull();
  }
  if (entries[objStmNum].type == xrefEntryCompressed) {
    error(-1, "Object stream %d lies in another object stream", objStmNum);
    return obj->initNull();
  }
  ObjectStream *objStm = objStreams.get(this, objStmNum, entries[objStmNum].gen);
  if (!objStm) return obj->initNull();
  if (index < 0 || index >= objStm->getNumObjects() || objStm->getObjNum(index) != num) {
    error(-1, "Object %d is not at index %d of object stream %d", num, index, objStmNum);
    return obj->initNull();
  }
  markUsed(num);
  return objStm->getObject(index, obj);
}

// Sorted distinct starts of the objects in use, held in 32 bits when every
// offset fits (the array is one entry per object, as large as the table).
template <typename T> static int sortedStarts(const XRefEntry *entries, int size, T *out) {
  int n = 0;
  for (int i = 0; i < size; ++i) {
    if (entries[i].type == xrefEntryUncompressed && entries[i].offset >= 0)
      out[n++] = (T)entries[i].offset;
  }
  std::sort(out, out + n);
  return (int)(std::unique(out, out + n) - out);
}

template <typename T> static FileOffset nextStart(const void *starts, int n, FileOffset offset) {
  const T *p = (const T *)starts;
  const T *next =
      std::upper_bound(p, p + n, offset, [](FileOffset a, T b) { return a < (FileOffset)b; });
  return next == p + n ? -1 : (FileOffset)*next;
}

void XRef::findObjectEnds() {
  gfree(objectStarts);
  int n = 0;
  FileOffset highest = 0;
  for (int i = 0; i < size; ++i) {
    if (entries[i].type == xrefEntryUncompressed && entries[i].offset >= 0) {
      ++n;
      if (entries[i].offset > highest) highest = entries[i].offset;
    }
  }
  narrowStarts = highest <= (FileOffset)UINT32_MAX;
  if (narrowStarts) {
    objectStarts = gmalloc(gmulSize(n, (int)sizeof(Guint)));
    numObjectStarts = sortedStarts(entries, size, (Guint *)objectStarts);
  } else {
    objectStarts = gmalloc(gmulSize(n, (int)sizeof(FileOffset)));
    numObjectStarts = sortedStarts(entries, size, (FileOffset *)objectStarts);
  }
}

FileOffset XRef::objectLength(FileOffset offset) {
  FileOffset next = narrowStarts ? nextStart<Guint>(objectStarts, numObjectStarts, offset)
                                 : nextStart<FileOffset>(objectStarts, numObjectStarts, offset);
  return next < 0 ? -1 : next - offset;
}

Object *XRef::getDocInfo(Object *obj) {
  if (!trailerDict.isDict()) return obj->initNull();
  return trailerDict.dictLookup("Info", obj);
}

// A reference resolves through the table of the document it was read from,
// so objects of several open documents never mix.
Object *Object::fetch(Object *obj) {
  if (type == objRef && indirect.xref && indirect.xref->resolvesRefs())
    return indirect.xref->fetch(indirect.ref.num, indirect.ref.gen, obj);
  return copy(obj);
}
