// The document: opening under case variants of the name, the header search
// and version warnings, linearization, saving, real files made by other PDF
// writers (intact and damaged), and the shared corpus.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/resource.h>
#include <unistd.h>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DocTestUtil.h"
#include "PdfWriter.h"
#include "TestUtil.h"
#include "HostileDocs.h"
#include "support/GString.h"
#include "syntax/Object.h"
#include "document/XRef.h"
#include "document/Catalog.h"
#include "document/PDFDoc.h"
#include "document/Link.h"
#include "font/Params.h"
#include "text/TextOutputDev.h"

namespace {

// PDFs are put together in memory or read from fixtures, opened as documents, and judged by
// whether they open, by page counts and by the messages caught on the way. Opening happens while
// the document is constructed, so an ErrorCapture has to exist before the document whose messages
// it counts. The text below is the marker for a rebuilt cross-reference table: a count of 0 means
// the table was read as written, 1 that it was rebuilt once. The corpus test at the end takes its
// expectations from a manifest and is skipped when the corpus is absent.
const char *reconstructMsg = "PDF file is damaged - attempting to reconstruct xref table...";

TEST(PDFDoc, OpensUnderLowerOrUpperCaseName) {
  TempDir dir;
  std::string pdf = simplePdf({"BT ET"});
  dir.write("lower.pdf", pdf);
  dir.write("UPPER.PDF", pdf);
  struct Case {
    std::string given;
    bool ok;
  } cases[] = {
      {"lower.pdf", true}, {"LOWER.PDF", true}, {"Lower.Pdf", true},    {"upper.pdf", true},
      {"UPPER.PDF", true}, {"uPPer.pdf", true}, {"missing.pdf", false},
  };
  for (const Case &c : cases) {
    // Only the file name changes case; the directory part must stay as it is.
    std::string path = dir.path() + "/" + c.given;
    ErrorCapture errs;
    PDFDoc *doc = new PDFDoc(new GString(path.c_str()), nullptr);
    EXPECT_EQ(doc->isOk(), c.ok) << c.given << "\n" << errs.text();
    if (c.ok) {
      EXPECT_EQ(doc->getNumPages(), 1);
      EXPECT_STREQ(doc->getFileName()->getCString(), path.c_str());
    } else {
      EXPECT_EQ(errs.count("Couldn't open file '" + path + "': No such file or directory"), 1)
          << errs.text();
      EXPECT_EQ(doc->getCatalog(), nullptr);
      EXPECT_EQ(doc->getBaseStream(), nullptr);
      EXPECT_EQ(doc->getNumPages(), 0);
    }
    delete doc;
  }
}

TEST(PDFDoc, HeaderVersionWarnings) {
  struct Case {
    std::string header;
    // The number that the text after "%PDF-" starts with: "1.3.1 extra" gives 1.3, "abc" gives 0,
    // and " 1.3" also gives 0 because the text ends at the space. A result of 0 or above 2.0 goes
    // with a warning in these rows.
    double version;
    const char *warning; // null: none
  } cases[] = {
      {"%PDF-1.3", 1.3, nullptr},
      {"%PDF-1.0", 1.0, nullptr},
      {"%PDF-1.4", 1.4, nullptr},
      {"%PDF-1.7", 1.7, nullptr},
      {"%PDF-2.0", 2.0, nullptr},
      {"%PDF-2.1", 2.1, "PDF version 2.1 -- tamsel supports version 2.0 (continuing anyway)"},
      {"%PDF-abc", 0, "PDF version abc -- tamsel supports version 2.0 (continuing anyway)"},
      {"%PDF- 1.3", 0, "PDF version  -- tamsel supports version 2.0 (continuing anyway)"},
      {"%PDF-1.3.1 extra", 1.3, nullptr},
  };
  for (const Case &c : cases) {
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    w.setHeader(c.header);
    ErrorCapture errs;
    TestDoc doc(w.build());
    // A version that draws a warning must not stop the document from opening, so this is asserted
    // for the warned rows too.
    ASSERT_TRUE(doc->isOk()) << c.header;
    EXPECT_DOUBLE_EQ(doc->getPDFVersion(), c.version) << c.header;
    if (c.warning) {
      // The whole text is compared, not a count, so a stray message about a rebuilt table would
      // also fail here.
      EXPECT_EQ(errs.text(), std::string("Error: ") + c.warning + "\n") << c.header;
    } else {
      EXPECT_EQ(errs.text(), "") << c.header;
    }
  }
}

TEST(PDFDoc, HeaderSearchedInFirstKilobyte) {
  // The last start that leaves one byte of the version inside the search.
  const size_t size = PDFDoc::headerSearchSize;
  // For a search of 1024 bytes this is 1024 - 5 - 1 = 1018: the marker fills bytes 1018 to 1022
  // and byte 1023 holds the first digit of the version.
  const size_t last = size - strlen("%PDF-") - 1;
  for (size_t junk : {(size_t)0, (size_t)100, last, last + 1, size + 500}) {
    PdfWriter w;
    SimpleDoc d = addSimpleDocument(w, {"BT ET", "BT ET"});
    // The junk goes in front of the header while the table's offsets stay counted from the header.
    // Its letter does not occur in "%PDF-", so it cannot be taken for a header.
    w.damage().garbage = std::string(junk, 'j');
    ErrorCapture errs;
    TestDoc doc(w.build());
    bool found = junk <= last;
    EXPECT_EQ(errs.count("May not be a PDF file (continuing anyway)"), found ? 0 : 1) << junk;
    if (found) {
      // Offsets count from the header: no reconstruction needed.
      ASSERT_TRUE(doc->isOk()) << junk;
      EXPECT_EQ(errs.count(reconstructMsg), 0) << junk;
      // At the last start only the "1" of the version lies in the bytes searched.
      EXPECT_DOUBLE_EQ(doc->getPDFVersion(), junk == last ? 1.0 : 1.3) << junk;
      EXPECT_EQ(doc->getNumPages(), 2);
      // The base stream starts where the header was found. With 100 bytes of junk the start is
      // 100, and that shift is what makes the table's offsets right.
      EXPECT_EQ(doc->getBaseStream()->getStart(), (int)junk);
    } else {
      // Read from offset 0: the table's offsets are off, so it is rebuilt.
      EXPECT_DOUBLE_EQ(doc->getPDFVersion(), 0);
      EXPECT_EQ(errs.count(reconstructMsg), 1) << junk;
      ASSERT_TRUE(doc->isOk()) << junk;
      // Finding the second page by its object number shows that the rebuilt table leads to the
      // right objects, which a bare page count would not.
      EXPECT_EQ(doc->getCatalog()->findPage(d.pageObjs[1], 0), 2);
    }
  }
}

TEST(PDFDoc, ShortFileWithoutHeader) {
  ErrorCapture errs;
  // Three bytes are fewer than the five of "%PDF-", so the header search has to end without a full
  // marker to compare.
  TestDoc doc("%PD");
  EXPECT_FALSE(doc->isOk());
  EXPECT_EQ(errs.count("May not be a PDF file (continuing anyway)"), 1);
  EXPECT_EQ(errs.count("Couldn't read xref table"), 1);
  // Once the table has failed, opening stops: the catalog is not attempted, so there is no second
  // complaint about it.
  EXPECT_EQ(errs.count("Couldn't read page catalog"), 0);
}

TEST(PDFDoc, EmptyFile) {
  ErrorCapture errs;
  TestDoc doc("");
  EXPECT_FALSE(doc->isOk());
  EXPECT_EQ(errs.count("Couldn't find trailer dictionary"), 1);
}

TEST(PDFDoc, SaveAsCopiesFromTheHeader) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  w.damage().garbage = "junk before the header\n";
  std::string pdf = w.build();
  TestDoc doc(pdf);
  ASSERT_TRUE(doc->isOk());
  TempDir dir;
  GString out(dir.file("copy.pdf").c_str());
  EXPECT_TRUE(doc->saveAs(&out));
  // The copy starts at the header, so the 23 bytes of junk are gone and offsets counted from the
  // header are now also offsets from the start of the file.
  EXPECT_EQ(readWholeFile(dir.file("copy.pdf")), pdf.substr(w.damage().garbage.size()));

  // Begun after the successful save, so that the count covers the failing one alone.
  ErrorCapture errs;
  GString bad((dir.path() + "/no/such/dir/x.pdf").c_str());
  EXPECT_FALSE(doc->saveAs(&bad));
  EXPECT_EQ(errs.count("Couldn't open file '" + dir.path() + "/no/such/dir/x.pdf'"), 1);
}

TEST(PDFDoc, Linearized) {
  struct Case {
    std::string first;
    bool lin;
  } cases[] = {
      {"<< /Linearized 1 /L 1000 >>", true}, {"<< /Linearized 1.0 >>", true},
      {"<< /Linearized 0 >>", false},        {"<< /Linearized (yes) >>", false},
      {"<< /Type /Catalog >>", false},       {"[1 2 3]", false},
  };
  for (const Case &c : cases) {
    PdfWriter w;
    // Added ahead of the document's own objects so that it is the first one in the file, which is
    // the one that decides. A dictionary with 1 or 1.0 under Linearized counts; 0, a string or
    // another kind of object does not.
    int first = w.add(c.first);
    (void)first;
    addSimpleDocument(w, {"BT ET"});
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk()) << c.first;
    EXPECT_EQ(doc->isLinearized(), c.lin) << c.first;
  }
}

TEST(PDFDoc, DocInfoAndEncryptionFlag) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  EXPECT_FALSE(doc->isEncrypted());
  Object info;
  // The writer was given no Info dictionary. The result is then a null object, which callers can
  // test for and free like any other.
  EXPECT_TRUE(doc->getDocInfo(&info)->isNull());
  info.free();
}

TEST(PDFDoc, LinksOfAPageWithBaseURI) {
  PdfWriter w;
  // The number is reserved first because the page's Annots text has to name the link before its
  // object is written.
  int link = w.reserve();
  addSimpleDocument(w, {"BT ET"}, "/Annots [" + std::to_string(link) + " 0 R]",
                    "/URI << /Base (http://example.org/) >>");
  w.set(link, "<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] "
              "/A << /S /URI /URI (page.html) >> >>");
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  // Without an argument getLinks just hands back the current list, which is null until getLinks is
  // called with a page. findLink and onLink have to cope with that state.
  EXPECT_EQ(doc->getLinks(), nullptr);
  EXPECT_EQ(doc->findLink(20, 20), nullptr);
  EXPECT_FALSE(doc->onLink(20, 20));
  doc->getLinks(doc->getCatalog()->getPage(1));
  ASSERT_NE(doc->getLinks(), nullptr);
  EXPECT_EQ(doc->getLinks()->getNumLinks(), 1);
  EXPECT_TRUE(doc->onLink(20, 20));
  // x = 60 lies to the right of the rectangle, which ends at 50.
  EXPECT_FALSE(doc->onLink(60, 20));
  LinkAction *a = doc->findLink(20, 20);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->getKind(), actionURI);
  // The cast is valid only because the kind was asserted just above. The relative name page.html
  // comes back joined to the Base of the catalog.
  EXPECT_STREQ(((LinkURI *)a)->getURI()->getCString(), "http://example.org/page.html");
  // A second call replaces the list.
  doc->getLinks(doc->getCatalog()->getPage(1));
  EXPECT_EQ(doc->getLinks()->getNumLinks(), 1);
}

TEST(PDFDoc, NamedDestinationThroughTheCatalog) {
  PdfWriter w;
  SimpleDoc d = addSimpleDocument(w, {"BT ET"}, "", "/Dests << /intro [4 0 R /XYZ 0 792 0] >>");
  // The destination text names object 4 literally, so this guards against a change in how the
  // writer numbers objects.
  ASSERT_EQ(d.pageObjs[0], 4);
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  GString intro("intro"), other("other");
  LinkDest *dest = doc->findDest(&intro);
  ASSERT_NE(dest, nullptr);
  EXPECT_TRUE(dest->isOk());
  EXPECT_EQ(doc->findPage(dest->getPageRef().num, dest->getPageRef().gen), 1);
  // findDest hands over a LinkDest that the caller has to delete; for an unknown name it returns
  // null, as the next check shows.
  delete dest;
  EXPECT_EQ(doc->findDest(&other), nullptr);
}

// Real files made by ghostscript (PDF 1.3, compressed) and by qpdf.
const char *realFiles[] = {"document/gs13.pdf", "document/qpdf13.pdf"};

TEST(PDFDoc, RealFilesOpenWithTheirPageCount) {
  for (const char *name : realFiles) {
    ErrorCapture errs;
    TestDoc doc(testDataFile(name));
    ASSERT_TRUE(doc->isOk()) << name << "\n" << errs.text();
    EXPECT_EQ(errs.text(), "") << name;
    EXPECT_EQ(doc->getNumPages(), 3) << name;
    EXPECT_DOUBLE_EQ(doc->getPDFVersion(), 1.3);
    // 595 by 842 points is A4. Width and height are read from different pages, so a size found for
    // the first page alone would not pass.
    EXPECT_EQ(doc->getPageWidth(1), 595) << name;
    EXPECT_EQ(doc->getPageHeight(3), 842) << name;
  }
}

TEST(PDFDoc, DamagedRealFilesAreReconstructed) {
  for (const char *name : realFiles) {
    std::string pdf = testDataFile(name);
    // The search runs from the end because a file that was updated can hold several startxref
    // lines, and the last one counts.
    size_t sx = pdf.rfind("startxref");
    ASSERT_NE(sx, std::string::npos);

    std::string truncated = pdf.substr(0, pdf.size() - 40);
    std::string offByOne = pdf;
    size_t digit = offByOne.find_first_of("0123456789", sx);
    size_t end = offByOne.find_first_not_of("0123456789", digit);
    long value = std::stol(offByOne.substr(digit, end - digit));
    // An offset of 1234 becomes 1235, one byte past the table. A number that grows by a digit, as
    // 999 to 1000 does, does no harm, since the table's offsets point to places before it.
    offByOne.replace(digit, end - digit, std::to_string(value + 1));
    // 308 bytes in front are well inside the header search. Offsets are then counted from the
    // header, which is why this variant expects no rebuilding.
    std::string prepended = std::string(300, '\0') + "garbage\n" + pdf;
    std::string tailCut = pdf.substr(0, sx); // no startxref, no trailer after the table

    struct Variant {
      const char *what;
      // A reference, so the strings above must outlive the array; they share the same loop body.
      const std::string &bytes;
      bool rebuilt;
    } variants[] = {
        {"truncated tail", truncated, true},
        {"startxref off by one", offByOne, true},
        {"garbage prepended", prepended, false},
        {"cut before startxref", tailCut, true},
    };
    for (const Variant &v : variants) {
      ErrorCapture errs;
      TestDoc doc(v.bytes);
      ASSERT_TRUE(doc->isOk()) << name << ": " << v.what << "\n" << errs.text();
      EXPECT_EQ(errs.count(reconstructMsg), v.rebuilt ? 1 : 0) << name << ": " << v.what;
      EXPECT_EQ(doc->getNumPages(), 3) << name << ": " << v.what;
    }
  }
}

// A page count that does not fit an integer (one corpus file claims
// 9999999999 pages) is no usable page count: such a file is broken.
bool isUsablePageCount(const std::string &pages) {
  // Nine digits give at most 999999999, which fits a 32-bit int, while ten digits can exceed its
  // limit of 2147483647. Signs, spaces and a "?" are refused by the digit check.
  return !pages.empty() && pages.size() <= 9 &&
         pages.find_first_not_of("0123456789") == std::string::npos;
}

// Splits a line of the corpus manifest into its tab-separated fields.
std::vector<std::string> fields(const std::string &line) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  std::string x;
  // An empty field between two tabs is kept, but one after a final tab is dropped: "a", tab, tab,
  // "b" gives three fields, while "a", tab gives one.
  while (std::getline(ss, x, '\t'))
    f.push_back(x);
  return f;
}

TEST(PDFDoc, CorpusOpensWithManifestPageCounts) {
  std::string corpus = std::string(QUARLOW_SHARED_DIR) + "/corpus";
  std::ifstream manifest(corpus + "/MANIFEST.tsv");
  if (!manifest) GTEST_SKIP() << "no shared corpus";
  std::string line;
  std::getline(manifest, line);
  std::vector<std::string> head = fields(line);
  int colPath = -1, colPart = -1, colPages = -1, colEnc = -1, colNotes = -1;
  // Columns are found by their titles, so the manifest may order them freely; one that is absent
  // leaves its index at -1 and fails the assertion below.
  for (size_t i = 0; i < head.size(); ++i) {
    if (head[i] == "path") colPath = (int)i;
    if (head[i] == "part") colPart = (int)i;
    if (head[i] == "pages") colPages = (int)i;
    if (head[i] == "encrypted") colEnc = (int)i;
    if (head[i] == "notes") colNotes = (int)i;
  }
  ASSERT_TRUE(colPath >= 0 && colPart >= 0 && colPages >= 0 && colEnc >= 0 && colNotes >= 0);

  int opened = 0, checked = 0;
  while (std::getline(manifest, line)) {
    std::vector<std::string> f = fields(line);
    if ((int)f.size() <= colNotes || f[colPart] != "real-normalized") continue;
    const std::string &path = f[colPath];
    const std::string &enc = f[colEnc];
    // A file that qpdf itself could only read with warnings (exit status 3)
    // is damaged: whatever this reader makes of it is acceptable, short of a
    // crash. An encrypted file opens with the empty user password, or with
    // the user or owner password that the manifest gives.
    bool broken = f[colNotes].compare(0, 11, "qpdf exit 0") != 0 || !isUsablePageCount(f[colPages]);
    auto quoted = [&](const std::string &what) {
      size_t at = enc.find(what + " password '");
      if (at == std::string::npos) return std::string();
      // The fixed text from the space up to the opening quote is 11 characters. In "user password
      // 'abc'" the match is at 0, so b = 0 + 4 + 11 = 15, e = 18, and the result is abc.
      size_t b = at + what.size() + 11, e = enc.find('\'', b);
      return e == std::string::npos ? std::string() : enc.substr(b, e - b);
    };
    std::string user = quoted("user"), owner = quoted("owner");
    bool encrypted = enc != "none" && enc != "?"; // "?": qpdf saw no encryption either
    // Encrypted, with no empty user password and none given in the manifest: such a file is
    // expected to refuse to open.
    bool locked = encrypted && enc.find("user password empty") == std::string::npos &&
                  user.empty() && owner.empty();
    std::string bytes;
    ASSERT_TRUE(readWholeFile(corpus + "/" + path, &bytes)) << path;
    // Each known password opens the file on its own.
    std::vector<std::pair<std::string, std::string>> tries;
    if (!user.empty()) tries.push_back({user, ""});
    if (!owner.empty()) tries.push_back({"", owner});
    if (tries.empty()) tries.push_back({"", ""});
    for (const auto &t : tries) {
      ErrorCapture errs;
      TestDoc doc(bytes, t.first.empty() ? nullptr : t.first.c_str(),
                  t.second.empty() ? nullptr : t.second.c_str());
      // The document above has already been opened and its destructor still runs, so a damaged
      // file takes part in the crash test without being counted.
      if (broken) continue;
      // Counts attempts and not files: one with both a user and an owner password adds two.
      ++checked;
      if (locked) {
        EXPECT_FALSE(doc->isOk()) << path;
        continue;
      }
      EXPECT_TRUE(doc->isOk()) << path << " " << enc << "\n" << errs.text();
      if (!doc->isOk()) continue;
      ++opened;
      EXPECT_EQ(std::to_string(doc->getNumPages()), f[colPages]) << path << "\n" << errs.text();
    }
  }
  // Guards against passing with nothing tested, as would happen if the column values changed and
  // the filter above dropped the rows.
  EXPECT_GT(checked, 200);
  EXPECT_GT(opened, 200);
}

} // namespace

namespace {

// The text of page 1 of doc, as the text device lays it out.
std::string firstPageText(PDFDoc *doc) {
  TextOutputDev dev(nullptr, textOutLatin1, gFalse);
  doc->displayPage(&dev, 1, 72, 0, gFalse);
  GString *t = dev.getTextPage()->getText(0, 0, 612, 792);
  std::string s = t->getCString();
  delete t;
  return s;
}

// Documents open at once keep their own objects: the same object numbers,
// an embedded-font-free page each, read in turns and after one is closed.
TEST(PDFDoc, DocumentsOpenAtOnceKeepTheirOwnText) {
  TestDoc a(simplePdf({"BT /F1 10 Tf 72 700 Td (Alpha page) Tj ET"}));
  ASSERT_TRUE(a->isOk());
  EXPECT_EQ(firstPageText(a.get()), "Alpha page");
  {
    TestDoc b(simplePdf({"BT /F1 10 Tf 72 700 Td (Bravo text) Tj ET"}));
    ASSERT_TRUE(b->isOk());
    EXPECT_EQ(firstPageText(a.get()), "Alpha page");
    EXPECT_EQ(firstPageText(b.get()), "Bravo text");
    EXPECT_EQ(firstPageText(a.get()), "Alpha page");
  }
  EXPECT_EQ(firstPageText(a.get()), "Alpha page");
}

// Lines of a scratch file written so far.
std::string fileText(FILE *f) {
  fflush(f);
  long end = ftell(f);
  rewind(f);
  std::string s;
  int c;
  while ((c = fgetc(f)) != EOF)
    s += (char)c;
  fseek(f, end, SEEK_SET);
  return s;
}

int countOf(const std::string &text, const std::string &what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// Each document reports to its own sink and counts its own floods, whatever
// the order its pages are displayed in; the default sink hears nothing.
TEST(PDFDoc, EachDocumentReportsToItsOwnSink) {
  std::string ops;
  for (int i = 0; i < 60; ++i)
    ops += "zz ";
  const std::string msg = "Unknown operator 'zz'";
  const std::string cut = "further reports of this message are suppressed: " + msg;
  FILE *fa = tmpfile(), *fb = tmpfile();
  ASSERT_TRUE(fa && fb);
  {
    ErrorCapture outside;
    ErrorSink sinkA(fa), sinkB(fb), silent(nullptr);
    PdfWriter wa, wb, wc;
    addSimpleDocument(wa, {ops, ops});
    addSimpleDocument(wb, {ops});
    addSimpleDocument(wc, {ops});
    MemStream memA(wa.build()), memB(wb.build()), memC(wc.build());
    PDFDoc a(memA.stream(), nullptr, nullptr, &sinkA);
    PDFDoc b(memB.stream(), nullptr, nullptr, &sinkB);
    PDFDoc c(memC.stream(), nullptr, nullptr, &silent);
    ASSERT_TRUE(a.isOk() && b.isOk() && c.isOk());
    TextOutputDev dev(nullptr, textOutLatin1, gFalse);
    a.displayPage(&dev, 1, 72, 0, gFalse);
    c.displayPage(&dev, 1, 72, 0, gFalse);
    b.displayPage(&dev, 1, 72, 0, gFalse);
    a.displayPage(&dev, 2, 72, 0, gFalse);
    std::string ta = fileText(fa), tb = fileText(fb);
    EXPECT_EQ(countOf(ta, msg + "\n"), maxReportsPerMessage + 1);
    EXPECT_EQ(countOf(ta, cut), 1);
    EXPECT_EQ(countOf(tb, msg + "\n"), 60);
    EXPECT_EQ(countOf(tb, cut), 0);
    EXPECT_EQ(sinkA.getCount(), 120);
    EXPECT_EQ(silent.getCount(), 60);
    EXPECT_EQ(outside.text(), "");
  }
  fclose(fa);
  fclose(fb);
}

// Every page's text of the document in bytes, and what its sink counted.
std::string allText(const std::string &bytes, int *reports) {
  MemStream mem(bytes);
  ErrorSink sink(nullptr);
  PDFDoc doc(mem.stream(), nullptr, nullptr, &sink);
  std::string s;
  for (int page = 1; page <= doc.getNumPages(); ++page) {
    TextOutputDev dev(nullptr, textOutUTF8, gFalse);
    doc.displayPage(&dev, page, 72, 0, gFalse);
    GString *t = dev.getTextPage()->getText(0, 0, 10000, 10000);
    s += t->getCString();
    s += '\f';
    delete t;
  }
  *reports = sink.getCount();
  return s;
}

// Documents read in different threads at once, each opened, converted and
// closed many times over, give what they give alone (the ThreadSanitizer
// build checks that nothing they share is written unguarded).
TEST(PDFDoc, DocumentsConvertInThreadsAtOnce) {
  std::vector<std::string> docs = {
      testDataFile("columns/groff-article.pdf"), testDataFile("cjk/cairo-ja.pdf"),
      testDataFile("fonts/cff-custom-encoding.pdf"), testDataFile("unicode/reportlab-dejavu.pdf")};
  std::vector<std::string> alone(docs.size());
  std::vector<int> aloneReports(docs.size());
  for (size_t i = 0; i < docs.size(); ++i) {
    alone[i] = allText(docs[i], &aloneReports[i]);
    EXPECT_GT(alone[i].size(), docs.size()) << i;
  }
  std::vector<std::string> got(docs.size());
  std::vector<int> gotReports(docs.size());
  std::vector<std::thread> threads;
  for (size_t i = 0; i < docs.size(); ++i) {
    threads.emplace_back([&, i]() {
      for (int round = 0; round < 3; ++round) {
        std::string t = allText(docs[i], &gotReports[i]);
        if (round == 0 || t != alone[i]) got[i] = t;
      }
    });
  }
  for (std::thread &t : threads)
    t.join();
  for (size_t i = 0; i < docs.size(); ++i) {
    EXPECT_EQ(got[i], alone[i]) << i;
    EXPECT_EQ(gotReports[i], aloneReports[i]) << i;
  }
}

// Each document finds external fonts through the configuration it was
// opened with: two documents of one file, one with a font directory whose
// program renames the codes, one without any.
TEST(PDFDoc, EachDocumentUsesItsOwnConfiguration) {
  TempDir fonts;
  fonts.write("Ext-Font.pfa", "%!PS-AdobeFont-1.0: Ext-Font 001.000\n"
                              "/FontName /Ext-Font def\n"
                              "/Encoding 256 array\n"
                              "0 1 255 {1 index exch /.notdef put} for\n"
                              "dup 65 /B put\n"
                              "dup 66 /A put\n"
                              "readonly def\n"
                              "currentdict end\ncurrentfile eexec\n");
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Ext-Font >>");
  addDocument(w, {"BT /F1 10 Tf 72 700 Td (AB) Tj ET"},
              "<< /Font << /F1 " + std::to_string(font) + " 0 R >> >>");
  std::string pdf = w.build();
  Params withFonts, without;
  withFonts.addFontDir(fonts.path().c_str());
  MemStream m1(pdf), m2(pdf);
  PDFDoc a(m1.stream(), nullptr, nullptr, nullptr, &withFonts);
  PDFDoc b(m2.stream(), nullptr, nullptr, nullptr, &without);
  PDFDoc c(new MemStream(pdf), nullptr);
  EXPECT_EQ(firstPageText(&a), "BA");
  EXPECT_EQ(firstPageText(&b), "AB");
  EXPECT_EQ(firstPageText(&c), "AB");
  EXPECT_EQ(firstPageText(&a), "BA");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A document that runs out of memory in the library throws to its caller,
// prints nothing, and can still be closed. (Address-space limits do not
// apply under the sanitizers.)
TEST(PDFDocDeathTest, OutOfMemoryIsThrownAndTheDocumentCloses) {
  std::string pdf = hostile::repeatedShows(100000, 3);
  auto starve = [&pdf]() {
    ErrorSink quiet(nullptr);
    PDFDoc *doc = new PDFDoc(new MemStream(pdf), nullptr, nullptr, &quiet);
    if (!doc->isOk()) _exit(9);
    long pages = 0;
    FILE *statm = fopen("/proc/self/statm", "r");
    if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(10);
    fclose(statm);
    rlim_t limit = (rlim_t)pages * sysconf(_SC_PAGESIZE) + (32 << 20);
    struct rlimit rl = {limit, limit};
    setrlimit(RLIMIT_AS, &rl);
    int status = 8;
    try {
      TextOutputDev dev(nullptr, textOutLatin1, gFalse);
      doc->displayPages(&dev, 1, doc->getNumPages(), 72, 0, gFalse);
    } catch (const std::bad_alloc &) {
      // GMemError from the checked allocator, or a failed new
      status = 7;
    }
    delete doc;
    _exit(status);
  };
  EXPECT_EXIT(starve(), testing::ExitedWithCode(7), "^$");
}
#endif

} // namespace
