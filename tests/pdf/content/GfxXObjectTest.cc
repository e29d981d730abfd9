// Forms, images and widgets as the output device sees them: the order of the
// device calls around a form, the clip of a widget appearance, inline-image
// parameters, and the widget list of a page.
#include <gtest/gtest.h>

#include "document/Catalog.h"
#include "DocTestUtil.h"
#include "document/FormWidget.h"
#include "content/Gfx.h"
#include "content/GfxState.h"
#include "content/OutputDev.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "PdfWriter.h"
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes one line per device call that these tests look at.
class RecordingDev : public OutputDev {
public:
  // Device y grows downwards, so on the 792-high page a user y of 200 appears as 592 in the clip
  // entries.
  GBool upsideDown() override { return gTrue; }
  GBool useDrawChar() override { return gTrue; }
  void saveState(GfxState *) override { log.push_back("saveState"); }
  void restoreState(GfxState *) override { log.push_back("restoreState"); }
  // Logs the matrix as passed, not the accumulated one. %g drops trailing zeros, so 2.0 becomes 2
  // and the expected strings must be written that way.
  void updateCTM(GfxState *, double a, double b, double c, double d, double e, double f) override {
    char buf[128];
    snprintf(buf, sizeof buf, "updateCTM %g %g %g %g %g %g", a, b, c, d, e, f);
    log.push_back(buf);
  }
  void clip(GfxState *state) override {
    // The clip path in device space, point by point.
    std::string s = "clip";
    GfxPath *path = state->getPath();
    for (int i = 0; i < path->getNumSubpaths(); ++i) {
      GfxSubpath *sub = path->getSubpath(i);
      // A rectangle comes out as five points because the closing point repeats the first; the
      // expected clip strings list all five.
      for (int j = 0; j < sub->getNumPoints(); ++j) {
        double x, y;
        state->transform(sub->getX(j), sub->getY(j), &x, &y);
        char buf[64];
        snprintf(buf, sizeof buf, " %g,%g", x, y);
        s += buf;
      }
    }
    log.push_back(s);
  }
  void beginString(GfxState *, GString *) override { log.push_back("beginString"); }
  void endString(GfxState *) override { log.push_back("endString"); }
  // The position is logged as received, in the coordinates of the form or page, whereas clip
  // converts its points to device space.
  void drawChar(GfxState *, double x, double y, double, double, Guchar c) override {
    char buf[64];
    snprintf(buf, sizeof buf, "drawChar %c %g,%g", c, x, y);
    log.push_back(buf);
  }
  void drawImage(GfxState *state, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                 GBool inlineImg) override {
    char buf[96];
    snprintf(buf, sizeof buf, "drawImage %dx%d comps %d bits %d inline %d", width, height,
             colorMap->getNumPixelComps(), colorMap->getBits(), inlineImg);
    log.push_back(buf);
    // The base class takes the inline image's bytes off the stream. Without this call they would
    // be left for the content parser to read as operators.
    OutputDev::drawImage(state, str, width, height, colorMap, inlineImg);
  }
  void drawImageMask(GfxState *state, Stream *str, int width, int height, GBool invert,
                     GBool inlineImg) override {
    char buf[96];
    snprintf(buf, sizeof buf, "drawImageMask %dx%d invert %d inline %d", width, height, invert,
             inlineImg);
    log.push_back(buf);
    // Needed for the same reason as in drawImage: a 9x3 mask at one bit a pixel has rows of 2
    // bytes, so 6 bytes must be consumed before EI.
    OutputDev::drawImageMask(state, str, width, height, invert, inlineImg);
  }
  std::vector<std::string> log;
};

// Runs page 1 of the document through a Gfx into dev; widgets too when asked.
void runPage(PDFDoc *doc, RecordingDev *dev, GBool widgets = gFalse) {
  Page *page = doc->getCatalog()->getPage(1);
  Gfx *gfx = new Gfx(dev, 1, page->getResourceDict(), 72, 0, 0, 612, 792, gFalse, 0, 0, 0, 0, 0);
  Object contents;
  // Contents may be one stream or an array of them; for anything else display is skipped, and
  // widgets can still be drawn.
  if (page->getContents(&contents)->isStream() || contents.isArray()) {
    gfx->display(&contents);
  }
  contents.free();
  if (widgets) {
    Object annots;
    FormWidgets *list = new FormWidgets(page->getAnnots(&annots));
    // The list is used after this free, so FormWidgets must not depend on annots staying alive.
    annots.free();
    for (int i = 0; i < list->getNumWidgets(); ++i) {
      // Widgets go through the same Gfx as the page contents, so their calls follow the contents'
      // calls in one log.
      list->getWidget(i)->draw(gfx);
    }
    delete list;
  }
  delete gfx;
}

// One page with F1 Helvetica; `res` goes into its resources, `extra` into the
// page.
std::string onePage(PdfWriter &w, const std::string &content, const std::string &res,
                    const std::string &extra = "") {
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  addDocument(w, {content}, "<< /Font << /F1 " + std::to_string(font) + " 0 R >> " + res + " >>",
              extra);
  // The document is built here, so callers must first add their own streams to w and put the
  // resulting object numbers into res or extra.
  return w.build();
}

// The log entries that start with one of the prefixes.
std::vector<std::string> only(const std::vector<std::string> &log,
                              const std::vector<std::string> &prefixes) {
  std::vector<std::string> out;
  for (const std::string &l : log) {
    for (const std::string &p : prefixes) {
      // An entry shorter than the prefix simply compares unequal. Matching is by prefix alone, so
      // "drawImage" also selects the "drawImageMask" entries.
      if (l.compare(0, p.size(), p) == 0) {
        out.push_back(l);
        // Keeps an entry from being added twice when several prefixes match it.
        break;
      }
    }
  }
  return out;
}

// Covers everything RecordingDev logs except the image calls.
const std::vector<std::string> formCalls = {"saveState",   "restoreState", "updateCTM", "clip",
                                            "beginString", "drawChar",     "endString"};

TEST(GfxXObject, FormCallOrder) {
  PdfWriter w;
  // The matrix maps the box corner (50, 20) to (2*50+10, 2*20+10) = (110, 50), which is device
  // 110,742. The clip is therefore expected after updateCTM, already scaled. The b starts at 5.56
  // because a Helvetica a is 0.556 em wide at size 10, and the form's scale does not enter into
  // it.
  int fm = w.addStream("/Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 50 20] "
                       "/Matrix [2 0 0 2 10 10]",
                       "BT /F1 10 Tf (ab) Tj ET");
  TestDoc doc(onePage(w, "/Fm1 Do", "/XObject << /Fm1 " + std::to_string(fm) + " 0 R >>"));
  ASSERT_TRUE(doc->isOk());
  RecordingDev dev;
  runPage(doc.get(), &dev);
  std::vector<std::string> expect = {
      "saveState",
      "updateCTM 2 0 0 2 10 10",
      "clip 10,782 110,782 110,742 10,742 10,782",
      "beginString",
      "drawChar a 0,0",
      "drawChar b 5.56,0",
      "endString",
      "restoreState",
  };
  EXPECT_EQ(only(dev.log, formCalls), expect);
}

TEST(GfxXObject, WidgetAppearanceClipsAtItsRectangle) {
  PdfWriter w;
  // The test expects the matrix of 3 to have no effect: the CTM only moves the origin to the
  // rectangle's lower left corner. The clip is the 50x20 box from there, ending at x 150 and not
  // at the rectangle's 300.
  int ap = w.addStream("/BBox [0 0 50 20] /Matrix [3 0 0 3 0 0]", "BT /F1 10 Tf (x) Tj ET");
  std::string annots = "/Annots [ << /Subtype /Widget /Rect [100 200 300 250] /AP << /N " +
                       std::to_string(ap) + " 0 R >> >> ]";
  TestDoc doc(onePage(w, "", "", annots));
  ASSERT_TRUE(doc->isOk());
  RecordingDev dev;
  runPage(doc.get(), &dev, gTrue);
  std::vector<std::string> expect = {
      "saveState",
      "updateCTM 1 0 0 1 100 200",
      "clip 100,592 150,592 150,572 100,572 100,592",
      "beginString",
      "drawChar x 0,0",
      "endString",
      "restoreState",
  };
  EXPECT_EQ(only(dev.log, formCalls), expect);
}

TEST(GfxXObject, WidgetList) {
  PdfWriter w;
  int ap1 = w.addStream("/BBox [0 0 10 10]", "");
  int ap2 = w.addStream("/BBox [0 0 10 10]", "");
  // A plain number used as an appearance. Its widget is still listed, since the entry is a
  // reference, and only fetching it shows that it is no stream.
  int notStream = w.add("42");
  auto r = [](int n) { return std::to_string(n) + " 0 R"; };
  // Four of the eight entries count. The link, the widget whose N is a dictionary of states, the
  // one without AP and the number 17 are left out. A missing or three-element Rect gives all
  // zeros, a non-number gives zero for that coordinate alone, and swapped corners stay as written.
  std::string annots = "/Annots [ << /Subtype /Link /Rect [0 0 1 1] >> "
                       "<< /Subtype /Widget /Rect [300 250 100 200] /AP << /N " +
                       r(ap1) +
                       " >> >> "
                       "<< /Subtype /Widget /Rect [1 2 3 4] /AP << /N << /On " +
                       r(ap2) +
                       " >> >> >> "
                       "<< /Subtype /Widget /AP << /N " +
                       r(ap2) +
                       " >> >> "
                       "<< /Subtype /Widget /Rect [1 2 3] /AP << /N " +
                       r(notStream) +
                       " >> >> "
                       "<< /Subtype /Widget /Rect [5 (x) 7 8] /AP << /N " +
                       r(ap1) +
                       " >> >> "
                       "<< /Subtype /Widget /Rect [1 2 3 4] >> 17 ]";
  TestDoc doc(onePage(w, "", "", annots));
  ASSERT_TRUE(doc->isOk());
  Object obj;
  FormWidgets widgets(doc->getCatalog()->getPage(1)->getAnnots(&obj));
  // Freed before the widgets are examined, so the checks below also show that the list outlives
  // its source array.
  obj.free();
  ASSERT_EQ(widgets.getNumWidgets(), 4);
  struct {
    double x0, y0, x1, y1;
  } rects[] = {{300, 250, 100, 200}, {0, 0, 0, 0}, {0, 0, 0, 0}, {5, 0, 7, 8}};
  for (int i = 0; i < 4; ++i) {
    FormWidget *fw = widgets.getWidget(i);
    EXPECT_EQ(fw->getXMin(), rects[i].x0) << i;
    EXPECT_EQ(fw->getYMin(), rects[i].y0) << i;
    EXPECT_EQ(fw->getXMax(), rects[i].x1) << i;
    EXPECT_EQ(fw->getYMax(), rects[i].y1) << i;
  }
  Object ap;
  // Index 2 is the widget pointing at the number 42, as skipped entries take no index.
  EXPECT_FALSE(widgets.getWidget(2)->getAppearance(&ap)->isStream());
  ap.free();
  EXPECT_TRUE(widgets.getWidget(3)->getAppearance(&ap)->isStream());
  ap.free();

  Object none;
  // A null object stands for a page without annotations and must give an empty list.
  none.initNull();
  FormWidgets empty(&none);
  EXPECT_EQ(empty.getNumWidgets(), 0);
}

TEST(GfxXObject, InlineImageParameters) {
  // An empty call means the image must be refused with exactly one error. The two Decode cases
  // differ only in 1 against 1.0: the integer inverts the mask, the real does not.
  struct Case {
    std::string image, call;
  } cases[] = {
      {"BI /W 2 /H 2 /BPC 8 /CS /G ID " + std::string("\x01\x02\x03\x04", 4) + " EI",
       "drawImage 2x2 comps 1 bits 8 inline 1"},
      {"BI /W 3 /H 2 /BPC 8 /CS /RGB ID " + std::string(18, 'E') + "\nEI",
       "drawImage 3x2 comps 3 bits 8 inline 1"},
      {"BI /W 9 /H 3 /IM true /BPC 1 /D [1 0] ID 123456 EI", "drawImageMask 9x3 invert 1 inline 1"},
      {"BI /W 9 /H 3 /IM true /BPC 1 /D [1.0 0] ID 123456 EI",
       "drawImageMask 9x3 invert 0 inline 1"},
      {"BI /W 9 /H 3 /IM true /BPC 1 ID 123456 EI", "drawImageMask 9x3 invert 0 inline 1"},
      {"BI /H 2 /BPC 8 /CS /G ID abcd EI", ""},
  };
  for (const Case &c : cases) {
    PdfWriter w;
    // The z after the image shows that parsing resumes correctly: were the wrong number of image
    // bytes consumed, the text operators could be lost. It must appear even after a refused image.
    TestDoc doc(onePage(w, c.image + " BT /F1 10 Tf (z) Tj ET", ""));
    ASSERT_TRUE(doc->isOk());
    RecordingDev dev;
    // Created after the document is opened, so only errors from running the page are counted.
    ErrorCapture errors;
    runPage(doc.get(), &dev);
    std::vector<std::string> got = only(dev.log, {"drawImage", "drawChar"});
    std::vector<std::string> expect;
    if (!c.call.empty()) expect.push_back(c.call);
    expect.push_back("drawChar z 0,0");
    EXPECT_EQ(got, expect) << c.image;
    EXPECT_EQ(errors.count("Bad image parameters"), c.call.empty() ? 1 : 0) << errors.text();
  }
}

TEST(GfxXObject, ImageColourSpacesFromTheResources) {
  PdfWriter w;
  // An indexed space has one component per pixel, the index, so two pixels need just the two bytes
  // "ab" although the base space is RGB.
  int img =
      w.addStream("/Subtype /Image /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /Cs2", "ab");
  // Cs1 is looked up in the resources and leads to CMYK, hence four components and the four bytes
  // "wxyz" for one pixel.
  TestDoc doc(onePage(w, "BI /W 1 /H 1 /BPC 8 /CS /Cs1 ID wxyz EI /Im1 Do",
                      "/ColorSpace << /Cs1 /DeviceCMYK /Cs2 [/Indexed /DeviceRGB 1 <000000FFFFFF>] "
                      ">> /XObject << /Im1 " +
                          std::to_string(img) + " 0 R >>"));
  ASSERT_TRUE(doc->isOk());
  RecordingDev dev;
  runPage(doc.get(), &dev);
  std::vector<std::string> expect = {"drawImage 1x1 comps 4 bits 8 inline 1",
                                     "drawImage 2x1 comps 1 bits 8 inline 0"};
  EXPECT_EQ(only(dev.log, {"drawImage"}), expect);
}

} // namespace
