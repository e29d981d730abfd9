// Arbitrary bytes as a page's content stream, run by the interpreter with the
// resources of a small fixed document: a font with widths, two Type 0 fonts
// (a CMap stream with one- and two-byte codes, and vertical Identity-V with
// W2), an Indexed and a Separation colour space, built by the tests' fixture
// writer. The first bytes also pick the device kind, the crop box and the
// rotation.
#include <string>
#include "document/Catalog.h"
#include "FuzzUtil.h"
#include "content/Gfx.h"
#include "content/GfxState.h"
#include "content/OutputDev.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "PdfWriter.h"

namespace {

// Draws nothing. Both callbacks fold their arguments and the transformed font size into sum, so
// the values the interpreter computes are read.
class FuzzDev : public OutputDev {
public:
  explicit FuzzDev(GBool drawCharsA) : drawChars(drawCharsA) {}
  GBool upsideDown() override { return gTrue; }
  GBool useDrawChar() override { return drawChars; }
  void drawChar(GfxState *state, double x, double y, double dx, double dy, Guchar c) override {
    sum += x + y + dx + dy + c + state->getTransformedFontSize();
  }
  void drawChar16(GfxState *state, double x, double y, double dx, double dy, Guint code, int nBytes,
                  int cid) override {
    sum += x + y + dx + dy + code + nBytes + cid + state->getTransformedFontSize();
  }
  GBool drawChars;
  double sum = 0;
};

std::string resourcesDocument() {
  // One width for each code from 32 to 66: 250, then 32 zeros for 33 to 64, then 500 for 65 and
  // 1000 for 66. A change to the loop bounds must keep FirstChar and LastChar in step.
  std::string widths = "[250";
  for (int c = 33; c < 65; ++c)
    widths += " 0";
  widths += " 500 1000]";
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 "
                   "/LastChar 66 /Widths " +
                   widths + " >>");
  // Two samples of four 8-bit components make 8 bytes. The explicit length is needed because the
  // data starts with a zero byte, where a plain C string would end.
  int tint = w.addStream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [2] "
                         "/BitsPerSample 8",
                         std::string("\x00\x00\x00\x00\xff\x80\x40\x20", 8));
  int cmap = w.addStream("", "/90ms-RKSJ-H usecmap 2 begincodespacerange <00> <7f> <8000> <ffff> "
                             "endcodespacerange 1 begincidrange <8000> <80ff> 1 endcidrange");
  // W gives CIDs 1 and 2 the widths 500 and 600, and CIDs 34 to 40 the width 700. Through the CMap
  // above, code <8001> is CID 2 and so 600 wide.
  int cidFont =
      w.add("<< /Type /Font /Subtype /Type0 /BaseFont /C /Encoding " + std::to_string(cmap) +
            " 0 R /DescendantFonts [<< /CIDSystemInfo << /Registry (Adobe) /Ordering "
            "(Japan1) >> /W [1 [500 600] 34 40 700] >>] >>");
  int vertFont = w.add("<< /Type /Font /Subtype /Type0 /BaseFont /V /Encoding /Identity-V "
                       "/DescendantFonts [<< /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) "
                       ">> /W2 [1 [-500 250 880] 5 9 -900 400 800] >>] >>");
  addDocument(w, {""},
              "<< /Font << /F1 " + std::to_string(font) + " 0 R /F2 " + std::to_string(cidFont) +
                  " 0 R /F3 " + std::to_string(vertFont) +
                  " 0 R >> /ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <0000FF00FF00>] "
                  "/CS2 [/Separation /S /DeviceCMYK " +
                  std::to_string(tint) + " 0 R] >> >>");
  return w.build();
}

// Built by the first call and reused by later ones. docBytes has to live as long as doc, whose
// file reads straight from that buffer.
PDFDoc *doc;
std::string docBytes;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!doc) {
    docBytes = resourcesDocument();
    FILE *df = fuzzFile((const uint8_t *)docBytes.data(), docBytes.size());
    Object none;
    none.initNull();
    doc = new PDFDoc(new FileStream(df, 0, -1, &none), nullptr);
    // A failure here lies in the fixed document, not in the input, so it stops the run rather than
    // letting inputs pass untested.
    if (!doc->isOk()) abort();
  }
  FILE *f = fuzzFile(data, size);
  if (!f) return 0;
  FuzzBytes pick = {data, size};
  int flags = pick.next();
  FuzzDev dev(flags & 1);
  Page *page = doc->getCatalog()->getPage(1);
  // Bit 1 turns on the crop box, bits 2 and 3 the rotation: flags 0x0e gives the crop and 3 * 90 =
  // 270 degrees.
  Gfx *gfx = new Gfx(&dev, 1, page->getResourceDict(), 72, 0, 0, 612, 792, (flags & 2) != 0, 10, 20,
                     300, 400, ((flags >> 2) & 3) * 90);
  Object dict, content;
  dict.initNull();
  // The stream starts at offset 0, so the flags byte is also the first byte of the content.
  content.initStream(new FileStream(f, 0, (int)size, &dict));
  gfx->display(&content);
  content.free();
  delete gfx;
  fclose(f);
  return 0;
}
