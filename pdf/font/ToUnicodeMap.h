// ToUnicode maps: the characters each code of a font stands for, read from
// the CMap stream of a font's ToUnicode entry (or named by the identity map)
// with the lexer. Codes are numbers of one to four bytes, big-endian.
#ifndef TOUNICODEMAP_H
#define TOUNICODEMAP_H

#include <vector>
#include "support/gtypes.h"

class Object;

class ToUnicodeMap {
public:
  // Definitions (bfchar entries, ranges, codespace ranges) read per map,
  // those of used maps included; the rest of a larger map is ignored.
  static constexpr int maxEntries = 1 << 17;
  // Codes of one bfrange; a larger range is cut to this size.
  static constexpr int maxRangeSize = 1 << 16;
  // Characters of one destination; the rest are dropped.
  static constexpr int maxDestChars = 16;
  // Maps reached through UseCMap from the first; deeper ones are not read.
  static constexpr int maxUseDepth = 8;

  // From a ToUnicode entry: a CMap stream, or the name Identity-H or
  // Identity-V. Null (with a message) when nothing usable is there.
  static ToUnicodeMap *parse(Object *obj);

  // The identity on two-byte codes.
  static ToUnicodeMap *makeIdentity();

  // The characters of code (at most maxLen written) and their count; 0 when
  // the map has none for it.
  int mapCode(Guint code, Unicode *u, int maxLen) const;

  // Length in bytes (1 to 4) of the code that starts s (n bytes) by the
  // codespace ranges, or 0 when no range holds it.
  int getCodeLen(const Guchar *s, int n) const;

  int getNumSegments() const { return (int)segs.size(); }

private:
  ToUnicodeMap() {}
  class Builder;

  // Codes first..last; code c stands for the dest characters with the last
  // one raised by c - base (base == first unless a later entry split it).
  struct Segment {
    Guint first, last, base;
    int dest, len; // in chars
  };
  struct Codespace {
    Guint lo, hi;
    int len;
  };
  std::vector<Segment> segs; // sorted by first, disjoint
  std::vector<Unicode> chars;
  std::vector<Codespace> codespace;
};

#endif
