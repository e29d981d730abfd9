// A page's strings: glyphs are grouped into strings in device space, filed
// in reading order through a block index, merged by line, searched, and
// given the columns they are written at.
#include "text/TextOutputDev.h"

#include <algorithm>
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

TextPage::TextPage(TextOutputCharSet charSetA, GBool rawOrderA) {
  dropGlyphCache();
  charSet = charSetA;
  rawOrder = rawOrderA;
  columnOrder = gFalse;
  curStr = nullptr;
  yxStrings = xyStrings = nullptr;
  yxCur1 = yxCur2 = nullptr;
  yxBlocksOk = gTrue;
  yxCur1Block = -1;
  nest = 0;
}

TextPage::~TextPage() { clear(); }

void TextPage::beginString(GfxState *state, GString * /*s*/, GBool hexCodes) {
  if (curStr) {
    ++nest;
    return;
  }
  curStr = new TextString(state, hexCodes);
}

// Device origin and advance of a glyph (without the character spacing, so
// that letter-spaced text stays one string); closes the open string and
// opens a new one when the glyph starts right of a gap.
GBool TextPage::placeChar(GfxState *state, double x, double y, double dx, double dy, double *x1,
                          double *y1, double *w1, double *h1) {
  if (!curStr) {
    return gFalse;
  }
  double *textMat = state->getTextMat();
  double *ctm = state->getCTM();
  double charSpace = state->getCharSpace();
  dx -= charSpace * textMat[0];
  dy -= charSpace * textMat[1];
  *x1 = ctm[0] * x + ctm[2] * y + ctm[4];
  *y1 = ctm[1] * x + ctm[3] * y + ctm[5];
  *w1 = ctm[0] * dx + ctm[2] * dy;
  *h1 = ctm[1] * dx + ctm[3] * dy;
  int n = curStr->text->getLength();
  if (n > 0 &&
      (*x1 - curStr->xRight[n - 1] > 0.1 * (curStr->yMax - curStr->yMin) || n >= maxStringLen)) {
    GBool hexCodes = curStr->hexCodes;
    endString();
    beginString(state, nullptr, hexCodes);
  }
  return gTrue;
}

// Whether a new string s goes before the filed string p in reading order.
static inline GBool goesBefore(TextString *s, double y1, double y2, TextString *p) {
  return y1 < p->getYMin() || (y2 < p->getYMax() && p->getXMin() > s->getXMax());
}

// Strings per block of the filing index: a full block is split in two, so
// blocks hold between half of this and this many strings. Filing a string
// costs about one look per block plus a walk of one block.
static const int yxBlockMax = 64;

// Whether the block holds a string that a new string (with the given
// thresholds and right edge) goes before. Exact: a string that goes before
// by the second rule has a corner at least as far down and right.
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

// NaN edges satisfy no comparison, so they are left out of the bounds.
void TextPage::addToBounds(YXBlock &blk, TextString *str) {
  double yMaxS = str->yMax, xMinS = str->xMin;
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

// Counts str, already linked into the list inside or at an end of block b,
// into b; splits b when full. Returns the block that holds str.
int TextPage::addToBlock(int b, TextString *str) {
  YXBlock *blk = &yxBlocks[b];
  ++blk->count;
  addToBounds(*blk, str);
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
  yxBlocks.insert(yxBlocks.begin() + b + 1, blk2);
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
  if (str->text->getLength() == 0) {
    delete str;
    return;
  }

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
  if (yxCur1 && !goesBefore(str, y1, y2, yxCur1) && (!yxCur2 || goesBefore(str, y1, y2, yxCur2))) {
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
    for (b = 0; b < nBlocks; ++b) {
      YXBlock &blk = yxBlocks[b];
      if (!blockHolds(blk, y1, y2, str->xMax)) {
        prev = blk.last;
        continue;
      }
      TextString *q = blk.first;
      for (int i = 0; i < blk.count; ++i, prev = q, q = q->yxNext) {
        if (goesBefore(str, y1, y2, q)) {
          p = q;
          break;
        }
      }
      if (p) {
        break;
      }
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
      YXBlock blk;
      blk.first = blk.last = str;
      blk.count = 0;
      blk.maxYMin = blk.maxYMax = blk.maxXMin = -HUGE_VAL;
      blk.corners = newCorners();
      blk.nCorners = 0;
      yxBlocks.push_back(blk);
      b = 0;
    }
  }
  yxCur1 = str;
  yxCur1Block = addToBlock(b, str);
}

void TextPage::coalesce() {
  // Merging moves edges and deletes strings under the filing index.
  yxBlocks.clear();
  yxCorners.clear();
  yxBlocksOk = gFalse;
  TextString *str1 = yxStrings;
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
    int n1 = str1->text->getLength();
    int n2 = str2->text->getLength();
    if (sameLine && d > -0.5 * h && d < h && n1 + n2 < maxStringLen) {
      double xMax1 = str1->xMax > str2->xMax ? str1->xMax : str2->xMax;
      if (d > 0.1 * h) {
        str1->appendBytes(" ", 1, str1->xMax, str2->xMin - str1->xMax);
        n1 = str1->text->getLength();
      }
      int cap = (n1 + 15) & ~15;
      if (n1 + n2 > cap) {
        str1->xRight =
            (double *)grealloc(str1->xRight, gmulSize((n1 + n2 + 15) & ~15, (int)sizeof(double)));
      }
      str1->text->append(str2->text);
      memcpy(str1->xRight + n1, str2->xRight, n2 * sizeof(double));
      str1->xMax = xMax1;
      if (str2->yMax > str1->yMax) {
        str1->yMax = str2->yMax;
      }
      str1->yxNext = str2->yxNext;
      if (yxCur1 == str2) {
        yxCur1 = str1;
      }
      if (yxCur2 == str2) {
        yxCur2 = str2->yxNext;
      }
      delete str2;
    } else {
      str1 = str2;
    }
  }
}

// Left edge of byte i of a string.
static inline double byteLeft(TextString *str, int i) {
  return i == 0 ? str->getXMin() : str->getXRight(i - 1);
}

static inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

GBool TextPage::findText(const char *s, GBool top, GBool bottom, double *xMin, double *yMin,
                         double *xMax, double *yMax) {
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
    const char *p = str->text->getCString();
    int n = str->text->getLength();
    for (int i = 0; i + len <= n; ++i) {
      double mid = 0.5 * (byteLeft(str, i) + str->xRight[i]);
      if (!top && str->yMin < *yMin && mid < *xMin) {
        continue;
      }
      if (!bottom && str->yMax > *yMax && mid > *xMax) {
        return gFalse;
      }
      int j = 0;
      for (; j < len && lowerAscii(p[i + j]) == lowerAscii(s[j]); ++j) {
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
    int n = str->text->getLength();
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
    s->append(str->text->getCString() + i, j - i);
    prevEnd = str->xRight[j - 1];
    prevStr = str;
  }
  if (multiLine) {
    s->append('\n');
  }
  return s;
}

// Column that a string starting inside str2 takes: in proportion to how far
// into str2 it starts. The ratio is below 1 for finite edges; anything else
// (infinite coordinates) gives no constraint.
static int insideColumn(double xMin1, TextString *str2, int col2, int len2) {
  double r = (xMin1 - str2->getXMin()) / (str2->getXMax() - str2->getXMin()) * len2;
  if (!(r >= 0 && r < len2)) {
    return 0;
  }
  return col2 + (int)r;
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

// A string's column is the largest of 0 and, over every string before it in
// x order: that string's column plus its length plus 4 when it ends left of
// this one's start, or the proportional place inside it when this one starts
// within it. Strings still open at the current x are kept apart from those
// that ended (only the largest end column of those matters), so a page costs
// about strings x overlapping strings rather than strings squared.
void TextPage::assignColumns(std::vector<TextString *> &strs) {
  std::vector<TextString *> open; // min-heap by xMax
  auto laterEnd = [](TextString *a, TextString *b) { return a->xMax > b->xMax; };
  int endedCol = 0;
  for (TextString *str1 : strs) {
    while (!open.empty() && open.front()->xMax <= str1->xMin) {
      TextString *str2 = open.front();
      int col2 = str2->col + str2->text->getLength() + 4;
      if (col2 > endedCol) {
        endedCol = col2;
      }
      std::pop_heap(open.begin(), open.end(), laterEnd);
      open.pop_back();
    }
    if (str1->xMin != str1->xMin) {
      str1->col = 0; // an undefined start is right of nothing
      continue;
    }
    int col1 = endedCol;
    for (TextString *str2 : open) {
      if (str2->xMin < str1->xMin) {
        int col2 = insideColumn(str1->xMin, str2, str2->col, str2->text->getLength());
        if (col2 > col1) {
          col1 = col2;
        }
      }
    }
    str1->col = col1;
    // An undefined end never ends left of a start nor contains one.
    if (str1->xMax == str1->xMax) {
      open.push_back(str1);
      std::push_heap(open.begin(), open.end(), laterEnd);
    }
  }
}

void TextPage::clear() {
  dropGlyphCache();
  delete curStr;
  curStr = nullptr;
  while (yxStrings) {
    TextString *next = yxStrings->yxNext;
    delete yxStrings;
    yxStrings = next;
  }
  xyStrings = nullptr;
  yxCur1 = yxCur2 = nullptr;
  yxBlocks.clear();
  yxCorners.clear();
  yxBlocksOk = gTrue;
  yxCur1Block = -1;
}

