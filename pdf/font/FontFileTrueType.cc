// The Unicode character map of a TrueType program (an embedded FontFile2),
// read backwards so that glyph ids give characters. Every offset and count
// is checked against the buffer; what lies outside reads as absent.
#include "font/FontFile.h"

#include <cstring>
#include "support/gmem.h"

namespace {

class Reader {
public:
  Reader(const char *file, int len) : p((const Guchar *)file), n(len) {}
  GBool has(long long off, long long size) const {
    return off >= 0 && size >= 0 && off + size <= n;
  }
  Guint u16(long long off) const { return has(off, 2) ? (Guint)(p[off] << 8 | p[off + 1]) : 0; }
  Guint u32(long long off) const {
    return has(off, 4)
               ? ((Guint)p[off] << 24 | (Guint)p[off + 1] << 16 | p[off + 2] << 8 | p[off + 3])
               : 0;
  }

private:
  const Guchar *p;
  int n;
};

// Offset of a table by tag, or -1.
long long findTable(const Reader &r, const char *tag) {
  int numTables = (int)r.u16(4);
  for (int i = 0; i < numTables; ++i) {
    long long e = 12 + 16LL * i;
    if (!r.has(e, 16)) break;
    Guint t = r.u32(e);
    Guint want = (Guint)(Guchar)tag[0] << 24 | (Guint)(Guchar)tag[1] << 16 | (Guchar)tag[2] << 8 |
                 (Guchar)tag[3];
    if (t == want) return r.u32(e + 8);
  }
  return -1;
}

void setGlyph(Unicode *map, int nGlyphs, Guint gid, Unicode c) {
  // The lowest code point of a glyph wins (space before no-break space).
  if (gid > 0 && gid < (Guint)nGlyphs && !map[gid]) map[gid] = c;
}

void readFormat4(const Reader &r, long long sub, Unicode *map, int nGlyphs) {
  int segCount = (int)r.u16(sub + 6) / 2;
  long long ends = sub + 14, starts = ends + 2LL * segCount + 2;
  long long deltas = starts + 2LL * segCount, rangeOffs = deltas + 2LL * segCount;
  long long visited = 0;
  for (int i = 0; i < segCount; ++i) {
    Guint end = r.u16(ends + 2 * i), start = r.u16(starts + 2 * i);
    Guint delta = r.u16(deltas + 2 * i), rangeOff = r.u16(rangeOffs + 2 * i);
    for (Guint c = start; c <= end && c != 0xffff; ++c) {
      if (++visited > maxTrueTypeMapChars) return;
      Guint gid;
      if (rangeOff == 0) {
        gid = (c + delta) & 0xffff;
      } else {
        long long at = rangeOffs + 2LL * i + rangeOff + 2LL * (c - start);
        gid = r.u16(at);
        if (gid) gid = (gid + delta) & 0xffff;
      }
      setGlyph(map, nGlyphs, gid, c);
    }
  }
}

void readFormat12(const Reader &r, long long sub, Unicode *map, int nGlyphs) {
  Guint nGroups = r.u32(sub + 12);
  long long visited = 0;
  for (Guint i = 0; i < nGroups; ++i) {
    long long g = sub + 16 + 12LL * i;
    if (!r.has(g, 12)) return;
    Guint start = r.u32(g), end = r.u32(g + 4), gid = r.u32(g + 8);
    if (end > 0x10ffff) end = 0x10ffff;
    for (Guint c = start; c <= end; ++c, ++gid) {
      if (++visited > maxTrueTypeMapChars) return;
      setGlyph(map, nGlyphs, gid, c);
    }
  }
}

} // namespace

Unicode *trueTypeUnicodeByGlyph(const char *file, int len, int *nGlyphs) {
  *nGlyphs = 0;
  Reader r(file, len);
  long long cmap = findTable(r, "cmap");
  if (cmap < 0 || !r.has(cmap, 4)) return nullptr;
  long long maxp = findTable(r, "maxp");
  int n = maxp >= 0 && r.has(maxp, 6) ? (int)r.u16(maxp + 4) : 65536;
  if (n == 0) return nullptr;
  // (3,10) and (0,4+) hold all of Unicode, (3,1) and (0,0-3) the BMP.
  long long best = -1;
  int bestRank = 0;
  int numSubtables = (int)r.u16(cmap + 2);
  for (int i = 0; i < numSubtables; ++i) {
    long long e = cmap + 4 + 8LL * i;
    if (!r.has(e, 8)) break;
    Guint platform = r.u16(e), encoding = r.u16(e + 2);
    long long sub = cmap + r.u32(e + 4);
    Guint format = r.u16(sub);
    int rank = 0;
    if (format == 12 && ((platform == 3 && encoding == 10) || platform == 0))
      rank = 3;
    else if (format == 4 && platform == 3 && encoding == 1)
      rank = 2;
    else if (format == 4 && platform == 0)
      rank = 1;
    if (rank > bestRank && r.has(sub, 16)) {
      best = sub;
      bestRank = rank;
    }
  }
  if (best < 0) return nullptr;
  Unicode *map = (Unicode *)gmalloc(gmulSize(n, (int)sizeof(Unicode)));
  memset(map, 0, n * sizeof(Unicode));
  if (bestRank == 3)
    readFormat12(r, best, map, n);
  else
    readFormat4(r, best, map, n);
  *nGlyphs = n;
  return map;
}
