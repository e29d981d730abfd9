// Cross-reference streams: sections written as streams, hybrid files,
// update chains that mix both forms, and the damage the reader takes for
// a reason to scan the file instead.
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

// The tests write a small PDF with PdfWriter, open it through TestDoc and compare the /V values
// fetched by object number with those written. addModern supplies the usual document and
// expectValues checks it. Form and damage settings must be in place before build(), which lays the
// file out. An ErrorCapture is set up ahead of TestDoc because the messages come while the file is
// being opened. Those messages tell a clean read from a scan, since a scan can recover the same
// values.
const char *reconstructMsg = "PDF file is damaged - attempting to reconstruct xref table...";

// A one-page document whose objects, but for the page contents, sit in an
// object stream, plus objects /V 1 .. /V n (direct ones first, then n in
// the object stream).
struct ModernDoc {
  // These hold object numbers, not values: direct[i] has /V i + 1 and packed[i] has /V 101 + i.
  std::vector<int> direct, packed;
  int objStm = 0;
};

ModernDoc addModern(PdfWriter &w, int n, Form form = Form::stream) {
  ModernDoc d;
  w.setXRefForm(form);
  d.objStm = w.addObjectStream();
  // The contents stay outside the object stream because the PDF format does not allow a stream
  // inside one.
  int content = w.addStream("", "BT /F1 12 Tf 72 700 Td (Modern) Tj ET");
  int font = w.addInStream("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", d.objStm);
  // Page and page tree refer to each other, so the tree's number is reserved first and its text
  // set once the page has a number.
  int pages = w.reserve();
  int page = w.addInStream("<< /Type /Page /Parent " + std::to_string(pages) +
                               " 0 R /Resources << /Font << /F1 " + std::to_string(font) +
                               " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>",
                           d.objStm);
  w.setInStream(pages,
                "<< /Type /Pages /Kids [" + std::to_string(page) +
                    " 0 R] /Count 1 /MediaBox [0 0 612 792] >>",
                d.objStm);
  w.setRoot(
      w.addInStream("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>", d.objStm));
  for (int i = 1; i <= n; ++i)
    d.direct.push_back(w.add("<< /V " + std::to_string(i) + " >>"));
  // Adding 100 keeps the two groups apart: with n = 3 the direct values are 1 to 3 and the packed
  // ones 101 to 103, so an entry resolved to the wrong kind of object shows up.
  for (int i = 1; i <= n; ++i)
    d.packed.push_back(w.addInStream("<< /V " + std::to_string(100 + i) + " >>", d.objStm));
  return d;
}

void expectValues(TestDoc &doc, const ModernDoc &d, const std::string &what) {
  for (size_t i = 0; i < d.direct.size(); ++i)
    EXPECT_EQ(fetchedValue(doc.get(), d.direct[i]), (int)i + 1) << what;
  for (size_t i = 0; i < d.packed.size(); ++i)
    EXPECT_EQ(fetchedValue(doc.get(), d.packed[i]), 101 + (int)i) << what;
}

TEST(XRefStream, ReadsStreamAndHybridSections) {
  for (Form form : {Form::stream, Form::hybrid}) {
    PdfWriter w("1.5");
    ModernDoc d = addModern(w, 3, form);
    ErrorCapture errs;
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk()) << errs.text();
    // An empty log proves that the sections themselves were read; a scan would have left its
    // message here.
    EXPECT_EQ(errs.text(), "");
    EXPECT_EQ(doc->getNumPages(), 1);
    EXPECT_EQ(doc->getXRef()->getLastXRefPos(), (int)w.xrefOffset());
    expectValues(doc, d, form == Form::stream ? "stream" : "hybrid");
    // Objects in object streams have generation 0 only.
    EXPECT_EQ(fetchedValue(doc.get(), d.packed[0], 1), -1);
  }
}

// The three objects cover the three fates of an entry: vals[0] is redefined (1 becomes 50),
// vals[1] is freed, and vals[2] is left to the older section, so its 3 is found only if the chain
// is followed across the two forms.
TEST(XRefStream, UpdatesMixBothForms) {
  const Form forms[] = {Form::table, Form::stream, Form::hybrid};
  for (Form first : forms) {
    for (Form update : forms) {
      std::string what = std::to_string((int)first) + "->" + std::to_string((int)update);
      PdfWriter w("1.5");
      addSimpleDocument(w, {"BT ET"});
      w.setXRefForm(first);
      std::vector<int> vals;
      for (int i = 1; i <= 3; ++i)
        vals.push_back(w.add("<< /V " + std::to_string(i) + " >>"));
      w.beginUpdate();
      w.setXRefForm(update);
      w.set(vals[0], "<< /V 50 >>");
      w.freeObject(vals[1], 1);
      int added = 0;
      // A classic table has no entry type for objects in object streams, so this part is left out
      // for it. 0 can stand for "none added" because object 0 is the head of the free list.
      if (update != Form::table) added = w.addInStream("<< /V 60 >>", w.addObjectStream());
      ErrorCapture errs;
      TestDoc doc(w.build());
      ASSERT_TRUE(doc->isOk()) << what << errs.text();
      EXPECT_EQ(errs.text(), "") << what;
      EXPECT_EQ(fetchedValue(doc.get(), vals[0]), 50) << what;
      EXPECT_EQ(fetchedValue(doc.get(), vals[1]), -1) << what;
      EXPECT_EQ(fetchedValue(doc.get(), vals[2]), 3) << what;
      if (added) {
        EXPECT_EQ(fetchedValue(doc.get(), added), 60) << what;
      }
    }
  }
}

// The false entry points at index 0 of the object stream, where the font dictionary was packed
// first. That has no /V, so following the claim could not give the 1 that expectValues wants.
TEST(XRefStream, HybridTableEntryInUseWinsOverItsStream) {
  PdfWriter w("1.5");
  ModernDoc d = addModern(w, 2, Form::hybrid);
  // The stream also claims the direct object d.direct[0]; the table's own
  // entry stands.
  w.damage().entryInStream[d.direct[0]] = {d.objStm, 0};
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(errs.text(), "");
  expectValues(doc, d, "hybrid");
}

TEST(XRefStream, DamagedStreamsAreScannedInstead) {
  struct Case {
    const char *what;
    // A plain function pointer suffices because the lambdas capture nothing; they reach the writer
    // and the object numbers through their arguments. The shift of 1 << 24 puts the entry of the
    // /V 2 object 16 MiB further on, far beyond the end of so small a file.
    void (*damage)(PdfWriter &, const ModernDoc &);
    const char *message; // reported before the scan, or null
  } cases[] = {
      {"field wider than allowed",
       [](PdfWriter &w, const ModernDoc &) {
         w.damage().xrefW = "[1 " + std::to_string(XRef::maxFieldWidth + 1) + " 2]";
       },
       "Bad W field in cross-reference stream"},
      {"all fields empty", [](PdfWriter &w, const ModernDoc &) { w.damage().xrefW = "[0 0 0]"; },
       "Bad W field in cross-reference stream"},
      {"more entries claimed than the stream holds",
       [](PdfWriter &w, const ModernDoc &) { w.damage().xrefIndex = "[0 100000]"; },
       "Cross-reference stream ends before its entries"},
      {"offset past the end of the file",
       [](PdfWriter &w, const ModernDoc &d) { w.damage().entryDelta[d.direct[1]] = 1 << 24; },
       "points past the end of the file"},
      {"stream cut", [](PdfWriter &w, const ModernDoc &) { w.damage().truncateTail = 60; },
       nullptr},
      {"startxref off", [](PdfWriter &w, const ModernDoc &) { w.damage().startxrefDelta = 2; },
       nullptr},
  };
  for (const Case &c : cases) {
    PdfWriter w("1.5");
    ModernDoc d = addModern(w, 3);
    c.damage(w, d);
    ErrorCapture errs;
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk()) << c.what << errs.text();
    EXPECT_EQ(errs.count(reconstructMsg), 1) << c.what;
    if (c.message) {
      EXPECT_EQ(errs.count(c.message), 1) << c.what << errs.text();
    }
    EXPECT_EQ(doc->getNumPages(), 1) << c.what;
    // Packed objects have no "n g obj" header of their own, so getting 101 to 103 back shows that
    // the scan also looks inside the object stream.
    expectValues(doc, d, c.what);
  }
}

TEST(XRefStream, PrevLoopAcrossStreamsStops) {
  PdfWriter w("1.5");
  ModernDoc d = addModern(w, 2);
  // Set before beginUpdate() so that it lands in section 0. The update's own Prev leads to section
  // 0, and this one, once patched, leads back to the update.
  w.setTrailerExtra("/Prev 0000000000");
  w.beginUpdate();
  w.setXRefForm(Form::stream);
  w.set(d.direct[0], "<< /V 70 >>");
  w.build();
  std::string pdf = w.build();
  // Section 0's Prev, written with a fixed width, now points at section 1.
  char num[16];
  snprintf(num, sizeof(num), "%010ld", w.xrefOffset(1));
  size_t at = pdf.find("/Prev 0000000000");
  ASSERT_NE(at, std::string::npos);
  // The 6 skips "/Prev " and the ten digits are overwritten by ten others, so the offsets recorded
  // in both sections stay right.
  pdf.replace(at + 6, 10, num);
  ErrorCapture errs;
  TestDoc doc(pdf);
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(errs.count("Loop in xref table Prev chain"), 1);
  EXPECT_EQ(errs.count(reconstructMsg), 0);
  // 70 comes from the update and 102 from section 0: both were read before the loop ended the
  // chain, and no scan was needed.
  EXPECT_EQ(fetchedValue(doc.get(), d.direct[0]), 70);
  EXPECT_EQ(fetchedValue(doc.get(), d.packed[1]), 102);
}

} // namespace
