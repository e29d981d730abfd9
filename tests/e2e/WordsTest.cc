// Word correctness through the real program: PDFs made by reportlab and by
// groff with ghostscript (tests/data/words, commands in its README) show known
// texts in two columns, rotated, through three encodings with accented
// letters, with kerning and spacing, with superscripts and at tiny sizes;
// every word must come out whole, in the order the layout rules give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>
#include "TestUtil.h"

namespace {

const std::string dataDir = std::string(QUARLOW_SOURCE_DIR) + "/tests/data/words/";

const std::string hintLine =
    "Some characters could not be represented in the chosen character set; -utf8 writes them\n";

// hinted: the set lacks characters of the document, which is said once.
std::string convertWords(const std::string &pdf, const std::vector<std::string> &opts = {},
                         bool hinted = false) {
  std::vector<std::string> args = opts;
  args.push_back(dataDir + pdf);
  args.push_back("-");
  RunResult r = runQuarlow(args);
  EXPECT_EQ(r.status, 0) << pdf << ": " << r.err;
  EXPECT_FALSE(r.signaled) << pdf;
  EXPECT_EQ(r.err, hinted ? hintLine : "") << pdf;
  return r.out;
}

// Words separated by ASCII white space (so a 0xA0 byte stays inside a word).
std::vector<std::string> words(const std::string &s) {
  std::vector<std::string> out;
  std::string w;
  for (char c : s) {
    if (c == ' ' || c == '\n' || c == '\f' || c == '\t') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

std::vector<std::string> lines(const std::string &s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);)
    out.push_back(l);
  return out;
}

// Lines that hold more than spaces.
std::vector<std::string> textLines(const std::string &s) {
  std::vector<std::string> out;
  for (const std::string &l : lines(s)) {
    if (l.find_first_not_of(" \f") != std::string::npos) out.push_back(l);
  }
  return out;
}

std::vector<std::string> sourceLines(const std::string &name) {
  return lines(readWholeFile(dataDir + name));
}

// UTF-8 text of U+0000 to U+00FF as Latin-1 bytes.
std::string latin1(const std::string &utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = utf8[i];
    if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      out += (char)(((c & 0x03) << 6) | (utf8[++i] & 0x3F));
    } else {
      out += (char)c;
    }
  }
  return out;
}

TEST(Words, TwoColumnsReadAcrossInReadingOrderAndDownInRawOrder) {
  std::vector<std::string> src = sourceLines("columns.txt");
  auto cut = std::find(src.begin(), src.end(), "----");
  ASSERT_NE(cut, src.end());
  std::vector<std::string> left(src.begin(), cut), right(cut + 1, src.end());
  ASSERT_EQ(left.size(), right.size());

  // Reading order: the two strings of each row share a line; the right column
  // starts 4 columns after the longest left string.
  size_t col = 0;
  for (const std::string &l : left)
    col = std::max(col, l.size() + 4);
  std::string expected;
  for (size_t i = 0; i < left.size(); ++i)
    expected += left[i] + std::string(col - left[i].size(), ' ') + right[i] + "\n";
  EXPECT_EQ(convertWords("columns.pdf"), expected + "\n\f\n\n");

  // Content order: the left column, then the right one, one string a line.
  std::string raw;
  for (const std::string &l : left)
    raw += l + "\n";
  for (const std::string &r : right)
    raw += r + "\n";
  EXPECT_EQ(convertWords("columns.pdf", {"-raw"}), raw + "\n\f\n\n");
}

TEST(Words, RotatedTextMatricesKeepTheirWords) {
  std::vector<std::string> src = sourceLines("rotated.txt");
  ASSERT_EQ(src.size(), 5u);
  for (const char *mode : {"", "-raw"}) {
    std::vector<std::string> opts;
    if (*mode) opts.push_back(mode);
    std::string out = convertWords("rotated.pdf", opts);
    EXPECT_EQ(words(out), words(readWholeFile(dataDir + "rotated.txt"))) << mode << "\n" << out;
    // Each line stays one run of text: 30 degrees on two lines (the second
    // one column in, where its first glyph lies), the upside-down line in
    // the order its glyphs were shown. The two 90-degree lines are two lines
    // of their direction, after the page's upright text; content order
    // writes them side by side.
    std::vector<std::string> got = textLines(out);
    if (*mode) {
      ASSERT_EQ(got.size(), 4u) << out;
      EXPECT_EQ(got[2], src[2] + "    " + src[3]);
      EXPECT_EQ(got[3], src[4]);
    } else {
      ASSERT_EQ(got.size(), 5u) << out;
      EXPECT_EQ(got[2], src[2]);
      EXPECT_EQ(got[3], src[3]);
      EXPECT_EQ(got[4], src[4]);
    }
    EXPECT_EQ(got[0], src[0]);
    EXPECT_EQ(got[1], std::string(*mode ? "" : " ") + src[1]);
  }
}

TEST(Words, AccentedLettersThroughEachEncodingAndCharacterSet) {
  // Lines: WinAnsi (two), WinAnsi punctuation, MacRoman (two), Differences
  // with Latin-1 letters, Differences with Central European letters. Every
  // set lacks some of them, and says so once.
  const std::string l1 = "Caf\xE9 na\xEFve \xC6r\xF8sk\xF8"
                         "bing \xC5ngstr\xF6m";
  const std::string l2 = "M\xFCller Stra\xDF"
                         "e fa\xE7"
                         "ade se\xF1or d\xE9j\xE0 oeuvre";
  const struct {
    const char *opt;
    std::vector<std::string> lines;
  } cases[] = {
      {"",
       {l1, l2,
        "\"quoted\" it's 1\xAD"
        "2 wait-no... \xA9 \xBD",
        l1, l2,
        "K\xE4se Caf\xE9 \xD8l gar\xE7on \xE5r ma\xF1"
        "ana Gr\xFC\xDF \xDC"
        "ber",
        "L\xF3"
        "d  Dvo \xE1k Skoda  \xF3lw v z Gy r"}},
      // Letters without an ASCII form lose their accents; the rest are spaces.
      {"-ascii7",
       {"Cafe naive AEroskobing Angstrom", "Muller Stra e facade senor deja oeuvre",
        "\"quoted\" it's 1-2 wait-no...    ", "Cafe naive AEroskobing Angstrom",
        "Muller Stra e facade senor deja oeuvre", "Kase Cafe Ol garcon ar manana Gru  Uber",
        "Lod  Dvo ak Skoda  olw v z Gy r"}},
      // Latin-2 has no i-dieresis, AE, o-slash, A-ring, n-tilde, a-grave,
      // oe or the two signs, but every Central European letter.
      {"-latin2",
       {"Caf\xE9 na ve  r sk bing  ngstr\xF6m",
        "M\xFCller Stra\xDF"
        "e fa\xE7"
        "ade se or d\xE9j   uvre",
        "\"quoted\" it's 1\xAD"
        "2 wait-no...    ",
        "Caf\xE9 na ve  r sk bing  ngstr\xF6m",
        "M\xFCller Stra\xDF"
        "e fa\xE7"
        "ade se or d\xE9j   uvre",
        "K\xE4se Caf\xE9  l gar\xE7on  r ma ana Gr\xFC\xDF \xDC"
        "ber",
        "\xA3\xF3"
        "d\xBC Dvo\xF8\xE1k \xA9koda \xBF\xF3\xB3w v\xF9z Gy\xF5r"}},
      // Latin-5 is Latin-1 with the Turkish letters in place of Eth, Thorn
      // and the y-acutes.
      {"-latin5",
       {l1, l2,
        "\"quoted\" it's 1\xAD"
        "2 wait-no... \xA9 \xBD",
        l1, l2,
        "K\xE4se Caf\xE9 \xD8l gar\xE7on \xE5r ma\xF1"
        "ana Gr\xFC\xDF \xDC"
        "ber",
        "L\xF3"
        "d  Dvo \xE1k Skoda  \xF3lw v z Gy r"}},
  };
  for (auto &c : cases) {
    std::vector<std::string> opts;
    if (*c.opt) opts.push_back(c.opt);
    std::string out = convertWords("latin.pdf", opts, true);
    EXPECT_EQ(textLines(out), c.lines) << c.opt << "\n" << out;
  }
}

TEST(Words, KerningAndSpacingDoNotSplitWords) {
  const std::vector<std::string> expected = {
      "Waves break on Tower Rock",
      "loose tracking stays whole",
      // The space glyph and the wide kern after it both leave a gap.
      "word  gap AVATAR flying",
      "spaced words with char spacing",
      "International trade rules",
      // In content order a kern of 0.12 em stays inside the word, 0.14 em
      // (more than a tenth of the string height) splits it.
      "wholeword sp lit",
      // The device leaves character spacing out of each glyph's extent, so
      // 1.4 points stay inside the word and 1.5 (past 0.1 of the string
      // height of 14.3) part every letter.
      "close  a p a r t",
  };
  EXPECT_EQ(textLines(convertWords("kerning.pdf", {"-raw"})), expected);
  // Laid out, gaps within one font part words only past 0.15 em (0.115 of
  // the height): both stay whole.
  std::vector<std::string> laidOut = expected;
  laidOut[5] = "wholeword split";
  laidOut[6] = "close apart";
  EXPECT_EQ(textLines(convertWords("kerning.pdf")), laidOut);
}

TEST(Words, SuperscriptsAndSubscriptsJoinTheirWords) {
  const std::vector<std::string> expected = {
      "Einstein wrote E = mc2 in nineteen oh five",
      "Water is H2O at room temperature",
      "as shown earlier3 the results hold",
      "the xn+1 term and 10-6 metres",
  };
  EXPECT_EQ(textLines(convertWords("scripts.pdf")), expected);
  EXPECT_EQ(textLines(convertWords("scripts.pdf", {"-raw"})), expected);
}

TEST(Words, TinySizesKeepEveryWord) {
  std::vector<std::string> src = sourceLines("small.txt");
  EXPECT_EQ(textLines(convertWords("small.pdf")), src);
  EXPECT_EQ(textLines(convertWords("small.pdf", {"-raw"})), src);
}

TEST(Words, LandscapeTwoColumnPages) {
  std::vector<std::string> src = sourceLines("enscript-landscape.txt");
  ASSERT_EQ(src.size(), 140u);
  EXPECT_EQ(textLines(convertWords("enscript-landscape.pdf", {"-raw"})), src);

  // Reading order: each row holds a line of the left column, 4 or more
  // spaces, and the line of the right column; per page the left column's
  // lines come first in the source, then the right column's.
  std::string out = convertWords("enscript-landscape.pdf");
  std::vector<std::string> got;
  size_t page = 0;
  for (size_t end; (end = out.find('\f', page)) != std::string::npos; page = end + 1) {
    std::vector<std::string> leftCol, rightCol;
    for (const std::string &l : textLines(out.substr(page, end - page))) {
      size_t gap = l.find("    ");
      leftCol.push_back(l.substr(0, gap));
      if (gap != std::string::npos) rightCol.push_back(l.substr(l.find_first_not_of(' ', gap)));
    }
    got.insert(got.end(), leftCol.begin(), leftCol.end());
    got.insert(got.end(), rightCol.begin(), rightCol.end());
  }
  EXPECT_EQ(got, src) << out;
}

// The source words of the ms file with requests and groff escapes (\u \d
// \sN) removed, in Latin-1.
std::vector<std::string> msWords(const std::string &name) {
  std::string text;
  for (const std::string &l : sourceLines(name)) {
    if (!l.empty() && l[0] == '.') continue;
    for (size_t i = 0; i < l.size(); ++i) {
      if (l[i] == '\\' && i + 1 < l.size() && (l[i + 1] == 'u' || l[i + 1] == 'd')) {
        ++i;
      } else if (l[i] == '\\' && i + 1 < l.size() && l[i + 1] == 's') {
        // \s+N or \s-N (one digit) or \sNN
        i += 2;
        int digits = 2;
        if (i < l.size() && (l[i] == '+' || l[i] == '-')) {
          ++i;
          digits = 1;
        }
        while (digits-- > 0 && i < l.size() && isdigit((unsigned char)l[i]))
          ++i;
        --i;
      } else {
        text += l[i];
      }
    }
    text += '\n';
  }
  return words(latin1(text));
}

TEST(Words, GhostscriptTwoColumnsWithAccents) {
  std::vector<std::string> src = msWords("groff-columns.ms");
  ASSERT_GT(src.size(), 150u);
  ASSERT_NE(std::find(src.begin(), src.end(), "m2"), src.end());
  ASSERT_NE(std::find(src.begin(), src.end(), "10-2"), src.end());

  // Content order gives the source words (and the second page's number).
  std::string raw = convertWords("groff-columns.pdf", {"-raw"});
  std::vector<std::string> got = words(raw);
  got.erase(std::remove(got.begin(), got.end(), "-2-"), got.end());
  EXPECT_EQ(got, src) << raw;
  EXPECT_EQ(raw, readWholeFile(dataDir + "groff-columns.expected.raw.txt"));

  // Reading order puts the rows of the two columns side by side: the same
  // words, each column's in order.
  std::string out = convertWords("groff-columns.pdf");
  EXPECT_EQ(out, readWholeFile(dataDir + "groff-columns.expected.txt"));
  std::vector<std::string> sorted = words(out), srcSorted = src;
  sorted.erase(std::remove(sorted.begin(), sorted.end(), "-2-"), sorted.end());
  std::sort(sorted.begin(), sorted.end());
  std::sort(srcSorted.begin(), srcSorted.end());
  EXPECT_EQ(sorted, srcSorted);

  // The compact programs' Differences names reach the other sets too.
  std::string ascii = convertWords("groff-columns.pdf", {"-ascii7", "-raw"}, true);
  for (const char *w : {"AEroskobing", "smorrebrod", "Anne Muller", "Senor Garcia", "Malaga",
                        "deja vu", "facade", "naive", "cafe"})
    EXPECT_NE(ascii.find(w), std::string::npos) << w << "\n" << ascii;
}

} // namespace
