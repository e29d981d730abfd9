// The fixture writer must itself be right: every other test trusts its
// offsets. These checks read the built bytes back with a naive scanner.
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "PdfWriter.h"
#include "TestUtil.h"

namespace {

// One line of a classic table as readTable finds it. The number is not written in the line but
// counted from its subsection's start; lineLen includes the line feed.
struct Entry {
  int num;
  long off;
  int gen;
  char type;
  size_t lineLen;
};

// Parses the xref table starting at `pos` ("xref" keyword) up to "trailer".
std::vector<Entry> readTable(const std::string &pdf, long pos) {
  std::vector<Entry> entries;
  EXPECT_EQ(pdf.compare((size_t)pos, 5, "xref\n"), 0);
  size_t p = (size_t)pos + 5;
  // Each pass takes one subsection: a "start count" line, then count entry lines. With "3 2" the
  // entries get numbers 3 and 4.
  while (p < pdf.size() && pdf.compare(p, 7, "trailer") != 0) {
    size_t eol = pdf.find('\n', p);
    int start = 0, count = 0;
    EXPECT_EQ(sscanf(pdf.c_str() + p, "%d %d", &start, &count), 2);
    p = eol + 1;
    for (int i = 0; i < count; ++i) {
      // The line's end is searched for, not assumed to be 20 bytes on, so the 19-byte entries of
      // shortEntries can be read too.
      size_t end = pdf.find('\n', p) + 1;
      Entry e;
      e.num = start + i;
      e.lineLen = end - p;
      e.off = strtol(pdf.c_str() + p, nullptr, 10);
      // Columns are fixed: ten offset digits, a space, five generation digits from column 11, a
      // space, and the type letter at column 17.
      e.gen = atoi(pdf.c_str() + p + 11);
      e.type = pdf[p + 17];
      entries.push_back(e);
      p = end;
    }
  }
  return entries;
}

long startxrefValue(const std::string &pdf) {
  // Searching from the end finds the pointer of the last section, which is where a reader of an
  // updated file starts.
  size_t p = pdf.rfind("startxref\n");
  if (p == std::string::npos) return -1;
  return strtol(pdf.c_str() + p + 10, nullptr, 10);
}

} // namespace

TEST(PdfWriter, TableOffsetsPointAtObjectHeaders) {
  PdfWriter w;
  SimpleDoc d = addSimpleDocument(w, {"BT /F1 12 Tf 72 700 Td (Hello) Tj ET", "BT ET"});
  std::string pdf = w.build();
  ASSERT_EQ(pdf.compare(0, 9, "%PDF-1.3\n"), 0);
  long sx = startxrefValue(pdf);
  EXPECT_EQ(sx, w.xrefOffset());
  std::vector<Entry> t = readTable(pdf, sx);
  ASSERT_EQ(t.size(), 8u); // 0, catalog, pages, font, 2 x (page, content)
  // Object 0 heads the list of free objects, and by the PDF standard its generation is 65535.
  EXPECT_EQ(t[0].type, 'f');
  EXPECT_EQ(t[0].gen, 65535);
  for (size_t i = 1; i < t.size(); ++i) {
    EXPECT_EQ(t[i].type, 'n');
    EXPECT_EQ(t[i].lineLen, 20u);
    std::string head = std::to_string(t[i].num) + " 0 obj";
    EXPECT_EQ(pdf.compare((size_t)t[i].off, head.size(), head), 0) << t[i].num;
    EXPECT_EQ(t[i].off, w.objectOffset(t[i].num));
  }
  EXPECT_NE(pdf.find("/Root " + std::to_string(d.catalog) + " 0 R"), std::string::npos);
  EXPECT_NE(pdf.find("/Size 8"), std::string::npos);
  EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
}

TEST(PdfWriter, StreamLengthCountsDataBytes) {
  PdfWriter w;
  // The explicit length keeps the zero byte, which would otherwise end the string after "a". The
  // line feed and carriage return show that data passes through unchanged.
  std::string data("a\0b\nc\r", 6);
  int n = w.addStream("/Filter /Foo", data);
  std::string pdf = w.build();
  std::string expect = "<< /Length 6 /Filter /Foo >>\nstream\n" + data + "\nendstream\nendobj\n";
  // The object is number 1, so "1 0 obj" and its line feed take the 8 bytes skipped here.
  EXPECT_EQ(pdf.compare((size_t)w.objectOffset(n) + 8, expect.size(), expect), 0);
}

TEST(PdfWriter, GapsAndFreedObjectsAreFreeEntries) {
  PdfWriter w;
  w.set(3, "(three)");
  w.set(5, "(five)");
  w.freeObject(4, 7);
  std::string pdf = w.build();
  std::vector<Entry> t = readTable(pdf, w.xrefOffset());
  // Objects 1 and 2 were never defined, yet the table runs from 0 to 5 without a break, so t can
  // be indexed by object number.
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[1].type, 'f');
  EXPECT_EQ(t[4].type, 'f');
  EXPECT_EQ(t[4].gen, 7);
  EXPECT_EQ(t[5].type, 'n');
  EXPECT_EQ(pdf.compare((size_t)t[5].off, 7, "5 0 obj"), 0);
}

TEST(PdfWriter, IncrementalUpdateChainsWithPrev) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  int info = w.add("<< /Title (old) >>");
  w.setInfo(info);
  w.beginUpdate();
  w.set(info, "<< /Title (new) >>");
  int extra = w.add("(added)");
  std::string pdf = w.build();
  ASSERT_EQ(w.numSections(), 2);
  // One page makes five objects: catalog, page tree, font, page and content. The info dictionary
  // therefore gets number 6, which the literal text compared at the end relies on.
  ASSERT_EQ(info, 6);
  long first = w.xrefOffset(0), second = w.xrefOffset(1);
  EXPECT_LT(first, second);
  EXPECT_EQ(startxrefValue(pdf), second);
  // The space after the number stops a match on a longer offset that merely begins with the same
  // digits.
  EXPECT_NE(pdf.find("/Prev " + std::to_string(first) + " "), std::string::npos);
  std::vector<Entry> t = readTable(pdf, second);
  // The update's table lists just the redefined object 6 and the new object 7, not those left as
  // they were.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].num, info);
  EXPECT_EQ(t[1].num, extra);
  EXPECT_EQ(pdf.compare((size_t)t[0].off, 50, pdf, (size_t)w.objectOffset(info), 50), 0);
  EXPECT_NE(pdf.find("(new)", (size_t)t[0].off), std::string::npos);
  // The redefined object comes before the added one because a section is written in ascending
  // number order.
  EXPECT_LT((size_t)t[0].off, pdf.find("(added)"));
  // The first table still points at the old definition.
  std::vector<Entry> t0 = readTable(pdf, first);
  EXPECT_EQ(pdf.compare((size_t)t0[info].off, 26, "6 0 obj\n<< /Title (old) >>"), 0);
}

TEST(PdfWriter, DamageOptions) {
  const std::vector<std::string> page = {"BT ET"};
  PdfWriter clean;
  addSimpleDocument(clean, page);
  std::string good = clean.build();

  {
    PdfWriter w;
    addSimpleDocument(w, page);
    w.damage().garbage = "junk junk\n";
    std::string pdf = w.build();
    EXPECT_EQ(pdf.compare(0, 15, "junk junk\n%PDF-"), 0);
    // Offsets stay relative to the header.
    std::vector<Entry> t = readTable(pdf, startxrefValue(pdf) + 10);
    // The garbage is 10 bytes long. Table offsets count from the header and objectOffset from the
    // start of the file, so the two differ by exactly 10.
    for (size_t i = 1; i < t.size(); ++i)
      EXPECT_EQ(t[i].off + 10, w.objectOffset(t[i].num));
  }
  {
    PdfWriter w;
    addSimpleDocument(w, page);
    w.damage().startxrefDelta = -3;
    std::string pdf = w.build();
    // xrefOffset still reports where the table really is; the delta changes just the number
    // written after startxref.
    EXPECT_EQ(startxrefValue(pdf), w.xrefOffset() - 3);
  }
  {
    PdfWriter w;
    addSimpleDocument(w, page);
    w.damage().shortEntries = true;
    std::string pdf = w.build();
    for (const Entry &e : readTable(pdf, w.xrefOffset()))
      EXPECT_EQ(e.lineLen, 19u);
  }
  {
    PdfWriter w;
    addSimpleDocument(w, page);
    w.damage().truncateTail = 20;
    EXPECT_EQ(w.build(), good.substr(0, good.size() - 20));
  }
  {
    PdfWriter w;
    addSimpleDocument(w, page);
    w.damage().omitXref = true;
    std::string pdf = w.build();
    // The keyword "startxref" also ends in "xref" and a line feed, so the search includes the "0 "
    // that opens the table's first subsection.
    EXPECT_EQ(pdf.find("xref\n0 "), std::string::npos);
    EXPECT_EQ(pdf.compare((size_t)startxrefValue(pdf), 7, "trailer"), 0);
  }
  {
    PdfWriter w;
    SimpleDoc d = addSimpleDocument(w, page);
    w.damage().entryDelta[d.pages] = 5;
    std::string pdf = w.build();
    std::vector<Entry> t = readTable(pdf, w.xrefOffset());
    // The delta moves the table entry, not the object, so objectOffset keeps the true place.
    EXPECT_EQ(t[d.pages].off, w.objectOffset(d.pages) + 5);
  }
}

TEST(PdfWriter, StoredZlibStream) {
  // RFC 1950 sample: Adler-32 of "Wikipedia" is 0x11E60398.
  EXPECT_EQ(adler32("Wikipedia"), 0x11E60398ul);
  std::string z = zlibStore("Wikipedia");
  // The 20 bytes are a 2-byte header, a 5-byte block header, 9 bytes of text and a 4-byte
  // checksum. The length is passed because the literal contains a zero byte.
  EXPECT_EQ(z, std::string("\x78\x01\x01\x09\x00\xf6\xff"
                           "Wikipedia\x11\xe6\x03\x98",
                           20));
  // Empty input still needs one final block of length 0, which gives 2 + 5 + 0 + 4 = 11 bytes.
  EXPECT_EQ(zlibStore(""), std::string("\x78\x01\x01\x00\x00\xff\xff\x00\x00\x00\x01", 11));
  // Longer data needs several stored blocks of at most 65535 bytes.
  std::string big(70000, 'x');
  std::string zb = zlibStore(big);
  // 70000 bytes split into 65535 and 4465, each with its own 5-byte block header.
  ASSERT_EQ(zb.size(), 2 + 5 + 65535 + 5 + 4465 + 4u);
  EXPECT_EQ(zb[2], 0);             // not final
  EXPECT_EQ(zb[2 + 5 + 65535], 1); // final
  // The length is stored low byte first. The casts matter where char is signed: a byte of 0xff
  // would otherwise widen to -1.
  EXPECT_EQ((unsigned char)zb[3] | ((unsigned char)zb[4] << 8), 65535);
  // RFC 1950 requires the first two bytes, read as a big-endian number, to be a multiple of 31;
  // 0x7801 is 30721 = 31 * 991.
  EXPECT_EQ((unsigned)((zb[0] & 0xff) << 8 | (zb[1] & 0xff)) % 31, 0u);
}

TEST(PdfWriter, FlateStreamAndHexHelpers) {
  PdfWriter w;
  int n = w.addFlateStream("/DecodeParms << /Predictor 1 >>", "q Q");
  std::string pdf = w.build();
  size_t p = (size_t)w.objectOffset(n);
  EXPECT_NE(pdf.find("/Filter /FlateDecode /DecodeParms << /Predictor 1 >>", p), std::string::npos);
  EXPECT_NE(pdf.find(zlibStore("q Q"), p), std::string::npos);
  EXPECT_EQ(asciiHexEncode(std::string("\x00\xff\x1a", 3)), "00FF1A>");
}

TEST(PdfWriter, HeaderAndTrailerEntries) {
  PdfWriter w("1.2");
  int root = w.add("<< /Type /Catalog >>");
  w.setRoot(root);
  w.setEncrypt("<< /Filter /Standard >>");
  w.setId("[<00><01>]");
  w.setTrailerExtra("/Foo 1");
  std::string pdf = w.build();
  EXPECT_EQ(pdf.compare(0, 9, "%PDF-1.2\n"), 0);
  // Size is 2, one more than the highest object number. The whole text is compared, so the order
  // of the entries is checked as well.
  EXPECT_NE(pdf.find("trailer\n<< /Size 2 /Root 1 0 R /Encrypt << /Filter /Standard >> "
                     "/ID [<00><01>] /Foo 1 >>\n"),
            std::string::npos);
  w.setHeader("%!PS-nothing");
  w.setSize(9);
  // A second build must pick up settings changed since the first one, without leftovers from it.
  pdf = w.build();
  EXPECT_EQ(pdf.compare(0, 13, "%!PS-nothing\n"), 0);
  EXPECT_NE(pdf.find("/Size 9 "), std::string::npos);
}

// An independent reader checks the stream forms: qpdf finds no fault in
// them (skipped where qpdf is not installed).
TEST(PdfWriter, StreamFormsPassAnIndependentCheck) {
  std::string qpdf = findProgram("qpdf");
  if (qpdf.empty()) GTEST_SKIP() << "no qpdf";
  using Form = PdfWriter::XRefForm;
  for (Form form : {Form::stream, Form::hybrid}) {
    PdfWriter w("1.5");
    addSimpleDocument(w, {"BT /F1 12 Tf 72 700 Td (Hi) Tj ET"});
    w.setXRefForm(form);
    int stm = w.addObjectStream();
    w.addInStream("<< /V 1 >>", stm);
    w.addInStream("[1 2 3]", stm);
    w.beginUpdate();
    // beginUpdate starts its section with a classic table, so the form has to be chosen again.
    w.setXRefForm(form);
    w.addInStream("<< /V 2 >>", w.addObjectStream("", true));
    TempDir dir;
    std::string path = dir.file("f.pdf");
    ASSERT_TRUE(w.writeTo(path));
    RunResult r = runProgram(qpdf, {"--check", path});
    // Exit status 0 together with an empty error output rules out warnings as well as errors.
    EXPECT_EQ(r.status, 0) << (int)form << r.out << r.err;
    EXPECT_EQ(r.err, "") << (int)form;
    EXPECT_NE(r.out.find("No syntax or stream encoding errors found"), std::string::npos) << r.out;
  }
}
