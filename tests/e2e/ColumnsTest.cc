// Column order through the real program: two-column pages of groff, reportlab,
// enscript and pdfTeX come out one column after another (tests/data/columns,
// commands in its README), judged by an order-aware word comparison with the
// text they were made from; single columns and tables come out as in reading
// order; -raw wins; page ranges and standard output work as in the other modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>
#include "PdfWriter.h"
#include "TestUtil.h"

namespace {

const std::string dataDir = std::string(QUARLOW_SOURCE_DIR) + "/tests/data/columns/";
const std::string pageEnd = "\n\f\n\n";

std::vector<std::string> words(const std::string &s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;)
    out.push_back(w);
  return out;
}

// F1 of the longest common subsequence of the two word sequences: words
// that come out in another order than the source count as missing.
double orderedF1(const std::vector<std::string> &got, const std::vector<std::string> &want) {
  if (got.empty() || want.empty()) return 0;
  std::vector<int> prev(want.size() + 1, 0), cur(want.size() + 1, 0);
  for (const std::string &g : got) {
    for (size_t j = 0; j < want.size(); ++j)
      cur[j + 1] = g == want[j] ? prev[j] + 1 : std::max(prev[j + 1], cur[j]);
    prev.swap(cur);
  }
  double lcs = prev[want.size()];
  double p = lcs / got.size(), r = lcs / want.size();
  return lcs == 0 ? 0 : 2 * p * r / (p + r);
}

RunResult run(const std::string &pdf, const std::vector<std::string> &opts) {
  std::vector<std::string> args = opts;
  args.push_back(pdf);
  args.push_back("-");
  RunResult r = runQuarlow(args);
  EXPECT_EQ(r.status, 0) << pdf << ": " << r.err;
  EXPECT_FALSE(r.signaled) << pdf;
  return r;
}

// Nothing on standard error but, in an 8-bit set, the hint that it lacks
// characters of the document.
std::string convert(const std::string &pdf, const std::vector<std::string> &opts = {}) {
  RunResult r = run(pdf, opts);
  if (r.err != "Some characters could not be represented in the chosen character set; -utf8 "
               "writes them\n") {
    EXPECT_EQ(r.err, "") << pdf;
  }
  return r.out;
}

struct Producer {
  const char *name; // NAME.pdf, NAME.txt (its source), expected/NAME[.raw|.columns].txt
};
const Producer producers[] = {{"groff-article"}, {"reportlab-article"}, {"enscript-article"}};

TEST(Columns, EachProducerGivesTheSourceOrder) {
  for (const Producer &p : producers) {
    std::string pdf = dataDir + p.name + ".pdf";
    std::vector<std::string> src = words(readWholeFile(dataDir + p.name + ".txt"));
    ASSERT_GT(src.size(), 200u) << p.name;
    double byColumns = orderedF1(words(convert(pdf, {"-columns"})), src);
    double byLines = orderedF1(words(convert(pdf)), src);
    EXPECT_GE(byColumns, 0.99) << p.name;
    // The fixture really has columns side by side: line order mixes them.
    EXPECT_LT(byLines, 0.8) << p.name;
  }
}

TEST(Columns, EveryCharacterSet) {
  // Content order is the reference (it is the source order).
  for (const Producer &p : producers) {
    std::string pdf = dataDir + p.name + ".pdf";
    for (const char *set : {"-ascii7", "-latin2", "-latin5", "-utf8"}) {
      std::vector<std::string> raw = words(convert(pdf, {set, "-raw"}));
      EXPECT_GE(orderedF1(words(convert(pdf, {set, "-columns"})), raw), 0.99) << p.name << set;
      EXPECT_LT(orderedF1(words(convert(pdf, {set})), raw), 0.8) << p.name << set;
    }
  }
}

TEST(Columns, OutputMatchesReviewedFiles) {
  for (const Producer &p : producers) {
    std::string pdf = dataDir + p.name + ".pdf", base = dataDir + "expected/" + p.name;
    EXPECT_EQ(convert(pdf), readWholeFile(base + ".txt")) << p.name;
    EXPECT_EQ(convert(pdf, {"-raw"}), readWholeFile(base + ".raw.txt")) << p.name;
    EXPECT_EQ(convert(pdf, {"-columns"}), readWholeFile(base + ".columns.txt")) << p.name;
    // Content order has no columns to find.
    EXPECT_EQ(convert(pdf, {"-columns", "-raw"}), readWholeFile(base + ".raw.txt")) << p.name;
  }
}

TEST(Columns, EarlierTwoColumnFixtures) {
  // enscript landscape pages of numbered lines (69 a column) and groff's
  // two columns with accents, superscripts and size changes.
  const std::string words = std::string(QUARLOW_SOURCE_DIR) + "/tests/data/words/";
  std::vector<std::string> src = ::words(readWholeFile(words + "enscript-landscape.txt"));
  ASSERT_EQ(src.size(), 140u * 8);
  EXPECT_EQ(orderedF1(::words(convert(words + "enscript-landscape.pdf", {"-columns"})), src), 1.0);

  // groff's words as content order gives them (the other test checks those
  // against the source), less the page number.
  std::vector<std::string> raw = ::words(convert(words + "groff-columns.pdf", {"-raw"}));
  std::vector<std::string> cols = ::words(convert(words + "groff-columns.pdf", {"-columns"}));
  EXPECT_GE(orderedF1(cols, raw), 0.99);
  EXPECT_LT(orderedF1(::words(convert(words + "groff-columns.pdf")), raw), 0.8);
}

TEST(Columns, PdfTeXTwoColumnsFromTheCorpus) {
  // Not made here (pdfTeX is not a fixture tool): read from the shared corpus
  // where present. TeX writes each column's lines in reading order, so
  // content order is the reference.
  const std::string pdf = std::string(QUARLOW_SHARED_DIR) +
                          "/corpus/real-normalized/py-pdf/026-latex-multicolumn__multicolumn.pdf";
  if (!fileExists(pdf)) GTEST_SKIP() << pdf << " is not there";
  std::vector<std::string> raw = words(run(pdf, {"-raw"}).out);
  ASSERT_GT(raw.size(), 1000u);
  std::vector<std::string> cols = words(run(pdf, {"-columns"}).out);
  EXPECT_GE(orderedF1(cols, raw), 0.99);
  EXPECT_LT(orderedF1(words(run(pdf, {}).out), raw), 0.8);
  std::sort(cols.begin(), cols.end());
  std::sort(raw.begin(), raw.end());
  EXPECT_EQ(cols, raw);
}

TEST(Columns, PageRangesAndStandardOutput) {
  std::string pdf = dataDir + "groff-article.pdf";
  std::string all = convert(pdf, {"-columns"});
  size_t cut = all.find('\f');
  ASSERT_NE(cut, std::string::npos);
  cut += 3; // "\f\n\n" ends a page
  EXPECT_EQ(convert(pdf, {"-columns", "-f", "1", "-l", "1"}), all.substr(0, cut));
  EXPECT_EQ(convert(pdf, {"-f", "2", "-columns"}), all.substr(cut));

  // A named text file holds what standard output gets.
  TempDir dir;
  RunResult r = runQuarlow({"-columns", "-l", "1", pdf, dir.file("out.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readWholeFile(dir.file("out.txt")), all.substr(0, cut));
}

// A font of fixed 1000-unit glyphs: at size 10 every glyph is 10 points wide
// and a string 13 points high.
std::string monoPdf(const std::vector<std::string> &contents) {
  PdfWriter w;
  std::string widths;
  for (int i = 32; i <= 126; ++i)
    widths += " 1000";
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /TestMono /FirstChar 32 "
                   "/LastChar 126 /Widths [" +
                   widths + "] >>");
  addDocument(w, contents, "<< /Font << /F1 " + std::to_string(font) + " 0 R >> >>");
  return w.build();
}

// Lines of text at x, from y down, 12 points apart.
std::string lines(double x, double y, const std::vector<std::string> &text) {
  std::string s;
  for (size_t i = 0; i < text.size(); ++i)
    s += "BT /F1 10 Tf " + std::to_string(x) + " " + std::to_string(y - 12.0 * i) + " Td (" +
         text[i] + ") Tj ET\n";
  return s;
}

std::string convertPdf(const std::string &bytes, const std::vector<std::string> &opts) {
  TempDir dir;
  return convert(dir.write("in.pdf", bytes), opts);
}

TEST(Columns, TightGutterCutsTheMergedRows) {
  // A gutter of 8 points is narrower than a string is high, so each row's
  // halves merge into one string with a space between; column order cuts
  // them apart there again. Drawn right column first.
  std::vector<std::string> left = {"alpha beta gamma", "delta epsilon mu", "zeta eta theta",
                                   "iota kappa nu"};
  std::vector<std::string> right = {"one two three", "four five six", "seven eight nine",
                                    "ten eleven twelve"};
  std::string pdf = monoPdf({lines(72 + 160 + 8, 700, right) + lines(72, 700, left)});
  EXPECT_EQ(convertPdf(pdf, {"-columns"}), "alpha beta gamma\n"
                                           "delta epsilon mu\n"
                                           "zeta eta theta\n"
                                           "iota kappa nu\n"
                                           "\n"
                                           "one two three\n"
                                           "four five six\n"
                                           "seven eight nine\n"
                                           "ten eleven twelve\n" +
                                               pageEnd);
  EXPECT_EQ(convertPdf(pdf, {}).substr(0, 31), "alpha beta gamma one two three\n");
}

TEST(Columns, TablesAndSingleColumnsKeepTheirLines) {
  const std::vector<std::string> pages = {
      // A heading, a paragraph, a blank line, another, a centred page number.
      lines(200, 740, {"A Short Heading"}) +
          lines(72, 700,
                {"the first line of a paragraph here", "and the second line of it here",
                 "and a third to end it"}) +
          lines(72, 640, {"after a blank line comes more", "text in the one column"}) +
          lines(300, 60, {"7"}),
      // A table: a header row and rows of one- and two-word cells in four
      // columns with wide gaps.
      lines(72, 700, {"Item", "bolts", "nuts", "washers", "hex keys", "pins"}) +
          lines(200, 700, {"Count", "120", "80", "300", "12", "45"}) +
          lines(300, 700, {"Unit", "box", "box", "bag", "set", "jar"}) +
          lines(400, 700, {"Shelf", "A 1", "A 2", "B 4", "C 1", "C 2"}),
      // The same table below a paragraph that crosses its gaps.
      lines(72, 740, {"Stock on hand at the end of the month, by shelf and unit"}) +
          lines(72, 700, {"Item", "bolts", "nuts", "washers", "hex keys", "pins"}) +
          lines(200, 700, {"Count", "120", "80", "300", "12", "45"}) +
          lines(300, 700, {"Unit", "box", "box", "bag", "set", "jar"}),
  };
  std::string pdf = monoPdf(pages);
  std::string byLines = convertPdf(pdf, {});
  EXPECT_EQ(convertPdf(pdf, {"-columns"}), byLines);
  // The table's rows stay rows.
  EXPECT_NE(byLines.find("bolts       120      box     A 1\n"), std::string::npos) << byLines;

  // The single-column fixtures of the other tests, real producers' pages;
  // two-columns.pdf has three rows of two words a side: a table by the rules.
  const std::string top = std::string(QUARLOW_SOURCE_DIR) + "/tests/data/";
  for (const char *f :
       {"e2e/groff-memo.pdf", "e2e/enscript-pages.pdf", "e2e/two-columns.pdf", "words/kerning.pdf",
        "words/latin.pdf", "words/rotated.pdf", "words/scripts.pdf", "words/small.pdf"})
    EXPECT_EQ(convert(top + f, {"-columns"}), convert(top + f)) << f;
}

} // namespace
