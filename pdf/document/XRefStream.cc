// Cross-reference streams: a stream object of type XRef whose decoded rows
// hold the entries of one section (W gives the widths of the three fields,
// Index the subsections) and whose dictionary doubles as that section's
// trailer. Its input is the whole-file stream at the offset a startxref,
// Prev or XRefStm entry gives.
#include "document/XRef.h"

#include <climits>
#include "support/Error.h"
#include "stream/Stream.h"
#include "syntax/Parser.h"

// Bytes looked at for the object header before anything is parsed, so that
// an offset pointing elsewhere costs no parser messages.
static const int headerProbeSize = 40;

GBool XRef::parseXRefStream(FileOffset pos, Object *obj) {
  obj->initNull();
  if (pos < 0 || pos > maxFileOffset - start) return gFalse;
  str->setPos(start + pos);
  char buf[headerProbeSize + 1];
  int n = str->getBlock((Guchar *)buf, headerProbeSize);
  buf[n] = '\0';
  const char *p = buf;
  while (isWhite((unsigned char)*p))
    ++p;
  for (int field = 0; field < 2; ++field) {
    if (!isDigit((unsigned char)*p)) return gFalse;
    while (isDigit((unsigned char)*p))
      ++p;
    if (!isWhite((unsigned char)*p)) return gFalse;
    while (isWhite((unsigned char)*p))
      ++p;
  }
  if (strncmp(p, "obj", 3)) return gFalse;

  Parser *parser = makeParser(str, start + pos);
  Object num, gen, kw;
  parser->getObj(&num);
  parser->getObj(&gen);
  parser->getObj(&kw);
  // Cross-reference streams are never encrypted.
  if (num.isInt() && gen.isInt() && kw.isCmd("obj")) parser->getObj(obj, NULL, 0, 0);
  num.free();
  gen.free();
  kw.free();
  delete parser;
  if (!obj->isStream() || !obj->streamGetDict()->is("XRef")) {
    obj->free();
    obj->initNull();
    return gFalse;
  }
  return gTrue;
}

GBool XRef::readXRefStream(FileOffset pos, FileOffset *prev, GBool hybrid) {
  // Sections of a hybrid file may all name one stream: its entries are
  // there after the first reading. (A Prev chain that comes back to it is
  // a loop, which the caller stops.)
  if (hybrid && !xrefStreamsRead.insert(pos).second) return gFalse;
  Object xrefStr;
  // Bytes that are no cross-reference stream at all are damage that the
  // scan reports.
  if (!parseXRefStream(pos, &xrefStr)) {
    ok = gFalse;
    return gFalse;
  }
  GBool good = readXRefStreamEntries(&xrefStr);
  GBool more = gFalse;
  if (good && !hybrid) {
    // The stream that a hybrid trailer names adds to its section only; the
    // trailer's own Prev goes on.
    Object obj;
    xrefStr.streamGetDict()->lookupNF("Prev", &obj);
    more = offsetEntry(&obj, prev);
    obj.free();
  }
  xrefStr.free();
  if (!good) ok = gFalse;
  return more;
}

// The unsigned big-endian number in n bytes.
static long long fieldValue(const Guchar *p, int n) {
  unsigned long long v = 0;
  for (int i = 0; i < n; ++i)
    v = v << 8 | p[i];
  // Eight bytes may not fit a signed number: far too big for any use here.
  return v > (unsigned long long)LLONG_MAX ? LLONG_MAX : (long long)v;
}

GBool XRef::readXRefStreamEntries(Object *xrefStr) {
  Dict *dict = xrefStr->streamGetDict();
  Object obj, elem;
  int w[3];
  GBool good = dict->lookupNF("W", &obj)->isArray() && obj.arrayGetLength() >= 3;
  for (int i = 0; i < 3 && good; ++i) {
    obj.arrayGetNF(i, &elem);
    good = elem.isInt() && elem.getInt() >= 0 && elem.getInt() <= maxFieldWidth;
    if (good) w[i] = elem.getInt();
    elem.free();
  }
  obj.free();
  if (!good || w[0] + w[1] + w[2] == 0) {
    error(-1, "Bad W field in cross-reference stream");
    return gFalse;
  }

  // Subsections as (first, count) pairs; without Index, one from 0 to Size.
  std::vector<int> index;
  if (dict->lookupNF("Index", &obj)->isArray()) {
    for (int i = 0; i + 1 < obj.arrayGetLength() && good; i += 2) {
      Object second;
      obj.arrayGetNF(i, &elem);
      obj.arrayGetNF(i + 1, &second);
      good = elem.isInt() && second.isInt();
      if (good) {
        index.push_back(elem.getInt());
        index.push_back(second.getInt());
      }
      second.free();
      elem.free();
    }
  } else {
    Object sizeObj;
    good = dict->lookupNF("Size", &sizeObj)->isInt();
    if (good) {
      index.push_back(0);
      index.push_back(sizeObj.getInt());
    }
    sizeObj.free();
  }
  obj.free();
  if (!good) {
    error(-1, "Bad Index or Size in cross-reference stream");
    return gFalse;
  }

  const int rowBytes = w[0] + w[1] + w[2];
  Guchar row[3 * maxFieldWidth];
  Stream *s = xrefStr->getStream();
  s->reset();
  for (size_t i = 0; i < index.size(); i += 2) {
    int first = index[i], count = index[i + 1];
    if (first < 0 || count < 0 || first > maxObjNum || count > maxObjNum + 1 - first) {
      error(-1, "Bad subsection in cross-reference stream");
      return gFalse;
    }
    // The decoded data bounds the entries: a row that is not there ends the
    // stream, whatever count claims.
    if (count > xrefRowsLeft) {
      error(-1, "Cross-reference streams list more than %d entries", maxXRefStreamRows);
      xrefRowsLeft = 0;
      return gFalse;
    }
    xrefRowsLeft -= count;
    if (!chargeDecoded((long long)count * rowBytes)) return gFalse;
    for (int k = 0; k < count; ++k) {
      if (s->getBlock(row, rowBytes) < rowBytes) {
        error(-1, "Cross-reference stream ends before its entries");
        return gFalse;
      }
      // A missing type field means type 1 (an object in the file).
      int type = w[0] ? (int)fieldValue(row, w[0]) : 1;
      long long f2 = fieldValue(row + w[0], w[1]);
      long long f3 = fieldValue(row + w[0] + w[1], w[2]);
      if (!setStreamEntry(first + k, type, f2, f3)) return gFalse;
    }
  }
  return gTrue;
}

GBool XRef::setStreamEntry(int num, int type, long long f2, long long f3) {
  if (num >= size) grow(num < size * 2 && size <= maxObjNum / 2 ? size * 2 : num + 1);
  XRefEntry *e = &entries[num];
  // A newer section, or this section's classic table, already gave it.
  if (e->offset >= 0) return gTrue;
  switch (type) {
  case 1:
    if (f2 >= fileSize - start || f3 > 65535) {
      error(-1, "Cross-reference stream entry for object %d points past the end of the file", num);
      return gFalse;
    }
    e->offset = f2;
    e->gen = (int)f3;
    e->type = xrefEntryUncompressed;
    break;
  case 2:
    if (f2 > maxObjNum || f3 > INT_MAX) {
      error(-1, "Bad object stream entry for object %d", num);
      return gFalse;
    }
    e->offset = (int)f2;
    e->gen = (int)f3;
    e->type = xrefEntryCompressed;
    break;
  default:
    // Type 0 is a free entry; other types stand for the null object.
    e->offset = 0;
    e->gen = f3 > 65535 ? 65535 : (int)f3;
    e->type = xrefEntryFree;
    break;
  }
  return gTrue;
}
