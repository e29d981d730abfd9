// The text device: glyphs arrive from the content interpreter in user space,
// are turned into output bytes by glyph name in the chosen character set,
// handed to the page's strings and written as lines with columns.
#include "text/TextOutputDev.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "support/Error.h"
#include "font/FontEncoding.h"
#include "support/GString.h"
#include "font/GfxFont.h"
#include "content/GfxState.h"
#include "support/gmem.h"

#include "text/TextOutputCharSets.h"

// The output sets, read backwards: a glyph's byte is the code its name stands
// under (the highest one when it stands under several).
static FontEncoding ascii7Encoding(ascii7EncodingNames, 211);
static FontEncoding isoLatin1Encoding(isoLatin1EncodingNames, 279);
static FontEncoding isoLatin2Encoding(isoLatin2EncodingNames, 269);
static FontEncoding isoLatin5Encoding(isoLatin5EncodingNames, 279);
static FontEncoding generalSubstEncoding(generalSubstNames, 20);

static FontEncoding *outputEncoding(TextOutputCharSet charSet) {
  switch (charSet) {
  case textOutASCII7:
    return &ascii7Encoding;
  case textOutLatin2:
    return &isoLatin2Encoding;
  case textOutLatin5:
    return &isoLatin5Encoding;
  case textOutLatin1:
  default:
    return &isoLatin1Encoding;
  }
}

static inline GBool isDigit(char c) { return c >= '0' && c <= '9'; }

static int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Value of the decimal digits at the start of s (at most a few of them).
static int leadingDecimal(const char *s) {
  int v = 0;
  for (; isDigit(*s) && v <= 255; ++s) {
    v = v * 10 + (*s - '0');
  }
  return v;
}

// A glyph name that is really a character code: G41 (hexadecimal, fonts with
// such names throughout) or 65, g65, cid65 (decimal).
static int numericName(const char *name, GBool hexCodes) {
  int n = (int)strlen(name);
  if (hexCodes) {
    if (n == 3 && (name[0] == 'B' || name[0] == 'C' || name[0] == 'G') && hexValue(name[1]) >= 0 &&
        hexValue(name[2]) >= 0) {
      return hexValue(name[1]) * 16 + hexValue(name[2]);
    }
    return -1;
  }
  int c = -1;
  if ((n == 2 || n == 3) && isDigit(name[0]) && isDigit(name[1])) {
    c = leadingDecimal(name);
  } else if (n >= 3 && n <= 5 && isDigit(name[1])) {
    c = leadingDecimal(name + 1);
  }
  return c > 255 ? -1 : c;
}

//------------------------------------------------------------------------
// TextString
//------------------------------------------------------------------------

TextString::TextString(GfxState *state, GBool hexCodesA) {
  double *ctm = state->getCTM();
  double y = ctm[1] * state->getCurX() + ctm[3] * state->getCurY() + ctm[5];
  double h = state->getTransformedFontSize();
  xMin = xMax = 0;
  yMin = y - 0.95 * h;
  yMax = yMin + 1.3 * h;
  col = 0;
  text = new GString();
  xRight = nullptr;
  yxNext = nullptr;
  xyNext = nullptr;
  hexCodes = hexCodesA;
}

TextString::~TextString() {
  delete text;
  gfree(xRight);
}

int TextString::mapGlyph(const char *name, GBool hexCodes, TextOutputCharSet charSet, char *out) {
  FontEncoding *enc = outputEncoding(charSet);
  int c1 = -1;
  if (name) {
    int i = generalSubstEncoding.getCharCode(name);
    if (i >= 0) {
      name = generalSubst[i];
    }
    c1 = enc->getCharCode(name);
    if (c1 < 0) {
      c1 = numericName(name, hexCodes);
      if (c1 >= 0) {
        const char *latin1Name = isoLatin1EncodingNames[c1];
        if (!latin1Name) {
          c1 = -1;
        } else if (charSet != textOutLatin1) {
          c1 = enc->getCharCode(latin1Name);
        }
      }
    }
  }
  const char *subst = nullptr;
  if (charSet == textOutASCII7) {
    if (c1 > 127) {
      subst = ascii7Subst[c1 - 128];
    }
  } else if (c1 > 255) {
    subst = charSet == textOutLatin2 ? isoLatin2Subst[c1 - 256] : isoLatin1Subst[c1 - 256];
  }
  if (subst) {
    int m = (int)strlen(subst);
    memcpy(out, subst, m);
    return m;
  }
  out[0] = c1 < 32 ? ' ' : (char)c1;
  return 1;
}

// Appends m bytes that share the advance dx starting at x.
void TextString::appendBytes(const char *p, int m, double x, double dx) {
  int n = text->getLength();
  int cap = (n + 15) & ~15;
  if (n + m > cap) {
    xRight = (double *)grealloc(xRight, gmulSize((n + m + 15) & ~15, (int)sizeof(double)));
  }
  text->append(p, m);
  if (n == 0) {
    xMin = x;
  }
  for (int i = 0; i < m; ++i) {
    xRight[n + i] = x + (i + 1) * dx / m;
  }
  xMax = x + dx;
}

// The encoding that names the glyphs of the state's font, or null.
static FontEncoding *glyphEncoding(GfxState *state) {
  GfxFont *font = state->getFont();
  return font && !font->is16Bit() ? font->getEncoding() : nullptr;
}

static const char *glyphName(FontEncoding *enc, Guchar c) {
  return enc && c < enc->getSize() ? enc->getCharName(c) : nullptr;
}

void TextString::addChar(GfxState *state, double x, double /*y*/, double dx, double /*dy*/,
                         Guchar c, TextOutputCharSet charSet) {
  char buf[maxGlyphBytes];
  int m = mapGlyph(glyphName(glyphEncoding(state), c), hexCodes, charSet, buf);
  appendBytes(buf, m, x, dx);
}

void TextString::addChar16(GfxState * /*state*/, double x, double /*y*/, double dx, double /*dy*/,
                           int /*c*/, GfxFontCharSet16 /*charSet*/) {
  appendBytes(" ", 1, x, dx);
}

// The bytes of each code of the current font are worked out once: fonts do
// not change, and any other font becomes current through updateFont (which
// drops the cache) or as a font that was alive all along.
void TextPage::addChar(GfxState *state, double x, double y, double dx, double dy, Guchar c) {
  double x1, y1, w1, h1;
  if (!placeChar(state, x, y, dx, dy, &x1, &y1, &w1, &h1)) {
    return;
  }
  FontEncoding *enc = glyphEncoding(state);
  if (enc != cacheEnc || curStr->hexCodes != cacheHexCodes) {
    dropGlyphCache();
    cacheEnc = enc;
    cacheHexCodes = curStr->hexCodes;
  }
  GlyphBytes &g = glyphCache[c];
  if (g.len == 0) {
    g.len = (signed char)TextString::mapGlyph(glyphName(enc, c), cacheHexCodes, charSet, g.bytes);
  }
  curStr->appendBytes(g.bytes, g.len, x1, w1);
}

void TextPage::dropGlyphCache() {
  for (GlyphBytes &g : glyphCache) {
    g.len = 0;
  }
  cacheEnc = nullptr;
  cacheHexCodes = gFalse;
}

void TextPage::addChar16(GfxState *state, double x, double y, double dx, double dy, int c,
                         GfxFontCharSet16 charSet16) {
  double x1, y1, w1, h1;
  if (placeChar(state, x, y, dx, dy, &x1, &y1, &w1, &h1)) {
    curStr->addChar16(state, x1, y1, w1, h1, c, charSet16);
  }
}

void TextPage::dump(FILE *f) {
  if (columnOrder && !rawOrder) {
    dumpColumns(f);
  } else {
    dumpLines(yxStrings, f);
  }
}

void TextPage::dumpLines(TextString *strings, FILE *f) {
  std::vector<TextString *> strs;
  sortByX(strings, strs);
  assignColumns(strs);

  int col1 = 0;
  double yMax = strings ? strings->yMax : 0;
  GBool lineStart = gTrue;
  for (TextString *str1 = strings; str1; str1 = str1->yxNext) {
    if (rawOrder && lineStart) {
      col1 = str1->col;
    } else {
      for (; col1 < str1->col; ++col1) {
        fputc(' ', f);
      }
    }
    lineStart = gFalse;
    fwrite(str1->text->getCString(), 1, str1->text->getLength(), f);
    col1 += str1->text->getLength();
    if (str1->yMax > yMax) {
      yMax = str1->yMax;
    }

    TextString *str2 = str1->yxNext;
    if (str2 && (!rawOrder || str1->yMin <= str2->yMax) &&
        0.2 * str1->yMin + 0.8 * str1->yMax > str2->yMin && str1->xMax <= str2->xMin) {
      continue;
    }
    fputc('\n', f);
    if (!str2) {
      break;
    }
    double yMinNext = str2->yMin;
    for (TextString *t = str2; t->yxNext && t->yMax > t->yxNext->yMin && t->xMax <= t->yxNext->xMin;
         t = t->yxNext) {
      if (t->yxNext->yMin < yMinNext) {
        yMinNext = t->yxNext->yMin;
      }
    }
    double dd = (yMinNext - yMax) / (str1->yMax - str1->yMin) + 0.5;
    int d = 0;
    if (dd > maxBlankLines) {
      d = maxBlankLines;
    } else if (dd > 0) {
      d = (int)dd;
    }
    if (rawOrder && d > 2) {
      d = 2;
    }
    for (; d > 0; --d) {
      fputc('\n', f);
    }
    col1 = 0;
    yMax = str2->yMax;
    lineStart = gTrue;
  }
}

//------------------------------------------------------------------------
// TextOutputDev
//------------------------------------------------------------------------

TextOutputDev::TextOutputDev(const char *fileName, TextOutputCharSet charSet, GBool rawOrderA) {
  text = nullptr;
  rawOrder = rawOrderA;
  hexCodes = gFalse;
  ok = gTrue;
  needClose = gFalse;
  f = nullptr;
  if (fileName) {
    if (!strcmp(fileName, "-")) {
      f = stdout;
    } else if ((f = fopen(fileName, "w"))) {
      needClose = gTrue;
    } else {
      error(-1, "Couldn't open text file '%s'", fileName);
      ok = gFalse;
      return;
    }
  }
  text = new TextPage(charSet, rawOrder);
}

TextOutputDev::~TextOutputDev() {
  if (needClose) {
    fclose(f);
  } else if (f) {
    fflush(f);
  }
  delete text;
}

void TextOutputDev::startPage(int /*pageNum*/, GfxState * /*state*/) { text->clear(); }

void TextOutputDev::endPage() {
  text->coalesce();
  if (f) {
    text->dump(f);
    fputs("\n", f);
    fputs("\f\n", f);
    fputs("\n", f);
  }
}

void TextOutputDev::updateFont(GfxState *state) {
  text->dropGlyphCache();
  hexCodes = gFalse;
  GfxFont *font = state->getFont();
  if (!font || font->is16Bit()) {
    return;
  }
  FontEncoding *enc = font->getEncoding();
  if (!enc) {
    return;
  }
  int n = enc->getSize() < 256 ? enc->getSize() : 256;
  for (int code = 0; code < n; ++code) {
    const char *name = enc->getCharName(code);
    if (name && strlen(name) == 3 && (name[0] == 'B' || name[0] == 'C' || name[0] == 'G') &&
        ((hexValue(name[1]) >= 10) || (hexValue(name[2]) >= 10))) {
      hexCodes = gTrue;
      break;
    }
  }
}

void TextOutputDev::beginString(GfxState *state, GString *s) {
  text->beginString(state, s, hexCodes);
}

void TextOutputDev::endString(GfxState * /*state*/) { text->endString(); }

void TextOutputDev::drawChar(GfxState *state, double x, double y, double dx, double dy, Guchar c) {
  text->addChar(state, x, y, dx, dy, c);
}

void TextOutputDev::drawChar16(GfxState *state, double x, double y, double dx, double dy, int c) {
  GfxFont *font = state->getFont();
  text->addChar16(state, x, y, dx, dy, c, font ? font->getCharSet16() : (GfxFontCharSet16)0);
}

GBool TextOutputDev::findText(const char *s, GBool top, GBool bottom, double *xMin, double *yMin,
                              double *xMax, double *yMax) {
  return text->findText(s, top, bottom, xMin, yMin, xMax, yMax);
}
