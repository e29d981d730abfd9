// The text device: glyphs arrive from the content interpreter in user space,
// are given their characters in the chosen character set (the font's
// characters of the code, or the glyph name), handed to the page's strings
// and written as lines with columns.
#include "text/TextOutputDev.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <typeinfo>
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

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#else
#define ASAN_POISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#define ASAN_UNPOISON_MEMORY_REGION(p, n) ((void)(p), (void)(n))
#endif

// Old-style digit names, read as the plain digits.
static FontEncoding generalSubstEncoding(generalSubstNames, 20);

static const int numAscii7Chars = (int)(sizeof(ascii7Chars) / sizeof(ascii7Chars[0]));
static const int numLatin1Chars = (int)(sizeof(isoLatin1Chars) / sizeof(isoLatin1Chars[0]));
static const int numLatin2Chars = (int)(sizeof(isoLatin2Chars) / sizeof(isoLatin2Chars[0]));
static const int numLatin5Chars = (int)(sizeof(isoLatin5Chars) / sizeof(isoLatin5Chars[0]));

// The text of character u in an 8-bit set: its code, or the substitution for
// a character the set lacks; null when the set has neither.
static const char *setText(Unicode u, TextOutputCharSet charSet) {
  const TextOutputChar *t;
  int n;
  switch (charSet) {
  case textOutASCII7:
    t = ascii7Chars;
    n = numAscii7Chars;
    break;
  case textOutLatin2:
    t = isoLatin2Chars;
    n = numLatin2Chars;
    break;
  case textOutLatin5:
    t = isoLatin5Chars;
    n = numLatin5Chars;
    break;
  default:
    t = isoLatin1Chars;
    n = numLatin1Chars;
    break;
  }
  int lo = 0, hi = n;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (t[mid].u < u)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < n && t[lo].u == u ? t[lo].text : nullptr;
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
// TextStringPool
//------------------------------------------------------------------------

// A block is a header holding its pool (null for one from the heap), then
// the object. Free blocks of a pool are poisoned for the address
// sanitizer, which then still sees a string used after it was dropped.
TextStringPool::~TextStringPool() {
  for (void *c : chunks) {
    ::operator delete(c);
  }
}

void *TextStringPool::take(size_t size) {
  if (slotSize == 0) {
    slotSize = (header + size + header - 1) / header * header;
  } else if (header + size > slotSize) {
    return heap(size);
  }
  if (!free) {
    unsigned char *c = (unsigned char *)::operator new(slotSize *slotsPerChunk);
    chunks.push_back(c);
    for (int i = slotsPerChunk - 1; i >= 0; --i) {
      Free *f = (Free *)(c + i * slotSize);
      f->next = free;
      free = f;
      ASAN_POISON_MEMORY_REGION(c + i * slotSize, slotSize);
    }
  }
  unsigned char *slot = (unsigned char *)free;
  ASAN_UNPOISON_MEMORY_REGION(slot, slotSize);
  free = free->next;
  *(TextStringPool **)slot = this;
  return slot + header;
}

void *TextStringPool::heap(size_t size) {
  unsigned char *slot = (unsigned char *)::operator new(header + size);
  *(TextStringPool **)slot = nullptr;
  return slot + header;
}

void TextStringPool::give(void *p) {
  if (!p) {
    return;
  }
  unsigned char *slot = (unsigned char *)p - header;
  TextStringPool *pool = *(TextStringPool **)slot;
  if (!pool) {
    ::operator delete(slot);
    return;
  }
  Free *f = (Free *)slot;
  f->next = pool->free;
  pool->free = f;
  ASAN_POISON_MEMORY_REGION(slot + sizeof(Free), pool->slotSize - sizeof(Free));
}

//------------------------------------------------------------------------
// TextString
//------------------------------------------------------------------------

TextString::TextString(GfxState *state, GBool hexCodesA) {
  double *ctm = state->getCTM();
  double y = ctm[1] * state->getCurX() + ctm[3] * state->getCurY() + ctm[5];
  double h = state->getTransformedFontSize();
  xMin = xMax = 0;
  inkXMin = inkXMax = 0;
  blank = gFalse;
  yMin = y - 0.95 * h;
  yMax = yMin + 1.3 * h;
  col = 0;
  xRight = rightEdges;
  rightCap = TextChars::localLen;
  yxNext = nullptr;
  xyNext = nullptr;
  hexCodes = hexCodesA;
  fontFirst = fontLast = state->getFont();
}

TextString::~TextString() {
  if (xRight != rightEdges) gfree(xRight);
}

// The bytes of character u in an 8-bit set (its code or substitution
// text); 0 when the set has neither.
static int charBytes(Unicode u, TextOutputCharSet charSet, char *out) {
  const char *t = setText(u, charSet);
  if (!t) {
    return 0;
  }
  int m = (int)strlen(t);
  memcpy(out, t, m);
  return m;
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
      put(' ');
    } else if (charSet == textOutUTF8) {
      put(c);
    } else {
      char buf[TextString::maxGlyphBytes];
      int k = charBytes(c, charSet, buf);
      if (k == 0) {
        buf[0] = ' ';
        k = 1;
        *unrepresentable = gTrue;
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

// The characters of a glyph name in charSet: those the glyph list gives it
// (old-style digits as plain ones), else a name that is a code (G41, 65, ...)
// read as that Latin-1 character, else a space. Names of private-use
// characters (small capitals and the like) are not text.
static int nameChars(const char *name, GBool hexCodes, TextOutputCharSet charSet, Unicode *out,
                     GBool *unrepresentable) {
  Unicode u[TextString::maxGlyphChars];
  int n = 0;
  if (name) {
    int i = generalSubstEncoding.getCharCode(name);
    if (i >= 0) {
      name = generalSubst[i];
    }
    n = glyphNameToUnicode(name, u, TextString::maxGlyphChars);
    for (int j = 0; j < n; ++j) {
      if (isPrivateUse(u[j])) {
        n = 0;
      }
    }
    if (n == 0) {
      int c = numericName(name, hexCodes);
      if ((c >= 0x20 && c < 0x7f) || c >= 0xa0) {
        u[0] = (Unicode)c;
        n = 1;
      }
    }
  }
  if (n == 0) {
    out[0] = ' ';
    return 1;
  }
  return fontChars(u, n, charSet, out, unrepresentable);
}

int TextString::mapGlyph(const char *name, GBool hexCodes, TextOutputCharSet charSet, char *out) {
  Unicode u[maxGlyphChars];
  GBool unrepresentable = gFalse;
  int n = nameChars(name, hexCodes, charSet, u, &unrepresentable);
  if (n > maxGlyphBytes) {
    n = maxGlyphBytes;
  }
  for (int i = 0; i < n; ++i) {
    out[i] = (char)u[i];
  }
  return n;
}

int TextString::glyphChars(GfxFont *font, int code, GBool hexCodes, TextOutputCharSet charSet,
                           Unicode *out, GBool *unrepresentable) {
  Unicode u[maxGlyphChars];
  GfxCharSource src = charSrcNone;
  int n = font ? font->getUnicode(code, u, maxGlyphChars, &src) : 0;
  const char *name = font && !font->is16Bit() ? font->getCharName(code) : nullptr;
  // A symbolic TrueType font's implicit names stand for its Mac Roman glyphs
  // in the 8-bit sets, as they always have.
  if (src == charSrcToUnicode || src == charSrcCollection || src == charSrcProgramGlyph ||
      (src == charSrcProgram && (charSet == textOutUTF8 || !name))) {
    return fontChars(u, n, charSet, out, unrepresentable);
  }
  return nameChars(name, hexCodes, charSet, out, unrepresentable);
}

//------------------------------------------------------------------------
// TextChars
//------------------------------------------------------------------------

TextChars::~TextChars() {
  if (chars != local) gfree(chars);
}

void TextChars::reverse() { std::reverse(chars, chars + length); }
void TextChars::reverseRightToLeftRuns() { TextBidi::reverseRightToLeftRuns(chars, length); }

void TextChars::grow(int n) {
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

void TextChars::append(const Unicode *u, int n) {
  if (length + n > size) {
    grow(n);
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

void TextChars::appendTo(std::string &s, int from, int to, TextOutputCharSet charSet) const {
  char buf[4];
  for (int i = from; i < to; ++i) {
    if (charSet != textOutUTF8) {
      s.push_back((char)chars[i]);
    } else {
      s.append(buf, encodeUTF8(chars[i], buf));
    }
  }
}

// Room for m more right edges after the n there are: short strings keep
// them in rightEdges, longer ones on the heap, which at least doubles as it
// grows (a string grows a glyph at a time).
void TextString::reserveRight(int n, int m) {
  if (n + m <= rightCap) return;
  int cap = 2 * rightCap > n + m ? 2 * rightCap : (n + m + 15) & ~15;
  int bytes = gmulSize(cap, (int)sizeof(double));
  if (xRight == rightEdges) {
    xRight = (double *)gmalloc(bytes);
    memcpy(xRight, rightEdges, n * sizeof(double));
  } else {
    xRight = (double *)grealloc(xRight, bytes);
  }
  rightCap = cap;
}

int TextString::findInk(int *trail) {
  int n = text.getLength();
  int lead = 0;
  while (lead < n && text.getChar(lead) == ' ') {
    ++lead;
  }
  blank = lead == n;
  if (blank) {
    inkXMin = xMin;
    inkXMax = xMax;
    *trail = 0;
    return 0;
  }
  int last = n - 1;
  while (text.getChar(last) == ' ') {
    --last;
  }
  inkXMin = lead == 0 ? xMin : xRight[lead - 1];
  inkXMax = last == n - 1 ? xMax : xRight[last];
  *trail = n - 1 - last;
  return lead;
}

// Appends m characters that share the advance dx starting at x.
void TextString::appendChars(const Unicode *p, int m, double x, double dx) {
  if (m == 1) {
    appendChar(*p, x, dx);
    return;
  }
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

TextFontData::TextFontData(GfxFont *font)
    : hexCodes(gFalse), charSet(textOutLatin1), glyphsHex(gFalse), glyphs(),
      charSet16(textOutLatin1) {
  FontEncoding *enc = font->is16Bit() ? nullptr : font->getEncoding();
  if (!enc) return;
  int n = enc->getSize() < 256 ? enc->getSize() : 256;
  for (int code = 0; code < n; ++code) {
    const char *name = enc->getCharName(code);
    if (name && name[0] && name[1] && name[2] && !name[3] &&
        (name[0] == 'B' || name[0] == 'C' || name[0] == 'G') &&
        ((hexValue(name[1]) >= 10) || (hexValue(name[2]) >= 10))) {
      hexCodes = gTrue;
      break;
    }
  }
}

// Looked up at every font switch: the class is final, so a comparison of
// types does what a dynamic_cast would, at a fraction of its cost.
TextFontData *TextFontData::of(GfxFont *font) {
  GfxFontDeviceData *data = font->getDeviceData();
  if (data && typeid(*data) == typeid(TextFontData)) {
    return static_cast<TextFontData *>(data);
  }
  TextFontData *d = new TextFontData(font);
  font->setDeviceData(d);
  return d;
}

// How the characters of one glyph are kept (see appendGlyph): reversed for
// right-to-left letters or marks of their scripts and no left-to-right
// letters, their right-to-left runs reversed for both kinds, as they are
// for neither.
enum KeptOrder { keptAsRead, keptReversed, keptRunsReversed };
static KeptOrder keptOrder(const Unicode *u, int n) {
  GBool rtl = gFalse, ltr = gFalse;
  for (int i = 0; i < n; ++i) {
    BidiClass cls = TextBidi::charClass(u[i]);
    rtl = rtl || cls == bidiR || cls == bidiAL || TextBidi::isRightToLeftMark(u[i]);
    ltr = ltr || cls == bidiL;
  }
  return !rtl ? keptAsRead : ltr ? keptRunsReversed : keptReversed;
}

const TextFontData::Glyph16 *TextFontData::findGlyph16(Guint code, int cid) const {
  if (glyphs16.empty()) return nullptr;
  for (size_t i = slot16(code, cid);; i = (i + 1) & (glyphs16.size() - 1)) {
    const Glyph16 &g = glyphs16[i];
    if (g.len == 0) return nullptr;
    if (g.code == code && g.cid == cid) return &g;
  }
}

GBool TextFontData::keepGlyph16(Guint code, int cid, const Unicode *u, int n,
                                GBool unrepresentable) {
  if (n <= 0 || n > Glyph16::maxChars || numGlyphs16 == maxGlyphs16) return gFalse;
  if (2 * (size_t)(numGlyphs16 + 1) > glyphs16.size()) {
    std::vector<Glyph16> old(glyphs16.empty() ? 64 : 2 * glyphs16.size(), Glyph16{});
    old.swap(glyphs16);
    for (const Glyph16 &g : old) {
      if (g.len == 0) continue;
      size_t i = slot16(g.code, g.cid);
      while (glyphs16[i].len != 0)
        i = (i + 1) & (glyphs16.size() - 1);
      glyphs16[i] = g;
    }
  }
  size_t i = slot16(code, cid);
  while (glyphs16[i].len != 0)
    i = (i + 1) & (glyphs16.size() - 1);
  Glyph16 &g = glyphs16[i];
  g.code = code;
  g.cid = cid;
  g.len = (signed char)n;
  g.unrepresentable = unrepresentable;
  std::copy(u, u + n, g.chars);
  ++numGlyphs16;
  return gTrue;
}

void TextFontData::clearGlyphs16() {
  std::vector<Glyph16>().swap(glyphs16);
  numGlyphs16 = 0;
}

// A glyph's characters are in the order they are read; a line stands in the
// order it is drawn, and the right-to-left runs of a line are reversed when
// it is written. The characters of a glyph with right-to-left letters or
// marks and no left-to-right letters (a ligature, a word mapped to its last
// glyph, a replacement text, a letter with its points) are kept reversed, so
// that the line's reversal gives them back in their order; with left-to-right
// letters as well (a word given with the first letter of its transliteration)
// each right-to-left run is.
void TextPage::appendGlyph(const Unicode *u, int n, double x, double dx) {
  if (n > 1 && charSet == textOutUTF8 && n <= TextString::maxGlyphChars) {
    KeptOrder order = keptOrder(u, n);
    if (order != keptAsRead) {
      Unicode buf[TextString::maxGlyphChars];
      if (order == keptReversed) {
        std::reverse_copy(u, u + n, buf);
      } else {
        std::copy(u, u + n, buf);
        TextBidi::reverseRightToLeftRuns(buf, n);
      }
      curStr->appendChars(buf, n, x, dx);
      return;
    }
  }
  if (n == 1) {
    curStr->appendChar(u[0], x, dx);
    return;
  }
  curStr->appendChars(u, n, x, dx);
}

// The glyph's centre is half its advance along the baseline and, written
// horizontally, a third of an em above it (where the body of a letter is);
// a centre that is not a number is not outside. The centre is transformed
// on its own, not as an offset from the origin: which glyphs at the crop
// box's edge are dropped depends on its rounding.
inline GBool TextPage::toDevice(GfxState *state, double x, double y, double dx, double dy,
                                GBool vert, DeviceGlyph *g) const {
  const double *ctm = state->getCTM();
  const double *textMat = state->getTextMat();
  if (cropping) {
    double cx = x + 0.5 * dx, cy = y + 0.5 * dy;
    if (!vert) {
      double up = state->getFontSize() / 3;
      cx += up * textMat[2];
      cy += up * textMat[3];
    }
    double xc = ctm[0] * cx + ctm[2] * cy + ctm[4];
    double yc = ctm[1] * cx + ctm[3] * cy + ctm[5];
    if (xc < cropXMin || xc > cropXMax || yc < cropYMin || yc > cropYMax) {
      return gFalse;
    }
  }
  double charSpace = state->getCharSpace();
  dx -= charSpace * textMat[0];
  dy -= charSpace * textMat[1];
  g->x = ctm[0] * x + ctm[2] * y + ctm[4];
  g->y = ctm[1] * x + ctm[3] * y + ctm[5];
  g->w = ctm[0] * dx + ctm[2] * dy;
  g->h = ctm[1] * dx + ctm[3] * dy;
  return gTrue;
}

inline GBool TextPage::breakAtGap(GfxState *state, const DeviceGlyph &g) {
  int n = curStr->text.getLength();
  if (n > 0 &&
      (g.x - curStr->xRight[n - 1] > 0.1 * (curStr->yMax - curStr->yMin) || n >= maxStringLen)) {
    GBool hexCodes = curStr->hexCodes;
    endString();
    beginString(state, nullptr, hexCodes);
  }
  return curStr != nullptr;
}

// A glyph drawn again over the one before it (fake bold, a shadow, a stamp
// printed twice): the same characters at the same size and advance, its
// origin less than a quarter of the advance away. A glyph of no width never
// repeats.
inline GBool TextPage::repeatsLastGlyph(const DeviceGlyph &d, double fontSize, const Unicode *u,
                                        int n) {
  LastGlyph &g = lastGlyph;
  if (n == g.len && fontSize == g.fontSize) {
    int i = 0;
    while (i < n && u[i] == g.chars[i])
      ++i;
    if (i == n) {
      double adv2 = d.w * d.w + d.h * d.h;
      double ax = d.w - g.dx, ay = d.h - g.dy;
      double ex = d.x - g.x, ey = d.y - g.y;
      if (ax * ax + ay * ay <= 1e-4 * adv2 && ex * ex + ey * ey < adv2 / 16) {
        return gTrue;
      }
    }
  }
  g.x = d.x;
  g.y = d.y;
  g.dx = d.w;
  g.dy = d.h;
  g.fontSize = fontSize;
  g.len = n;
  for (int i = 0; i < n; ++i)
    g.chars[i] = u[i];
  return gFalse;
}

// The characters of each code of a font are worked out once per document:
// fonts do not change, and any other font becomes current through updateFont
// (which forgets the last font) or as a font that was alive all along.
void TextPage::addChar(GfxState *state, double x, double y, double dx, double dy, Guchar c) {
  if (actualOpen) {
    addActualChar(state, x, y, dx, dy, gFalse);
    return;
  }
  DeviceGlyph d;
  if (!curStr || !toDevice(state, x, y, dx, dy, gFalse, &d) || !breakAtGap(state, d)) {
    return;
  }
  GfxFont *font = state->getFont();
  if (!font) {
    Unicode buf[TextString::maxGlyphChars];
    int m = TextString::glyphChars(font, c, curStr->hexCodes, charSet, buf, &unrepresentable);
    appendGlyph(buf, m, d.x, d.w);
    return;
  }
  if (font != cacheFont || curStr->hexCodes != cacheData->glyphsHex) {
    cacheFont = font;
    cacheData = TextFontData::of(font);
    if (cacheData->charSet != charSet || cacheData->glyphsHex != curStr->hexCodes) {
      for (TextFontData::GlyphChars &g : cacheData->glyphs)
        g.len = 0;
      cacheData->charSet = charSet;
      cacheData->glyphsHex = curStr->hexCodes;
    }
  }
  TextFontData::GlyphChars &g = cacheData->glyphs[c];
  if (g.len == 0) {
    GBool unrep = gFalse;
    g.len = (signed char)TextString::glyphChars(font, c, cacheData->glyphsHex, charSet, g.chars,
                                                &unrep);
    g.unrepresentable = unrep;
  }
  if (g.unrepresentable) unrepresentable = gTrue;
  if (repeatsLastGlyph(d, state->getFontSize(), g.chars, g.len)) {
    return;
  }
  appendGlyph(g.chars, g.len, d.x, d.w);
}

void TextPage::dropGlyphCache() {
  cacheFont = nullptr;
  cacheData = nullptr;
  cacheFont16 = nullptr;
  cacheData16 = nullptr;
}

// The characters of a 16-bit font's code are kept with the font by code
// and CID, which is what the font finds them by (cid is the CID of the code
// it split last, which getUnicode uses for that code). A font gives the
// same characters for them whenever asked: a program it reads on first
// need is read by the first glyph that needs it, which is never one that
// was kept.
void TextPage::addChar16(GfxState *state, double x, double y, double dx, double dy, int code,
                         int cid) {
  GfxFont *font = state->getFont();
  if (actualOpen) {
    addActualChar(state, x, y, dx, dy, font && font->getWMode16() == 1);
    return;
  }
  GBool vert = font && font->getWMode16() == 1;
  DeviceGlyph d;
  if (!toDevice(state, x, y, dx, dy, vert, &d)) {
    return;
  }
  Unicode buf[TextString::maxGlyphChars];
  const Unicode *u = buf;
  int m;
  if (!font) {
    m = TextString::glyphChars(font, code, gFalse, charSet, buf, &unrepresentable);
  } else {
    if (font != cacheFont16) {
      cacheFont16 = font;
      cacheData16 = TextFontData::of(font);
      if (cacheData16->charSet16 != charSet) {
        cacheData16->clearGlyphs16();
        cacheData16->charSet16 = charSet;
      }
    }
    if (const TextFontData::Glyph16 *g = cacheData16->findGlyph16((Guint)code, cid)) {
      u = g->chars;
      m = g->len;
      if (g->unrepresentable) unrepresentable = gTrue;
    } else {
      GBool unrep = gFalse;
      m = TextString::glyphChars(font, code, gFalse, charSet, buf, &unrep);
      if (unrep) unrepresentable = gTrue;
      if (keptGlyphs16 < maxKeptGlyphs16 &&
          cacheData16->keepGlyph16((Guint)code, cid, buf, m, unrep)) {
        ++keptGlyphs16;
      }
    }
  }
  if (repeatsLastGlyph(d, state->getFontSize(), u, m)) {
    return;
  }
  if (vert) {
    addVertChar(state, x, y, dx, dy, u, m);
    return;
  }
  if (!curStr || !breakAtGap(state, d)) {
    return;
  }
  appendGlyph(u, m, d.x, d.w);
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
  // Kept like a glyph's characters (see appendGlyph).
  KeptOrder order = charSet == textOutUTF8 ? keptOrder(u, n) : keptAsRead;
  if (order == keptReversed) {
    actualChars.reverse();
  } else if (order == keptRunsReversed) {
    actualChars.reverseRightToLeftRuns();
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
  DeviceGlyph d;
  if (m == 0 || !toDevice(state, x, y, dx, dy, vert, &d)) {
    return;
  }
  if (vert) {
    if (!actualPlaced) {
      actualPlaced = gTrue;
      addVertChar(state, x, y, dx, dy, actualChars.getChars(), m);
    }
    return;
  }
  if (!curStr || !breakAtGap(state, d)) {
    return;
  }
  double x1 = d.x, y1 = d.y, w1 = d.w;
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

int TextPage::allowPadding(int n, int keep) {
  int m = n;
  if (m > charsLeft) {
    m = charsLeft > keep ? (int)charsLeft : keep < n ? keep : n;
    if (!paddingDropped) {
      error(-1, "Page text would exceed %d characters per glyph; padding dropped",
            textCharsPerGlyph);
      paddingDropped = gTrue;
    }
  }
  charsLeft -= m;
  return m;
}

long TextPage::countChars() const {
  long n = (long)vertGlyphs.size();
  for (TextString *s = yxStrings; s; s = s->yxNext) {
    n += s->text.getLength();
  }
  return n;
}

void TextPage::dump(FILE *f) {
  // What is not padding is set aside: the characters, and per string a line
  // end, a blank kept between strings and a line between blocks.
  long long glyphs = (long long)vertGlyphs.size(), strings = 0;
  for (TextString *str = yxStrings; str; str = str->yxNext) {
    glyphs += str->text.getLength();
    ++strings;
  }
  charsLeft = glyphs * (textCharsPerGlyph - 1) + textCharsPerPage - 3 * strings;
  if (columnOrder && !rawOrder) {
    dumpColumns(f);
  } else {
    dumpLines(yxStrings, f);
  }
  // Once a page, after all its blocks (column order writes each block's lines).
  dumpVertical(f);
}

// Whether a ends left of where b starts, on a line: spaces at the ends do
// not count, except in content order, which writes strings as they come.
GBool TextPage::endsLeftOf(const TextString *a, const TextString *b) const {
  return rawOrder ? a->xMax <= b->xMin : a->inkXMax <= b->inkXMin;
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
      if (col1 < str1->col) {
        putBlanks(f, allowPadding(str1->col - col1, col1 > 0 ? 1 : 0));
        col1 = str1->col;
      }
    }
    lineStart = gFalse;
    putText(f, &str1->text);
    col1 += str1->text.getLength();
    if (str1->yMax > yMax) {
      yMax = str1->yMax;
    }

    TextString *str2 = str1->yxNext;
    if (str2 && (!rawOrder || str1->yMin <= str2->yMax) &&
        0.2 * str1->yMin + 0.8 * str1->yMax > str2->yMin && endsLeftOf(str1, str2)) {
      continue;
    }
    endLine(f);
    if (!str2) {
      break;
    }
    double yMinNext = str2->yMin;
    for (TextString *t = str2; t->yxNext && t->yMax > t->yxNext->yMin && endsLeftOf(t, t->yxNext);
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
    if (d > 0) d = allowPadding(d, 0);
    for (; d > 0; --d) {
      fputc('\n', f);
    }
    col1 = 0;
    yMax = str2->yMax;
    lineStart = gTrue;
  }
}

void TextPage::putBlanks(FILE *f, int n) {
  if (charSet == textOutUTF8) {
    if (lineChars.size() == (size_t)lineLead) {
      lineLead += n;
    }
    lineChars.insert(lineChars.end(), n, ' ');
    return;
  }
  // Padding goes out in runs: a wide column gap is one write, not one call
  // per space.
  static const char blanks[] = "                                                                ";
  while (n > 0) {
    int k = n > (int)sizeof(blanks) - 1 ? (int)sizeof(blanks) - 1 : n;
    fwrite(blanks, 1, k, f);
    n -= k;
  }
}

void TextPage::putText(FILE *f, const TextChars *text) {
  if (charSet != textOutUTF8) {
    text->write(f, charSet);
    return;
  }
  const Unicode *p = text->getChars();
  int n = text->getLength();
  for (int i = 0; i < n && !lineRTL; ++i) {
    lineRTL = TextBidi::isRightToLeft(p[i]);
  }
  lineChars.insert(lineChars.end(), p, p + n);
}

void TextPage::endLine(FILE *f) {
  if (charSet == textOutUTF8) {
    int n = (int)lineChars.size();
    if (lineRTL && n > lineLead) {
      bidi.reorder(lineChars.data() + lineLead, n - lineLead);
    }
    char buf[1024];
    int len = 0;
    for (int i = 0; i < n; ++i) {
      if (len > (int)sizeof(buf) - 4) {
        fwrite(buf, 1, len, f);
        len = 0;
      }
      len += encodeUTF8(lineChars[i], buf + len);
    }
    fwrite(buf, 1, len, f);
    lineChars.clear();
    lineLead = 0;
    lineRTL = gFalse;
  }
  fputc('\n', f);
}

//------------------------------------------------------------------------
// TextOutputDev
//------------------------------------------------------------------------

TextOutputDev::TextOutputDev(TextOutputCharSet charSetA, GBool rawOrderA, FILE *fA)
    : f(fA), needClose(gFalse), dirPages{}, charSet(charSetA), columnOrder(gFalse), curDir(0),
      stringDepth(0), cropSet(gFalse), crop{}, rawOrder(rawOrderA), hexCodes(gFalse), ok(gTrue),
      hinted(gFalse), keepOutside(gFalse), keepWords(gFalse), pageCTM{1, 0, 0, 1, 0, 0} {
  text = dirPages[textDirLTR] = new TextPage(charSet, rawOrder);
}

TextOutputDev::TextOutputDev(const char *fileName, TextOutputCharSet charSetA, GBool rawOrderA)
    : dirPages{}, charSet(charSetA), columnOrder(gFalse), curDir(0), stringDepth(0),
      cropSet(gFalse), crop{}, pageCTM{1, 0, 0, 1, 0, 0} {
  text = nullptr;
  rawOrder = rawOrderA;
  hexCodes = gFalse;
  ok = gTrue;
  hinted = gFalse;
  keepOutside = gFalse;
  keepWords = gFalse;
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
  text = dirPages[textDirLTR] = new TextPage(charSet, rawOrder);
}

TextOutputDev::~TextOutputDev() {
  if (needClose) {
    fclose(f);
  } else if (f) {
    fflush(f);
  }
  for (TextPage *p : dirPages) {
    delete p;
  }
}

void TextOutputDev::startPage(int /*pageNum*/, GfxState *state) {
  for (TextPage *p : dirPages) {
    if (p) {
      p->clear();
    }
  }
  words.clear();
  cropSet = gFalse;
  curDir = textDirLTR;
  stringDepth = 0;
  memcpy(pageCTM, state->getCTM(), sizeof(pageCTM));
}

// A point of device space in the upright frame of direction dir: the turn
// that takes the direction's advance to +x and keeps y pointing down.
void TextOutputDev::turnPoint(int dir, double *x, double *y) {
  double x0 = *x, y0 = *y;
  switch (dir) {
  case textDirTTB:
    *x = y0;
    *y = -x0;
    break;
  case textDirRTL:
    *x = -x0;
    *y = -y0;
    break;
  case textDirBTT:
    *x = -y0;
    *y = x0;
    break;
  default:
    break;
  }
}

// Turns the state's matrix into dir's upright frame, keeping the old one.
void TextOutputDev::turnCTM(GfxState *state, int dir, double *saved) {
  double *m = state->getCTM();
  memcpy(saved, m, 6 * sizeof(double));
  double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], g = m[5];
  turnPoint(dir, &a, &b);
  turnPoint(dir, &c, &d);
  turnPoint(dir, &e, &g);
  state->setCTM(a, b, c, d, e, g);
}

TextPage *TextOutputDev::dirPage(int dir) {
  if (!dirPages[dir]) {
    TextPage *p = new TextPage(charSet, rawOrder);
    p->setFrameDir((TextDirection)dir);
    p->setColumnOrder(columnOrder);
    p->setKeepWords(keepWords);
    dirPages[dir] = p;
  }
  TextPage *p = dirPages[dir];
  if (cropSet && !p->hasCropBox()) {
    double x1 = crop[0], y1 = crop[1], x2 = crop[2], y2 = crop[3];
    turnPoint(dir, &x1, &y1);
    turnPoint(dir, &x2, &y2);
    p->setCropBox(x1 < x2 ? x1 : x2, y1 < y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 < y2 ? y2 : y1);
  }
  return p;
}

// A string goes to the page of the direction its text advances in on the
// page (the text matrix and the page matrix together); its glyphs follow
// it there.
TextPage *TextOutputDev::routeString(GfxState *state) {
  if (stringDepth == 0) {
    curDir = textDirLTR;
    if (!rawOrder && !text->inActualText()) {
      double *tm = state->getTextMat();
      double *ctm = state->getCTM();
      double dx = ctm[0] * tm[0] + ctm[2] * tm[1];
      double dy = ctm[1] * tm[0] + ctm[3] * tm[1];
      // Only a clear turn: text within 45 degrees of upright stays upright.
      if (fabs(dx) < fabs(dy)) {
        curDir = dy > 0 ? textDirTTB : textDirBTT;
      } else if (dx < 0) {
        curDir = textDirRTL;
      }
    }
  }
  return curDir == textDirLTR ? text : dirPage(curDir);
}

// Text outside what a viewer shows (printer's marks, the other half of a
// spread) is not the page's text. The page matrix turns by quarter turns
// only, so the box stays upright in device space.
void TextOutputDev::setVisibleBox(double x1, double y1, double x2, double y2) {
  if (keepOutside) {
    return;
  }
  double *m = getDefaultCTM();
  double ax = m[0] * x1 + m[2] * y1 + m[4], ay = m[1] * x1 + m[3] * y1 + m[5];
  double bx = m[0] * x2 + m[2] * y2 + m[4], by = m[1] * x2 + m[3] * y2 + m[5];
  crop[0] = ax < bx ? ax : bx;
  crop[1] = ay < by ? ay : by;
  crop[2] = ax < bx ? bx : ax;
  crop[3] = ay < by ? by : ay;
  cropSet = gTrue;
  text->setCropBox(crop[0], crop[1], crop[2], crop[3]);
  for (int d = 1; d < 4; ++d) {
    if (dirPages[d]) {
      dirPage(d);
    }
  }
}

void TextOutputDev::endPage() {
  GBool unrepresentable = gFalse;
  long chars[4] = {0, 0, 0, 0};
  int main = textDirLTR;
  for (int d = 0; d < 4; ++d) {
    if (TextPage *p = dirPages[d]) {
      unrepresentable = p->takeUnrepresentable() || unrepresentable;
      p->coalesce();
      chars[d] = p->countChars();
      if (chars[d] > chars[main]) {
        main = d;
      }
    }
  }
  if (unrepresentable && !hinted) {
    hinted = gTrue;
    errorNote("Some characters could not be represented in the chosen character set; "
              "-utf8 writes them");
  }
  if (f) {
    // The main direction first, the others after it, a blank line between.
    dirPages[main]->dump(f);
    for (int d = 0; d < 4; ++d) {
      if (d != main && chars[d] > 0) {
        fputc('\n', f);
        dirPages[d]->dump(f);
      }
    }
    fputs("\n", f);
    fputs("\f\n", f);
    fputs("\n", f);
  }
  if (keepWords) {
    text->getWords(words);
    for (int d = 1; d < 4; ++d) {
      if (chars[d] > 0) {
        std::vector<TextWord> more;
        dirPages[d]->getWords(more);
        // Back from the direction's upright frame: the turn the other way.
        int back = d == textDirTTB ? textDirBTT : d == textDirBTT ? textDirTTB : d;
        for (TextWord &w : more) {
          double x1 = w.xMin, y1 = w.yMin, x2 = w.xMax, y2 = w.yMax;
          turnPoint(back, &x1, &y1);
          turnPoint(back, &x2, &y2);
          w.xMin = x1 < x2 ? x1 : x2;
          w.xMax = x1 < x2 ? x2 : x1;
          w.yMin = y1 < y2 ? y1 : y2;
          w.yMax = y1 < y2 ? y2 : y1;
          words.push_back(std::move(w));
        }
      }
    }
  }
}

void TextOutputDev::updateFont(GfxState *state) {
  for (TextPage *p : dirPages) {
    if (p) {
      p->dropGlyphCache();
    }
  }
  GfxFont *font = state->getFont();
  hexCodes = font && !font->is16Bit() && TextFontData::of(font)->hexCodes;
}

void TextOutputDev::beginString(GfxState *state, GString *s) {
  TextPage *p = routeString(state);
  ++stringDepth;
  if (curDir == textDirLTR) {
    p->beginString(state, s, hexCodes);
    return;
  }
  double saved[6];
  turnCTM(state, curDir, saved);
  p->beginString(state, s, hexCodes);
  state->setCTM(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
}

void TextOutputDev::endString(GfxState * /*state*/) {
  if (stringDepth > 0) {
    --stringDepth;
  }
  (curDir == textDirLTR ? text : dirPages[curDir])->endString();
}

void TextOutputDev::drawChar(GfxState *state, double x, double y, double dx, double dy, Guchar c) {
  if (curDir == textDirLTR) {
    text->addChar(state, x, y, dx, dy, c);
    return;
  }
  double saved[6];
  turnCTM(state, curDir, saved);
  dirPages[curDir]->addChar(state, x, y, dx, dy, c);
  state->setCTM(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
}

void TextOutputDev::drawChar16(GfxState *state, double x, double y, double dx, double dy,
                               Guint code, int /*nBytes*/, int cid) {
  if (curDir == textDirLTR) {
    text->addChar16(state, x, y, dx, dy, (int)code, cid);
    return;
  }
  double saved[6];
  turnCTM(state, curDir, saved);
  dirPages[curDir]->addChar16(state, x, y, dx, dy, (int)code, cid);
  state->setCTM(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
}

void TextOutputDev::beginActualText(GfxState * /*state*/, const Unicode *u, int len) {
  text->beginActualText(u, len);
}

void TextOutputDev::endActualText(GfxState * /*state*/) { text->endActualText(); }

GBool TextOutputDev::findText(const char *s, GBool top, GBool bottom, double *xMin, double *yMin,
                              double *xMax, double *yMax) {
  return text->findText(s, top, bottom, xMin, yMin, xMax, yMax);
}
