// Column analysis of a page's finished strings, and the page writer that
// uses it: the strings are cut into words at their spaces, the words are
// grouped into blocks (columns, and full-width blocks above and below them),
// and each block is written as the page would be, one after another.
#include "text/TextColumns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include "support/GString.h"
#include "support/gmem.h"
#include "text/TextOutputDev.h"

//------------------------------------------------------------------------
// TextColumns
//------------------------------------------------------------------------

static inline bool finiteBox(const TextColumns::Word &w) {
  return std::isfinite(w.xMin) && std::isfinite(w.xMax) && std::isfinite(w.yMin) &&
         std::isfinite(w.yMax);
}

TextColumns::TextColumns(std::vector<Word> wordsA, int nLines) {
  words.swap(wordsA);
  block.assign(words.size(), 0);
  lineStamp.assign(nLines > 0 ? nLines : 0, -1);
  stamp = 0;
  nBlocks = 0;
  lastWasLeaf = false;
  for (size_t i = 0; i < words.size(); ++i) {
    Word &w = words[i];
    // Strings drawn leftwards or upside down have their edges swapped.
    if (w.xMax < w.xMin) {
      std::swap(w.xMin, w.xMax);
    }
    if (w.yMax < w.yMin) {
      std::swap(w.yMin, w.yMax);
    }
    if (finiteBox(w) && w.line >= 0 && w.line < nLines) {
      idx.push_back((int)i);
    }
  }
  cut(0, (int)idx.size(), 0);
  if (nBlocks == 0) {
    nBlocks = 1;
  }
}

int TextColumns::countLine(int line) {
  if (lineStamp[line] == stamp) {
    return 0;
  }
  lineStamp[line] = stamp;
  return 1;
}

void TextColumns::leaf(int begin, int end) {
  if (!lastWasLeaf) {
    ++nBlocks;
    lastWasLeaf = true;
  }
  for (int k = begin; k < end; ++k) {
    block[idx[k]] = nBlocks - 1;
  }
}

bool TextColumns::runningText(const Slice &s, double height) {
  return s.words >= minWordsPerLine * s.lines && s.ink >= minLineLength * height * s.lines;
}

// Whether the share of rows (tops, sorted) that sit level with a row of
// other (sorted) reaches maxAlignedShare: table cells beside a wrapped cell.
static bool rowsAlign(const double *rows, int n, const double *other, int nOther, double tol) {
  int level = 0;
  for (int i = 0; i < n; ++i) {
    const double *p = std::lower_bound(other, other + nOther, rows[i] - tol);
    level += p < other + nOther && *p <= rows[i] + tol;
  }
  return level >= TextColumns::maxAlignedShare * n;
}

// Whether a gap between the words a and b (with their rows' tops, sorted)
// is a gutter: running text on both sides; or on one side, with something
// on the other (a figure's labels) whose rows are not those of a table.
bool TextColumns::gutter(const Slice &a, const double *aTops, const Slice &b, const double *bTops,
                         double height, int minLines) {
  if (a.lines < minLines || b.lines < minLines) {
    return false;
  }
  bool ra = runningText(a, height), rb = runningText(b, height);
  if (ra && rb) {
    return true;
  }
  double tol = maxRowOffset * height;
  if (ra) {
    return a.lines >= minLinesBesideOther && b.lines >= minColumnLines &&
           !rowsAlign(bTops, b.lines, aTops, a.lines, tol);
  }
  if (rb) {
    return b.lines >= minLinesBesideOther && a.lines >= minColumnLines &&
           !rowsAlign(aTops, a.lines, bTops, b.lines, tol);
  }
  return false;
}

// The gaps of one band (a run of lines with no gap between them) that could
// be gutters: wide enough, with running text, not table cells, beside them.
void TextColumns::bandGaps(int begin, int end, double height, std::vector<Gap> &gaps) {
  gaps.clear();
  const std::vector<Word> &ws = words;
  std::sort(idx.begin() + begin, idx.begin() + end,
            [&ws](int a, int b) { return ws[a].xMin < ws[b].xMin; });
  std::vector<Slice> slices;
  std::vector<int> topStart; // slice i's row tops: tops[topStart[i] .. topStart[i + 1])
  std::vector<double> tops;
  std::vector<Gap> cand;
  double minGap = minGapHeights * height;
  double reach = -HUGE_VAL;
  Slice cur = {0, 0, 0};
  topStart.push_back(0);
  ++stamp;
  for (int k = begin; k < end; ++k) {
    const Word &w = words[idx[k]];
    if (k > begin && w.xMin > reach && w.xMin - reach >= minGap) {
      slices.push_back(cur);
      topStart.push_back((int)tops.size());
      cand.push_back({reach, w.xMin});
      cur = {0, 0, 0};
      ++stamp;
    }
    ++cur.words;
    if (countLine(w.line)) {
      ++cur.lines;
      tops.push_back(w.yMin);
    }
    cur.ink += w.xMax - w.xMin;
    reach = std::max(reach, w.xMax);
  }
  slices.push_back(cur);
  topStart.push_back((int)tops.size());
  for (size_t i = 0; i < slices.size(); ++i) {
    std::sort(tops.begin() + topStart[i], tops.begin() + topStart[i + 1]);
  }
  for (size_t g = 0; g < cand.size(); ++g) {
    if (gutter(slices[g], tops.data() + topStart[g], slices[g + 1], tops.data() + topStart[g + 1],
               height, 1)) {
      gaps.push_back(cand[g]);
    }
  }
}

// Every stretch of x that no word of the band covers, the outsides included.
void TextColumns::bandFree(int begin, int end, std::vector<Gap> &gaps) {
  gaps.clear();
  const std::vector<Word> &ws = words;
  std::sort(idx.begin() + begin, idx.begin() + end,
            [&ws](int a, int b) { return ws[a].xMin < ws[b].xMin; });
  double reach = -HUGE_VAL;
  for (int k = begin; k < end; ++k) {
    const Word &w = words[idx[k]];
    if (w.xMin > reach) {
      gaps.push_back({reach, w.xMin});
    }
    reach = std::max(reach, w.xMax);
  }
  gaps.push_back({reach, HUGE_VAL});
}

// Each gutter of a run cut down to the free stretch of a band around its
// middle; false when the band covers the middle of one, or leaves it
// narrower than minGap (a line across the columns, a centred page number).
static bool keepGutters(const std::vector<TextColumns::Gap> &gutters,
                        const std::vector<TextColumns::Gap> &free, double minGap,
                        std::vector<TextColumns::Gap> &out) {
  out.clear();
  size_t j = 0;
  for (const TextColumns::Gap &g : gutters) {
    double mid = 0.5 * (g.x0 + g.x1);
    for (; j < free.size() && free[j].x1 < mid; ++j) {
    }
    if (j == free.size() || free[j].x0 > mid) {
      return false;
    }
    double x0 = std::max(g.x0, free[j].x0), x1 = std::min(g.x1, free[j].x1);
    if (!(x1 - x0 >= minGap && x1 > x0)) {
      return false;
    }
    out.push_back({x0, x1});
  }
  return true;
}

int TextColumns::columnOf(const Word &w, const std::vector<Gap> &gaps) const {
  double x = 0.5 * (w.xMin + w.xMax);
  return (int)(std::upper_bound(gaps.begin(), gaps.end(), x,
                                [](double v, const Gap &g) { return v < g.x0; }) -
               gaps.begin());
}

// Cuts the words in [begin, end) into the columns the gaps part; a column
// with too few lines joins its neighbour. False when no gutter is left.
bool TextColumns::splitColumns(int begin, int end, double height, std::vector<Gap> &gaps,
                               int depth) {
  // Per column: words, distinct lines, summed word widths, and the lines' tops.
  struct ColLine {
    int col, line;
    double top;
  };
  std::vector<Slice> cols(gaps.size() + 1, Slice{0, 0, 0});
  std::vector<ColLine> colLines;
  colLines.reserve(end - begin);
  for (int k = begin; k < end; ++k) {
    const Word &w = words[idx[k]];
    int c = columnOf(w, gaps);
    colLines.push_back({c, w.line, w.yMin});
    ++cols[c].words;
    cols[c].ink += w.xMax - w.xMin;
  }
  std::sort(colLines.begin(), colLines.end(), [](const ColLine &a, const ColLine &b) {
    return a.col < b.col || (a.col == b.col && a.line < b.line);
  });
  std::vector<int> topStart(cols.size() + 1, 0);
  std::vector<double> tops;
  for (size_t k = 0; k < colLines.size(); ++k) {
    const ColLine &l = colLines[k];
    if (k == 0 || l.col != colLines[k - 1].col || l.line != colLines[k - 1].line) {
      ++cols[l.col].lines;
      tops.push_back(l.top);
      topStart[l.col + 1] = (int)tops.size();
    }
  }
  for (size_t c = 0; c < cols.size(); ++c) {
    topStart[c + 1] = std::max(topStart[c + 1], topStart[c]);
    std::sort(tops.begin() + topStart[c], tops.begin() + topStart[c + 1]);
  }
  // The bands a run took in need not be running text (table rows below a
  // paragraph that has a gutter by chance), so each gutter is judged again
  // on whole columns, and those that fail are dropped.
  std::vector<Gap> kept;
  for (size_t g = 0; g + 1 < cols.size(); ++g) {
    if (gutter(cols[g], tops.data() + topStart[g], cols[g + 1], tops.data() + topStart[g + 1],
               height, minColumnLines)) {
      kept.push_back(gaps[g]);
    }
  }
  if (kept.empty()) {
    return false;
  }
  gaps.swap(kept);

  int nCols = (int)gaps.size() + 1;
  std::vector<int> start(nCols + 1, 0);
  std::vector<int> col(end - begin);
  for (int k = begin; k < end; ++k) {
    col[k - begin] = columnOf(words[idx[k]], gaps);
    ++start[col[k - begin] + 1];
  }
  for (int c = 0; c < nCols; ++c) {
    start[c + 1] += start[c];
  }
  std::vector<int> sorted(end - begin);
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int k = begin; k < end; ++k) {
    sorted[fill[col[k - begin]]++] = idx[k];
  }
  std::copy(sorted.begin(), sorted.end(), idx.begin() + begin);
  for (int c = 0; c < nCols; ++c) {
    lastWasLeaf = false;
    cut(begin + start[c], begin + start[c + 1], depth + 1);
  }
  lastWasLeaf = false;
  return true;
}

// One region: cut into bands at horizontal gaps; runs of bands that share a
// gutter are cut into columns, each cut again; what is left over is a leaf,
// and leaves next to each other make one block.
void TextColumns::cut(int begin, int end, int depth) {
  if (begin >= end) {
    return;
  }
  if (depth >= maxDepth) {
    leaf(begin, end);
    return;
  }
  std::vector<double> heights;
  heights.reserve(end - begin);
  for (int k = begin; k < end; ++k) {
    heights.push_back(words[idx[k]].yMax - words[idx[k]].yMin);
  }
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  double height = heights[heights.size() / 2];
  double minGap = minGapHeights * height;

  const std::vector<Word> &ws = words;
  std::sort(idx.begin() + begin, idx.begin() + end,
            [&ws](int a, int b) { return ws[a].yMin < ws[b].yMin; });
  std::vector<int> bands;
  double reach = -HUGE_VAL;
  for (int k = begin; k < end; ++k) {
    const Word &w = words[idx[k]];
    if (w.yMin > reach) {
      bands.push_back(k);
    }
    reach = std::max(reach, w.yMax);
  }
  bands.push_back(end);

  // A run of bands opens at a band with a gutter of its own and takes in
  // the bands before and after it that leave part of that gutter free
  // (lines of one column where the other has ended or not yet begun).
  struct Run {
    size_t first, end;
    std::vector<Gap> gaps;
  };
  std::vector<Run> runs;
  std::vector<Gap> g, free, kept;
  size_t nBands = bands.size() - 1;
  size_t prevEnd = 0;
  for (size_t i = 0; i < nBands;) {
    bandGaps(bands[i], bands[i + 1], height, g);
    if (g.empty()) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    for (; j < nBands; ++j) {
      bandFree(bands[j], bands[j + 1], free);
      if (!keepGutters(g, free, minGap, kept)) {
        break;
      }
      g.swap(kept);
    }
    size_t k = i;
    for (; k > prevEnd; --k) {
      bandFree(bands[k - 1], bands[k], free);
      if (!keepGutters(g, free, minGap, kept)) {
        break;
      }
      g.swap(kept);
    }
    runs.push_back({k, j, g});
    prevEnd = i = j;
  }
  size_t b = 0;
  for (Run &r : runs) {
    if (r.first > b) {
      leaf(bands[b], bands[r.first]);
    }
    if (!splitColumns(bands[r.first], bands[r.end], height, r.gaps, depth)) {
      leaf(bands[r.first], bands[r.end]);
    }
    b = r.end;
  }
  if (b < nBands) {
    leaf(bands[b], bands[nBands]);
  }
}

//------------------------------------------------------------------------
// TextPage in column order
//------------------------------------------------------------------------

// Bytes [first, end) of src as a string of their own.
TextString::TextString(const TextString *src, int first, int end) {
  int n = end - first;
  xMin = first == 0 ? src->xMin : src->xRight[first - 1];
  xMax = src->xRight[end - 1];
  yMin = src->yMin;
  yMax = src->yMax;
  col = 0;
  for (int i = first; i < end; ++i) {
    Unicode u = src->text.getChar(i);
    text.append(&u, 1);
  }
  xRight = rightEdges;
  rightCap = TextChars::localLen;
  reserveRight(0, n);
  memcpy(xRight, src->xRight + first, n * sizeof(double));
  yxNext = nullptr;
  xyNext = nullptr;
  hexCodes = src->hexCodes;
  fontFirst = src->fontFirst;
  fontLast = src->fontLast;
  int trail;
  findInk(&trail);
}

void TextPage::dumpColumns(FILE *f) {
  std::vector<TextString *> strs;
  std::vector<TextColumns::Word> words;
  std::vector<std::pair<int, int>> bytes;
  std::vector<int> firstWord;
  cutPageWords(strs, words, bytes, firstWord);
  TextColumns columns(std::move(words), (int)strs.size());

  // Each block's strings in reading order; a string whose words fall into
  // several blocks is written as pieces, cut at the spaces between them.
  int nBlocks = columns.getNumBlocks();
  std::vector<TextString *> heads(nBlocks, nullptr), tails(nBlocks, nullptr);
  std::vector<TextString *> pieces;
  auto append = [&](int b, TextString *s) {
    if (tails[b]) {
      tails[b]->yxNext = s;
    } else {
      heads[b] = s;
    }
    tails[b] = s;
  };
  int lastBlock = 0;
  for (size_t i = 0; i < strs.size(); ++i) {
    TextString *s = strs[i];
    int w0 = firstWord[i], w1 = firstWord[i + 1];
    GBool whole = gTrue;
    for (int w = w0 + 1; w < w1 && whole; ++w) {
      whole = columns.getBlock(w) == columns.getBlock(w0);
    }
    if (whole) {
      // A string of spaces goes with the string before it.
      if (w0 < w1) {
        lastBlock = columns.getBlock(w0);
      }
      append(lastBlock, s);
      continue;
    }
    for (int w = w0; w < w1;) {
      int b = columns.getBlock(w);
      int v = w + 1;
      for (; v < w1 && columns.getBlock(v) == b; ++v) {
      }
      int first = w == w0 ? 0 : bytes[w].first;
      int end = v == w1 ? s->text.getLength() : bytes[v - 1].second;
      TextString *piece = new TextString(s, first, end);
      pieces.push_back(piece);
      append(b, piece);
      lastBlock = b;
      w = v;
    }
  }

  GBool first = gTrue;
  for (int b = 0; b < nBlocks; ++b) {
    if (!heads[b]) {
      continue;
    }
    tails[b]->yxNext = nullptr;
    if (!first) {
      fputc('\n', f);
    }
    first = gFalse;
    dumpLines(heads[b], f);
  }

  // The page keeps its strings in reading order for searching and clearing.
  for (size_t i = 0; i < strs.size(); ++i) {
    strs[i]->yxNext = i + 1 < strs.size() ? strs[i + 1] : nullptr;
  }
  xyStrings = nullptr;
  for (TextString *p : pieces) {
    delete p;
  }
}
