// Pages whose text depends on the fonts: glyph names from embedded and
// external font programs, the TrueType default encoding, and the reports
// for Type 0 fonts, seen through the real program's output.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "PdfWriter.h"
#include "TestUtil.h"

namespace {

std::string ref(int num) { return std::to_string(num) + " 0 R"; }

// A one-page document showing `content` with the font /F1 = object `font`.
std::string onePage(PdfWriter &w, int font, const std::string &content) {
  // The page tree number is reserved first because the page names its parent before the tree can
  // list the page. The font object must already be in w; this call adds the root and builds the
  // file, so it comes last.
  int stream = w.addStream("", content);
  int pages = w.reserve();
  int page = w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Contents " +
                   ref(stream) + " /Resources << /Font << /F1 " + ref(font) + " >> >> >>");
  w.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"));
  return w.build();
}

struct Converted {
  RunResult run;
  std::string text;
};

Converted convert(const std::string &pdfPath, const TempDir &dir,
                  const std::vector<std::string> &env = {}) {
  Converted c;
  RunOptions opts;
  opts.env = env;
  // Points HOME at the test's own directory so that the settings of whoever runs the tests cannot
  // change the result. A caller that passes env must set HOME itself.
  if (env.empty()) opts.env.push_back("HOME=" + dir.path()); // no configuration file
  // The name is fixed, so a second conversion with the same directory overwrites the file; the
  // text has been read into the result by then.
  std::string out = dir.file("out.txt");
  c.run = runQuarlow({pdfPath, out}, opts);
  c.text = readWholeFile(out);
  return c;
}

// The page text without the page separator and trailing blanks.
std::string firstLine(const std::string &text) {
  // Without a newline the whole text is kept, as find gives npos. Leading spaces are then dropped,
  // and a line of nothing but spaces gives an empty string.
  std::string line = text.substr(0, text.find('\n'));
  size_t start = line.find_first_not_of(' ');
  return start == std::string::npos ? "" : line.substr(start);
}

// Only the clear-text part of a Type 1 font, ending where the encrypted part would begin. Its
// encoding maps 65, 66 and 67 to H, i and exclam and the other codes to .notdef, so the string ABC
// reads "Hi!" only if this array is used.
const char *type1Program = "%!PS-AdobeFont-1.0: Emb-Font 001.000\n"
                           "/FontName /Emb-Font def\n"
                           "/Encoding 256 array\n"
                           "0 1 255 {1 index exch /.notdef put} for\n"
                           "dup 65 /H put\n"
                           "dup 66 /i put\n"
                           "dup 67 /exclam put\n"
                           "readonly def\n"
                           "currentdict end\n"
                           "currentfile eexec\n";

TEST(FontText, DirectFontDictionaryWithDifferences) {
  // Codes 1 and 2 become e-acute and u-dieresis through Differences; the
  // font is written straight into the resources, not by reference.
  TempDir dir;
  PdfWriter w;
  // C++ turns \001 and \002 into raw bytes before the PDF is written. An octal escape takes three
  // digits at most, so the "de" after \002 stays text.
  int stream = w.addStream("", "BT /F1 12 Tf 72 700 Td (Caf\001 m\002de) Tj ET");
  int pages = w.reserve();
  int page = w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Contents " +
                   ref(stream) +
                   " /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont "
                   "/Helvetica /Encoding << /Type /Encoding /BaseEncoding /WinAnsiEncoding "
                   "/Differences [1 /eacute /udieresis] >> >> >> >> >>");
  w.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"));
  Converted c = convert(dir.write("in.pdf", w.build()), dir);
  EXPECT_EQ(c.run.status, 0);
  EXPECT_EQ(c.run.err, "");
  // The literal is split because a hex escape has no length limit: \xfc followed directly by "de"
  // would swallow both letters. The expected bytes are Latin-1.
  EXPECT_EQ(firstLine(c.text), "Caf\xe9 m\xfc"
                               "de");
}

TEST(FontText, DirectFontSharedByTwoPagesAndLookalikesApart) {
  // Pages 1 and 2 share one resource dictionary holding a direct font;
  // page 3 has a font dictionary that looks the same except for its
  // Differences, which must not leak into the other pages or back.
  TempDir dir;
  PdfWriter w;
  // Deliberately left open after the slash: each user appends a glyph name, then "]" and four ">>"
  // to close the encoding, the font, the font list and the resources.
  std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << "
                     "/Differences [65 /";
  int res = w.add("<< /Font << /F1 " + font + "B] >> >> >> >>");
  int pages = w.reserve();
  std::string kids;
  // nullptr selects the shared resource object; a name gives the page its own direct copy with
  // that glyph at code 65.
  const char *resources[] = {nullptr, nullptr, "Z"};
  for (int i = 0; i < 3; ++i) {
    int stream = w.addStream("", "BT /F1 12 Tf 72 700 Td (AC) Tj ET");
    std::string r =
        resources[i] ? "<< /Font << /F1 " + font + resources[i] + "] >> >> >> >>" : ref(res);
    int page =
        w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Contents " +
              ref(stream) + " /Resources " + r + " >>");
    kids += ref(page) + " ";
  }
  w.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"));
  Converted c = convert(dir.write("in.pdf", w.build()), dir);
  EXPECT_EQ(c.run.status, 0);
  EXPECT_EQ(c.run.err, "");
  // Code 65 shows which font was used, B from the shared one and Z from page 3's own, while C
  // keeps its usual meaning in both. A font wrongly reused between pages would show up as BC or ZC
  // in the wrong place.
  EXPECT_EQ(c.text, "BC\n\n\f\n\nBC\n\n\f\n\nZC\n\n\f\n\n");
}

} // namespace

TEST(FontText, CffSubsetReadThroughItsOwnEncoding) {
  TempDir dir;
  // The fixture is read from the source tree; dir receives only the output and serves as HOME.
  Converted c =
      convert(std::string(QUARLOW_SOURCE_DIR) + "/tests/data/fonts/cff-custom-encoding.pdf", dir);
  EXPECT_EQ(c.run.status, 0);
  EXPECT_EQ(firstLine(c.text), "Hello World");
}

TEST(FontText, EmbeddedType1ProgramEncoding) {
  TempDir dir;
  PdfWriter w;
  int file = w.addStream("", type1Program);
  int desc =
      w.add("<< /Type /FontDescriptor /FontName /Emb /Flags 4 /FontFile " + ref(file) + " >>");
  // There is no /Encoding entry, so the codes can get their meaning only from the embedded
  // program. The three widths belong to codes 65 to 67.
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Emb /FirstChar 65 /LastChar 67"
                   " /Widths [722 278 333] /FontDescriptor " +
                   ref(desc) + " >>");
  std::string pdf = dir.write("t1.pdf", onePage(w, font, "BT /F1 12 Tf 72 700 Td (ABC) Tj ET"));
  Converted c = convert(pdf, dir);
  EXPECT_EQ(c.run.status, 0);
  EXPECT_EQ(firstLine(c.text), "Hi!");
}

TEST(FontText, ExternalFontFileThroughTheConfiguration) {
  TempDir home, fonts, work;
  // The file is named after the /BaseFont below, while the program inside calls itself Emb-Font,
  // so finding it cannot depend on the inner name.
  fonts.write("Ext-Font.pfa", std::string(type1Program));
  home.write(".tamselrc", "fontpath " + fonts.path() + "\n");
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Ext-Font >>");
  std::string pdf = work.write("ext.pdf", onePage(w, font, "BT /F1 12 Tf 72 700 Td (ABC) Tj ET"));
  // env is not empty here, so convert leaves HOME alone and the program sees the directory with
  // the configuration file.
  Converted with = convert(pdf, work, {"HOME=" + home.path()});
  EXPECT_EQ(firstLine(with.text), "Hi!");
  // Without the configuration the standard encoding applies.
  Converted without = convert(pdf, work);
  // The same PDF now reads as plain ABC, which shows that "Hi!" above came from the external file
  // and not from the document.
  EXPECT_EQ(firstLine(without.text), "ABC");
}

TEST(FontText, TrueTypeWithoutEncodingUsesMacRoman) {
  TempDir dir;
  PdfWriter w;
  // With neither /Encoding nor an embedded program, the default decides. In WinAnsi the same codes
  // would be O-grave, Z-caron and O-acute, so the expected text tells the two encodings apart. The
  // doubled backslashes below leave the octal escapes for the PDF string parser to decode.
  int font = w.add("<< /Type /Font /Subtype /TrueType /BaseFont /ArialMT >>");
  // 0xD2 0xD3: quotedblleft quotedblright in MacRoman; 0x8E eacute.
  std::string pdf =
      dir.write("tt.pdf", onePage(w, font, "BT /F1 12 Tf 72 700 Td (\\322caf\\216\\323) Tj ET"));
  Converted c = convert(pdf, dir);
  EXPECT_EQ(firstLine(c.text), "\"caf\xe9\"");
}

TEST(FontText, UnknownCollectionIsReportedOnceAndShowsNothing) {
  TempDir dir;
  PdfWriter w;
  int desc = w.add("<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Kozuka"
                   " /CIDSystemInfo << /Registry (Foo) /Ordering (Bar) /Supplement 2 >> >>");
  int font = w.add("<< /Type /Font /Subtype /Type0 /BaseFont /Kozuka /Encoding /Identity-H"
                   " /DescendantFonts [" +
                   ref(desc) + "] >>");
  // Identity-H reads two bytes per code, so <0041> is the single character 65, not two characters.
  std::string pdf = dir.write("t0.pdf", onePage(w, font, "BT /F1 12 Tf 72 700 Td <0041> Tj ET"));
  Converted c = convert(pdf, dir);
  EXPECT_EQ(c.run.status, 0);
  EXPECT_NE(c.run.err.find("Error: Uknown Type 0 character set: Foo-Bar\n"), std::string::npos)
      << c.run.err;
  // If the name were absent, first + 1 would wrap to 0 and the search below would find nothing and
  // pass; the check above covers that case.
  size_t first = c.run.err.find("Foo-Bar");
  EXPECT_EQ(c.run.err.find("Foo-Bar", first + 1), std::string::npos) << c.run.err;
  EXPECT_EQ(firstLine(c.text), "");
}
