// Type 0 (CID-keyed) fonts: the Encoding CMap that splits strings into codes
// and gives their CIDs, the descendant font's character collection, its
// horizontal and vertical metrics by CID, and where the characters of a code
// come from.
#include "font/GfxFont.h"

#include <algorithm>
#include <cstring>
#include <vector>
#include "support/gmem.h"
#include "support/Error.h"
#include "syntax/Object.h"
#include "font/CMap.h"
#include "font/FontEncoding.h"
#include "font/FontFile.h"

namespace {

// The exception (sorted by first) whose range holds c, or null.
template <class Excep> const Excep *findExcep(const Excep *exceps, int n, int c) {
  int lo = -1, hi = n;
  while (hi - lo > 1) {
    int m = (lo + hi) / 2;
    if (exceps[m].last < c)
      lo = m;
    else if (c >= exceps[m].first)
      return &exceps[m];
    else
      hi = m;
  }
  return nullptr;
}

// Sorted copy of v in a block the font owns.
template <class Excep> Excep *sortedCopy(std::vector<Excep> &v) {
  if (v.empty()) return nullptr;
  std::stable_sort(v.begin(), v.end(),
                   [](const Excep &a, const Excep &b) { return a.first < b.first; });
  Excep *p = (Excep *)gmalloc(gmulSize((int)v.size(), (int)sizeof(Excep)));
  std::copy(v.begin(), v.end(), p);
  return p;
}

GBool numAt(Array *a, int i, double *v) {
  Object obj;
  GBool ok = a->get(i, &obj)->isNum();
  if (ok) *v = obj.getNum();
  obj.free();
  return ok;
}

// Reads a W (nValues 1) or W2 (nValues 3) array: "c [v ...]" gives CIDs c,
// c + 1, ... their values in turn, "cFirst cLast v..." one set for the range.
// add(first, last, values) is called for each entry within the CID bounds.
template <class Add> void readMetricsArray(Array *a, int nValues, const char *what, Add add) {
  Object obj1, obj2;
  int count = 0;
  GBool bad = gFalse;
  int n = a->getLength();
  for (int i = 0; i < n && count < GfxFont::maxWidthExceps;) {
    if (!a->get(i, &obj1)->isInt() || i + 1 >= n) {
      obj1.free();
      bad = gTrue;
      break;
    }
    int c = obj1.getInt();
    obj1.free();
    double v[3] = {0, 0, 0};
    if (a->get(i + 1, &obj2)->isArray()) {
      Array *vals = obj2.getArray();
      int m = vals->getLength() / nValues;
      for (int j = 0; j < m && count < GfxFont::maxWidthExceps; ++j) {
        GBool ok = gTrue;
        for (int k = 0; k < nValues; ++k)
          ok = ok && numAt(vals, j * nValues + k, &v[k]);
        long long cid = (long long)c + j;
        if (!ok || cid < 0 || cid > CMap::maxCID) {
          bad = gTrue;
          continue;
        }
        add((int)cid, (int)cid, v);
        ++count;
      }
      obj2.free();
      i += 2;
    } else if (obj2.isInt() && i + 1 + nValues < n) {
      int last = obj2.getInt();
      obj2.free();
      GBool ok = gTrue;
      for (int k = 0; k < nValues; ++k)
        ok = ok && numAt(a, i + 2 + k, &v[k]);
      if (!ok || c < 0 || last < c || last > CMap::maxCID) {
        bad = gTrue;
      } else {
        add(c, last, v);
        ++count;
      }
      i += 2 + nValues;
    } else {
      obj2.free();
      bad = gTrue;
      break;
    }
  }
  if (count == GfxFont::maxWidthExceps) error(-1, "Too many entries in %s array of CID font", what);
  if (bad) error(-1, "Bad %s array in CID font", what);
}

} // namespace

void deleteEncoding16(GfxFontEncoding16 *enc) {
  if (!enc) return;
  delete enc->cMap;
  delete enc;
}

void GfxFont::getType0EncAndWidths(Dict *fontDict) {
  Object obj1;

  is16 = gTrue;
  // The 8-bit accessors stay valid: no names, no widths.
  encoding = new FontEncoding();
  for (double &w : widths)
    w = 0;
  widths16.defWidth = 1;
  widths16.defHeight = -1;
  widths16.defVY = 0.88;

  CMap *cMap = nullptr;
  if (fontDict->lookupNF("Encoding", &obj1)->isNull())
    error(-1, "Missing Encoding for Type 0 font");
  else
    cMap = CMap::parse(&obj1);
  obj1.free();
  // Two-byte codes are what a font without a usable CMap most likely has.
  if (!cMap) cMap = CMap::makePredefined("Identity-H");
  enc16.enc = new GfxFontEncoding16;
  enc16.enc->cMap = cMap;
  enc16.enc->wMode = cMap->getWMode();

  GString *collection = nullptr;
  GBool known = gFalse;
  Object desc;
  if (!fontDict->lookup("DescendantFonts", &obj1)->isArray() || obj1.arrayGetLength() < 1) {
    error(-1, "Bad DescendantFonts entry for Type 0 font");
  } else {
    // A font with more than one descendant is damaged; its first one is
    // still the best guess.
    if (obj1.arrayGetLength() != 1) error(-1, "Bad DescendantFonts entry for Type 0 font");
    if (!obj1.arrayGet(0, &desc)->isDict()) {
      error(-1, "Bad descendant font of Type 0 font");
    } else {
      known = gTrue;
      readType0Descendant(desc.getDict(), &collection);
    }
  }
  obj1.free();
  // Without the descendant's collection, a predefined CMap still names one
  // (it is not reported: the descendant's message said what was wrong).
  GBool fromDescendant = collection != nullptr;
  if (!collection && cMap->getCollection()) collection = cMap->getCollection()->copy();

  const char *coll = collection ? collection->getCString() : "";
  static const struct {
    const char *name;
    GfxFontCharSet16 charSet;
  } charSets[] = {{"Adobe-Japan1", font16AdobeJapan12}, {"Adobe-GB1", font16AdobeGB12},
                  {"Adobe-CNS1", font16AdobeCNS1},      {"Adobe-Korea1", font16AdobeKorea1},
                  {"Adobe-KR", font16AdobeKR},          {"Adobe-Identity", font16AdobeIdentity}};
  enc16.charSet = font16Other;
  for (auto &c : charSets) {
    if (!strcmp(coll, c.name)) enc16.charSet = c.charSet;
  }
  // CIDs are numbered as the CMap that made them says: where a descendant
  // names another collection (some writers pair UniGB-UCS2-H with CNS1),
  // the CMap's collection gives the characters.
  GString *cMapColl = cMap->getCollection();
  cidUnicode = cMapColl ? findCIDUnicodeCollection(cMapColl->getCString()) : nullptr;
  if (!cidUnicode) cidUnicode = findCIDUnicodeCollection(coll);
  // The program is read only when nothing else gives characters.
  if (known && !toUnicode && !cidUnicode) readCIDTrueType(desc.getDict());
  desc.free();

  if (known && fromDescendant && !toUnicode && !cidUnicode) {
    // With a program to read, whether it gives characters is known only
    // once a glyph of the font is shown.
    unknownCollection = collection;
    collection = nullptr;
    if (!cidProgramPending) reportUnknownCollection();
  }
  delete collection;
}

void GfxFont::reportUnknownCollection() {
  const char *coll = unknownCollection->getCString();
  const char *dash = strchr(coll, '-');
  int n = dash ? (int)(dash - coll) : (int)strlen(coll);
  error(-1, "Uknown Type 0 character set: %.*s-%s", n, coll, dash ? dash + 1 : "");
}

void GfxFont::readType0Descendant(Dict *desc, GString **collection) {
  Object obj1, obj2, obj3;
  if (!desc->lookup("CIDSystemInfo", &obj1)->isDict()) {
    error(-1, "Bad CIDSystemInfo in Type 0 font descendant");
  } else {
    obj1.dictLookup("Registry", &obj2);
    obj1.dictLookup("Ordering", &obj3);
    if (!obj2.isString() || !obj3.isString()) {
      error(-1, "Unknown Type 0 character set");
    } else {
      *collection = obj2.getString()->copy();
      (*collection)->append('-')->append(obj3.getString());
    }
    obj2.free();
    obj3.free();
  }
  obj1.free();
  readWidths16(desc);
}

void GfxFont::readWidths16(Dict *desc) {
  Object obj1, obj2;
  if (desc->lookup("DW", &obj1)->isNum()) widths16.defWidth = obj1.getNum() * 0.001;
  obj1.free();
  if (desc->lookup("DW2", &obj1)->isArray() && obj1.arrayGetLength() == 2) {
    double vy, h;
    if (numAt(obj1.getArray(), 0, &vy) && numAt(obj1.getArray(), 1, &h)) {
      widths16.defVY = vy * 0.001;
      widths16.defHeight = h * 0.001;
    }
  }
  obj1.free();

  if (desc->lookup("W", &obj1)->isArray()) {
    std::vector<GfxFontWidthExcep> v;
    readMetricsArray(obj1.getArray(), 1, "W", [&](int first, int last, const double *w) {
      v.push_back({first, last, w[0] * 0.001});
    });
    widths16.numExceps = (int)v.size();
    widths16.exceps = sortedCopy(v);
  }
  obj1.free();
  if (desc->lookup("W2", &obj1)->isArray()) {
    std::vector<GfxFontWidthExcepV> v;
    readMetricsArray(obj1.getArray(), 3, "W2", [&](int first, int last, const double *w) {
      v.push_back({first, last, w[0] * 0.001, w[1] * 0.001, w[2] * 0.001});
    });
    widths16.numExcepsV = (int)v.size();
    widths16.excepsV = sortedCopy(v);
  }
  obj1.free();
}

void GfxFont::readCIDTrueType(Dict *desc) {
  Object obj1, obj2;
  if (!desc->lookup("Subtype", &obj1)->isName("CIDFontType2")) {
    obj1.free();
    return;
  }
  obj1.free();
  if (desc->lookup("FontDescriptor", &obj1)->isDict()) {
    if (obj1.dictLookupNF("FontFile2", &obj2)->isRef()) embFontID = obj2.getRef();
    obj2.free();
  }
  obj1.free();
  if (embFontID.num < 0) return;

  // CIDToGIDMap: two bytes per CID, big-endian; no map or Identity means
  // glyph id = CID.
  if (desc->lookup("CIDToGIDMap", &obj1)->isStream()) {
    std::vector<Gushort> map;
    obj1.streamReset();
    int hi;
    while ((int)map.size() <= CMap::maxCID && (hi = obj1.streamGetChar()) != EOF) {
      int lo = obj1.streamGetChar();
      if (lo == EOF) break;
      map.push_back((Gushort)(hi << 8 | lo));
    }
    cidToGIDLen = (int)map.size();
    if (cidToGIDLen > 0) {
      cidToGID = (Gushort *)gmalloc(gmulSize(cidToGIDLen, (int)sizeof(Gushort)));
      std::copy(map.begin(), map.end(), cidToGID);
    }
  } else if (!obj1.isNull() && !obj1.isName("Identity")) {
    error(-1, "Bad CIDToGIDMap in CID font");
  }
  obj1.free();
  cidProgramPending = gTrue;
}

void GfxFont::readCIDProgramMap() {
  cidProgramPending = gFalse;
  TrueTypeFontFile *tt = getTrueTypeProgram();
  if (!tt) return;
  std::vector<Unicode> byGlyph;
  tt->unicodeByGlyph(&byGlyph);
  if (byGlyph.empty()) return;
  gidUnicodeLen = (int)byGlyph.size();
  gidUnicode = (Unicode *)gmalloc(gmulSize(gidUnicodeLen, (int)sizeof(Unicode)));
  std::copy(byGlyph.begin(), byGlyph.end(), gidUnicode);
}

int GfxFont::getCID16(const Guchar *s, int len, Guint *code, int *nBytes) {
  lastCID16 = enc16.enc->cMap->getCID(s, len, code, nBytes);
  lastCode16 = (int)*code;
  return lastCID16;
}

int GfxFont::getUnicode16(int code, Unicode *u, int maxLen, GfxCharSource *src) {
  *src = charSrcNone;
  if (code < 0) return 0;
  // The text device asks for the code just split; its CID is known then.
  int cid = code == lastCode16 ? lastCID16 : enc16.enc->cMap->getCIDOfCode((Guint)code);
  // CID 0 is the missing glyph; its table entry (U+FFFD) is not text.
  if (cidUnicode && cid != 0) {
    int n = cidToUnicode(cidUnicode, cid, u, maxLen);
    // The collections' fixed-width spaces (en space for the half-width
    // space of Japan1) are plain spaces in text.
    for (int i = 0; i < n; ++i) {
      if (u[i] >= 0x2000 && u[i] <= 0x200a) u[i] = ' ';
    }
    if (n > 0) {
      *src = charSrcCollection;
      return n;
    }
  }
  if (cidProgramPending) {
    int errCountBefore = errorCount();
    readCIDProgramMap();
    if (!gidUnicode && unknownCollection) reportUnknownCollection();
    // Each holder of the font printed this when fonts were built per page.
    if (errorCount() != errCountBefore) lateMessage = gTrue;
  }
  if (gidUnicode && maxLen > 0) {
    int gid = cid;
    if (cidToGID) gid = cid < cidToGIDLen ? cidToGID[cid] : 0;
    if (gid < gidUnicodeLen && gidUnicode[gid]) {
      u[0] = gidUnicode[gid];
      *src = charSrcProgram;
      return 1;
    }
  }
  return 0;
}

double GfxFont::getWidth16(int c) {
  const GfxFontWidthExcep *e = findExcep(widths16.exceps, widths16.numExceps, c);
  return e ? e->width : widths16.defWidth;
}

double GfxFont::getHeight16(int c) {
  const GfxFontWidthExcepV *e = findExcep(widths16.excepsV, widths16.numExcepsV, c);
  return e ? e->height : widths16.defHeight;
}

double GfxFont::getOriginX16(int c) {
  const GfxFontWidthExcepV *e = findExcep(widths16.excepsV, widths16.numExcepsV, c);
  return e ? e->vx : getWidth16(c) / 2;
}

double GfxFont::getOriginY16(int c) {
  const GfxFontWidthExcepV *e = findExcep(widths16.excepsV, widths16.numExcepsV, c);
  return e ? e->vy : widths16.defVY;
}
