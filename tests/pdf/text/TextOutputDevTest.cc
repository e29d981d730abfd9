// Glyph-name mapping of the text device: names to output bytes in each of the
// four output character sets, numeric glyph names and substitution texts.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <deque>
#include <list>
#include <map>
#include <sstream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>
#include "syntax/Dict.h"
#include "DocTestUtil.h"
#include "document/PDFDoc.h"
#include "PdfWriter.h"
#include "support/GString.h"
#include "font/GfxFont.h"
#include "syntax/Object.h"
#include "support/gmem.h"
#include "content/GfxState.h"
#include "text/TextOutputDev.h"

namespace {

std::string mapName(const char *name, TextOutputCharSet cs, GBool hexCodes = gFalse) {
  char buf[TextString::maxGlyphBytes];
  int n = TextString::mapGlyph(name, hexCodes, cs, buf);
  EXPECT_GE(n, 1);
  EXPECT_LE(n, TextString::maxGlyphBytes);
  return std::string(buf, n);
}

struct CharSetCase {
  const char *name;
  TextOutputCharSet cs;
  const char *bytes;
};

const TextOutputCharSet A = textOutASCII7, L1 = textOutLatin1, L2 = textOutLatin2,
                        L5 = textOutLatin5;

TEST(TextCharSet, NamesInEachSet) {
  const CharSetCase cases[] = {
      // Common part: typographic quotes and minus sit where ASCII has them.
      {"A", A, "A"},
      {"quoteright", A, "'"},
      {"quoteleft", L1, "`"},
      {"minus", L2, "-"},
      {"space", A, " "},
      {"space", L1, " "},
      // ASCII: accented letters and ligatures become plain text.
      {"Aacute", A, "A"},
      {"AE", A, "AE"},
      {"fi", A, "fi"},
      {"ffi", A, "ffi"},
      {"trademark", A, "TM"},
      {"registered", A, "(R)"},
      {"ellipsis", A, "..."},
      {"quotedblleft", A, "\""},
      {"quotesingle", A, "'"},
      {"endash", A, "-"},
      {"hyphen", A, "-"},
      {"emdash", A, "-"},
      {"bullet", A, "*"},
      {"dotlessi", A, "i"},
      {"germandbls", A, " "},
      {"grave", A, "`"},
      {"Euro", A, "EUR"},
      {"softhyphen", A, "-"},
      {"Eth", A, " "},
      {"Thorn", A, " "},
      // Latin-1: en dash at 0xAD, extras as texts.
      {"eacute", L1, "\xE9"},
      {"ydieresis", L1, "\xFF"},
      {"exclamdown", L1, "\xA1"},
      {"ellipsis", L1, "..."},
      {"endash", L1, "\xAD"},
      {"hyphen", L1, "-"},
      {"OE", L1, "OE"},
      {"trademark", L1, "TM"},
      {"germandbls", L1, "\xDF"},
      {"registered", L1, "\xAE"},
      {"grave", L1, "`"},
      {"Euro", L1, "EUR"},
      {"softhyphen", L1, "\xAD"},
      {"nbspace", L1, " "},
      {"uni00E9", L1, "\xE9"},
      {"eacute.sc", L1, "\xE9"},
      // Latin-2: every character of the chart under any of its names, the
      // space as 0x20.
      {"Scaron", L2, "\xA9"},
      {"OE", L2, " "},
      {"oe", L2, " "},
      {"space", L2, " "},
      {"endash", L2, "\xAD"},
      {"germandbls", L2, "\xDF"},
      {"Zdot", L2, "\xAF"},
      {"Zdotaccent", L2, "\xAF"},
      {"dcroat", L2, "\xF0"},
      {"hungarumlaut", L2, "\xBD"},
      {"Euro", L2, "EUR"},
      {"dotaccent", L2, "\xFF"},
      {"fi", L2, "fi"},
      // Latin-5: the dotless i is its own letter.
      {"Gbreve", L5, "\xD0"},
      {"dotlessi", L5, "\xFD"},
      {"Eth", L5, " "},
      {"space", L5, " "},
      {"scedilla", L5, "\xFE"},
      {"germandbls", L5, "\xDF"},
      {"Euro", L5, "EUR"},
      {"endash", L5, "\xAD"},
      {"Lslash", L5, "L"},
      // Old-style digits fold into plain digits everywhere.
      {"sevenoldstyle", A, "7"},
      {"sevenoldstyle", L1, "7"},
      {"oldstyleseven", L2, "7"},
      {"zerooldstyle", L5, "0"},
      // Names nobody knows, and no name at all.
      {"nosuchglyph", L1, " "},
      {nullptr, L1, " "},
  };
  for (const CharSetCase &c : cases) {
    EXPECT_EQ(mapName(c.name, c.cs), c.bytes) << (c.name ? c.name : "(null)") << " in set " << c.cs;
  }
}

// The characters of a chart through the C library's converter, an
// independent copy of the ISO tables: code -> character, for the codes of
// the chart that have one.
std::map<int, Unicode> chart(const char *charset) {
  std::map<int, Unicode> out;
  iconv_t cd = iconv_open("UTF-32LE", charset);
  EXPECT_NE(cd, (iconv_t)-1) << charset;
  if (cd == (iconv_t)-1) return out;
  for (int code = 0x20; code < 0x100; ++code) {
    if (code >= 0x7f && code < 0xa0) continue;
    char in = (char)code;
    unsigned char u[4];
    char *ip = &in, *op = (char *)u;
    size_t il = 1, ol = 4;
    if (iconv(cd, &ip, &il, &op, &ol) != (size_t)-1 && ol == 0)
      out[code] = u[0] | (u[1] << 8) | (u[2] << 16) | ((Unicode)u[3] << 24);
  }
  iconv_close(cd);
  return out;
}

// Every character of each chart is written as its code (the no-break space
// as a space), and every substitution of tools/charsets.txt as its text.
TEST(TextCharSet, EveryCharacterOfTheChartAndEverySubstitution) {
  const struct {
    const char *name, *iconvName;
    TextOutputCharSet cs;
    size_t size;
  } sets[] = {{"ascii7", "ASCII", A, 95},
              {"latin1", "ISO-8859-1", L1, 191},
              {"latin2", "ISO-8859-2", L2, 191},
              {"latin5", "ISO-8859-9", L5, 191}};
  for (const auto &set : sets) {
    std::map<int, Unicode> codes = chart(set.iconvName);
    EXPECT_EQ(codes.size(), set.size) << set.name;
    for (const auto &c : codes) {
      char name[16];
      snprintf(name, sizeof(name), "uni%04X", c.second);
      std::string want = c.second == 0xa0 ? " " : std::string(1, (char)c.first);
      EXPECT_EQ(mapName(name, set.cs), want) << set.name << " " << name;
    }
  }
  std::ifstream in(std::string(QUARLOW_SOURCE_DIR) + "/tools/charsets.txt");
  ASSERT_TRUE(in.good());
  int substitutions = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ls(line);
    for (std::string field; std::getline(ls, field, '\t');)
      f.push_back(field);
    if (f[0] == "oldstyle") continue;
    ASSERT_EQ(f.size(), 3u) << line;
    std::string text;
    for (size_t i = 0; i < f[2].size(); ++i) {
      if (f[2].compare(i, 2, "\\x") == 0) {
        text += (char)std::stoi(f[2].substr(i + 2, 2), nullptr, 16);
        i += 3;
      } else {
        text += f[2][i];
      }
    }
    for (const auto &set : sets) {
      if (f[0] == set.name) {
        EXPECT_EQ(mapName(f[1].c_str(), set.cs), text) << line;
      }
    }
    ++substitutions;
  }
  EXPECT_GT(substitutions, 100);
}

TEST(TextCharSet, NumericNames) {
  struct Case {
    const char *name;
    GBool hexCodes;
    TextOutputCharSet cs;
    const char *bytes;
  } cases[] = {
      {"65", gFalse, L1, "A"},
      {"12", gFalse, L1, " "},  // a control code
      {"G41", gFalse, L1, ")"}, // decimal 41
      {"G41", gTrue, L1, "A"},  // hexadecimal 0x41
      {"C3a", gTrue, L1, ":"},  // lower-case hex digits count
      {"B0F", gTrue, L1, " "},  // control code
      {"X41", gTrue, L1, " "},  // not B, C or G
      {"G4", gTrue, L1, " "},   // too short
      {"65", gTrue, L1, " "},   // decimal names are not read in hex mode
      {"g233", gFalse, L1, "\xE9"},
      {"g233", gFalse, A, "e"}, // Latin-1 eacute, written the ASCII
                                // way
      {"g233", gFalse, L2, "\xE9"},
      {"cid65", gFalse, L1, " "}, // second character is not a digit
      {"a1234", gFalse, L1, " "}, // above 255
      {"a256", gFalse, L1, " "},
      {"a255", gFalse, L1, "\xFF"},
      {"x65", gFalse, L1, "A"},
      {"x65yz", gFalse, L1, "A"},  // leading digits only
      {"x65yzw", gFalse, L1, " "}, // six characters
      {"653", gFalse, L1, " "},    // three digits: 653 is above 255
      {"160", gFalse, L1, " "},    // the no-break space
      {"173", gFalse, L1, "\xAD"},
      {"222", gFalse, L5, " "}, // Latin-1 Thorn has no Latin-5 code
      {"231", gFalse, L5, "\xE7"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(mapName(c.name, c.cs, c.hexCodes), c.bytes)
        << c.name << " hex " << c.hexCodes << " set " << c.cs;
  }
}

// Page assembly on device coordinates. Every glyph is the letter a (strings
// of spaces are placed by rules of their own); the geometry is what these
// tests look at. With size 10 and the default page matrix every string is
// exactly 13 high (H).
class TextPageTest : public ::testing::Test {
protected:
  TextPageTest() : state(72, 0, 0, 612, 792, 0, gTrue) {
    Object dict, obj;
    dict.initDict();
    dict.dictAdd(copyString("Type"), obj.initName("Font"));
    dict.dictAdd(copyString("Subtype"), obj.initName("Type1"));
    dict.dictAdd(copyString("BaseFont"), obj.initName("Helvetica"));
    Ref id = {99, 0};
    letters = new GfxFont("F0", id, dict.getDict());
    dict.free();
    state.setFont(letters, 10);
  }
  ~TextPageTest() override { delete letters; }

  // Opens a string at device (x, y) and adds n glyphs, each w wide.
  void glyphs(TextPage &page, double x, double y, int n, double w) {
    for (int i = 0; i < n; ++i) {
      page.addChar(&state, x + i * w, 792 - y, w, 0, 'a');
    }
  }
  void str(TextPage &page, double x, double y, int n, double w = 10) {
    state.textMoveTo(x, 792 - y);
    page.beginString(&state, nullptr, gFalse);
    glyphs(page, x, y, n, w);
    page.endString();
  }
  static std::vector<int> lengths(TextPage &page) {
    std::vector<int> v;
    for (TextString *s = page.getStrings(); s; s = s->getNext()) {
      v.push_back(s->getText()->getLength());
    }
    return v;
  }

  // The page as dump writes it.
  static std::string dumped(TextPage &page) {
    FILE *f = tmpfile();
    page.dump(f);
    std::string out;
    rewind(f);
    for (int c; (c = fgetc(f)) != EOF;)
      out += (char)c;
    fclose(f);
    return out;
  }

  GfxFont *letters;
  GfxState state;
};

TEST_F(TextPageTest, StringExtentComesFromTheFontSize) {
  TextPage page(textOutLatin1, gFalse);
  str(page, 72, 100, 3);
  TextString *s = page.getStrings();
  ASSERT_NE(s, nullptr);
  EXPECT_DOUBLE_EQ(s->getYMin(), 90.5);
  EXPECT_DOUBLE_EQ(s->getYMax(), 103.5);
  EXPECT_DOUBLE_EQ(s->getXMin(), 72);
  EXPECT_DOUBLE_EQ(s->getXMax(), 102);
  EXPECT_DOUBLE_EQ(s->getXRight(0), 82);
  EXPECT_DOUBLE_EQ(s->getXRight(2), 102);
}

TEST_F(TextPageTest, GlyphsSplitAStringOnlyBeyondATenthOfItsHeight) {
  TextPage page(textOutLatin1, gFalse);
  state.textMoveTo(-10, 692);
  page.beginString(&state, nullptr, gFalse);
  glyphs(page, -10, 100, 1, 10);   // right edge at 0
  glyphs(page, 1.3, 100, 1, 10);   // exactly 0.1 H further: same string
  glyphs(page, 12.6, 100, 1, 10);  // 1.3 after 11.3 again: same string
  glyphs(page, 23.91, 100, 1, 10); // a little more: a new string
  glyphs(page, 0, 100, 1, 10);     // moving left never splits
  page.endString();
  EXPECT_EQ(lengths(page), (std::vector<int>{3, 2}));
}

// A space goes into a gap of more than 0.1 H between fonts and in content
// order, of more than 0.115 H within one font laid out.
TEST_F(TextPageTest, CoalesceThresholds) {
  struct Case {
    double gap;
    GBool raw, sameFont;
    std::vector<int> lens; // string lengths after coalesce
  } cases[] = {
      {0, gFalse, gTrue, {2}},     {1.3, gFalse, gTrue, {2}},   {1.49, gFalse, gTrue, {2}},
      {1.5, gFalse, gTrue, {3}},   {1.3, gFalse, gFalse, {2}},  {1.31, gFalse, gFalse, {3}},
      {1.3, gTrue, gTrue, {2}},    {1.31, gTrue, gTrue, {3}},   {12.99, gFalse, gTrue, {3}},
      {13, gFalse, gTrue, {1, 1}}, {-6.49, gFalse, gTrue, {2}}, {-6.5, gFalse, gTrue, {1, 1}},
  };
  Object dict, obj;
  dict.initDict();
  dict.dictAdd(copyString("Type"), obj.initName("Font"));
  dict.dictAdd(copyString("Subtype"), obj.initName("Type1"));
  dict.dictAdd(copyString("BaseFont"), obj.initName("Helvetica"));
  Ref id = {98, 0};
  GfxFont other("F9", id, dict.getDict());
  dict.free();
  for (const Case &c : cases) {
    TextPage page(textOutLatin1, c.raw);
    str(page, -10, 100, 1); // ends at 0
    state.setFont(c.sameFont ? letters : &other, 10);
    str(page, c.gap, 100, 1);
    state.setFont(letters, 10);
    page.coalesce();
    EXPECT_EQ(lengths(page), c.lens) << c.gap << " raw " << c.raw << " same font " << c.sameFont;
  }
}

TEST_F(TextPageTest, CoalesceSameLineRuleOfEachOrder) {
  // A large string right after a small one, reaching above and below it:
  // one line in reading order; in raw order neither its top nor its bottom
  // lies within the small one's extent.
  for (GBool raw : {gFalse, gTrue}) {
    TextPage page(textOutLatin1, raw);
    state.setFont(letters, 10);
    str(page, 0, 100, 2); // 90.5 to 103.5, ends at 20
    state.setFont(letters, 30);
    str(page, 25, 110, 2, 30); // 81.5 to 120.5
    page.coalesce();
    EXPECT_EQ(lengths(page), raw ? (std::vector<int>{2, 2}) : (std::vector<int>{5})) << raw;
  }
}

TEST_F(TextPageTest, CoalesceAbsorbsSeveralNeighbours) {
  TextPage page(textOutLatin1, gFalse);
  str(page, 0, 100, 2);
  str(page, 25, 100, 2);  // gap 5: with a space
  str(page, 45, 100, 2);  // touching
  str(page, 200, 100, 2); // far: stays apart
  page.coalesce();
  EXPECT_EQ(lengths(page), (std::vector<int>{7, 2}));
  TextString *s = page.getStrings();
  EXPECT_DOUBLE_EQ(s->getXMax(), 65);
  EXPECT_DOUBLE_EQ(s->getXRight(2), 25); // the inserted space ends where the next starts
  EXPECT_DOUBLE_EQ(s->getXRight(3), 35);
}

// The pool hands out each block once while it is in use and again once it
// is given back, blocks that do not overlap, and takes back blocks of the
// heap and objects larger than its blocks too.
TEST(TextStringPool, HandsOutEachBlockOnceAndTakesEveryOneBack) {
  const size_t size = sizeof(TextString);
  const int n = 2 * TextStringPool::slotsPerChunk + 3;
  TextStringPool pool;
  std::vector<unsigned char *> live;
  for (int i = 0; i < n; ++i) {
    live.push_back((unsigned char *)pool.take(size));
    EXPECT_EQ((uintptr_t)live.back() % alignof(std::max_align_t), 0u);
    memset(live.back(), i & 0xff, size);
  }
  for (int i = 0; i < n; ++i) {
    ASSERT_EQ(std::count(live[i], live[i] + size, (unsigned char)(i & 0xff)), (long)size) << i;
  }
  std::set<unsigned char *> given;
  for (int i = 1; i < n; i += 2) {
    TextStringPool::give(live[i]);
    given.insert(live[i]);
  }
  for (int i = 1; i < n; i += 2) {
    unsigned char *p = (unsigned char *)pool.take(size);
    EXPECT_EQ(given.erase(p), 1u) << "a block in use, or one never given back";
    live[i] = p;
  }
  void *larger = pool.take(4 * size);
  memset(larger, 0, 4 * size);
  TextStringPool::give(larger);
  void *heap = TextStringPool::heap(size);
  memset(heap, 0, size);
  TextStringPool::give(heap);
  TextStringPool::give(nullptr);
  for (unsigned char *p : live) {
    TextStringPool::give(p);
  }
}

// Strings keep their first characters and right edges inside themselves and
// move them to the heap past that: every length around the step, reached
// glyph by glyph and by merging, keeps each edge where its glyph put it.
TEST_F(TextPageTest, StringsGrowingPastTheirInlineRoomKeepEveryEdge) {
  const int local = TextChars::localLen;
  for (int n : {local - 1, local, local + 1, 2 * local, 3 * local + 1}) {
    for (int split : {0, 1, local / 2, local}) {
      if (split >= n) continue;
      TextPage page(textOutLatin1, gFalse);
      if (split == 0) {
        str(page, 0, 100, n);
      } else {
        str(page, 0, 100, split);
        str(page, split * 10, 100, n - split); // touching: merged by coalesce
      }
      page.coalesce();
      ASSERT_EQ(lengths(page), std::vector<int>{n}) << n << " " << split;
      TextString *s = page.getStrings();
      for (int i = 0; i < n; ++i)
        EXPECT_DOUBLE_EQ(s->getXRight(i), 10 * (i + 1)) << n << " " << split << " " << i;
      EXPECT_EQ(dumped(page).substr(0, n), std::string(n, 'a'));
    }
  }
}

// Padding before a far column is written in runs of blanks: every width
// around a run's length comes out as exactly that many spaces. A long line
// above pushes the column of the second line's right string out to n.
TEST_F(TextPageTest, PaddingOfAnyWidthIsExact) {
  for (int n : {10, 62, 63, 64, 65, 129, 300}) {
    TextPage page(textOutLatin1, gFalse);
    str(page, 0, 100, n);
    str(page, 0, 200, 1);
    str(page, n * 10 + 50, 200, 1);
    page.coalesce();
    std::string out = dumped(page);
    TextString *right = page.getStrings()->getNext()->getNext();
    ASSERT_NE(right, nullptr) << n;
    int col = right->getCol();
    EXPECT_GE(col, n) << n;
    std::string line2 = "a" + std::string(col - 1, ' ') + "a\n";
    EXPECT_NE(out.find("\n" + line2), std::string::npos) << n << " col " << col;
  }
}

TEST_F(TextPageTest, ReadingOrderFilesStringsByLineThenX) {
  TextPage page(textOutLatin1, gFalse);
  // Arrival order: right of line 2, line 3, left of line 2, line 1, middle of line 2.
  str(page, 300, 200, 1);
  str(page, 72, 300, 2);
  str(page, 72, 200, 3);
  str(page, 72, 100, 4);
  str(page, 150, 200, 5);
  EXPECT_EQ(lengths(page), (std::vector<int>{4, 3, 5, 1, 2}));
}

TEST_F(TextPageTest, RawOrderKeepsArrivalOrder) {
  TextPage page(textOutLatin1, gTrue);
  str(page, 300, 200, 1);
  str(page, 72, 300, 2);
  str(page, 72, 200, 3);
  str(page, 72, 100, 4);
  EXPECT_EQ(lengths(page), (std::vector<int>{1, 2, 3, 4}));
}

// Edges of a filed string and its length; NaN edges compare equal to each
// other (lengths are not compared).
struct FiledBox {
  double xMin, xMax, yMin, yMax;
  int len;
  bool operator==(const FiledBox &o) const {
    auto same = [](double a, double b) { return a == b || (a != a && b != b); };
    return same(xMin, o.xMin) && same(xMax, o.xMax) && same(yMin, o.yMin) && same(yMax, o.yMax);
  }
};

static std::vector<FiledBox> boxes(TextPage &page) {
  std::vector<FiledBox> v;
  for (TextString *s = page.getStrings(); s; s = s->getNext()) {
    v.push_back(
        {s->getXMin(), s->getXMax(), s->getYMin(), s->getYMax(), s->getText()->getLength()});
  }
  return v;
}

// Reading order by its plain definition: after the string filed last and
// before its successor when it fits there, otherwise before the first string
// of the list it goes before.
class ReferenceFiling {
public:
  void file(const FiledBox &s) {
    double h = s.yMax - s.yMin;
    // The strings are all of one letter: one of a single glyph within a
    // sixth of the height of one of the last TextPage::maxShadowGlyphs such
    // strings filed (less than half its width across, at its height) is a
    // copy and is dropped.
    if (s.len == 1) {
      for (const FiledBox &g : recent) {
        double hg = g.yMax - g.yMin, dx = std::fabs(s.xMin - g.xMin);
        if (std::fabs(h - hg) <= 0.01 * hg && dx <= hg / 6 &&
            std::fabs(s.yMin - g.yMin) <= hg / 6 && dx < 0.5 * (g.xMax - g.xMin)) {
          return;
        }
      }
      recent.push_back(s);
      if ((int)recent.size() > TextPage::maxShadowGlyphs) {
        recent.pop_front();
      }
    }
    double y1 = s.yMin + 0.5 * h, y2 = s.yMin + 0.8 * h;
    // A string smaller than the other whose middle lies within the other's
    // height is on its line: they go by where they start.
    auto smallWithin = [](const FiledBox &a, const FiledBox &b) {
      double ha = a.yMax - a.yMin, mid = a.yMin + 0.5 * ha;
      return ha > 0 && ha < 0.85 * (b.yMax - b.yMin) && mid >= b.yMin && mid <= b.yMax;
    };
    auto before = [&](const FiledBox &p) {
      if (smallWithin(p, s) || smallWithin(s, p)) {
        return p.xMin > s.xMin;
      }
      return y1 < p.yMin || (y2 < p.yMax && p.xMin > s.xMax);
    };
    // One small within the string filed last, starting where that one
    // ends, is its index: it goes right after it.
    auto indexOf = [&](const FiledBox &p) {
      return smallWithin(s, p) && std::fabs(s.xMin - p.xMax) < 0.2 * (p.yMax - p.yMin);
    };
    // Whether b goes on from where a ends: level, the gap one merging takes.
    auto continues = [](const FiledBox &a, const FiledBox &b) {
      double h = a.yMax - a.yMin, d = b.xMin - a.xMax;
      double midA = 0.5 * (a.yMin + a.yMax), midB = 0.5 * (b.yMin + b.yMax);
      return d > -0.5 * h && d < h && midB > a.yMin && midB < a.yMax && midA > b.yMin &&
             midA < b.yMax;
    };
    // None but an index comes between a string and one that goes on from it.
    auto cuts = [&](const FiledBox &p, const FiledBox &q) {
      return continues(p, q) && !smallWithin(s, q);
    };
    std::list<FiledBox>::iterator pos;
    bool afterLast =
        hasCur1 && (indexOf(*cur1) || (!before(*cur1) && (cur2 == order.end() ||
                                                          (before(*cur2) && !cuts(*cur1, *cur2)))));
    if (afterLast) {
      pos = cur2;
    } else {
      pos = order.begin();
      while (pos != order.end() &&
             !(before(*pos) && !(pos != order.begin() && cuts(*std::prev(pos), *pos)))) {
        ++pos;
      }
    }
    if (!afterLast) {
      cur2 = pos;
    }
    cur1 = order.insert(pos, s);
    hasCur1 = true;
  }
  // Merges each string into the one before it on the same line when the gap
  // is small, as coalescing does to the edges and to the filing places.
  void coalesce() {
    auto s1 = order.begin();
    while (s1 != order.end() && std::next(s1) != order.end()) {
      auto s2 = std::next(s1);
      double h = s1->yMax - s1->yMin, d = s2->xMin - s1->xMax;
      // The strings are letters: none is dropped as a string of spaces.
      if (s1->yMax > s2->yMin && d > -0.5 * h && d < h) {
        s1->xMax = std::max(s1->xMax, s2->xMax);
        s1->yMax = std::max(s1->yMax, s2->yMax);
        s1->len += s2->len;
        if (hasCur1 && cur1 == s2) {
          cur1 = s1;
        }
        if (cur2 == s2) {
          cur2 = std::next(s2);
        }
        order.erase(s2);
      } else {
        s1 = s2;
      }
    }
  }
  std::vector<FiledBox> result() const { return {order.begin(), order.end()}; }

private:
  std::list<FiledBox> order;
  std::deque<FiledBox> recent;
  std::list<FiledBox>::iterator cur1, cur2;
  bool hasCur1 = false;
};

// Many random pages filed through the page and through the reference: the
// same order. A raw-order page fed the same strings gives their edges in
// arrival order. Coarse values make ties, equal tops and overlaps common;
// runs along a line take the path that files after the last string; a few
// strings are tall or have undefined edges. Pages are reused after clear.
TEST_F(TextPageTest, ReadingOrderMatchesThePlainWalkOnRandomPages) {
  std::mt19937 rng(11);
  TextPage page(textOutLatin1, gFalse);
  TextPage arrival(textOutLatin1, gTrue);
  const double nan = std::nan("");
  for (int round = 0; round < 40; ++round) {
    page.clear();
    arrival.clear();
    int n = round < 10 ? 1 + rng() % 50 : 500 + rng() % 3000;
    bool coarse = round % 2 == 0;
    // Pages that come mostly in reading order, a line after another, with
    // some strings out of place: the index grows at its end, then within.
    bool ordered = round % 4 == 1;
    for (int i = 0; i < n;) {
      double size = rng() % 50 == 0 ? 10 + rng() % 300 : 5 + rng() % 3 * 5;
      double x = coarse ? 20.0 * (rng() % 30) : (rng() % 60000) / 100.0;
      double y = coarse ? 13.0 * (rng() % 60) : (rng() % 78000) / 100.0;
      if (ordered && rng() % 10 != 0) {
        y = 13.0 * (i / 4) + rng() % 3;
      }
      if (rng() % 400 == 0) {
        (rng() % 2 ? x : y) = nan;
      }
      int run = rng() % 4 == 0 ? 2 + rng() % 30 : 1;
      state.setFont(letters, size);
      for (int k = 0; k < run && i < n; ++k, ++i) {
        int len = 1 + rng() % 6;
        double w = rng() % 10 == 0 ? -2.0 : 1.0 + rng() % 12;
        str(page, x, y, len, w);
        str(arrival, x, y, len, w);
        // Next along the line, past the gap that keeps strings apart.
        x += len * w + 2 * size;
      }
    }
    std::vector<FiledBox> in = boxes(arrival);
    ASSERT_EQ((int)in.size(), n);
    ReferenceFiling ref;
    for (const FiledBox &b : in) {
      ref.file(b);
    }
    ASSERT_TRUE(boxes(page) == ref.result()) << "round " << round;
  }
  state.setFont(letters, 10);
}

// Glyphs of a few characters (some sharing their low bits) drawn one at a
// time about a few places: a glyph is dropped exactly when one of the last
// TextPage::maxShadowGlyphs glyphs kept is of its character, within a sixth
// of the height both ways, less than half its width across, at its size.
TEST_F(TextPageTest, GlyphCopiesAreFoundAmongTheRecentGlyphsOfTheirCharacter) {
  std::mt19937 rng(3);
  const char codes[] = "a!b\242cdefghijklmnopqrstuvwxyz";
  struct Kept {
    FiledBox box;
    Unicode c;
    bool operator<(const Kept &o) const {
      return std::tie(box.xMin, box.yMin, c) < std::tie(o.box.xMin, o.box.yMin, o.c);
    }
    bool operator==(const Kept &o) const { return box == o.box && c == o.c; }
  };
  for (int round = 0; round < 20; ++round) {
    TextPage page(textOutLatin1, gFalse);
    std::deque<Kept> recent;
    std::vector<Kept> expected;
    int n = 200 + rng() % 2000;
    for (int i = 0; i < n; ++i) {
      // Cells far enough apart that no two glyphs join into one string.
      double x = 100 + 60 * (rng() % 5) + (rng() % 5) * 0.5;
      double y = 100 + 40 * (rng() % 4) + (rng() % 5) * 0.5;
      // Mostly one or two characters, so that the others' glyphs leave the
      // recent ones and come again.
      int many = round % 2 ? (int)sizeof(codes) - 1 : 4;
      char code = codes[rng() % 3 ? rng() % 2 : rng() % many];
      TextPage arrival(textOutLatin1, gTrue);
      for (TextPage *pg : {&page, &arrival}) {
        state.textMoveTo(x, 792 - y);
        pg->beginString(&state, nullptr, gFalse);
        pg->addChar(&state, x, 792 - y, 10, 0, (Guchar)code);
        pg->endString();
      }
      Kept s{boxes(arrival)[0], arrival.getStrings()->getText()->getChar(0)};
      double h = s.box.yMax - s.box.yMin;
      bool copy = false;
      for (const Kept &g : recent) {
        double hg = g.box.yMax - g.box.yMin, dx = std::fabs(s.box.xMin - g.box.xMin);
        copy = copy || (g.c == s.c && std::fabs(h - hg) <= 0.01 * hg && dx <= hg / 6 &&
                        std::fabs(s.box.yMin - g.box.yMin) <= hg / 6 &&
                        dx < 0.5 * (g.box.xMax - g.box.xMin));
      }
      if (copy) continue;
      expected.push_back(s);
      recent.push_back(s);
      if ((int)recent.size() > TextPage::maxShadowGlyphs) recent.pop_front();
    }
    std::vector<Kept> got;
    for (TextString *t = page.getStrings(); t; t = t->getNext()) {
      got.push_back(
          {{t->getXMin(), t->getXMax(), t->getYMin(), t->getYMax(), 1}, t->getText()->getChar(0)});
    }
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    ASSERT_TRUE(got == expected) << "round " << round << ": " << got.size() << " kept, "
                                 << expected.size() << " expected";
  }
}

// Coalescing merges strings and moves edges under the filing order; strings
// filed after it still go where the plain walk puts them. Coalescing comes in
// the middle of runs along a line, so the next string files after the last.
TEST_F(TextPageTest, FilingAfterCoalescingMatchesThePlainWalk) {
  std::mt19937 rng(5);
  TextPage page(textOutLatin1, gFalse);
  ReferenceFiling ref;
  int n = 0;
  for (int run = 0; run < 800; ++run) {
    double x = 20.0 * (rng() % 30), y = 13.0 * (rng() % 100);
    for (int k = 1 + rng() % 8; k > 0; --k) {
      if (++n % 61 == 0) {
        page.coalesce();
        ref.coalesce();
        ASSERT_TRUE(boxes(page) == ref.result()) << "string " << n;
      }
      int len = 1 + rng() % 6;
      // Gaps from touching to well apart; merging takes those under 13.
      double gap = 4.0 * (rng() % 6);
      TextPage arrival(textOutLatin1, gTrue);
      str(page, x, y, len);
      str(arrival, x, y, len);
      ref.file(boxes(arrival)[0]);
      x += len * 10 + gap;
    }
  }
  EXPECT_TRUE(boxes(page) == ref.result());
}

TEST_F(TextPageTest, EmptyAndNestedStrings) {
  TextPage page(textOutLatin1, gFalse);
  page.beginString(&state, nullptr, gFalse);
  page.endString(); // nothing shown: no string
  EXPECT_EQ(page.getStrings(), nullptr);
  state.textMoveTo(72, 692);
  page.beginString(&state, nullptr, gFalse);
  page.beginString(&state, nullptr, gFalse); // nested: the open string stays
  glyphs(page, 72, 100, 2, 10);
  page.endString();
  glyphs(page, 92, 100, 1, 10);
  page.endString();
  EXPECT_EQ(lengths(page), (std::vector<int>{3}));
  page.clear();
  EXPECT_EQ(page.getStrings(), nullptr);
}

TEST_F(TextPageTest, OverlongStringsAreCut) {
  TextPage page(textOutLatin1, gFalse);
  state.textMoveTo(0, 692);
  page.beginString(&state, nullptr, gFalse);
  const int n = TextPage::maxStringLen + 5;
  for (int i = 0; i < n; ++i) {
    page.addChar(&state, i * 0.001, 692, 0.001, 0, 'a');
  }
  page.endString();
  page.coalesce(); // and not merged back
  EXPECT_EQ(lengths(page), (std::vector<int>{TextPage::maxStringLen, 5}));
}

TEST_F(TextPageTest, BlankLinesAreBounded) {
  TextPage page(textOutLatin1, gFalse);
  state.setFont(letters, 0.001); // strings 0.0013 high
  str(page, 72, 100, 1);
  str(page, 72, 700, 1);
  std::string out = dumped(page);
  EXPECT_EQ(out, "a\n" + std::string(TextPage::maxBlankLines, '\n') + "a\n");
  // Zero-height strings: the gap is infinitely many heights.
  TextPage page0(textOutLatin1, gFalse);
  state.setFont(letters, 0);
  str(page0, 72, 100, 1);
  str(page0, 72, 100, 1, 10);
  str(page0, 72, 700, 1);
  out = dumped(page0);
  EXPECT_LE(out.size(), 1010u);
}

// The column rule, straight from its definition: over every string before S1
// in x order.
static std::vector<int> referenceColumns(TextPage &page) {
  std::vector<TextString *> strs;
  for (TextString *s = page.getStrings(); s; s = s->getNext())
    strs.push_back(s);
  std::stable_sort(strs.begin(), strs.end(), [](TextString *a, TextString *b) {
    return a->getXMin() < b->getXMin() ||
           (a->getXMin() == b->getXMin() && a->getYMin() < b->getYMin());
  });
  std::vector<int> cols(strs.size());
  for (size_t i = 0; i < strs.size(); ++i) {
    int col = 0;
    for (size_t j = 0; j < i; ++j) {
      TextString *s1 = strs[i], *s2 = strs[j];
      int len2 = s2->getText()->getLength(), c = 0;
      if (s2->getXMax() <= s1->getXMin()) {
        c = cols[j] + len2 + 4;
      } else if (s2->getXMin() < s1->getXMin()) {
        c = cols[j] +
            (int)((s1->getXMin() - s2->getXMin()) / (s2->getXMax() - s2->getXMin()) * len2);
      }
      col = std::max(col, c);
    }
    cols[i] = col;
  }
  std::vector<int> inReadingOrder;
  for (TextString *s = page.getStrings(); s; s = s->getNext()) {
    inReadingOrder.push_back(cols[std::find(strs.begin(), strs.end(), s) - strs.begin()]);
  }
  return inReadingOrder;
}

TEST_F(TextPageTest, ColumnsFollowTheRuleOnRandomPages) {
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    TextPage page(textOutLatin1, round % 2);
    int n = 1 + rng() % 40;
    for (int i = 0; i < n; ++i) {
      // Coarse positions make equal edges and touching strings common.
      double x = 10.0 * (rng() % 30), y = 13.0 * (rng() % 10);
      double w = (rng() % 8 == 0) ? -2.0 : 1.0 + rng() % 12;
      str(page, x, y, 1 + rng() % 6, w);
    }
    page.coalesce();
    dumped(page);
    std::vector<int> got;
    for (TextString *s = page.getStrings(); s; s = s->getNext())
      got.push_back(s->getCol());
    ASSERT_EQ(got, referenceColumns(page)) << "round " << round;
  }
}

// The column assignment as it was before the sweep: every string still open
// at a start is looked at for that start. Kept as the reference that the
// sweep must match exactly, infinite and undefined edges included.
static int presentInsideColumn(double xMin1, TextString *str2, int col2, int len2) {
  double r = (xMin1 - str2->getXMin()) / (str2->getXMax() - str2->getXMin()) * len2;
  if (!(r >= 0 && r < len2)) {
    return 0;
  }
  return col2 + (int)r;
}

static std::vector<int> presentColumns(TextPage &page) {
  auto key = [](double v) { return v != v ? HUGE_VAL : v; };
  std::vector<TextString *> strs;
  for (TextString *s = page.getStrings(); s; s = s->getNext())
    strs.push_back(s);
  std::stable_sort(strs.begin(), strs.end(), [&](TextString *a, TextString *b) {
    double ax = key(a->getXMin()), bx = key(b->getXMin());
    return ax < bx || (ax == bx && key(a->getYMin()) < key(b->getYMin()));
  });
  std::vector<int> col(strs.size());
  std::vector<size_t> open; // min-heap by xMax
  auto laterEnd = [&](size_t a, size_t b) { return strs[a]->getXMax() > strs[b]->getXMax(); };
  int endedCol = 0;
  for (size_t i = 0; i < strs.size(); ++i) {
    TextString *str1 = strs[i];
    while (!open.empty() && strs[open.front()]->getXMax() <= str1->getXMin()) {
      size_t j = open.front();
      endedCol = std::max(endedCol, col[j] + strs[j]->getText()->getLength() + 4);
      std::pop_heap(open.begin(), open.end(), laterEnd);
      open.pop_back();
    }
    if (str1->getXMin() != str1->getXMin()) {
      col[i] = 0;
      continue;
    }
    int col1 = endedCol;
    for (size_t j : open) {
      if (strs[j]->getXMin() < str1->getXMin()) {
        col1 = std::max(col1, presentInsideColumn(str1->getXMin(), strs[j], col[j],
                                                  strs[j]->getText()->getLength()));
      }
    }
    col[i] = col1;
    if (str1->getXMax() == str1->getXMax()) {
      open.push_back(i);
      std::push_heap(open.begin(), open.end(), laterEnd);
    }
  }
  std::vector<int> inReadingOrder;
  for (TextString *s = page.getStrings(); s; s = s->getNext()) {
    inReadingOrder.push_back(col[std::find(strs.begin(), strs.end(), s) - strs.begin()]);
  }
  return inReadingOrder;
}

// Random pages of every shape against the present algorithm: coarse and fine
// positions, stacks at one x, long strings passed inside at many starts,
// huge, infinite and undefined edges, widths that overflow.
TEST_F(TextPageTest, ColumnSweepMatchesThePresentAlgorithm) {
  std::mt19937 rng(23);
  const double inf = HUGE_VAL, nan = std::nan("");
  for (int round = 0; round < 120; ++round) {
    TextPage page(textOutLatin1, round % 3 == 0);
    int kind = round % 6;
    int n = round < 30 ? 1 + rng() % 60 : 200 + rng() % 2500;
    for (int i = 0; i < n; ++i) {
      double x, w = 1.0 + rng() % 12;
      int len = 1 + rng() % 6;
      if (kind == 0) {
        x = 10.0 * (rng() % 30);
      } else if (kind == 1) {
        x = (rng() % 600000) / 1000.0;
      } else if (kind == 2) {
        x = rng() % 4 ? 72 : 72 + rng() % 5; // stacked lines
        len = 20 + rng() % 60;
        w = 5 + rng() % 3;
      } else if (kind == 3) {
        x = 72 + (rng() % 100000) / 100000.0; // long strings, starts close together
        len = 100 + rng() % 300;
        w = 0.5 + (rng() % 10) / 10.0;
      } else if (kind == 4) {
        x = (rng() % 2 ? 1 : -1) * std::ldexp(1.0 + (rng() % 1000) / 1000.0, 1000 + rng() % 23);
        w = std::ldexp(1.0, 1000 + rng() % 23);
      } else {
        x = 10.0 * (rng() % 30);
        int odd = rng() % 8;
        if (odd == 0) x = rng() % 2 ? inf : -inf;
        if (odd == 1) x = nan;
        if (odd == 2) w = rng() % 2 ? inf : nan;
        if (odd == 3) w = -2.0;
        if (odd == 4) w = 1e308;
      }
      str(page, x, 13.0 * (rng() % 40), len, w);
    }
    page.coalesce();
    dumped(page);
    std::vector<int> got;
    for (TextString *s = page.getStrings(); s; s = s->getNext())
      got.push_back(s->getCol());
    ASSERT_EQ(got, presentColumns(page)) << "round " << round << " kind " << kind;
  }
}

// The same with a Helvetica font (standard encoding names), so that bytes
// are letters; positions still come from the test, 10 points per glyph.
class TextPageFontTest : public TextPageTest {
protected:
  TextPageFontTest() {
    Object dict, obj;
    dict.initDict();
    dict.dictAdd(copyString("Type"), obj.initName("Font"));
    dict.dictAdd(copyString("Subtype"), obj.initName("Type1"));
    dict.dictAdd(copyString("BaseFont"), obj.initName("Helvetica"));
    Object diffs, enc;
    diffs.initArray();
    diffs.arrayAdd(obj.initInt(1));
    diffs.arrayAdd(obj.initName("fi"));
    diffs.arrayAdd(obj.initName("ellipsis"));
    enc.initDict();
    enc.dictAdd(copyString("Differences"), &diffs);
    dict.dictAdd(copyString("Encoding"), &enc);
    Ref id = {1, 0};
    font = new GfxFont("F1", id, dict.getDict());
    dict.free();
    state.setFont(font, 10);
  }
  ~TextPageFontTest() override { delete font; }

  void text(TextPage &page, double x, double y, const std::string &s, double w = 10) {
    state.textMoveTo(x, 792 - y);
    page.beginString(&state, nullptr, gFalse);
    for (size_t i = 0; i < s.size(); ++i) {
      page.addChar(&state, x + i * w, 792 - y, w, 0, (Guchar)s[i]);
    }
    page.endString();
  }

  GfxFont *font;
};

TEST_F(TextPageFontTest, SubstitutionTextsShareTheGlyphAdvance) {
  TextPage page(textOutASCII7, gFalse);
  text(page, 100, 100, "a\x01\x02", 12);
  TextString *s = page.getStrings();
  ASSERT_NE(s, nullptr);
  GString bytes;
  s->getText()->appendTo(&bytes, 0, s->getText()->getLength(), textOutASCII7);
  EXPECT_EQ(std::string(bytes.getCString()), "afi...");
  const double right[] = {112, 118, 124, 128, 132, 136};
  for (int i = 0; i < 6; ++i)
    EXPECT_DOUBLE_EQ(s->getXRight(i), right[i]) << i;
  EXPECT_DOUBLE_EQ(s->getXMax(), 136);
}

// A font keeps the characters of its codes for the whole document: pages of
// another set (another device over the same document) must not get them.
TEST_F(TextPageFontTest, KeptCharactersFollowTheCharacterSet) {
  for (int round = 0; round < 2; ++round) {
    for (TextOutputCharSet cs : {textOutASCII7, textOutLatin1, textOutUTF8}) {
      TextPage page(cs, gFalse);
      text(page, 100, 100, "a\x01\x02", 12);
      TextString *s = page.getStrings();
      ASSERT_NE(s, nullptr);
      GString bytes;
      s->getText()->appendTo(&bytes, 0, s->getText()->getLength(), cs);
      const char *expect = cs == textOutASCII7   ? "afi..."
                           : cs == textOutLatin1 ? "afi..."
                                                 : "afi\xe2\x80\xa6";
      EXPECT_EQ(std::string(bytes.getCString()), expect) << "set " << cs << " round " << round;
    }
  }
}

// Japan1 CIDs through Identity-H: each code is its CID.
class TextPage16Test : public TextPageTest {
protected:
  TextPage16Test() {
    font = makeFont(1);
    state.setFont(font, 10);
  }
  ~TextPage16Test() override { delete font; }

  static GfxFont *makeFont(int num) {
    Object dict, obj, desc, info, descs;
    info.initDict();
    info.dictAdd(copyString("Registry"), obj.initString(new GString("Adobe")));
    info.dictAdd(copyString("Ordering"), obj.initString(new GString("Japan1")));
    info.dictAdd(copyString("Supplement"), obj.initInt(2));
    desc.initDict();
    desc.dictAdd(copyString("Subtype"), obj.initName("CIDFontType0"));
    desc.dictAdd(copyString("CIDSystemInfo"), &info);
    descs.initArray();
    descs.arrayAdd(&desc);
    dict.initDict();
    dict.dictAdd(copyString("Subtype"), obj.initName("Type0"));
    dict.dictAdd(copyString("Encoding"), obj.initName("Identity-H"));
    dict.dictAdd(copyString("DescendantFonts"), &descs);
    Ref id = {num, 0};
    GfxFont *f = new GfxFont("F1", id, dict.getDict());
    dict.free();
    return f;
  }

  // Shows the CIDs as the interpreter does: split by the font, then drawn.
  void text(TextPage &page, const std::vector<int> &cids) {
    state.textMoveTo(100, 692);
    page.beginString(&state, nullptr, gFalse);
    double x = 100;
    for (int c : cids) {
      Guchar s[2] = {(Guchar)(c >> 8), (Guchar)c};
      Guint code;
      int n;
      int cid = font->getCID16(s, 2, &code, &n);
      page.addChar16(&state, x, 692, 10, 0, (int)code, cid);
      x += 10;
    }
    page.endString();
  }

  GfxFont *font;
};

// The characters of 16-bit codes are kept with the font for the whole
// document: kept ones that could not be written raise the hint on every
// page that uses them, and a page of another set works them out anew.
TEST_F(TextPage16Test, KeptCharactersRaiseTheHintAndFollowTheSet) {
  const int a = 34, hiragana = 843; // "A", U+3042
  const struct {
    TextOutputCharSet cs;
    std::vector<int> cids;
    std::string text;
    GBool hint;
  } pages[] = {
      {textOutLatin1, {a, hiragana}, "A ", gTrue},
      {textOutLatin1, {hiragana, a}, " A", gTrue},
      {textOutLatin1, {a, a}, "AA", gFalse},
      {textOutUTF8,
       {hiragana, a},
       "\xe3\x81\x82"
       "A",
       gFalse},
      {textOutLatin1, {hiragana}, " ", gTrue},
      {textOutUTF8, {hiragana}, "\xe3\x81\x82", gFalse},
  };
  for (size_t i = 0; i < sizeof(pages) / sizeof(pages[0]); ++i) {
    TextPage page(pages[i].cs, gFalse);
    text(page, pages[i].cids);
    TextString *s = page.getStrings();
    ASSERT_NE(s, nullptr) << i;
    GString bytes;
    s->getText()->appendTo(&bytes, 0, s->getText()->getLength(), pages[i].cs);
    EXPECT_EQ(std::string(bytes.getCString()), pages[i].text) << "page " << i;
    EXPECT_EQ(page.takeUnrepresentable(), pages[i].hint) << "page " << i;
  }
}

// Codes are kept by code and CID, up to maxGlyphs16 of them and of at most
// Glyph16::maxChars characters; the others are not found (and so worked out
// each time).
TEST_F(TextPage16Test, KeptCodesAreBounded) {
  TextFontData d(font);
  const int n = TextFontData::maxGlyphs16 + 100;
  for (int i = 0; i < n; ++i) {
    Unicode u[2] = {(Unicode)(0x4e00 + i), (Unicode)i};
    d.keepGlyph16((Guint)i * 7, i, u, 1 + i % 2, i % 3 == 0);
  }
  for (int i = 0; i < n; ++i) {
    const TextFontData::Glyph16 *g = d.findGlyph16((Guint)i * 7, i);
    ASSERT_EQ(g != nullptr, i < TextFontData::maxGlyphs16) << i;
    EXPECT_EQ(d.findGlyph16((Guint)i * 7, i + 1), nullptr) << i;
    if (!g) continue;
    ASSERT_EQ(g->len, 1 + i % 2) << i;
    EXPECT_EQ(g->chars[0], (Unicode)(0x4e00 + i)) << i;
    if (g->len == 2) {
      EXPECT_EQ(g->chars[1], (Unicode)i) << i;
    }
    EXPECT_EQ(g->unrepresentable, i % 3 == 0) << i;
  }
  d.clearGlyphs16();
  EXPECT_EQ(d.findGlyph16(0, 0), nullptr);
  Unicode u[TextFontData::Glyph16::maxChars + 1] = {};
  d.keepGlyph16(1, 1, u, TextFontData::Glyph16::maxChars, gFalse);
  d.keepGlyph16(2, 2, u, TextFontData::Glyph16::maxChars + 1, gFalse);
  EXPECT_NE(d.findGlyph16(1, 1), nullptr);
  EXPECT_EQ(d.findGlyph16(2, 2), nullptr);
}

// The text of one direction keeps at most maxKeptGlyphs16 codes over all
// its pages and fonts; codes shown after that still give their characters.
TEST_F(TextPage16Test, KeptCodesOfADeviceAreBounded) {
  const int perFont = TextFontData::maxGlyphs16;
  const int numFonts = TextPage::maxKeptGlyphs16 / perFont + 1;
  TextPage page(textOutUTF8, gFalse);
  std::vector<GfxFont *> fonts;
  std::vector<int> cids = {34};
  for (int c = 1; c < perFont; ++c)
    cids.push_back(1000 + c);
  for (int f = 0; f < numFonts; ++f) {
    fonts.push_back(makeFont(10 + f));
    state.setFont(fonts.back(), 10);
    page.dropGlyphCache();
    text(page, cids);
    page.clear();
  }
  for (int f = 0; f < numFonts; ++f) {
    TextFontData *d = TextFontData::of(fonts[f]);
    EXPECT_EQ(d->findGlyph16(34, 34) != nullptr, f < numFonts - 1) << f;
    EXPECT_EQ(d->findGlyph16(1001, 1001) != nullptr, f < numFonts - 1) << f;
  }
  text(page, {34, 843});
  TextString *s = page.getStrings();
  ASSERT_NE(s, nullptr);
  GString bytes;
  s->getText()->appendTo(&bytes, 0, s->getText()->getLength(), textOutUTF8);
  EXPECT_EQ(std::string(bytes.getCString()), "A\xe3\x81\x82");
  state.setFont(font, 10);
  for (GfxFont *f : fonts)
    delete f;
}

TEST_F(TextPageFontTest, FindText) {
  TextPage page(textOutLatin1, gFalse);
  text(page, 72, 100, "Hello World");
  text(page, 72, 200, "hello again");
  page.coalesce();
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  ASSERT_TRUE(page.findText("WORLD", gTrue, gTrue, &xMin, &yMin, &xMax, &yMax));
  EXPECT_DOUBLE_EQ(xMin, 132);
  EXPECT_DOUBLE_EQ(xMax, 182);
  EXPECT_DOUBLE_EQ(yMin, 90.5);
  EXPECT_DOUBLE_EQ(yMax, 103.5);
  // Starting below the first line finds the second hello.
  xMin = 0, yMin = 150, xMax = 612, yMax = 792;
  ASSERT_TRUE(page.findText("hello", gFalse, gTrue, &xMin, &yMin, &xMax, &yMax));
  EXPECT_DOUBLE_EQ(yMin, 190.5);
  EXPECT_DOUBLE_EQ(xMin, 72);
  // Starting right of the middle of H on the first line skips that hello.
  xMin = 78, yMin = 95, xMax = 612, yMax = 792;
  ASSERT_TRUE(page.findText("hello", gFalse, gTrue, &xMin, &yMin, &xMax, &yMax));
  EXPECT_DOUBLE_EQ(yMin, 190.5);
  // Ending above the second line misses it.
  xMin = 0, yMin = 150, xMax = 612, yMax = 160;
  EXPECT_FALSE(page.findText("again", gFalse, gFalse, &xMin, &yMin, &xMax, &yMax));
  // Ending at x 100 on the second line: "again" starts right of it.
  xMin = 0, yMin = 150, xMax = 100, yMax = 195;
  EXPECT_FALSE(page.findText("again", gFalse, gFalse, &xMin, &yMin, &xMax, &yMax));
  EXPECT_FALSE(page.findText("", gTrue, gTrue, &xMin, &yMin, &xMax, &yMax));
  EXPECT_FALSE(page.findText("absent", gTrue, gTrue, &xMin, &yMin, &xMax, &yMax));
}

// UTF-8 pages file each string one step late (a right-to-left run may
// still join it): searching and reading the page see the last one too.
TEST_F(TextPageFontTest, TheLastStringIsSeenBeforeMerging) {
  for (int read = 0; read < 2; ++read) {
    TextPage page(textOutUTF8, gFalse);
    text(page, 72, 100, "Hello");
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    if (read == 0) {
      EXPECT_TRUE(page.findText("hello", gTrue, gTrue, &xMin, &yMin, &xMax, &yMax));
    } else {
      GString *t = page.getText(0, 0, 612, 792);
      EXPECT_EQ(std::string(t->getCString()), "Hello");
      delete t;
    }
  }
}

TEST_F(TextPageFontTest, GetText) {
  TextPage page(textOutLatin1, gFalse);
  text(page, 72, 100, "Hello World");
  text(page, 300, 100, "X");
  text(page, 72, 200, "hello again");
  page.coalesce();
  auto get = [&](double x0, double y0, double x1, double y1) {
    GString *g = page.getText(x0, y0, x1, y1);
    std::string r(g->getCString(), g->getLength());
    delete g;
    return r;
  };
  EXPECT_EQ(get(0, 0, 612, 792), "Hello World    X\nhello again\n");
  EXPECT_EQ(get(0, 0, 612, 150), "Hello World    X");
  EXPECT_EQ(get(100, 0, 150, 150), "lo Wo");
  EXPECT_EQ(get(0, 150, 612, 792), "hello again");
  EXPECT_EQ(get(0, 300, 612, 792), "");
}

TEST(TextOutputDev, CollectsWithoutAFileAndFindsText) {
  TestDoc doc(simplePdf({"BT /F1 10 Tf 72 700 Td (Hello world) Tj ET"}));
  ASSERT_TRUE(doc->isOk());
  TextOutputDev dev(nullptr, textOutLatin1, gFalse);
  ASSERT_TRUE(dev.isOk());
  doc->displayPage(&dev, 1, 72, 0, gFalse);
  double xMin, yMin, xMax, yMax;
  ASSERT_TRUE(dev.findText("WORLD", gTrue, gTrue, &xMin, &yMin, &xMax, &yMax));
  // Helvetica at 10: "Hello " is 25.56 points wide, "world" 23.89.
  EXPECT_NEAR(xMin, 97.56, 1e-9);
  EXPECT_NEAR(xMax, 121.45, 1e-9);
  EXPECT_NEAR(yMin, 82.5, 1e-9);
  EXPECT_NEAR(yMax, 95.5, 1e-9);
  GString *t = dev.getTextPage()->getText(0, 0, 612, 792);
  EXPECT_STREQ(t->getCString(), "Hello world");
  delete t;
}

TEST(TextOutputDev, UncreatableFileIsReported) {
  ErrorCapture errors;
  TextOutputDev dev("/nonexistent-dir/x.txt", textOutLatin1, gFalse);
  EXPECT_FALSE(dev.isOk());
  EXPECT_EQ(errors.count("Couldn't open text file '/nonexistent-dir/x.txt'"), 1);
}

} // namespace
