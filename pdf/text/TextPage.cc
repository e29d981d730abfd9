// A page's strings: glyphs are grouped into strings in device space, filed
// in reading order through a block index, merged by line, searched, and
// given the columns they are written at.
#include "text/TextOutputDev.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>
#include "support/Error.h"
#include "support/GString.h"
#include "content/GfxState.h"
#include "support/gmem.h"

//------------------------------------------------------------------------
// TextPage
//------------------------------------------------------------------------

const int TextPage::maxStrings;
const int TextPage::maxShadowGlyphs;

TextPage::TextPage(TextOutputCharSet charSetA, GBool rawOrderA) {
  dropGlyphCache();
  keptGlyphs16 = 0;
  unrepresentable = gFalse;
  charSet = charSetA;
  rawOrder = rawOrderA;
  columnOrder = gFalse;
  cropping = gFalse;
  cropXMin = cropYMin = cropXMax = cropYMax = 0;
  frameDir = textDirLTR;
  lastGlyph.len = 0;
  curStr = nullptr;
  yxStrings = xyStrings = nullptr;
  yxCur1 = yxCur2 = nullptr;
  forgetRecentGlyphs();
  yxBlocksOk = gTrue;
  yxCur1Block = -1;
  nest = 0;
  numStrings = 0;
  vertDropped = gFalse;
  charsLeft = 0;
  paddingDropped = gFalse;
  actualOpen = actualPlaced = gFalse;
  actualStr = nullptr;
  actualFrom = 0;
  keepWords = gFalse;
  namedFont = nullptr;
  namedIndex = -1;
  heldStr = nullptr;
  heldBlank = nullptr;
  heldXMin = 0;
  heldRTL = gFalse;
  lineLead = 0;
  lineRTL = gFalse;
}

TextPage::~TextPage() { clear(); }

void TextPage::beginString(GfxState *state, GString * /*s*/, GBool hexCodes) {
  if (curStr) {
    ++nest;
    return;
  }
  if (numStrings >= maxStrings) {
    if (numStrings == maxStrings) {
      error(-1, "More than %d strings on one page; the rest of its text is dropped", maxStrings);
      ++numStrings;
    }
    return;
  }
  curStr = new (pool) TextString(state, hexCodes);
  if (keepWords) {
    addRun(curStr, state);
  }
}

void TextPage::setCropBox(double xMin, double yMin, double xMax, double yMax) {
  cropping = gTrue;
  cropXMin = xMin;
  cropYMin = yMin;
  cropXMax = xMax;
  cropYMax = yMax;
}

// Whether p is smaller than s and the middle of its height lies within s's:
// a sub- or superscript, or an index of an index, of s's line.
static inline GBool smallWithin(const TextString *p, const TextString *s) {
  double hp = p->getYMax() - p->getYMin(), hs = s->getYMax() - s->getYMin();
  double mid = p->getYMin() + 0.5 * hp;
  return hp > 0 && hp < 0.85 * hs && mid >= s->getYMin() && mid <= s->getYMax();
}

// Whether a new string s goes before the filed string p in reading order.
// Spaces at the ends do not count: a trailing space may reach into the
// string that follows it on the line. A small string and the line it lies
// within go by where they start (an index follows its letter). Spaces that
// stand apart from the text (filed last, apart) are no line and hold no
// index; with no ink to end, they go before what starts right of their
// start.
static inline GBool goesBefore(TextString *s, double y1, double y2, TextString *p, GBool apart) {
  if (!apart && (smallWithin(p, s) || smallWithin(s, p))) {
    return p->getInkXMin() > s->getInkXMin();
  }
  return y1 < p->getYMin() ||
         (y2 < p->getYMax() && p->getInkXMin() > (apart ? s->getInkXMin() : s->getInkXMax()));
}

// Whether each string's middle lies within the other's height.
static GBool level(const TextString *a, const TextString *b) {
  double midA = 0.5 * (a->getYMin() + a->getYMax());
  double midB = 0.5 * (b->getYMin() + b->getYMax());
  return midB > a->getYMin() && midB < a->getYMax() && midA > b->getYMin() && midA < b->getYMax();
}

// Whether b goes on from where a ends, on a's line: the gap as the
// strings' merging takes it, the two level.
static GBool continuesLine(const TextString *a, const TextString *b) {
  double h = a->getYMax() - a->getYMin();
  double d = b->getXMin() - a->getXMax();
  return d > -0.5 * h && d < h && level(a, b);
}

// Whether s, going before q by height, would come between q and the string
// p that q goes on from, on one line: the next line of a column set half a
// line higher would cut the line there, a word in two fonts (small
// capitals) into a staircase. An index of q goes by where it starts.
static inline GBool cutsLine(const TextString *s, const TextString *p, const TextString *q) {
  return continuesLine(p, q) && !smallWithin(s, q);
}

// Whether s is an index drawn right after its letter p: small within p's
// line, starting where p ends. It follows p whatever comes after p (a row
// of a formula set a little higher, say).
static inline GBool indexOf(TextString *s, TextString *p) {
  double h = p->getYMax() - p->getYMin();
  return smallWithin(s, p) && fabs(s->getXMin() - p->getXMax()) < 0.2 * h;
}

// Strings per block of the filing index: a full block is split in two, so
// blocks hold between half of this and this many strings. Blocks go in runs
// of this many (up to twice as many before a run is split). Filing a string
// costs about one look per run, one per block of a run that may hold its
// place and a walk of one block.
static const int yxBlockMax = 64;
static const int yxGroupMax = 16;

// Whether the block may hold a string that a new string (with the given
// threshold, top and left edge) goes before. Never false when one is
// there: a string that goes before by the second rule, or as a small one
// on the new one's line or as the line a small new one lies within, reaches
// below its top and starts right of its start, so it has a corner at least
// as far down and right.
GBool TextPage::blockHolds(const YXBlock &blk, double y1, double y2, double xMax) const {
  if (y1 < blk.maxYMin) {
    return gTrue;
  }
  if (!(y2 < blk.maxYMax && blk.maxXMin > xMax)) {
    return gFalse;
  }
  // Corners below y2 come first; the last of them is the farthest right.
  const YXCorner *c = &yxCorners[blk.corners];
  int lo = 0, hi = blk.nCorners;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (c[mid].yMax > y2) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo > 0 && c[lo - 1].xMin > xMax;
}

// The same for a run of blocks: never false when one of its blocks holds.
static inline GBool groupHolds(double maxYMin, double maxYMax, double maxXMin, double y1, double y2,
                               double xMax) {
  return y1 < maxYMin || (y2 < maxYMax && maxXMin > xMax);
}

// Most strings are filed into the last run.
int TextPage::groupOf(int b) const {
  int lo = 0, hi = (int)yxGroups.size() - 1;
  if (yxGroups[hi].first <= b) {
    return hi;
  }
  while (lo < hi) {
    int mid = (lo + hi + 1) / 2;
    if (yxGroups[mid].first <= b) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  return lo;
}

void TextPage::growGroup(YXGroup &grp, const YXBlock &blk) {
  if (blk.maxYMin > grp.maxYMin) {
    grp.maxYMin = blk.maxYMin;
  }
  if (blk.maxYMax > grp.maxYMax) {
    grp.maxYMax = blk.maxYMax;
  }
  if (blk.maxXMin > grp.maxXMin) {
    grp.maxXMin = blk.maxXMin;
  }
}

// A run's bounds may exceed those of its blocks (a split block's halves
// reach no farther than the block did), never fall short of them.
void TextPage::insertBlock(int b, const YXBlock &blk) {
  yxBlocks.insert(yxBlocks.begin() + b, blk);
  int g = b > 0 && !yxGroups.empty() ? groupOf(b - 1) : 0;
  if (yxGroups.empty() || (b == (int)yxBlocks.size() - 1 && yxGroups[g].count >= yxGroupMax)) {
    yxGroups.push_back({b, 0, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL});
    g = (int)yxGroups.size() - 1;
  }
  YXGroup *grp = &yxGroups[g];
  ++grp->count;
  growGroup(*grp, blk);
  for (size_t i = g + 1; i < yxGroups.size(); ++i) {
    ++yxGroups[i].first;
  }
  if (grp->count > 2 * yxGroupMax) {
    YXGroup grp2 = {grp->first + yxGroupMax, grp->count - yxGroupMax, -HUGE_VAL, -HUGE_VAL,
                    -HUGE_VAL};
    grp->count = yxGroupMax;
    grp->maxYMin = grp->maxYMax = grp->maxXMin = -HUGE_VAL;
    for (int i = 0; i < grp->count; ++i) {
      growGroup(*grp, yxBlocks[grp->first + i]);
    }
    for (int i = 0; i < grp2.count; ++i) {
      growGroup(grp2, yxBlocks[grp2.first + i]);
    }
    yxGroups.insert(yxGroups.begin() + g + 1, grp2);
  }
}

void TextPage::buildGroups() {
  yxGroups.clear();
  int n = (int)yxBlocks.size();
  for (int b = 0; b < n; b += yxGroupMax) {
    YXGroup grp = {b, n - b < yxGroupMax ? n - b : yxGroupMax, -HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (int i = 0; i < grp.count; ++i) {
      growGroup(grp, yxBlocks[b + i]);
    }
    yxGroups.push_back(grp);
  }
}

// NaN edges satisfy no comparison, so they are left out of the bounds.
void TextPage::addToBounds(YXBlock &blk, TextString *str) {
  double yMaxS = str->yMax, xMinS = str->inkXMin;
  if (str->yMin > blk.maxYMin) {
    blk.maxYMin = str->yMin;
  }
  if (yMaxS > blk.maxYMax) {
    blk.maxYMax = yMaxS;
  }
  if (xMinS > blk.maxXMin) {
    blk.maxXMin = xMinS;
  }
  if (yMaxS != yMaxS || xMinS != xMinS) {
    return;
  }
  YXCorner *c = &yxCorners[blk.corners];
  int n = blk.nCorners;
  int lo = 0, hi = n;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (c[mid].yMax >= yMaxS) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo > 0 && c[lo - 1].xMin >= xMinS) {
    return; // another string reaches at least as far both ways
  }
  // The corners this one exceeds in both ways are a run from here.
  int from = lo > 0 && c[lo - 1].yMax == yMaxS ? lo - 1 : lo;
  int to = from;
  for (; to < n && c[to].xMin <= xMinS; ++to) {
  }
  memmove(c + from + 1, c + to, (n - to) * sizeof(YXCorner));
  c[from].yMax = yMaxS;
  c[from].xMin = xMinS;
  blk.nCorners = n + 1 - (to - from);
}

void TextPage::boundBlock(YXBlock &blk) {
  blk.maxYMin = blk.maxYMax = blk.maxXMin = -HUGE_VAL;
  blk.nCorners = 0;
  TextString *s = blk.first;
  for (int i = 0; i < blk.count; ++i, s = s->yxNext) {
    addToBounds(blk, s);
  }
}

// Room for the corners of a new block: one more than its strings, as a block
// is split only after its string beyond the limit was counted.
int TextPage::newCorners() {
  int offset = (int)yxCorners.size();
  yxCorners.resize(yxCorners.size() + yxBlockMax + 1);
  return offset;
}

// A block of str alone, not yet counted or bounded.
TextPage::YXBlock TextPage::emptyBlock(TextString *str) {
  YXBlock blk;
  blk.first = blk.last = str;
  blk.count = 0;
  blk.maxYMin = blk.maxYMax = blk.maxXMin = -HUGE_VAL;
  blk.corners = newCorners();
  blk.nCorners = 0;
  return blk;
}

// Counts str, already linked into the list inside or at an end of block b,
// into b; splits b when full. Returns the block that holds str.
int TextPage::addToBlock(int b, TextString *str) {
  YXBlock *blk = &yxBlocks[b];
  // Most strings are filed at the end of the list: they open a new last
  // block once the last holds half the limit, which saves splitting it and
  // bounding both halves afresh.
  if (blk->count >= yxBlockMax / 2 && !str->yxNext && blk->last == str && blk->first != str) {
    TextString *prev = blk->first;
    while (prev->yxNext != str) {
      prev = prev->yxNext;
    }
    blk->last = prev;
    YXBlock next = emptyBlock(str);
    next.count = 1;
    addToBounds(next, str);
    insertBlock(b + 1, next);
    return b + 1;
  }
  ++blk->count;
  addToBounds(*blk, str);
  growGroup(yxGroups[groupOf(b)], *blk);
  if (blk->count <= yxBlockMax) {
    return b;
  }
  int n1 = blk->count / 2;
  YXBlock blk2;
  TextString *last1 = blk->first;
  for (int i = 1; i < n1; ++i) {
    last1 = last1->yxNext;
  }
  blk2.first = last1->yxNext;
  blk2.last = blk->last;
  blk2.count = blk->count - n1;
  blk->last = last1;
  blk->count = n1;
  int strBlock = b;
  for (TextString *s = blk2.first;; s = s->yxNext) {
    if (s == str) {
      strBlock = b + 1;
    }
    if (s == blk2.last) {
      break;
    }
  }
  blk2.corners = newCorners();
  boundBlock(yxBlocks[b]);
  boundBlock(blk2);
  insertBlock(b + 1, blk2);
  return strBlock;
}

// Indexes the list afresh (after it changed behind the index).
void TextPage::buildBlocks() {
  yxBlocks.clear();
  yxCorners.clear();
  yxCur1Block = -1;
  TextString *s = yxStrings;
  while (s) {
    YXBlock blk;
    blk.first = s;
    blk.count = 0;
    for (; s && blk.count < yxBlockMax / 2; s = s->yxNext) {
      if (s == yxCur1) {
        yxCur1Block = (int)yxBlocks.size();
      }
      blk.last = s;
      ++blk.count;
    }
    blk.corners = newCorners();
    boundBlock(blk);
    yxBlocks.push_back(blk);
  }
  buildGroups();
  yxBlocksOk = gTrue;
}

void TextPage::endString() {
  if (nest > 0) {
    --nest;
    return;
  }
  if (!curStr) {
    return;
  }
  TextString *str = curStr;
  curStr = nullptr;
  if (str->text.getLength() == 0) {
    delete str;
    return;
  }
  if (heldStr) {
    if (joinsOnLeft(str)) {
      int n = str->text.getLength();
      heldChars.insert(heldChars.end(), str->text.getChars(), str->text.getChars() + n);
      heldRight.insert(heldRight.end(), str->xRight, str->xRight + n);
      heldBlocks.push_back(n);
      if (str->xMin < heldXMin) {
        heldXMin = str->xMin;
      }
      heldRTL = gTrue;
      if (str == actualStr) {
        actualStr = nullptr; // the replacement keeps the edges it has
      }
      delete str;
      return;
    }
    fileHeld();
  }
  ++numStrings;
  if (charSet != textOutUTF8) {
    fileString(str);
    return;
  }
  heldStr = str;
  heldXMin = str->xMin;
  heldRTL = hasRightToLeft(str);
}

// Only UTF-8 text holds right-to-left letters; the 8-bit sets hold codes.
GBool TextPage::hasRightToLeft(TextString *str) {
  if (charSet != textOutUTF8) {
    return gFalse;
  }
  const Unicode *p = str->text.getChars();
  for (int i = 0; i < str->text.getLength(); ++i) {
    if (TextBidi::isRightToLeft(p[i])) {
      return gTrue;
    }
  }
  return gFalse;
}

// Right-to-left text is often drawn a glyph at a time, each left of the one
// before, with boxes that overlap a little: such glyphs (and the blanks
// between them) are gathered into the string they continue before it is
// filed, so that reading order and line merging see one string. UTF-8
// strings are filed one step late for this; strings without right-to-left
// letters join none.
GBool TextPage::joinsOnLeft(TextString *str) {
  TextString *held = heldStr;
  if (!heldRTL && !hasRightToLeft(str)) {
    return gFalse;
  }
  double h = held->yMax - held->yMin;
  int total = held->text.getLength() + (int)heldChars.size() + str->text.getLength();
  if (total >= maxStringLen) {
    return gFalse;
  }
  // Marks (vowel points, harakat) come after their letter, placed over or
  // under it, often raised or lowered: they join before that letter, the
  // leftmost so far, so that the line's reversal puts them after it.
  if (marksOnly(str)) {
    double mid = 0.5 * (str->yMin + str->yMax) - 0.5 * (held->yMin + held->yMax);
    return fabs(mid) < 0.5 * h && str->xMin > heldXMin - 0.3 * h && str->xMax < held->xMax;
  }
  return fabs(str->yMin - held->yMin) < 0.05 * h && fabs(str->yMax - held->yMax) < 0.05 * h &&
         str->xMin < heldXMin && str->xMax > heldXMin - 0.1 * h && str->xMax < heldXMin + 0.3 * h;
}

GBool TextPage::marksOnly(TextString *str) {
  const Unicode *p = str->text.getChars();
  for (int i = 0; i < str->text.getLength(); ++i) {
    if (TextBidi::charClass(p[i]) != bidiNSM) {
      return gFalse;
    }
  }
  return gTrue;
}

// Files the held string, with the strings that joined it on the left
// written in front of it, last joined first.
void TextPage::fileHeld() {
  TextString *str = heldStr;
  heldStr = nullptr;
  if (!heldBlocks.empty()) {
    int n = str->text.getLength();
    int m = (int)heldChars.size();
    std::vector<Unicode> chars(m + n);
    std::vector<double> right(m + n);
    int at = 0, from = m;
    for (int b = (int)heldBlocks.size() - 1; b >= 0; --b) {
      from -= heldBlocks[b];
      std::copy(heldChars.begin() + from, heldChars.begin() + from + heldBlocks[b],
                chars.begin() + at);
      std::copy(heldRight.begin() + from, heldRight.begin() + from + heldBlocks[b],
                right.begin() + at);
      at += heldBlocks[b];
    }
    std::copy(str->text.getChars(), str->text.getChars() + n, chars.begin() + m);
    std::copy(str->xRight, str->xRight + n, right.begin() + m);
    str->text.clear();
    str->reserveRight(0, m + n);
    str->text.append(chars.data(), m + n);
    memcpy(str->xRight, right.data(), (m + n) * sizeof(double));
    str->xMin = heldXMin;
    if (str == actualStr) {
      actualFrom += m;
    }
    heldChars.clear();
    heldRight.clear();
    heldBlocks.clear();
  }
  fileString(str);
}

// Whether blank, a string of spaces only, lies over str on its line: inside
// its extent, starting before its end, its middle within str's height (glyphs
// without characters drawn into a formula, a space drawn again under a word).
// It has nothing to place and would only come between str and what follows
// it, or put a space after a letter it lies on.
static GBool liesOver(const TextString *blank, const TextString *str) {
  double mid = 0.5 * (blank->getYMin() + blank->getYMax());
  return blank->isBlank() && blank->getXMin() >= str->getXMin() &&
         blank->getXMax() <= str->getXMax() && blank->getXMin() < str->getXMax() &&
         mid > str->getYMin() && mid < str->getYMax();
}

// A string of spaces lying over the one it would follow is dropped as it is
// filed, before a string placed later can come between them (a replacement
// text's string stays: its section may widen it).
GBool TextPage::dropsOver(TextString *str, const TextString *prev) {
  if (str == actualStr || !liesOver(str, prev)) {
    return gFalse;
  }
  delete str;
  return gTrue;
}

// Spacing accents, as fonts without a composite glyph draw them over a
// letter.
static GBool isAccent(Unicode c) {
  switch (c) {
  case 0x5e:  // ^
  case 0x60:  // `
  case 0x7e:  // ~
  case 0xa8:  // diaeresis
  case 0xaf:  // macron
  case 0xb4:  // acute
  case 0xb8:  // cedilla
  case 0x2c6: // circumflex
  case 0x2c7: // caron
  case 0x2c9: // modifier macron
  case 0x2d8: // breve
  case 0x2d9: // dot above
  case 0x2da: // ring above
  case 0x2db: // ogonek
  case 0x2dc: // small tilde
  case 0x2dd: // double acute
    return gTrue;
  default:
    return gFalse;
  }
}

// Whether a ends in an accent lying over the start of b: the characters of
// a that end right of b's start are accents and spaces, the last of them an
// accent that starts over b and ends not far beyond it.
static GBool endsInAccentOver(TextString *a, const TextString *b) {
  const TextChars *t = a->getText();
  int n = t->getLength();
  double h = a->getYMax() - a->getYMin();
  if (n == 0 || !isAccent(t->getChar(n - 1))) {
    return gFalse;
  }
  double left = n > 1 ? a->getXRight(n - 2) : a->getXMin();
  if (left < b->getXMin() - 0.25 * h || left >= b->getXMax() ||
      a->getXMax() > b->getXMax() + 0.5 * h) {
    return gFalse;
  }
  for (int i = n - 1; i >= 0 && a->getXRight(i) > b->getXMin(); --i) {
    Unicode c = t->getChar(i);
    if (c != ' ' && !isAccent(c)) {
      return gFalse;
    }
  }
  return gTrue;
}

void TextPage::fileWaiting() {
  if (heldStr) {
    fileHeld();
  }
  if (heldBlank) {
    blankStrs.push_back(heldBlank);
    heldBlank = nullptr;
  }
  for (TextString *str : blankStrs) {
    fileInOrder(str, gTrue);
  }
  blankStrs.clear();
}

// A glyph drawn again a little aside (within a sixth of the line's height
// both ways, less than half its width across, at the same size) is a halo
// or shadow drawn a glyph at a time, which a reader sees as one text; in
// reading order each copy would come between the glyphs of the text ("MMaapp").
// A string drawn again whole stays a line of its own.
GBool TextPage::copiesRecentGlyph(TextString *str) {
  if (str->text.getLength() != 1 || str->isBlank() || str == actualStr) {
    return gFalse;
  }
  Unicode c = str->text.getChar(0);
  double h = str->yMax - str->yMin, w = str->xMax - str->xMin;
  int bucket = (int)(c & (recentGlyphBuckets - 1));
  for (int i = recentHead[bucket]; i >= 0; i = recentNext[i]) {
    const RecentGlyph &g = recentGlyphs[i];
    if (g.c == c && fabs(h - g.h) <= 0.01 * g.h && fabs(str->xMin - g.xMin) <= g.h / 6 &&
        fabs(str->yMin - g.yMin) <= g.h / 6 && fabs(str->xMin - g.xMin) < 0.5 * g.w) {
      return gTrue;
    }
  }
  int slot = nextRecentGlyph;
  if (numRecentGlyphs == maxShadowGlyphs) {
    // The oldest glyph leaves its chain.
    int old = (int)(recentGlyphs[slot].c & (recentGlyphBuckets - 1));
    if (recentPrev[slot] >= 0) {
      recentNext[recentPrev[slot]] = recentNext[slot];
    } else {
      recentHead[old] = recentNext[slot];
    }
    if (recentNext[slot] >= 0) recentPrev[recentNext[slot]] = recentPrev[slot];
  } else {
    ++numRecentGlyphs;
  }
  recentGlyphs[slot] = {c, str->xMin, str->yMin, w, h};
  recentPrev[slot] = -1;
  recentNext[slot] = recentHead[bucket];
  if (recentHead[bucket] >= 0) recentPrev[recentHead[bucket]] = (signed char)slot;
  recentHead[bucket] = (signed char)slot;
  nextRecentGlyph = (nextRecentGlyph + 1) % maxShadowGlyphs;
  return gFalse;
}

void TextPage::forgetRecentGlyphs() {
  numRecentGlyphs = nextRecentGlyph = 0;
  for (int i = 0; i < recentGlyphBuckets; ++i)
    recentHead[i] = -1;
}

// A string of spaces that goes on from the string before it, or that the
// next string goes on from, is filed where it comes (a word space, an
// indent). Any other shows nothing on a line of text (glyphs without
// characters drawn into a formula, over or under its letters): it waits
// until the page's other strings are filed, so that it never decides where
// one of those goes.
void TextPage::fileString(TextString *str) {
  int trail;
  str->findInk(&trail);
  if (rawOrder) {
    fileInOrder(str);
    return;
  }
  if (copiesRecentGlyph(str)) {
    delete str;
    return;
  }
  GBool blank = str->isBlank() && str != actualStr;
  if (heldBlank) {
    if (!blank && continuesLine(heldBlank, str)) {
      fileInOrder(heldBlank);
    } else {
      blankStrs.push_back(heldBlank);
    }
    heldBlank = nullptr;
  }
  if (blank && !(yxCur1 && continuesLine(yxCur1, str))) {
    heldBlank = str;
    return;
  }
  fileInOrder(str);
}

void TextPage::fileInOrder(TextString *str, GBool apart) {
  if (rawOrder) {
    if (yxCur1) {
      str->yxNext = yxCur1->yxNext;
      yxCur1->yxNext = str;
    } else {
      str->yxNext = yxStrings;
      yxStrings = str;
    }
    yxCur1 = str;
    return;
  }

  if (!yxBlocksOk) {
    buildBlocks();
  }
  double h = str->yMax - str->yMin;
  double y1 = str->yMin + 0.5 * h;
  double y2 = str->yMin + 0.8 * h;
  int b;
  if (yxCur1 &&
      ((!apart && indexOf(str, yxCur1)) ||
       (!goesBefore(str, y1, y2, yxCur1, apart) &&
        (!yxCur2 || (goesBefore(str, y1, y2, yxCur2, apart) && !cutsLine(str, yxCur1, yxCur2)))))) {
    if (dropsOver(str, yxCur1)) {
      return;
    }
    str->yxNext = yxCur2;
    yxCur1->yxNext = str;
    b = yxCur1Block;
    if (yxBlocks[b].last == yxCur1) {
      yxBlocks[b].last = str;
    }
  } else {
    // The first string in list order that str goes before: blocks that
    // hold none are passed over whole.
    TextString *prev = nullptr;
    TextString *p = nullptr;
    int nBlocks = (int)yxBlocks.size();
    double xStart = str->inkXMin < str->inkXMax ? str->inkXMin : str->inkXMax;
    b = 0;
    for (const YXGroup &grp : yxGroups) {
      int end = grp.first + grp.count;
      if (!groupHolds(grp.maxYMin, grp.maxYMax, grp.maxXMin, y1, str->yMin, xStart)) {
        prev = yxBlocks[end - 1].last;
        continue;
      }
      for (b = grp.first; b < end; ++b) {
        YXBlock &blk = yxBlocks[b];
        if (!blockHolds(blk, y1, str->yMin, xStart)) {
          prev = blk.last;
          continue;
        }
        TextString *q = blk.first;
        for (int i = 0; i < blk.count; ++i, prev = q, q = q->yxNext) {
          if (goesBefore(str, y1, y2, q, apart) && !(prev && cutsLine(str, prev, q))) {
            p = q;
            break;
          }
        }
        if (p) {
          break;
        }
      }
      if (p) {
        break;
      }
    }
    if (prev && dropsOver(str, prev)) {
      return;
    }
    str->yxNext = p;
    if (prev) {
      prev->yxNext = str;
    } else {
      yxStrings = str;
    }
    yxCur2 = p;
    if (p) {
      if (yxBlocks[b].first == p) {
        yxBlocks[b].first = str;
      }
    } else if (nBlocks > 0) {
      b = nBlocks - 1;
      yxBlocks[b].last = str;
    } else {
      insertBlock(0, emptyBlock(str));
      b = 0;
    }
  }
  yxCur1 = str;
  yxCur1Block = addToBlock(b, str);
}

// Takes str2, the string after str1 in reading order, out of the list
// (and out of the filing cursors) and deletes it.
void TextPage::dropNext(TextString *str1, TextString *str2) {
  str1->yxNext = str2->yxNext;
  if (yxCur1 == str2) {
    yxCur1 = str1;
  }
  if (yxCur2 == str2) {
    yxCur2 = str2->yxNext;
  }
  delete str2;
}

void TextPage::coalesce() {
  fileWaiting();
  actualStr = nullptr;
  // Merging moves edges and deletes strings under the filing index.
  yxBlocks.clear();
  yxGroups.clear();
  yxCorners.clear();
  yxBlocksOk = gFalse;
  TextString *str1 = yxStrings;
  if (!rawOrder) {
    // Strings widened since they were filed.
    for (TextString *s = str1; s; s = s->yxNext) {
      int trail;
      s->findInk(&trail);
    }
  }
  TextString *prev = nullptr;
  while (str1 && str1->yxNext) {
    TextString *str2 = str1->yxNext;
    double h = str1->yMax - str1->yMin;
    double d = str2->xMin - str1->xMax;
    GBool sameLine;
    if (rawOrder) {
      sameLine = (str1->yMin <= str2->yMin && str2->yMin <= str1->yMax) ||
                 (str1->yMin <= str2->yMax && str2->yMax <= str1->yMax);
    } else {
      sameLine = str1->yMax > str2->yMin;
    }
    int n1 = str1->text.getLength();
    int n2 = str2->text.getLength();
    // Strings that overlap only by the spaces at their ends (a trailing
    // space reaching into the next word) join as strings do that meet; a
    // space between them is written only when they have none of their own.
    double dInk = str2->inkXMin - str1->inkXMax;
    GBool byInk = !rawOrder && sameLine && !(d > -0.5 * h) && dInk > -0.5 * h && dInk < h &&
                  (str1->inkXMax < str1->xMax || str2->inkXMin > str2->xMin);
    GBool spaced = gFalse;
    if (byInk) {
      d = dInk;
      spaced = str1->text.getChar(n1 - 1) == ' ' || str2->text.getChar(0) == ' ';
    }
    // Strings widened since filing may now have a string of spaces over them.
    if (!rawOrder && !byInk && liesOver(str2, str1)) {
      dropNext(str1, str2);
      continue;
    }
    // Nor has one level with its neighbour in the list when the second
    // starts left of where the first ends, without meeting it: written, it
    // would end the line there.
    GBool across = !rawOrder && !(d > -0.5 * h) && str2->inkXMin < str1->inkXMax &&
                   (str1->isBlank() || str2->isBlank()) && level(str1, str2);
    if (across && str2->isBlank()) {
      dropNext(str1, str2);
      continue;
    }
    // (The string before str1 is known unless str1 is one that lost its
    // successor this way.)
    if (across && str1->isBlank() && (prev || str1 == yxStrings)) {
      if (prev) {
        prev->yxNext = str2;
      } else {
        yxStrings = str2;
      }
      if (yxCur1 == str1) {
        yxCur1 = prev;
        yxCur2 = prev ? str2 : nullptr;
      }
      if (yxCur2 == str1) {
        yxCur2 = str2;
      }
      delete str1;
      str1 = prev ? prev : str2;
      prev = nullptr;
      continue;
    }
    // An accent drawn over the letter that follows it (a tilde or a hat
    // over a capital in typeset maths) reaches past that letter's start:
    // the line goes on there all the same, the accent before its letter.
    if (!rawOrder && !(d > -0.5 * h) && level(str1, str2) && endsInAccentOver(str1, str2)) {
      d = 0;
    }
    if (sameLine && d > -0.5 * h && d < h && n1 + n2 < maxStringLen) {
      double xMax1 = str1->xMax > str2->xMax ? str1->xMax : str2->xMax;
      // A word space is more than a tenth of the height (0.13 em); within
      // one font, laid out, a gap of up to 0.15 em is a kern or the italic
      // correction of a slanted letter (math italic "PQ"), while a thin
      // space set after an operator name in another font still parts.
      double spaceGap =
          !rawOrder && str1->fontLast && str1->fontLast == str2->fontFirst ? 0.115 : 0.1;
      if (d > spaceGap * h && !spaced) {
        static const Unicode space = ' ';
        str1->appendChars(&space, 1, str1->xMax, str2->xMin - str1->xMax);
        n1 = str1->text.getLength();
      }
      str1->reserveRight(n1, n2);
      str1->appendRuns(str2, n1);
      str1->text.append(&str2->text);
      memcpy(str1->xRight + n1, str2->xRight, n2 * sizeof(double));
      str1->xMax = xMax1;
      str1->fontLast = str2->fontLast;
      if (str2->inkXMax > str1->inkXMax) {
        str1->inkXMax = str2->inkXMax;
      }
      str1->blank = str1->blank && str2->blank;
      if (str2->yMax > str1->yMax) {
        str1->yMax = str2->yMax;
      }
      dropNext(str1, str2);
    } else {
      prev = str1;
      str1 = str2;
    }
  }
}

// Left edge of byte i of a string.
static inline double byteLeft(TextString *str, int i) {
  return i == 0 ? str->getXMin() : str->getXRight(i - 1);
}

static inline Unicode lowerAscii(Unicode c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

GBool TextPage::findText(const char *s, GBool top, GBool bottom, double *xMin, double *yMin,
                         double *xMax, double *yMax) {
  fileWaiting();
  int len = (int)strlen(s);
  if (len == 0) {
    return gFalse;
  }
  for (TextString *str = yxStrings; str; str = str->yxNext) {
    if (!top && (*yMin > str->yMax || (*yMin > str->yMin && *xMin >= str->xMax))) {
      continue;
    }
    if (!bottom && (*yMax < str->yMin || (*yMax < str->yMax && *xMax <= str->xMin))) {
      return gFalse;
    }
    TextChars *p = &str->text;
    int n = p->getLength();
    for (int i = 0; i + len <= n; ++i) {
      double mid = 0.5 * (byteLeft(str, i) + str->xRight[i]);
      if (!top && str->yMin < *yMin && mid < *xMin) {
        continue;
      }
      if (!bottom && str->yMax > *yMax && mid > *xMax) {
        return gFalse;
      }
      int j = 0;
      for (; j < len && lowerAscii(p->getChar(i + j)) == lowerAscii((Guchar)s[j]); ++j) {
      }
      if (j == len) {
        *xMin = byteLeft(str, i);
        *xMax = str->xRight[i + len - 1];
        *yMin = str->yMin;
        *yMax = str->yMax;
        return gTrue;
      }
    }
  }
  return gFalse;
}

GString *TextPage::getText(double xMin, double yMin, double xMax, double yMax) {
  fileWaiting();
  GString *s = new GString();
  GBool multiLine = gFalse;
  TextString *prevStr = nullptr;
  double prevEnd = 0;
  for (TextString *str = yxStrings; str; str = str->yxNext) {
    double y = 0.5 * (str->yMin + str->yMax);
    if (y > yMax) {
      break;
    }
    if (!(y > yMin && str->xMin < xMax && xMin < str->xMax)) {
      continue;
    }
    int n = str->text.getLength();
    int i = 0;
    for (; i < n && 0.5 * (byteLeft(str, i) + str->xRight[i]) < xMin; ++i) {
    }
    if (i == n) {
      continue;
    }
    int j = i + 1;
    for (; j < n && 0.5 * (byteLeft(str, j) + str->xRight[j]) <= xMax; ++j) {
    }
    double start = byteLeft(str, i);
    if (prevStr) {
      if (start < prevEnd || str->yMin > prevStr->yMax) {
        s->append('\n');
        multiLine = gTrue;
      } else {
        s->append("    ");
      }
    }
    str->text.appendTo(s, i, j, charSet);
    prevEnd = str->xRight[j - 1];
    prevStr = str;
  }
  if (multiLine) {
    s->append('\n');
  }
  return s;
}

// Sort key of an edge: NaN (from degenerate matrices) sorts last, so that
// the order stays a strict weak one.
static inline double sortKey(double v) { return v != v ? HUGE_VAL : v; }

void TextPage::sortByX(TextString *strings, std::vector<TextString *> &strs) {
  strs.clear();
  for (TextString *str = strings; str; str = str->yxNext) {
    strs.push_back(str);
  }
  // By left edge, then top; equal ones keep reading order.
  std::stable_sort(strs.begin(), strs.end(), [](TextString *a, TextString *b) {
    double ax = sortKey(a->xMin), bx = sortKey(b->xMin);
    return ax < bx || (ax == bx && sortKey(a->yMin) < sortKey(b->yMin));
  });
  xyStrings = nullptr;
  for (size_t i = strs.size(); i-- > 0;) {
    strs[i]->xyNext = xyStrings;
    xyStrings = strs[i];
  }
}

// Where a start at x falls inside a string from a to b of len bytes: the
// byte (0 to len - 1), in proportion to how far into the string x lies, or
// len where it gives no constraint (ratios of 1 or more, infinite edges). Never decreases as x
// grows within (a, b).
static inline int insideStep(double x, double a, double b, int len) {
  double r = (x - a) / (b - a) * len;
  return r >= 0 && r < len ? (int)r : len;
}

// Doubles as integers in the same order (-0 and 0 alike).
static inline long long orderKey(double d) {
  long long i;
  memcpy(&i, &d, sizeof(i));
  return i >= 0 ? i : LLONG_MIN - i;
}

static inline double fromOrderKey(long long k) {
  long long i = k >= 0 ? k : LLONG_MIN - k;
  double d;
  memcpy(&d, &i, sizeof(d));
  return d;
}

// The smallest x' > x below b at which insideStep exceeds step, or +inf when
// there is none. Estimated from the line through the string, then made exact
// by bisection over the doubles near the estimate.
static double nextStepX(double x, double a, double b, int len, int step) {
  int k = step + 1;
  double last = std::nextafter(b, -HUGE_VAL);
  if (!(last > x)) {
    return HUGE_VAL;
  }
  double w = b - a;
  double t = w < HUGE_VAL ? a + w * ((double)k / len) : a + DBL_MAX;
  // Mostly the estimate is the answer.
  if (t > x && t <= last && insideStep(t, a, b, len) >= k) {
    double below = std::nextafter(t, -HUGE_VAL);
    if (!(below > x) || insideStep(below, a, b, len) < k) {
      return t;
    }
  }
  double margin = 1e-14 * (std::fabs(a) + std::fabs(t) + (w < HUGE_VAL ? w : 0));
  double lo = x, hi = t + margin;
  if (!(hi < last)) {
    hi = last;
  }
  if (hi <= lo || insideStep(hi, a, b, len) < k) {
    if (hi == last || insideStep(last, a, b, len) < k) {
      return HUGE_VAL;
    }
    lo = hi > lo ? hi : lo;
    hi = last;
  } else {
    double c = t - margin;
    if (c > lo && c < hi && insideStep(c, a, b, len) < k) {
      lo = c;
    }
  }
  // insideStep(lo) < k <= insideStep(hi)
  long long kl = orderKey(lo), kh = orderKey(hi);
  while ((unsigned long long)kh - (unsigned long long)kl > 1) {
    long long km = (kl >> 1) + (kh >> 1) + (kl & kh & 1);
    if (insideStep(fromOrderKey(km), a, b, len) >= k) {
      kh = km;
    } else {
      kl = km;
    }
  }
  return fromOrderKey(kh);
}

// A string's column is the largest of 0 and, over every string before it in
// x order: that string's column plus its length plus 4 when it ends left of
// this one's start, or the proportional place inside it when this one starts
// within it. Strings that ended count through the largest end column; for
// those still open, a heap holds the column each gives at the current x, and
// another the x at which each next moves up a byte, so a string costs a few
// heap steps per byte it is passed inside rather than one look per open
// string at every start.
void TextPage::assignColumns(std::vector<TextString *> &strs) {
  int n = (int)strs.size();
  struct Open {
    int step;    // insideStep at the last look
    int version; // of the heap entries that are current
    GBool live;  // still open, and giving a constraint
  };
  std::vector<Open> opens(n);
  typedef std::pair<int, int> ColEntry;         // column given, string
  typedef std::pair<double, int> StepEntry;     // x of the next step, string
  std::vector<std::pair<ColEntry, int>> cols;   // max-heap, with version
  std::vector<std::pair<StepEntry, int>> steps; // min-heap, with version
  std::vector<int> ends;                        // min-heap by xMax
  std::vector<int> pending;                     // starting at the current x
  auto laterEnd = [&](int i, int j) { return strs[i]->xMax > strs[j]->xMax; };
  auto laterStep = [](const std::pair<StepEntry, int> &p, const std::pair<StepEntry, int> &q) {
    return p.first.first > q.first.first;
  };
  auto lowerCol = [](const std::pair<ColEntry, int> &p, const std::pair<ColEntry, int> &q) {
    return p.first.first < q.first.first;
  };
  // Looks at string i at x afresh: files its column and its next step.
  auto look = [&](int i, double x) {
    TextString *s = strs[i];
    int len = s->text.getLength();
    int step = insideStep(x, s->xMin, s->xMax, len);
    Open &o = opens[i];
    ++o.version;
    o.step = step;
    if (step >= len) {
      o.live = gFalse;
      return;
    }
    cols.push_back({{s->col + step, i}, o.version});
    std::push_heap(cols.begin(), cols.end(), lowerCol);
    double next = nextStepX(x, s->xMin, s->xMax, len, step);
    if (next < HUGE_VAL) {
      steps.push_back({{next, i}, o.version});
      std::push_heap(steps.begin(), steps.end(), laterStep);
    }
  };
  int endedCol = 0;
  for (int i1 = 0; i1 < n; ++i1) {
    TextString *str1 = strs[i1];
    double x = str1->xMin;
    while (!ends.empty() && strs[ends.front()]->xMax <= x) {
      int i2 = ends.front();
      TextString *str2 = strs[i2];
      int col2 = str2->col + str2->text.getLength() + 4;
      if (col2 > endedCol) {
        endedCol = col2;
      }
      opens[i2].live = gFalse;
      std::pop_heap(ends.begin(), ends.end(), laterEnd);
      ends.pop_back();
    }
    if (x != x) {
      str1->col = 0; // an undefined start is right of nothing
      continue;
    }
    // Strings that start where this one does are not started inside.
    if (!pending.empty() && strs[pending[0]]->xMin < x) {
      for (int i2 : pending) {
        if (opens[i2].live) {
          look(i2, x);
        }
      }
      pending.clear();
    }
    while (!steps.empty() && steps.front().first.first <= x) {
      int i2 = steps.front().first.second, version = steps.front().second;
      std::pop_heap(steps.begin(), steps.end(), laterStep);
      steps.pop_back();
      if (opens[i2].live && opens[i2].version == version) {
        look(i2, x);
      }
    }
    int col1 = endedCol;
    while (!cols.empty()) {
      int i2 = cols.front().first.second;
      if (opens[i2].live && opens[i2].version == cols.front().second) {
        if (cols.front().first.first > col1) {
          col1 = cols.front().first.first;
        }
        break;
      }
      std::pop_heap(cols.begin(), cols.end(), lowerCol);
      cols.pop_back();
    }
    str1->col = col1;
    // An undefined end never ends left of a start nor contains one; an
    // infinite start contains none.
    if (str1->xMax == str1->xMax) {
      ends.push_back(i1);
      std::push_heap(ends.begin(), ends.end(), laterEnd);
      if (x > -HUGE_VAL) {
        opens[i1] = {0, 0, gTrue};
        pending.push_back(i1);
      }
    }
  }
}

void TextPage::clear() {
  dropGlyphCache();
  delete curStr;
  curStr = nullptr;
  delete heldStr;
  heldStr = nullptr;
  for (TextString *str : blankStrs) {
    delete str;
  }
  blankStrs.clear();
  delete heldBlank;
  heldBlank = nullptr;
  heldChars.clear();
  heldRight.clear();
  heldBlocks.clear();
  while (yxStrings) {
    TextString *next = yxStrings->yxNext;
    delete yxStrings;
    yxStrings = next;
  }
  xyStrings = nullptr;
  yxCur1 = yxCur2 = nullptr;
  forgetRecentGlyphs();
  yxBlocks.clear();
  yxGroups.clear();
  yxCorners.clear();
  yxBlocksOk = gTrue;
  yxCur1Block = -1;
  numStrings = 0;
  actualOpen = actualPlaced = gFalse;
  actualStr = nullptr;
  actualChars.clear();
  cropping = gFalse;
  lastGlyph.len = 0;
  clearVertical();
  fontNames.clear();
  namedFont = nullptr;
  namedIndex = -1;
}
