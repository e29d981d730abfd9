// Repair: when the cross-reference sections cannot be read, or an entry
// turns out to point at the wrong bytes, the table is rebuilt from one scan
// of every line of the whole-file stream for object headers and trailers;
// objects inside the object streams it finds join the table, and a trailer
// is taken from a cross-reference stream or made from the catalog when the
// file has none.
#include "document/XRef.h"

#include <climits>
#include <cstring>
#include <set>
#include <vector>
#include "support/gmem.h"
#include "support/Error.h"
#include "stream/Stream.h"
#include "syntax/Parser.h"

// Parses "num gen obj" at the start of line p.
static GBool parseObjHeader(const char *p, int *num, int *gen) {
  if (!XRef::isDigit((unsigned char)*p)) return gFalse;
  *num = XRef::parseInt(p);
  while (XRef::isDigit((unsigned char)*p))
    ++p;
  if (!XRef::isWhite((unsigned char)*p)) return gFalse;
  while (XRef::isWhite((unsigned char)*p))
    ++p;
  if (!XRef::isDigit((unsigned char)*p)) return gFalse;
  *gen = XRef::parseInt(p);
  while (XRef::isDigit((unsigned char)*p))
    ++p;
  if (!XRef::isWhite((unsigned char)*p)) return gFalse;
  while (XRef::isWhite((unsigned char)*p))
    ++p;
  return !strncmp(p, "obj", 3);
}

// Offset within line of a "stream" keyword that ends it (white space
// after it allowed), or -1; "endstream" does not count.
static int streamKeywordAt(const char *line) {
  int n = (int)strlen(line);
  while (n > 0 && XRef::isWhite((unsigned char)line[n - 1]))
    --n;
  if (n < 6 || strncmp(line + n - 6, "stream", 6)) return -1;
  if (n >= 9 && !strncmp(line + n - 9, "endstream", 9)) return -1;
  return n - 6;
}

static void addCandidate(std::vector<Ref> *cands, int num, int gen) {
  if (cands->empty() || cands->back().num != num || cands->back().gen != gen)
    cands->push_back({num, gen});
}

GBool XRef::constructXRef() {
  error(0, "PDF file is damaged - attempting to reconstruct xref table...");
  reconstructed = gTrue;
  gfree(entries);
  entries = NULL;
  size = 0;
  capacity = 0;
  trailerDict.free();
  objStmCands.clear();
  catalogCands.clear();
  GBool gotRoot = gFalse;

  // Trailers are parsed after the scan, each only up to the next one, so
  // that unterminated ones cannot make every parse read the rest of the file.
  std::vector<FileOffset> trailerPos;
  // Offsets of the objects whose text names the XRef type.
  std::vector<FileOffset> xrefStmPos;
  int lastNum = -1, lastGen = 0;
  FileOffset lastPos = -1;
  FileOffset lastLengthPos = -2; // the object whose Length was last looked at
  endSearchFrom = endSearchTo = -1;
  char buf[256];
  str->reset();
  for (;;) {
    FileOffset pos = str->getPos();
    if (!str->getLine(buf, sizeof(buf))) break;
    const char *p = buf;
    int num, gen;

    if (!strncmp(p, "trailer", 7)) {
      trailerPos.push_back(pos);
    } else if (parseObjHeader(p, &num, &gen) && num <= maxObjNum) {
      if (num >= size) grow((num + 256) & ~0xff);
      XRefEntry *e = &entries[num];
      if (e->type != xrefEntryUncompressed || gen >= e->gen) {
        e->offset = pos - start;
        e->gen = gen;
        e->type = xrefEntryUncompressed;
      }
      lastNum = num;
      lastGen = gen;
      lastPos = pos;
    }
    // Stream data is not scanned: an embedded file's objects must not
    // stand in for the document's.
    int kw = streamKeywordAt(buf);
    if (kw >= 0 && (int)strlen(buf) < (int)sizeof(buf) - 1) {
      skipStreamBody(lastPos != lastLengthPos ? lastPos : -1, pos + kw);
      lastLengthPos = lastPos;
    }
    // Types that matter when the file has no usable trailer or keeps
    // objects in object streams; the object they belong to is the last
    // one whose header came before.
    if (lastNum >= 0) {
      if (strstr(buf, "/ObjStm")) addCandidate(&objStmCands, lastNum, lastGen);
      if (strstr(buf, "/Catalog")) addCandidate(&catalogCands, lastNum, lastGen);
      if (strstr(buf, "/XRef") && (xrefStmPos.empty() || xrefStmPos.back() != lastPos))
        xrefStmPos.push_back(lastPos);
    }
  }

  for (size_t i = 0; i < trailerPos.size(); ++i) {
    // Parsed from just after the keyword, so that "trailer<<" works too.
    FileOffset from = trailerPos[i] + 7;
    FileOffset length = i + 1 < trailerPos.size() ? trailerPos[i + 1] - from : -1;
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

  // Without a classic trailer, the last cross-reference stream that names
  // a catalog serves.
  for (size_t i = xrefStmPos.size(); i-- > 0 && !gotRoot;) {
    Object xrefStr, obj;
    if (!parseXRefStream(xrefStmPos[i] - start, &xrefStr)) continue;
    if (xrefStr.streamGetDict()->lookupNF("Root", &obj)->isRef()) {
      trailerDict.free();
      xrefStr.streamGetDict()->incRef();
      trailerDict.initDict(xrefStr.streamGetDict());
      rootNum = obj.getRefNum();
      rootGen = obj.getRefGen();
      gotRoot = gTrue;
    }
    obj.free();
    xrefStr.free();
  }
  return gotRoot;
}

void XRef::skipStreamBody(FileOffset objPos, FileOffset keywordPos) {
  FileOffset body = str->getPos();
  // By the stream's own Length (a direct number), when "endstream" follows.
  if (objPos >= 0 && objPos < keywordPos) {
    // Damage there is the scan's to report, not this look-ahead's.
    ErrorSilence silence;
    Parser *parser = makeParser(str, objPos, keywordPos - objPos);
    Object num, gen, kw, dict, len;
    parser->getObj(&num);
    parser->getObj(&gen);
    parser->getObj(&kw);
    if (kw.isCmd("obj")) parser->getObj(&dict, NULL, 0, 0);
    delete parser;
    if (dict.isDict()) dict.dictLookupNF("Length", &len);
    FileOffset length;
    if (len.getFileOffset(&length) && length <= fileSize - body) {
      FileOffset end = body + length;
      str->setPos(end);
      char tail[32];
      int n = str->getBlock((Guchar *)tail, (int)sizeof(tail) - 1);
      tail[n] = '\0';
      const char *p = tail;
      while (isWhite((unsigned char)*p))
        ++p;
      if (!strncmp(p, "endstream", 9)) {
        num.free();
        gen.free();
        kw.free();
        dict.free();
        len.free();
        str->setPos(end);
        return;
      }
    }
    num.free();
    gen.free();
    kw.free();
    dict.free();
    len.free();
  }
  // Else up to the next "endstream"; without one before the end of the
  // file the bytes are scanned as usual. One search serves every stream
  // keyword before the place it stopped.
  if (!(body >= endSearchFrom && body <= endSearchTo)) {
    char last[9] = {0}; // the bytes just read, oldest first
    endSearchFrom = body;
    endSearchFound = gFalse;
    str->setPos(body);
    for (FileOffset pos = body;; ++pos) {
      int c = str->getChar();
      if (c == EOF) {
        endSearchTo = pos;
        break;
      }
      memmove(last, last + 1, sizeof(last) - 1);
      last[sizeof(last) - 1] = (char)c;
      if (!memcmp(last, "endstream", 9)) {
        endSearchTo = pos - 8;
        endSearchFound = gTrue;
        break;
      }
    }
  }
  str->setPos(endSearchFound ? endSearchTo : body);
}

void XRef::joinObjectStreams() {
  std::set<int> done;
  for (const Ref &cand : objStmCands) {
    int num = cand.num;
    if (!done.insert(num).second || num >= size || entries[num].type != xrefEntryUncompressed)
      continue;
    Object obj;
    fetch(num, entries[num].gen, &obj);
    GBool isObjStm = obj.isStream() && obj.streamGetDict()->is("ObjStm");
    obj.free();
    if (!isObjStm) continue;
    ObjectStream *objStm = objStreams.get(this, num, entries[num].gen);
    // A later object stream wins over an earlier one; an object found
    // directly in the file wins over both.
    for (int i = 0; i < objStm->getNumObjects(); ++i) {
      int objNum = objStm->getObjNum(i);
      if (objNum == num) continue;
      if (objNum >= size) grow((objNum + 256) & ~0xff);
      XRefEntry *e = &entries[objNum];
      if (e->type == xrefEntryUncompressed && e->offset >= 0) continue;
      e->offset = num;
      e->gen = i;
      e->type = xrefEntryCompressed;
    }
  }
  // A stream read before the objects its Length refers to had joined
  // the table is read again on demand.
  objStreams.clear();
}

GBool XRef::findCatalog() {
  Object cat, ref;
  GBool found = gFalse;
  for (size_t i = catalogCands.size(); i-- > 0 && !found;) {
    found = fetch(catalogCands[i].num, catalogCands[i].gen, &cat)->isDict("Catalog");
    if (found) ref.initRef(catalogCands[i].num, catalogCands[i].gen, this);
    cat.free();
  }
  // Then the objects of the object streams, the last one first.
  for (int num = size - 1; num >= 0 && !found; --num) {
    if (entries[num].type != xrefEntryCompressed) continue;
    found = fetch(num, 0, &cat)->isDict("Catalog");
    if (found) ref.initRef(num, 0, this);
    cat.free();
  }
  if (!found) return gFalse;
  rootNum = ref.getRefNum();
  rootGen = ref.getRefGen();
  // Only the catalog is known: no Info is guessed.
  trailerDict.free();
  trailerDict.initDict();
  trailerDict.dictAdd(copyString("Root"), &ref);
  return gTrue;
}

GBool XRef::rebuild() {
  if (reconstructed) return gFalse;
  // The document is open on its trailer and catalog: only the entries change.
  Object savedTrailer = trailerDict;
  trailerDict.initNull();
  int savedRootNum = rootNum, savedRootGen = rootGen;
  std::vector<std::pair<int, XRefEntry>> kept;
  for (int num = 0; num < size && num < (int)used.size(); ++num) {
    if (used[num]) kept.push_back({num, entries[num]});
  }
  objStreams.clear();
  constructXRef();
  trailerDict.free();
  trailerDict = savedTrailer;
  rootNum = savedRootNum;
  rootGen = savedRootGen;
  for (int pass = 0; pass < 2; ++pass) {
    for (auto &k : kept) {
      if (k.first >= size) grow(k.first + 1);
      entries[k.first] = k.second;
    }
    findObjectEnds();
    if (pass == 0) joinObjectStreams();
  }
  return gTrue;
}
