// The page tree walk: page numbering and references, Count mismatches, the
// type checks with their messages, and the bounds on bad trees.
#include <gtest/gtest.h>

#include <string>

#include "DocTestUtil.h"
#include "PdfWriter.h"
#include "syntax/Object.h"
#include "document/Catalog.h"
#include "document/Page.h"
#include "document/PDFDoc.h"

namespace {

// Builds a reference with generation 0, so ref(12) gives "12 0 R". Tests that look a page up again
// must therefore ask for generation 0.
std::string ref(int num) { return std::to_string(num) + " 0 R"; }

// A document whose page tree is given: `pagesBody` is the root Pages node.
struct TreeDoc {
  PdfWriter w;
  // Object numbers, not bodies. Both are reserved up front because the catalog and every page name
  // the root Pages node before its Kids are known.
  int catalog, pages;
  // Leaves the root Pages body unset: a test adds its pages first, then sets `pages` with their
  // numbers, and only then calls build().
  TreeDoc() {
    catalog = w.reserve();
    pages = w.reserve();
    w.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
    w.setRoot(catalog);
  }
  // Returns the new page's object number; `extra` is pasted into the dictionary. /Parent names the
  // root even for pages hung under a nested node, so what such a page inherits has to come from
  // the walk down through Kids.
  int page(const std::string &extra = "") {
    return w.add("<< /Type /Page /Parent " + ref(pages) + " " + extra + " >>");
  }
};

// For {4, 5} this gives "[4 0 R 5 0 R ]". The blank before the bracket means nothing in PDF
// syntax, and an empty list gives "[]".
std::string kidsOf(const std::vector<int> &nums) {
  std::string s;
  for (int n : nums)
    s += ref(n) + " ";
  return "[" + s + "]";
}

TEST(Catalog, PagesNumberedWithTheirReferences) {
  TreeDoc t;
  std::vector<int> p = {t.page(), t.page(), t.page()};
  t.w.set(t.pages, "<< /Type /Pages /Kids " + kidsOf(p) + " /Count 3 >>");
  // Has to exist before the document, since the page tree is walked, and its messages raised,
  // while the document opens.
  ErrorCapture errs;
  TestDoc doc(t.w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(errs.text(), "");
  Catalog *cat = doc->getCatalog();
  ASSERT_EQ(cat->getNumPages(), 3);
  // Pages count from 1 and the vector from 0, hence p[i - 1]. findPage must undo getPageRef for
  // every page.
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(cat->getPage(i)->getNum(), i);
    EXPECT_EQ(cat->getPageRef(i)->num, p[i - 1]);
    EXPECT_EQ(cat->getPageRef(i)->gen, 0);
    EXPECT_EQ(cat->findPage(p[i - 1], 0), i);
  }
  // The generation has to match as well as the number. 0 can stand for "not found" because page
  // numbers start at 1.
  EXPECT_EQ(cat->findPage(p[0], 1), 0);
  // A page without a reference is stored as -1 -1; there is none here, so this lookup must fail
  // too.
  EXPECT_EQ(cat->findPage(-1, -1), 0);
}

TEST(Catalog, CountMismatchIsReportedOnly) {
  // The tree really holds 3 pages. The counts lie below, above, at zero, under zero, and so high
  // that arrays sized straight from the value would take gigabytes.
  for (int count : {2, 10, 0, -7, 2000000000}) {
    TreeDoc t;
    std::vector<int> p = {t.page(), t.page(), t.page()};
    t.w.set(t.pages,
            "<< /Type /Pages /Kids " + kidsOf(p) + " /Count " + std::to_string(count) + " >>");
    ErrorCapture errs;
    TestDoc doc(t.w.build());
    ASSERT_TRUE(doc->isOk()) << count;
    EXPECT_EQ(doc->getNumPages(), 3) << count;
    // One message, however far off the count is, and the number of pages walked replaces it.
    EXPECT_EQ(errs.count("Page count in top-level pages object is incorrect"), 1) << count;
    EXPECT_EQ(doc->getCatalog()->findPage(p[2], 0), 3);
  }
}

// With a /Count of 0 there is no usable size hint, so room for the 40 pages has to be made during
// the walk.
TEST(Catalog, ManyMorePagesThanCountGrowTheArrays) {
  TreeDoc t;
  std::vector<int> p;
  for (int i = 0; i < 40; ++i)
    p.push_back(t.page());
  t.w.set(t.pages, "<< /Type /Pages /Kids " + kidsOf(p) + " /Count 0 >>");
  TestDoc doc(t.w.build());
  ASSERT_TRUE(doc->isOk());
  ASSERT_EQ(doc->getNumPages(), 40);
  // Checks every entry, not only the last, because a faulty copy while growing would lose or shift
  // the early ones.
  for (int i = 1; i <= 40; ++i)
    EXPECT_EQ(doc->getCatalog()->getPageRef(i)->num, p[i - 1]);
}

TEST(Catalog, NestedNodesDepthFirst) {
  TreeDoc t;
  int a = t.w.reserve(), b = t.w.reserve();
  int p1 = t.page(), p2 = t.page(), p3 = t.page(), p4 = t.page();
  // root: [a, p3, b]; a: [p1, p2]; b: [p4]
  t.w.set(a, "<< /Type /Pages /Kids " + kidsOf({p1, p2}) + " /Count 2 /Rotate 90 >>");
  t.w.set(b, "<< /Type /Pages /Kids " + kidsOf({p4}) + " /Count 1 >>");
  // Depth first, a's two pages come before p3 and b's page comes last, so p1 to p4 become pages 1
  // to 4.
  t.w.set(t.pages,
          "<< /Type /Pages /Kids " + kidsOf({a, p3, b}) + " /Count 4 /MediaBox [0 0 100 200] >>");
  TestDoc doc(t.w.build());
  ASSERT_TRUE(doc->isOk());
  Catalog *cat = doc->getCatalog();
  ASSERT_EQ(cat->getNumPages(), 4);
  int order[] = {p1, p2, p3, p4};
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(cat->getPageRef(i + 1)->num, order[i]);
  // Attributes of every ancestor reach the leaves.
  EXPECT_EQ(cat->getPage(1)->getRotate(), 90);
  // p3 follows node a in the root's Kids. The /Rotate 90 of a must not carry over to a sibling
  // once the walk has left a.
  EXPECT_EQ(cat->getPage(3)->getRotate(), 0);
  // 200 is the top of the root's MediaBox [0 0 100 200]; pages 1, 2 and 4 get it through a nested
  // node, page 3 directly.
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(cat->getPage(i)->getHeight(), 200);
}

// The second kid is written inside the Kids array, so it has no object number. It still counts as
// a page, and its reference is stored as -1 -1.
TEST(Catalog, DirectPageDictionaryHasNoReference) {
  TreeDoc t;
  int p1 = t.page();
  t.w.set(t.pages, "<< /Type /Pages /Kids [" + ref(p1) + " << /Type /Page >>] /Count 2 >>");
  TestDoc doc(t.w.build());
  ASSERT_TRUE(doc->isOk());
  ASSERT_EQ(doc->getNumPages(), 2);
  EXPECT_EQ(doc->getCatalog()->getPageRef(2)->num, -1);
  EXPECT_EQ(doc->getCatalog()->getPageRef(2)->gen, -1);
  // Follows from the stored -1 -1: the same lookup gives 0 in a document whose pages all have
  // references.
  EXPECT_EQ(doc->findPage(-1, -1), 2);
}

TEST(Catalog, BadTreesRefuseTheDocument) {
  struct Case {
    const char *name;
    std::string catalog; // catalog body ("" keeps the default)
    std::string pages;   // root Pages body
    // Expected exactly once, next to the general "Couldn't read page catalog" that each refusal
    // adds.
    std::string msg;
  } cases[] = {
      {"catalog not a dictionary", "[1 2]", "<< /Kids [] /Count 0 >>",
       "Catalog object is wrong type (array)"},
      {"pages not a dictionary", "<< /Type /Catalog /Pages 42 >>", "<< >>",
       "Top-level pages object is wrong type (integer)"},
      {"count not an integer", "", "<< /Type /Pages /Kids [] /Count 1.0 >>",
       "Page count in top-level pages object is wrong type (real)"},
      {"count missing", "", "<< /Type /Pages /Kids [] >>",
       "Page count in top-level pages object is wrong type (null)"},
      {"kids not an array", "", "<< /Type /Pages /Kids 3 /Count 1 >>",
       "Kids object (page 1) is wrong type (integer)"},
      {"kid an integer", "", "<< /Type /Pages /Kids [5] /Count 1 >>",
       "Kid object (page 1) is wrong type (integer)"},
      {"page type given by reference", "", "", "Kids object (page 1) is wrong type (null)"},
  };
  for (const Case &c : cases) {
    TreeDoc t;
    if (!c.catalog.empty()) t.w.set(t.catalog, c.catalog);
    // An empty `pages` selects the last case: the page's /Type is itself a reference to the name
    // /Page. Such a type is not taken as a page, so the object is handled as an inner node, and
    // its absent Kids gives the "(null)" in the message.
    if (c.pages.empty()) {
      int name = t.w.add("/Page");
      int p = t.w.add("<< /Type " + ref(name) + " >>");
      t.w.set(t.pages, "<< /Type /Pages /Kids [" + ref(p) + "] /Count 1 >>");
    } else {
      t.w.set(t.pages, c.pages);
    }
    ErrorCapture errs;
    TestDoc doc(t.w.build());
    // Unlike a wrong /Count value, a wrong type anywhere in this list makes the whole document
    // unusable.
    EXPECT_FALSE(doc->isOk()) << c.name;
    EXPECT_EQ(errs.count(c.msg), 1) << c.name << "\n" << errs.text();
    EXPECT_EQ(errs.count("Couldn't read page catalog"), 1) << c.name;
  }
}

// The number in the message is the pages found so far plus one: two good pages come first, so the
// string is reported as page 3.
TEST(Catalog, KidNumberedAfterPagesSoFar) {
  TreeDoc t;
  int p1 = t.page(), p2 = t.page();
  t.w.set(t.pages, "<< /Type /Pages /Kids [" + ref(p1) + " " + ref(p2) + " (x)] /Count 3 >>");
  ErrorCapture errs;
  TestDoc doc(t.w.build());
  EXPECT_FALSE(doc->isOk());
  EXPECT_EQ(errs.count("Kid object (page 3) is wrong type (string)"), 1) << errs.text();
}

// /Contents is a direct dictionary here, which is refused as page contents. One bad page is enough
// to refuse the document.
TEST(Catalog, BadPageRefusesTheDocument) {
  TreeDoc t;
  int p1 = t.page("/Contents << /Length 0 >>");
  t.w.set(t.pages, "<< /Type /Pages /Kids " + kidsOf({p1}) + " /Count 1 >>");
  ErrorCapture errs;
  TestDoc doc(t.w.build());
  EXPECT_FALSE(doc->isOk());
  EXPECT_EQ(errs.count("Page contents object (page 1) is wrong type (dictionary)"), 1);
}

TEST(Catalog, CyclesAreDetected) {
  {
    // A kid that is the root itself.
    TreeDoc t;
    int p1 = t.page();
    // p1 is page 1, so the walk meets the root again where page 2 would begin, and the message
    // names page 2.
    t.w.set(t.pages, "<< /Type /Pages /Kids [" + ref(p1) + " " + ref(t.pages) + "] /Count 1 >>");
    ErrorCapture errs;
    TestDoc doc(t.w.build());
    EXPECT_FALSE(doc->isOk());
    EXPECT_EQ(errs.count("Page tree node (page 2) is reached twice"), 1) << errs.text();
  }
  {
    // A grandchild leading back to its parent.
    TreeDoc t;
    int a = t.w.reserve(), b = t.w.reserve();
    t.w.set(a, "<< /Type /Pages /Kids [" + ref(b) + "] >>");
    t.w.set(b, "<< /Type /Pages /Kids [" + ref(a) + "] >>");
    // The walk goes root, a, b and then a again. The root is not part of this loop, so checking
    // against the root alone would not end it.
    t.w.set(t.pages, "<< /Type /Pages /Kids [" + ref(a) + "] /Count 1 >>");
    ErrorCapture errs;
    TestDoc doc(t.w.build());
    EXPECT_FALSE(doc->isOk());
    EXPECT_EQ(errs.count("is reached twice"), 1) << errs.text();
  }
  {
    // A node shared by two parents would double its pages at every level.
    TreeDoc t;
    int shared = t.w.reserve();
    int p1 = t.page();
    t.w.set(shared, "<< /Type /Pages /Kids [" + ref(p1) + "] >>");
    // No loop here, yet the second visit is refused. If each level named its child twice, 30
    // levels would already yield 2^30 pages from a few dozen objects.
    t.w.set(t.pages, "<< /Type /Pages /Kids [" + ref(shared) + " " + ref(shared) + "] /Count 2 >>");
    ErrorCapture errs;
    TestDoc doc(t.w.build());
    EXPECT_FALSE(doc->isOk());
    EXPECT_EQ(errs.count("is reached twice"), 1) << errs.text();
  }
}

TEST(Catalog, DepthIsBounded) {
  // Pages nodes under the root.
  for (int depth : {Catalog::maxPageTreeDepth - 1, Catalog::maxPageTreeDepth}) {
    TreeDoc t;
    int leaf = t.page();
    int child = leaf;
    // Built from the leaf upwards: each new node takes the previous one as its only kid, leaving
    // `depth` nodes between the root and the page.
    for (int i = 0; i < depth; ++i) {
      int node = t.w.add("<< /Type /Pages /Kids [" + ref(child) + "] >>");
      child = node;
    }
    t.w.set(t.pages, "<< /Type /Pages /Kids [" + ref(child) + "] /Count 1 >>");
    ErrorCapture errs;
    TestDoc doc(t.w.build());
    // The two depths sit on either side of the limit: maxPageTreeDepth - 1 nodes under the root
    // still open, one more is refused.
    if (depth < Catalog::maxPageTreeDepth) {
      EXPECT_TRUE(doc->isOk()) << errs.text();
    } else {
      EXPECT_FALSE(doc->isOk());
      EXPECT_EQ(errs.count("Page tree nested too deeply"), 1);
    }
  }
}

TEST(Catalog, BaseURI) {
  TreeDoc t;
  int p1 = t.page();
  t.w.set(t.pages, "<< /Type /Pages /Kids " + kidsOf({p1}) + " /Count 1 >>");
  // Replaces the catalog set by the constructor, so /Pages has to be given again.
  t.w.set(t.catalog, "<< /Type /Catalog /Pages " + ref(t.pages) +
                         " /URI << /Base (http://example.org/) >> >>");
  TestDoc doc(t.w.build());
  ASSERT_TRUE(doc->isOk());
  ASSERT_NE(doc->getCatalog()->getBaseURI(), nullptr);
  EXPECT_STREQ(doc->getCatalog()->getBaseURI()->getCString(), "http://example.org/");
}

} // namespace
