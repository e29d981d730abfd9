// Right-to-left text through the real program: lines that cairo (pango with
// DejaVu) and reportlab drew (tests/data/bidi, commands in its README) come
// out in the order they are read with -utf8, and pages written here show the
// edges: glyphs drawn one at a time leftwards with overlapping boxes, a
// glyph of several letters, columns and indentation, content order, and the
// 8-bit sets, which are written as they always were.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "PdfWriter.h"
#include "TestUtil.h"

namespace {

const std::string bidiDir = std::string(QUARLOW_SOURCE_DIR) + "/tests/data/bidi/";
const std::string pageEnd = "\n\f\n\n";

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

RunResult run(const std::vector<std::string> &args) {
  RunResult r = runQuarlow(args);
  EXPECT_FALSE(r.signaled) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  return r;
}

TEST(Bidi, RealFixturesReadInLogicalOrder) {
  const std::string cairoText = "שלום עולם\n"
                                "מחיר iPhone 15 הוא 999 ש״ח\n"
                                "The word שלום means peace\n"
                                "مرحبا بالعالم\n"
                                "السعر 12.5 دينار\n"
                                "حَبِيبِي\n"
                                "שָׁלוֹם עוֹלָם\n"
                                "كتاب (جديد) 2024\n";
  struct Case {
    const char *file;
    std::vector<std::string> opts;
    std::string text;
  } cases[] = {
      {"cairo-bidi.pdf", {"-utf8"}, cairoText + pageEnd},
      {"cairo-bidi.pdf", {"-utf8", "-raw"}, cairoText + pageEnd},
      {"reportlab-bidi.pdf", {"-utf8"}, "שלום עולם\n\nHello\n" + pageEnd},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = c.opts;
    args.push_back("-q");
    args.push_back(bidiDir + c.file);
    args.push_back("-");
    EXPECT_EQ(run(args).out, c.text) << c.file;
  }
}

// A font of 600-unit glyphs whose codes A-E are the Hebrew letters alef to
// he, F the two letters vav and zayin, G the word alef bet, a space and j
// (a word given with the first letter of its transliteration), a-z Latin
// and 1-3 digits.
std::string hebrewPdf(const std::string &content) {
  PdfWriter w;
  std::string map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                    "/CMapName /Test-UCS def /CMapType 2 def\n"
                    "1 begincodespacerange <00> <FF> endcodespacerange\n"
                    "2 beginbfchar <46> <05D505D6> <47> <05D005D10020006A> endbfchar\n"
                    "4 beginbfrange <41> <45> <05D0> <61> <7A> <0061> <31> <33> <0031>\n"
                    "<20> <20> <0020> endbfrange\n"
                    "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  int cmap = w.addStream("", map);
  std::string widths;
  for (int i = 0; i < 256; ++i)
    widths += " 600";
  int font = w.add("<< /Type /Font /Subtype /TrueType /BaseFont /Test /FirstChar 0 /LastChar 255 "
                   "/Widths [" +
                   widths + "] /ToUnicode " + ref(cmap) + " >>");
  addDocument(w, {content}, "<< /Font << /F1 " + ref(font) + " >> >>");
  return w.build();
}

TEST(Bidi, DrawnLinesOfTheTestFont) {
  // Glyphs 7.2 wide at 12 points; each TJ element below draws one glyph and
  // moves back over it and the next (a little more: the boxes overlap).
  struct Case {
    const char *what;
    std::string content;
    std::vector<std::string> opts;
    std::string text;
  } cases[] = {
      {"one string in visual order", "BT /F1 12 Tf 72 700 Td (CBA) Tj ET", {"-utf8"}, "אבג"},
      {"glyphs drawn leftwards, overlapping",
       "BT /F1 12 Tf 172 700 Td [(A) 1210 (B) 1210 (C) 1210 ( ) 1210 (D)] TJ ET",
       {"-utf8"},
       "אבג ד"},
      {"the same in content order",
       "BT /F1 12 Tf 172 700 Td [(A) 1210 (B) 1210 (C) 1210 ( ) 1210 (D)] TJ ET",
       {"-utf8", "-raw"},
       "אבג ד"},
      {"a glyph of two letters keeps them in order",
       "BT /F1 12 Tf 72 700 Td (AFB) Tj ET",
       {"-utf8"},
       "בוזא"},
      {"a glyph of a word and a Latin letter keeps the word in order",
       "BT /F1 12 Tf 72 700 Td (Gxy) Tj ET",
       {"-utf8"},
       "jxy אב"},
      {"Latin and digits inside",
       "BT /F1 12 Tf 72 700 Td (B 123 xyz A) Tj ET",
       {"-utf8"},
       "א xyz 123 ב"},
      // Indentation stays in front; the gap between columns moves with
      // its run.
      {"columns and indentation",
       "BT /F1 12 Tf 144 700 Td (BA) Tj 150 0 Td (DC) Tj -222 -14 Td (x) Tj ET",
       {"-utf8"},
       "     גד    אב\nx"},
      {"a Latin line is untouched", "BT /F1 12 Tf 72 700 Td (abc 12) Tj ET", {"-utf8"}, "abc 12"},
      {"Latin-1 writes the line as drawn", "BT /F1 12 Tf 72 700 Td (B x1 A) Tj ET", {}, "  x1  "},
  };
  for (const Case &c : cases) {
    TempDir dir;
    std::vector<std::string> args = c.opts;
    args.push_back("-q");
    args.push_back(dir.write("in.pdf", hebrewPdf(c.content)));
    args.push_back("-");
    EXPECT_EQ(run(args).out, c.text + "\n" + pageEnd) << c.what;
  }
}

} // namespace
