// The library interface: documents from files and memory, errors as
// exceptions, page geometry, text equal to the program's, words with their
// boxes in both coordinate systems, metadata.
#include "quarlow/quarlow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>
#include "CryptTestUtil.h"
#include "HostileDocs.h"
#include "PdfWriter.h"
#include "TestUtil.h"
#ifdef QUARLOW_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// One page per content stream, Courier (every glyph 600 units wide), page
// attributes (MediaBox, Rotate) in pageExtra.
std::string pagesPdf(const std::vector<std::string> &contents,
                     const std::string &pageExtra = "/MediaBox [0 0 612 792]",
                     const std::string &catalogExtra = "", int info = 0, PdfWriter *wOut = nullptr,
                     const std::string &extraFonts = "") {
  PdfWriter local;
  PdfWriter &w = wOut ? *wOut : local;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  int pages = w.reserve();
  std::string kids;
  for (const std::string &c : contents) {
    int content = w.addStream("", c);
    kids += std::to_string(w.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R " +
                                 pageExtra + " /Resources << /Font << /F1 " + std::to_string(font) +
                                 " 0 R " + extraFonts + " >> >> /Contents " +
                                 std::to_string(content) + " 0 R >>")) +
            " 0 R ";
  }
  w.set(pages,
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
  w.setRoot(
      w.add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R " + catalogExtra + " >>"));
  if (info) w.setInfo(info);
  return w.build();
}

const char *twoWords = "BT /F1 10 Tf 100 700 Td (ab cd) Tj ET";

void expectBox(const quarlow::Box &b, double x0, double y0, double x1, double y1,
               const std::string &label) {
  EXPECT_NEAR(b.x0, x0, 1e-6) << label;
  EXPECT_NEAR(b.y0, y0, 1e-6) << label;
  EXPECT_NEAR(b.x1, x1, 1e-6) << label;
  EXPECT_NEAR(b.y1, y1, 1e-6) << label;
}

// Words of "ab cd" at 10 pt: each glyph 6 pt wide, the box from 0.35 em
// below the baseline to 0.95 em above it. On a rotated page the text is
// drawn upright as shown; the top-left box is counted from the page box's
// top-left corner as shown, the other is in the page's user space.
TEST(LibraryWords, BoxesInUserSpaceAndFromTheTopLeft) {
  struct Case {
    const char *label, *pageExtra, *matrix;
    double page[2];
    int rotation;
    quarlow::Box user[2], tl[2];
  } cases[] = {
      {"plain",
       "/MediaBox [0 0 612 792]",
       "1 0 0 1 100 700",
       {612, 792},
       0,
       {{100, 696.5, 112, 709.5}, {118, 696.5, 130, 709.5}},
       {{100, 82.5, 112, 95.5}, {118, 82.5, 130, 95.5}}},
      {"offset box",
       "/MediaBox [50 40 662 842]",
       "1 0 0 1 100 700",
       {612, 802},
       0,
       {{100, 696.5, 112, 709.5}, {118, 696.5, 130, 709.5}},
       {{50, 132.5, 62, 145.5}, {68, 132.5, 80, 145.5}}},
      {"rotated 90",
       "/MediaBox [0 0 612 792] /Rotate 90",
       "0 1 -1 0 300 100",
       {612, 792},
       90,
       {{290.5, 100, 303.5, 112}, {290.5, 118, 303.5, 130}},
       {{100, 290.5, 112, 303.5}, {118, 290.5, 130, 303.5}}},
      {"rotated 180",
       "/MediaBox [0 0 612 792] /Rotate 180",
       "-1 0 0 -1 500 100",
       {612, 792},
       180,
       {{488, 90.5, 500, 103.5}, {470, 90.5, 482, 103.5}},
       {{112, 90.5, 124, 103.5}, {130, 90.5, 142, 103.5}}},
  };
  for (const Case &c : cases) {
    quarlow::Document doc = quarlow::Document::openMemory(
        pagesPdf({std::string("BT /F1 10 Tf ") + c.matrix + " Tm (ab cd) Tj ET"}, c.pageExtra));
    ASSERT_EQ(doc.pageCount(), 1);
    quarlow::Page page = doc.page(1);
    EXPECT_EQ(page.width(), c.page[0]) << c.label;
    EXPECT_EQ(page.height(), c.page[1]) << c.label;
    EXPECT_EQ(page.rotation(), c.rotation) << c.label;
    std::vector<quarlow::Word> words = page.words();
    ASSERT_EQ(words.size(), 2u) << c.label;
    const char *texts[] = {"ab", "cd"};
    for (int i = 0; i < 2; ++i) {
      const quarlow::Word &w = words[i];
      EXPECT_EQ(w.text, texts[i]) << c.label;
      EXPECT_EQ(w.page, 1);
      EXPECT_EQ(w.font, "Courier");
      EXPECT_DOUBLE_EQ(w.size, 10);
      EXPECT_EQ(w.direction, quarlow::Direction::LeftToRight) << c.label;
      expectBox(w.box, c.user[i].x0, c.user[i].y0, c.user[i].x1, c.user[i].y1, c.label);
      expectBox(w.topLeft, c.tl[i].x0, c.tl[i].y0, c.tl[i].x1, c.tl[i].y1, c.label);
    }
  }
}

// The direction glyphs advance in follows the text matrix; a font change
// within a line shows in the words after it, and the size is the size on
// the page (font size times matrix).
TEST(LibraryWords, FontSizeAndDirectionPerWord) {
  PdfWriter w;
  int bold = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier-Bold >>");
  std::string content = "BT /F1 10 Tf 100 700 Td (left) Tj /F2 10 Tf ( bold) Tj ET "
                        "BT /F1 5 Tf 2 0 0 2 100 600 Tm (big) Tj ET "
                        "BT /F1 10 Tf -1 0 0 -1 300 500 Tm (back) Tj ET "
                        "BT /F1 10 Tf 0 1 -1 0 300 300 Tm (up) Tj ET";
  std::string pdf = pagesPdf({content}, "/MediaBox [0 0 612 792]", "", 0, &w,
                             "/F2 " + std::to_string(bold) + " 0 R");
  quarlow::Document doc = quarlow::Document::openMemory(pdf);
  std::vector<quarlow::Word> words = doc.page(1).words(quarlow::Mode::Raw);
  struct Want {
    const char *text, *font;
    double size;
    quarlow::Direction dir;
  } want[] = {{"left", "Courier", 10, quarlow::Direction::LeftToRight},
              {"bold", "Courier-Bold", 10, quarlow::Direction::LeftToRight},
              {"big", "Courier", 10, quarlow::Direction::LeftToRight},
              {"back", "Courier", 10, quarlow::Direction::RightToLeft},
              {"up", "Courier", 10, quarlow::Direction::BottomToTop}};
  ASSERT_EQ(words.size(), sizeof(want) / sizeof(want[0]));
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].text, want[i].text);
    EXPECT_EQ(words[i].font, want[i].font) << want[i].text;
    EXPECT_DOUBLE_EQ(words[i].size, want[i].size) << want[i].text;
    EXPECT_EQ(words[i].direction, want[i].dir) << want[i].text;
  }
  EXPECT_STREQ(quarlow::directionName(words[3].direction), "rtl");
}

// Lines of four words (23 letters), two columns of four lines each.
std::string twoColumns() {
  std::string c = "BT /F1 10 Tf ";
  for (int line = 0; line < 4; ++line) {
    for (int col = 0; col < 2; ++col) {
      std::string tag = std::string(1, (char)('a' + col)) + std::to_string(line);
      c += "1 0 0 1 " + std::to_string(72 + 250 * col) + " " + std::to_string(700 - 12 * line) +
           " Tm (" + tag + "www " + tag + "xxx " + tag + "yyy " + tag + "zzz) Tj ";
    }
  }
  return c + "ET";
}

std::vector<std::string> texts(const std::vector<quarlow::Word> &words) {
  std::vector<std::string> t;
  for (const quarlow::Word &w : words)
    t.push_back(w.text);
  return t;
}

// The page's text cut at blanks and line ends.
std::vector<std::string> splitText(const std::string &text) {
  std::vector<std::string> t;
  std::string cur;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\f') {
      if (!cur.empty()) t.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) t.push_back(cur);
  return t;
}

// Words come in the order the mode writes the text: the text cut at its
// blanks is the words, in every mode; columns put the left column first,
// content order keeps the stream's, reading order goes line by line.
TEST(LibraryWords, OrderOfTheMode) {
  std::string backwards = "BT /F1 10 Tf 300 700 Td (second) Tj ET BT /F1 10 Tf 100 700 Td "
                          "(first) Tj ET";
  quarlow::Document doc = quarlow::Document::openMemory(pagesPdf({twoColumns(), backwards}));
  const quarlow::Mode modes[] = {quarlow::Mode::Layout, quarlow::Mode::Raw, quarlow::Mode::Columns};
  for (int n = 1; n <= 2; ++n) {
    for (quarlow::Mode m : modes) {
      quarlow::Page page = doc.page(n);
      EXPECT_EQ(texts(page.words(m)), splitText(page.text(m))) << n << " " << (int)m;
    }
  }
  std::vector<std::string> cols = texts(doc.page(1).words(quarlow::Mode::Columns));
  ASSERT_EQ(cols.size(), 32u);
  EXPECT_EQ(cols[15], "a3zzz");
  EXPECT_EQ(cols[16], "b0www");
  std::vector<std::string> layout = texts(doc.page(1).words());
  EXPECT_EQ(layout[4], "b0www");
  EXPECT_EQ(texts(doc.page(2).words(quarlow::Mode::Raw)),
            (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(texts(doc.page(2).words()), (std::vector<std::string>{"first", "second"}));
}

// Pages' texts one after another are the program's output, in each mode
// and set, whether the document was opened from a file or from memory.
TEST(LibraryText, PagesJoinedAreTheProgramsOutput) {
  std::string pdf = pagesPdf({twoColumns(), "BT /F1 10 Tf 100 700 Td (caf\\351 na\\357ve) Tj ET",
                              "BT /F1 10 Tf 100 700 Td (third) Tj ET"});
  TempDir dir;
  std::string path = dir.write("doc.pdf", pdf);
  quarlow::Document fromFile = quarlow::Document::open(path);
  quarlow::Document fromMemory = quarlow::Document::openMemory(pdf.data(), pdf.size());
  struct Mode {
    quarlow::Mode mode;
    const char *opt;
  } modes[] = {{quarlow::Mode::Layout, nullptr},
               {quarlow::Mode::Raw, "-raw"},
               {quarlow::Mode::Columns, "-columns"}};
  struct Set {
    quarlow::CharSet set;
    const char *opt;
  } sets[] = {{quarlow::CharSet::Latin1, nullptr},
              {quarlow::CharSet::ASCII7, "-ascii7"},
              {quarlow::CharSet::Latin2, "-latin2"},
              {quarlow::CharSet::Latin5, "-latin5"},
              {quarlow::CharSet::UTF8, "-utf8"}};
  for (const Mode &m : modes) {
    for (const Set &s : sets) {
      std::vector<std::string> args;
      if (m.opt) args.push_back(m.opt);
      if (s.opt) args.push_back(s.opt);
      args.insert(args.end(), {path, "-"});
      RunResult r = runQuarlow(args);
      ASSERT_EQ(r.status, 0);
      std::string a, b;
      for (int n = 1; n <= 3; ++n) {
        a += fromFile.page(n).text(m.mode, s.set);
        b += fromMemory.page(n).text(m.mode, s.set);
      }
      EXPECT_EQ(a, r.out) << (m.opt ? m.opt : "") << " " << (s.opt ? s.opt : "");
      EXPECT_EQ(b, r.out) << (m.opt ? m.opt : "") << " " << (s.opt ? s.opt : "");
    }
  }
}

// Two documents open at once, used by turns, each give their own text; one
// closed leaves the other whole.
TEST(LibraryText, DocumentsUsedByTurns) {
  std::string a = pagesPdf({"BT /F1 10 Tf 100 700 Td (alpha) Tj ET"});
  std::string b = pagesPdf({"BT /F1 10 Tf 100 700 Td (beta) Tj ET"});
  quarlow::Document docA = quarlow::Document::openMemory(a);
  std::string textA = docA.page(1).text();
  {
    quarlow::Document docB = quarlow::Document::openMemory(b);
    EXPECT_EQ(splitText(docB.page(1).text()), std::vector<std::string>{"beta"});
    EXPECT_EQ(docA.page(1).text(), textA);
    EXPECT_EQ(splitText(docB.page(1).text()), std::vector<std::string>{"beta"});
  }
  EXPECT_EQ(splitText(docA.page(1).text()), std::vector<std::string>{"alpha"});
  // Moved, the document keeps working through the new owner.
  quarlow::Document moved = std::move(docA);
  EXPECT_EQ(moved.page(1).text(), textA);
}

TEST(LibraryErrors, ExceptionsNotExits) {
  TempDir dir;
  EXPECT_THROW(quarlow::Document::open(dir.file("missing.pdf")), quarlow::PDFError);
  EXPECT_THROW(quarlow::Document::openMemory(std::string("not a PDF at all")), quarlow::PDFError);
  EXPECT_THROW(quarlow::Document::openMemory(std::string()), quarlow::PDFError);
  quarlow::Document doc = quarlow::Document::openMemory(pagesPdf({twoWords}));
  EXPECT_THROW(doc.page(0), std::out_of_range);
  EXPECT_THROW(doc.page(2), std::out_of_range);
  try {
    quarlow::Document::open(dir.file("missing.pdf"));
    FAIL() << "opened a missing file";
  } catch (const quarlow::Error &e) {
    EXPECT_NE(std::string(e.what()).find("missing.pdf"), std::string::npos) << e.what();
  }
}

TEST(LibraryDocument, MemoryPastTwoGiB) {
  // The objects lie past 2^31, behind NUL bytes (white space).
  PdfWriter small, large;
  const char *content = "BT /F1 10 Tf 100 700 Td (far out) Tj ET";
  pagesPdf({content}, "/MediaBox [0 0 612 792]", "", 0, &small);
  large.setGap(2500000000LL);
  std::string text = pagesPdf({content}, "/MediaBox [0 0 612 792]", "", 0, &large);
  std::string bytes;
  try {
    bytes.reserve(text.size() + (size_t)large.gapBytes());
    bytes.append(text, 0, large.gapOffset());
    bytes.append((size_t)large.gapBytes(), '\0');
    bytes.append(text, large.gapOffset(), std::string::npos);
  } catch (const std::bad_alloc &) {
    GTEST_SKIP() << "no memory for a document of 2.5 GB";
  }
  quarlow::Document want = quarlow::Document::openMemory(small.build());
  quarlow::Document got = quarlow::Document::openMemory(std::move(bytes));
  ASSERT_EQ(got.pageCount(), 1);
  EXPECT_EQ(got.page(1).text(), want.page(1).text());
  EXPECT_NE(got.page(1).text().find("far out"), std::string::npos);
  EXPECT_EQ(got.messages(), std::vector<std::string>());
}

// Diagnostics are the document's: kept, not printed, and the reason a
// document does not open is in the exception.
TEST(LibraryErrors, MessagesAreKept) {
  ErrorCapture printed;
  std::string pdf = pagesPdf({twoWords});
  pdf.replace(pdf.rfind("startxref"), 9, "startxreg");
  quarlow::Document doc = quarlow::Document::openMemory(pdf);
  EXPECT_EQ(splitText(doc.page(1).text()), (std::vector<std::string>{"ab", "cd"}));
  std::vector<std::string> m = doc.messages();
  ASSERT_FALSE(m.empty());
  EXPECT_NE(m[0].find("attempting to reconstruct"), std::string::npos) << m[0];
  quarlow::Document clean = quarlow::Document::openMemory(pagesPdf({twoWords}));
  clean.page(1).text();
  EXPECT_TRUE(clean.messages().empty());
  try {
    quarlow::Document::open("/nonexistent/dir/x.pdf");
    FAIL() << "opened a missing file";
  } catch (const quarlow::PDFError &e) {
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos) << e.what();
  }
  EXPECT_EQ(printed.text(), "");

  // Past the limit messages are dropped: pages of unknown operators, each
  // of its own name (fewer a page than end a content stream).
  std::vector<std::string> pages;
  int op = 0;
  while (op < (int)quarlow::Document::maxMessages + 50) {
    std::string c;
    for (int i = 0; i < 90; ++i)
      c += "xop" + std::to_string(op++) + " ";
    pages.push_back(c);
  }
  quarlow::Document flood = quarlow::Document::openMemory(pagesPdf(pages));
  for (int n = 1; n <= flood.pageCount(); ++n)
    flood.page(n).text();
  m = flood.messages();
  ASSERT_EQ(m.size(), quarlow::Document::maxMessages);
  EXPECT_NE(m.back().find("Unknown operator 'xop999'"), std::string::npos) << m.back();
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Out of memory in a page is the library's Error, and the document can
// still be closed. (Address-space limits do not apply under the sanitizers.)
TEST(LibraryErrorsDeathTest, OutOfMemoryIsAnError) {
  std::string pdf = hostile::repeatedShows(100000, 3);
  auto starve = [&pdf]() {
    int status = 8;
    {
      quarlow::Document doc = quarlow::Document::openMemory(pdf);
      long pages = 0;
      FILE *statm = fopen("/proc/self/statm", "r");
      if (!statm || fscanf(statm, "%ld", &pages) != 1) _exit(10);
      fclose(statm);
      rlim_t limit = (rlim_t)pages * sysconf(_SC_PAGESIZE) + (32 << 20);
      struct rlimit rl = {limit, limit};
      setrlimit(RLIMIT_AS, &rl);
      try {
        for (int n = 1; n <= doc.pageCount(); ++n)
          doc.page(n).text();
      } catch (const quarlow::Error &e) {
        status = std::string(e.what()) == "Out of memory" ? 7 : 9;
      }
    }
    _exit(status);
  };
  EXPECT_EXIT(starve(), testing::ExitedWithCode(7), "^$");
}
#endif

TEST(LibraryErrors, Passwords) {
  if (!fileExists(qpdfProgram())) GTEST_SKIP() << "qpdf not installed";
  std::string plain = pagesPdf({"BT /F1 10 Tf 100 700 Td (secret) Tj ET"});
  for (const QpdfEncryption &e : qpdfEncryptions()) {
    std::string pdf = qpdfEncrypt(plain, e, "user pw", "owner pw");
    ASSERT_FALSE(pdf.empty()) << e.name;
    EXPECT_THROW(quarlow::Document::openMemory(pdf), quarlow::PasswordError) << e.name;
    EXPECT_THROW(quarlow::Document::openMemory(pdf, {"wrong", ""}), quarlow::PasswordError);
    EXPECT_THROW(quarlow::Document::openMemory(pdf, {"", "wrong"}), quarlow::PasswordError);
    quarlow::Passwords good[] = {{"user pw", ""}, {"", "owner pw"}, {"user pw", "wrong"}};
    for (const quarlow::Passwords &p : good) {
      quarlow::Document doc = quarlow::Document::openMemory(pdf, p);
      EXPECT_TRUE(doc.isEncrypted());
      EXPECT_EQ(splitText(doc.page(1).text()), std::vector<std::string>{"secret"}) << e.name;
    }
  }
}

// Info entries as UTF-8 from either kind of text string; the XMP packet
// as its bytes, decoded from its filter.
TEST(LibraryMetadata, InfoAndXmp) {
  const std::string packet = "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta "
                             "xmlns:x='adobe:ns:meta/'/>\n<?xpacket end='w'?>";
  PdfWriter w;
  int info = w.add("<< /Title <FEFF00480069D83DDE00> /Author (Caf\\351) /Trapped /False "
                   "/Pages 3 /Odd (\\200\\255) >>");
  int meta = w.addFlateStream("/Type /Metadata /Subtype /XML", packet);
  quarlow::Document doc = quarlow::Document::openMemory(
      pagesPdf({twoWords}, "/MediaBox [0 0 612 792]", "/Metadata " + std::to_string(meta) + " 0 R",
               info, &w));
  std::map<std::string, std::string> want = {{"Title", "Hi\xf0\x9f\x98\x80"},
                                             {"Author", "Caf\xc3\xa9"},
                                             {"Trapped", "False"},
                                             {"Odd", "\xef\xbf\xbd\xef\xbf\xbd"}};
  EXPECT_EQ(doc.info(), want);
  EXPECT_EQ(doc.xmp(), packet);
  quarlow::Document bare = quarlow::Document::openMemory(pagesPdf({twoWords}));
  EXPECT_TRUE(bare.info().empty());
  EXPECT_EQ(bare.xmp(), "");
}

#ifdef QUARLOW_HAVE_ZLIB
// A packet past the limit (a small Flate stream can hold one) is cut there.
TEST(LibraryMetadata, XmpLimit) {
  std::string big(quarlow::Document::maxXmpBytes + 4096, 'x');
  uLongf n = compressBound(big.size());
  std::string z(n, '\0');
  ASSERT_EQ(compress2((Bytef *)&z[0], &n, (const Bytef *)big.data(), big.size(), 9), Z_OK);
  z.resize(n);
  PdfWriter w;
  int meta = w.addStream("/Type /Metadata /Subtype /XML /Filter /FlateDecode", z);
  quarlow::Document doc = quarlow::Document::openMemory(pagesPdf(
      {twoWords}, "/MediaBox [0 0 612 792]", "/Metadata " + std::to_string(meta) + " 0 R", 0, &w));
  std::string got = doc.xmp();
  EXPECT_EQ(got.size(), quarlow::Document::maxXmpBytes);
  EXPECT_EQ(got.find_first_not_of('x'), std::string::npos);
}
#endif

} // namespace
