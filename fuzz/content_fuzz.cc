// Arbitrary bytes as a page's content stream, run by the interpreter with the
// resources of a small fixed document: a font with widths, an Indexed and a
// Separation colour space, built by the tests' fixture writer. The first
// bytes also pick the device kind, the crop box and the rotation.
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

class FuzzDev : public OutputDev {
public:
  explicit FuzzDev(GBool drawCharsA) : drawChars(drawCharsA) {}
  GBool upsideDown() override { return gTrue; }
  GBool useDrawChar() override { return drawChars; }
  void drawChar(GfxState *state, double x, double y, double dx, double dy, Guchar c) override {
    sum += x + y + dx + dy + c + state->getTransformedFontSize();
  }
  GBool drawChars;
  double sum = 0;
};

std::string resourcesDocument() {
  std::string widths = "[250";
  for (int c = 33; c < 65; ++c)
    widths += " 0";
  widths += " 500 1000]";
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 "
                   "/LastChar 66 /Widths " +
                   widths + " >>");
  int tint = w.addStream("/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [2] "
                         "/BitsPerSample 8",
                         std::string("\x00\x00\x00\x00\xff\x80\x40\x20", 8));
  addDocument(w, {""},
              "<< /Font << /F1 " + std::to_string(font) +
                  " 0 R >> /ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <0000FF00FF00>] "
                  "/CS2 [/Separation /S /DeviceCMYK " +
                  std::to_string(tint) + " 0 R] >> >>");
  return w.build();
}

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
    if (!doc->isOk()) abort();
  }
  FILE *f = fuzzFile(data, size);
  if (!f) return 0;
  FuzzBytes pick = {data, size};
  int flags = pick.next();
  FuzzDev dev(flags & 1);
  Page *page = doc->getCatalog()->getPage(1);
  Gfx *gfx = new Gfx(&dev, 1, page->getResourceDict(), 72, 0, 0, 612, 792, (flags & 2) != 0, 10, 20,
                     300, 400, ((flags >> 2) & 3) * 90);
  Object dict, content;
  dict.initNull();
  content.initStream(new FileStream(f, 0, (int)size, &dict));
  gfx->display(&content);
  content.free();
  delete gfx;
  fclose(f);
  return 0;
}
