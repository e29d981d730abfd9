// Page attributes: inheritance of boxes, rotation and resources down the
// tree, the crop-box choice, and the type checks on Contents and Annots.
#include <gtest/gtest.h>

#include <string>

#include "DocTestUtil.h"
#include "PdfWriter.h"
#include "Object.h"
#include "Dict.h"
#include "Catalog.h"
#include "Page.h"
#include "PDFDoc.h"

namespace {

// Writes tiny PDF files as text, opens them through TestDoc and compares what the catalog's page
// reports with expected values. Most tests go through onePage, which places extra entries on the
// root Pages node, on the page, or on both; whatever the page lacks or has in an unusable form
// must then come from the root or from a default. The checks on wrong types also read the error
// channel, since a document can be refused while it is being opened. Cases are independent: a
// fresh document is built and opened for each one.
std::string ref(int num) { return std::to_string(num) + " 0 R"; }

// A one-page document with `rootExtra` on the root Pages node and
// `pageExtra` on the page.
std::string onePage(const std::string &rootExtra, const std::string &pageExtra) {
  PdfWriter w;
  // The page names its parent and the parent lists the page, so the catalog and the Pages node get
  // their numbers first and their bodies once the page's number is known.
  int catalog = w.reserve(), pages = w.reserve();
  int page = w.add("<< /Type /Page /Parent " + ref(pages) + " " + pageExtra + " >>");
  w.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 " + rootExtra + " >>");
  w.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
  w.setRoot(catalog);
  return w.build();
}

// Two corners exactly as the page reports them; x1 may be larger than x2, because boxes are not
// put in order.
struct Box {
  double x1, y1, x2, y2;
};

// Reads the box the page settled on, which may be the media box or the crop box, not a raw
// dictionary entry.
Box boxOf(Page *p) { return {p->getX1(), p->getY1(), p->getX2(), p->getY2()}; }

// Compares exactly, without a tolerance; the numbers used, such as 1.5 and 4.25, have exact binary
// forms.
void expectBox(const Box &b, double x1, double y1, double x2, double y2, const std::string &why) {
  EXPECT_EQ(b.x1, x1) << why;
  EXPECT_EQ(b.y1, y1) << why;
  EXPECT_EQ(b.x2, x2) << why;
  EXPECT_EQ(b.y2, y2) << why;
}

// The fallback works per element: [1 2 /A 4] over an inherited [0 0 595 842] gives 1, 2, 595, 4,
// since the name leaves the inherited x2 in place. An array of the wrong length or a non-array
// changes nothing, so the default of 612 by 792 remains.
TEST(Page, MediaBoxDefaultsAndInheritance) {
  struct Case {
    const char *root, *page;
    double x1, y1, x2, y2;
  } cases[] = {
      {"", "", 0, 0, 612, 792},
      {"/MediaBox [0 0 595 842]", "", 0, 0, 595, 842},
      {"/MediaBox [0 0 595 842]", "/MediaBox [10 20 30 40]", 10, 20, 30, 40},
      {"/MediaBox [0 0 595 842]", "/MediaBox [1 2 /A 4]", 1, 2, 595, 4},
      {"", "/MediaBox [1.5 2 3 4.25]", 1.5, 2, 3, 4.25},
      {"", "/MediaBox [1 2 3]", 0, 0, 612, 792},               // wrong length: ignored
      {"", "/MediaBox (box)", 0, 0, 612, 792},                 // not an array: ignored
      {"", "/MediaBox [300 400 100 200]", 300, 400, 100, 200}, // not normalised
  };
  for (const Case &c : cases) {
    std::string why = std::string(c.root) + " | " + c.page;
    TestDoc doc(onePage(c.root, c.page));
    // Stops here when opening failed, since the lines below use the page.
    ASSERT_TRUE(doc->isOk()) << why;
    Page *p = doc->getCatalog()->getPage(1);
    expectBox(boxOf(p), c.x1, c.y1, c.x2, c.y2, why);
    // Sizes are plain signed differences: [300 400 100 200] gives a width of 100 - 300 = -200.
    EXPECT_EQ(p->getWidth(), c.x2 - c.x1) << why;
    EXPECT_EQ(doc->getPageHeight(1), c.y2 - c.y1) << why;
  }
}

TEST(Page, CropBoxChoice) {
  {
    // Margins within a quarter of the crop box: the media box stays the box.
    TestDoc doc(onePage("/MediaBox [0 0 612 792]", "/CropBox [0 0 612 700]"));
    ASSERT_TRUE(doc->isOk());
    Page *p = doc->getCatalog()->getPage(1);
    EXPECT_TRUE(p->isCropped());
    // The margin at the top is 792 - 700 = 92, below a quarter of the crop height, 700 / 4 = 175.
    // isCropped is true all the same: it tells that a usable crop box exists, not that it was
    // chosen.
    expectBox(boxOf(p), 0, 0, 612, 792, "small margin");
    EXPECT_EQ(p->getCropY2(), 700);
  }
  {
    TestDoc doc(onePage("/MediaBox [0 0 612 792]", "/CropBox [100 100 300 300]"));
    ASSERT_TRUE(doc->isOk());
    Page *p = doc->getCatalog()->getPage(1);
    EXPECT_TRUE(p->isCropped());
    // The left margin of 100 exceeds a quarter of the crop width, 200 / 4 = 50, so the crop box
    // becomes the page box and the sizes below follow it.
    expectBox(boxOf(p), 100, 100, 300, 300, "large margin");
    EXPECT_EQ(p->getWidth(), 200);
    EXPECT_EQ(doc->getPageWidth(1), 200);
  }
  {
    // Inherited crop box, decided afresh against the page's own media box.
    TestDoc doc(onePage("/CropBox [0 0 400 400]", "/MediaBox [0 0 420 420]"));
    ASSERT_TRUE(doc->isOk());
    // The margins are 420 - 400 = 20 against a quarter of 400, which is 100, so the page's media
    // box wins.
    expectBox(boxOf(doc->getCatalog()->getPage(1)), 0, 0, 420, 420, "inherited crop");
  }
  {
    // An empty crop box is never used.
    TestDoc doc(onePage("", "/CropBox [300 0 100 100]"));
    ASSERT_TRUE(doc->isOk());
    Page *p = doc->getCatalog()->getPage(1);
    // Here x1 = 300 lies beyond x2 = 100, which counts as empty and leaves the page uncropped.
    EXPECT_FALSE(p->isCropped());
    expectBox(boxOf(p), 0, 0, 612, 792, "empty crop");
  }
  {
    TestDoc doc(onePage("", ""));
    ASSERT_TRUE(doc->isOk());
    Page *p = doc->getCatalog()->getPage(1);
    EXPECT_FALSE(p->isCropped());
    // Without a crop box its coordinates read as 0 and not as a copy of the media box.
    EXPECT_EQ(p->getCropX2(), 0);
  }
}

// Integers are brought into 0 to 359 and not snapped to right angles, so 45 stays. For example 450
// - 360 = 90, and -1000000000 leaves -280 after whole turns, which becomes 80. A real keeps the
// inherited value: 180 with 90.0 on the page stays 180.
TEST(Page, RotationNormalised) {
  struct Case {
    const char *root, *page;
    int rotate;
  } cases[] = {
      {"", "", 0},
      {"", "/Rotate 90", 90},
      {"", "/Rotate -90", 270},
      {"", "/Rotate 450", 90},
      {"", "/Rotate 45", 45},
      {"", "/Rotate 90.0", 0}, // a real is ignored
      {"/Rotate 180", "", 180},
      {"/Rotate 180", "/Rotate 90.0", 180},
      {"/Rotate 180", "/Rotate 270", 270},
      {"", "/Rotate 2147483647", 127},
      {"", "/Rotate -1000000000", 80},
  };
  for (const Case &c : cases) {
    TestDoc doc(onePage(c.root, c.page));
    ASSERT_TRUE(doc->isOk()) << c.page;
    EXPECT_EQ(doc->getPageRotate(1), c.rotate) << c.root << " | " << c.page;
  }
}

// A page's own resource dictionary takes the place of the inherited one as a whole; the two are
// not merged key by key.
TEST(Page, OwnResourcesReplaceInherited) {
  {
    TestDoc doc(onePage("/Resources << /Font << /F1 1 0 R >> >>",
                        "/Resources << /XObject << /X1 1 0 R >> >>"));
    ASSERT_TRUE(doc->isOk());
    Dict *res = doc->getCatalog()->getPage(1)->getResourceDict();
    ASSERT_NE(res, nullptr);
    Object obj;
    EXPECT_TRUE(res->lookupNF("XObject", &obj)->isDict());
    obj.free();
    // A missing key yields a null object, so the inherited Font is seen to be gone. The object is
    // freed between lookups because it is filled again.
    EXPECT_TRUE(res->lookupNF("Font", &obj)->isNull());
    obj.free();
  }
  {
    TestDoc doc(onePage("/Resources << /Font << /F1 1 0 R >> >>", "/Resources 5"));
    ASSERT_TRUE(doc->isOk());
    Dict *res = doc->getCatalog()->getPage(1)->getResourceDict();
    ASSERT_NE(res, nullptr);
    Object obj;
    // The integer 5 is no dictionary, so the root's resources stay in force.
    EXPECT_TRUE(res->lookupNF("Font", &obj)->isDict());
    obj.free();
  }
  {
    TestDoc doc(onePage("", ""));
    ASSERT_TRUE(doc->isOk());
    // With no resources on either level the result is a null pointer, which callers must be ready
    // for.
    EXPECT_EQ(doc->getCatalog()->getPage(1)->getResourceDict(), nullptr);
  }
}

TEST(Page, ContentsAndAnnotsTypes) {
  struct Case {
    const char *page;
    bool ok;
    const char *msg;
  } cases[] = {
      {"", true, nullptr},
      {"/Contents 9 0 R /Annots 9 0 R", true, nullptr},
      {"/Contents [9 0 R 9 0 R] /Annots []", true, nullptr},
      {"/Contents null", true, nullptr},
      {"/Contents << /Length 0 >>", false,
       "Page contents object (page 1) is wrong type (dictionary)"},
      {"/Contents 7", false, "Page contents object (page 1) is wrong type (integer)"},
      {"/Annots (x)", false, "Page annotations object (page 1) is wrong type (string)"},
  };
  for (const Case &c : cases) {
    // Must exist before the document, because the messages arise while TestDoc opens it.
    ErrorCapture errs;
    TestDoc doc(onePage("", c.page));
    // Not an ASSERT, since a refused document is the expected outcome of some cases and its
    // messages are still to be checked.
    EXPECT_EQ(doc->isOk(), c.ok) << c.page;
    if (c.msg) {
      EXPECT_EQ(errs.count(c.msg), 1) << c.page << "\n" << errs.text();
      EXPECT_NE(errs.text().find("Error: Page"), std::string::npos);
    } else {
      // Accepted cases must also be silent; an absent or null entry is no error.
      EXPECT_EQ(errs.text(), "") << c.page;
    }
  }
}

TEST(Page, ContentsAndAnnotsResolved) {
  PdfWriter w;
  // The page refers to object 50 before it has a body; that is fine as long as the body is set
  // before build.
  SimpleDoc d = addSimpleDocument(w, {"BT ET"}, "/Annots " + ref(50));
  w.set(50, "[]");
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  Page *p = doc->getCatalog()->getPage(1);
  Object obj;
  EXPECT_TRUE(p->getContents(&obj)->isStream());
  obj.free();
  // The entry on the page is a reference, yet the getter delivers the array behind it.
  EXPECT_TRUE(p->getAnnots(&obj)->isArray());
  obj.free();
  (void)d;
}

} // namespace
