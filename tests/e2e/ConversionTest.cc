// Conversions through the real program: page layout of the text file (lines,
// columns, blank lines, page separator), reading order and raw order, string
// splitting and merging, glyph names and character sets, output naming, page
// ranges, quiet mode and exit statuses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <string>
#include <utility>
#include <vector>
#include "PdfWriter.h"
#include "TestUtil.h"

namespace {

const std::string pageEnd = "\n\f\n\n";
const std::string helveticaFont = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// A font of fixed 1000-unit glyphs: at size 10 every glyph is 10 points wide
// and its string is 13 points high, which makes positions easy to plan.
std::string monoFont(const std::string &extra = "") {
  std::string widths;
  for (int i = 32; i <= 126; ++i)
    widths += " 1000";
  return "<< /Type /Font /Subtype /Type1 /BaseFont /TestMono /FirstChar 32 /LastChar 126 "
         "/Widths [" +
         widths + "] " + extra + ">>";
}

// One page per content stream; fonts maps resource tags to font dictionaries.
std::string fontPdf(const std::vector<std::string> &contents,
                    const std::vector<std::pair<std::string, std::string>> &fonts) {
  PdfWriter w;
  std::string fontRes;
  for (const auto &f : fonts)
    fontRes += " /" + f.first + " " + std::to_string(w.add(f.second)) + " 0 R";
  addDocument(w, contents, "<< /Font <<" + fontRes + " >> >>");
  return w.build();
}

std::string monoPdf(const std::vector<std::string> &contents) {
  return fontPdf(contents, {{"F1", monoFont()}});
}

// Converts pdf with the given options and returns the text file.
std::string convert(const std::string &pdf, const std::vector<std::string> &opts = {},
                    RunResult *result = nullptr) {
  TempDir dir;
  std::string in = dir.write("in.pdf", pdf);
  std::string out = dir.file("out.txt");
  std::vector<std::string> args = opts;
  args.push_back(in);
  args.push_back(out);
  RunResult r = runQuarlow(args);
  EXPECT_FALSE(r.signaled) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  if (result) *result = r;
  return readWholeFile(out);
}

// Text shown at user-space (x, y) in the mono font at size 10.
std::string at(double x, double y, const std::string &s) {
  return "BT /F1 10 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + s + ") Tj ET\n";
}

TEST(Conversion, HelloPage) {
  std::string out = convert(simplePdf({"BT /F1 12 Tf 72 700 Td (Hello) Tj ET"}));
  EXPECT_EQ(out, "Hello\n" + pageEnd);
}

TEST(Conversion, PageWithoutTextIsOnlyTheSeparator) {
  EXPECT_EQ(convert(simplePdf({""})), "\x0A\x0C\x0A\x0A");
  EXPECT_EQ(convert(simplePdf({"0 0 m 100 100 l S"})), "\x0A\x0C\x0A\x0A");
}

TEST(Conversion, TwoOneWordPages) {
  std::string pdf =
      simplePdf({"BT /F1 12 Tf 72 700 Td (abc) Tj ET", "BT /F1 12 Tf 300 100 Td (abc) Tj ET"});
  EXPECT_EQ(convert(pdf), "abc\n" + pageEnd + "abc\n" + pageEnd);
}

// Baselines at device y 100 (user 692) and 113 (user 679): consecutive lines.
TEST(Conversion, ColumnsFollowTheEarlierStrings) {
  std::string line1 = at(72, 692, "Hello world") + at(300, 692, "Example");
  EXPECT_EQ(convert(monoPdf({line1})), "Hello world    Example\n" + pageEnd);
  std::string page = line1 + at(122, 679, "abc");
  EXPECT_EQ(convert(monoPdf({page})), "Hello world    Example\n     abc\n" + pageEnd);
  // Raw mode writes the same columns but never indents a line.
  EXPECT_EQ(convert(monoPdf({page}), {"-raw"}), "Hello world    Example\nabc\n" + pageEnd);
}

TEST(Conversion, BlankLinesInProportionToTheGap) {
  // The first line's strings are 13 high and end at device y 103.5.
  struct Case {
    double gapHeights; // top of the second line below the first line's bottom
    int blank, blankRaw;
  } cases[] = {{0, 0, 0}, {0.4, 0, 0}, {0.6, 1, 1}, {2, 2, 2}, {3, 3, 2}, {10, 10, 2}};
  for (const Case &c : cases) {
    double baseline2 = 103.5 + 13 * c.gapHeights + 9.5; // device y
    std::string page = at(72, 692, "first") + at(72, 792 - baseline2, "second");
    std::string expect = "first\n" + std::string(c.blank, '\n') + "second\n" + pageEnd;
    std::string expectRaw = "first\n" + std::string(c.blankRaw, '\n') + "second\n" + pageEnd;
    EXPECT_EQ(convert(monoPdf({page})), expect) << c.gapHeights;
    EXPECT_EQ(convert(monoPdf({page}), {"-raw"}), expectRaw) << c.gapHeights;
  }
}

TEST(Conversion, OverlappingStringsOnOneBaselineStartANewLine) {
  // "Hello" ends at 122; "World" starts at 100, inside it: 28 of 50 points in.
  std::string page = at(72, 692, "Hello") + at(100, 692, "World");
  EXPECT_EQ(convert(monoPdf({page})), "Hello\n  World\n" + pageEnd);
}

TEST(Conversion, RawModeKeepsContentOrder) {
  std::string page = at(72, 100, "bottom") + at(72, 692, "top") + at(300, 400, "middle");
  EXPECT_EQ(convert(monoPdf({page})), "top\n" + std::string(21, '\n') + "          middle\n" +
                                          std::string(22, '\n') + "bottom\n" + pageEnd);
  std::string raw = convert(monoPdf({page}), {"-raw"});
  EXPECT_EQ(raw, "bottom\ntop\n\n\nmiddle\n" + pageEnd);
}

TEST(Conversion, GapsSplitAndMergeStrings) {
  // Each TJ string is a string of its own; the numbers move the next one
  // right by n/1000 of the size: -100 is 1 point.
  // String height H is 13: gaps up to 0.1 H join, up to H join with a space,
  // wider ones stay apart and the column rule places them.
  struct Case {
    int adjust;
    const char *text;
  } cases[] = {
      {0, "abcdef"},
      {-50, "abcdef"},
      {-120, "abcdef"},
      {-200, "abc def"},
      {-650, "abc def"},
      {-1250, "abc def"},
      {-1400, "abc    def"},
      {-5000, "abc    def"},
      // Moving left: merged while the overlap stays under half the height.
      {300, "abcdef"},
      {700, "abc\n  def"},
  };
  for (const Case &c : cases) {
    std::string page =
        "BT /F1 10 Tf 72 692 Td [(abc) " + std::to_string(c.adjust) + " (def)] TJ ET";
    EXPECT_EQ(convert(monoPdf({page})), std::string(c.text) + "\n" + pageEnd) << c.adjust;
  }
}

TEST(Conversion, WordSpacingAndCharSpacingDoNotSplit) {
  // The device removes character spacing from each advance, so letter-spaced
  // text stays one string; word spacing widens the space glyph's advance only.
  std::string page = "BT /F1 10 Tf 0.5 Tc 5 Tw 72 692 Td (spaced out text) Tj ET";
  EXPECT_EQ(convert(monoPdf({page})), "spaced out text\n" + pageEnd);
}

// A font whose codes 65, 66, 67, ... carry the given glyph names.
std::string namedFont(const std::vector<std::string> &names) {
  std::string diffs = "65";
  for (const std::string &n : names)
    diffs += " /" + n;
  return monoFont("/Encoding << /Differences [" + diffs + "] >> ");
}

std::string showCodes(int n) {
  std::string s = "BT /F1 10 Tf 72 692 Td <";
  char buf[16];
  for (int i = 65; i < 65 + n; ++i) {
    snprintf(buf, sizeof buf, "%02X", i);
    s += buf;
  }
  return s + "> Tj ET";
}

TEST(Conversion, NumericGlyphNames) {
  std::vector<std::string> names = {"65", "12", "G41", "g66", "x233"};
  std::string pdf = fontPdf({showCodes(5)}, {{"F1", namedFont(names)}});
  EXPECT_EQ(convert(pdf), "A )B\xE9\n" + pageEnd);
  // A font that also holds a name like C0F reads such names as hexadecimal.
  names.push_back("C0F");
  pdf = fontPdf({showCodes(5)}, {{"F1", namedFont(names)}});
  EXPECT_EQ(convert(pdf), "  A  \n" + pageEnd);
}

TEST(Conversion, FontChangesWithinAPage) {
  // The same codes through three fonts in turn, one reading G41-style names
  // as hexadecimal codes, all on one line.
  std::string f1 = namedFont({"eacute", "G42"});
  std::string f2 = namedFont({"Scaron", "G42"});
  std::string f3 = namedFont({"ccedilla", "G42", "C0F"});
  std::string page = "BT /F1 10 Tf 72 692 Td (AB) Tj /F2 10 Tf (AB) Tj /F3 10 Tf (AB) Tj "
                     "/F1 10 Tf (AB) Tj ET";
  std::string pdf = fontPdf({page}, {{"F1", f1}, {"F2", f2}, {"F3", f3}});
  EXPECT_EQ(convert(pdf), "\xE9*S*\xE7"
                          "B\xE9*\n" +
                              pageEnd);
}

TEST(Conversion, CharacterSets) {
  std::vector<std::string> names = {
      "Aacute",     "AE",        "fi",    "trademark", "eacute",   "ellipsis", "endash",
      "Scaron",     "OE",        "space", "Gbreve",    "dotlessi", "Eth",      "sevenoldstyle",
      "quoteright", "germandbls"};
  std::string pdf = fontPdf({showCodes((int)names.size())}, {{"F1", namedFont(names)}});
  struct Case {
    std::vector<std::string> opts;
    std::string text;
  } cases[] = {
      {{"-ascii7"}, "AAEfiTMe...-SOE  i 7' "},
      {{},
       "\xC1\xC6"
       "fiTM\xE9...\xAD"
       "SOE  i\xD0"
       "7'\xDF"},
      {{"-latin2"}, "\xC1 fiTM\xE9...\xAD\xA9     7'\xDF"},
      {{"-latin5"},
       "\xC1\xC6"
       "fiTM\xE9...\xAD"
       "SOE \xD0\xFD 7'\xDF"},
      {{"-ascii7", "-latin2"}, "AAEfiTMe...-SOE  i 7' "},
      {{"-latin5", "-latin2"}, "\xC1 fiTM\xE9...\xAD\xA9     7'\xDF"},
  };
  for (const Case &c : cases) {
    std::string label;
    for (const std::string &o : c.opts)
      label += o + " ";
    EXPECT_EQ(convert(pdf, c.opts), c.text + "\n" + pageEnd) << label;
  }
}

TEST(Conversion, Type0TextIsOneCharacterPerCode) {
  // Two-byte codes of Identity-H are CIDs of Adobe-CNS1 (34: A); the column
  // of B after them counts characters (3 + 4).
  std::string type0 =
      "<< /Type /Font /Subtype /Type0 /BaseFont /Ming /Encoding /Identity-H "
      "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Ming "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (CNS1) /Supplement 0 >> >>] >>";
  std::string pdf = fontPdf({"BT /F2 12 Tf 72 700 Td <002200230024> Tj ET "
                             "BT /F1 12 Tf 300 700 Td (B) Tj ET"},
                            {{"F1", helveticaFont}, {"F2", type0}});
  RunResult r;
  EXPECT_EQ(convert(pdf, {}, &r), "ABC    B\n" + pageEnd);
  EXPECT_EQ(r.err, "");
}

std::string threePages() {
  return simplePdf({"BT /F1 12 Tf 72 700 Td (one) Tj ET", "BT /F1 12 Tf 72 700 Td (two) Tj ET",
                    "BT /F1 12 Tf 72 700 Td (three) Tj ET"});
}

TEST(Conversion, PageRanges) {
  const std::string p1 = "one\n" + pageEnd, p2 = "two\n" + pageEnd, p3 = "three\n" + pageEnd;
  struct Case {
    std::vector<std::string> opts;
    std::string text;
  } cases[] = {
      {{}, p1 + p2 + p3},           {{"-f", "0"}, p1 + p2 + p3},  {{"-f", "-3"}, p1 + p2 + p3},
      {{"-f", "2"}, p2 + p3},       {{"-l", "2"}, p1 + p2},       {{"-f", "2", "-l", "2"}, p2},
      {{"-l", "0"}, p1 + p2 + p3},  {{"-l", "-1"}, p1 + p2 + p3}, {{"-l", "9"}, p1 + p2 + p3},
      {{"-f", "3", "-l", "1"}, ""}, {{"-f", "5", "-l", "3"}, ""}, {{"-f", "4"}, ""},
  };
  for (const Case &c : cases) {
    TempDir dir;
    std::string in = dir.write("in.pdf", threePages());
    std::vector<std::string> args = c.opts;
    args.push_back(in);
    RunResult r = runQuarlow(args);
    std::string label;
    for (const std::string &o : c.opts)
      label += o + " ";
    EXPECT_EQ(r.status, 0) << label << r.err;
    // The output file exists even when no page is selected.
    ASSERT_TRUE(fileExists(dir.file("in.txt"))) << label;
    EXPECT_EQ(readWholeFile(dir.file("in.txt")), c.text) << label;
  }
}

TEST(Conversion, OutputNames) {
  struct Case {
    const char *input, *output;
  } cases[] = {
      {"paper.pdf", "paper.txt"},
      {"PAPER.PDF", "PAPER.txt"},
      {"paper.Pdf", "paper.Pdf.txt"},
      {"paper", "paper.txt"},
      {"a", "a.txt"},
      {".pdf", ".txt"},
      {"x.pdf.pdf", "x.pdf.txt"},
      {"notes.txt", "notes.txt.txt"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    dir.write(c.input, simplePdf({"BT /F1 12 Tf 72 700 Td (named) Tj ET"}));
    RunOptions opts;
    opts.cwd = dir.path();
    RunResult r = runQuarlow({c.input}, opts);
    EXPECT_EQ(r.status, 0) << c.input << r.err;
    EXPECT_EQ(readWholeFile(dir.file(c.output)), "named\n" + pageEnd) << c.input;
  }
}

TEST(Conversion, ExplicitOutputNameAndStandardOutput) {
  TempDir dir;
  std::string in = dir.write("doc.pdf", simplePdf({"BT /F1 12 Tf 72 700 Td (here) Tj ET"}));
  RunResult r = runQuarlow({in, dir.file("other name.text")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readWholeFile(dir.file("other name.text")), "here\n" + pageEnd);
  EXPECT_FALSE(fileExists(dir.file("doc.txt")));

  r = runQuarlow({in, "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "here\n" + pageEnd);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fileExists(dir.file("doc.txt")));
  EXPECT_FALSE(fileExists(dir.file("-")));
}

TEST(Conversion, MissingDocumentExitsTwoWithoutOutput) {
  TempDir dir;
  RunOptions opts;
  opts.cwd = dir.path();
  RunResult r = runQuarlow({"missing.pdf"}, opts);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Couldn't open file 'missing.pdf'"), std::string::npos) << r.err;
  EXPECT_FALSE(fileExists(dir.file("missing.txt")));

  r = runQuarlow({"-q", "missing.pdf"}, opts);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fileExists(dir.file("missing.txt")));
}

TEST(Conversion, UnreadableDocumentExitsTwoWithoutOutput) {
  TempDir dir;
  std::string in = dir.write("junk.pdf", "this is not a PDF file at all\n");
  RunResult r = runQuarlow({in});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_FALSE(r.signaled);
  EXPECT_FALSE(fileExists(dir.file("junk.txt")));
}

TEST(Conversion, UncreatableOutputExitsThree) {
  TempDir dir;
  std::string in = dir.write("doc.pdf", simplePdf({"BT /F1 12 Tf 72 700 Td (x) Tj ET"}));
  std::string out = dir.file("no-such-dir/out.txt");
  RunResult r = runQuarlow({in, out});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("Couldn't open text file '" + out + "'"), std::string::npos) << r.err;

  r = runQuarlow({"-q", in, out});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "");
}

TEST(Conversion, QuietSilencesContentErrors) {
  std::string pdf = simplePdf({"BT /F1 12 Tf 72 700 Td (ok) Tj ET 1 2 3 foo /F9 12 Tf"});
  RunResult r;
  std::string out = convert(pdf, {}, &r);
  EXPECT_EQ(out, "ok\n" + pageEnd);
  EXPECT_NE(r.err.find("Unknown operator 'foo'"), std::string::npos) << r.err;
  out = convert(pdf, {"-q"}, &r);
  EXPECT_EQ(out, "ok\n" + pageEnd);
  EXPECT_EQ(r.err, "");
}

} // namespace
