// Code-to-glyph-name tables with a name-to-code hash: the encodings of simple
// fonts and font programs, the five standard encodings built at start-up, and
// (in the text device) the output character sets read backwards by name.
#ifndef FONTENCODING_H
#define FONTENCODING_H

#include <atomic>
#include "support/gtypes.h"

class FontEncoding {
public:
  // Slots of the name hash; a prime, so the two-letter hash spreads.
  static const int hashSize = 419;

  // 256 codes without names, owned.
  FontEncoding();
  // Over a static table of size names (null entries have no name), not
  // copied and never freed.
  FontEncoding(const char **encoding1, int size1);
  // Deep copy, owned.
  FontEncoding(FontEncoding *fontEnc);
  ~FontEncoding();

  FontEncoding(const FontEncoding &) = delete;
  FontEncoding &operator=(const FontEncoding &) = delete;

  FontEncoding *copy() { return new FontEncoding(this); }

  int getSize() const { return size; }

  // The name of code, or null (also for a code outside 0..size-1).
  const char *getCharName(int code) const {
    return code >= 0 && code < size ? encoding[code] : nullptr;
  }

  // Puts name (allocated by the caller with gmalloc/copyString; the encoding
  // takes it over) at code, replacing the previous name. Only for owned
  // encodings; a code outside 0..size-1 frees name and changes nothing.
  void addChar(int code, char *name);

  // The code of name (the highest when several codes carry it), or -1.
  int getCharCode(const char *name) const;

private:
  static int hash(const char *name);
  void addChar1(int code, const char *name) const;
  // Builds the hash of a static table once, whichever thread looks first.
  void ensureHash() const;

  const char **encoding; // size entries; owned with the names when freeEnc
  int size;
  GBool freeEnc;
  mutable std::atomic<bool> hashed; // hashTab is filled in
  mutable short hashTab[hashSize];  // code, -1 never used, -2 freed by a replacement
};

// Name tables of the standard encodings (generated from published tables).
// Entries past 255 carry glyphs that no code reaches: they give every glyph
// of the built-in fonts a slot in the width tables.
extern const char *standardEncodingNames[335];
extern const char *symbolEncodingNames[257];
extern const char *zapfDingbatsEncodingNames[270];
extern const char *macRomanEncodingNames[256];
extern const char *winAnsiEncodingNames[256];

// Built over the tables above before main runs; never modified (fonts work
// on copies).
extern FontEncoding standardEncoding;
extern FontEncoding symbolEncoding;
extern FontEncoding zapfDingbatsEncoding;
extern FontEncoding macRomanEncoding;
extern FontEncoding winAnsiEncoding;

#endif
