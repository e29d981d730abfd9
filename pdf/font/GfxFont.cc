// Fonts of a page's resources, built from font dictionaries: kind, name,
// flags, encoding and widths of simple fonts, the checks of Type 0 fonts, and
// access to the font programs whose built-in encodings simple fonts may use.
#include "font/GfxFont.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include "support/gmem.h"
#include "support/gfile.h"
#include "support/Error.h"
#include "font/Params.h"
#include "syntax/Object.h"
#include "font/FontEncoding.h"
#include "document/XRef.h"
#include "font/FontFile.h"
#include "font/GlyphList.h"
#include "font/ToUnicodeMap.h"

const BuiltinFont builtinFonts[numBuiltinFonts] = {
    {"Courier", courierWidths, &standardEncoding},
    {"Courier-Bold", courierBoldWidths, &standardEncoding},
    {"Courier-BoldOblique", courierBoldObliqueWidths, &standardEncoding},
    {"Courier-Oblique", courierObliqueWidths, &standardEncoding},
    {"Helvetica", helveticaWidths, &standardEncoding},
    {"Helvetica-Bold", helveticaBoldWidths, &standardEncoding},
    {"Helvetica-BoldOblique", helveticaBoldObliqueWidths, &standardEncoding},
    {"Helvetica-Oblique", helveticaObliqueWidths, &standardEncoding},
    {"Symbol", symbolWidths, &symbolEncoding},
    {"Times-Bold", timesBoldWidths, &standardEncoding},
    {"Times-BoldItalic", timesBoldItalicWidths, &standardEncoding},
    {"Times-Italic", timesItalicWidths, &standardEncoding},
    {"Times-Roman", timesRomanWidths, &standardEncoding},
    {"ZapfDingbats", zapfDingbatsWidths, &zapfDingbatsEncoding},
};

const Gushort *defCharWidths[12] = {
    courierWidths,    courierObliqueWidths,   courierBoldWidths,   courierBoldObliqueWidths,
    helveticaWidths,  helveticaObliqueWidths, helveticaBoldWidths, helveticaBoldObliqueWidths,
    timesRomanWidths, timesItalicWidths,      timesBoldWidths,     timesBoldItalicWidths,
};

namespace {

// The kind a Subtype names; "Type1C" counts only where the caller allows it
// (a compact program's stream names its format so, a font dictionary does not).
GfxFontType fontTypeOf(Object *subtype, GBool allowType1C, GBool *known) {
  static const struct {
    const char *name;
    GfxFontType type;
  } types[] = {{"Type1", fontType1},
               {"Type1C", fontType1C},
               {"Type3", fontType3},
               {"TrueType", fontTrueType},
               {"Type0", fontType0}};
  for (auto &t : types) {
    if (t.type == fontType1C && !allowType1C) continue;
    if (subtype->isName(t.name)) {
      *known = gTrue;
      return t.type;
    }
  }
  *known = gFalse;
  return fontUnknownType;
}

// TrueType names of the three core families, renamed to the built-in names.
GString *renameTrueType(GString *name) {
  static const struct {
    const char *family;
    const char *styles[4]; // plain, Bold, Italic, BoldItalic
  } families[] = {
      {"Arial", {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}},
      {"TimesNewRoman", {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"}},
      {"CourierNew", {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}},
  };
  const char *s = name->getCString();
  for (auto &f : families) {
    size_t n = strlen(f.family);
    if (strncmp(s, f.family, n)) continue;
    const char *rest = s + n;
    int style = 0;
    if (!strcmp(rest, ",Bold"))
      style = 1;
    else if (!strcmp(rest, ",Italic"))
      style = 2;
    else if (!strcmp(rest, ",BoldItalic"))
      style = 3;
    delete name;
    return new GString(f.styles[style]);
  }
  return name;
}

// A PFB file's segments (0x80, type 1 text or 2 binary or 3 end, 4-byte
// little-endian length) joined in place into the program they carry.
void unwrapPFB(char *buf, int *len) {
  const Guchar *p = (const Guchar *)buf;
  int n = *len;
  if (n < 2 || p[0] != 0x80 || (p[1] != 1 && p[1] != 2)) return;
  int in = 0, out = 0;
  while (in + 6 <= n && p[in] == 0x80 && (p[in + 1] == 1 || p[in + 1] == 2)) {
    unsigned long segLen = p[in + 2] | (p[in + 3] << 8) | ((unsigned long)p[in + 4] << 16) |
                           ((unsigned long)p[in + 5] << 24);
    in += 6;
    if (segLen > (unsigned long)(n - in)) segLen = n - in;
    memmove(buf + out, buf + in, segLen);
    out += (int)segLen;
    in += (int)segLen;
  }
  *len = out;
}

} // namespace

GfxFont::GfxFont(const char *tag1, Ref id1, Dict *fontDict, const Params *params) {
  Object obj1, obj2, obj3, obj4;

  tag = new GString(tag1);
  id = id1;
  xref = fontDict->getXRef();

  name = nullptr;
  if (fontDict->lookup("BaseFont", &obj1)->isName()) name = new GString(obj1.getName());
  obj1.free();

  // The built-in font is looked up by the name as given, before renaming.
  const BuiltinFont *builtinFont = nullptr;
  if (name) {
    for (int i = 0; i < numBuiltinFonts; ++i) {
      if (!name->cmp(builtinFonts[i].name)) {
        builtinFont = &builtinFonts[i];
        break;
      }
    }
  }

  GBool known;
  type = fontTypeOf(fontDict->lookup("Subtype", &obj1), gFalse, &known);
  obj1.free();
  is16 = gFalse;
  flags = fontSerif;

  if (type == fontTrueType && name) name = renameTrueType(name);

  embFontName = nullptr;
  embFontID.num = -1;
  embFontID.gen = -1;
  int missingWidth = 0;

  if (fontDict->lookup("FontDescriptor", &obj1)->isDict()) {
    if (obj1.dictLookup("Flags", &obj2)->isInt()) flags = obj2.getInt();
    obj2.free();
    if (obj1.dictLookup("FontName", &obj2)->isName()) embFontName = new GString(obj2.getName());
    obj2.free();
    if (type == fontType1) {
      if (obj1.dictLookupNF("FontFile", &obj2)->isRef()) embFontID = obj2.getRef();
      obj2.free();
    }
    if (embFontID.num == -1 && type == fontTrueType) {
      if (obj1.dictLookupNF("FontFile2", &obj2)->isRef()) embFontID = obj2.getRef();
      obj2.free();
    }
    if (embFontID.num == -1) {
      if (obj1.dictLookupNF("FontFile3", &obj2)->isRef()) {
        embFontID = obj2.getRef();
        if (obj2.fetch(&obj3)->isStream()) {
          obj3.streamGetDict()->lookup("Subtype", &obj4);
          GfxFontType t = fontTypeOf(&obj4, gTrue, &known);
          if (known) type = t;
          obj4.free();
        }
        obj3.free();
      }
      obj2.free();
    }
    if (obj1.dictLookup("MissingWidth", &obj2)->isInt()) missingWidth = obj2.getInt();
    obj2.free();
  }
  obj1.free();

  if (type == fontType3) {
    fontDict->lookup("CharProcs", &charProcs);
    if (!charProcs.isDict()) {
      error(-1, "Missing or invalid CharProcs dictionary in Type 3 font");
      charProcs.free();
    }
  }

  extFontFile = nullptr;
  if (!params && xref) params = xref->getParams();
  if (type == fontType1 && name && params) findExtFontFile(params->getFontPath());

  fontMat[0] = fontMat[3] = 1;
  fontMat[1] = fontMat[2] = fontMat[4] = fontMat[5] = 0;
  if (fontDict->lookup("FontMatrix", &obj1)->isArray()) {
    for (int i = 0; i < 6 && i < obj1.arrayGetLength(); ++i) {
      if (obj1.arrayGet(i, &obj2)->isNum()) fontMat[i] = obj2.getNum();
      obj2.free();
    }
  }
  obj1.free();

  toUnicode = nullptr;
  ownToUnicode = gTrue;
  readToUnicode(fontDict);
  trueTypeDefault = gFalse;
  trueTypeProgram = nullptr;
  trueTypeProgramRead = gFalse;
  ownTrueTypeProgram = gTrue;
  lateMessage = gFalse;
  holders = 0;

  encoding = nullptr;
  enc16.charSet = font16AdobeJapan12;
  enc16.enc = nullptr;
  widths16.defWidth = widths16.defHeight = widths16.defVY = 0;
  widths16.exceps = nullptr;
  widths16.numExceps = 0;
  widths16.excepsV = nullptr;
  widths16.numExcepsV = 0;
  cidUnicode = nullptr;
  gidUnicode = nullptr;
  gidUnicodeLen = 0;
  cidToGID = nullptr;
  cidToGIDLen = 0;
  cidProgramPending = gFalse;
  programGlyphsRead = gFalse;
  unknownCollection = nullptr;
  lastCode16 = lastCID16 = -1;
  if (type == fontType0)
    getType0EncAndWidths(fontDict);
  else
    getEncAndWidths(fontDict, builtinFont, missingWidth);
}

GfxFont::~GfxFont() {
  delete deviceData;
  delete tag;
  delete name;
  delete embFontName;
  delete extFontFile;
  delete encoding;
  if (ownToUnicode) delete toUnicode;
  if (ownTrueTypeProgram) delete trueTypeProgram;
  gfree(widths16.exceps);
  gfree(widths16.excepsV);
  deleteEncoding16(enc16.enc);
  gfree(gidUnicode);
  gfree(cidToGID);
  delete unknownCollection;
  if (charProcs.isDict()) charProcs.free();
}

void GfxFont::findExtFontFile(char **fontPath) {
  // A name with a path separator, or "." or "..", would leave the font
  // directories (the path functions give the last two their special meaning).
  const char *s = name->getCString();
  if (strchr(s, '/') || !strcmp(s, ".") || !strcmp(s, "..")) return;
  static const char *exts[] = {"", ".pfb", ".pfa"};
  for (int i = 0; fontPath[i]; ++i) {
    for (const char *ext : exts) {
      GString *path = appendToPath(new GString(fontPath[i]), s);
      path->append(ext);
      FILE *f = fopen(path->getCString(), "rb");
      if (f) {
        fclose(f);
        extFontFile = path;
        return;
      }
      delete path;
    }
  }
}

char *GfxFont::readExtFontFile(int *len) {
  *len = 0;
  FILE *f = fopen(extFontFile->getCString(), "rb");
  if (!f) {
    error(-1, "Internal: external font file '%s' vanished", extFontFile->getCString());
    return nullptr;
  }
  long n = -1;
  if (fseek(f, 0, SEEK_END) == 0) n = ftell(f);
  fseek(f, 0, SEEK_SET);
  if (n == 0) {
    fclose(f);
    return nullptr;
  }
  // Directories and devices open too; they give no length or an absurd one.
  if (n < 0 || n > maxFontFileSize) {
    error(-1, "Error reading external font file '%s'", extFontFile->getCString());
    fclose(f);
    return nullptr;
  }
  char *buf = (char *)gmalloc((int)n);
  size_t got = fread(buf, 1, (size_t)n, f);
  if ((long)got < n) {
    error(-1, "Error reading external font file '%s'", extFontFile->getCString());
    // Only the bytes read are meaningful; the rest must not be parsed.
    n = (long)got;
  }
  fclose(f);
  *len = (int)n;
  return buf;
}

char *GfxFont::readEmbFontFile(int *len) {
  Object refObj, obj;
  *len = 0;
  refObj.initRef(embFontID.num, embFontID.gen, xref);
  refObj.fetch(&obj);
  refObj.free();
  if (!obj.isStream()) {
    error(-1, "Embedded font file is not a stream");
    obj.free();
    embFontID.num = -1;
    return nullptr;
  }
  char *buf = nullptr;
  int size = 0, n = 0;
  if (xref && xref->decodedBudgetSpent()) {
    obj.free();
    return nullptr;
  }
  obj.streamReset();
  // In blocks, as byte by byte: the same bytes read, the same messages.
  while (1) {
    if (n == size) {
      if (size >= maxFontFileSize) {
        if (obj.streamGetChar() != EOF) error(-1, "Embedded font file is too large");
        break;
      }
      size = size ? 2 * size : 4096;
      if (size > maxFontFileSize) size = maxFontFileSize;
      buf = (char *)grealloc(buf, size);
    }
    int want = size - n;
    int got = obj.getStream()->getBlock((Guchar *)buf + n, want);
    n += got;
    if (got < want) break;
  }
  obj.free();
  if (xref) xref->chargeDecoded(n);
  *len = n;
  return buf;
}

const char *GfxFont::getCharName(int code) {
  return encoding ? encoding->getCharName(code) : nullptr;
}

int GfxFont::getUnicode(int code, Unicode *u, int maxLen, GfxCharSource *src) {
  GfxCharSource from = charSrcNone;
  int n = 0;
  GBool byGlyph = gFalse;
  // A Type 0 font read as an 8-bit one would look up the bytes of its codes.
  GBool useMap = toUnicode && code >= 0 && (is16 || type != fontType0);
  const char *charName = is16 ? nullptr : getCharName(code);
  if (useMap && (n = toUnicode->mapCode((Guint)code, u, maxLen)) > 0) {
    from = charSrcToUnicode;
  } else if (is16) {
    n = getUnicode16(code, u, maxLen, &from);
  } else if (charName && !implicitName(code) && (n = glyphNameToUnicode(charName, u, maxLen)) > 0) {
    from = charSrcName;
  } else if ((!charName || implicitName(code)) &&
             (n = programChars(code, u, maxLen, &byGlyph)) > 0) {
    from = byGlyph ? charSrcProgramGlyph : charSrcProgram;
  } else if (charName && (n = glyphNameToUnicode(charName, u, maxLen)) > 0) {
    from = charSrcName;
  }
  if (src) *src = from;
  return n;
}

// A TrueType font without an encoding draws its codes through its own
// character map when it is symbolic or its program has no Unicode map; the
// Mac Roman names it gets stand for nothing there.
GBool GfxFont::implicitName(int code) {
  if (!trueTypeDefault || code < 0 || code > 255) return gFalse;
  if (!isSymbolic()) {
    TrueTypeFontFile *tt = getTrueTypeProgram();
    if (!tt || tt->hasCmap(3, 1) || !tt->hasAnyCmap()) return gFalse;
  }
  const char *charName = getCharName(code);
  return charName && macRomanEncodingNames[code] && !strcmp(charName, macRomanEncodingNames[code]);
}

int GfxFont::getCharCode(const char *charName) {
  return encoding ? encoding->getCharCode(charName) : -1;
}

double GfxFont::getWidth(GString *s) {
  double w = 0;
  for (int i = 0; i < s->getLength(); ++i)
    w += widths[(Guchar)s->getChar(i)];
  return w;
}

Object *GfxFont::getCharProc(int code, Object *proc) {
  const char *charName;
  if (charProcs.isDict() && (charName = getCharName(code)))
    return charProcs.dictLookup(charName, proc);
  return proc->initNull();
}

namespace {

// Fonts are built anew for every page, but pages that share an embedded
// font read and parse its program once, and fonts that share a ToUnicode map
// read it (and report its damage) once. Only programs read without a
// diagnostic are kept, so a later page prints just what the first did. The
// document's table owns the cache and frees it with itself.
class FontProgramCache : public XRefCache {
public:
  ~FontProgramCache() override {
    // Fonts first: they may point into the programs and maps below.
    for (int i = 0; i < numFonts; ++i)
      delete fonts[i].font;
    for (int i = 0; i < numEntries; ++i)
      delete entries[i].file;
    for (int i = 0; i < numMaps; ++i)
      delete maps[i].map;
  }

  // The cache of doc, made on first use.
  static FontProgramCache *of(XRef *doc) {
    if (!doc) return nullptr;
    if (!doc->getFontCache()) doc->setFontCache(new FontProgramCache());
    return static_cast<FontProgramCache *>(doc->getFontCache());
  }

  // The program kept for id, after printing again what reading it printed.
  FontFile *find(Ref id, GfxFontType type) {
    for (int i = 0; i < numEntries; ++i) {
      const Entry &e = entries[i];
      if (e.id.num == id.num && e.id.gen == id.gen && e.type == type) {
        e.log.replay();
        return e.file;
      }
    }
    return nullptr;
  }

  // Takes fontFile over, with what reading it printed, when it returns true.
  GBool add(Ref id, GfxFontType type, FontFile *fontFile, const ErrorLog &log) {
    if (numEntries == maxCachedFontPrograms) return gFalse;
    Entry &e = entries[numEntries++];
    e.id = id;
    e.type = type;
    e.file = fontFile;
    e.log = log;
    return gTrue;
  }

  GBool findMap(Ref id, ToUnicodeMap **map) {
    for (int i = 0; i < numMaps; ++i) {
      if (maps[i].id.num == id.num && maps[i].id.gen == id.gen) {
        *map = maps[i].map;
        return gTrue;
      }
    }
    return gFalse;
  }

  // Takes map (which may be null) over when it returns true.
  GBool addMap(Ref id, ToUnicodeMap *map) {
    if (numMaps == maxCachedToUnicodeMaps) return gFalse;
    maps[numMaps++] = {id, map};
    return gTrue;
  }

  // The font kept for id and what building it printed, or null.
  GfxFont *findFont(Ref id, const ErrorLog **log) {
    for (int i = 0; i < numFonts; ++i) {
      if (fonts[i].id.num == id.num && fonts[i].id.gen == id.gen) {
        *log = &fonts[i].log;
        return fonts[i].font;
      }
    }
    return nullptr;
  }

  // Takes font over, with what building it printed, when it returns true.
  GBool addFont(Ref id, GfxFont *font, const ErrorLog &log) {
    if (numFonts == maxCachedFonts) return gFalse;
    fonts[numFonts].id = id;
    fonts[numFonts].font = font;
    fonts[numFonts].log = log;
    ++numFonts;
    return gTrue;
  }

  // Fonts held by the document's font dictionaries now; the generation given
  // to the last direct font, so that no two share an identity.
  int liveFonts = 0;
  int directFontGen = 0;

private:
  struct FontEntry {
    Ref id;
    GfxFont *font;
    ErrorLog log;
  };
  FontEntry fonts[maxCachedFonts];
  int numFonts = 0;

  struct Entry {
    Ref id;
    GfxFontType type;
    FontFile *file;
    ErrorLog log;
  };
  Entry entries[maxCachedFontPrograms];
  int numEntries = 0;
  struct MapEntry {
    Ref id;
    ToUnicodeMap *map;
  };
  MapEntry maps[maxCachedToUnicodeMaps];
  int numMaps = 0;
};

} // namespace

void GfxFont::readToUnicode(Dict *fontDict) {
  Object obj1, obj2;
  fontDict->lookupNF("ToUnicode", &obj1);
  FontProgramCache *cache = obj1.isRef() ? FontProgramCache::of(xref) : nullptr;
  if (cache && cache->findMap(obj1.getRef(), &toUnicode)) {
    ownToUnicode = gFalse;
  } else if (!obj1.isNull()) {
    ErrorLog *log = errorRecordingLog();
    int mark = log ? log->size() : 0;
    obj1.fetch(&obj2);
    if (!obj2.isNull()) toUnicode = ToUnicodeMap::parse(&obj2);
    obj2.free();
    if (cache && cache->addMap(obj1.getRef(), toUnicode)) {
      ownToUnicode = gFalse;
      // A kept map reports its damage once: a font built again would not.
      if (log) log->truncate(mark);
    }
  }
  obj1.free();
}
FontFile *GfxFont::readFontProgram(GBool *shared) {
  *shared = gFalse;
  if (type != fontType1 && type != fontType1C) return nullptr;
  // External files are read afresh: they may change between documents.
  GBool cacheable = !extFontFile && embFontID.num >= 0;
  FontProgramCache *cache = cacheable ? FontProgramCache::of(xref) : nullptr;
  if (cache) {
    if (FontFile *fontFile = cache->find(embFontID, type)) {
      *shared = gTrue;
      return fontFile;
    }
  }
  char *buf = nullptr;
  int len = 0;
  ErrorLog log;
  FontFile *fontFile = nullptr;
  {
    ErrorRecording recording(&log);
    if (extFontFile) {
      buf = readExtFontFile(&len);
      if (buf && type == fontType1) unwrapPFB(buf, &len);
    } else if (embFontID.num >= 0)
      buf = readEmbFontFile(&len);
    if (!buf) return nullptr;
    if (type == fontType1)
      fontFile = new Type1FontFile(buf, len);
    else
      fontFile = new Type1CFontFile(buf, len);
    gfree(buf);
  }
  // A program is kept with what reading it printed (every later reader
  // prints that again), while the decoded-byte budget lasts.
  if (cache && (!xref || xref->decodedBudgetLeft()) && cache->add(embFontID, type, fontFile, log))
    *shared = gTrue;
  return fontFile;
}

void GfxFont::getEncAndWidths(Dict *fontDict, const BuiltinFont *builtinFont, int missingWidth) {
  Object obj1, obj2, obj3;

  encoding = nullptr;
  fontDict->lookup("Encoding", &obj1);
  if (obj1.isDict())
    obj1.dictLookup("BaseEncoding", &obj2);
  else
    obj1.copy(&obj2);
  if (obj2.isName("MacRomanEncoding"))
    encoding = macRomanEncoding.copy();
  else if (obj2.isName("WinAnsiEncoding"))
    encoding = winAnsiEncoding.copy();
  else if (obj2.isName("StandardEncoding"))
    encoding = standardEncoding.copy();
  obj2.free();

  GBool shared;
  if (FontFile *fontFile = readFontProgram(&shared)) {
    if (fontFile->getName()) {
      delete embFontName;
      embFontName = new GString(fontFile->getName());
    }
    if (!encoding) {
      if (!shared) {
        encoding = fontFile->getEncoding(gTrue);
      } else if (FontEncoding *progEnc = fontFile->getEncoding(gFalse)) {
        encoding = progEnc->copy();
      }
    }
    if (!shared) delete fontFile;
  }

  if (!encoding) {
    if (builtinFont)
      encoding = builtinFont->encoding->copy();
    else if (type == fontTrueType) {
      encoding = macRomanEncoding.copy();
      trueTypeDefault = gTrue;
    } else
      encoding = standardEncoding.copy();
  }

  if (obj1.isDict()) {
    if (obj1.dictLookup("Differences", &obj2)->isArray()) {
      int code = 0;
      for (int i = 0; i < obj2.arrayGetLength(); ++i) {
        obj2.arrayGet(i, &obj3);
        if (obj3.isInt()) {
          code = obj3.getInt();
        } else if (obj3.isName()) {
          if (code >= 0 && code <= 255) encoding->addChar(code, copyString(obj3.getName()));
          // Past 255 the code can only stay out of range; stopping there
          // keeps the count from overflowing.
          if (code <= 255) ++code;
        } else {
          error(-1, "Wrong type in font encoding resource differences (%s)", obj3.getTypeName());
        }
        obj3.free();
      }
    }
    obj2.free();
  }
  obj1.free();

  if (builtinFont)
    makeWidths(fontDict, builtinFont->encoding, builtinFont->widths, missingWidth);
  else
    makeWidths(fontDict, nullptr, nullptr, missingWidth);
}

void GfxFont::makeWidths(Dict *fontDict, FontEncoding *builtinEncoding,
                         const Gushort *builtinWidths, int missingWidth) {
  Object obj1, obj2;

  for (int code = 0; code < 256; ++code)
    widths[code] = missingWidth * 0.001;

  if (builtinEncoding) {
    for (int code = 0; code < 256; ++code) {
      const char *charName = encoding->getCharName(code);
      if (charName) {
        int i = builtinEncoding->getCharCode(charName);
        if (i >= 0) widths[code] = builtinWidths[i] * 0.001;
      }
    }
    return;
  }

  int firstChar = 0, lastChar = 255;
  if (fontDict->lookup("FirstChar", &obj1)->isInt()) firstChar = obj1.getInt();
  obj1.free();
  if (fontDict->lookup("LastChar", &obj1)->isInt()) lastChar = obj1.getInt();
  obj1.free();
  double mult = type == fontType3 ? fontMat[0] : 0.001;

  if (fontDict->lookup("Widths", &obj1)->isArray()) {
    // Only codes 0-255 are stored, so only they are visited, whatever range
    // the file claims.
    long long n = obj1.arrayGetLength();
    int from = firstChar > 0 ? firstChar : 0;
    int to = lastChar < 255 ? lastChar : 255;
    for (int code = from; code <= to; ++code) {
      long long i = (long long)code - firstChar;
      if (i >= n) break;
      if (obj1.arrayGet((int)i, &obj2)->isNum()) widths[code] = obj2.getNum() * mult;
      obj2.free();
    }
  } else {
    int k = isFixedWidth() ? 0 : isSerif() ? 8 : 4;
    if (isBold()) k += 2;
    if (isItalic()) k += 1;
    const Gushort *defWidths = defCharWidths[k];
    for (int code = 0; code < 256; ++code) {
      const char *charName = encoding->getCharName(code);
      if (charName) {
        int i = standardEncoding.getCharCode(charName);
        if (i >= 0) widths[code] = defWidths[i] * 0.001;
      }
    }
  }
  obj1.free();
}

const int GfxFontDict::maxLiveFonts;

GfxFontDict::GfxFontDict(Dict *fontDict) {
  Object obj1, obj2;
  GBool reported = gFalse;
  FontProgramCache *cache = FontProgramCache::of(fontDict->getXRef());
  ownCounts[0] = ownCounts[1] = 0;
  liveFonts = cache ? &cache->liveFonts : &ownCounts[0];
  directFontGen = cache ? &cache->directFontGen : &ownCounts[1];
  numFonts = fontDict->getLength();
  fonts = (GfxFont **)gmalloc(gmulSize(numFonts, (int)sizeof(GfxFont *)));
  tags = (GString **)gmalloc(gmulSize(numFonts, (int)sizeof(GString *)));
  holds = (Hold *)gmalloc(gmulSize(numFonts, (int)sizeof(Hold)));
  // Entry of the font built for each referenced object.
  std::unordered_map<long long, int> byRef;
  for (int i = 0; i < numFonts; ++i) {
    tags[i] = new GString(fontDict->getKey(i));
    fonts[i] = nullptr;
    holds[i] = holdRepeat;
    fontDict->getValNF(i, &obj1);
    // Whether one more font may be built (reported once if not).
    auto room = [&]() {
      if (*liveFonts < maxLiveFonts) return gTrue;
      if (!reported) {
        error(-1, "More than %d fonts in use; font '%s' and later ones not built", maxLiveFonts,
              fontDict->getKey(i));
        reported = gTrue;
      }
      return gFalse;
    };
    if (obj1.isRef()) {
      Ref r = obj1.getRef();
      long long key = ((long long)r.num << 32) | (unsigned int)r.gen;
      auto it = byRef.find(key);
      if (it != byRef.end()) {
        fonts[i] = fonts[it->second];
        obj1.free();
        continue;
      }
      if (!room()) {
        obj1.free();
        continue;
      }
      const ErrorLog *built = nullptr;
      GfxFont *cached = cache ? cache->findFont(r, &built) : nullptr;
      if (cached && cached->shareable()) {
        // Every holder prints what building the font printed.
        built->replay();
        fonts[i] = cached;
        holds[i] = holdCached;
      } else {
        int errCountBefore = errorCount();
        if (obj1.fetch(&obj2)->isDict()) {
          // A font is kept with the messages of its building, which later
          // holders print again; not when fetching it printed (the table
          // may have been rebuilt then) or once the document's decoded-byte
          // budget is spent: a later build would print otherwise.
          GBool keep = !cached && cache && errorCount() == errCountBefore;
          XRef *doc = fontDict->getXRef();
          ErrorLog log;
          {
            ErrorRecording recording(&log);
            fonts[i] = new GfxFont(fontDict->getKey(i), r, obj2.getDict());
          }
          holds[i] = holdOwned;
          if (keep && (!doc || doc->decodedBudgetLeft()) && cache->addFont(r, fonts[i], log))
            holds[i] = holdCached;
        }
        obj2.free();
      }
      if (fonts[i]) {
        if (holds[i] == holdCached) ++fonts[i]->holders;
        ++*liveFonts;
        byRef[key] = i;
      }
    } else if (obj1.isDict() && !room()) {
      obj1.free();
      continue;
    } else if (obj1.isDict()) {
      *directFontGen = *directFontGen == INT_MAX ? 0 : *directFontGen + 1;
      Ref r = {directFontNum, *directFontGen};
      fonts[i] = new GfxFont(fontDict->getKey(i), r, obj1.getDict());
      holds[i] = holdOwned;
      ++*liveFonts;
    }
    if (!fonts[i]) error(-1, "font resource is not a dictionary");
    obj1.free();
  }
  // Lookups bisect: a dictionary of many names must not make every Tf scan it.
  byTag = (int *)gmalloc(gmulSize(numFonts, (int)sizeof(int)));
  numByTag = 0;
  for (int i = 0; i < numFonts; ++i) {
    if (fonts[i]) byTag[numByTag++] = i;
  }
  std::sort(byTag, byTag + numByTag, [this](int a, int b) {
    int c = tags[a]->cmp(tags[b]);
    return c < 0 || (c == 0 && a < b);
  });
}

GfxFontDict::~GfxFontDict() {
  for (int i = 0; i < numFonts; ++i) {
    if (holds[i] == holdOwned) {
      delete fonts[i];
      --*liveFonts;
    } else if (holds[i] == holdCached) {
      --fonts[i]->holders;
      --*liveFonts;
    }
    delete tags[i];
  }
  gfree(fonts);
  gfree(tags);
  gfree(holds);
  gfree(byTag);
}

GfxFont *GfxFontDict::lookup(const char *tag) {
  int lo = 0, hi = numByTag;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (tags[byTag[mid]]->cmp(tag) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo < numByTag && !tags[byTag[lo]]->cmp(tag)) return fonts[byTag[lo]];
  return nullptr;
}

// The embedded TrueType program, read once per document (kept in the
// program cache), or null.
TrueTypeFontFile *GfxFont::getTrueTypeProgram() {
  if (!trueTypeProgramRead) {
    trueTypeProgramRead = gTrue;
    if (embFontID.num >= 0) {
      FontProgramCache *cache = FontProgramCache::of(xref);
      int errCountBefore = errorCount();
      if (FontFile *cached = cache ? cache->find(embFontID, fontTrueType) : nullptr) {
        trueTypeProgram = static_cast<TrueTypeFontFile *>(cached);
        ownTrueTypeProgram = gFalse;
        if (errorCount() != errCountBefore) lateMessage = gTrue;
      } else {
        int len;
        ErrorLog log;
        {
          ErrorRecording recording(&log);
          if (char *buf = readEmbFontFile(&len)) {
            trueTypeProgram = new TrueTypeFontFile(buf, len);
            gfree(buf);
          }
        }
        // Kept as in readFontProgram.
        if (trueTypeProgram && cache && (!xref || xref->decodedBudgetLeft()) &&
            cache->add(embFontID, fontTrueType, trueTypeProgram, log))
          ownTrueTypeProgram = gFalse;
        if (errorCount() != errCountBefore) lateMessage = gTrue;
      }
    }
  }
  return trueTypeProgram;
}

// The characters of a code by the embedded TrueType program's own tables.
// A code the Unicode map holds is that character. Otherwise the glyph the
// code draws (through the symbol map, at 0xF000 + code or at code, else the
// Mac Roman map, else, without any map, the code as glyph number) gives
// them: its character in the Unicode map read backwards, else its post
// name through the glyph list (*byGlyph set). Failing that, a code of the
// symbol map is its own character and one of the Mac Roman map that of its
// Mac Roman name.
int GfxFont::programChars(int code, Unicode *u, int maxLen, GBool *byGlyph) {
  *byGlyph = gFalse;
  if (type != fontTrueType || code < 0 || code > 255 || maxLen < 1) return 0;
  TrueTypeFontFile *tt = getTrueTypeProgram();
  if (!tt) return 0;
  if (tt->mapCode(3, 1, code)) {
    if (code < 0x20) return 0;
    u[0] = (Unicode)code;
    return 1;
  }
  int gid = 0;
  GBool symbol = gFalse, mac = gFalse;
  if (tt->hasCmap(3, 0)) {
    gid = tt->mapCode(3, 0, 0xf000 + code);
    if (!gid) gid = tt->mapCode(3, 0, code);
    symbol = gid != 0;
  } else if (tt->hasCmap(1, 0)) {
    gid = tt->mapCode(1, 0, code);
    mac = gid != 0;
  } else if (!tt->hasAnyCmap()) {
    gid = code;
  }
  if (gid > 0) {
    if (!programGlyphsRead) {
      programGlyphsRead = gTrue;
      std::vector<Unicode> map;
      tt->unicodeByGlyph(&map);
      if (!map.empty()) {
        gidUnicodeLen = (int)map.size();
        gidUnicode = (Unicode *)gmalloc(gmulSize(gidUnicodeLen, (int)sizeof(Unicode)));
        std::copy(map.begin(), map.end(), gidUnicode);
      }
    }
    if (gid < gidUnicodeLen && gidUnicode[gid]) {
      u[0] = gidUnicode[gid];
      *byGlyph = gTrue;
      return 1;
    }
    char name[256];
    int n;
    if (tt->glyphName(gid, name, sizeof(name)) && (n = glyphNameToUnicode(name, u, maxLen)) > 0) {
      *byGlyph = gTrue;
      return n;
    }
  }
  if (symbol) {
    if (code < 0x20) return 0;
    u[0] = (Unicode)code;
    return 1;
  }
  if (mac) return glyphNameToUnicode(macRomanEncodingNames[code], u, maxLen);
  return 0;
}
