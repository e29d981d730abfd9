// Glyph names to characters: a look-up in the generated Adobe Glyph List,
// else the uniXXXX and uXXXX[XX] forms or a Greek letter's variant, applied
// to each underscore-joined component of the name left of its first period.
#include "font/GlyphList.h"

#include <cstring>

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of the n hexadecimal digits at s, or -1.
long hexValue(const char *s, int n) {
  long v = 0;
  for (int i = 0; i < n; ++i) {
    int d = hexDigit(s[i]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

const GlyphListEntry *findName(const char *name, int n) {
  int lo = 0, hi = glyphListSize;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    const char *m = glyphList[mid].name;
    int c = strncmp(m, name, n);
    if (c == 0 && m[n] != '\0') c = 1;
    if (c < 0)
      lo = mid + 1;
    else if (c > 0)
      hi = mid;
    else
      return &glyphList[mid];
  }
  return nullptr;
}

GBool isBMPChar(long v) { return v >= 0 && v <= 0xffff && !(v >= 0xd800 && v < 0xe000); }

// A variant of a Greek letter that the list does not name, as math fonts
// write it (rho1 for the rho symbol): the letter's symbol form, else the
// letter itself.
GBool greekVariant(const char *s, int n, Unicode *c) {
  if (n < 3 || s[n - 1] != '1') return gFalse;
  const GlyphListEntry *e = findName(s, n - 1);
  if (!e || e->len != 1) return gFalse;
  Unicode letter = glyphListChars[e->chars];
  if (letter < 0x391 || letter > 0x3c9) return gFalse;
  *c = letter;
  for (int i = 0; i < greekSymbolFormsSize; ++i)
    if (greekSymbolForms[i].letter == letter) *c = greekSymbolForms[i].form;
  return gTrue;
}

// The characters of one component (n bytes at s), appended at u[*len].
GBool componentChars(const char *s, int n, Unicode *u, int *len, int maxLen) {
  if (const GlyphListEntry *e = findName(s, n)) {
    for (int i = 0; i < e->len && *len < maxLen; ++i)
      u[(*len)++] = glyphListChars[e->chars + i];
    return gTrue;
  }
  Unicode greek;
  if (greekVariant(s, n, &greek)) {
    if (*len < maxLen) u[(*len)++] = greek;
    return gTrue;
  }
  if (n >= 7 && (n - 3) % 4 == 0 && !strncmp(s, "uni", 3)) {
    int start = *len;
    for (int i = 3; i < n; i += 4) {
      long v = hexValue(s + i, 4);
      if (!isBMPChar(v)) {
        *len = start;
        return gFalse;
      }
      if (*len < maxLen) u[(*len)++] = (Unicode)v;
    }
    return gTrue;
  }
  if (n >= 5 && n <= 7 && s[0] == 'u') {
    long v = hexValue(s + 1, n - 1);
    if (v >= 0 && v <= 0x10ffff && !(v >= 0xd800 && v < 0xe000)) {
      if (*len < maxLen) u[(*len)++] = (Unicode)v;
      return gTrue;
    }
  }
  return gFalse;
}

} // namespace

int glyphNameToUnicode(const char *name, Unicode *u, int maxLen) {
  if (!name) return 0;
  const char *dot = strchr(name, '.');
  int n = dot ? (int)(dot - name) : (int)strlen(name);
  int len = 0;
  // A component that names nothing gives nothing; the others still count.
  for (int i = 0; i < n;) {
    int j = i;
    while (j < n && name[j] != '_')
      ++j;
    if (j > i) componentChars(name + i, j - i, u, &len, maxLen);
    i = j + 1;
  }
  return len;
}

int glyphListNames(Unicode u, int *first) {
  int n = glyphListByCharSize;
  int lo = 0, hi = n;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (glyphListByChar[mid].u < u)
      lo = mid + 1;
    else
      hi = mid;
  }
  *first = lo;
  int end = lo;
  while (end < n && glyphListByChar[end].u == u)
    ++end;
  return end - lo;
}
