// Vertical writing on a page: the glyphs of fonts in vertical mode are kept
// apart from the horizontal strings, grouped into columns and written after
// them, one output line per column, the columns from right to left and each
// from top to bottom.
#include "text/TextOutputDev.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>
#include "support/Error.h"
#include "support/GString.h"
#include "content/GfxState.h"

void TextPage::addVertChar(GfxState *state, double x, double y, double dx, double dy,
                           const Unicode *u, int n) {
  double *ctm = state->getCTM();
  double x1 = ctm[0] * x + ctm[2] * y + ctm[4];
  double y1 = ctm[1] * x + ctm[3] * y + ctm[5];
  double h1 = ctm[1] * dx + ctm[3] * dy;
  double size = state->getTransformedFontSize();
  // Sorting needs ordered keys; a glyph nowhere on the page has no place.
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(h1) || !std::isfinite(size)) {
    return;
  }
  if ((int)vertGlyphs.size() >= maxVertGlyphs) {
    if (!vertDropped) {
      error(-1, "Too many glyphs of vertical text on the page");
    }
    vertDropped = gTrue;
    return;
  }
  VertGlyph g;
  g.x = x1;
  g.yMin = h1 < 0 ? y1 + h1 : y1;
  g.yMax = h1 < 0 ? y1 : y1 + h1;
  g.size = size;
  g.first = vertChars.getLength();
  g.len = n;
  g.font = keepWords ? fontIndex(state) : -1;
  vertChars.append(u, n);
  vertGlyphs.push_back(g);
}

// In content order (-raw) a column ends where the glyphs leave it;
// otherwise the glyphs are sorted into columns from right to left.
void TextPage::verticalColumns(std::vector<int> &order, std::vector<int> &colStart) {
  int n = (int)vertGlyphs.size();
  order.resize(n);
  std::iota(order.begin(), order.end(), 0);
  colStart.clear();
  if (!rawOrder) {
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return vertGlyphs[a].x > vertGlyphs[b].x; });
  }
  for (int i = 0; i < n;) {
    const VertGlyph &head = vertGlyphs[order[i]];
    int j = i + 1;
    while (j < n && fabs(vertGlyphs[order[j]].x - head.x) <= 0.5 * head.size) {
      ++j;
    }
    if (!rawOrder) {
      std::stable_sort(order.begin() + i, order.begin() + j,
                       [this](int a, int b) { return vertGlyphs[a].yMin < vertGlyphs[b].yMin; });
    }
    colStart.push_back(i);
    i = j;
  }
  colStart.push_back(n);
}

void TextPage::dumpVertical(FILE *f) {
  if (vertGlyphs.empty()) {
    return;
  }
  if (yxStrings) {
    fputc('\n', f);
  }
  std::vector<int> order, colStart;
  verticalColumns(order, colStart);
  GString *line = new GString();
  for (size_t c = 0; c + 1 < colStart.size(); ++c) {
    line->clear();
    double prevMax = 0;
    for (int k = colStart[c]; k < colStart[c + 1]; ++k) {
      const VertGlyph &g = vertGlyphs[order[k]];
      if (k > colStart[c] && vertGap(g, prevMax)) {
        line->append(' ');
      }
      vertChars.appendTo(line, g.first, g.first + g.len, charSet);
      prevMax = g.yMax;
    }
    fwrite(line->getCString(), 1, line->getLength(), f);
    fputc('\n', f);
  }
  delete line;
}

void TextPage::clearVertical() {
  vertGlyphs.clear();
  vertChars.clear();
  vertDropped = gFalse;
}
