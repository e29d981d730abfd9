// CMaps of CID-keyed fonts, from the compiled-in predefined tables or from
// CMap streams tokenised by the lexer, and the CID -> Unicode tables of the
// Adobe collections.
#include "font/CMap.h"

#include <algorithm>
#include <cstring>
#include <map>
#include "support/Error.h"
#include "syntax/Dict.h"
#include "syntax/Lexer.h"
#include "document/XRef.h"

namespace {

// The entry of a table sorted by lo whose range holds code, or -1.
int findRange(const CMapRange *r, int n, Guint code) {
  // The search stops at the first entry whose lo is above code, so the one before it is the only
  // entry that can hold code.
  int lo = 0, hi = n;
  while (lo < hi) {
    int m = (lo + hi) / 2;
    if (r[m].lo <= code)
      lo = m + 1;
    else
      hi = m;
  }
  if (lo == 0) return -1;
  const CMapRange &e = r[lo - 1];
  // e.lo is not above code here, so the unsigned difference cannot wrap. With lo 0x20 and span 5,
  // code 0x25 is found and 0x26 gives -1.
  return code - e.lo <= e.span ? lo - 1 : -1;
}

// Returns the position of code in an ascending array, or -1. The position also indexes the
// parallel array of CIDs, so the two must keep the same order.
int findCode(const Guint *codes, int n, Guint code) {
  const Guint *p = std::lower_bound(codes, codes + n, code);
  return p != codes + n && *p == code ? (int)(p - codes) : -1;
}

// Makes ranges given in file order disjoint and sorted, later entries
// winning where they overlap earlier ones (as in the ToUnicode reader): a
// cidchar inside an earlier cidrange takes only its own code from it.
void flattenRanges(std::vector<CMapRange> &v) {
  // For example, 0x20..0x7e from CID 1 followed by the single code 0x41 leaves three entries:
  // 0x20..0x40 from CID 1, the new 0x41, and 0x42..0x7e from CID 35 (1 + 0x22).
  std::map<Guint, CMapRange> m; // by lo; disjoint
  for (const CMapRange &r : v) {
    Guint a = r.lo, b = r.lo + r.span;
    // Because the entries are disjoint, only the one just before the first lo above a can reach
    // into the new range from the left, so the walk starts there.
    auto it = m.upper_bound(a);
    if (it != m.begin()) --it;
    while (it != m.end() && it->second.lo <= b) {
      CMapRange old = it->second;
      Guint oa = old.lo, ob = old.lo + old.span;
      if (ob < a) {
        ++it;
        continue;
      }
      it = m.erase(it);
      // The parts of the old entry on either side of the new one are put back. Inserting into a
      // std::map leaves it valid, and the right part starts beyond b, so it needs no second visit.
      if (oa < a) m[oa] = {oa, (Gushort)(a - 1 - oa), old.cid};
      if (ob > b) m[b + 1] = {b + 1, (Gushort)(ob - b - 1), (Gushort)(old.cid + (b + 1 - oa))};
    }
    m[a] = r;
  }
  v.clear();
  for (auto &kv : m)
    v.push_back(kv.second);
}

// Hands an object over without copying its contents.
void moveObj(Object *from, Object *to) {
  *to = *from;
  // Leaves a single owner, so that freeing both objects later releases the contents once.
  from->initNull();
}

// Reads n bytes as a big-endian number: 0x81 0x40 becomes 0x8140. Callers keep n at 4 or less,
// since a fifth byte would push the first one out.
Guint codeOf(const Guchar *s, int n) {
  Guint c = 0;
  for (int i = 0; i < n; ++i)
    c = c << 8 | s[i];
  return c;
}

} // namespace

const CIDUnicodeCollection *findCIDUnicodeCollection(const char *collection) {
  for (const CIDUnicodeCollection &c : cidUnicodeCollections) {
    if (!strcmp(c.collection, collection)) return &c;
  }
  return nullptr;
}

int cidToUnicode(const CIDUnicodeCollection *coll, int cid, Guint *u, int maxLen) {
  // Sequences are searched before ranges, so a CID listed in both gives its several characters. If
  // maxLen cuts the sequence, the count returned is the number stored.
  const CIDUnicodeSeq *seqs = cidUnicodeSeqs + coll->seqs;
  const CIDUnicodeSeq *s = std::lower_bound(
      seqs, seqs + coll->nSeqs, cid, [](const CIDUnicodeSeq &e, int c) { return e.cid < c; });
  if (s != seqs + coll->nSeqs && s->cid == cid) {
    int n = std::min((int)s->len, maxLen);
    for (int i = 0; i < n; ++i)
      u[i] = cidUnicodeSeqPool[s->offset + i];
    return n;
  }
  const CIDUnicodeRange *r = cidUnicodeRanges + coll->ranges;
  const CIDUnicodeRange *e = std::upper_bound(
      r, r + coll->nRanges, cid, [](int c, const CIDUnicodeRange &x) { return c < x.cid; });
  if (e == r || maxLen < 1) return 0;
  --e;
  // A CID in a gap between ranges has no characters. For a range with cid 100, span 5 and u 0x41,
  // CID 103 gives 0x44 and CID 106 gives none.
  if (cid - e->cid > e->span) return 0;
  u[0] = e->u + (cid - e->cid);
  return 1;
}

// Sets up an empty map in which each look-up misses. makePredefined and parseStream fill it and
// must end with finish(), which derives minCodeLen and lenMask from the codespaces.
CMap::CMap() {
  collection = nullptr;
  wMode = 0;
  nCodespaces = 0;
  minCodeLen = 1;
  memset(lenMask, 0, sizeof(lenMask));
  memset(tables, 0, sizeof(tables));
  parent = nullptr;
  cidCache = nullptr;
}

// Deleting the parent frees the whole chain of base maps. The tables are not freed here: they
// point into static arrays or into this map's own vectors.
CMap::~CMap() {
  delete collection;
  delete parent;
  delete[] cidCache;
}

CMap *CMap::makePredefined(const char *name) { return makePredefined(name, 0); }

CMap *CMap::makePredefined(const char *name, int depth) {
  const PredefinedCMap *end = predefinedCMaps + numPredefinedCMaps;
  // The binary search relies on the predefined maps being sorted by name in strcmp order.
  const PredefinedCMap *p =
      std::lower_bound(predefinedCMaps, end, name, [](const PredefinedCMap &m, const char *n) {
        return strcmp(m.name, n) < 0;
      });
  if (p == end || strcmp(p->name, name)) return nullptr;
  CMap *cmap = new CMap();
  cmap->collection = new GString(p->collection);
  cmap->wMode = p->wMode;
  for (int i = 0; i < p->nCodespaces && i < maxCodespaceRanges; ++i)
    cmap->codespaces[cmap->nCodespaces++] = predefinedCMapCodespaces[p->codespaces + i];
  for (int n = 0; n < 4; ++n) {
    // The table points straight into the shared static arrays, without copying. The difference of
    // neighbouring boundaries gives the count for codes of n + 1 bytes.
    Table &t = cmap->tables[n];
    t.ranges = predefinedCMapRanges + p->ranges[n];
    t.nRanges = p->ranges[n + 1] - p->ranges[n];
    t.singleCodes = predefinedCMapSingleCodes + p->singles[n];
    t.singleCIDs = predefinedCMapSingleCIDs + p->singles[n];
    t.nSingles = p->singles[n + 1] - p->singles[n];
    t.notdefs = predefinedCMapNotdefRanges + p->notdefs[n];
    t.nNotdefs = p->notdefs[n + 1] - p->notdefs[n];
  }
  // The generator checked that every predefined map it names exists, and
  // their chains are short; the depth bound is for safety only.
  if (p->useCMap && depth + 1 < maxUseCMapDepth) {
    if (CMap *base = makePredefined(p->useCMap, depth + 1)) cmap->useCMap(base);
  }
  // Comes after useCMap, because the codespaces taken from the base must also count in lenMask and
  // minCodeLen.
  cmap->finish();
  return cmap;
}

CMap *CMap::parse(Object *encoding) {
  // Holds the references of the streams now being parsed, outermost first. Starting it with the
  // Encoding's own reference lets a UseCMap that points back to it be caught.
  std::vector<Ref> chain;
  Object obj;
  if (encoding->isRef()) {
    chain.push_back(encoding->getRef());
    encoding->fetch(&obj);
  } else {
    encoding->copy(&obj);
  }
  CMap *cmap = nullptr;
  if (obj.isStream()) {
    cmap = parseStream(&obj, 0, chain);
  } else if (obj.isName()) {
    // Directly or through a reference.
    cmap = makePredefined(obj.getName());
    if (!cmap) error(-1, "Unknown CMap '%s' for Type 0 font", obj.getName());
  } else {
    error(-1, "Bad Encoding for Type 0 font (%s)", obj.getTypeName());
  }
  obj.free();
  return cmap;
}

// Takes ownership of base in each case. The first base wins; a later one is deleted, which matters
// when a stream names one in its dictionary and another in its body.
void CMap::useCMap(CMap *base) {
  if (parent) {
    error(-1, "CMap uses more than one other CMap");
    delete base;
    return;
  }
  parent = base;
  // Codespaces are copied up, while code entries stay in the base and are reached through parent.
  // The base is already finished, so its list includes those of the maps below it.
  for (int i = 0; i < base->nCodespaces; ++i) {
    if (nCodespaces == maxCodespaceRanges) {
      error(-1, "Too many codespace ranges in CMap");
      break;
    }
    codespaces[nCodespaces++] = base->codespaces[i];
  }
  if (!collection && base->collection) collection = base->collection->copy();
}

// Bounds are kept byte by byte, not as numbers, because matchCodespace tests each byte separately.
// Only the first nBytes of lo and hi are set.
void CMap::addCodespace(GString *lo, GString *hi) {
  int n = lo->getLength();
  if (n < 1 || n > 4 || hi->getLength() != n) {
    error(-1, "Bad codespace range in CMap");
    return;
  }
  if (nCodespaces == maxCodespaceRanges) {
    error(-1, "Too many codespace ranges in CMap");
    return;
  }
  CMapCodespace &c = codespaces[nCodespaces++];
  c.nBytes = (Guchar)n;
  for (int i = 0; i < n; ++i) {
    c.lo[i] = (Guchar)lo->getChar(i);
    c.hi[i] = (Guchar)hi->getChar(i);
  }
}

// Works in order: dictionary values, the base map, the body's tokens, then the tables and
// finish(). The depth is 0 for the font's own stream and grows by one with each base.
CMap *CMap::parseStream(Object *strObj, int depth, std::vector<Ref> &chain) {
  CMap *cmap = new CMap();
  Dict *dict = strObj->streamGetDict();
  Object obj1, obj2, obj3;

  // A value other than 1 counts as 0. A WMode defined in the body is read later and replaces this
  // one.
  if (dict && dict->lookup("WMode", &obj1)->isInt()) cmap->wMode = obj1.getInt() == 1 ? 1 : 0;
  obj1.free();
  if (dict && dict->lookup("CIDSystemInfo", &obj1)->isDict()) {
    obj1.dictLookup("Registry", &obj2);
    obj1.dictLookup("Ordering", &obj3);
    if (obj2.isString() && obj3.isString()) {
      cmap->collection = obj2.getString()->copy();
      cmap->collection->append('-')->append(obj3.getString());
    }
    obj2.free();
    obj3.free();
  }
  obj1.free();

  // The base CMap: a predefined name or another stream, which must not lead
  // back to one already in the chain.
  if (dict) dict->lookupNF("UseCMap", &obj1);
  // The entry was looked up without resolving it, so a reference still has the number and
  // generation to compare with the chain.
  if (obj1.isName() || obj1.isRef()) {
    if (depth + 1 >= maxUseCMapDepth) {
      error(-1, "CMap usecmap chain is too deep");
    } else if (obj1.isName()) {
      if (CMap *base = makePredefined(obj1.getName(), depth + 1))
        cmap->useCMap(base);
      else
        error(-1, "Unknown CMap '%s' in usecmap", obj1.getName());
    } else {
      Ref r = obj1.getRef();
      GBool loop = gFalse;
      for (const Ref &c : chain)
        loop = loop || (c.num == r.num && c.gen == r.gen);
      if (loop) {
        error(-1, "CMap usecmap loop");
      } else if (obj1.fetch(&obj2)->isStream()) {
        // The reference stays in the chain only while its stream is parsed, so the chain is the
        // current path and not a list of all maps seen.
        chain.push_back(r);
        cmap->useCMap(parseStream(&obj2, depth + 1, chain));
        chain.pop_back();
      } else {
        error(-1, "Bad UseCMap in CMap");
      }
      obj2.free();
    }
  }
  obj1.free();

  // PostScript CMap syntax: only the sections and a few definitions matter;
  // procedure set operators and the rest are skipped as they come.
  // The document's budget of decoded bytes bounds the map's reading.
  XRef *xref = dict ? dict->getXRef() : nullptr;
  Lexer lexer(strObj);
  if (xref) lexer.setByteBudget(xref->getDecodedBudget());
  // PostScript operands come before their operator, so the last two tokens are kept. At the def of
  // "/WMode 1 def", prev[0] is the name and prev[1] the number.
  Object prev[2], tok;
  int nEntries = 0;
  GBool tooMany = gFalse, badEntry = gFalse;
  while (!lexer.getObj(&tok)->isEOF()) {
    if (tok.isCmd("usecmap")) {
      if (prev[1].isName()) {
        if (depth + 1 >= maxUseCMapDepth) {
          error(-1, "CMap usecmap chain is too deep");
        } else if (CMap *base = makePredefined(prev[1].getName(), depth + 1)) {
          cmap->useCMap(base);
        } else {
          error(-1, "Unknown CMap '%s' in usecmap", prev[1].getName());
        }
      }
    } else if (tok.isCmd("def") && prev[0].isName("WMode") && prev[1].isInt()) {
      cmap->wMode = prev[1].getInt() == 1 ? 1 : 0;
    } else if (tok.isCmd("begincodespacerange") || tok.isCmd("begincidrange") ||
               tok.isCmd("begincidchar") || tok.isCmd("beginnotdefrange")) {
      // Entries are read until a token that cannot continue one (normally
      // the section's end).
      int kind = tok.isCmd("begincodespacerange") ? 0
                 : tok.isCmd("begincidchar")      ? 1
                 : tok.isCmd("begincidrange")     ? 2
                                                  : 3;
      int nParts = kind <= 1 ? 2 : 3;
      Object part[3];
      tok.free();
      while (1) {
        int k = 0;
        for (; k < nParts; ++k) {
          lexer.getObj(&part[k]);
          // Tells whether part k must be a string: both parts of a codespace range, the code of a
          // cidchar, and the first two parts of the other ranges. The remaining part is the
          // integer CID.
          GBool want = kind == 0 || k == 0 || (k == 1 && kind != 1);
          if (want ? !part[k].isString() : !part[k].isInt()) break;
        }
        if (k < nParts) {
          // The token that ended the section stays for the main loop.
          moveObj(&part[k], &tok);
          for (int i = 0; i < k; ++i)
            part[i].free();
          break;
        }
        if (kind == 0) {
          cmap->addCodespace(part[0].getString(), part[1].getString());
        } else if (nEntries == maxEntries) {
          if (!tooMany) error(-1, "Too many entries in CMap");
          tooMany = gTrue;
        } else {
          GString *lo = part[0].getString();
          GString *hi = kind == 1 ? lo : part[1].getString();
          int cid = part[nParts - 1].getInt();
          int n = lo->getLength();
          Guint a = codeOf((const Guchar *)lo->getCString(), n < 4 ? n : 4);
          Guint b = codeOf((const Guchar *)hi->getCString(), n < 4 ? n : 4);
          if (n < 1 || n > 4 || hi->getLength() != n || b < a || cid < 0 || cid > maxCID) {
            if (!badEntry) error(-1, "Bad entry in CMap");
            badEntry = gTrue;
          } else {
            // CIDs stop at maxCID; so does the range.
            Guint span = b - a;
            // A range of ten codes starting at CID 65530 has span 9, cut here to 5 so that it ends
            // at 65535. The cut also makes span fit its 16-bit field.
            if (span > (Guint)(maxCID - cid)) span = maxCID - cid;
            std::vector<CMapRange> &v =
                kind == 3 ? cmap->ownNotdefs[n - 1] : cmap->ownRanges[n - 1];
            v.push_back({a, (Gushort)span, (Gushort)cid});
            ++nEntries;
          }
        }
        for (int i = 0; i < nParts; ++i)
          part[i].free();
      }
      // The section may have been ended by the end of the data, and the loop condition would read
      // another token before testing for it.
      if (tok.isEOF()) break;
    }
    prev[0].free();
    moveObj(&prev[1], &prev[0]);
    moveObj(&tok, &prev[1]);
  }
  tok.free();
  prev[0].free();
  prev[1].free();
  if (xref) xref->decodedBudgetSpent();

  // The tables take pointers into the vectors, so these must not change after this loop. The
  // single-code tables stay empty in a stream map; its single codes are ranges of span 0.
  for (int n = 0; n < 4; ++n) {
    flattenRanges(cmap->ownRanges[n]);
    flattenRanges(cmap->ownNotdefs[n]);
    Table &t = cmap->tables[n];
    t.ranges = cmap->ownRanges[n].data();
    t.nRanges = (int)cmap->ownRanges[n].size();
    t.notdefs = cmap->ownNotdefs[n].data();
    t.nNotdefs = (int)cmap->ownNotdefs[n].size();
  }
  if (cmap->nCodespaces == 0) {
    // Without codespace ranges, the lengths of the entries stand in for them.
    error(-1, "CMap has no codespace ranges");
    for (int n = 1; n <= 4; ++n) {
      if (cmap->tables[n - 1].nRanges + cmap->tables[n - 1].nNotdefs == 0) continue;
      CMapCodespace &c = cmap->codespaces[cmap->nCodespaces++];
      c.nBytes = (Guchar)n;
      memset(c.lo, 0, 4);
      memset(c.hi, 0xff, 4);
    }
    if (cmap->nCodespaces == 0) {
      // With no entries either, any two bytes are taken as one code.
      CMapCodespace &c = cmap->codespaces[cmap->nCodespaces++];
      c = {2, {0, 0, 0, 0}, {0xff, 0xff, 0, 0}};
    }
  }
  cmap->finish();
  return cmap;
}

// Needs the complete codespace list. A two-byte range from <8140> to <9ffc> sets bit 1 in
// lenMask[0x81] to lenMask[0x9f].
void CMap::finish() {
  minCodeLen = 4;
  for (int i = 0; i < nCodespaces; ++i) {
    const CMapCodespace &c = codespaces[i];
    if (c.nBytes < minCodeLen) minCodeLen = c.nBytes;
    for (int b = c.lo[0]; b <= c.hi[0]; ++b)
      lenMask[b] |= (Guchar)(1 << (c.nBytes - 1));
  }
  if (nCodespaces == 0) minCodeLen = 1;
}

// nBytes must be 1 to 4. The whole chain is searched for real mappings before any notdef range, so
// a mapping in a base map beats a notdef range in the map built on it.
int CMap::lookup(Guint code, int nBytes) const {
  for (const CMap *m = this; m; m = m->parent) {
    const Table &t = m->tables[nBytes - 1];
    int i = findCode(t.singleCodes, t.nSingles, code);
    if (i >= 0) return t.singleCIDs[i];
    i = findRange(t.ranges, t.nRanges, code);
    if (i >= 0) return t.ranges[i].cid + (int)(code - t.ranges[i].lo);
  }
  for (const CMap *m = this; m; m = m->parent) {
    const Table &t = m->tables[nBytes - 1];
    int i = findRange(t.notdefs, t.nNotdefs, code);
    // Unlike a CID range, a notdef range gives the same CID for all its codes.
    if (i >= 0) return t.notdefs[i].cid;
  }
  return 0;
}

// Tries lengths from the shortest, so a one-byte codespace wins over a longer one that also fits.
// It reads s[0] at once, hence len must be at least 1.
int CMap::matchCodespace(const Guchar *s, int len) const {
  int mask = lenMask[s[0]];
  for (int n = 1; n <= 4 && n <= len; ++n) {
    if (!(mask & (1 << (n - 1)))) continue;
    for (int i = 0; i < nCodespaces; ++i) {
      const CMapCodespace &c = codespaces[i];
      if (c.nBytes != n) continue;
      int k = 0;
      // Each byte must fit on its own: 0x8200 lies between 0x8140 and 0x9ffc as a number, but its
      // second byte is below 0x40, so it does not match.
      while (k < n && s[k] >= c.lo[k] && s[k] <= c.hi[k])
        ++k;
      if (k == n) return n;
    }
  }
  return 0;
}

int CMap::getCID(const Guchar *s, int len, Guint *code, int *nBytes) const {
  int n = matchCodespace(s, len);
  // Only two-byte codes are cached, so a slot need not record the length of its code.
  if (n == 2) {
    Guint c = codeOf(s, n);
    *code = c;
    *nBytes = n;
    if (!cidCache) {
      cidCache = new CachedCID[cidCacheSize];
      for (int i = 0; i < cidCacheSize; ++i)
        cidCache[i].code = 0x10000;
    }
    // Codes with equal low ten bits share a slot, such as 0x8140 and 0x8540; the later one
    // replaces the earlier.
    CachedCID &e = cidCache[c & (cidCacheSize - 1)];
    if (e.code != c) {
      e.code = c;
      e.cid = lookup(c, n);
    }
    return e.cid;
  }
  if (n > 0) {
    *code = codeOf(s, n);
    *nBytes = n;
    return lookup(*code, n);
  }
  // PDF 1.7 9.7.6.3: an unmatched code takes the shortest codespace length
  // and maps to CID 0.
  n = minCodeLen < len ? minCodeLen : len;
  *code = codeOf(s, n);
  *nBytes = n;
  return 0;
}

int CMap::getCIDOfCode(Guint code) const {
  for (int n = 1; n <= 4; ++n) {
    // Skips lengths too short for the value. The test on n avoids a shift by 32 bits, which is
    // undefined for a 32-bit Guint.
    if (n < 4 && code >> (8 * n)) continue;
    Guchar s[4];
    for (int i = 0; i < n; ++i)
      s[i] = (Guchar)(code >> (8 * (n - 1 - i)));
    // The bytes include leading zeros, so 0x41 is tried as 41, then 00 41. A match shorter than n
    // covers only the first bytes and is refused.
    if (matchCodespace(s, n) == n) return lookup(code, n);
  }
  return 0;
}
