// Pages that share an embedded font read its program once: each page's fonts
// must still come out as if the program had been read for that page alone.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "support/Error.h"
#include "font/GfxFont.h"
#include "syntax/Object.h"
#include "document/PDFDoc.h"
#include "PdfWriter.h"
#include "SyntaxTestUtil.h"
#include "TestUtil.h"

namespace {

std::string ref(int num) { return std::to_string(num) + " 0 R"; }

// A Type 1 cleartext header naming the font and giving codes 65-67 names.
std::string type1Program(const std::string &fontName, const char *a, const char *b) {
  return "%!PS-AdobeFont-1.0: " + fontName + " 001.000\n/FontName /" + fontName +
         " def\n/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
         "dup 65 /" +
         a + " put\ndup 66 /" + b + " put\nreadonly def\ncurrentfile eexec\n\xd9\xd6\x6f\x63\n";
}

// A document whose one page has the Font resources fontRes; w holds the rest.
std::string writeDoc(PdfWriter &w, TempDir &dir, const std::string &fontRes,
                     const std::string &name) {
  int content = w.addStream("", "BT /F1 12 Tf 72 700 Td (AB) Tj ET");
  int pages = w.reserve();
  int page = w.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Contents " +
                   ref(content) + " /Resources << /Font " + fontRes + " >> >>");
  w.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"));
  std::string path = dir.file(name);
  EXPECT_TRUE(w.writeTo(path));
  return path;
}

// Fonts built the way each page builds them: a fresh GfxFontDict per call.
class Doc {
public:
  explicit Doc(const std::string &path) {
    doc = new PDFDoc(new GString(path.c_str()), nullptr);
    EXPECT_TRUE(doc->isOk()) << path;
    Object cat, pages, kids, page, res;
    doc->getXRef()->getCatalog(&cat);
    if (cat.dictLookup("Pages", &pages)->isDict() && pages.dictLookup("Kids", &kids)->isArray() &&
        kids.arrayGet(0, &page)->isDict() && page.dictLookup("Resources", &res)->isDict())
      res.dictLookup("Font", &fontRes);
    res.free();
    page.free();
    kids.free();
    pages.free();
    cat.free();
    EXPECT_TRUE(fontRes.isDict());
  }
  ~Doc() {
    fontRes.free();
    delete doc;
  }
  GfxFontDict *fonts() { return new GfxFontDict(fontRes.getDict()); }

private:
  PDFDoc *doc;
  Object fontRes;
};

std::string names(GfxFont *f) {
  std::string s;
  for (int c = 'A'; c <= 'C'; ++c) {
    const char *n = f ? f->getCharName(c) : nullptr;
    s += std::string(n ? n : "-") + " ";
  }
  return s;
}

} // namespace

// Two fonts over one program, one of them with Differences: neither the
// changes of one nor the deletion of the first page's fonts reach the other.
TEST(FontProgramCache, SharedProgramGivesEveryPageItsOwnEncoding) {
  TempDir dir;
  PdfWriter w;
  int file = w.addFlateStream("", type1Program("Shared-Font", "H", "i"));
  int desc = w.add("<< /Type /FontDescriptor /FontFile " + ref(file) + " >>");
  int plain =
      w.add("<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor " + ref(desc) + " >>");
  int diff = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Y /FontDescriptor " + ref(desc) +
                   " /Encoding << /Differences [66 /Z 67 /Q] >> >>");
  std::string path =
      writeDoc(w, dir, "<< /F1 " + ref(diff) + " /F2 " + ref(plain) + " >>", "shared.pdf");
  ErrorCapture errs;
  Doc d(path);
  for (int pass = 0; pass < 3; ++pass) {
    GfxFontDict *fonts = d.fonts();
    EXPECT_EQ(names(fonts->lookup("F1")), "H Z Q ") << pass;
    EXPECT_EQ(names(fonts->lookup("F2")), "H i - ") << pass;
    EXPECT_EQ(fonts->lookup("F2")->getCharCode("i"), 66) << pass;
    EXPECT_EQ(fonts->lookup("F1")->getCharCode("i"), -1) << pass;
    EXPECT_STREQ(fonts->lookup("F2")->getEmbeddedFontName(), "Shared-Font") << pass;
    delete fonts;
  }
  EXPECT_EQ(errs.messages(), std::vector<std::string>{});
}

// A program that came with a diagnostic is read again, so every page
// reports it as the first did.
TEST(FontProgramCache, ProgramWithDiagnosticsIsReadForEveryPage) {
  TempDir dir;
  PdfWriter w;
  // The whole program in a stored block, then a block of the reserved type.
  std::string prog = type1Program("Bad-Font", "H", "i");
  std::string packed = "\x78\x01";
  packed += '\0';
  packed += (char)(prog.size() & 0xff);
  packed += (char)(prog.size() >> 8);
  packed += (char)(~prog.size() & 0xff);
  packed += (char)((~prog.size() >> 8) & 0xff);
  packed += prog + "\x07";
  int file = w.addStream("/Filter /FlateDecode", packed);
  int desc = w.add("<< /Type /FontDescriptor /FontFile " + ref(file) + " >>");
  int font =
      w.add("<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor " + ref(desc) + " >>");
  std::string path = writeDoc(w, dir, "<< /F1 " + ref(font) + " >>", "cut.pdf");
  ErrorCapture errs;
  Doc d(path);
  delete d.fonts();
  std::vector<std::string> once = errs.messages();
  ASSERT_FALSE(once.empty());
  GfxFontDict *fonts = d.fonts();
  EXPECT_EQ(names(fonts->lookup("F1")), "H i - ");
  delete fonts;
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(errs.messages(), twice);
}

// Documents opened one after the other reuse object numbers (and maybe the
// table's address): the second must read its own program.
TEST(FontProgramCache, NextDocumentReadsItsOwnPrograms) {
  TempDir dir;
  std::string paths[2];
  const char *glyphs[2][2] = {{"H", "i"}, {"K", "o"}};
  for (int i = 0; i < 2; ++i) {
    PdfWriter w;
    int file = w.addFlateStream("", type1Program("Doc-Font", glyphs[i][0], glyphs[i][1]));
    int desc = w.add("<< /Type /FontDescriptor /FontFile " + ref(file) + " >>");
    int font =
        w.add("<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor " + ref(desc) + " >>");
    paths[i] = writeDoc(w, dir, "<< /F1 " + ref(font) + " >>", "doc" + std::to_string(i) + ".pdf");
  }
  for (int i = 0; i < 2; ++i) {
    Doc d(paths[i]);
    GfxFontDict *fonts = d.fonts();
    EXPECT_EQ(names(fonts->lookup("F1")), std::string(glyphs[i][0]) + " " + glyphs[i][1] + " - ");
    delete fonts;
  }
}

// Past the cache's size the programs are read again for every page, with
// the same result as the cached ones.
TEST(FontProgramCache, ProgramsBeyondTheCacheAreReadPerPage) {
  TempDir dir;
  PdfWriter w;
  const int numFonts = maxCachedFontPrograms + 1;
  std::string fontRes = "<<";
  for (int i = 0; i < numFonts; ++i) {
    std::string n = std::to_string(i);
    std::string a = "a" + n, b = "b" + n;
    int file = w.addFlateStream("", type1Program("Font-" + n, a.c_str(), b.c_str()));
    int desc = w.add("<< /Type /FontDescriptor /FontFile " + ref(file) + " >>");
    int font =
        w.add("<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor " + ref(desc) + " >>");
    fontRes += " /F" + n + " " + ref(font);
  }
  std::string path = writeDoc(w, dir, fontRes + " >>", "many.pdf");
  ErrorCapture errs;
  Doc d(path);
  for (int pass = 0; pass < 2; ++pass) {
    GfxFontDict *fonts = d.fonts();
    for (int i = 0; i < numFonts; ++i) {
      std::string n = std::to_string(i);
      GfxFont *f = fonts->lookup(("F" + n).c_str());
      ASSERT_NE(f, nullptr) << i;
      EXPECT_EQ(names(f), "a" + n + " b" + n + " - ") << pass << " " << i;
      EXPECT_STREQ(f->getEmbeddedFontName(), ("Font-" + n).c_str()) << pass << " " << i;
    }
    delete fonts;
  }
  EXPECT_EQ(errs.messages(), std::vector<std::string>{});
}
// Pages and forms naming one font object share the font built for the first;
// a font given directly as a dictionary is built for every font dictionary.
TEST(FontCache, ReferencedFontIsBuiltOnceDirectFontPerDictionary) {
  TempDir dir;
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string path = writeDoc(w, dir,
                              "<< /F1 " + ref(font) +
                                  " /F2 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >>",
                              "shared.pdf");
  ErrorCapture errs;
  Doc d(path);
  GfxFontDict *page = d.fonts();
  GfxFontDict *form = d.fonts(); // held at the same time, as a form's
  EXPECT_EQ(form->lookup("F1"), page->lookup("F1"));
  EXPECT_NE(form->lookup("F2"), page->lookup("F2"));
  GfxFont *first = page->lookup("F1");
  delete form;
  delete page;
  GfxFontDict *next = d.fonts();
  EXPECT_EQ(next->lookup("F1"), first);
  EXPECT_STREQ(next->lookup("F1")->getName()->getCString(), "Helvetica");
  delete next;
  EXPECT_EQ(errs.messages(), std::vector<std::string>{});
}

// A font whose building printed a message is kept with what it printed, and
// says it again for every font dictionary that takes it; every font beyond
// the cache's bound is built again for every dictionary.
TEST(FontCache, FontsWithMessagesSayThemAgainAndFontsBeyondTheBoundAreBuiltEachTime) {
  TempDir dir;
  PdfWriter w;
  int bad = w.add("<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] >>");
  std::string res = "<< /F1 " + ref(bad);
  for (int i = 0; i < maxCachedFonts; ++i)
    res += " /G" + std::to_string(i) + " " +
           ref(w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"));
  std::string path = writeDoc(w, dir, res + " >>", "bad.pdf");
  ErrorCapture errs;
  Doc d(path);
  GfxFontDict *a = d.fonts();
  std::vector<std::string> once = errs.messages();
  ASSERT_EQ(once.size(), 1u);
  delete a; // the kept font is handed on only when no one holds it
  GfxFontDict *b = d.fonts();
  EXPECT_EQ(errs.messages(), std::vector<std::string>(2, once[0]));
  GfxFontDict *c = d.fonts(); // while b holds the fonts
  EXPECT_EQ(errs.messages(), std::vector<std::string>(3, once[0]));
  EXPECT_EQ(c->lookup("F1"), b->lookup("F1"));
  ASSERT_NE(b->lookup("F1"), nullptr);
  EXPECT_EQ(b->lookup("F1")->getType(), fontType3);
  // Entries are built in the dictionary's order: the bad font, then the G's.
  EXPECT_EQ(b->lookup("G0"), c->lookup("G0"));
  std::string last = "G" + std::to_string(maxCachedFonts - 2);
  std::string over = "G" + std::to_string(maxCachedFonts - 1);
  EXPECT_EQ(b->lookup(last.c_str()), c->lookup(last.c_str()));
  EXPECT_NE(b->lookup(over.c_str()), c->lookup(over.c_str()));
  ASSERT_NE(c->lookup(over.c_str()), nullptr);
  delete b;
  delete c;
}

// An embedded TrueType program is read when a code first needs it: a font
// whose reading printed a message, or whose reading (which may print) is
// still to come while another dictionary holds it, is not handed on, so that
// every holder prints what it printed before fonts were shared.
TEST(FontCache, LateProgramMessagesRepeatForEveryHolder) {
  TempDir dir;
  PdfWriter w;
  int notStream = w.add("42");
  int desc = w.add("<< /Type /FontDescriptor /FontFile2 " + ref(notStream) + " >>");
  int font =
      w.add("<< /Type /Font /Subtype /TrueType /BaseFont /Tt /FontDescriptor " + ref(desc) + " >>");
  std::string path = writeDoc(w, dir, "<< /F1 " + ref(font) + " >>", "tt.pdf");
  ErrorCapture errs;
  Doc d(path);
  Unicode u[8];
  GfxFontDict *page = d.fonts();
  GfxFontDict *form = d.fonts();
  ASSERT_NE(page->lookup("F1"), form->lookup("F1"));
  form->lookup("F1")->getUnicode(1, u, 8);
  std::vector<std::string> once = errs.messages();
  ASSERT_EQ(once.size(), 1u);
  page->lookup("F1")->getUnicode(1, u, 8);
  EXPECT_EQ(errs.messages().size(), 2u);
  delete form;
  delete page;
  GfxFontDict *next = d.fonts();
  next->lookup("F1")->getUnicode(1, u, 8);
  EXPECT_EQ(errs.messages(), std::vector<std::string>(3, once[0]));
  delete next;
}

// The same for a CID font whose characters depend on its TrueType program:
// whether the collection is reported is known only when a glyph asks.
TEST(FontCache, LateCollectionReportRepeatsForEveryHolder) {
  TempDir dir;
  PdfWriter w;
  // A program that reads without a message but has no character map: a
  // table directory holding only maxp (2 glyphs).
  std::string program("\x00\x01\x00\x00\x00\x01\x00\x10\x00\x00\x00\x00", 12);
  program += "maxp";
  program += std::string("\x00\x00\x00\x00\x00\x00\x00\x1c\x00\x00\x00\x06", 12);
  program += std::string("\x00\x00\x50\x00\x00\x02", 6);
  int file = w.addStream("", program);
  int desc = w.add("<< /Type /FontDescriptor /FontFile2 " + ref(file) + " >>");
  int font = w.add("<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding /Identity-H "
                   "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /C "
                   "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> "
                   "/FontDescriptor " +
                   ref(desc) + " >>] >>");
  std::string path = writeDoc(w, dir, "<< /F1 " + ref(font) + " >>", "cid.pdf");
  ErrorCapture errs;
  Doc d(path);
  Unicode u[8];
  int reports = 0;
  for (int page = 0; page < 3; ++page) {
    GfxFontDict *fonts = d.fonts();
    ASSERT_NE(fonts->lookup("F1"), nullptr);
    fonts->lookup("F1")->getUnicode(1, u, 8);
    delete fonts;
    int now = errs.count("Uknown Type 0 character set: Adobe-Identity");
    EXPECT_EQ(now, reports + 1) << page;
    reports = now;
  }
  EXPECT_EQ(errs.messages().size(), 3u) << errs.text();
}
