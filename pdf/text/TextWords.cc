// The words of a page for callers that want boxes rather than lines: the
// coalesced strings cut at their spaces (the cut the column analysis makes),
// in the order the page's text is written in, each with its box and the font
// of its first character.
#include "text/TextOutputDev.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include "support/GString.h"
#include "content/GfxState.h"

void TextString::appendRuns(const TextString *str, int at) {
  for (const FontRun &r : str->runs) {
    runs.push_back({r.start + at, r.font, r.size, r.dir});
  }
}

// Runs are in order of their starts; few strings have more than one.
const TextString::FontRun *TextString::runAt(int i) const {
  const FontRun *found = nullptr;
  for (const FontRun &r : runs) {
    if (r.start > i) {
      break;
    }
    found = &r;
  }
  return found;
}

int TextPage::fontIndex(GfxState *state) {
  GfxFont *font = state->getFont();
  if (font == namedFont && namedIndex >= 0) {
    return namedIndex;
  }
  GString *name = font ? (font->getName() ? font->getName() : font->getTag()) : nullptr;
  std::string s = name ? std::string(name->getCString(), name->getLength()) : std::string();
  // A page uses a handful of fonts: a look through them beats a map.
  int i = 0;
  for (; i < (int)fontNames.size() && fontNames[i] != s; ++i) {
  }
  if (i == (int)fontNames.size()) {
    fontNames.push_back(s);
  }
  namedFont = font;
  namedIndex = i;
  return i;
}

// Device y grows downwards, so a text x axis pointing down the page is
// top to bottom.
void TextPage::addRun(TextString *str, GfxState *state) {
  double *tm = state->getTextMat();
  double *ctm = state->getCTM();
  double dx = ctm[0] * tm[0] + ctm[2] * tm[1];
  double dy = ctm[1] * tm[0] + ctm[3] * tm[1];
  int dir = fabs(dx) >= fabs(dy) ? (dx >= 0 ? textDirLTR : textDirRTL)
                                 : (dy > 0 ? textDirTTB : textDirBTT);
  // A page of one turned direction sees its glyphs upright.
  if (frameDir != textDirLTR) {
    dir = frameDir;
  }
  double size = state->getTransformedFontSize();
  str->runs.push_back({str->text.getLength(), fontIndex(state), size, dir});
}

void TextPage::cutWords(const std::vector<TextString *> &strs,
                        std::vector<TextColumns::Word> &words,
                        std::vector<std::pair<int, int>> &bytes, std::vector<int> &firstWord) {
  // Every set writes a space as 0x20.
  auto isSpace = [](Unicode c) { return c == ' '; };
  for (size_t i = 0; i < strs.size(); ++i) {
    TextString *s = strs[i];
    firstWord.push_back((int)words.size());
    const TextChars *p = &s->text;
    int n = p->getLength();
    for (int a = 0; a < n;) {
      if (isSpace(p->getChar(a))) {
        ++a;
        continue;
      }
      int b = a + 1;
      for (; b < n && !isSpace(p->getChar(b)); ++b) {
      }
      double x0 = a == 0 ? s->xMin : s->xRight[a - 1];
      words.push_back({x0, s->xRight[b - 1], s->yMin, s->yMax, (int)i});
      bytes.push_back({a, b});
      a = b;
    }
  }
  firstWord.push_back((int)words.size());
}

// The page's strings in reading order, cut into words.
void TextPage::cutPageWords(std::vector<TextString *> &strs, std::vector<TextColumns::Word> &words,
                            std::vector<std::pair<int, int>> &bytes, std::vector<int> &firstWord) {
  for (TextString *s = yxStrings; s; s = s->yxNext) {
    strs.push_back(s);
  }
  cutWords(strs, words, bytes, firstWord);
}

void TextPage::getWords(std::vector<TextWord> &out) {
  out.clear();
  std::vector<TextString *> strs;
  std::vector<TextColumns::Word> words;
  std::vector<std::pair<int, int>> bytes;
  std::vector<int> firstWord;
  cutPageWords(strs, words, bytes, firstWord);
  int nWords = (int)words.size();
  std::vector<int> order(nWords);
  std::iota(order.begin(), order.end(), 0);
  if (columnOrder && !rawOrder) {
    // Blocks one after another, each in reading order, as dumpColumns
    // writes them.
    std::vector<TextColumns::Word> copy(words);
    TextColumns columns(std::move(copy), (int)strs.size());
    std::stable_sort(order.begin(), order.end(), [&columns](int a, int b) {
      return columns.getBlock(a) < columns.getBlock(b);
    });
  }
  out.reserve(nWords);
  for (int w : order) {
    const TextColumns::Word &cw = words[w];
    const TextString *s = strs[cw.line];
    TextWord tw;
    tw.xMin = std::min(cw.xMin, cw.xMax);
    tw.xMax = std::max(cw.xMin, cw.xMax);
    tw.yMin = cw.yMin;
    tw.yMax = cw.yMax;
    s->text.appendTo(tw.text, bytes[w].first, bytes[w].second, charSet);
    const TextString::FontRun *r = s->runAt(bytes[w].first);
    tw.font = r ? r->font : -1;
    tw.fontSize = r ? r->size : s->yMax - s->yMin;
    tw.dir = r ? (TextDirection)r->dir : textDirLTR;
    out.push_back(std::move(tw));
  }

  // Vertical writing: each column cut where dumpVertical puts a space, and
  // at glyphs that are spaces.
  std::vector<int> vorder, colStart;
  verticalColumns(vorder, colStart);
  for (size_t c = 0; c + 1 < colStart.size(); ++c) {
    TextWord tw;
    GBool open = gFalse;
    double prevMax = 0;
    for (int k = colStart[c]; k <= colStart[c + 1]; ++k) {
      const VertGlyph *g = k < colStart[c + 1] ? &vertGlyphs[vorder[k]] : nullptr;
      GBool space = g && g->len == 1 && vertChars.getChar(g->first) == ' ';
      if (open && (!g || space || vertGap(*g, prevMax))) {
        out.push_back(std::move(tw));
        tw = TextWord();
        open = gFalse;
      }
      if (!g) {
        break;
      }
      prevMax = g->yMax;
      if (space) {
        continue;
      }
      double x0 = g->x - 0.5 * g->size, x1 = g->x + 0.5 * g->size;
      if (!open) {
        tw.xMin = x0;
        tw.xMax = x1;
        tw.yMin = g->yMin;
        tw.yMax = g->yMax;
        tw.font = g->font;
        tw.fontSize = g->size;
        tw.dir = textDirTTB;
        open = gTrue;
      } else {
        tw.xMin = std::min(tw.xMin, x0);
        tw.xMax = std::max(tw.xMax, x1);
        tw.yMin = std::min(tw.yMin, g->yMin);
        tw.yMax = std::max(tw.yMax, g->yMax);
      }
      vertChars.appendTo(tw.text, g->first, g->first + g->len, charSet);
    }
  }
}
