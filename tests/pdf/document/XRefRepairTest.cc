// Repair of files whose table cannot be used: objects inside object streams
// join the rebuilt table, trailers come from cross-reference streams or the
// catalog, and a table whose entries point at the wrong bytes is rebuilt
// once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocTestUtil.h"
#include "PdfWriter.h"
#include "syntax/Object.h"
#include "document/XRef.h"
#include "document/PDFDoc.h"

namespace {

using Form = PdfWriter::XRefForm;

const char *reconstructMsg = "PDF file is damaged - attempting to reconstruct xref table...";

// A document whose catalog, page tree and page sit in object stream `stm`.
struct Doc {
  int stm = 0, catalog = 0;
};

Doc addPackedDocument(PdfWriter &w, const std::string &text) {
  Doc d;
  w.setXRefForm(Form::stream);
  d.stm = w.addObjectStream();
  int content = w.addStream("", "BT /F1 12 Tf 72 700 Td (" + text + ") Tj ET");
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  int pages = w.reserve();
  int page = w.addInStream("<< /Type /Page /Parent " + std::to_string(pages) +
                               " 0 R /Resources << /Font << /F1 " + std::to_string(font) +
                               " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>",
                           d.stm);
  w.setInStream(pages,
                "<< /Type /Pages /Kids [" + std::to_string(page) +
                    " 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
                d.stm);
  d.catalog = w.addInStream("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>", d.stm);
  w.setRoot(d.catalog);
  return d;
}

TEST(XRefRepair, TrailerComesFromStreamOrCatalog) {
  // cutStream: the cross-reference stream is cut off entirely, so only the
  // catalog inside the object stream is left to find the root by.
  for (bool cutStream : {false, true}) {
    PdfWriter w("1.5");
    Doc d = addPackedDocument(w, "x");
    w.setInfo(w.add("<< /Producer (fixture) >>"));
    std::string pdf = w.build();
    if (cutStream)
      pdf.resize((size_t)w.xrefOffset());
    else
      w.damage().startxrefDelta = 3;
    if (!cutStream) pdf = w.build();
    ErrorCapture errs;
    TestDoc doc(pdf);
    ASSERT_TRUE(doc->isOk()) << cutStream << errs.text();
    EXPECT_EQ(errs.count(reconstructMsg), 1);
    EXPECT_EQ(doc->getXRef()->getRootNum(), d.catalog);
    EXPECT_EQ(doc->getNumPages(), 1) << cutStream;
    Object info;
    // The stream's dictionary names Info; a made-up trailer does not.
    EXPECT_EQ(doc->getDocInfo(&info)->isDict(), !cutStream) << cutStream;
    info.free();
  }
}

TEST(XRefRepair, DirectObjectsWinOverPackedOnesAndLaterOverEarlier) {
  PdfWriter w("1.5");
  addSimpleDocument(w, {"BT ET"});
  w.setXRefForm(Form::stream);
  int stmA = w.addObjectStream();
  int twice = w.addInStream("<< /V 1 >>", stmA);
  int direct = w.add("<< /V 3 >>");
  int onlyA = w.addInStream("<< /V 5 >>", stmA);
  w.beginUpdate();
  w.setXRefForm(Form::stream);
  int stmB = w.addObjectStream();
  w.setInStream(twice, "<< /V 2 >>", stmB);
  w.setInStream(direct, "<< /V 4 >>", stmB);
  w.damage().startxrefDelta = 5;
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(errs.count(reconstructMsg), 1);
  EXPECT_EQ(fetchedValue(doc.get(), twice), 2);  // the later object stream
  EXPECT_EQ(fetchedValue(doc.get(), direct), 3); // found directly in the file
  EXPECT_EQ(fetchedValue(doc.get(), onlyA), 5);
}

TEST(XRefRepair, WrongOffsetsRebuildTheTableOnce) {
  PdfWriter w;
  SimpleDoc d = addSimpleDocument(w, {"BT /F1 12 Tf 72 700 Td (stale) Tj ET"});
  std::vector<int> vals;
  for (int i = 1; i <= 3; ++i)
    vals.push_back(w.add("<< /V " + std::to_string(i) + " >>"));
  // Two entries point a few bytes into their objects, the page's content
  // into the object before it.
  w.damage().entryDelta[vals[0]] = 3;
  w.damage().entryDelta[vals[2]] = -5;
  w.damage().entryDelta[d.contentObjs[0]] = -9;
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(errs.count(reconstructMsg), 0); // the table itself reads fine
  EXPECT_FALSE(doc->getXRef()->wasReconstructed());
  EXPECT_EQ(fetchedValue(doc.get(), vals[1]), 2);
  EXPECT_EQ(fetchedValue(doc.get(), vals[0]), 1);
  EXPECT_EQ(errs.count(reconstructMsg), 1);
  EXPECT_TRUE(doc->getXRef()->wasReconstructed());
  EXPECT_EQ(fetchedValue(doc.get(), vals[2]), 3);
  // An object the file does not have stays missing, and costs no second scan.
  Object obj;
  EXPECT_TRUE(doc->getXRef()->fetch(vals[2] + 50, 0, &obj)->isNull());
  obj.free();
  EXPECT_EQ(errs.count(reconstructMsg), 1);
}

TEST(XRefRepair, StreamDataIsNotScannedAndUsedObjectsStay) {
  // Streams whose data holds later copies (/V 9) of objects: skipped by a
  // Length that checks out, else up to "endstream"; a stream without one
  // is scanned. An object used before the rebuild keeps its entry although
  // a later copy stands outside any stream.
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  int a = w.add("<< /V 1 >>"), b = w.add("<< /V 2 >>"), c = w.add("<< /V 3 >>");
  int d = w.add("<< /V 4 >>"), stale = w.add("<< /V 5 >>");
  auto copy = [](int num) { return std::to_string(num) + " 0 obj\n<< /V 9 >>\nendobj\n"; };
  auto badStream = [&](const std::string &data) {
    int num = w.reserve();
    w.setRaw(num, std::to_string(num) + " 0 obj\n<< /Length 3 >>\nstream\n" + data);
  };
  w.addStream("", "\n" + copy(a));
  badStream(copy(b) + "endstream\nendobj\n");
  w.setRaw(w.reserve(), copy(c));
  badStream(copy(d)); // the last object: no "endstream" follows
  w.damage().entryDelta[stale] = 2;
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(fetchedValue(doc.get(), c), 3);
  EXPECT_EQ(fetchedValue(doc.get(), stale), 5); // after the rebuild
  EXPECT_EQ(errs.count(reconstructMsg), 1);
  EXPECT_EQ(fetchedValue(doc.get(), a), 1);
  EXPECT_EQ(fetchedValue(doc.get(), b), 2);
  EXPECT_EQ(fetchedValue(doc.get(), c), 3);
  EXPECT_EQ(fetchedValue(doc.get(), d), 9);
}

TEST(XRefRepair, EntriesThatStayWrongCostOneScanOnly) {
  // Two entries lead to headers of other numbers that no scan can mend; a
  // generation mismatch is no reason to scan at all.
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  int v = w.add("<< /V 1 >>");
  int bad1 = w.reserve(), bad2 = w.reserve();
  w.setRaw(bad1, "900 0 obj\n<< /V 2 >>\nendobj\n");
  w.setRaw(bad2, "901 0 obj\n<< /V 3 >>\nendobj\n");
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  EXPECT_EQ(fetchedValue(doc.get(), v, 1), -1);
  EXPECT_EQ(errs.count(reconstructMsg), 0);
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(fetchedValue(doc.get(), bad1), -1);
    EXPECT_EQ(fetchedValue(doc.get(), bad2), -1);
  }
  EXPECT_EQ(errs.count(reconstructMsg), 1);
  EXPECT_EQ(fetchedValue(doc.get(), v), 1);
}

} // namespace
