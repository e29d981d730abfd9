// The cross-reference table: regular sections, updates, the repairs it
// makes, reconstruction of damaged files, and its safety limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "DocTestUtil.h"
#include "PdfWriter.h"
#include "syntax/Object.h"
#include "document/XRef.h"
#include "document/PDFDoc.h"

namespace {

const char *reconstructMsg = "PDF file is damaged - attempting to reconstruct xref table...";

int valueOf(TestDoc &doc, int num, int gen = 0) { return fetchedValue(doc.get(), num, gen); }

// A one-page document plus objects /V 1 .. /V n.
std::vector<int> addValues(PdfWriter &w, int n) {
  std::vector<int> nums;
  for (int i = 1; i <= n; ++i)
    nums.push_back(w.add("<< /V " + std::to_string(i) + " >>"));
  return nums;
}

TEST(XRef, ReadsRegularTable) {
  PdfWriter w;
  SimpleDoc d = addSimpleDocument(w, {"BT ET"});
  std::vector<int> vals = addValues(w, 3);
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(errs.text(), "");
  XRef *x = doc->getXRef();
  EXPECT_EQ(x->getRootNum(), d.catalog);
  EXPECT_EQ(x->getRootGen(), 0);
  EXPECT_GE(x->getNumObjects(), vals.back() + 1);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(valueOf(doc, vals[i]), i + 1);
  EXPECT_EQ(x->getLastXRefPos(), (int)w.xrefOffset());
}

TEST(XRef, FetchRejectsBadNumbersAndGenerations) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  int v = w.add("<< /V 7 >>");
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  EXPECT_EQ(valueOf(doc, v), 7);
  EXPECT_EQ(valueOf(doc, v, 1), -1);
  Object obj;
  XRef *x = doc->getXRef();
  EXPECT_TRUE(x->fetch(-1, 0, &obj)->isNull());
  EXPECT_TRUE(x->fetch(x->getNumObjects(), 0, &obj)->isNull());
  EXPECT_TRUE(x->fetch(1 << 30, 0, &obj)->isNull());
  // Object 0 is the free-list head: generation 65535 at offset 0, no header there.
  EXPECT_TRUE(x->fetch(0, 65535, &obj)->isNull());
}

TEST(XRef, LaterStartxrefWinsAndUpdateOverrides) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  std::vector<int> vals = addValues(w, 3);
  w.beginUpdate();
  w.set(vals[0], "<< /V 100 >>");
  w.freeObject(vals[1], 1);
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(errs.count(reconstructMsg), 0);
  EXPECT_EQ(doc->getXRef()->getLastXRefPos(), (int)w.xrefOffset(1));
  EXPECT_EQ(valueOf(doc, vals[0]), 100); // the update wins
  EXPECT_EQ(valueOf(doc, vals[1]), -1);  // freed in the update, defined before
  EXPECT_EQ(valueOf(doc, vals[1], 1), -1);
  EXPECT_EQ(valueOf(doc, vals[2]), 3); // only in the older section
}

TEST(XRef, StartxrefOffByOneIsReconstructed) {
  for (long delta : {1L, -1L}) {
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    std::vector<int> vals = addValues(w, 2);
    w.damage().startxrefDelta = delta;
    ErrorCapture errs;
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk()) << delta << errs.text();
    EXPECT_EQ(errs.count(reconstructMsg), 1) << delta;
    EXPECT_NE(errs.text().find("Error (0): "), std::string::npos);
    EXPECT_EQ(valueOf(doc, vals[1]), 2);
  }
}

TEST(XRef, SubsectionWronglyStartingAtOneIsRenumbered) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  std::vector<int> vals = addValues(w, 3);
  std::string pdf = w.build();
  // Same length, so every offset stays right: "0 N" becomes "1 N".
  size_t at = pdf.find("xref\n0 ");
  ASSERT_NE(at, std::string::npos);
  pdf[at + 5] = '1';
  ErrorCapture errs;
  TestDoc doc(pdf);
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(errs.count(reconstructMsg), 0);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(valueOf(doc, vals[i]), i + 1);
}

TEST(XRef, NineteenByteEntriesAreReconstructed) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  std::vector<int> vals = addValues(w, 4);
  w.damage().shortEntries = true;
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(errs.count(reconstructMsg), 1);
  EXPECT_EQ(valueOf(doc, vals[3]), 4);
  EXPECT_EQ(doc->getNumPages(), 1);
}

TEST(XRef, EntriesBeyondSizeGrowTheTable) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  std::vector<int> vals = addValues(w, 5);
  w.setSize(2);
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(errs.count(reconstructMsg), 0);
  EXPECT_GE(doc->getXRef()->getNumObjects(), vals.back() + 1);
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(valueOf(doc, vals[i]), i + 1);
}

TEST(XRef, ForgedSizeCostsNoMemory) {
  for (int size : {-5, 0, 2000000000}) {
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    std::vector<int> vals = addValues(w, 2);
    w.setSize(size);
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk()) << size;
    EXPECT_LT(doc->getXRef()->getNumObjects(), 1000) << size;
    EXPECT_EQ(valueOf(doc, vals[1]), 2) << size;
  }
}

// Makes section `from`'s trailer point with /Prev at section `to`; the
// number is written with a fixed width so that no offset moves.
std::string withPrevLoop(PdfWriter &w, int from, int to) {
  w.build();
  std::string pdf = w.build();
  long target = w.xrefOffset(to);
  char num[16];
  snprintf(num, sizeof(num), "%010ld", target);
  std::string marker = "/Prev 0000000000";
  size_t at = pdf.find(marker);
  for (int i = 0; i < from && at != std::string::npos; ++i)
    at = pdf.find(marker, at + 1);
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) pdf.replace(at + 6, 10, num);
  return pdf;
}

TEST(XRef, PrevChainLoopsStop) {
  {
    // A single section whose Prev points at itself.
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    std::vector<int> vals = addValues(w, 2);
    w.setTrailerExtra("/Prev 0000000000");
    std::string pdf = withPrevLoop(w, 0, 0);
    ErrorCapture errs;
    TestDoc doc(pdf);
    ASSERT_TRUE(doc->isOk()) << errs.text();
    EXPECT_EQ(errs.count("Loop in xref table Prev chain"), 1);
    EXPECT_EQ(valueOf(doc, vals[1]), 2);
  }
  {
    // Update -> original -> update.
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    std::vector<int> vals = addValues(w, 2);
    w.setTrailerExtra("/Prev 0000000000");
    w.beginUpdate();
    w.set(vals[0], "<< /V 50 >>");
    std::string pdf = withPrevLoop(w, 0, 1);
    ErrorCapture errs;
    TestDoc doc(pdf);
    ASSERT_TRUE(doc->isOk()) << errs.text();
    EXPECT_EQ(errs.count("Loop in xref table Prev chain"), 1);
    EXPECT_EQ(valueOf(doc, vals[0]), 50);
    EXPECT_EQ(valueOf(doc, vals[1]), 2);
  }
}

TEST(XRef, LongPrevChainsAreTakenForDamage) {
  for (int updates : {XRef::maxXRefSections - 24, XRef::maxXRefSections + 76}) {
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    int v = w.add("<< /V 0 >>");
    for (int i = 1; i <= updates; ++i) {
      w.beginUpdate();
      w.set(v, "<< /V " + std::to_string(i) + " >>");
    }
    ErrorCapture errs;
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk()) << updates;
    // Beyond the limit the file is scanned: the last definition still wins.
    EXPECT_EQ(errs.count(reconstructMsg), updates > XRef::maxXRefSections ? 1 : 0) << updates;
    EXPECT_EQ(valueOf(doc, v), updates);
  }
}

// The text with delta added to the number after the first key; "" when
// there is none.
std::string addToNumber(std::string text, const std::string &key, long long delta) {
  size_t at = text.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  size_t end = text.find_first_not_of("0123456789", at);
  if (end == at) return "";
  return text.replace(at, end - at, std::to_string(std::stoll(text.substr(at, end - at)) + delta));
}

TEST(XRef, OffsetsPastFourGiBAreNotTakenModulo) {
  // Each offset of a small file plus 2^32: taken in 32 bits it would be the
  // right one. Each is past the end, so the file is scanned.
  const long long wrap = 1LL << 32;
  const char *kinds[] = {"startxref", "table entry", "Prev", "XRefStm"};
  for (const char *kind : kinds) {
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    std::vector<int> vals = addValues(w, 2);
    std::string k = kind;
    if (k == "table entry") w.damage().entryDelta[vals[1]] = wrap;
    if (k == "XRefStm") {
      w.setXRefForm(PdfWriter::XRefForm::hybrid);
      w.addInStream("<< /V 3 >>", w.addObjectStream());
    }
    if (k == "Prev") {
      w.beginUpdate();
      w.set(vals[0], "<< /V 10 >>");
    }
    std::string pdf = w.build();
    if (k == "startxref" || k == "Prev" || k == "XRefStm")
      pdf = addToNumber(pdf, k == "startxref" ? "startxref\n" : "/" + k + " ", wrap);
    ASSERT_FALSE(pdf.empty()) << kind;
    ErrorCapture errs;
    TestDoc doc(pdf);
    ASSERT_TRUE(doc->isOk()) << kind << errs.text();
    EXPECT_EQ(valueOf(doc, vals[0]), k == "Prev" ? 10 : 1) << kind;
    EXPECT_EQ(valueOf(doc, vals[1]), 2) << kind;
    // At opening, or at the fetch that found other bytes at the entry.
    EXPECT_EQ(errs.count(reconstructMsg), 1) << kind << errs.text();
  }
}

TEST(XRef, OffsetsPastTheLargestAreNoOffsets) {
  const std::string huge = "9007199254740992"; // 2^53, one past maxFileOffset
  {
    // A startxref that large leads nowhere: the file is scanned.
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    int v = w.add("<< /V 4 >>");
    std::string pdf = w.build();
    size_t at = pdf.rfind("startxref\n") + 10;
    pdf.replace(at, pdf.find('\n', at) - at, huge);
    ErrorCapture errs;
    TestDoc doc(pdf);
    ASSERT_TRUE(doc->isOk()) << errs.text();
    EXPECT_EQ(errs.count(reconstructMsg), 1) << errs.text();
    EXPECT_EQ(valueOf(doc, v), 4);
  }
  {
    // A Prev that large (a real to the lexer) is not an offset: the chain
    // ends there, as at any Prev that is no integer.
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    int v = w.add("<< /V 5 >>");
    w.setTrailerExtra("/Prev " + huge);
    ErrorCapture errs;
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk()) << errs.text();
    EXPECT_EQ(errs.text(), "");
    EXPECT_EQ(valueOf(doc, v), 5);
  }
}

TEST(XRef, ParseOffsetKeepsSixtyFourBits) {
  const struct {
    const char *text;
    FileOffset want;
  } cases[] = {
      {"0", 0},
      {" \t\r\n 123 R", 123},
      {"+5", 5},
      {"-7", -7},
      {"", 0},
      {"x1", 0},
      {"2147483648", 2147483648LL},
      {"4294967296", 4294967296LL},
      {"0000004294967301", 4294967301LL},
      {"9007199254740991", maxFileOffset},
      {"9007199254740992", maxFileOffset + 1},
      {"99999999999999999999999999", maxFileOffset + 1},
      {"-99999999999999999999999999", -(maxFileOffset + 1)},
  };
  for (const auto &c : cases)
    EXPECT_EQ(XRef::parseOffset(c.text), c.want) << "'" << c.text << "'";
}

TEST(XRef, UnterminatedObjectStopsAtTheNextOne) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  w.set(7, "<< /V 1 /A [ 1 2");
  w.set(8, "<< /V 2 >>");
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  Object obj, a;
  doc->getXRef()->fetch(7, 0, &obj);
  ASSERT_TRUE(obj.isDict());
  ASSERT_TRUE(obj.dictLookup("A", &a)->isArray());
  // 1, 2 and the endobj keyword; nothing of object 8.
  EXPECT_EQ(a.arrayGetLength(), 3);
  a.free();
  obj.free();
  EXPECT_EQ(valueOf(doc, 8), 2);
}

TEST(XRef, ReconstructionRecognisesObjectHeaders) {
  struct Case {
    const char *line;
    int expect; // value of object 7 after reconstruction
  } cases[] = {
      {"7 0 obj<< /V 2 >>", 2},    // header with the dictionary on its line
      {"7 0 objx << /V 2 >>", -1}, // a header, but the object cannot be fetched
      {" 7 0 obj << /V 2 >>", 1},  // leading space: not a header
      {"7 0obj << /V 2 >>", 1},    // no space before obj: not a header
      {"7  0\tobj << /V 2 >>", 2}, // runs of white space are fine
      {"7 0 ob << /V 2 >>", 1},
  };
  for (const Case &c : cases) {
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    w.set(7, "<< /V 1 >>");
    // A later object whose text carries the line under test.
    w.setRaw(8, std::string("8 0 obj\nnull\nendobj\n") + c.line + "\nendobj\n");
    w.damage().startxrefDelta = 1;
    ErrorCapture errs;
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk()) << c.line;
    EXPECT_EQ(errs.count(reconstructMsg), 1);
    EXPECT_EQ(valueOf(doc, 7), c.expect) << c.line;
  }
}

TEST(XRef, ReconstructionPrefersHigherGeneration) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  w.setRaw(7, "7 1 obj\n<< /V 1 >>\nendobj\n7 0 obj\n<< /V 0 >>\nendobj\n", 1);
  w.damage().omitXref = true;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  EXPECT_EQ(valueOf(doc, 7, 1), 1);
  EXPECT_EQ(valueOf(doc, 7, 0), -1);
}

TEST(XRef, ReconstructionGrowsIn256Steps) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  for (int n = 10; n <= 300; ++n)
    w.set(n, "<< /V " + std::to_string(n) + " >>");
  w.damage().omitXref = true;
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(doc->getXRef()->getNumObjects(), 512);
  EXPECT_EQ(valueOf(doc, 300), 300);
  EXPECT_EQ(valueOf(doc, 10), 10);
}

TEST(XRef, ReconstructionIgnoresAbsurdObjectNumbers) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  w.setRaw(9, "9 0 obj\nnull\nendobj\n2000000000 0 obj\n<< /V 1 >>\nendobj\n");
  w.damage().omitXref = true;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  EXPECT_LE(doc->getXRef()->getNumObjects(), 256);
}

TEST(XRef, TableEntryBeyondObjectLimitIsDamage) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  std::vector<int> vals = addValues(w, 2);
  w.beginUpdate();
  const int beyond = XRef::maxObjNum + 1;
  w.set(beyond, "<< /V 9 >>");
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(errs.count(reconstructMsg), 1);
  EXPECT_LE(doc->getXRef()->getNumObjects(), 256);
  EXPECT_EQ(valueOf(doc, beyond), -1);
  EXPECT_EQ(valueOf(doc, vals[1]), 2);
}

TEST(XRef, TrailerWithoutRootFallsBackOnTheCatalog) {
  // Without a Root anywhere, the last dictionary of type Catalog serves; a
  // file without one has no usable table.
  for (bool typed : {true, false}) {
    PdfWriter w;
    SimpleDoc d = addSimpleDocument(w, {"BT ET"});
    if (!typed) w.set(d.catalog, "<< /Pages " + std::to_string(d.pages) + " 0 R >>");
    w.setRoot(0);
    w.setInfo(w.add("<< /Producer (fixture) >>"));
    ErrorCapture errs;
    TestDoc doc(w.build());
    EXPECT_EQ(errs.count(reconstructMsg), 1) << typed;
    EXPECT_EQ(doc->isOk(), typed);
    EXPECT_EQ(errs.count("Couldn't find trailer dictionary"), typed ? 0 : 1);
    EXPECT_EQ(errs.count("Couldn't read xref table"), typed ? 0 : 1);
    if (typed) {
      EXPECT_EQ(doc->getXRef()->getRootNum(), d.catalog);
      EXPECT_EQ(doc->getNumPages(), 1);
      Object info;
      EXPECT_TRUE(doc->getDocInfo(&info)->isNull()); // not guessed
      info.free();
    }
  }
}

TEST(XRef, ReconstructionStartsFromAnEmptyTable) {
  // The table's own trailer has Size but no Root: it is rebuilt by scanning,
  // sized by the objects found, and a trailer in the body supplies the root.
  PdfWriter w;
  SimpleDoc d = addSimpleDocument(w, {"BT ET"});
  w.setRoot(0);
  w.setSize(1000);
  w.setRaw(9,
           "9 0 obj\nnull\nendobj\ntrailer\n<< /Root " + std::to_string(d.catalog) + " 0 R >>\n");
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(errs.count(reconstructMsg), 1);
  EXPECT_EQ(doc->getXRef()->getNumObjects(), 256);
  EXPECT_EQ(doc->getNumPages(), 1);
}

TEST(XRef, ReconstructionFindsTrailerWrittenWithoutSpace) {
  PdfWriter w;
  SimpleDoc d = addSimpleDocument(w, {"BT ET"});
  w.damage().omitTrailer = true;
  w.setRaw(50, "50 0 obj\nnull\nendobj\ntrailer<< /Size 51 /Root " + std::to_string(d.catalog) +
                   " 0 R >>\n");
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(doc->getNumPages(), 1);
}

TEST(XRef, LastTrailerWinsInReconstruction) {
  PdfWriter w;
  SimpleDoc d = addSimpleDocument(w, {"BT ET"});
  w.set(60, "<< /V 60 >>");
  // An earlier trailer names a bogus root; the table's own trailer is later.
  w.setRaw(6, "6 0 obj\nnull\nendobj\ntrailer\n<< /Size 3 /Root 60 0 R >>\n");
  w.damage().startxrefDelta = 3;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  EXPECT_EQ(doc->getXRef()->getRootNum(), d.catalog);
}

TEST(XRef, GarbageBeforeHeaderKeepsOffsetsRelative) {
  for (long delta : {0L, 2L}) {
    PdfWriter w;
    addSimpleDocument(w, {"BT ET", "BT ET"});
    std::vector<int> vals = addValues(w, 2);
    w.damage().garbage = std::string(100, 'g') + "\n";
    w.damage().startxrefDelta = delta; // 2: reconstruction as well
    ErrorCapture errs;
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk()) << errs.text();
    EXPECT_EQ(errs.count(reconstructMsg), delta ? 1 : 0);
    EXPECT_EQ(doc->getNumPages(), 2);
    EXPECT_EQ(valueOf(doc, vals[1]), 2);
  }
}

TEST(XRef, StreamLengthLoopIsBounded) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  // The stream's Length refers to the stream object itself.
  w.setRaw(20, "20 0 obj\n<< /Length 20 0 R >>\nstream\nabcd\nendstream\nendobj\n");
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  Object obj;
  doc->getXRef()->fetch(20, 0, &obj);
  EXPECT_FALSE(obj.isStream());
  obj.free();
  EXPECT_GE(errs.count("Loop in object references"), 1);
}

TEST(XRef, StreamLengthsThatBranchAreBounded) {
  // Each object holds four streams whose Length is the next object, which
  // holds four more: without a budget the work is 4^depth fetches. The last
  // chain of streams refers back to the first object, a loop.
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  const int first = 20, depth = 12;
  for (int k = 0; k <= depth; ++k) {
    int next = k < depth ? first + k + 1 : first;
    std::string body = std::to_string(first + k) + " 0 obj\n[";
    for (int i = 0; i < 4; ++i)
      body += " << /Length " + std::to_string(next) + " 0 R >>\nstream\nab\nendstream";
    w.setRaw(first + k, body + " ]\nendobj\n");
  }
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  Object obj;
  EXPECT_TRUE(doc->getXRef()->fetch(first, 0, &obj)->isArray());
  obj.free();
  EXPECT_EQ(errs.count("Too many nested object references"), 1);
  // The budget is per outermost fetch: the next fetch is whole again.
  EXPECT_TRUE(doc->getXRef()->fetch(first + depth, 0, &obj)->isArray());
  obj.free();
  EXPECT_EQ(errs.count("Too many nested object references"), 2);
}

TEST(XRef, StreamLengthChainsNestAsDeepAsTheLimit) {
  // Stream k's Length is object k + 1, itself a stream (so every Length is
  // bad), down to an integer: parsing the first nests one fetch per object.
  for (int depth : {XRef::maxFetchDepth, XRef::maxFetchDepth + 1}) {
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    const int first = 20;
    for (int k = 0; k + 1 < depth; ++k)
      w.setRaw(first + k, std::to_string(first + k) + " 0 obj\n<< /Length " +
                              std::to_string(first + k + 1) +
                              " 0 R >>\nstream\nab\nendstream\nendobj\n");
    w.set(first + depth - 1, "2");
    ErrorCapture errs;
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk());
    Object obj;
    doc->getXRef()->fetch(first, 0, &obj);
    obj.free();
    EXPECT_EQ(errs.count("Loop in object references"), depth <= XRef::maxFetchDepth ? 0 : 1)
        << depth;
  }
}

TEST(XRef, TrailerParsedUpToTheLimit) {
  // The first section's trailer padded to just under, then just over, the
  // bytes parsed for a trailer: the longer one is read as far as the limit,
  // which keeps what came before the padding.
  for (int pad : {XRef::maxTrailerSize - 200, XRef::maxTrailerSize + 100}) {
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    int v = w.add("<< /V 1 >>");
    w.setTrailerExtra("/Pad (" + std::string(pad, 'p') + ")");
    w.beginUpdate();
    w.set(v, "<< /V 2 >>");
    ErrorCapture errs;
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk()) << pad;
    EXPECT_EQ(errs.count(reconstructMsg), 0) << pad;
    EXPECT_EQ(errs.count("End of file inside dictionary"), pad > XRef::maxTrailerSize ? 1 : 0)
        << pad << errs.text();
    EXPECT_EQ(valueOf(doc, v), 2) << pad;
  }
}

// Two documents with the same object numbers: a reference read from one
// resolves in its own table while the other is open and after it is closed.
TEST(XRef, ReferencesResolveInTheirOwnDocument) {
  auto make = [](int v, int *valNum, int *holderNum) {
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    *valNum = w.add("<< /V " + std::to_string(v) + " >>");
    *holderNum = w.add("<< /Next " + std::to_string(*valNum) + " 0 R >>");
    return w.build();
  };
  int valA, numA, valB, numB;
  std::string a = make(1, &valA, &numA), b = make(2, &valB, &numB);
  ASSERT_EQ(numA, numB);
  ASSERT_EQ(valA, valB);
  TestDoc docA(a);
  ASSERT_TRUE(docA->isOk());
  Object holder, next;
  ASSERT_TRUE(docA->getXRef()->fetch(numA, 0, &holder)->isDict());
  ASSERT_TRUE(holder.dictLookupNF("Next", &next)->isRef());
  EXPECT_EQ(next.getRefXRef(), docA->getXRef());
  // /V of what Next leads to, by the reference itself and by the lookup.
  auto values = [&]() {
    Object o1, o2, v1, v2;
    next.fetch(&o1);
    holder.dictLookup("Next", &o2);
    std::string r =
        std::to_string(o1.isDict() && o1.dictLookup("V", &v1)->isInt() ? v1.getInt() : -1) + " " +
        std::to_string(o2.isDict() && o2.dictLookup("V", &v2)->isInt() ? v2.getInt() : -1);
    v1.free();
    v2.free();
    o1.free();
    o2.free();
    return r;
  };
  {
    TestDoc docB(b);
    ASSERT_TRUE(docB->isOk());
    EXPECT_EQ(values(), "1 1");
    EXPECT_EQ(fetchedValue(docB.get(), valB), 2);
  }
  EXPECT_EQ(values(), "1 1");
  next.free();
  holder.free();
  // A reference made without a table stays what it is.
  Object ref, obj;
  ref.initRef(1, 0, nullptr);
  EXPECT_TRUE(ref.fetch(&obj)->isRef());
  obj.free();
}

TEST(XRef, DocInfoIsResolved) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  w.setInfo(w.add("<< /Producer (fixture) >>"));
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  Object info, producer;
  ASSERT_TRUE(doc->getDocInfo(&info)->isDict());
  ASSERT_TRUE(info.dictLookup("Producer", &producer)->isString());
  EXPECT_STREQ(producer.getString()->getCString(), "fixture");
  producer.free();
  info.free();
}

} // namespace
