// The text device: glyphs arrive from the content interpreter in user space,
// are given their characters in the chosen character set (the font's
// characters of the code, or the glyph name), handed to the page's strings
// and written as lines with columns.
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
#include "font/GlyphList.h"

#include "text/TextOutputCharSets.h"
#include "text/TextOutputLigatures.h"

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
  case textOutUTF8:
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
  xRight = rightEdges;
  yxNext = nullptr;
  xyNext = nullptr;
  hexCodes = hexCodesA;
}

TextString::~TextString() {
  if (xRight != rightEdges) gfree(xRight);
}

// The bytes of name in an 8-bit set; *known tells whether the set (or a
// substitution text) holds it. numeric: names that are codes count.
static int mapName(const char *name, GBool hexCodes, GBool numeric, TextOutputCharSet charSet,
                   char *out, GBool *known) {
  FontEncoding *enc = outputEncoding(charSet);
  int c1 = -1;
  if (name) {
    int i = generalSubstEncoding.getCharCode(name);
    if (i >= 0) {
      name = generalSubst[i];
    }
    c1 = enc->getCharCode(name);
    if (c1 < 0 && numeric) {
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
  *known = c1 >= 0;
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

int TextString::mapGlyph(const char *name, GBool hexCodes, TextOutputCharSet charSet, char *out) {
  GBool known;
  return mapName(name, hexCodes, gTrue, charSet, out, &known);
}

// The bytes of character u in an 8-bit set: those of the first of its
// glyph-list names that the set holds. 0 when none is held.
static int charBytes(Unicode u, TextOutputCharSet charSet, char *out) {
  int first;
  int n = glyphListNames(u, &first);
  for (int i = 0; i < n; ++i) {
    GBool known;
    int m = mapName(glyphList[glyphListByChar[first + i].entry].name, gFalse, gFalse, charSet, out,
                    &known);
    if (known) {
      return m;
    }
  }
  return 0;
}

static const int numLigatureChars = (int)(sizeof(ligatureLetters) / sizeof(ligatureLetters[0]));

// Characters of the font (n of them at u) in charSet: ligatures as their
// letters, control characters and the like as spaces, and in an 8-bit set
// each character by its byte or substitution text, else a space.
static int fontChars(const Unicode *u, int n, TextOutputCharSet charSet, Unicode *out,
                     GBool *unrepresentable) {
  const int maxOut = TextString::maxGlyphChars;
  int m = 0;
  auto put = [&](Unicode c) {
    if (m < maxOut) {
      out[m++] = c;
    }
  };
  for (int i = 0; i < n; ++i) {
    Unicode c = u[i];
    if (c >= firstLigatureChar && c < firstLigatureChar + numLigatureChars) {
      for (const char *p = ligatureLetters[c - firstLigatureChar]; *p; ++p) {
        put((Guchar)*p);
      }
    } else if (!isTextChar(c) || c == ' ') {
      // A space is a space in every set (Latin-2 and Latin-5 give the name
      // of a space to their no-break space too).
      put(' ');
    } else if (charSet == textOutUTF8) {
      put(c);
    } else {
      char buf[TextString::maxGlyphBytes];
      int k = charBytes(c, charSet, buf);
      if (k == 0) {
        // A no-break space that the set names otherwise is still a space.
        buf[0] = ' ';
        k = 1;
        if (c != 0xa0) {
          *unrepresentable = gTrue;
        }
      }
      for (int j = 0; j < k; ++j) {
        put((Guchar)buf[j]);
      }
    }
  }
  if (m == 0) {
    put(' ');
  }
  return m;
}

// Private-use characters, which the glyph list gives to small capitals and
// the like: no text for them.
static inline GBool isPrivateUse(Unicode c) { return c >= 0xe000 && c < 0xf900; }

int TextString::glyphChars(GfxFont *font, int code, GBool hexCodes, TextOutputCharSet charSet,
                           Unicode *out, GBool *unrepresentable) {
  Unicode u[maxGlyphChars];
  GfxCharSource src = charSrcNone;
  int n = font ? font->getUnicode(code, u, maxGlyphChars, &src) : 0;
  const char *name = font && !font->is16Bit() ? font->getCharName(code) : nullptr;
  // The 8-bit sets keep writing named glyphs by name.
  if (src == charSrcToUnicode || src == charSrcCollection ||
      (src == charSrcProgram && (charSet == textOutUTF8 || !name))) {
    return fontChars(u, n, charSet, out, unrepresentable);
  }
  if (charSet == textOutUTF8 && name) {
    int i = generalSubstEncoding.getCharCode(name);
    n = glyphNameToUnicode(i >= 0 ? generalSubst[i] : name, u, maxGlyphChars);
    GBool usable = n > 0;
    for (int j = 0; j < n; ++j) {
      if (isPrivateUse(u[j])) {
        usable = gFalse;
      }
    }
    if (usable) {
      return fontChars(u, n, charSet, out, unrepresentable);
    }
  }
  // Names as the 8-bit sets read them; for UTF-8 those Latin-1 reads, whose
  // bytes are their own characters.
  char buf[maxGlyphBytes];
  int m = mapGlyph(name, hexCodes, charSet == textOutUTF8 ? textOutLatin1 : charSet, buf);
  for (int i = 0; i < m; ++i) {
    out[i] = (Guchar)buf[i];
  }
  return m;
}

//------------------------------------------------------------------------
// TextChars
//------------------------------------------------------------------------

TextChars::~TextChars() {
  if (chars != local) gfree(chars);
}

void TextChars::append(const Unicode *u, int n) {
  if (length + n > size) {
    int newSize = 16;
    while (newSize < length + n) {
      newSize *= 2;
    }
    if (chars == local) {
      chars = (Unicode *)gmalloc(gmulSize(newSize, (int)sizeof(Unicode)));
      memcpy(chars, local, length * sizeof(Unicode));
    } else {
      chars = (Unicode *)grealloc(chars, gmulSize(newSize, (int)sizeof(Unicode)));
    }
    size = newSize;
  }
  memcpy(chars + length, u, n * sizeof(Unicode));
  length += n;
}

// UTF-8 of c (a text character) into buf; its length.
static int encodeUTF8(Unicode c, char *buf) {
  if (c < 0x80) {
    buf[0] = (char)c;
    return 1;
  }
  if (c < 0x800) {
    buf[0] = (char)(0xc0 | (c >> 6));
    buf[1] = (char)(0x80 | (c & 0x3f));
    return 2;
  }
  if (c < 0x10000) {
    buf[0] = (char)(0xe0 | (c >> 12));
    buf[1] = (char)(0x80 | ((c >> 6) & 0x3f));
    buf[2] = (char)(0x80 | (c & 0x3f));
    return 3;
  }
  buf[0] = (char)(0xf0 | (c >> 18));
  buf[1] = (char)(0x80 | ((c >> 12) & 0x3f));
  buf[2] = (char)(0x80 | ((c >> 6) & 0x3f));
  buf[3] = (char)(0x80 | (c & 0x3f));
  return 4;
}

// Bytes are gathered in a buffer: one write per buffer, not per character.
void TextChars::write(FILE *f, TextOutputCharSet charSet) const {
  char buf[1024];
  int n = 0;
  for (int i = 0; i < length; ++i) {
    if (n > (int)sizeof(buf) - 4) {
      fwrite(buf, 1, n, f);
      n = 0;
    }
    if (charSet != textOutUTF8) {
      buf[n++] = (char)chars[i];
    } else {
      n += encodeUTF8(chars[i], buf + n);
    }
  }
  fwrite(buf, 1, n, f);
}

void TextChars::appendTo(GString *s, int from, int to, TextOutputCharSet charSet) const {
  char buf[4];
  for (int i = from; i < to; ++i) {
    if (charSet != textOutUTF8) {
      s->append((char)chars[i]);
    } else {
      s->append(buf, encodeUTF8(chars[i], buf));
    }
  }
}

// Room for m more right edges after the n there are: short strings keep
// them in rightEdges, longer ones on the heap in steps of 16.
void TextString::reserveRight(int n, int m) {
  int cap = n <= TextChars::localLen ? TextChars::localLen : (n + 15) & ~15;
  if (n + m <= cap) return;
  int newCap = gmulSize((n + m + 15) & ~15, (int)sizeof(double));
  if (xRight == rightEdges) {
    xRight = (double *)gmalloc(newCap);
    memcpy(xRight, rightEdges, n * sizeof(double));
  } else {
    xRight = (double *)grealloc(xRight, newCap);
  }
}

// Appends m characters that share the advance dx starting at x.
void TextString::appendChars(const Unicode *p, int m, double x, double dx) {
  int n = text.getLength();
  reserveRight(n, m);
  text.append(p, m);
  if (n == 0) {
    xMin = x;
  }
  for (int i = 0; i < m; ++i) {
    xRight[n + i] = x + (i + 1) * dx / m;
  }
  xMax = x + dx;
}

void TextString::addChar(GfxState *state, double x, double /*y*/, double dx, double /*dy*/,
                         Guchar c, TextOutputCharSet charSet) {
  Unicode buf[maxGlyphChars];
  GBool unrepresentable = gFalse;
  int m = glyphChars(state->getFont(), c, hexCodes, charSet, buf, &unrepresentable);
  appendChars(buf, m, x, dx);
}

// The characters of each code of the current font are worked out once:
// fonts do not change, and any other font becomes current through updateFont
// (which drops the cache) or as a font that was alive all along.
void TextPage::addChar(GfxState *state, double x, double y, double dx, double dy, Guchar c) {
  if (actualOpen) {
    addActualChar(state, x, y, dx, dy, gFalse);
    return;
  }
  double x1, y1, w1, h1;
  if (!placeChar(state, x, y, dx, dy, &x1, &y1, &w1, &h1)) {
    return;
  }
  GfxFont *font = state->getFont();
  if (font != cacheFont || curStr->hexCodes != cacheHexCodes) {
    dropGlyphCache();
    cacheFont = font;
    cacheHexCodes = curStr->hexCodes;
  }
  GlyphChars &g = glyphCache[c];
  if (g.len == 0) {
    g.len = (signed char)TextString::glyphChars(font, c, cacheHexCodes, charSet, g.chars,
                                                &unrepresentable);
  }
  curStr->appendChars(g.chars, g.len, x1, w1);
}

void TextPage::dropGlyphCache() {
  for (GlyphChars &g : glyphCache) {
    g.len = 0;
  }
  cacheFont = nullptr;
  cacheHexCodes = gFalse;
}

// 16-bit codes are too many to cache: their characters come from the font
// each time (a look-up in its map, no allocation).
void TextPage::addChar16(GfxState *state, double x, double y, double dx, double dy, int code) {
  GfxFont *font = state->getFont();
  if (actualOpen) {
    addActualChar(state, x, y, dx, dy, font && font->getWMode16() == 1);
    return;
  }
  Unicode buf[TextString::maxGlyphChars];
  if (font && font->getWMode16() == 1) {
    int m = TextString::glyphChars(font, code, gFalse, charSet, buf, &unrepresentable);
    addVertChar(state, x, y, dx, dy, buf, m);
    return;
  }
  double x1, y1, w1, h1;
  if (!placeChar(state, x, y, dx, dy, &x1, &y1, &w1, &h1)) {
    return;
  }
  int m = TextString::glyphChars(font, code, gFalse, charSet, buf, &unrepresentable);
  curStr->appendChars(buf, m, x1, w1);
}

// The text is turned into the output set once, character by character as
// the font's characters of a glyph would be.
void TextPage::beginActualText(const Unicode *u, int n) {
  actualChars.clear();
  for (int i = 0; i < n; ++i) {
    Unicode buf[TextString::maxGlyphChars];
    int m = fontChars(u + i, 1, charSet, buf, &unrepresentable);
    actualChars.append(buf, m);
  }
  actualOpen = gTrue;
  actualPlaced = gFalse;
  actualStr = nullptr;
}

void TextPage::endActualText() {
  if (actualStr) {
    spreadActualText();
  }
  actualOpen = actualPlaced = gFalse;
  actualStr = nullptr;
  actualChars.clear();
}

// The string that took the text stays filed (strings go only when the page
// is merged or cleared, after every section has ended), so later glyphs of
// the section on its line widen it even from strings of their own.
void TextPage::addActualChar(GfxState *state, double x, double y, double dx, double dy,
                             GBool vert) {
  int m = actualChars.getLength();
  if (m == 0) {
    return;
  }
  if (vert) {
    if (!actualPlaced) {
      actualPlaced = gTrue;
      addVertChar(state, x, y, dx, dy, actualChars.getChars(), m);
    }
    return;
  }
  double x1, y1, w1, h1;
  if (!placeChar(state, x, y, dx, dy, &x1, &y1, &w1, &h1)) {
    return;
  }
  if (!actualPlaced) {
    actualPlaced = gTrue;
    actualStr = curStr;
    actualFrom = curStr->text.getLength();
    curStr->appendChars(actualChars.getChars(), m, x1, w1);
  } else if (actualStr && y1 > actualStr->yMin && y1 < actualStr->yMax &&
             x1 + w1 > actualStr->xMax) {
    actualStr->xRight[actualStr->text.getLength() - 1] = x1 + w1;
    actualStr->xMax = x1 + w1;
  }
}

void TextPage::spreadActualText() {
  TextString *str = actualStr;
  actualStr = nullptr;
  int n = str->text.getLength();
  if (actualFrom >= n) {
    return;
  }
  double x0 = actualFrom == 0 ? str->xMin : str->xRight[actualFrom - 1];
  double w = str->xRight[n - 1] - x0;
  int m = n - actualFrom;
  for (int i = 0; i < m; ++i) {
    str->xRight[actualFrom + i] = x0 + (i + 1) * w / m;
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
      // Padding goes out in runs: a wide column gap is one write, not one
      // call per space.
      static const char blanks[] =
          "                                                                ";
      while (col1 < str1->col) {
        int n = str1->col - col1;
        if (n > (int)sizeof(blanks) - 1) n = (int)sizeof(blanks) - 1;
        fwrite(blanks, 1, n, f);
        col1 += n;
      }
    }
    lineStart = gFalse;
    str1->text.write(f, charSet);
    col1 += str1->text.getLength();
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
  dumpVertical(f);
}

//------------------------------------------------------------------------
// TextOutputDev
//------------------------------------------------------------------------

TextOutputDev::TextOutputDev(const char *fileName, TextOutputCharSet charSet, GBool rawOrderA) {
  text = nullptr;
  rawOrder = rawOrderA;
  hexCodes = gFalse;
  ok = gTrue;
  hinted = gFalse;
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
  if (text->takeUnrepresentable() && !hinted) {
    hinted = gTrue;
    if (!errQuiet && errFile) {
      fprintf(errFile, "Some characters could not be represented in the chosen character set; "
                       "-utf8 writes them\n");
      fflush(errFile);
    }
  }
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

void TextOutputDev::drawChar16(GfxState *state, double x, double y, double dx, double dy,
                               Guint code, int /*nBytes*/, int /*cid*/) {
  text->addChar16(state, x, y, dx, dy, (int)code);
}

void TextOutputDev::beginActualText(GfxState * /*state*/, const Unicode *u, int len) {
  text->beginActualText(u, len);
}

void TextOutputDev::endActualText(GfxState * /*state*/) { text->endActualText(); }

GBool TextOutputDev::findText(const char *s, GBool top, GBool bottom, double *xMin, double *yMin,
                              double *xMax, double *yMax) {
  return text->findText(s, top, bottom, xMin, yMin, xMax, yMax);
}
