// Type 0 (CID-keyed) fonts through the real program: fixtures from reportlab
// and cairo (tests/data/cjk, commands in its README), CMaps written with the
// fixture writer (legacy encodings, streams with usecmap), the 16-bit paths
// of the text operators, vertical writing and a TrueType program's map.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "font/CMap.h"
#include "text/TextOutputDev.h"
#include "PdfWriter.h"
#include "TestUtil.h"

namespace {

const std::string cjkDir = std::string(QUARLOW_SOURCE_DIR) + "/tests/data/cjk/";
const std::string pageEnd = "\n\f\n\n";

std::string ref(int num) { return std::to_string(num) + " 0 R"; }

RunResult run(const std::string &pdfPath, const std::vector<std::string> &opts) {
  std::vector<std::string> args = opts;
  args.push_back(pdfPath);
  args.push_back("-");
  RunOptions ro;
  ro.env.push_back("HOME=/nonexistent"); // no configuration file
  return runQuarlow(args, ro);
}

// A Type 0 font over a descendant with the given entries.
std::string type0(const std::string &encoding, const std::string &descExtra,
                  const std::string &ordering = "Japan1", const std::string &fontExtra = "") {
  return "<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding " + encoding +
         " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test"
         " /CIDSystemInfo << /Registry (Adobe) /Ordering (" +
         ordering + ") /Supplement 2 >> " + descExtra + " >>] " + fontExtra + " >>";
}

// One page showing content with /F1 = font text and /F2 = Helvetica; extra
// objects are added first (their numbers are 1, 2, ...).
std::string pdfWith(const std::vector<std::string> &objs, const std::string &font,
                    const std::string &content) {
  PdfWriter w;
  for (const std::string &o : objs) {
    if (o.rfind("stream:", 0) == 0) {
      size_t bar = o.find('|');
      w.addStream(o.substr(7, bar - 7), o.substr(bar + 1));
    } else {
      w.add(o);
    }
  }
  int f1 = w.add(font);
  int f2 = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  addDocument(w, {content}, "<< /Font << /F1 " + ref(f1) + " /F2 " + ref(f2) + " >> >>");
  return w.build();
}

} // namespace

TEST(CIDFont, RealWriterFixtures) {
  const struct {
    const char *file;
    std::string text;
  } cases[] = {
      {"reportlab-ja.pdf", "日本語のテキスト\n\nABC 日本 123\n"},
      {"reportlab-zh-hans.pdf", "简体中文文本\n\nABC 简体 123\n"},
      {"reportlab-zh-hant.pdf", "繁體中文文字\n\nABC 繁體 123\n"},
      {"reportlab-ko.pdf", "한국어 텍스트\n\nABC 한국 123\n"},
      {"cairo-ja.pdf", "日本語のテキスト\nABC 日本\n"},
      {"cairo-zh-hans.pdf", "简体中文文本\nABC 简体\n"},
      {"cairo-ko.pdf", "한국어 텍스트\nABC 한국\n"},
      // Columns right to left, after the horizontal heading.
      {"reportlab-ja-vertical.pdf", "Horizontal heading\n\n縦書きの一行目\n二行目です\n"},
  };
  for (auto &c : cases) {
    RunResult r = run(cjkDir + c.file, {"-q", "-utf8"});
    EXPECT_EQ(r.status, 0) << c.file;
    EXPECT_EQ(r.out, c.text + pageEnd) << c.file;
  }
}

TEST(CIDFont, CairoWithoutToUnicode) {
  // cairo's TrueType subsets carry no character map: without ToUnicode the
  // CJK glyphs have no characters (spaces, reported once); the Latin text
  // in its simple font stays.
  const char *files[] = {"cairo-ja-no-tounicode.pdf", "cairo-zh-hans-no-tounicode.pdf",
                         "cairo-ko-no-tounicode.pdf"};
  for (const char *f : files) {
    RunResult r = run(cjkDir + f, {"-utf8"});
    EXPECT_EQ(r.status, 0) << f;
    std::string second = r.out.substr(r.out.find('\n') + 1);
    EXPECT_EQ(second.substr(0, 4), "ABC ") << f;
    EXPECT_EQ(r.out.find_first_not_of(" \n\f"), r.out.find("ABC")) << f;
    const std::string msg = "Error: Uknown Type 0 character set: Adobe-Identity\n";
    size_t at = r.err.find(msg);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(msg, at + 1), std::string::npos) << r.err;
  }
}

TEST(CIDFont, LegacyEncodings) {
  const struct {
    const char *encoding, *ordering;
    std::string bytes, text;
  } cases[] = {
      // Shift-JIS: one byte for ASCII and half-width kana, two for kanji.
      {"/90ms-RKSJ-H", "Japan1", "ABC \x93\xfa\x96\x7b\x8c\xea", "ABC 日本語"},
      {"/GBK-EUC-H", "GB1", "\xd6\xd0\xce\xc4 ok", "中文 ok"},
      {"/KSCms-UHC-H", "Korea1", "\xc7\xd1\xb1\xb9", "한국"},
      {"/B5pc-H", "CNS1", "\xa4\xa4\xa4\xe5", "中文"},
  };
  for (auto &c : cases) {
    std::string hex;
    for (unsigned char b : c.bytes) {
      char buf[3];
      snprintf(buf, sizeof buf, "%02x", b);
      hex += buf;
    }
    std::string pdf = pdfWith({}, type0(c.encoding, "", c.ordering),
                              "BT /F1 12 Tf 72 700 Td <" + hex + "> Tj ET");
    TempDir dir;
    RunResult r = run(dir.write("t.pdf", pdf), {"-utf8"});
    EXPECT_EQ(r.err, "") << c.encoding;
    EXPECT_EQ(r.out, c.text + "\n" + pageEnd) << c.encoding;
  }
}

TEST(CIDFont, EightBitOutputWritesWhatItCan) {
  std::string pdf =
      pdfWith({}, type0("/90ms-RKSJ-H", ""), "BT /F1 12 Tf 72 700 Td <414243208e9a> Tj ET");
  TempDir dir;
  RunResult r = run(dir.write("t.pdf", pdf), {});
  EXPECT_EQ(r.out, "ABC  \n" + pageEnd);
  EXPECT_NE(r.err.find("-utf8"), std::string::npos) << r.err;
}

TEST(CIDFont, EmbeddedCMapStreams) {
  // Object 1: a stream using a predefined map in its body and overriding a
  // code; object 2: a stream using object 1 through UseCMap and adding a
  // one-byte codespace of its own.
  std::string base = "stream:|/CIDInit /ProcSet findresource begin\n12 dict begin begincmap\n"
                     "/UniJIS-UCS2-H usecmap\n"
                     "1 begincidchar <0041> 843 endcidchar\n"
                     "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  std::string top = "stream:/UseCMap 1 0 R /CIDSystemInfo << /Registry (Adobe) /Ordering "
                    "(Japan1) /Supplement 2 >>|"
                    "1 begincidrange <e000> <e002> 34 endcidrange\n";
  std::string pdf = pdfWith({base, top}, type0("2 0 R", ""),
                            "BT /F1 12 Tf 72 700 Td <00413042e000e001e0023044> Tj ET");
  TempDir dir;
  RunResult r = run(dir.write("t.pdf", pdf), {"-utf8"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "ああABCい\n" + pageEnd);
}

TEST(CIDFont, OneCodeValueAtTwoLengths) {
  // The one-byte code 41 is CID 34 (A), the two-byte 0041 CID 66 (a): the
  // characters kept for a code are those of its CID.
  std::string cmap = "stream:|2 begincodespacerange <41> <41> <0000> <00ff> endcodespacerange\n"
                     "1 begincidchar <41> 34 endcidchar\n"
                     "1 begincidrange <0000> <00ff> 1 endcidrange\n";
  std::string pdf =
      pdfWith({cmap}, type0("1 0 R", ""), "BT /F1 12 Tf 72 700 Td <41004141004141> Tj ET");
  TempDir dir;
  RunResult r = run(dir.write("t.pdf", pdf), {"-utf8"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "AaAaA\n" + pageEnd);
}

TEST(CIDFont, UseCMapLoopIsDamage) {
  std::string a = "stream:/UseCMap 2 0 R|1 begincodespacerange <0000> <ffff> endcodespacerange\n"
                  "1 begincidrange <0000> <ffff> 0 endcidrange\n";
  std::string b = "stream:/UseCMap 1 0 R|1 begincidchar <0022> 35 endcidchar\n";
  std::string pdf = pdfWith({a, b}, type0("1 0 R", ""), "BT /F1 12 Tf 72 700 Td <00220023> Tj ET");
  TempDir dir;
  RunResult r = run(dir.write("t.pdf", pdf), {"-utf8"});
  EXPECT_EQ(r.err, "Error: CMap usecmap loop\nError: CMap has no codespace ranges\n");
  // Object 1 with object 2 as its base: its own entries come first.
  EXPECT_EQ(r.out, "AB\n" + pageEnd);
}

TEST(CIDFont, UseCMapChainDepth) {
  // Streams 1 .. maxUseCMapDepth + 1, each using the next: the last is not read.
  const int n = CMap::maxUseCMapDepth + 1;
  std::vector<std::string> objs;
  for (int i = 1; i <= n; ++i) {
    std::string use = i < n ? "/UseCMap " + ref(i + 1) : "";
    std::string body = i < n ? "" : "1 begincodespacerange <00> <ff> endcodespacerange";
    objs.push_back("stream:" + use + "|" + body);
  }
  std::string pdf = pdfWith(objs, type0("1 0 R", ""), "BT /F1 12 Tf 72 700 Td <41> Tj ET");
  TempDir dir;
  RunResult r = run(dir.write("t.pdf", pdf), {"-utf8"});
  EXPECT_NE(r.err.find("Error: CMap usecmap chain is too deep\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.status, 0);
}

TEST(CIDFont, SpacingOnTheSixteenBitPaths) {
  // A CMap with one-byte codes 0x20-0x7f and two-byte codes; CID 1 is the
  // Japan1 space, 34 A, 35 B. Width 500 for all.
  std::string cmap = "stream:|2 begincodespacerange <20> <7f> <8000> <ffff> endcodespacerange\n"
                     "2 begincidrange <20> <7f> 1 <8020> <807f> 1 endcidrange\n";
  const struct {
    const char *content;
    std::string text;
  } cases[] = {
      {"<4120>Tj ( ) Tj <42> Tj", "A  B"},
      // Character spacing moves every glyph; a TJ number shifts the next.
      {"20 Tc <414243> Tj", "A    B    C"},
      {"[<41> -3000 <42>] TJ", "A    B"},
      {"[<41> 200 <42>] TJ", "AB"},
  };
  for (auto &c : cases) {
    std::string pdf = pdfWith({cmap}, type0("1 0 R", "/DW 500"),
                              std::string("BT /F1 12 Tf 72 700 Td ") + c.content +
                                  " ET BT /F2 12 Tf 72 680 Td (AAAAAAAAAAAAAAAAAAAA) Tj ET");
    TempDir dir;
    RunResult r = run(dir.write("t.pdf", pdf), {"-utf8"});
    EXPECT_EQ(r.err, "") << c.content;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.text) << c.content;
  }
}

TEST(CIDFont, VerticalWriting) {
  // Identity-V over Japan1: 843 あ 844 ぃ 845 い; glyphs advance 1000
  // downwards by default. Two columns written left one first, and a
  // horizontal line between them in the content.
  std::string font = type0("/Identity-V", "");
  std::string content = "BT /F1 20 Tf 300 700 Td <034b034c> Tj ET "
                        "BT /F2 12 Tf 72 750 Td (Title) Tj ET "
                        "BT /F1 20 Tf 400 700 Td <034d034b034d> Tj ET "
                        "BT /F1 20 Tf 400 600 Td <034c> Tj ET";
  std::string pdf = pdfWith({}, font, content);
  TempDir dir;
  std::string path = dir.write("v.pdf", pdf);
  RunResult r = run(path, {"-utf8"});
  EXPECT_EQ(r.err, "");
  // Right column first, read downwards; a gap in a column is a space.
  EXPECT_EQ(r.out, "Title\n\nいあい ぃ\nあぃ\n" + pageEnd);
  // In content order each column is where its glyphs came.
  r = run(path, {"-utf8", "-raw"});
  EXPECT_EQ(r.out, "Title\n\nあぃ\nいあい ぃ\n" + pageEnd);
  // As words: the same order and cuts, written top to bottom.
  r = run(path, {"-json"});
  std::vector<std::string> texts, dirs;
  for (size_t at = 0; (at = r.out.find("{\"text\":\"", at)) != std::string::npos;) {
    at += 9;
    texts.push_back(r.out.substr(at, r.out.find('"', at) - at));
    size_t d = r.out.find("\"dir\":\"", at) + 7;
    dirs.push_back(r.out.substr(d, 3));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"Title", "いあい", "ぃ", "あぃ"}));
  EXPECT_EQ(dirs, (std::vector<std::string>{"ltr", "ttb", "ttb", "ttb"}));

  // Column order writes the vertical writing after the page's blocks, also
  // on a page of vertical writing only.
  r = run(path, {"-utf8", "-columns"});
  EXPECT_EQ(r.out, "Title\n\nいあい ぃ\nあぃ\n" + pageEnd);
  r = run(dir.write("o.pdf", pdfWith({}, font, "BT /F1 20 Tf 400 700 Td <034d034b034d> Tj ET")),
          {"-utf8", "-columns"});
  EXPECT_EQ(r.out, "いあい\n" + pageEnd);

  // Vertical metrics: W2 gives a glyph its own advance; positive TJ numbers
  // move downwards.
  std::string font2 = type0("/Identity-V", "/W2 [843 [-2000 500 880]]");
  pdf = pdfWith({}, font2, "BT /F1 20 Tf 400 700 Td <034b034c> Tj [<034d> 3000 <034b>] TJ ET");
  r = run(dir.write("w.pdf", pdf), {"-utf8"});
  EXPECT_EQ(r.out, "あぃい あ\n" + pageEnd);
}

TEST(CIDFont, VerticalGlyphLimit) {
  // One glyph past the limit: dropped, reported once.
  const int n = TextPage::maxVertGlyphs + 1;
  std::string hex;
  hex.reserve(4 * n);
  for (int i = 0; i < n; ++i)
    hex += "034b";
  std::string pdf = pdfWith({}, type0("/Identity-V", ""),
                            "BT /F1 1 Tf 0.001 0 0 0.001 300 700 Tm <" + hex + "> Tj ET");
  TempDir dir;
  RunResult r = run(dir.write("v.pdf", pdf), {"-utf8"});
  EXPECT_EQ(r.err, "Error: Too many glyphs of vertical text on the page\n");
  EXPECT_EQ(r.status, 0);
}

namespace {

void put16(std::string &s, unsigned v) {
  s += (char)(v >> 8);
  s += (char)v;
}
void put32(std::string &s, unsigned v) {
  put16(s, v >> 16);
  put16(s, v & 0xffff);
}

// A TrueType program of only a maxp and a (3,1) format 4 cmap table that
// maps the characters of `chars` to glyphs 1, 2, ... in turn.
std::string trueTypeWithCmap(const std::vector<unsigned> &chars) {
  std::string maxp;
  put32(maxp, 0x00005000);
  put16(maxp, (unsigned)chars.size() + 1);
  std::string sub;
  int segs = (int)chars.size() + 1;
  put16(sub, 4);
  put16(sub, 16 + 8 * segs);
  put16(sub, 0);
  put16(sub, 2 * segs);
  put16(sub, 0);
  put16(sub, 0);
  put16(sub, 0);
  for (unsigned c : chars)
    put16(sub, c);
  put16(sub, 0xffff);
  put16(sub, 0);
  for (unsigned c : chars)
    put16(sub, c);
  put16(sub, 0xffff);
  for (size_t i = 0; i < chars.size(); ++i)
    put16(sub, (i + 1 - chars[i]) & 0xffff);
  put16(sub, 1);
  for (int i = 0; i < segs; ++i)
    put16(sub, 0);
  std::string cmap;
  put16(cmap, 0);
  put16(cmap, 1);
  put16(cmap, 3);
  put16(cmap, 1);
  put32(cmap, 12);
  cmap += sub;
  std::string file;
  put32(file, 0x00010000);
  put16(file, 2);
  put16(file, 32);
  put16(file, 1);
  put16(file, 0);
  unsigned off = 12 + 2 * 16;
  file += "cmap";
  put32(file, 0);
  put32(file, off);
  put32(file, (unsigned)cmap.size());
  file += "maxp";
  put32(file, 0);
  put32(file, off + (unsigned)cmap.size());
  put32(file, (unsigned)maxp.size());
  return file + cmap + maxp;
}

} // namespace

TEST(CIDFont, IdentityTrueTypeProgramGivesCharacters) {
  // Glyphs 1, 2, 3 are 日, 本, 語; CIDToGIDMap sends CID 5 -> glyph 3,
  // 6 -> 1, 7 -> 2; without the map CIDs are glyph ids.
  std::string program = trueTypeWithCmap({0x65e5, 0x672c, 0x8a9e});
  std::string gidMap;
  for (unsigned g : {0u, 0u, 0u, 0u, 0u, 3u, 1u, 2u})
    put16(gidMap, g);
  const struct {
    std::string descExtra, content, text;
  } cases[] = {
      {"", "<000100020003>", "日本語"},
      {"/CIDToGIDMap /Identity", "<00030001>", "語日"},
      {"/CIDToGIDMap 2 0 R", "<000500060007>", "語日本"},
      // CIDs past the map's end are glyph 0: no characters.
      {"/CIDToGIDMap 2 0 R", "<00060009>", "日"},
  };
  for (auto &c : cases) {
    std::string font =
        "<< /Type /Font /Subtype /Type0 /BaseFont /TT /Encoding /Identity-H /DescendantFonts [<< "
        "/Type /Font /Subtype /CIDFontType2 /BaseFont /TT /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /FontDescriptor << /Type /FontDescriptor "
        "/FontName /TT /Flags 4 /FontFile2 1 0 R >> " +
        c.descExtra + " >>] >>";
    std::string pdf = pdfWith({"stream:|" + program, "stream:|" + gidMap}, font,
                              "BT /F1 12 Tf 72 700 Td " + c.content + " Tj ET");
    TempDir dir;
    RunResult r = run(dir.write("t.pdf", pdf), {"-utf8"});
    EXPECT_EQ(r.err, "") << c.descExtra;
    EXPECT_EQ(r.out.substr(0, r.out.find_last_not_of(" \n\f") + 1), c.text) << c.descExtra;
  }
}

TEST(CIDFont, ProgramWithoutMapIsReportedWhenUsed) {
  // A TrueType program without a cmap is read only once the font shows a
  // glyph; only then is its collection reported.
  std::string program = trueTypeWithCmap({});
  program.replace(program.find("cmap"), 4, "xxxx");
  std::string font =
      "<< /Type /Font /Subtype /Type0 /BaseFont /TT /Encoding /Identity-H /DescendantFonts [<< "
      "/Type /Font /Subtype /CIDFontType2 /BaseFont /TT /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /FontDescriptor << /Type /FontDescriptor "
      "/FontName /TT /Flags 4 /FontFile2 1 0 R >> >>] >>";
  const struct {
    const char *content, *err;
  } cases[] = {
      {"BT /F2 12 Tf 72 700 Td (x) Tj ET", ""},
      {"BT /F1 12 Tf 72 700 Td <0001> Tj ET",
       "Error: Uknown Type 0 character set: Adobe-Identity\n"},
  };
  for (auto &c : cases) {
    TempDir dir;
    RunResult r = run(dir.write("t.pdf", pdfWith({"stream:|" + program}, font, c.content)), {});
    EXPECT_EQ(r.err, c.err) << c.content;
  }
}

TEST(CIDFont, DamagedFontsStayUsable) {
  const std::string desc = "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /M /CIDSystemInfo "
                           "<< /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >> >>";
  const struct {
    std::string font, err;
  } cases[] = {
      // Two descendants: the first is used.
      {"<< /Type /Font /Subtype /Type0 /BaseFont /M /Encoding /UniJIS-UCS2-H /DescendantFonts [" +
           desc + " << /Foo 1 >>] >>",
       "Error: Bad DescendantFonts entry for Type 0 font\n"},
      // No CIDSystemInfo: the predefined CMap names the collection.
      {"<< /Type /Font /Subtype /Type0 /BaseFont /M /Encoding /UniJIS-UCS2-H /DescendantFonts [<< "
       "/Type /Font /Subtype /CIDFontType0 /BaseFont /M >>] >>",
       "Error: Bad CIDSystemInfo in Type 0 font descendant\n"},
      // No descendant at all: default widths, the CMap's collection.
      {"<< /Type /Font /Subtype /Type0 /BaseFont /M /Encoding /UniJIS-UCS2-H >>",
       "Error: Bad DescendantFonts entry for Type 0 font\n"},
  };
  for (auto &c : cases) {
    TempDir dir;
    RunResult r =
        run(dir.write("t.pdf", pdfWith({}, c.font, "BT /F1 12 Tf 72 700 Td <65e5672c> Tj ET")),
            {"-utf8"});
    EXPECT_EQ(r.err, c.err) << c.font;
    EXPECT_EQ(r.out, "日本\n" + pageEnd) << c.font;
    EXPECT_EQ(r.status, 0);
  }
}

TEST(CIDFont, EncodingNameThroughAReference) {
  TempDir dir;
  std::string pdf =
      pdfWith({"/UniJIS-UCS2-H"}, type0("1 0 R", ""), "BT /F1 12 Tf 72 700 Td <65e5672c> Tj ET");
  RunResult r = run(dir.write("t.pdf", pdf), {"-utf8"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "日本\n" + pageEnd);
}
