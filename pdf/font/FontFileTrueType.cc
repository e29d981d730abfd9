// TrueType programs, read for their characters only: the table directory,
// the cmap table's encoding records and the subtables of formats 0 (bytes),
// 4 (segments of 16-bit codes), 6 (a trimmed array) and 12 (groups of
// 32-bit codes), and the glyph names of the post table.
#include "font/FontFile.h"

#include <cstring>

namespace {

inline Guint be16(const Guchar *p) { return (p[0] << 8) | p[1]; }
inline Guint be32(const Guchar *p) {
  return ((Guint)p[0] << 24) | ((Guint)p[1] << 16) | ((Guint)p[2] << 8) | p[3];
}

} // namespace

TrueTypeFontFile::TrueTypeFontFile(const char *file, int len) {
  const Guchar *p = (const Guchar *)file;
  if (len < 12) return;
  Guint numTables = be16(p + 4);
  for (Guint i = 0; i < numTables && 12 + 16 * (i + 1) <= (Guint)len; ++i) {
    const Guchar *rec = p + 12 + 16 * i;
    std::vector<Guchar> *table = nullptr;
    if (!memcmp(rec, "cmap", 4))
      table = &cmap;
    else if (!memcmp(rec, "post", 4))
      table = &post;
    if (!table || !table->empty()) continue;
    Guint offset = be32(rec + 8), length = be32(rec + 12);
    if (offset > (Guint)len) continue;
    if (length > (Guint)len - offset) length = (Guint)len - offset;
    table->assign(p + offset, p + offset + length);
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
    Guint segs = get16(t + 6) / 2;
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
    if (lo == segs || get16(starts + 2 * lo) > code) return 0;
    Guint delta = get16(deltas + 2 * lo), range = get16(ranges + 2 * lo);
    if (range == 0) return (int)((code + delta) & 0xffff);
    Guint g = get16(ranges + 2 * lo + range + 2 * (code - get16(starts + 2 * lo)));
    return g ? (int)((g + delta) & 0xffff) : 0;
  }
  case 6: {
    Guint first = get16(t + 6), count = get16(t + 8);
    if (code < first || code - first >= count) return 0;
    return (int)get16(t + 10 + 2 * (code - first));
  }
  case 12: {
    Guint n = groupCount(t);
    // Groups are sorted by start code: the last that starts at or before
    // code may hold it.
    Guint lo = 0, hi = n;
    while (lo < hi) {
      Guint mid = (lo + hi) / 2;
      if (get32(t + 16 + 12 * mid) <= code)
        lo = mid + 1;
      else
        hi = mid;
    }
    if (lo == 0) return 0;
    Guint g = t + 16 + 12 * (lo - 1);
    if (code > get32(g + 4)) return 0;
    Guint gid = get32(g + 8) + (code - get32(g));
    return gid < (Guint)maxGlyphs ? (int)gid : 0;
  }
  default:
    return 0;
  }
}

Guint TrueTypeFontFile::groupCount(Guint t) const {
  Guint n = get32(t + 12);
  if (n > maxCmapGroups) n = maxCmapGroups;
  // Only the groups the table holds.
  Guint room = t + 16 <= cmap.size() ? (Guint)(cmap.size() - (t + 16)) / 12 : 0;
  return n < room ? n : room;
}

void TrueTypeFontFile::unicodeByGlyph(std::vector<Unicode> *byGlyph) const {
  byGlyph->clear();
  static const int maps[4][2] = {{3, 10}, {3, 1}, {0, 4}, {0, 3}};
  int i = -1;
  for (auto &m : maps) {
    if ((i = findSubtable(m[0], m[1])) >= 0) break;
  }
  if (i < 0) return;
  Guint t = subtables[i].offset;
  auto put = [&](Unicode c, Guint gid) {
    if (gid == 0 || gid >= (Guint)maxGlyphs) return;
    if (byGlyph->size() <= gid) byGlyph->resize(gid + 1, 0);
    if (!(*byGlyph)[gid] || c < (*byGlyph)[gid]) (*byGlyph)[gid] = c;
  };
  if (get16(t) == 12) {
    // Each group maps a run of characters to a run of glyphs; a glyph id
    // past 65535 ends the run, and all groups together take at most
    // maxReverseSteps steps.
    Guint n = groupCount(t);
    long long steps = 0;
    for (Guint k = 0; k < n && steps < maxReverseSteps; ++k) {
      Guint g = t + 16 + 12 * k;
      Guint first = get32(g), last = get32(g + 4), gid = get32(g + 8);
      if (last > 0x10ffff) last = 0x10ffff;
      for (Guint c = first < 0x20 ? 0x20 : first; c <= last; ++c) {
        Guint id = gid + (c - first);
        if (id >= (Guint)maxGlyphs || ++steps > maxReverseSteps) break;
        put(c, id);
      }
    }
    return;
  }
  // Other formats hold 16-bit codes: the characters from U+0020 to U+FFFD,
  // each with the glyph mapCode gives it.
  const Guint from = 0x20, to = 0xfffd;
  switch (get16(t)) {
  case 0:
    for (Guint c = from; c < 256; ++c)
      put(c, t + 6 + c < cmap.size() ? cmap[t + 6 + c] : 0);
    break;
  case 4: {
    Guint segs = get16(t + 6) / 2;
    Guint ends = t + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
          ranges = deltas + 2 * segs;
    // mapCode bisects the end codes; where they are sorted, the characters
    // a segment is found for are those after the previous segment's end up
    // to its own, so one walk over the segments gives the same glyphs.
    GBool sorted = gTrue;
    for (Guint k = 1; k < segs && sorted; ++k)
      sorted = get16(ends + 2 * (k - 1)) <= get16(ends + 2 * k);
    if (!sorted) {
      for (Guint c = from; c <= to; ++c)
        put(c, (Guint)mapCode(subtables[i].platform, subtables[i].encoding, c));
      break;
    }
    Guint next = from; // the first character not yet looked at
    for (Guint k = 0; k < segs && next <= to; ++k) {
      Guint end = get16(ends + 2 * k), start = get16(starts + 2 * k);
      Guint delta = get16(deltas + 2 * k), range = get16(ranges + 2 * k);
      Guint last = end < to ? end : to;
      for (Guint c = start > next ? start : next; c <= last; ++c) {
        if (range == 0) {
          put(c, (c + delta) & 0xffff);
        } else {
          Guint g = get16(ranges + 2 * k + range + 2 * (c - start));
          put(c, g ? (g + delta) & 0xffff : 0);
        }
      }
      if (end >= next) next = end + 1;
    }
    break;
  }
  case 6: {
    Guint first = get16(t + 6), count = get16(t + 8);
    for (Guint c = first > from ? first : from; c - first < count && c <= to; ++c)
      put(c, get16(t + 10 + 2 * (c - first)));
    break;
  }
  default:
    break;
  }
}

GBool TrueTypeFontFile::glyphName(int gid, char *buf, int size) const {
  // Format 2.0: numGlyphs, an index per glyph, then Pascal strings for the
  // indexes from 258 on.
  if (post.size() < 34 || be32(&post[0]) != 0x00020000 || gid < 0 || size < 2) return gFalse;
  Guint numGlyphs = be16(&post[32]);
  if ((Guint)gid >= numGlyphs || 34 + 2 * (size_t)numGlyphs > post.size()) return gFalse;
  Guint index = be16(&post[34 + 2 * gid]);
  if (index < 258) return gFalse;
  size_t pos = 34 + 2 * (size_t)numGlyphs;
  // Strings are counted from the first: bounded by the table's bytes.
  for (Guint k = 258; k < index; ++k) {
    if (pos >= post.size()) return gFalse;
    pos += 1 + post[pos];
  }
  if (pos >= post.size()) return gFalse;
  size_t n = post[pos];
  if (n == 0 || pos + 1 + n > post.size() || (int)n >= size) return gFalse;
  memcpy(buf, &post[pos + 1], n);
  buf[n] = '\0';
  return gTrue;
}
