// The bidirectional algorithm on single lines: classes from the generated
// table, resolved levels for the weak, neutral and implicit rules, and lines
// drawn left to right read back in logical order (each expected text is how
// a display lays out its logical text, worked out by hand).
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "text/TextBidi.h"

namespace {

// Turns well-formed UTF-8 into code points; nothing is validated, so a sequence cut short must not
// be passed in. The lead byte gives the length and the top bits, and later bytes add six bits
// each. For the Hebrew alef, 0xd7 0x90, that is 0x17 shifted left by 6, or 0x5c0, plus 0x10, which
// makes 0x5d0.
std::vector<Unicode> decode(const std::string &s) {
  std::vector<Unicode> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    int len = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
    Unicode u = len == 1 ? c : len == 2 ? c & 0x1f : len == 3 ? c & 0x0f : c & 0x07;
    for (int j = 1; j < len; ++j)
      u = u << 6 | ((unsigned char)s[i + j] & 0x3f);
    out.push_back(u);
    i += len;
  }
  return out;
}

// The reverse of decode for code points up to 0xffff, since three bytes are the longest form
// written. 0x5d0 takes the middle branch: 0xc0 | 0x17 is 0xd7 and 0x80 | 0x10 is 0x90.
std::string encode(const std::vector<Unicode> &u) {
  std::string s;
  for (Unicode c : u) {
    if (c < 0x80) {
      s += (char)c;
    } else if (c < 0x800) {
      s += (char)(0xc0 | c >> 6);
      s += (char)(0x80 | (c & 0x3f));
    } else {
      s += (char)(0xe0 | c >> 12);
      s += (char)(0x80 | ((c >> 6) & 0x3f));
      s += (char)(0x80 | (c & 0x3f));
    }
  }
  return s;
}

TEST(TextBidi, ClassesComeFromTheTable) {
  struct Case {
    Unicode c;
    BidiClass cls;
  } cases[] = {
      {'a', bidiL},     {'1', bidiEN},     {'+', bidiES},    {'$', bidiET},     {',', bidiCS},
      {' ', bidiWS},    {'\t', bidiS},     {'!', bidiON},    {0x05d0, bidiR},   {0x0627, bidiAL},
      {0x0661, bidiAN}, {0x05b0, bidiNSM}, {0x200d, bidiBN}, {0x202b, bidiRLE}, {0x2067, bidiRLI},
      {0xfb1d, bidiR},  {0xfe70, bidiAL},  {0x10900, bidiR}, {0x4e00, bidiL},   {0x10ffff, bidiL},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TextBidi::charClass(c.c), c.cls) << std::hex << c.c;
  EXPECT_TRUE(TextBidi::isRightToLeft(0x05d0));
  EXPECT_TRUE(TextBidi::isRightToLeft(0x0627));
  EXPECT_FALSE(TextBidi::isRightToLeft(0x0661)); // an Arabic digit is no letter
  EXPECT_FALSE(TextBidi::isRightToLeft('a'));
  // The class cannot settle this: Hebrew and Arabic marks are nonspacing marks, and so is the
  // combining acute. The script of the mark has to count as well.
  EXPECT_TRUE(TextBidi::isRightToLeftMark(0x05b8));  // Hebrew qamats
  EXPECT_TRUE(TextBidi::isRightToLeftMark(0x064e));  // Arabic fatha
  EXPECT_FALSE(TextBidi::isRightToLeftMark(0x0301)); // combining acute
  EXPECT_FALSE(TextBidi::isRightToLeftMark(0x093f)); // a Devanagari sign
  EXPECT_FALSE(TextBidi::isRightToLeftMark(0x05d0)); // a letter
}

TEST(TextBidi, ResolvedLevels) {
  // א: Hebrew letter (R); ب: Arabic letter (AL); ١: Arabic digit (AN).
  struct Case {
    const char *what;
    std::string text;
    // 0 for a left-to-right paragraph, 1 for a right-to-left one. Even levels run left to right
    // and odd ones right to left.
    int paraLevel;
    // One level per code point, not per byte of the text. In the row with "1++2" after a Hebrew
    // letter, the two plus signs turn neutral. The digits around them count as right-to-left, so
    // the signs get level 1 while the digits rise to 2.
    std::vector<int> levels;
  } cases[] = {
      {"W2: a digit after an Arabic letter is an Arabic digit",
       "\u0628"
       "1",
       0,
       {1, 2}},
      {"W7: a digit after Latin is Latin", "a1", 0, {0, 0}},
      {"digit after Hebrew",
       "\u05d0"
       "1",
       0,
       {1, 2}},
      {"W4: one plus between digits",
       "\u05d0"
       "1+2",
       0,
       {1, 2, 2, 2}},
      {"W4: two separators do not join",
       "\u05d0"
       "1++2",
       0,
       {1, 2, 1, 1, 2}},
      {"W4: a comma between Arabic digits",
       "\u0628"
       "1,2",
       0,
       {1, 2, 2, 2}},
      {"W5: a terminator before digits", "\u05d0$1", 0, {1, 2, 2}},
      {"W5, W6: a terminator between letters is neutral", "\u05d0$\u05d1", 0, {1, 1, 1}},
      {"W1: a mark takes the letter's type", "a\u05d0\u05b0", 0, {0, 1, 1}},
      {"W1: a mark at the start takes the paragraph's",
       "\u05b0"
       "a",
       1,
       {1, 2}},
      {"N1: between Hebrew letters", "\u05d0 \u05d1", 0, {1, 1, 1}},
      {"N1: digits count as right-to-left", "\u05d0 1", 0, {1, 1, 2}},
      {"N2: between two directions, the paragraph's", "a \u05d0", 0, {0, 0, 1}},
      {"N2 at level 1", "a \u05d0", 1, {2, 1, 1}},
      {"I2: Latin and digits rise at level 1", "\u05d0 a1 \u0661", 1, {1, 1, 2, 2, 1, 2}},
      {"L1: trailing whitespace goes back", "\u05d0  ", 0, {1, 0, 0}},
      {"L1: a tab and the blanks before it", "\u05d0 \t\u05d1", 0, {1, 0, 0, 1}},
      {"X9: a joiner takes the level before it", "\u05d0\u200d\u05d1", 0, {1, 1, 1}},
      {"X9: embeddings are removed",
       "a\u202b"
       "b",
       0,
       {0, 0, 0}},
  };
  for (const Case &c : cases) {
    std::vector<Unicode> u = decode(c.text);
    // The caller supplies the output, one entry per character.
    std::vector<unsigned char> levels(u.size());
    TextBidi bidi;
    bidi.resolveLevels(u.data(), (int)u.size(), c.paraLevel, levels.data());
    // Widened to int to match the expected vector, and so that a failure prints levels as numbers.
    EXPECT_EQ(std::vector<int>(levels.begin(), levels.end()), c.levels) << c.what;
  }
}

// The text is reordered in place from drawn to reading order. In "a number in Hebrew" the word is
// reversed and changes places with the number, but the digits keep their own order, because a
// number is drawn left to right even inside Hebrew.
TEST(TextBidi, DrawnLinesAreReadInLogicalOrder) {
  struct Case {
    const char *what;
    std::string drawn, read;
  } cases[] = {
      {"Hebrew", "םולש", "שלום"},
      {"a Hebrew word in English", "the word םולש means peace", "the word שלום means peace"},
      {"English words in Hebrew", "דג big cat בא", "אב big cat גד"},
      {"a number in Hebrew", "123 תיב", "בית 123"},
      {"a decimal in Arabic", "رانيد 12.5 رعس", "سعر 12.5 دينار"},
      {"Arabic digits in Arabic", "١٢٣ مقر", "رقم ١٢٣"},
      {"Latin and a number in Hebrew", "אוה iPhone 15 ריחמ", "מחיר iPhone 15 הוא"},
      {"Latin only", "plain (text) 1-2, 3", "plain (text) 1-2, 3"},
      {"Hebrew and Arabic", "مالس םולש", "שלום سلام"},
  };
  // The lines differ in length and direction, so state left over from an earlier one would show up
  // in a later row.
  TextBidi bidi; // one object for all lines, as a page uses it
  for (const Case &c : cases) {
    std::vector<Unicode> u = decode(c.drawn);
    bidi.reorder(u.data(), (int)u.size());
    EXPECT_EQ(encode(u), c.read) << c.what;
  }
}

// A glyph's characters with letters of both directions are kept with their
// right-to-left runs reversed, so that the line's reordering gives them back.
TEST(TextBidi, RightToLeftRunsAreReversedInPlace) {
  // A run reaches from its first right-to-left letter to its last, with the neutrals in between,
  // so the comma and space move along with the three Hebrew letters in the second row. Digits
  // split the text into two runs that are reversed separately and keep their places. A vowel mark
  // lies inside the run and does not end it.
  struct Case {
    const char *what;
    std::string in, out;
  } cases[] = {
      {"a word and a Latin letter", "אב j", "בא j"},
      {"the neutrals between letters go with them", "a אב, ג b", "a ג ,בא b"},
      {"trailing neutrals stay", "אב. x", "בא. x"},
      {"a number ends a run", "אב 12 גד", "בא 12 דג"},
      {"marks go with their letters", "حَب x", "بَح x"},
      {"Latin only", "abc 12", "abc 12"},
      {"Hebrew only", "שלום", "םולש"},
      {"nothing", "", ""},
  };
  for (const Case &c : cases) {
    std::vector<Unicode> u = decode(c.in);
    // For the empty row data() may be null, so a count of 0 has to return without touching the
    // pointer.
    TextBidi::reverseRightToLeftRuns(u.data(), (int)u.size());
    EXPECT_EQ(encode(u), c.out) << c.what;
  }
}

// Right-to-left letters are weighed against the letters of the line, and exactly three tenths is
// enough for level 1. Spaces are left out of the count: 7 Latin and 3 Hebrew letters make 3 of 10,
// while counting the space would make it 3 of 11 and level 0. A line without letters gets level 0.
TEST(TextBidi, LineLevelFollowsTheLettersOfTheLine) {
  struct Case {
    std::string text;
    int level;
  } cases[] = {
      {"abc", 0},         {"םולש", 1},         {"123 !", 0},
      {"abcdefg אבג", 1}, {"abcdefgh אבג", 0}, // three in ten: 3 of 10, 3 of 11
  };
  for (const Case &c : cases) {
    std::vector<Unicode> u = decode(c.text);
    EXPECT_EQ(TextBidi::lineLevel(u.data(), (int)u.size()), c.level) << c.text;
  }
}

} // namespace
