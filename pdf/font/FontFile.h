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

// Reads the character maps (cmap subtables of formats 0, 4 and 6) of a
// TrueType program; every offset and length is checked against the table.
class TrueTypeFontFile : public FontFile {
public:
  // Encoding records of the cmap table that are looked at.
  static constexpr int maxSubtables = 64;

  // Keeps no pointer into file.
  TrueTypeFontFile(const char *file, int len);

  // Whether the program has a subtable for the platform and encoding.
  GBool hasCmap(int platform, int encoding) const { return findSubtable(platform, encoding) >= 0; }
  // The glyph the (platform, encoding) subtable gives code, 0 for none.
  int mapCode(int platform, int encoding, Guint code) const;

private:
  int findSubtable(int platform, int encoding) const;
  Guint get16(Guint pos) const;
  Guint get32(Guint pos) const;

  struct Subtable {
    int platform, encoding;
    Guint offset; // in cmap
  };
  std::vector<Guchar> cmap; // the cmap table
  std::vector<Subtable> subtables;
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
