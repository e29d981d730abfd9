// Readers of embedded and external font programs (Type 1 cleartext and the
// compact font format) that extract only the font's name and its built-in
// encoding, and of TrueType character maps; the bytes come from a font
// stream or a font file on disk.
#ifndef FONTFILE_H
#define FONTFILE_H

#include <vector>
#include "support/gtypes.h"

class FontEncoding;

class FontFile {
public:
  // Bytes of a line (or of a name) that are looked at; the rest is cut.
  static const int maxLineBytes = 255;

  FontFile() : name(nullptr), encoding(nullptr), freeEnc(gTrue) {}
  virtual ~FontFile();

  FontFile(const FontFile &) = delete;
  FontFile &operator=(const FontFile &) = delete;

  // The font's name, or null.
  virtual const char *getName() { return name; }

  // The font's built-in encoding, or null. With taken, the caller becomes
  // the owner.
  virtual FontEncoding *getEncoding(GBool taken);

protected:
  char *name;             // gmalloc block
  FontEncoding *encoding; // deleted with the reader while freeEnc
  GBool freeEnc;
};

// Reads the cleartext part of a Type 1 program.
class Type1FontFile : public FontFile {
public:
  // Lines of a program looked at for the name and the encoding.
  static const int maxHeaderLines = 100;
  // Lines of an "/Encoding 256 array" looked at for its entries.
  static const int maxEncodingLines = 300;

  // Keeps no pointer into file.
  Type1FontFile(const char *file, int len);
};

// Reads the header, Top DICT, charset and encoding of a compact (CFF)
// program. Every offset, count and SID is checked against the buffer and the
// String INDEX; whatever lies outside reads as absent.
class Type1CFontFile : public FontFile {
public:
  // Operands kept per DICT operator; further ones are read and dropped.
  static constexpr int maxDictOperands = 48;
  // Characters of a real operand's text; further ones are dropped.
  static constexpr int maxRealChars = 64;

  // Keeps no pointer into file.
  Type1CFontFile(const char *file, int len);
};

// Reads the character maps (cmap subtables of formats 0, 4, 6 and 12) and
// the glyph names (post table) of a TrueType program; every offset and
// length is checked against its table.
class TrueTypeFontFile : public FontFile {
public:
  // Encoding records of the cmap table that are looked at.
  static constexpr int maxSubtables = 64;
  // Groups of a format 12 subtable that are read; later ones map nothing.
  static constexpr Guint maxCmapGroups = 65536;
  // Glyphs a Unicode map read backwards covers (glyph ids are 16-bit).
  static constexpr int maxGlyphs = 65536;
  // Characters of format 12 groups visited when the map is read backwards
  // (the whole Unicode range four times over); the rest are not looked at.
  static constexpr long long maxReverseSteps = 4 * 0x110000;

  // Keeps no pointer into file.
  TrueTypeFontFile(const char *file, int len);

  // Whether the program has a subtable for the platform and encoding.
  GBool hasCmap(int platform, int encoding) const { return findSubtable(platform, encoding) >= 0; }
  GBool hasAnyCmap() const { return !subtables.empty(); }
  // The glyph the (platform, encoding) subtable gives code, 0 for none.
  int mapCode(int platform, int encoding, Guint code) const;
  // The program's Unicode map ((3,10), else (3,1), else (0,4) or (0,3)) read
  // backwards: the lowest character of each glyph, 0 for none, into
  // byGlyph (empty without such a map).
  void unicodeByGlyph(std::vector<Unicode> *byGlyph) const;
  // The post table's own name of glyph gid (format 2.0 names past the 258
  // of the standard Macintosh order), or false.
  GBool glyphName(int gid, char *buf, int size) const;

private:
  int findSubtable(int platform, int encoding) const;
  Guint get16(Guint pos) const;
  Guint get32(Guint pos) const;
  // Groups of the format 12 subtable at t that are read.
  Guint groupCount(Guint t) const;

  struct Subtable {
    int platform, encoding;
    Guint offset; // in cmap
  };
  std::vector<Guchar> cmap; // the cmap table
  std::vector<Subtable> subtables;
  std::vector<Guchar> post; // the post table
};

// Compact-font-format tables (generated from published tables).
extern const char *type1CStdStrings[391];
extern const Gushort type1CISOAdobeCharset[229];
extern const Gushort type1CExpertCharset[166];
extern const Gushort type1CExpertSubsetCharset[87];
extern const char *type1ExpertEncodingNames[256];

// Built before main runs over codes 0-255 of the standard encoding and over
// the Expert encoding; font programs get copies.
extern FontEncoding type1StdEncoding;
extern FontEncoding type1ExpertEncoding;

#endif
