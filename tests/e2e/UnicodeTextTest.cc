// Characters from ToUnicode maps and glyph names through the real program:
// hand-written maps (ligature, surrogate pair, array range, two-byte
// codespace, usecmap, damage), in UTF-8 and in the 8-bit sets, and -utf8
// with the other options.
#include <algorithm>
#include <tuple>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "PdfWriter.h"
#include "TestUtil.h"
#include "font/GfxFont.h"
#include "font/ToUnicodeMap.h"
#include "text/TextOutputDev.h"

namespace {

std::string ref(int num) { return std::to_string(num) + " 0 R"; }

const char *cmapHead = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Test-UCS def /CMapType 2 def\n";
const char *cmapTail = "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// A TrueType font (no program, all codes 600 wide) with the given extra
// entries, e.g. "/ToUnicode 3 0 R".
int addFont(PdfWriter &w, const std::string &extra) {
  std::string widths;
  for (int i = 0; i < 256; ++i)
    widths += " 600";
  return w.add("<< /Type /Font /Subtype /TrueType /BaseFont /Test /FirstChar 0 /LastChar 255"
               " /Widths [" +
               widths + "] " + extra + " >>");
}

// One page per content stream, all with the font /F1.
std::string pages(PdfWriter &w, int font, const std::vector<std::string> &contents) {
  int parent = w.reserve();
  std::string kids;
  for (const std::string &content : contents) {
    int stream = w.addStream("", content);
    kids +=
        ref(w.add("<< /Type /Page /Parent " + ref(parent) + " /MediaBox [0 0 612 792] /Contents " +
                  ref(stream) + " /Resources << /Font << /F1 " + ref(font) + " >> >> >>")) +
        " ";
  }
  w.set(parent,
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + ref(parent) + " >>"));
  return w.build();
}

// Lines of hex strings, one below the other.
std::string showLines(const std::vector<std::string> &hexLines) {
  std::string s = "BT /F1 10 Tf 72 700 Td";
  for (const std::string &h : hexLines)
    s += " <" + h + "> Tj 0 -14 Td";
  return s + " ET";
}

// The non-blank lines of a page's text, without their leading spaces.
std::vector<std::string> textLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line != "\f") lines.push_back(line.substr(start));
    pos = end + 1;
  }
  return lines;
}

RunResult run(const TempDir &dir, const std::vector<std::string> &args) {
  RunOptions opts;
  opts.env.push_back("HOME=" + dir.path());
  return runQuarlow(args, opts);
}

const char *hint = "-utf8 writes them";

// A map with every destination form; the page shows one word per line.
class UnicodeText : public ::testing::Test {
protected:
  void SetUp() override {
    std::string map = std::string(cmapHead) +
                      "1 begincodespacerange <00> <FF> endcodespacerange\n"
                      "6 beginbfchar\n"
                      "<01> <006600660069>\n" // a ligature glyph mapped to "ffi"
                      "<02> <D83DDE00>\n"     // U+1F600, a surrogate pair
                      "<03> <FB02>\n"         // the fl ligature character
                      "<04> <201C> <05> <201D> <06> <20AC>\n"
                      "endbfchar\n"
                      "3 beginbfrange\n"
                      "<10> <13> [<0141> <00F3> <0064> <017A>]\n"
                      "<41> <5A> <0041>\n<61> <7A> <0061>\n"
                      "endbfrange\n" +
                      cmapTail;
    PdfWriter w;
    int cmap = w.addStream("", map);
    int font = addFont(w, "/ToUnicode " + ref(cmap));
    pdf = dir.write("map.pdf", pages(w, font,
                                     {showLines({"6F016365", "10111213", "040605", "02", "036F77"}),
                                      showLines({"6C617374"})}));
  }
  std::vector<std::string> convert(const std::string &option, RunResult *r = nullptr) {
    std::vector<std::string> args;
    if (!option.empty()) args.push_back(option);
    args.push_back(pdf);
    args.push_back("-");
    RunResult res = run(dir, args);
    EXPECT_EQ(res.status, 0);
    if (r) *r = res;
    return textLines(res.out);
  }
  TempDir dir;
  std::string pdf;
};

TEST_F(UnicodeText, EachSetWritesTheCharactersItHas) {
  const struct {
    const char *option;
    std::vector<std::string> lines;
    bool hinted;
  } cases[] = {
      {"-utf8",
       {"office",
        "\xc5\x81\xc3\xb3"
        "d\xc5\xba",
        "\xe2\x80\x9c\xe2\x82\xac\xe2\x80\x9d", "\xf0\x9f\x98\x80", "flow", "last"},
       false},
      {"",
       {"office",
        "L\xf3"
        "d ",
        "\"EUR\"", "flow", "last"},
       true},
      {"-latin2",
       {"office",
        "\xa3\xf3"
        "d\xbc",
        "\"EUR\"", "flow", "last"},
       true},
      {"-ascii7", {"office", "Lod ", "\"EUR\"", "flow", "last"}, true},
  };
  for (auto &c : cases) {
    RunResult r;
    EXPECT_EQ(convert(c.option, &r), c.lines) << c.option;
    size_t at = r.err.find(hint);
    EXPECT_EQ(at != std::string::npos, c.hinted) << c.option << r.err;
    if (at != std::string::npos) {
      EXPECT_EQ(r.err.find(hint, at + 1), std::string::npos); // once
    }
  }
  RunResult r;
  convert("-q", &r);
  EXPECT_EQ(r.err, "");
}

TEST_F(UnicodeText, Utf8WinsAndWorksWithOtherOptions) {
  std::vector<std::string> utf8 = convert("-utf8");
  for (const char *other : {"-ascii7", "-latin2", "-latin5"}) {
    RunResult r = run(dir, {other, "-utf8", pdf, "-"});
    EXPECT_EQ(textLines(r.out), utf8) << other;
  }
  RunResult r = run(dir, {"-utf8", "-raw", "-f", "2", "-l", "2", pdf, "-"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(textLines(r.out), std::vector<std::string>{"last"});
  // No byte-order mark; written to a file as to standard output.
  EXPECT_EQ(utf8.front().substr(0, 3), "off");
  std::string out = dir.file("out.txt");
  EXPECT_EQ(run(dir, {"-utf8", pdf, out}).status, 0);
  EXPECT_EQ(textLines(readWholeFile(out)), utf8);
}

// Two strings on one line: the second starts at a column that counts the
// characters of the first, not its bytes.
TEST(UnicodeTextLayout, ColumnsCountCharacters) {
  TempDir dir;
  std::string map = std::string(cmapHead) + "1 beginbfrange <41> <5A> <0410> endbfrange\n" +
                    "1 beginbfchar <20> <0020> endbfchar\n" + cmapTail;
  PdfWriter w;
  int cmap = w.addStream("", map);
  int font = addFont(w, "/ToUnicode " + ref(cmap));
  // Line 1: "AB" then "CD" well to the right; line 2: four glyphs from the
  // same left edge, so that the column of "CD" lines up over them.
  std::string pdf =
      dir.write("cols.pdf", pages(w, font,
                                  {"BT /F1 10 Tf 72 700 Td (AB) Tj 60 0 Td (CD) Tj ET "
                                   "BT /F1 10 Tf 72 686 Td (ABCDEFGHIJKLMN) Tj ET"}));
  RunResult latin = run(dir, {pdf, "-"});
  RunResult utf8 = run(dir, {"-utf8", pdf, "-"});
  std::string l1 = latin.out.substr(0, latin.out.find('\n'));
  std::string u1 = utf8.out.substr(0, utf8.out.find('\n'));
  // Cyrillic has no place in Latin-1: spaces, one per character.
  EXPECT_EQ(l1.find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(u1, "\xd0\x90\xd0\x91" + std::string(l1.size() - 4, ' ') + "\xd0\x92\xd0\x93");
}

TEST(UnicodeTextMaps, TwoByteCodespaceUseCMapAndIdentity) {
  TempDir dir;
  PdfWriter w;
  // Two-byte source codes for a simple font's one-byte codes.
  int twoByte = w.addStream("", std::string(cmapHead) +
                                    "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                    "1 beginbfrange <0041> <0043> <03B1> endbfrange\n" +
                                    cmapTail);
  int base = w.addStream("", std::string(cmapHead) +
                                 "2 beginbfchar <41> <0410> <42> <0411> endbfchar\n" + cmapTail);
  int used =
      w.addStream("/UseCMap " + ref(base), std::string(cmapHead) + "/Base usecmap\n" +
                                               "1 beginbfchar <42> <0062> endbfchar\n" + cmapTail);
  int f1 = addFont(w, "/ToUnicode " + ref(twoByte));
  int f2 = addFont(w, "/ToUnicode " + ref(used));
  int f3 = addFont(w, "/ToUnicode /Identity-H");
  int parent = w.reserve();
  int stream = w.addStream("", "BT /F1 10 Tf 72 700 Td (ABC) Tj ET BT /F2 10 Tf 72 680 Td (ABC) Tj"
                               " ET BT /F3 10 Tf 72 660 Td (ABC) Tj ET");
  int page = w.add("<< /Type /Page /Parent " + ref(parent) + " /MediaBox [0 0 612 792] /Contents " +
                   ref(stream) + " /Resources << /Font << /F1 " + ref(f1) + " /F2 " + ref(f2) +
                   " /F3 " + ref(f3) + " >> >> >>");
  w.set(parent, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + ref(parent) + " >>"));
  std::string pdf = dir.write("maps.pdf", w.build());
  RunResult r = run(dir, {"-utf8", pdf, "-"});
  EXPECT_EQ(r.err, "");
  // C has no entry in the used map's user: it keeps its glyph name.
  EXPECT_EQ(textLines(r.out), (std::vector<std::string>{"\xce\xb1\xce\xb2\xce\xb3",
                                                        "\xd0\x90"
                                                        "bC",
                                                        "ABC"}));
  RunResult latin2 = run(dir, {"-latin2", pdf, "-"});
  // Greek and Cyrillic have no place in Latin-2: spaces (a blank line).
  EXPECT_EQ(textLines(latin2.out), (std::vector<std::string>{"bC", "ABC"}));
}

TEST(UnicodeTextMaps, DamagedMapIsReportedOnceAndReadAsFarAsItGoes) {
  TempDir dir;
  PdfWriter w;
  int cmap = w.addStream("", std::string(cmapHead) +
                                 "2 beginbfchar <48> <0048> <69> 7 endbfchar\n"
                                 "1 beginbfrange <61> <63> [<0061> /x <0063>\n"
                                 "1 beginbfchar <21> <00A1> endbfchar\n" +
                                 cmapTail + ") } <4");
  int font = addFont(w, "/ToUnicode " + ref(cmap));
  std::string pdf =
      dir.write("bad.pdf", pages(w, font, {showLines({"486921", "616263"}), showLines({"4869"})}));
  RunResult r = run(dir, {"-utf8", pdf, "-"});
  EXPECT_EQ(r.status, 0);
  size_t at = r.err.find("Damaged ToUnicode CMap");
  ASSERT_NE(at, std::string::npos) << r.err;
  // Once per font, not per page or per bad token.
  EXPECT_EQ(r.err.find("Error", at + 1), std::string::npos) << r.err;
  // i (a number for destination) and b (a name in the array) keep their
  // glyph names; the array's lost ']' does not cost the entry after it.
  EXPECT_EQ(textLines(r.out), (std::vector<std::string>{"Hi\xc2\xa1", "abc", "Hi"}));
}

// Word processors map their spaces to U+00A0: a space in every set, no hint.
TEST(UnicodeTextMaps, NoBreakSpaceIsASpace) {
  TempDir dir;
  PdfWriter w;
  int cmap = w.addStream("", std::string(cmapHead) +
                                 "2 beginbfchar <20> <00A0> <61> <0061> endbfchar\n" + cmapTail);
  int font = addFont(w, "/ToUnicode " + ref(cmap));
  std::string pdf = dir.write("nbsp.pdf", pages(w, font, {showLines({"612061"})}));
  for (std::string set : {"", "-ascii7", "-latin2", "-latin5"}) {
    std::vector<std::string> args{pdf, "-"};
    if (!set.empty()) args.insert(args.begin(), set);
    RunResult r = run(dir, args);
    EXPECT_EQ(textLines(r.out), std::vector<std::string>{"a a"}) << set;
    EXPECT_EQ(r.err, "") << set;
  }
  EXPECT_EQ(textLines(run(dir, {"-utf8", pdf, "-"}).out), std::vector<std::string>{"a\xc2\xa0"
                                                                                   "a"});
}

// Each 8-bit set writes every character its ISO chart holds, whether it
// comes from a ToUnicode map or a glyph name: Latin-2 and Latin-5 have the
// sharp s, Latin-2 the d with stroke and the double acute, Latin-5 the
// dotless i (I\xFE\xFDk is Işık; the others write it as i or a space),
// Latin-1 the grave accent at 0x60; the Euro sign, which none of them
// holds, is "EUR".
TEST(UnicodeTextMaps, EachSetWritesItsWholeChart) {
  TempDir dir;
  PdfWriter w;
  int cmap = w.addStream("", std::string(cmapHead) +
                                 "7 beginbfchar <01> <00DF> <02> <0111> <03> <02DD> <04> <0131>\n"
                                 "<05> <0060> <06> <20AC> <07> <015F> endbfchar\n"
                                 "2 beginbfrange <41> <5A> <0041> <61> <7A> <0061> endbfrange\n" +
                                 cmapTail);
  int mapped = addFont(w, "/ToUnicode " + ref(cmap));
  int named = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << "
                    "/Differences [1 /germandbls /dcroat /hungarumlaut /dotlessi /grave /Euro "
                    "/scedilla] >> >>");
  int parent = w.reserve();
  int content = w.addStream("", "BT /F1 10 Tf 72 700 Td <41010203040506204907046B> Tj "
                                "/F2 10 Tf 0 -14 Td <41010203040506204907046B> Tj ET");
  int page = w.add("<< /Type /Page /Parent " + ref(parent) + " /MediaBox [0 0 612 792] /Contents " +
                   ref(content) + " /Resources << /Font << /F1 " + ref(mapped) + " /F2 " +
                   ref(named) + " >> >> >>");
  w.set(parent, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + ref(parent) + " >>"));
  std::string pdf = dir.write("chart.pdf", w.build());
  const struct {
    const char *option;
    std::string line;
  } cases[] = {
      {"", "A\xDF  i`EUR I ik"},
      {"-latin2", "A\xDF\xF0\xBD `EUR I\xBA k"},
      {"-latin5", "A\xDF  \xFD`EUR I\xFE\xFDk"},
      {"-ascii7", "A   i`EUR I ik"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args{pdf, "-"};
    if (*c.option) args.insert(args.begin(), c.option);
    RunResult r = run(dir, args);
    EXPECT_EQ(textLines(r.out), (std::vector<std::string>{c.line, c.line})) << c.option;
  }
}

// Fonts without ToUnicode whose glyph names stand for characters the set
// lacks (a TeX paper's math symbols): spaces, and the hint once per
// document, however many pages and fonts have them.
TEST(UnicodeTextNames, CharactersANameGivesAndTheSetLacksAreReported) {
  TempDir dir;
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /CMSY10 /Encoding << "
                   "/Differences [50 /element /greaterequal /intersection] >> >>");
  std::string pdf = dir.write("math.pdf", pages(w, font,
                                                {"BT /F1 10 Tf 72 700 Td (x2y3z4) Tj ET",
                                                 "BT /F1 10 Tf 72 700 Td (a4b) Tj ET"}));
  RunResult r = run(dir, {pdf, "-"});
  EXPECT_EQ(textLines(r.out), (std::vector<std::string>{"x y z ", "a b"}));
  size_t at = r.err.find(hint);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(hint, at + 1), std::string::npos);
  RunResult utf8 = run(dir, {"-utf8", pdf, "-"});
  EXPECT_EQ(textLines(utf8.out), (std::vector<std::string>{"x\xe2\x88\x88y\xe2\x89\xa5z"
                                                           "\xe2\x88\xa9",
                                                           "a\xe2\x88\xa9"
                                                           "b"}));
  EXPECT_EQ(utf8.err, "");
  // Names of no character (a font's own) are not a loss the hint is for.
  PdfWriter w2;
  int own = w2.add("<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding << "
                   "/Differences [50 /glyph12 /a.b.c] >> >>");
  std::string pdf2 = dir.write("own.pdf", pages(w2, own, {"BT /F1 10 Tf 72 700 Td (x2y) Tj ET"}));
  EXPECT_EQ(run(dir, {pdf2, "-"}).err, "");
}

// Math fonts name a Greek letter's variant with a 1 after the letter; the
// glyph list lacks some (rho1). They give the letter's symbol form, which an
// 8-bit set lacks like any Greek letter.
TEST(UnicodeTextNames, GreekVariantsOfMathFonts) {
  TempDir dir;
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /CMMI10 /Encoding << "
                   "/Differences [34 /epsilon1 37 /rho1 /pi1 /theta1 /alpha1 /rho2] >> >>");
  std::string pdf =
      dir.write("greek.pdf", pages(w, font, {"BT /F1 10 Tf 72 700 Td (x%y\"z&'()) Tj ET"}));
  RunResult utf8 = run(dir, {"-utf8", pdf, "-"});
  EXPECT_EQ(textLines(utf8.out), std::vector<std::string>{"x\xcf\xb1y\xcf\xb5z\xcf\x96\xcf\x91"
                                                          "\xce\xb1 "});
  EXPECT_EQ(utf8.err, "");
  RunResult latin1 = run(dir, {pdf, "-"});
  EXPECT_EQ(textLines(latin1.out), std::vector<std::string>{"x y z    "});
  EXPECT_NE(latin1.err.find(hint), std::string::npos) << latin1.err;
}

// WinAnsiEncoding as PDF 1.4 defines it: 0x80 is the Euro sign, 0x8E and
// 0x9E the z-carons; the other unused codes stay bullets.
TEST(UnicodeTextNames, WinAnsiEuroAndZcarons) {
  TempDir dir;
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding "
                   "/WinAnsiEncoding >>");
  std::string pdf =
      dir.write("euro.pdf", pages(w, font, {"BT /F1 10 Tf 72 700 Td <80 20 8E 9E 20 81> Tj ET"}));
  EXPECT_EQ(textLines(run(dir, {"-utf8", pdf, "-"}).out),
            std::vector<std::string>{"\xe2\x82\xac \xc5\xbd\xc5\xbe \xe2\x80\xa2"});
  RunResult latin1 = run(dir, {pdf, "-"});
  EXPECT_EQ(textLines(latin1.out), std::vector<std::string>{"EUR Zz *"});
  EXPECT_EQ(latin1.err, "");
  EXPECT_EQ(textLines(run(dir, {"-latin2", pdf, "-"}).out),
            std::vector<std::string>{"EUR \xAE\xBE *"});
}

// Type 3 fonts name their glyphs in Differences; the names go through the
// glyph list as in any simple font, uniXXXX forms included, in every set.
TEST(UnicodeTextNames, Type3GlyphNames) {
  TempDir dir;
  PdfWriter w;
  int proc = w.addStream("", "500 0 d0 0 0 m 1 1 l");
  std::string procs = " /a " + ref(proc) + " /uni00E9 " + ref(proc) + " /Euro " + ref(proc) +
                      " /uni0141 " + ref(proc) + " /g1 " + ref(proc);
  int font = w.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix "
                   "[0.001 0 0 0.001 0 0] /CharProcs <<" +
                   procs +
                   " >> /Encoding << /Differences [1 /a /uni00E9 /Euro /uni0141 /g1] >> "
                   "/FirstChar 1 /LastChar 5 /Widths [500 500 500 500 500] >>");
  std::string pdf = dir.write("type3.pdf", pages(w, font, {showLines({"0102030405"})}));
  const struct {
    const char *option, *line;
  } cases[] = {
      {"-utf8", "a\xc3\xa9\xe2\x82\xac\xc5\x81 "},
      {"", "a\xe9"
           "EURL "},
      {"-latin2", "a\xe9"
                  "EUR\xa3 "},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args{pdf, "-"};
    if (*c.option) args.insert(args.begin(), c.option);
    EXPECT_EQ(textLines(run(dir, args).out), std::vector<std::string>{c.line}) << c.option;
  }
}

TEST(UnicodeTextMaps, CharactersOfOneGlyphAreBounded) {
  TempDir dir;
  std::string tm;
  for (int i = 0; i < ToUnicodeMap::maxDestChars; ++i)
    tm += "2122";
  PdfWriter w;
  int cmap = w.addStream("", std::string(cmapHead) + "1 beginbfchar <41> <" + tm + "> endbfchar\n" +
                                 cmapTail);
  int font = addFont(w, "/ToUnicode " + ref(cmap));
  std::string pdf = dir.write("tm.pdf", pages(w, font, {showLines({"41"})}));
  std::string utf8;
  for (int i = 0; i < ToUnicodeMap::maxDestChars; ++i)
    utf8 += "\xe2\x84\xa2";
  EXPECT_EQ(textLines(run(dir, {"-utf8", pdf, "-"}).out), std::vector<std::string>{utf8});
  // ASCII writes each as "TM": the glyph's text stops at maxGlyphChars.
  std::string ascii;
  for (int i = 0; i < TextString::maxGlyphChars / 2; ++i)
    ascii += "TM";
  EXPECT_EQ(textLines(run(dir, {"-ascii7", pdf, "-"}).out), std::vector<std::string>{ascii});
}

// Past the per-document cache the maps are read again on every page, with
// the same result.
TEST(UnicodeTextMaps, MapsBeyondTheCacheAreReadPerPage) {
  TempDir dir;
  PdfWriter w;
  const int numFonts = maxCachedToUnicodeMaps + 1;
  std::string fonts, content;
  for (int i = 0; i < numFonts; ++i) {
    int cmap =
        w.addStream("", std::string(cmapHead) + "1 beginbfchar <41> <0042> endbfchar\n" + cmapTail);
    int font = addFont(w, "/ToUnicode " + ref(cmap));
    fonts += "/F" + std::to_string(i) + " " + ref(font) + " ";
    // Lines 2 points apart at size 8: further apart than a copy drawn aside.
    content +=
        "BT /F" + std::to_string(i) + " 8 Tf 72 " + std::to_string(750 - 2 * i) + " Td (A) Tj ET ";
  }
  int parent = w.reserve();
  std::string kids;
  for (int p = 0; p < 2; ++p) {
    int stream = w.addStream("", content);
    kids +=
        ref(w.add("<< /Type /Page /Parent " + ref(parent) + " /MediaBox [0 0 612 792] /Contents " +
                  ref(stream) + " /Resources << /Font << " + fonts + ">> >> >>")) +
        " ";
  }
  w.set(parent, "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + ref(parent) + " >>"));
  std::string pdf = dir.write("many.pdf", w.build());
  for (const char *page : {"1", "2"}) {
    RunResult r = run(dir, {"-utf8", "-f", page, "-l", page, pdf, "-"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), 'B'), numFonts) << page;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), 'A'), 0) << page;
  }
}

// Fonts without ToUnicode in UTF-8: characters by glyph name, ligatures as
// letters, old-style digits as digits, code-like names as Latin-1 reads them.
TEST(UnicodeTextNames, GlyphNamesInUtf8) {
  TempDir dir;
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding << "
                   "/BaseEncoding /WinAnsiEncoding /Differences [1 /fi /ffl /Lslash /uni20AC "
                   "/f_f /a.sc /oneoldstyle /G41 /Asmall /afii10017] >> >>");
  std::string pdf = dir.write("names.pdf", pages(w, font,
                                                 {"BT /F1 10 Tf 72 700 Td <01 6F 02 20 "
                                                  "03 04 20 05 20 06 07 20 92 8E E9> Tj"
                                                  " 0 -14 Td <08 09 0A> Tj ET"}));
  RunResult r = run(dir, {"-utf8", pdf, "-"});
  EXPECT_EQ(r.err, "");
  // 0x92 is quoteright and 0x8E Zcaron in WinAnsiEncoding; G41 is decimal
  // 41 as the 8-bit sets read it; Asmall is private use in the glyph list
  // and, as in Latin-1, has no text.
  EXPECT_EQ(textLines(r.out), (std::vector<std::string>{"fioffl \xc5\x81\xe2\x82\xac ff a1 "
                                                        "\xe2\x80\x99\xc5\xbd\xc3\xa9",
                                                        ") \xd0\x90"}));
  // Latin-1 reads the names through the glyph list too: what it holds, the
  // substitution texts, and a space (with the hint) for the Cyrillic A.
  RunResult latin1 = run(dir, {pdf, "-"});
  EXPECT_EQ(textLines(latin1.out), (std::vector<std::string>{"fioffl LEUR ff a1 'Z\xe9", ")  "}));
  EXPECT_NE(latin1.err.find(hint), std::string::npos);
}

std::string fixture(const std::string &name) {
  return std::string(QUARLOW_SOURCE_DIR) + "/tests/data/unicode/" + name;
}

// reportlab embeds DejaVu as subsets of simple TrueType fonts with
// ToUnicode maps: every script comes out, and each 8-bit set writes what it
// holds (the rest as spaces, so Cyrillic and Greek lines are blank).
TEST(UnicodeTextFixtures, ReportlabDejaVu) {
  TempDir dir;
  const struct {
    const char *option;
    std::vector<std::string> lines;
  } cases[] = {
      {"-utf8",
       {"Caf\xc3\xa9 d\xc3\xa9j\xc3\xa0 vu, na\xc3\xafve fa\xc3\xa7"
        "ade",
        "\xd0\x96\xd0\xb5\xd0\xbb\xd1\x82\xd1\x8b\xd0\xb9 "
        "\xd0\xa1\xd1\x8a\xd0\xb5\xd1\x88\xd1\x8c \xd0\xb5\xd1\x89\xd1\x91",
        "\xce\x91\xce\xbb\xcf\x86\xce\xac\xce\xb2\xce\xb7\xcf\x84\xce\xbf "
        "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac",
        "\xc5\x81\xc3\xb3"
        "d\xc5\xba \xc5\xbb\xc3\xb3\xc5\x82\xc4\x87 "
        "\xe2\x80\x9cquoted\xe2\x80\x9d 20 \xe2\x82\xac",
        "official affine flow"}},
      {"",
       {"Caf\xe9 d\xe9j\xe0 vu, na\xefve fa\xe7"
        "ade",
        "L\xf3"
        "d   \xf3l  \"quoted\" 20 EUR",
        "official affine flow"}},
      {"-latin2",
       {"Caf\xe9 d\xe9j  vu, na ve fa\xe7"
        "ade",
        "\xa3\xf3"
        "d\xbc \xaf\xf3\xb3\xe6 \"quoted\" 20 EUR",
        "official affine flow"}},
      {"-ascii7",
       {"Cafe deja vu, naive facade", "Lod   ol  \"quoted\" 20 EUR", "official affine flow"}},
  };
  for (auto &c : cases) {
    std::vector<std::string> args;
    if (*c.option) args.push_back(c.option);
    args.push_back(fixture("reportlab-dejavu.pdf"));
    args.push_back("-");
    RunResult r = run(dir, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(textLines(r.out), c.lines) << c.option;
  }
}

// cairo writes the glyphs that WinAnsiEncoding holds in a simple TrueType
// subset with a ToUnicode map, the others (Cyrillic, Greek, Polish letters,
// pango's ligatures) in a Type 0 font, which gives no text yet.
TEST(UnicodeTextFixtures, CairoPangoSimpleSubset) {
  TempDir dir;
  RunResult utf8 = run(dir, {"-utf8", fixture("cairo-pango.pdf"), "-"});
  std::vector<std::string> lines = textLines(utf8.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Caf\xc3\xa9 d\xc3\xa9j\xc3\xa0 vu, na\xc3\xafve fa\xc3\xa7"
                      "ade");
  // The Cyrillic and Greek lines are in cairo's Type 0 font.
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[1], "Желтый Съешь ещё");
  EXPECT_EQ(lines[2], "Αλφάβητο Ελληνικά");
  EXPECT_NE(lines[3].find("\xe2\x80\x9cquoted\xe2\x80\x9d 20 \xe2\x82\xac"), std::string::npos);
  RunResult latin1 = run(dir, {fixture("cairo-pango.pdf"), "-"});
  lines = textLines(latin1.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Caf\xe9 d\xe9j\xe0 vu, na\xefve fa\xe7"
                      "ade");
  EXPECT_NE(lines[1].find("\"quoted\" 20 EUR"), std::string::npos);
}

// A TrueType program with nothing but a cmap table holding one (3,0)
// subtable of format 4: each [first, last] segment maps to glyphs 1, 2, ...
std::string symbolProgram(const std::vector<std::pair<int, int>> &segments) {
  auto be16 = [](std::string &s, int v) {
    s += (char)(v >> 8);
    s += (char)(v & 0xff);
  };
  std::vector<std::pair<int, int>> segs = segments;
  segs.push_back({0xffff, 0xffff});
  int n = (int)segs.size();
  std::string sub;
  be16(sub, 4);
  be16(sub, 16 + 8 * n); // length
  be16(sub, 0);
  be16(sub, 2 * n);
  be16(sub, 0), be16(sub, 0), be16(sub, 0);
  for (auto &g : segs)
    be16(sub, g.second);
  be16(sub, 0);
  for (auto &g : segs)
    be16(sub, g.first);
  int glyph = 1;
  for (auto &g : segs) {
    be16(sub, g.first == 0xffff ? 1 : (glyph - g.first) & 0xffff);
    glyph += g.second - g.first + 1;
  }
  for (int i = 0; i < n; ++i)
    be16(sub, 0);
  std::string cmap;
  be16(cmap, 0), be16(cmap, 1), be16(cmap, 3), be16(cmap, 0);
  be16(cmap, 0), be16(cmap, 12); // subtable offset (32-bit)
  cmap += sub;
  std::string font("\x00\x01\x00\x00", 4);
  be16(font, 1), be16(font, 16), be16(font, 0), be16(font, 0);
  font += "cmap";
  font += std::string(4, '\0'); // checksum
  be16(font, 0), be16(font, 28), be16(font, 0), be16(font, (int)cmap.size());
  return font + cmap;
}

// A symbolic TrueType font without names (no Encoding) or ToUnicode: its
// symbol map gives the letters. 0xB0 has no Mac Roman name at all: its
// character comes from the program in every set.
TEST(UnicodeTextFonts, SymbolicTrueTypeThroughItsSymbolMap) {
  TempDir dir;
  PdfWriter w;
  int file = w.addStream("", symbolProgram({{0xf020, 0xf07e}, {0xf0b0, 0xf0b0}}));
  int desc =
      w.add("<< /Type /FontDescriptor /FontName /Sym /Flags 4 /FontFile2 " + ref(file) + " >>");
  int font = addFont(w, "/FontDescriptor " + ref(desc));
  std::string pdf = dir.write("sym.pdf", pages(w, font, {showLines({"48656C6C6F20B0"})}));
  RunResult utf8 = run(dir, {"-utf8", pdf, "-"});
  EXPECT_EQ(utf8.err, "");
  EXPECT_EQ(textLines(utf8.out), std::vector<std::string>{"Hello \xc2\xb0"});
  RunResult latin1 = run(dir, {pdf, "-"});
  EXPECT_EQ(textLines(latin1.out), std::vector<std::string>{"Hello \xb0"});
  // Without the program the code has no character.
  PdfWriter w2;
  int font2 = addFont(w2, "/FontDescriptor << /Type /FontDescriptor /FontName /Sym /Flags 4 >>");
  std::string pdf2 = dir.write("sym2.pdf", pages(w2, font2, {showLines({"48656C6C6F20B0"})}));
  EXPECT_EQ(textLines(run(dir, {"-utf8", pdf2, "-"}).out), std::vector<std::string>{"Hello  "});
}

// Pieces of TrueType programs for the fonts below: big-endian numbers, cmap
// subtables and the table directory.
void put16(std::string &s, unsigned v) {
  s += (char)(v >> 8);
  s += (char)(v & 0xff);
}
void put32(std::string &s, unsigned v) {
  put16(s, v >> 16);
  put16(s, v & 0xffff);
}

// Format 12: groups of (first code, last code, first glyph).
std::string cmap12(const std::vector<std::vector<unsigned>> &groups) {
  std::string sub;
  put16(sub, 12), put16(sub, 0);
  put32(sub, 16 + 12 * (unsigned)groups.size()), put32(sub, 0);
  put32(sub, (unsigned)groups.size());
  for (auto &g : groups)
    put32(sub, g[0]), put32(sub, g[1]), put32(sub, g[2]);
  return sub;
}

// Format 0: code -> glyph for the codes given (others glyph 0).
std::string cmap0(const std::vector<std::pair<int, int>> &codes) {
  std::string sub;
  put16(sub, 0), put16(sub, 262), put16(sub, 0);
  std::string glyphs(256, '\0');
  for (auto &c : codes)
    glyphs[c.first] = (char)c.second;
  return sub + glyphs;
}

// A cmap table of (platform, encoding, subtable) records.
std::string cmapTable(const std::vector<std::tuple<int, int, std::string>> &subs) {
  std::string head, body;
  put16(head, 0), put16(head, (unsigned)subs.size());
  unsigned offset = 4 + 8 * (unsigned)subs.size();
  for (auto &t : subs) {
    put16(head, std::get<0>(t)), put16(head, std::get<1>(t)), put32(head, offset);
    offset += (unsigned)std::get<2>(t).size();
    body += std::get<2>(t);
  }
  return head + body;
}

// A post table of format 2.0 naming each glyph in order (glyph 0 .notdef,
// index 0 of the standard order; the others their own names).
std::string postTable(const std::vector<std::string> &names) {
  std::string t;
  put32(t, 0x00020000);
  t += std::string(28, '\0');
  put16(t, (unsigned)names.size() + 1);
  put16(t, 0);
  for (size_t i = 0; i < names.size(); ++i)
    put16(t, 258 + (unsigned)i);
  for (const std::string &n : names)
    t += (char)n.size() + n;
  return t;
}

std::string program(const std::vector<std::pair<std::string, std::string>> &tables) {
  std::string font("\x00\x01\x00\x00", 4);
  put16(font, (unsigned)tables.size()), put16(font, 16), put16(font, 0), put16(font, 0);
  unsigned offset = 12 + 16 * (unsigned)tables.size();
  std::string body;
  for (auto &t : tables) {
    font += t.first;
    put32(font, 0), put32(font, offset), put32(font, (unsigned)t.second.size());
    offset += (unsigned)t.second.size();
    body += t.second;
  }
  return font + body;
}

// Simple TrueType fonts without ToUnicode or Encoding whose codes are not
// Latin (a Chinese subset): the glyph each code draws gives its character,
// by the program's Unicode map read backwards (format 12, so characters
// beyond the BMP too) or by its post name. Before, the codes came out as
// Latin-1 letters.
TEST(UnicodeTextFonts, SimpleTrueTypeCharactersFromItsGlyphs) {
  TempDir dir;
  // Glyphs: 1 U+4E2D, 2 U+6587, 3 U+1F600 (Unicode map), 4 uni4E0A (post only).
  std::string unicode = cmap12({{0x4e2d, 0x4e2d, 1}, {0x6587, 0x6587, 2}, {0x1f600, 0x1f600, 3}});
  std::string post = postTable({"g1", "g2", "g3", "uni4E0A"});
  const struct {
    const char *name;
    std::string program;
    int flags;
  } fonts[] = {
      // symbolic, codes 0x41-0x44 at 0xF041-0xF044 of the (3,0) map
      {"symbol map",
       program({{"cmap", cmapTable({{3, 0, symbolProgram({{0xf041, 0xf044}}).substr(12 + 16 + 12)},
                                    {3, 10, unicode}})},
                {"post", post}}),
       4},
      // not symbolic, but only a Mac Roman map: its names stand for nothing
      {"mac map",
       program({{"cmap", cmapTable({{1, 0, cmap0({{0x41, 1}, {0x42, 2}, {0x43, 3}, {0x44, 4}})},
                                    {3, 10, unicode}})},
                {"post", post}}),
       32},
  };
  for (const auto &f : fonts) {
    PdfWriter w;
    int file = w.addStream("", f.program);
    int desc = w.add("<< /Type /FontDescriptor /FontName /SubsetZh /Flags " +
                     std::to_string(f.flags) + " /FontFile2 " + ref(file) + " >>");
    int font = addFont(w, "/FontDescriptor " + ref(desc));
    std::string pdf = dir.write("zh.pdf", pages(w, font, {showLines({"41424344"})}));
    RunResult utf8 = run(dir, {"-utf8", pdf, "-"});
    EXPECT_EQ(utf8.err, "") << f.name;
    EXPECT_EQ(textLines(utf8.out),
              std::vector<std::string>{"\xe4\xb8\xad\xe6\x96\x87\xf0\x9f\x98\x80\xe4\xb8\x8a"})
        << f.name;
    // An 8-bit set has none of them: spaces, and the hint.
    RunResult latin1 = run(dir, {pdf, "-"});
    EXPECT_EQ(latin1.out.find_first_not_of(" \n\f"), std::string::npos) << f.name << latin1.out;
    EXPECT_NE(latin1.err.find(hint), std::string::npos) << f.name;
  }
}

} // namespace
