// Links and named destinations read from a whole document, where every
// piece may sit behind an indirect reference.
#include <gtest/gtest.h>
#include <string>

#include "document/Catalog.h"
#include "DocTestUtil.h"
#include "document/Link.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "PdfWriter.h"

namespace {

std::string ref(int num) { return std::to_string(num) + " 0 R"; }

// Takes the stored length, so a zero byte does not cut the text short; a null pointer becomes
// "(null)" and shows up as a plain mismatch.
std::string str(GString *s) { return s ? std::string(s->getCString(), s->getLength()) : "(null)"; }

} // namespace

TEST(LinkDoc, AnnotationsAndDestinationsThroughReferences) {
  PdfWriter w;
  // Reserved because the page and the catalog name them before the objects they hold have been
  // numbered.
  int annots = w.reserve(), tree = w.reserve();
  SimpleDoc d =
      addSimpleDocument(w, {"BT ET", "BT ET"}, "/Annots " + ref(annots),
                        "/URI << /Base (http://x.org/) >> /Names << /Dests " + ref(tree) + " >>");
  // Corners are given right to left and top to bottom; the lookup at (72, 680) works only if they
  // are put in order.
  int rect = w.add("[300 700 72 680]");
  int uriAction = w.add("<< /S /URI /URI (docs/a.html) >>");
  int link1 =
      w.add("<< /Type /Annot /Subtype /Link /Rect " + ref(rect) + " /A " + ref(uriAction) + " >>");
  int link2 = w.add("<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Dest /chapter2 >>");
  int text = w.add("<< /Type /Annot /Subtype /Text /Rect [0 0 612 792] >>");
  w.set(annots, "[" + ref(link1) + " " + ref(text) + " " + ref(link2) + "]");
  // A destination may be a dictionary with the array under /D. chapter2 uses this form behind a
  // reference, chapter1 a direct array.
  int destValue = w.add("<< /D [" + ref(d.pageObjs[1]) + " /XYZ 10 20 null] >>");
  int leaf = w.add("<< /Limits [(chapter1) (chapter3)] /Names [(chapter1) [" + ref(d.pageObjs[0]) +
                   " /Fit] (chapter2) " + ref(destValue) + "] >>");
  w.set(tree, "<< /Kids [" + ref(leaf) + "] >>");

  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  Catalog *cat = doc->getCatalog();
  EXPECT_EQ(str(cat->getBaseURI()), "http://x.org/");

  Object obj;
  Links links(cat->getPage(1)->getAnnots(&obj), cat->getBaseURI());
  // The links must not depend on the array any more: everything below runs after it is freed.
  obj.free();
  ASSERT_EQ(links.getNumLinks(), 2);
  LinkAction *a = links.find(72, 680);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->getKind(), actionURI);
  EXPECT_EQ(str(((LinkURI *)a)->getURI()), "http://x.org/docs/a.html");
  // (10, 10) also lies in the Text annotation, which comes earlier in the array but is no link.
  a = links.find(10, 10);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->getKind(), actionGoTo);
  GString *name = ((LinkGoTo *)a)->getNamedDest();
  ASSERT_NE(name, nullptr);
  // The link gives /chapter2 as a name, while the tree's key is the string (chapter2); both must
  // lead to the same entry.
  LinkDest *dest = cat->findDest(name);
  ASSERT_NE(dest, nullptr);
  ASSERT_TRUE(dest->isOk());
  EXPECT_EQ(dest->getKind(), destXYZ);
  EXPECT_EQ(cat->findPage(dest->getPageRef().num, dest->getPageRef().gen), 2);
  EXPECT_EQ(dest->getLeft(), 10);
  EXPECT_EQ(dest->getTop(), 20);
  EXPECT_FALSE(dest->getChangeZoom());
  // The caller owns what findDest returns, hence a delete after each lookup.
  delete dest;
  GString first("chapter1");
  dest = cat->findDest(&first);
  ASSERT_NE(dest, nullptr);
  EXPECT_EQ(cat->findPage(dest->getPageRef().num, dest->getPageRef().gen), 1);
  delete dest;
  EXPECT_EQ(errs.text(), "");
}
