// Characters of glyph names: the Adobe Glyph List with the naming rules that
// fonts follow (uniXXXX sequences, uXXXX[XX], a suffix after a period,
// components joined by underscores, a Greek letter's name with a 1 for its
// symbol form). The tables are generated.
#ifndef GLYPHLIST_H
#define GLYPHLIST_H

#include "support/gtypes.h"

struct GlyphListEntry {
  const char *name;
  Gushort chars; // offset in glyphListChars
  Guchar len;
};

struct GlyphListChar {
  Unicode u;
  Gushort entry; // index in glyphList
};

// The symbol form of a Greek letter (rho and the rho symbol, ...).
struct GreekSymbolForm {
  Unicode letter, form;
};

extern const Unicode glyphListChars[];
extern const GlyphListEntry glyphList[]; // sorted by name (bytes)
extern const int glyphListSize;
extern const GlyphListChar glyphListByChar[]; // single characters, sorted by character
extern const int glyphListByCharSize;
extern const GreekSymbolForm greekSymbolForms[]; // sorted by letter
extern const int greekSymbolFormsSize;

// The characters of name (at most maxLen written) and their count; 0 when the
// name stands for no character.
int glyphNameToUnicode(const char *name, Unicode *u, int maxLen);

// The glyph-list names of the single character u: the index of the first in
// glyphListByChar and their count (0 when u has no name).
int glyphListNames(Unicode u, int *first);

// Whether u is a character that text may hold (not a surrogate, a control
// character or beyond the last plane).
inline GBool isTextChar(Unicode u) {
  return u >= 0x20 && u != 0x7f && !(u >= 0x80 && u < 0xa0) && !(u >= 0xd800 && u < 0xe000) &&
         u <= 0x10ffff;
}

#endif
