// Fonts of a page's resources: one GfxFont per font dictionary with its kind,
// name, style flags, glyph name, characters and advance width per code, and
// the GfxFontDict that builds them from a resource Font dictionary. The font
// programs (embedded streams or external files) are read only for their
// built-in encodings and TrueType character maps.
#ifndef GFXFONT_H
#define GFXFONT_H

#include "support/gtypes.h"
#include "support/GString.h"
#include "syntax/Object.h"

class CMap;
struct CIDUnicodeCollection;
class Dict;
class FontEncoding;
class FontFile;
class ToUnicodeMap;
class TrueTypeFontFile;
class XRef;
class Params;

enum GfxFontType { fontUnknownType, fontType1, fontType1C, fontType3, fontTrueType, fontType0 };

// Character collections of 16-bit fonts: those with a CID -> Unicode table,
// Identity, and any other.
enum GfxFontCharSet16 {
  font16AdobeJapan12,
  font16AdobeGB12,
  font16AdobeCNS1,
  font16AdobeKorea1,
  font16AdobeKR,
  font16AdobeIdentity,
  font16Other
};

struct GfxFontEncoding16 {
  int wMode;  // 0 horizontal, 1 vertical writing
  CMap *cMap; // codes -> CIDs
};
void deleteEncoding16(GfxFontEncoding16 *enc);

// Widths in text space (thousandths of the font's em already applied).
struct GfxFontWidthExcep {
  int first, last;
  double width;
};

struct GfxFontWidthExcepV {
  int first, last;
  double height, vx, vy;
};

struct GfxFontWidths16 {
  double defWidth, defHeight, defVY;
  GfxFontWidthExcep *exceps; // sorted by first
  int numExceps;
  GfxFontWidthExcepV *excepsV; // sorted by first
  int numExcepsV;
};

// Where the characters of a code came from (see GfxFont::getUnicode).
enum GfxCharSource {
  charSrcNone,         // no characters
  charSrcToUnicode,    // the font's ToUnicode map
  charSrcName,         // the glyph name, through the glyph list
  charSrcProgram,      // the embedded TrueType program's character map
  charSrcProgramGlyph, // the glyph the program draws: its Unicode map read
                       // backwards, or its post name
  charSrcCollection    // a 16-bit font's CID, through its collection's table
};

// Font descriptor flag bits.
const int fontFixedWidth = 1;
const int fontSerif = 2;
const int fontSymbolic = 4;
const int fontItalic = 64;
const int fontBold = 1 << 18;

struct BuiltinFont {
  const char *name;
  const Gushort *widths; // by position in encoding, 1/1000 em
  FontEncoding *encoding;
};

const int numBuiltinFonts = 14;
extern const BuiltinFont builtinFonts[numBuiltinFonts];

// Width tables of the built-in fonts (generated from published metrics).
extern const Gushort courierWidths[335];
extern const Gushort courierBoldWidths[335];
extern const Gushort courierBoldObliqueWidths[335];
extern const Gushort courierObliqueWidths[335];
extern const Gushort helveticaWidths[335];
extern const Gushort helveticaBoldWidths[335];
extern const Gushort helveticaBoldObliqueWidths[335];
extern const Gushort helveticaObliqueWidths[335];
extern const Gushort symbolWidths[257];
extern const Gushort timesBoldWidths[335];
extern const Gushort timesBoldItalicWidths[335];
extern const Gushort timesItalicWidths[335];
extern const Gushort timesRomanWidths[335];
extern const Gushort zapfDingbatsWidths[270];

// Latin tables for fonts without widths, indexed by fixed/serif (0, 4 sans,
// 8 serif) + 2 bold + 1 italic.
extern const Gushort *defCharWidths[12];

// What a device works out once per font (the characters of each code, say)
// and keeps with it, so that a font switch costs nothing; deleted with the
// font.
class GfxFontDeviceData {
public:
  virtual ~GfxFontDeviceData() {}
};

class GfxFont {
public:
  // Always yields a usable font; problems are reported and defaults used.
  // External font files are looked for in the directories of params, or of
  // the configuration of the font dictionary's document when it is null.
  GfxFont(const char *tag1, Ref id1, Dict *fontDict, const Params *params = nullptr);
  ~GfxFont();

  GfxFont(const GfxFont &) = delete;
  GfxFont &operator=(const GfxFont &) = delete;

  // The tag of the entry the font was built for; a font shared through the
  // document's cache keeps that of the first.
  GString *getTag() { return tag; }
  GBool matches(const char *tag1) { return !tag->cmp(tag1); }
  Ref getID() { return id; }
  GString *getName() { return name; }
  GfxFontType getType() { return type; }
  GBool is16Bit() { return is16; }

  GBool getEmbeddedFontID(Ref *embID) {
    *embID = embFontID;
    return embFontID.num >= 0;
  }
  const char *getEmbeddedFontName() { return embFontName ? embFontName->getCString() : nullptr; }
  GString *getExtFontFile() { return extFontFile; }

  GBool isFixedWidth() { return (flags & fontFixedWidth) != 0; }
  GBool isSerif() { return (flags & fontSerif) != 0; }
  GBool isSymbolic() { return (flags & fontSymbolic) != 0; }
  GBool isItalic() { return (flags & fontItalic) != 0; }
  GBool isBold() { return (flags & fontBold) != 0; }

  double *getFontMatrix() { return fontMat; }

  GfxFontDeviceData *getDeviceData() { return deviceData; }
  // Takes d over; what was kept before is deleted.
  void setDeviceData(GfxFontDeviceData *d) {
    delete deviceData;
    deviceData = d;
  }

  // The characters of code (at most maxLen written) and their count, 0 for
  // none; src, when given, tells where they came from. Tried in order: the
  // ToUnicode map, the glyph name (8-bit fonts), the embedded TrueType
  // program (a code without a name). For a 16-bit font code is the whole
  // code as the string holds it (big-endian, one to four bytes); its
  // characters come from the ToUnicode map, and a 16-bit font without one
  // supplies them from its character collection here as well, so that the
  // text device asks every font the same way.
  int getUnicode(int code, Unicode *u, int maxLen, GfxCharSource *src = nullptr);
  ToUnicodeMap *getToUnicode() { return toUnicode; }

  // 8-bit fonts.
  FontEncoding *getEncoding() { return encoding; }
  const char *getCharName(int code);
  int getCharCode(const char *charName);
  double getWidth(Guchar c) { return widths[c]; }
  double getWidth(GString *s);

  // 16-bit fonts (Type 0): codes of one to four bytes, each standing for a
  // CID, whose metrics are by CID.
  // Entries of W or W2 kept (each a range or a single CID).
  static constexpr int maxWidthExceps = 65536;
  GfxFontCharSet16 getCharSet16() { return enc16.charSet; }
  GfxFontEncoding16 *getEncoding16() { return enc16.enc; }
  int getWMode16() { return enc16.enc ? enc16.enc->wMode : 0; }
  // Splits the code at the start of s (len > 0): value, length, and its CID.
  int getCID16(const Guchar *s, int len, Guint *code, int *nBytes);
  double getWidth16(int c);
  double getHeight16(int c);
  double getOriginX16(int c);
  double getOriginY16(int c);

  // The CharProcs entry of a Type 3 font for code's glyph, else null.
  Object *getCharProc(int code, Object *proc);

  // Font program access.
  void findExtFontFile(char **fontPath);
  char *readExtFontFile(int *len);
  char *readEmbFontFile(int *len);

private:
  friend class GfxFontDict;
  // Whether another font dictionary may take this font over: none of its
  // reading (later reading included) printed a message, and no reading
  // that may still print one is left for when another holder uses it.
  GBool shareable() {
    return !lateMessage &&
           (holders == 0 || ((type != fontTrueType || embFontID.num < 0 || trueTypeProgramRead) &&
                             !cidProgramPending));
  }

  void getEncAndWidths(Dict *fontDict, const BuiltinFont *builtinFont, int missingWidth);
  // shared: the reader belongs to the document's cache and must not be
  // deleted or robbed of its encoding.
  FontFile *readFontProgram(GBool *shared);
  void makeWidths(Dict *fontDict, FontEncoding *builtinEncoding, const Gushort *builtinWidths,
                  int missingWidth);
  void getType0EncAndWidths(Dict *fontDict);
  void readType0Descendant(Dict *desc, GString **collection);
  void readWidths16(Dict *desc);
  void readCIDTrueType(Dict *desc);
  void readCIDProgramMap();
  void reportUnknownCollection();
  // Characters of a 16-bit font's code without ToUnicode: by its CID.
  int getUnicode16(int code, Unicode *u, int maxLen, GfxCharSource *src);
  void readToUnicode(Dict *fontDict);
  int programChars(int code, Unicode *u, int maxLen, GBool *byGlyph);
  TrueTypeFontFile *getTrueTypeProgram();
  GBool implicitName(int code);

  GString *tag;
  Ref id;
  XRef *xref; // the table of the document the font dictionary came from
  GString *name;
  int flags;
  GfxFontType type;
  GBool is16;
  GString *embFontName;
  Ref embFontID;
  GString *extFontFile;
  Object charProcs;
  double fontMat[6];
  ToUnicodeMap *toUnicode;           // null without a usable ToUnicode entry
  GBool ownToUnicode;                // else the document's cache holds it
  GBool trueTypeDefault;             // the encoding is the implicit one of TrueType fonts
  TrueTypeFontFile *trueTypeProgram; // read when first needed
  GBool trueTypeProgramRead;
  GBool ownTrueTypeProgram; // else the document's program cache holds it
  GBool lateMessage;        // reading the font's program on first use printed something
  int holders;              // font dictionaries holding the font now
  // 8-bit fonts
  FontEncoding *encoding;
  double widths[256];
  // 16-bit fonts
  struct {
    GfxFontCharSet16 charSet;
    GfxFontEncoding16 *enc;
  } enc16;
  GfxFontWidths16 widths16;
  const CIDUnicodeCollection *cidUnicode; // CID -> Unicode of the collection, or null
  Unicode *gidUnicode;                    // embedded TrueType program's cmap by glyph
  int gidUnicodeLen;
  Gushort *cidToGID; // CIDToGIDMap stream, or null for the identity
  int cidToGIDLen;
  int lastCode16, lastCID16;  // the code getCID16 split last (-1: none)
  GBool cidProgramPending;    // gidUnicode is read when first needed
  GBool programGlyphsRead;    // 8-bit TrueType fonts: gidUnicode was read
  GString *unknownCollection; // reported when no source of characters is found
  GfxFontDeviceData *deviceData = nullptr;
};

// The identity of a font given directly as a dictionary: object number -2,
// which no reference that resolves can have, and a generation of its own for
// every such font built, so that no two of them are ever taken for one.
const int directFontNum = -2;

class GfxFontDict {
public:
  // Fonts that font dictionaries may hold at one time (about 13 KB each):
  // bounds the memory of resources naming thousands of font objects. Entries
  // beyond it are left without a font, with one message per dictionary.
  static const int maxLiveFonts = 4096;

  // Builds a font for every entry that is a dictionary, given directly or by
  // reference; entries that refer to one object share one font.
  GfxFontDict(Dict *fontDict);
  ~GfxFontDict();

  GfxFontDict(const GfxFontDict &) = delete;
  GfxFontDict &operator=(const GfxFontDict &) = delete;

  // The first font whose tag is tag, or null.
  GfxFont *lookup(const char *tag);
  int getNumFonts() { return numFonts; }
  GfxFont *getFont(int i) { return i >= 0 && i < numFonts ? fonts[i] : nullptr; }

private:
  // How entry i holds its font: as a repeat of an earlier entry (or
  // without one), as its owner, or as a holder of the document's cached one.
  enum Hold : unsigned char { holdRepeat, holdOwned, holdCached };
  GfxFont **fonts; // entries may be null; shared entries repeat a font
  GString **tags;  // the entry keys
  Hold *holds;
  int *byTag; // the entries with a font, by tag and then entry order
  int numByTag;
  int numFonts;
  // Fonts held by all font dictionaries of the document now, and the last
  // generation given to a direct font; the document's cache keeps both (a
  // dictionary made in memory, without a document, its own).
  int *liveFonts;
  int *directFontGen;
  int ownCounts[2];
};

// Font files larger than this are not read: no font program comes near it,
// and it bounds what a damaged or hostile file can make us allocate.
const int maxFontFileSize = 16 * 1024 * 1024;

// Built fonts kept per document, by the reference of their font dictionary,
// so that pages and forms naming one font object build it once (a font whose
// building printed a message is kept with them, and every later holder prints
// them again); fonts beyond it are built for every font dictionary.
const int maxCachedFonts = 256;

// ToUnicode maps kept per document, so that a map shared by the fonts of many
// pages is read (and its damage reported) once; further maps are read per page.
const int maxCachedToUnicodeMaps = 256;

// Font programs kept per document; a document with more embedded fonts reads
// the rest once per page, as without the cache.
const int maxCachedFontPrograms = 256;

#endif
