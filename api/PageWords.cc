// A page's text and words through the text device, and the JSON line of a
// page. The device works in device space at 72 dpi, which is the page as
// shown with y downward; user space comes from the page's own matrix.
#include "api/PageWords.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include "document/PDFDoc.h"
#include "text/TextOutputDev.h"

namespace quarlow {

static TextOutputCharSet deviceCharSet(CharSet c) {
  switch (c) {
  case CharSet::ASCII7:
    return textOutASCII7;
  case CharSet::Latin2:
    return textOutLatin2;
  case CharSet::Latin5:
    return textOutLatin5;
  case CharSet::UTF8:
    return textOutUTF8;
  case CharSet::Latin1:
  default:
    return textOutLatin1;
  }
}

namespace {
// The text written to a stream in memory; freed however the page ends.
struct MemoryFile {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f;
  MemoryFile() : f(open_memstream(&buf, &len)) {}
  ~MemoryFile() {
    if (f) fclose(f);
    free(buf);
  }
};
} // namespace

std::string pageText(PDFDoc *doc, int page, Mode mode, CharSet charSet) {
  MemoryFile mem;
  if (!mem.f) {
    throw std::bad_alloc();
  }
  {
    std::unique_ptr<TextOutputDev> out(
        new TextOutputDev(deviceCharSet(charSet), mode == Mode::Raw, mem.f));
    out->setColumnOrder(mode == Mode::Columns);
    doc->displayPage(out.get(), page, 72, 0, gFalse);
  }
  fflush(mem.f);
  return std::string(mem.buf, mem.len);
}

static Direction wordDirection(TextDirection d) {
  switch (d) {
  case textDirRTL:
    return Direction::RightToLeft;
  case textDirTTB:
    return Direction::TopToBottom;
  case textDirBTT:
    return Direction::BottomToTop;
  case textDirLTR:
  default:
    return Direction::LeftToRight;
  }
}

// The device box's corners taken back to user space through the inverse
// of ctm; a page's matrix turns by multiples of 90 degrees, so the corners'
// extremes are the box.
static Box userBox(const double *ctm, const Box &dev) {
  double det = ctm[0] * ctm[3] - ctm[1] * ctm[2];
  Box b = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  const double xs[2] = {dev.x0, dev.x1}, ys[2] = {dev.y0, dev.y1};
  for (double X : xs) {
    for (double Y : ys) {
      double dx = X - ctm[4], dy = Y - ctm[5];
      double x = (ctm[3] * dx - ctm[2] * dy) / det;
      double y = (-ctm[1] * dx + ctm[0] * dy) / det;
      b.x0 = std::fmin(b.x0, x);
      b.y0 = std::fmin(b.y0, y);
      b.x1 = std::fmax(b.x1, x);
      b.y1 = std::fmax(b.y1, y);
    }
  }
  return b;
}

void pageWords(PDFDoc *doc, int page, Mode mode, std::vector<Word> &words, bool keepOutside) {
  words.clear();
  std::unique_ptr<TextOutputDev> out(
      new TextOutputDev((const char *)nullptr, textOutUTF8, mode == Mode::Raw));
  out->setColumnOrder(mode == Mode::Columns);
  out->setKeepWords(gTrue);
  out->setKeepOutside(keepOutside);
  doc->displayPage(out.get(), page, 72, 0, gFalse);
  const std::vector<std::string> &fonts = out->getFontNames();
  const double *ctm = out->getPageCTM();
  words.reserve(out->getWords().size());
  for (const TextWord &tw : out->getWords()) {
    Word w;
    w.page = page;
    w.topLeft = {std::fmin(tw.xMin, tw.xMax), std::fmin(tw.yMin, tw.yMax),
                 std::fmax(tw.xMin, tw.xMax), std::fmax(tw.yMin, tw.yMax)};
    w.box = userBox(ctm, w.topLeft);
    w.text = tw.text;
    w.font = tw.font >= 0 && tw.font < (int)fonts.size() ? fonts[tw.font] : std::string();
    w.size = tw.fontSize;
    w.direction = wordDirection(tw.dir);
    words.push_back(std::move(w));
  }
}

const char *directionName(Direction d) {
  switch (d) {
  case Direction::RightToLeft:
    return "rtl";
  case Direction::TopToBottom:
    return "ttb";
  case Direction::BottomToTop:
    return "btt";
  case Direction::LeftToRight:
  default:
    return "ltr";
  }
}

// Hundredths of a point, without trailing zeros; JSON has no infinities.
static void appendNumber(std::string &out, double v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  char buf[64];
  if (std::fabs(v) >= 1e9) {
    snprintf(buf, sizeof(buf), "%.6g", v);
    out += buf;
    return;
  }
  int n = snprintf(buf, sizeof(buf), "%.2f", v);
  while (n > 0 && buf[n - 1] == '0') {
    --n;
  }
  if (n > 0 && buf[n - 1] == '.') {
    --n;
  }
  buf[n] = '\0';
  out += strcmp(buf, "-0") ? buf : "0";
}

// Length of the valid UTF-8 sequence at s (0 when it is not one).
static int utf8Length(const unsigned char *s, size_t left) {
  unsigned char c = s[0];
  int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || (size_t)n > left) {
    return 0;
  }
  for (int i = 1; i < n; ++i) {
    if ((s[i] & 0xc0) != 0x80) {
      return 0;
    }
  }
  unsigned cp =
      n == 1   ? c
      : n == 2 ? ((c & 0x1f) << 6) | (s[1] & 0x3f)
      : n == 3 ? ((c & 0x0f) << 12) | ((s[1] & 0x3f) << 6) | (s[2] & 0x3f)
               : ((c & 0x07) << 18) | ((s[1] & 0x3f) << 12) | ((s[2] & 0x3f) << 6) | (s[3] & 0x3f);
  static const unsigned least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp < 0xe000)) {
    return 0;
  }
  return n;
}

// A JSON string: quotes, backslashes and control characters escaped, and
// bytes that are not UTF-8 replaced by U+FFFD.
static void appendString(std::string &out, const std::string &s) {
  out += '"';
  const unsigned char *p = (const unsigned char *)s.data();
  size_t n = s.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
      ++i;
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof(buf), "\\u%04x", c);
      out += buf;
      ++i;
    } else {
      int m = utf8Length(p + i, n - i);
      if (m == 0) {
        out += "\xef\xbf\xbd";
        ++i;
      } else {
        out.append((const char *)p + i, m);
        i += m;
      }
    }
  }
  out += '"';
}

void appendJsonLine(PDFDoc *doc, int page, const std::vector<Word> &words, std::string &out) {
  out += "{\"version\":";
  out += std::to_string(jsonVersion);
  out += ",\"page\":";
  out += std::to_string(page);
  out += ",\"width\":";
  appendNumber(out, doc->getPageWidth(page));
  out += ",\"height\":";
  appendNumber(out, doc->getPageHeight(page));
  out += ",\"rotation\":";
  out += std::to_string(doc->getPageRotate(page));
  out += ",\"words\":[";
  for (size_t i = 0; i < words.size(); ++i) {
    const Word &w = words[i];
    out += i ? ",{\"text\":" : "{\"text\":";
    appendString(out, w.text);
    const struct {
      const char *key;
      double v;
    } nums[] = {{"x0", w.box.x0},        {"y0", w.box.y0},        {"x1", w.box.x1},
                {"y1", w.box.y1},        {"left", w.topLeft.x0},  {"top", w.topLeft.y0},
                {"right", w.topLeft.x1}, {"bottom", w.topLeft.y1}};
    for (const auto &k : nums) {
      out += ",\"";
      out += k.key;
      out += "\":";
      appendNumber(out, k.v);
    }
    out += ",\"font\":";
    appendString(out, w.font);
    out += ",\"size\":";
    appendNumber(out, w.size);
    out += ",\"dir\":\"";
    out += directionName(w.direction);
    out += "\"}";
  }
  out += "]}\n";
}

} // namespace quarlow
