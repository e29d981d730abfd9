// TrueType programs, read for their character maps only: the table
// directory, the cmap table's encoding records and the subtables of formats
// 0 (bytes), 4 (segments of 16-bit codes) and 6 (a trimmed array).
#include "font/FontFile.h"

#include <cstring>

namespace {

inline Guint be16(const Guchar *p) { return (p[0] << 8) | p[1]; }
inline Guint be32(const Guchar *p) {
  return ((Guint)p[0] << 24) | ((Guint)p[1] << 16) | ((Guint)p[2] << 8) | p[3];
}

} // namespace

// A file too short, or without a cmap entry, leaves both vectors empty, so later lookups find no
// subtable and mapCode gives 0.
TrueTypeFontFile::TrueTypeFontFile(const char *file, int len) {
  const Guchar *p = (const Guchar *)file;
  if (len < 12) return;
  Guint numTables = be16(p + 4);
  for (Guint i = 0; i < numTables && 12 + 16 * (i + 1) <= (Guint)len; ++i) {
    const Guchar *rec = p + 12 + 16 * i;
    if (memcmp(rec, "cmap", 4)) continue;
    Guint offset = be32(rec + 8), length = be32(rec + 12);
    if (offset > (Guint)len) return;
    // The offset was checked first, so this subtraction cannot wrap; a table running past the
    // buffer is cut to what is there.
    if (length > (Guint)len - offset) length = (Guint)len - offset;
    cmap.assign(p + offset, p + offset + length);
    break;
  }
  if (cmap.size() < 4) return;
  Guint n = get16(2);
  for (Guint i = 0; i < n && i < (Guint)maxSubtables && 4 + 8 * (i + 1) <= cmap.size(); ++i) {
    Guint rec = 4 + 8 * i;
    subtables.push_back({(int)get16(rec), (int)get16(rec + 2), get32(rec + 4)});
  }
}

// Reads outside the table give 0. Subtracting pos from the size, not adding to pos, keeps a pos
// near the 32-bit limit from wrapping past the check.
Guint TrueTypeFontFile::get16(Guint pos) const {
  return pos <= cmap.size() && cmap.size() - pos >= 2 ? be16(&cmap[pos]) : 0;
}

Guint TrueTypeFontFile::get32(Guint pos) const {
  return pos <= cmap.size() && cmap.size() - pos >= 4 ? be32(&cmap[pos]) : 0;
}

// Among duplicate records the first wins.
int TrueTypeFontFile::findSubtable(int platform, int encoding) const {
  for (size_t i = 0; i < subtables.size(); ++i) {
    if (subtables[i].platform == platform && subtables[i].encoding == encoding) return (int)i;
  }
  return -1;
}

int TrueTypeFontFile::mapCode(int platform, int encoding, Guint code) const {
  int i = findSubtable(platform, encoding);
  if (i < 0) return 0;
  Guint t = subtables[i].offset;
  switch (get16(t)) {
  case 0:
    return code < 256 ? (int)(t + 6 + code < cmap.size() ? cmap[t + 6 + code] : 0) : 0;
  case 4: {
    if (code > 0xffff) return 0;
    // The field holds twice the segment count.
    Guint segs = get16(t + 6) / 2;
    // The extra 2 skips the padding word between the end codes and the start codes.
    Guint ends = t + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
          ranges = deltas + 2 * segs;
    // Segments are sorted by end code; a binary search finds the first
    // that ends at or after code.
    Guint lo = 0, hi = segs;
    while (lo < hi) {
      Guint mid = (lo + hi) / 2;
      if (get16(ends + 2 * mid) < code)
        lo = mid + 1;
      else
        hi = mid;
    }
    // Either code lies above the last segment or it falls in a gap before this one.
    if (lo == segs || get16(starts + 2 * lo) > code) return 0;
    Guint delta = get16(deltas + 2 * lo), range = get16(ranges + 2 * lo);
    // The sum wraps at 16 bits, so a delta can act as negative: code 0x41 with delta 0xFFE3 gives
    // glyph 0x24.
    if (range == 0) return (int)((code + delta) & 0xffff);
    // A nonzero range is a byte distance from its own slot in the ranges array to the glyph of the
    // segment's first code.
    Guint g = get16(ranges + 2 * lo + range + 2 * (code - get16(starts + 2 * lo)));
    // Glyph 0 means missing and must not be shifted by delta.
    return g ? (int)((g + delta) & 0xffff) : 0;
  }
  case 6: {
    Guint first = get16(t + 6), count = get16(t + 8);
    // Testing code < first beforehand keeps the unsigned difference from wrapping; first 32 and
    // count 3 cover codes 32 to 34.
    if (code < first || code - first >= count) return 0;
    return (int)get16(t + 10 + 2 * (code - first));
  }
  default:
    return 0;
  }
}
