// What a reader sees on the page, through the real program: text outside the
// visible box is dropped (and kept with -nocrop), glyphs drawn twice come out
// once, strings whose end spaces overlap stay on their line, small indices
// stay on the line of their letters, and text turned on the page is read in
// its own direction.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "PdfWriter.h"
#include "TestUtil.h"
#include "document/OptionalContent.h"
#include "text/TextOutputDev.h"

namespace {

const std::string pageEnd = "\n\f\n\n";

// A font of fixed 1000-unit glyphs: at size 10 every glyph is 10 points wide.
std::string monoFont() {
  std::string widths;
  for (int i = 32; i <= 126; ++i)
    widths += " 1000";
  return "<< /Type /Font /Subtype /Type1 /BaseFont /TestMono /FirstChar 32 /LastChar 126 "
         "/Widths [" +
         widths + "] >>";
}

// One page per content stream, the mono font as /F1, pageExtra in each page.
std::string monoPdf(const std::vector<std::string> &contents, const std::string &pageExtra = "") {
  PdfWriter w;
  int font = w.add(monoFont());
  addDocument(w, contents, "<< /Font << /F1 " + std::to_string(font) + " 0 R >> >>", pageExtra);
  return w.build();
}

std::string convert(const std::string &pdf, const std::vector<std::string> &opts = {}) {
  TempDir dir;
  std::vector<std::string> args = opts;
  args.push_back(dir.write("in.pdf", pdf));
  args.push_back(dir.file("out.txt"));
  RunResult r = runQuarlow(args);
  EXPECT_FALSE(r.signaled) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  return readWholeFile(dir.file("out.txt"));
}

// Text shown at user-space (x, y) in the mono font at size 10.
std::string at(double x, double y, const std::string &s, const std::string &before = "") {
  return "BT /F1 10 Tf " + before + " " + std::to_string(x) + " " + std::to_string(y) + " Td (" +
         s + ") Tj ET\n";
}

// A glyph is kept when its centre (half its advance, a third of an em up) is
// inside the crop box clipped to the media box (612 x 792). Each case writes
// "in" well inside and the probe at (x, y).
TEST(VisibleText, GlyphsWhoseCentreIsOutsideTheCropBoxAreDropped) {
  struct Case {
    const char *box; // page entries
    double x, y;
    bool kept;
  } cases[] = {
      {"", 300, 400, true},
      {"", 300, 800, false},                               // above the media box
      {"", -4, 400, true},                                 // centre at x 1
      {"", -6, 400, false},                                // centre at x -1
      {"", 300, -3, true},                                 // centre at y 0.33
      {"", 300, -4, false},                                // centre at y -0.67
      {"/CropBox [100 100 500 700]", 300, 400, true},      // inside
      {"/CropBox [100 100 500 700]", 300, 710, false},     // above the crop box
      {"/CropBox [100 100 500 700]", 96, 400, true},       // centre at x 101
      {"/CropBox [100 100 500 700]", 94, 400, false},      // centre at x 99
      {"/CropBox [100 700 500 100]", 300, 710, false},     // corners in the other order
      {"/CropBox [100 100 900 900]", 300, 795, false},     // beyond the media box
      {"/CropBox [1000 1000 1200 1200]", 300, 400, true},  // no overlap: the media box
      {"/CropBox [1000 1000 1200 1200]", 300, 800, false}, //
      {"/CropBox [100 100 500 700] /Rotate 90", 300, 710, false},
      {"/CropBox [100 100 500 700] /Rotate 90", 300, 690, true},
  };
  for (const Case &c : cases) {
    std::string page = at(150, 300, "in") + at(c.x, c.y, "P");
    std::string pdf = monoPdf({page}, c.box);
    std::string out = convert(pdf);
    EXPECT_EQ(out.find('P') != std::string::npos, c.kept) << c.box << " " << c.x << " " << c.y;
    EXPECT_NE(out.find("in"), std::string::npos) << c.box;
    // -raw drops the same; -nocrop keeps everything.
    out = convert(pdf, {"-raw"});
    EXPECT_EQ(out.find('P') != std::string::npos, c.kept) << c.box << " raw";
    out = convert(pdf, {"-nocrop"});
    EXPECT_NE(out.find('P'), std::string::npos) << c.box << " -nocrop";
  }
}

TEST(VisibleText, CropKeepsInvisibleTextAndCutsStringsAtTheEdge) {
  // Printer's marks above the page, and a string running off its right edge.
  std::string page =
      at(72, 700, "Heading", "3 Tr") + at(72, 810, "slug line 1/1") + at(560, 600, "ABCDEFGHIJ");
  // "F" starts at 610: its centre is right of 612.
  EXPECT_EQ(convert(monoPdf({page})), "Heading\n\n\n\n\n\n\n\n           ABCDE\n" + pageEnd);
  // Marked text outside the box goes with its glyphs.
  std::string marked =
      at(72, 700, "Heading") + "/Span << /ActualText (mark) >> BDC " + at(72, 810, "xx") + " EMC\n";
  EXPECT_EQ(convert(monoPdf({marked})), "Heading\n" + pageEnd);
  EXPECT_EQ(convert(monoPdf({page}), {"-nocrop"}),
            "slug line 1/1\n\n\n\n\n\n\n\nHeading\n\n\n\n\n\n\n\n"
            "                 ABCDEFGHIJ\n" +
                pageEnd);
}

int count(const std::string &s, char c) {
  int n = 0;
  for (char d : s)
    n += d == c;
  return n;
}

// The second B (10 points wide) is drawn over the first: it is dropped when
// it lies within a quarter of its width, at the same size, in every mode.
TEST(VisibleText, AGlyphDrawnAgainOverTheOneBeforeIsDropped) {
  struct Case {
    const char *show;
    int bs; // B glyphs written
  } cases[] = {
      {"[(B) 1000 (B)] TJ", 1},              // the same place
      {"[(B) 800 (B)] TJ", 1},               // 2 points right
      {"[(B) 1200 (B)] TJ", 1},              // 2 points left
      {"[(B) 700 (B)] TJ", 2},               // 3 points right
      {"(B) Tj 0 2 Td (B) Tj", 1},           // 2 points up
      {"(B) Tj 0 3 Td (B) Tj", 2},           // 3 points up
      {"(B) Tj 2 Tr (B) Tj", 2},             // beside it
      {"(B) Tj 0 0 Td 2 Tr (B) Tj", 1},      // stroked over the fill
      {"(B) Tj /F1 11 Tf 0 0 Td (B) Tj", 2}, // another size
      {"[(BA) 2000 (B)] TJ", 2},             // over an earlier glyph only
      {"(BB) Tj", 2},                        // side by side
      {"-5 Tc (BB) Tj", 2},                  // half overlapping
      {"-9 Tc (BB) Tj", 1},                  // almost on top
      {"0 Tz (BB) Tj", 2},                   // no width
      {"(B) Tj ET BT /F1 10 Tf 72 700 Td (B) Tj", 1},
  };
  for (const Case &c : cases) {
    std::string pdf = monoPdf({"BT /F1 10 Tf 72 700 Td " + std::string(c.show) + " ET"});
    EXPECT_EQ(count(convert(pdf), 'B'), c.bs) << c.show;
    EXPECT_EQ(count(convert(pdf, {"-raw"}), 'B'), c.bs) << c.show << " raw";
  }
  // Fake bold: every glyph drawn twice, the second a third of a point right.
  std::string bold = "BT /F1 10 Tf 72 700 Td [(B) 967 (B) (o) 967 (o) (l) 967 (l) (d) 967 (d)] TJ "
                     "ET";
  EXPECT_EQ(convert(monoPdf({bold})), "Bold\n" + pageEnd);
}

// A label drawn a glyph at a time twice, the first pass a little aside (a
// halo or shadow): in reading order each glyph's copy would interleave with
// it ("MMaapp"), so a glyph within a sixth of the line's height of the same
// glyph, less than half its width across, is dropped. Content order keeps
// both passes; a copy further off, a whole string drawn again and another
// letter at the same place stay.
TEST(VisibleText, AGlyphByGlyphShadowComesOutOnce) {
  auto pass = [](const std::string &word, double x, double y) {
    std::string c;
    for (size_t i = 0; i < word.size(); ++i)
      c += at(x + 10 * (double)i, y, word.substr(i, 1));
    return c;
  };
  struct Case {
    const char *what;
    std::string page;
    int copies; // of each glyph written
  } cases[] = {
      {"a shadow down and right", pass("Map", 72.9, 699.1) + pass("Map", 72, 700), 1},
      {"a halo up and left", pass("Map", 71, 701) + pass("Map", 72, 700), 1},
      {"the copy after the text", pass("Map", 72, 700) + pass("Map", 73, 698), 1},
      {"a copy further down", pass("Map", 72, 697) + pass("Map", 72, 700), 2},
      {"a copy further right", pass("Map", 77, 700) + pass("Map", 72, 700), 2},
      {"another size", pass("Map", 72, 700) + "BT /F1 11 Tf 72.5 699.5 Td (M) Tj ET\n", 2},
      {"a string drawn again", at(73, 699, "Map") + at(72, 700, "Map"), 2},
  };
  for (const Case &c : cases) {
    std::string text = convert(monoPdf({c.page}));
    EXPECT_EQ(count(text, 'M'), c.copies) << c.what << "\n" << text;
    if (c.copies == 1) {
      EXPECT_EQ(text, "Map\n" + pageEnd) << c.what;
    }
  }
  // Another letter at the same place stays; content order keeps both passes.
  EXPECT_EQ(convert(monoPdf({at(72, 700, "M") + at(72.5, 699.5, "W")})), "M\nW\n" + pageEnd);
  // So does one whose character has the same low bits (U+0061, U+0021).
  EXPECT_EQ(convert(monoPdf({at(72, 700, "a") + at(72.5, 699.5, "!")})), "a\n!\n" + pageEnd);
  EXPECT_EQ(count(convert(monoPdf({cases[0].page}), {"-raw"}), 'M'), 2);
  // Copies are looked for among the last TextPage::maxShadowGlyphs glyphs:
  // a label that long comes out once, a longer one twice.
  std::string label(TextPage::maxShadowGlyphs, 'M');
  EXPECT_EQ(count(convert(monoPdf({pass(label, 0.9, 699.1) + pass(label, 0, 700)},
                                  "/MediaBox [0 0 700 792]")),
                  'M'),
            TextPage::maxShadowGlyphs);
  label += "M";
  EXPECT_EQ(count(convert(monoPdf({pass(label, 0.9, 699.1) + pass(label, 0, 700)},
                                  "/MediaBox [0 0 700 792]")),
                  'M'),
            2 * (TextPage::maxShadowGlyphs + 1));
}

// "Hello " with 30 Tw: the letters end at 122, the space at 162. A string
// that starts inside that space joins the line, drawn before or after it.
TEST(VisibleText, SpacesAtAStringsEndsDoNotPlaceIt) {
  std::string hello = "BT /F1 10 Tf 30 Tw 72 700 Td (Hello ) Tj ET\n";
  struct Case {
    std::string page, text;
  } cases[] = {
      {hello + at(130, 700, "world"), "Hello world"},
      {at(130, 700, "world") + hello, "Hello world"},
      {hello + at(122, 700, "world"), "Hello world"},
      // Leading spaces reaching back into "Hello" (ending at 122).
      {at(72, 700, "Hello") + at(110, 700, "  world"), "Hello  world"},
      {at(110, 700, "  world") + at(72, 700, "Hello"), "Hello  world"},
      // Letters that overlap still start a line of their own.
      {hello + at(115, 700, "world"), "Hello \n  world"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(convert(monoPdf({c.page})), c.text + "\n" + pageEnd) << c.page;
  }
  // Content order writes the strings as they come, as before.
  EXPECT_EQ(convert(monoPdf({cases[0].page}), {"-raw"}), "Hello \nworld\n" + pageEnd);
  // A staircase of words each with a wide trailing space: one line.
  std::string stairs = "BT /F1 10 Tf 50 Tw 72 700 Td (one ) Tj ET\n"
                       "BT /F1 10 Tf 50 Tw 104 700 Td (two ) Tj ET\n"
                       "BT /F1 10 Tf 50 Tw 136 700 Td (six ) Tj ET\n";
  EXPECT_EQ(convert(monoPdf({stairs})), "one two six \n" + pageEnd);
  // A string of spaces only (glyphs without characters) drawn over a line
  // does not break it.
  std::string blank = at(72, 700, "Hello world") + at(100, 697, "   ") + at(182, 700, "!");
  EXPECT_EQ(convert(monoPdf({blank})), "Hello world!\n" + pageEnd);
  // Nor does one drawn a little under the first piece of a title, with a
  // small label below that lies within the space's height but not the
  // title's.
  std::string title = "BT /F1 14 Tf 100 700 Td [(Nonr)(esident)] TJ ET\n"
                      "BT /F1 14 Tf 100 698.6 Td ( ) Tj ET\n"
                      "BT /F1 7 Tf 0 692.3 Td (Form) Tj ET\n";
  EXPECT_EQ(convert(monoPdf({title})), "        Nonresident\nForm\n" + pageEnd);
  // One drawn on a narrow letter adds no space after it; content order
  // writes it as drawn.
  std::string letter = "BT /F1 10 Tf 40 Tz 72 700 Td (Y) Tj ET\n"
                       "BT /F1 10 Tf 40 Tz 72 699.1 Td ( ) Tj ET\n"
                       "BT /F1 10 Tf 40 Tz 76 700 Td (es) Tj ET\n";
  EXPECT_EQ(convert(monoPdf({letter})), "Yes\n" + pageEnd);
  EXPECT_EQ(convert(monoPdf({letter}), {"-raw"}), "Y es\n" + pageEnd);
}

// A glyph smaller than the line's text whose height lies within the line's
// belongs to it, whatever order the content draws them in.
TEST(VisibleText, SubAndSuperscriptsStayOnTheirLine) {
  // Baseline 700, size 10; an index of size 7 lowered by 2, an index of it
  // of size 5 lowered by 3.5, a superscript of size 7 raised by 3.5.
  std::string u = at(72, 700, "Let U"), j = at(122, 698, "j", "/F1 7 Tf"),
              one = at(129, 696.5, "1", "/F1 5 Tf"), rest = at(134, 700, " is open");
  std::string x = at(72, 700, "x"), two = at(82, 703.5, "2", "/F1 7 Tf"), plus = at(89, 700, "+ y");
  struct Case {
    std::string page, text;
  } cases[] = {
      {u + j + one + rest, "Let Uj1 is open"},
      {rest + one + j + u, "Let Uj1 is open"},
      {two + x + plus, "x2+ y"},
      {x + two + plus, "x2+ y"},
      {plus + two + x, "x2+ y"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(convert(monoPdf({c.page})), c.text + "\n" + pageEnd) << c.page;
  }
  // An index drawn right after its letter follows it even where the row
  // it is on is set a little above the next line (cases of a formula).
  auto small = [](double x, double y, const std::string &s) { return at(x, y, s, "/F1 7 Tf"); };
  std::string row1 = at(150, 707, "g") + small(160, 705, "1") + at(167, 707, "\\(2t\\) if t < 1");
  std::string row2 = at(150, 693, "g") + small(160, 691, "2") + at(167, 693, "\\(2t\\) else");
  std::string lhs = at(72, 700, "g\\(t\\) =");
  for (const std::string &page : {row1 + lhs + row2, lhs + row1 + row2}) {
    std::string out = convert(monoPdf({page}));
    EXPECT_NE(out.find("g1(2t) if t < 1"), std::string::npos) << out;
    EXPECT_NE(out.find("g2(2t) else"), std::string::npos) << out;
  }
  // Small text whose middle lies below the line is a line of its own.
  std::string below = at(72, 700, "Large") + at(72, 691, "small", "/F1 5 Tf");
  EXPECT_EQ(convert(monoPdf({below})), "Large\nsmall\n" + pageEnd);
}

// Two columns whose baselines are offset by about half a line: a word of
// the left column in two fonts (a small-capital name) stays in one piece on
// its line, whichever column is drawn first, rather than going down in a
// staircase under the right column's line.
TEST(VisibleText, ALineInTwoFontsIsNotCutByTheNextColumn) {
  auto caps = [](double x, double y, const std::string &s) { return at(x, y, s, "/F1 9 Tf"); };
  std::string left = at(72, 700, "either F") + caps(152, 700, "ORCESSTACK") + at(242, 700, " or") +
                     at(72, 688, "next line");
  std::string right = at(300, 706, "Figure 11.") + at(300, 694, "preter and");
  for (const std::string &page : {left + right, right + left}) {
    std::string out = convert(monoPdf({page}));
    EXPECT_NE(out.find("either FORCESSTACK or"), std::string::npos) << out;
    EXPECT_NE(out.find("next line"), std::string::npos) << out;
    EXPECT_NE(out.find("Figure 11."), std::string::npos) << out;
  }
  // A letter's index still goes by where it starts, between the letter and
  // what goes on from it.
  std::string x = at(72, 700, "x"), plus = at(86, 700, "+ y"), two = at(82, 703.5, "2", "/F1 7 Tf");
  EXPECT_EQ(convert(monoPdf({x + plus + two})), "x2+ y\n" + pageEnd);
}

// Strings of spaces only that stand apart from the text (glyphs without
// characters of a brace or a big operator drawn under or over a formula)
// neither break its lines nor take its indices; spaces between the words of
// a line stay where they are.
TEST(VisibleText, SpacesApartFromTheTextDoNotBreakItsLines) {
  auto small = [](double x, double y, const std::string &s) { return at(x, y, s, "/F1 7 Tf"); };
  std::string under = at(72, 700, "\\(B n U") + small(132, 698, "1") + at(139, 700, "\\)") +
                      at(72, 693, "  ") + at(149, 700, " u \\(B n U") + small(239, 698, "2") +
                      at(246, 700, "\\)") + at(159, 693, "  ") + at(256, 700, " is bad.");
  std::string index =
      at(72, 700, "\\(A n A") + small(132, 698, "1") + at(139, 700, "\\)") + at(72, 693, " ");
  std::string word = at(72, 700, "x = \\(A n B\\)") + small(72, 690, "abgesc") +
                     small(114, 690, "hlossen") + at(72, 683, " ");
  std::string across =
      at(72, 700, "a = cos") + at(190, 702, " ", "/F1 7 Tf") + at(180, 700, "  b = sin");
  struct Case {
    std::string page, text;
  } cases[] = {
      {under, "(B n U1) u (B n U2) is bad.\n"},
      {index, "(A n A1)\n"},
      {word, "x = (A n B)\nabgeschlossen\n \n"},
      {across, "a = cos       b = sin\n"},
      {at(72, 700, "l") + at(82, 700, " ") + at(92, 700, "is"), "l is\n"},
      {at(72, 700, "  ") + at(92, 700, "indent"), "  indent\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(convert(monoPdf({c.page})), c.text + pageEnd) << c.page;
  }
}

// An accent drawn as a glyph of its own over the letter after it (a tilde
// or hat over a capital in typeset maths) reaches past that letter's start;
// the line goes on through it, the accent before its letter.
TEST(VisibleText, AnAccentOverALetterKeepsItsLine) {
  struct Case {
    std::string page, text;
  } cases[] = {
      {at(72, 700, "p : ") + at(112, 700, "~") + at(112, 700, "X -> X"), "p : ~X -> X"},
      {at(72, 700, "auf ") + at(112, 700, "^") + at(112, 700, "P wird"), "auf ^P wird"},
      // Skewed to the right of a slanted letter, reaching beyond it.
      {at(72, 700, "p\\(") + at(95, 700, "~") + at(92, 700, "x") + at(102, 700, "0\\) = 1"),
       "p( ~x0) = 1"},
      // A letter over the next string's start is no accent: its own line.
      {at(72, 700, "p : ") + at(115, 700, "v") + at(112, 700, "X -> X"), "p :  v\n    X -> X"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(convert(monoPdf({c.page})), c.text + "\n" + pageEnd) << c.page;
  }
}

// Laid out, a gap within one font parts a word only past 0.15 em: math
// italic letters kerned apart by the first one's italic correction (0.14
// em) stay one word; a thin space between fonts (0.14 em after an operator
// name), a gap of 0.16 em and a word space still part. Content order keeps
// its tenth of the height.
TEST(VisibleText, AKernWithinAFontKeepsTheWord) {
  PdfWriter w;
  int f1 = w.add(monoFont()), f2 = w.add(monoFont());
  std::string fonts =
      "<< /Font << /F1 " + std::to_string(f1) + " 0 R /F2 " + std::to_string(f2) + " 0 R >> >>";
  std::string page = "BT /F1 10 Tf 72 700 Td [(P) -139 (R) -300 (=) -300 (PQ)] TJ ET\n"
                     "BT /F1 10 Tf 72 680 Td (log) Tj /F2 10 Tf [-140 (c) -160 (d)] TJ ET\n";
  addDocument(w, {page}, fonts);
  std::string pdf = w.build();
  EXPECT_EQ(convert(pdf), "PR = PQ\n\nlog c d\n" + pageEnd);
  EXPECT_EQ(convert(pdf, {"-raw"}), "P R = PQ\n\nlog c d\n" + pageEnd);
}

// A label drawn in kerned pieces, turned by the matrix m at (x, y).
std::string turned(const std::string &m, double x, double y) {
  return "BT /F1 10 Tf " + m + " " + std::to_string(x) + " " + std::to_string(y) +
         " Tm [(Ro) -30 (ta) -30 (ted ) -30 (la) -30 (bel)] TJ ET\n";
}

// Each direction's lines are built in its own upright frame and written
// after the page's main direction, one blank line between.
TEST(VisibleText, TurnedTextIsReadInItsOwnDirection) {
  std::string upright = at(72, 700, "Upright text") + at(72, 687, "second line");
  struct Case {
    const char *name;
    std::string page, pageExtra, text;
  } cases[] = {
      {"90", upright + turned("0 1 -1 0", 300, 300), "",
       "Upright text\nsecond line\n\nRotated label"},
      {"180", upright + turned("-1 0 0 -1", 400, 500), "",
       "Upright text\nsecond line\n\nRotated label"},
      {"270", upright + turned("0 -1 1 0", 500, 300), "",
       "Upright text\nsecond line\n\nRotated label"},
      {"two lines",
       turned("0 1 -1 0", 300, 300) + turned("0 1 -1 0", 313, 300) + upright +
           at(72, 674, "and a third line"),
       "", "Upright text\nsecond line\nand a third line\n\nRotated label\nRotated label"},
      // A page turned by /Rotate: its upright text is the turned one.
      {"Rotate 90",
       turned("0 1 -1 0", 300, 100) + turned("0 1 -1 0", 287, 100) + turned("0 1 -1 0", 274, 100) +
           at(72, 700, "margin"),
       "/Rotate 90", "Rotated label\nRotated label\nRotated label\n\nmargin"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(convert(monoPdf({c.page}, c.pageExtra)), c.text + "\n" + pageEnd) << c.name;
  }
  // Content order keeps every string where it comes.
  std::string raw = convert(monoPdf({cases[0].page}), {"-raw"});
  EXPECT_EQ(raw.find("Rotated label"), std::string::npos) << raw;
}

// A document with two layers, A shown and B hidden when it opens (unless
// `config` gives another default configuration), the mono font as /F1 and
// `props` as the page's Properties; "@A" and "@B" in any text stand for the
// layers' references, "@F" for a form drawing "form" at (72, 650) whose
// dictionary has `formExtra`, and `pageExtra` goes into the page.
std::string layersPdf(const std::string &content, const std::string &props,
                      const std::string &config = "/OFF [@B]", const std::string &formExtra = "",
                      const std::vector<std::string> &extraObjects = {},
                      const std::string &pageExtra = "") {
  PdfWriter w;
  int font = w.add(monoFont());
  int a = w.add("<< /Type /OCG /Name (A) >>");
  int b = w.add("<< /Type /OCG /Name (B) >>");
  int form = 0; // after the extra objects, which are numbered from 4
  auto refs = [&](std::string t) {
    for (const char *key : {"@A", "@B", "@F"}) {
      std::string r = std::to_string(key[1] == 'A' ? a : key[1] == 'B' ? b : form) + " 0 R";
      for (size_t i; (i = t.find(key)) != std::string::npos;)
        t.replace(i, 2, r);
    }
    return t;
  };
  for (const std::string &o : extraObjects)
    w.add(refs(o));
  form = w.reserve();
  w.setStream(form,
              refs("/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                   "/Resources << /Font << /F1 " +
                   std::to_string(font) + " 0 R >> >> " + formExtra),
              "BT /F1 10 Tf 72 650 Td (form) Tj ET");
  std::string resources = "<< /Font << /F1 " + std::to_string(font) + " 0 R >> /XObject << /Fm " +
                          std::to_string(form) + " 0 R >> /Properties << " + refs(props) + " >> >>";
  addDocument(w, {refs(content)}, resources, refs(pageExtra),
              refs("/OCProperties << /OCGs [@A @B] /D << " + config + " >> >>"));
  return w.build();
}

// Content in a layer the document hides when it opens is not written, nor
// is a form in one; the text after it starts where the hidden text ended.
TEST(VisibleText, HiddenLayersAreNotWritten) {
  const std::string line = "BT /F1 10 Tf 72 700 Td (one) Tj /OC /P BDC (two) Tj EMC (six) Tj ET\n";
  const std::string shown = "onetwosix", hidden = "one    six";
  struct Case {
    const char *props, *config;
    bool visible;
  } cases[] = {
      {"/P @A", "/OFF [@B]", true},
      {"/P @B", "/OFF [@B]", false},
      {"/P @B", "/BaseState /ON", true},
      {"/P @A", "/BaseState /OFF /ON [@B]", false},
      {"/P @B", "/BaseState /OFF /ON [@B]", true},
      {"/P << /Type /OCMD /OCGs @B >>", "/OFF [@B]", false},
      {"/P << /Type /OCMD /OCGs [@A @B] >>", "/OFF [@B]", true},
      {"/P << /Type /OCMD /OCGs [@A @B] /P /AllOn >>", "/OFF [@B]", false},
      {"/P << /Type /OCMD /OCGs [@A @B] /P /AnyOff >>", "/OFF [@B]", true},
      {"/P << /Type /OCMD /OCGs [@A @B] /P /AllOff >>", "/OFF [@B]", false},
      {"/P << /Type /OCMD /OCGs [@B] /P /AllOff >>", "/OFF [@B]", true},
      {"/P << /Type /OCMD /OCGs [] >>", "/OFF [@B]", true},
      // A visibility expression decides over OCGs and P.
      {"/P << /Type /OCMD /VE [/Not @B] /OCGs @B >>", "/OFF [@B]", true},
      {"/P << /Type /OCMD /VE [/And @A @B] >>", "/OFF [@B]", false},
      {"/P << /Type /OCMD /VE [/Or @A [/And @B]] >>", "/OFF [@B]", true},
      {"/P << /Type /OCMD /VE [/And @A [/Not @A]] >>", "/OFF [@B]", false},
      // What is no group or membership dictionary marks nothing hidden.
      {"/P << /Type /Span >>", "/OFF [@B]", true},
      {"", "/OFF [@B]", true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(convert(layersPdf(line, c.props, c.config)),
              (c.visible ? shown : hidden) + "\n" + pageEnd)
        << c.props << " " << c.config;
  }
  // A membership dictionary by reference (object 4).
  EXPECT_EQ(convert(layersPdf(line, "/P 4 0 R", "/OFF [@B]", "", {"<< /Type /OCMD /OCGs @B >>"})),
            hidden + "\n" + pageEnd);
  // Sections inside a hidden one are hidden, and its EMC ends it.
  std::string nested = "BT /F1 10 Tf 72 700 Td (one) Tj /OC /P BDC /Span << >> BDC (two) Tj "
                       "EMC (ten) Tj EMC (six) Tj ET\n";
  EXPECT_EQ(convert(layersPdf(nested, "/P @B")), hidden + "\n" + pageEnd);
  EXPECT_EQ(convert(layersPdf(nested, "/P @A")), "onetwotensix\n" + pageEnd);
  // Forms: by their OC entry, or drawn inside a hidden section; -raw as well.
  std::string forms = line + "/Fm Do /OC /P BDC /Fm Do EMC\n";
  EXPECT_EQ(convert(layersPdf(forms, "/P @A", "/OFF [@B]", "/OC @B")), shown + "\n" + pageEnd);
  EXPECT_EQ(convert(layersPdf(forms, "/P @B")), "one     six\n\n\n\nform\n" + pageEnd);
  EXPECT_EQ(convert(layersPdf(forms, "/P @B"), {"-raw"}), "one     six\n\n\nform\n" + pageEnd);
  // An annotation by its OC entry.
  for (const char *layer : {"@A", "@B"}) {
    std::string annot = "/Annots [<< /Type /Annot /Subtype /FreeText /Rect [72 640 200 660] "
                        "/AP << /N @F >> /OC " +
                        std::string(layer) + " >>]";
    std::string text = convert(layersPdf(line, "/P @A", "/OFF [@B]", "", {}, annot));
    EXPECT_EQ(text.find("form") != std::string::npos, layer[1] == 'A') << layer << "\n" << text;
  }
}

// A visibility expression is followed OptionalContent::maxExpressionDepth
// deep and for OptionalContent::maxExpressionTerms terms; beyond either it
// counts as visible (expressions shared by reference count at each use).
TEST(VisibleText, VisibilityExpressionsAreBounded) {
  const std::string line = "BT /F1 10 Tf 72 700 Td /OC /P BDC (two) Tj EMC (six) Tj ET\n";
  auto nested = [](int depth) {
    std::string ve = "@B";
    for (int i = 0; i < depth; ++i)
      ve = "[/And " + ve + "]";
    return "/P << /Type /OCMD /VE " + ve + " >>";
  };
  EXPECT_EQ(convert(layersPdf(line, nested(OptionalContent::maxExpressionDepth))),
            "six\n" + pageEnd);
  EXPECT_EQ(convert(layersPdf(line, nested(OptionalContent::maxExpressionDepth + 1))),
            "twosix\n" + pageEnd);
  // Objects 4, 5, ...: each expression uses the one before twice, so the
  // last one has 2^levels terms.
  auto shared = [](int levels) {
    std::vector<std::string> objs = {"[/Or @B]"};
    for (int i = 1; i < levels; ++i)
      objs.push_back("[/Or " + std::to_string(3 + i) + " 0 R " + std::to_string(3 + i) + " 0 R]");
    return objs;
  };
  auto last = [](int levels) {
    return "/P << /Type /OCMD /VE " + std::to_string(3 + levels) + " 0 R >>";
  };
  EXPECT_EQ(convert(layersPdf(line, last(6), "/OFF [@B]", "", shared(6))), "six\n" + pageEnd);
  EXPECT_EQ(convert(layersPdf(line, last(30), "/OFF [@B]", "", shared(30))), "twosix\n" + pageEnd);
}

} // namespace
