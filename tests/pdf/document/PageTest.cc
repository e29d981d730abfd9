// Page attributes: inheritance of boxes, rotation and resources down the
// tree, the crop-box choice, and the type checks on Contents and Annots.
#include <gtest/gtest.h>

#include <string>

#include "DocTestUtil.h"
#include "PdfWriter.h"
#include "syntax/Object.h"
#include "syntax/Dict.h"
#include "document/Catalog.h"
#include "document/Page.h"
#include "document/PDFDoc.h"

namespace {

// Small PDFs are written with chosen entries on the root Pages node and on the page, then opened
// to see which value the page ends up with. A first group of tests reads the page's attributes
// directly: boxes, rotation, resources, contents and annotations. A second group displays pages on
// a RecordingDev, which logs the calls it gets, so that their order can be compared as one line of
// text. Objects that name each other get their numbers reserved before their text is written, and
// this helper turns such a number into a reference.
std::string ref(int num) { return std::to_string(num) + " 0 R"; }

// A one-page document with `rootExtra` on the root Pages node and
// `pageExtra` on the page.
std::string onePage(const std::string &rootExtra, const std::string &pageExtra) {
  PdfWriter w;
  // Page, Pages node and catalog refer to one another in a ring, so two of the numbers must be
  // known before the first object's text can be made.
  int catalog = w.reserve(), pages = w.reserve();
  int page = w.add("<< /Type /Page /Parent " + ref(pages) + " " + pageExtra + " >>");
  w.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 " + rootExtra + " >>");
  w.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
  w.setRoot(catalog);
  return w.build();
}

struct Box {
  double x1, y1, x2, y2;
};

// The box the page has settled on, which may be the media box or the crop box.
Box boxOf(Page *p) { return {p->getX1(), p->getY1(), p->getX2(), p->getY2()}; }

// Compared exactly, without a tolerance: the values used, such as 1.5 and 4.25, have exact binary
// forms.
void expectBox(const Box &b, double x1, double y1, double x2, double y2, const std::string &why) {
  EXPECT_EQ(b.x1, x1) << why;
  EXPECT_EQ(b.y1, y1) << why;
  EXPECT_EQ(b.x2, x2) << why;
  EXPECT_EQ(b.y2, y2) << why;
}

TEST(Page, MediaBoxDefaultsAndInheritance) {
  struct Case {
    const char *root, *page;
    // A bad element falls back alone: [1 2 /A 4] under an inherited [0 0 595 842] gives 1 2 595 4.
    // An array of the wrong length, or a value that is no array, is dropped whole, leaving the
    // inherited box or 612 by 792.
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
    ASSERT_TRUE(doc->isOk()) << why;
    Page *p = doc->getCatalog()->getPage(1);
    expectBox(boxOf(p), c.x1, c.y1, c.x2, c.y2, why);
    // The difference is not made positive: for [300 400 100 200] the width is 100 - 300 = -200.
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
    // The one margin is 792 - 700 = 92 at the top, and a quarter of the crop box's height is 175,
    // so the media box stays although the page counts as cropped.
    expectBox(boxOf(p), 0, 0, 612, 792, "small margin");
    EXPECT_EQ(p->getCropY2(), 700);
  }
  {
    TestDoc doc(onePage("/MediaBox [0 0 612 792]", "/CropBox [100 100 300 300]"));
    ASSERT_TRUE(doc->isOk());
    Page *p = doc->getCatalog()->getPage(1);
    EXPECT_TRUE(p->isCropped());
    // A quarter of the crop box's side is 200 / 4 = 50. The margin on the left is already 100, so
    // the crop box becomes the page's box.
    expectBox(boxOf(p), 100, 100, 300, 300, "large margin");
    EXPECT_EQ(p->getWidth(), 200);
    EXPECT_EQ(doc->getPageWidth(1), 200);
  }
  {
    // Inherited crop box, decided afresh against the page's own media box.
    TestDoc doc(onePage("/CropBox [0 0 400 400]", "/MediaBox [0 0 420 420]"));
    ASSERT_TRUE(doc->isOk());
    // Margins of 20 against a quarter of 400, which is 100. Measured against the default 612 by
    // 792 box the right margin would be 212 and the crop box would win, so the outcome shows which
    // media box was used.
    expectBox(boxOf(doc->getCatalog()->getPage(1)), 0, 0, 420, 420, "inherited crop");
  }
  {
    // An empty crop box is never used.
    TestDoc doc(onePage("", "/CropBox [300 0 100 100]"));
    ASSERT_TRUE(doc->isOk());
    Page *p = doc->getCatalog()->getPage(1);
    // x runs from 300 down to 100, so the width is negative. That is treated as no crop box at
    // all.
    EXPECT_FALSE(p->isCropped());
    expectBox(boxOf(p), 0, 0, 612, 792, "empty crop");
  }
  {
    TestDoc doc(onePage("", ""));
    ASSERT_TRUE(doc->isOk());
    Page *p = doc->getCatalog()->getPage(1);
    EXPECT_FALSE(p->isCropped());
    EXPECT_EQ(p->getCropX2(), 0);
  }
}

TEST(Page, RotationNormalised) {
  struct Case {
    const char *root, *page;
    // Reduced to 0 to 359, not to a multiple of 90: -90 + 360 = 270, 2147483647 leaves 127, and
    // -1000000000 leaves -280, which becomes 80. Adding 360 to the largest int would overflow, so
    // large values need care.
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
    // The inherited Font entry is gone, so the page's dictionary takes the place of the parent's
    // and the two are not merged.
    EXPECT_TRUE(res->lookupNF("Font", &obj)->isNull());
    obj.free();
  }
  {
    TestDoc doc(onePage("/Resources << /Font << /F1 1 0 R >> >>", "/Resources 5"));
    ASSERT_TRUE(doc->isOk());
    Dict *res = doc->getCatalog()->getPage(1)->getResourceDict();
    ASSERT_NE(res, nullptr);
    Object obj;
    // A Resources entry that is no dictionary does not hide the inherited one.
    EXPECT_TRUE(res->lookupNF("Font", &obj)->isDict());
    obj.free();
  }
  {
    TestDoc doc(onePage("", ""));
    ASSERT_TRUE(doc->isOk());
    EXPECT_EQ(doc->getCatalog()->getPage(1)->getResourceDict(), nullptr);
  }
}

TEST(Page, ContentsAndAnnotsTypes) {
  struct Case {
    const char *page;
    // The check looks at the entry as written. A reference passes even though object 9 does not
    // exist, while a dictionary or number placed directly in Contents fails, and with it the whole
    // document.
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
    ErrorCapture errs;
    TestDoc doc(onePage("", c.page));
    EXPECT_EQ(doc->isOk(), c.ok) << c.page;
    if (c.msg) {
      EXPECT_EQ(errs.count(c.msg), 1) << c.page << "\n" << errs.text();
      EXPECT_NE(errs.text().find("Error: Page"), std::string::npos);
    } else {
      EXPECT_EQ(errs.text(), "") << c.page;
    }
  }
}

TEST(Page, ContentsAndAnnotsResolved) {
  PdfWriter w;
  SimpleDoc d = addSimpleDocument(w, {"BT ET"}, "/Annots " + ref(50));
  // The number is picked by hand, well above those the simple document uses, so the page can name
  // it before the object is set.
  w.set(50, "[]");
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  Page *p = doc->getCatalog()->getPage(1);
  Object obj;
  // The page holds references, so seeing a stream here and an array below shows that both getters
  // fetch the object behind them.
  EXPECT_TRUE(p->getContents(&obj)->isStream());
  obj.free();
  EXPECT_TRUE(p->getAnnots(&obj)->isArray());
  obj.free();
  (void)d;
}

} // namespace

// Display: the page drives the interpreter and the device.
#include <vector>
#include "content/GfxState.h"
#include "content/OutputDev.h"
#include "document/Link.h"

namespace {

class RecordingDev : public OutputDev {
public:
  GBool upsideDown() override { return gTrue; }
  GBool useDrawChar() override { return gTrue; }
  void startPage(int pageNum, GfxState *state) override {
    events.push_back("start " + std::to_string(pageNum));
    double *m = state->getCTM();
    // The six numbers are copied because the pointer leads into the state, which belongs to the
    // display run and not to this device.
    ctm.assign(m, m + 6);
    width = state->getPageWidth();
  }
  void endPage() override { events.push_back("end"); }
  void stroke(GfxState *) override { events.push_back("stroke"); }
  void drawLink(Link *, Catalog *) override { events.push_back("link"); }
  // The interpreter dumps at the end of the contents too; only the dump
  // after the links is the page's own.
  void dump() override {
    if (!events.empty() && events.back() == "link") events.push_back("dump");
  }

  std::vector<std::string> events;
  std::vector<double> ctm;
  double width = 0;
};

std::string join(const std::vector<std::string> &v) {
  std::string s;
  for (const std::string &e : v)
    s += (s.empty() ? "" : ", ") + e;
  return s;
}

TEST(PageDisplay, ContentsRunBetweenStartAndEnd) {
  PdfWriter w;
  int catalog = w.reserve(), pages = w.reserve();
  // This stream leaves its path unpainted and the next one opens with S. The first stroke can come
  // about only if the path survives from one stream to the other.
  int c1 = w.addStream("", "0 0 m 10 10 l");
  int c2 = w.addStream("", "S 0 0 m 5 5 l S");
  int p1 = w.add("<< /Type /Page /Parent " + ref(pages) + " /Contents [" + ref(c1) + " " + ref(c2) +
                 "] >>");
  int p2 = w.add("<< /Type /Page /Parent " + ref(pages) + " >>"); // no contents
  w.set(pages, "<< /Type /Pages /Kids [" + ref(p1) + " " + ref(p2) + "] /Count 2 >>");
  w.set(catalog, "<< /Type /Catalog /Pages " + ref(pages) + " >>");
  w.setRoot(catalog);
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());

  RecordingDev dev;
  doc->displayPages(&dev, 1, 2, 72, 0, gFalse);
  // The second page has no contents but is still started and ended.
  EXPECT_EQ(join(dev.events), "start 1, stroke, stroke, end, start 2, end");

  dev.events.clear();
  doc->displayPages(&dev, 2, 1, 72, 0, gFalse); // first above last: nothing
  doc->displayPages(&dev, 3, 5, 72, 0, gFalse); // beyond the document: nothing
  EXPECT_EQ(join(dev.events), "");
  doc->displayPage(&dev, 2, 72, 0, gFalse);
  EXPECT_EQ(join(dev.events), "start 2, end");
}

TEST(PageDisplay, CallerRotationAddsToThePage) {
  // Rotate 270 displayed at 180 is the page displayed at 90.
  TestDoc rotated(onePage("", "/Rotate 270"));
  TestDoc plain(onePage("", "/Rotate 90"));
  TestDoc none(onePage("", ""));
  ASSERT_TRUE(rotated->isOk() && plain->isOk() && none->isOk());
  RecordingDev a, b, c;
  // 270 + 180 = 450, less 360 is 90, so the matrix must equal that of the page with Rotate 90
  // shown unturned.
  rotated->displayPage(&a, 1, 72, 180, gFalse);
  plain->displayPage(&b, 1, 72, 0, gFalse);
  none->displayPage(&c, 1, 72, 0, gFalse);
  EXPECT_EQ(a.ctm, b.ctm);
  EXPECT_NE(a.ctm, c.ctm);
  EXPECT_EQ(a.width, 792); // portrait page turned on its side
  EXPECT_EQ(c.width, 612);

  RecordingDev d;
  none->displayPage(&d, 1, 72, -270, gFalse); // -270 is 90
  EXPECT_EQ(d.ctm, b.ctm);
}

TEST(PageDisplay, LinksDrawnWhenAsked) {
  PdfWriter w;
  int l1 = w.reserve(), l2 = w.reserve();
  addSimpleDocument(w, {"0 0 m 1 1 l S"}, "/Annots [" + ref(l1) + " " + ref(l2) + "]");
  w.set(l1, "<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (a) >> >>");
  w.set(l2, "<< /Subtype /Link /Rect [20 20 30 30] /A << /S /URI /URI (b) >> >>");
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  RecordingDev dev;
  doc->displayPage(&dev, 1, 72, 0, gFalse);
  EXPECT_EQ(join(dev.events), "start 1, stroke, end");
  // Displaying without links leaves the document's own list unset, so onLink would find nothing
  // yet.
  EXPECT_EQ(doc->getLinks(), nullptr);
  dev.events.clear();
  doc->displayPage(&dev, 1, 72, 0, gTrue);
  // Links come after the contents but before the page ends, and a dump follows the last of them.
  EXPECT_EQ(join(dev.events), "start 1, stroke, link, link, dump, end");
  ASSERT_NE(doc->getLinks(), nullptr);
  // The point lies in the second rectangle, so the list filled by the display holds more than the
  // first link.
  EXPECT_TRUE(doc->onLink(25, 25));
}

} // namespace
