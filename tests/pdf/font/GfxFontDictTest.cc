/*
 * Writes small PDF files, opens them again and checks what GfxFontDict makes of a page's Font
 * resources: which entries become fonts, which entries share one, and what an embedded program
 * contributes. A test adds its font objects to a PdfWriter, writeDoc wraps them in a one-page
 * document, and DocFonts opens that file and builds the dictionary the test then queries. One test
 * opens a stored sample file instead. Messages are printed while the dictionary is being built, so
 * a test that checks them creates its ErrorCapture before its DocFonts.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "support/Error.h"
#include "font/FontEncoding.h"
#include "font/GfxFont.h"
#include "syntax/Object.h"
#include "document/PDFDoc.h"
#include "PdfWriter.h"
#include "SyntaxTestUtil.h"
#include "TestUtil.h"

namespace {

// An opened document and the GfxFontDict of its first page's Font resources.
class DocFonts {
public:
  // Walks catalog, Pages, first kid, Resources and Font. If the document does not open or a step
  // has the wrong type, fonts stays null, so each test asserts on it before use.
  explicit DocFonts(const std::string &path) {
    doc = new PDFDoc(new GString(path.c_str()), nullptr);
    EXPECT_TRUE(doc->isOk()) << path;
    if (!doc->isOk()) return;
    Object cat, pages, kids, page, res;
    doc->getXRef()->getCatalog(&cat);
    // The chain stops at the first object of the wrong type, so later objects may never be
    // fetched; the free calls below run on all of them either way.
    if (cat.dictLookup("Pages", &pages)->isDict() && pages.dictLookup("Kids", &kids)->isArray() &&
        kids.arrayGet(0, &page)->isDict() && page.dictLookup("Resources", &res)->isDict() &&
        res.dictLookup("Font", &fontRes)->isDict())
      fonts = new GfxFontDict(fontRes.getDict());
    // fontRes is left out here: its dictionary was handed to GfxFontDict, and the destructor frees
    // it after the fonts.
    res.free();
    page.free();
    kids.free();
    pages.free();
    cat.free();
    EXPECT_NE(fonts, nullptr);
  }
  // Tears down in reverse order of construction: fonts, then the resource object, then the
  // document. Deleting a null fonts does nothing, so a failed constructor needs no special case.
  ~DocFonts() {
    delete fonts;
    fontRes.free();
    delete doc;
  }
  GfxFontDict *fonts = nullptr;

private:
  PDFDoc *doc;
  Object fontRes;
};

// A one-page document whose page resources are `fontRes`, written by `w`.
std::string writeDoc(PdfWriter &w, TempDir &dir, const std::string &fontRes) {
  int content = w.addStream("", "BT /F1 12 Tf 72 700 Td (ABC) Tj ET");
  // Page and page tree refer to each other, so the tree's number is reserved first for /Parent and
  // its body is set once the page's number is known.
  int pages = w.reserve();
  int page = w.add("<< /Type /Page /Parent " + std::to_string(pages) +
                   " 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(content) +
                   " 0 R /Resources << /Font " + fontRes + " >> >>");
  w.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>"));
  // The file name is fixed, so a second document written to the same TempDir would land on the
  // same path; a test that needs several takes a new TempDir for each.
  std::string path = dir.file("doc.pdf");
  // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions returning
  // void.
  EXPECT_TRUE(w.writeTo(path));
  return path;
}

std::string ref(int num) { return std::to_string(num) + " 0 R"; }

// A Type 1 program: cleartext header with a custom encoding, then the start
// of the encrypted part (which the reader never looks at).
const char *type1Program = "%!PS-AdobeFont-1.0: Emb-Font 001.000\n"
                           "12 dict begin\n"
                           "/FontName /Emb-Font def\n"
                           "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
                           "/Encoding 256 array\n"
                           "0 1 255 {1 index exch /.notdef put} for\n"
                           "dup 65 /H put\n"
                           "dup 66 /i put\n"
                           "dup 67 /exclam put\n"
                           "readonly def\n"
                           "currentdict end\n"
                           "currentfile eexec\n"
                           "\xd9\xd6\x6f\x63\x3b\x84\x6a\x98\x9b\x99\x74\xef\n";

} // namespace

// Seven entries: F1 and F3 refer to font objects, F2 and F6 are direct dictionaries, F4 refers to
// a number, F5 to an object that was never written, and F7 is a string.
TEST(GfxFontDict, DirectDictionariesAreBuiltNonDictionariesRejected) {
  TempDir dir;
  PdfWriter w;
  int f1 = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  int f3 = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  int num = w.add("42");
  std::string path = writeDoc(w, dir,
                              "<< /F1 " + ref(f1) +
                                  " /F2 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"
                                  " /F3 " +
                                  ref(f3) + " /F4 " + ref(num) +
                                  " /F5 99 0 R /F6 << /Type /Font /Subtype /Type1"
                                  " /BaseFont /Times-Roman >> /F7 (x) >>");
  ErrorCapture errs;
  DocFonts d(path);
  ASSERT_NE(d.fonts, nullptr);
  GfxFontDict *fonts = d.fonts;
  // Rejected entries still count and keep their index, so F6 is font 5 even though F4 and F5 gave
  // no font.
  EXPECT_EQ(fonts->getNumFonts(), 7);
  for (int i : {0, 1, 2, 5}) {
    EXPECT_NE(fonts->getFont(i), nullptr) << i;
  }
  // 3, 4 and 6 are the rejected F4, F5 and F7; 7 is one past the end and must also give null.
  for (int i : {3, 4, 6, 7}) {
    EXPECT_EQ(fonts->getFont(i), nullptr) << i;
  }
  EXPECT_EQ(fonts->lookup("F1"), fonts->getFont(0));
  EXPECT_EQ(fonts->lookup("F2"), fonts->getFont(1));
  EXPECT_EQ(fonts->lookup("F3"), fonts->getFont(2));
  EXPECT_EQ(fonts->lookup("F8"), nullptr);
  // A font given by reference takes that object's number as its identity.
  EXPECT_EQ(fonts->lookup("F3")->getID().num, f3);
  EXPECT_STREQ(fonts->lookup("F2")->getName()->getCString(), "Times-Roman");
  // The dictionary has no Widths, so the value must come from the metrics of the standard font it
  // names: 722 thousandths for the A of Times-Roman, and 667 below for Helvetica.
  EXPECT_DOUBLE_EQ(fonts->lookup("F2")->getWidth((Guchar)'A'), 0.722);
  // Direct fonts have identities no reference can have, one each, even when
  // their dictionaries are alike.
  Ref id2 = fonts->lookup("F2")->getID(), id6 = fonts->lookup("F6")->getID();
  EXPECT_EQ(id2.num, directFontNum);
  EXPECT_EQ(id6.num, directFontNum);
  EXPECT_NE(id2.gen, id6.gen);
  EXPECT_DOUBLE_EQ(fonts->lookup("F1")->getWidth((Guchar)'A'), 0.667);
  // One message each for F4, F5 and F7; asking for index 7 or the unknown tag F8 adds none.
  std::vector<std::string> msg(3, "font resource is not a dictionary");
  EXPECT_EQ(errs.messages(), msg);
}

TEST(GfxFontDict, EntriesNamingOneObjectShareOneFont) {
  TempDir dir;
  PdfWriter w;
  int f1 = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  int f2 = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string path =
      writeDoc(w, dir, "<< /A " + ref(f1) + " /B " + ref(f2) + " /C " + ref(f1) + " >>");
  ErrorCapture errs;
  DocFonts d(path);
  ASSERT_NE(d.fonts, nullptr);
  GfxFontDict *fonts = d.fonts;
  // Counts entries, not distinct fonts: A and C are one GfxFont but still two of the three.
  EXPECT_EQ(fonts->getNumFonts(), 3);
  ASSERT_NE(fonts->lookup("A"), nullptr);
  EXPECT_EQ(fonts->lookup("A"), fonts->lookup("C"));
  EXPECT_NE(fonts->lookup("A"), fonts->lookup("B"));
  EXPECT_STREQ(fonts->lookup("C")->getName()->getCString(), "Courier");
  EXPECT_TRUE(errs.messages().empty());
}

TEST(GfxFontDict, EmbeddedType1ProgramSuppliesEncodingAndName) {
  TempDir dir;
  PdfWriter w;
  std::string prog = type1Program;
  int file =
      w.addStream("/Length1 " + std::to_string(prog.size()) + " /Length2 0 /Length3 0", prog);
  // Flags 4 is the descriptor's Symbolic bit, which isSymbolic must report below. FontName differs
  // from the program's own /FontName, so the name check shows which of them was used.
  int desc = w.add("<< /Type /FontDescriptor /FontName /ABCDEF+Emb /Flags 4 /FontFile " +
                   ref(file) + " >>");
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Emb /FirstChar 65"
                   " /LastChar 67 /Widths [700 300 333] /FontDescriptor " +
                   ref(desc) + " >>");
  std::string path = writeDoc(w, dir, "<< /F1 " + ref(font) + " >>");
  ErrorCapture errs;
  DocFonts d(path);
  ASSERT_NE(d.fonts, nullptr);
  GfxFont *f = d.fonts->lookup("F1");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->getType(), fontType1);
  Ref emb;
  ASSERT_TRUE(f->getEmbeddedFontID(&emb));
  EXPECT_EQ(emb.num, file);
  EXPECT_STREQ(f->getEmbeddedFontName(), "Emb-Font");
  EXPECT_STREQ(f->getCharName('A'), "H");
  EXPECT_STREQ(f->getCharName('B'), "i");
  EXPECT_STREQ(f->getCharName('C'), "exclam");
  // The program names only codes 65 to 67; code 68 has nothing but the .notdef fill, which is
  // reported as null.
  EXPECT_EQ(f->getCharName('D'), nullptr);
  // Widths starts at FirstChar 65, so 'A' takes the first entry: 700 / 1000 = 0.7.
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)'A'), 0.7);
  EXPECT_TRUE(f->isSymbolic());
  int len = 0;
  // The caller owns the returned buffer and releases it with gfree; its length comes back through
  // len.
  char *buf = f->readEmbFontFile(&len);
  EXPECT_EQ(std::string(buf, len), prog);
  gfree(buf);
  EXPECT_TRUE(errs.messages().empty());
}

TEST(GfxFontDict, EmbeddedProgramKinds) {
  // A CFF program with a format-0 charset (SIDs 34 35 = A B) and a format-0
  // encoding giving codes 0x61 0x62 to glyphs 1 and 2.
  std::string cff = {1, 0, 4, 1};
  // Builds a CFF INDEX with one element: a two-byte count, offset size 1, then the offsets 1 and 1
  // + size, counted from the byte before the data. "Cff-Font" has 8 bytes, so its offsets are 1
  // and 9 and the INDEX takes 13 bytes. One-byte offsets limit the element to 254 bytes.
  auto idx1 = [](const std::string &e) {
    return std::string{0, 1, 1, 1, (char)(1 + e.size())} + e;
  };
  std::string name = idx1("Cff-Font");
  // Top DICT: charset, Encoding, CharStrings offsets as 29-form operands.
  auto op29 = [](int x) {
    return std::string{29, (char)(x >> 24), (char)(x >> 16), (char)(x >> 8), (char)x};
  };
  int topLen = 5 + 3 * 6;                       // INDEX header + three 6-byte entries
  // Here 4 + 13 + 23 + 2 = 42, so the charset starts at 42, the encoding at 47 and the CharStrings
  // at 51.
  int base = 4 + (int)name.size() + topLen + 2; // + empty String INDEX
  std::string charset = {0, 0, 34, 0, 35};
  std::string enc = {0, 2, 0x61, 0x62};
  int csOff = base, encOff = base + (int)charset.size(), chOff = encOff + (int)enc.size();
  std::string top = op29(csOff) + "\x0f" + op29(encOff) + "\x10" + op29(chOff) + "\x11";
  // Three glyphs, .notdef, A and B, each a single endchar (14); the four offsets 1 to 4 delimit
  // them.
  std::string charStrings = {0, 3, 1, 1, 2, 3, 4, 14, 14, 14};
  cff += name + idx1(top) + std::string(2, '\0') + charset + enc + charStrings;
  // The offsets above were computed from topLen, so they hold only if the finished INDEX really
  // has that length.
  ASSERT_EQ((int)idx1(top).size(), topLen);

  TempDir dir;
  PdfWriter w;
  int t1 = w.addStream("", type1Program);
  int c1 = w.addStream("/Subtype /Type1C", cff);
  int other = w.addStream("/Subtype /OpenType", cff);
  int notStream = w.add("17");
  // Each font gets its own descriptor. Desc-Name differs from both programs' names and from
  // BaseFont, so a result of Desc-Name shows that no name came from a program.
  auto fontWith = [&](const std::string &subtype, const std::string &descEntries) {
    int desc = w.add("<< /Type /FontDescriptor /FontName /Desc-Name " + descEntries + " >>");
    return w.add("<< /Type /Font /Subtype /" + subtype + " /BaseFont /Foo /FontDescriptor " +
                 ref(desc) + " >>");
  };
  int fA = fontWith("Type1", "/FontFile3 " + ref(c1));
  int fB = fontWith("Type1", "/FontFile " + ref(t1) + " /FontFile3 " + ref(c1));
  int fC = fontWith("TrueType", "/FontFile2 " + ref(t1));
  int fD = fontWith("Type1", "/FontFile " + ref(notStream));
  int fE = fontWith("Type1", "/FontFile3 " + ref(other));
  int fF = fontWith("TrueType", "/FontFile3 " + ref(c1));
  int fG = fontWith("Type1", "/FontFile2 " + ref(t1));
  std::string path =
      writeDoc(w, dir,
               "<< /A " + ref(fA) + " /B " + ref(fB) + " /C " + ref(fC) + " /D " + ref(fD) +
                   " /E " + ref(fE) + " /F " + ref(fF) + " /G " + ref(fG) + " >>");
  ErrorCapture errs;
  DocFonts d(path);
  ASSERT_NE(d.fonts, nullptr);
  // Codes 97 and 65 tell the encodings apart: the CFF program gives A to 97 and nothing to 65, the
  // Type 1 program gives H to 65 and nothing to 97, and a predefined encoding gives a and A.
  const struct {
    const char *tag;
    GfxFontType type;
    int embNum; // -1: none
    const char *embName, *name97, *name65;
  } cases[] = {
      {"A", fontType1C, c1, "Cff-Font", "A", "(null)"}, // the program's encoding
      {"B", fontType1, t1, "Emb-Font", "(null)", "H"},  // FontFile wins over FontFile3
      {"C", fontTrueType, t1, "Desc-Name", "a", "A"},   // TrueType: not read, MacRoman
      {"D", fontType1, -1, "Desc-Name", "a", "A"},      // not a stream
      {"E", fontType1, other, "Desc-Name", "a", "A"},   // read as Type 1: no keywords
      {"F", fontType1C, c1, "Cff-Font", "A", "(null)"}, // FontFile3 for any type
      {"G", fontType1, -1, "Desc-Name", "a", "A"},      // FontFile2 only for TrueType
  };
  for (auto &c : cases) {
    GfxFont *f = d.fonts->lookup(c.tag);
    ASSERT_NE(f, nullptr) << c.tag;
    EXPECT_EQ(f->getType(), c.type) << c.tag;
    Ref emb;
    EXPECT_EQ(f->getEmbeddedFontID(&emb), c.embNum >= 0) << c.tag;
    // emb is compared only where a program is expected; in the other cases it may never have been
    // set.
    if (c.embNum >= 0) {
      EXPECT_EQ(emb.num, c.embNum) << c.tag;
    }
    EXPECT_STREQ(f->getEmbeddedFontName(), c.embName) << c.tag;
    const char *n97 = f->getCharName(97), *n65 = f->getCharName(65);
    EXPECT_STREQ(n97 ? n97 : "(null)", c.name97) << c.tag;
    EXPECT_STREQ(n65 ? n65 : "(null)", c.name65) << c.tag;
  }
  // Only D reports, as its FontFile is the number 17. The unrecognised program of E and the
  // ignored FontFile2 of G pass without a message.
  EXPECT_EQ(errs.messages(), std::vector<std::string>{"Embedded font file is not a stream"});
}

TEST(GfxFontDict, EmbeddedProgramIsDecodedThroughItsFilters) {
  TempDir dir;
  PdfWriter w;
  int file = w.addFlateStream("", type1Program);
  // The descriptor has no FontName, and the header's keywords are readable only after inflating,
  // so the names checked below show that the filter was applied.
  int desc = w.add("<< /Type /FontDescriptor /FontFile " + ref(file) + " >>");
  int font =
      w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Emb /FontDescriptor " + ref(desc) + " >>");
  std::string path = writeDoc(w, dir, "<< /F1 " + ref(font) + " >>");
  DocFonts d(path);
  ASSERT_NE(d.fonts, nullptr);
  GfxFont *f = d.fonts->lookup("F1");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->getCharName('A'), "H");
  EXPECT_STREQ(f->getEmbeddedFontName(), "Emb-Font");
}

TEST(GfxFontDict, GhostscriptCffSubsetWithItsOwnEncoding) {
  DocFonts d(std::string(QUARLOW_SOURCE_DIR) + "/tests/data/fonts/cff-custom-encoding.pdf");
  ASSERT_NE(d.fonts, nullptr);
  ASSERT_EQ(d.fonts->getNumFonts(), 1);
  GfxFont *f = d.fonts->getFont(0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->getType(), fontType1C);
  EXPECT_STREQ(f->getEmbeddedFontName(), "NimbusSans-Regular");
  std::string text;
  // The subset numbers its glyphs from 'A' in its own order: A is H, B is e, C is l, D is o, E is
  // space. A standard encoding would give the letters themselves.
  for (char c : std::string("ABCCDEFDGCH")) {
    const char *n = f->getCharName((Guchar)c);
    text += n ? std::string(n) + " " : "(null) ";
  }
  EXPECT_EQ(text, "H e l l o space W o r l d ");
  EXPECT_GT(f->getWidth((Guchar)'A'), 0.5); // Widths array of the dictionary
}

// The program's bytes come whole up to the limit, across the reader's
// growing buffer; one byte more is cut and reported.
TEST(GfxFontDict, EmbeddedProgramBytesUpToTheLimit) {
  const int header = (int)strlen(type1Program);
  // Covers the bare header, both sides of 4096, a larger size, and both sides of the limit.
  for (int size : {header, 4096, 4097, 70000, maxFontFileSize, maxFontFileSize + 1}) {
    TempDir dir;
    PdfWriter w;
    std::string prog = std::string(type1Program);
    // The filler repeats every 23 letters, which does not divide 4096 (4096 = 178 * 23 + 2), so a
    // block of that size dropped or copied twice would shift the letters and fail the comparison.
    for (int i = header; i < size; ++i)
      prog += (char)('a' + i % 23);
    int file = w.addStream("", prog);
    int desc = w.add("<< /Type /FontDescriptor /FontFile " + ref(file) + " >>");
    int font =
        w.add("<< /Type /Font /Subtype /Type1 /BaseFont /B /FontDescriptor " + ref(desc) + " >>");
    std::string path = writeDoc(w, dir, "<< /F1 " + ref(font) + " >>");
    ErrorCapture errs;
    DocFonts d(path);
    ASSERT_NE(d.fonts, nullptr);
    GfxFont *f = d.fonts->lookup("F1");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> cut;
    if (size > maxFontFileSize) cut = {"Embedded font file is too large"};
    // Checked before readEmbFontFile is called, so it covers only what building the font printed.
    EXPECT_EQ(errs.messages(), cut) << size;
    int len = 0;
    char *buf = f->readEmbFontFile(&len);
    const int kept = std::min(size, maxFontFileSize);
    ASSERT_EQ(len, kept) << size;
    // Compared inside EXPECT_TRUE so that a mismatch does not print both programs in full.
    EXPECT_TRUE(std::string(buf, len) == prog.substr(0, kept)) << size;
    gfree(buf);
  }
}

TEST(GfxFontDict, OversizedEmbeddedProgramIsCut) {
  TempDir dir;
  PdfWriter w;
  // Filler as long as the limit follows the header, so the program is too long by exactly the
  // header's length and the cut falls within the filler.
  std::string prog = std::string(type1Program) + std::string(maxFontFileSize, 'x');
  int file = w.addStream("", prog);
  int desc = w.add("<< /Type /FontDescriptor /FontFile " + ref(file) + " >>");
  int font =
      w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Big /FontDescriptor " + ref(desc) + " >>");
  std::string path = writeDoc(w, dir, "<< /F1 " + ref(font) + " >>");
  ErrorCapture errs;
  DocFonts d(path);
  ASSERT_NE(d.fonts, nullptr);
  GfxFont *f = d.fonts->lookup("F1");
  ASSERT_NE(f, nullptr);
  EXPECT_STREQ(f->getCharName('A'), "H"); // the header is read all the same
  EXPECT_EQ(errs.messages(), std::vector<std::string>{"Embedded font file is too large"});
  int len = 0;
  char *buf = f->readEmbFontFile(&len);
  // The cut applies to the returned bytes too: the length is the limit itself, not the stream's
  // full size.
  EXPECT_EQ(len, maxFontFileSize);
  gfree(buf);
}
