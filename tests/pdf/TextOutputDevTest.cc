// Glyph-name mapping of the text device: names to output bytes in each of the
// four output character sets, numeric glyph names and substitution texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include "GString.h"
#include "GfxState.h"
#include "TextOutputDev.h"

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
      {"grave", A, " "},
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
      // Latin-2: space stands at 32 and 160, the higher code wins.
      {"Scaron", L2, "\xA9"},
      {"OE", L2, " "},
      {"oe", L2, " "},
      {"space", L2, "\xA0"},
      {"endash", L2, "\xAD"},
      {"sharps", L2, "\xDF"},
      {"germandbls", L2, " "},
      {"Zdot", L2, "\xAF"},
      {"dotaccent", L2, "\xFF"},
      {"fi", L2, "fi"},
      // Latin-5: dotlessi stands at 253 and among the extras; the extra wins.
      {"Gbreve", L5, "\xD0"},
      {"dotlessi", L5, "i"},
      {"Eth", L5, " "},
      {"space", L5, "\xA0"},
      {"scedilla", L5, "\xFE"},
      {"germandbls", L5, " "},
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

TEST(TextCharSet, NumericNames) {
  struct Case {
    const char *name;
    GBool hexCodes;
    TextOutputCharSet cs;
    const char *bytes;
  } cases[] = {
      {"65", gFalse, L1, "A"},      {"12", gFalse, L1, " "}, // Latin-1 has no name at 12
      {"G41", gFalse, L1, ")"},                              // decimal 41
      {"G41", gTrue, L1, "A"},                               // hexadecimal 0x41
      {"C3a", gTrue, L1, ":"},                               // lower-case hex digits count
      {"B0F", gTrue, L1, " "},                               // control code
      {"X41", gTrue, L1, " "},                               // not B, C or G
      {"G4", gTrue, L1, " "},                                // too short
      {"65", gTrue, L1, " "}, // decimal names are not read in hex mode
      {"g233", gFalse, L1, "\xE9"}, {"g233", gFalse, A, "e"},   // Latin-1 eacute, written the ASCII
                                                                // way
      {"g233", gFalse, L2, "\xE9"}, {"cid65", gFalse, L1, " "}, // second character is not a digit
      {"a1234", gFalse, L1, " "},                               // above 255
      {"a256", gFalse, L1, " "},    {"a255", gFalse, L1, "\xFF"}, {"x65", gFalse, L1, "A"},
      {"x65yz", gFalse, L1, "A"},                             // leading digits only
      {"x65yzw", gFalse, L1, " "},                            // six characters
      {"653", gFalse, L1, " "},                               // three digits: 653 is above 255
      {"160", gFalse, L1, " "},                               // Latin-1 has no name at 160
      {"173", gFalse, L1, "\xAD"},  {"222", gFalse, L5, " "}, // Latin-1 Thorn has no Latin-5 code
      {"231", gFalse, L5, "\xE7"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(mapName(c.name, c.cs, c.hexCodes), c.bytes)
        << c.name << " hex " << c.hexCodes << " set " << c.cs;
  }
}

// Page assembly on device coordinates. The state has no font, so every glyph
// is a space byte; the geometry is what these tests look at. With size 10 and
// the default page matrix every string is exactly 13 high (H).
class TextPageTest : public ::testing::Test {
protected:
  TextPageTest() : state(72, 0, 0, 612, 792, 0, gTrue) { state.setFont(nullptr, 10); }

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

TEST_F(TextPageTest, CoalesceThresholds) {
  struct Case {
    double gap;
    std::vector<int> lens; // string lengths after coalesce
  } cases[] = {
      {0, {2}}, {1.3, {2}}, {1.31, {3}}, {12.99, {3}}, {13, {1, 1}}, {-6.49, {2}}, {-6.5, {1, 1}},
  };
  for (const Case &c : cases) {
    TextPage page(textOutLatin1, gFalse);
    str(page, -10, 100, 1); // ends at 0
    str(page, c.gap, 100, 1);
    page.coalesce();
    EXPECT_EQ(lengths(page), c.lens) << c.gap;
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
  const int n = (1 << 16) + 5;
  for (int i = 0; i < n; ++i) {
    page.addChar(&state, i * 0.001, 692, 0.001, 0, 'a');
  }
  page.endString();
  page.coalesce(); // and not merged back
  EXPECT_EQ(lengths(page), (std::vector<int>{1 << 16, 5}));
}

TEST_F(TextPageTest, BlankLinesAreBounded) {
  TextPage page(textOutLatin1, gFalse);
  state.setFont(nullptr, 0.001); // strings 0.0013 high
  str(page, 72, 100, 1);
  str(page, 72, 700, 1);
  std::string out = dumped(page);
  EXPECT_EQ(out, " \n" + std::string(1000, '\n') + " \n");
  // Zero-height strings: the gap is infinitely many heights.
  TextPage page0(textOutLatin1, gFalse);
  state.setFont(nullptr, 0);
  str(page0, 72, 100, 1);
  str(page0, 72, 100, 1, 10);
  str(page0, 72, 700, 1);
  out = dumped(page0);
  EXPECT_LE(out.size(), 1010u);
}

} // namespace
