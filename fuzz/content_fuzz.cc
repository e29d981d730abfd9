// Arbitrary bytes as a page's content stream, run by the interpreter with the
// resources of a small fixed document: a font with widths, an Indexed and a
// Separation colour space. The first bytes also pick the device kind, the
// crop box and the rotation.
#include <string>
#include "document/Catalog.h"
#include "FuzzUtil.h"
#include "content/Gfx.h"
#include "content/GfxState.h"
#include "content/OutputDev.h"
#include "document/PDFDoc.h"
#include "document/Page.h"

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
  std::string samples("\x00\x00\x00\x00\xff\x80\x40\x20", 8);
  const std::string objs[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R >>",
      "<< /Font << /F1 5 0 R >> /ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <0000FF00FF00>] "
      "/CS2 [/Separation /S /DeviceCMYK 6 0 R] >> >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 66 /Widths " +
          widths + " >>",
      "<< /FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [2] /BitsPerSample 8 "
      "/Length 8 >>\nstream\n" +
          samples + "\nendstream",
  };
  std::string out = "%PDF-1.3\n";
  std::string xref = "xref\n0 7\n0000000000 65535 f \n";
  for (int i = 0; i < 6; ++i) {
    char entry[32];
    snprintf(entry, sizeof(entry), "%010d 00000 n \n", (int)out.size());
    xref += entry;
    out += std::to_string(i + 1) + " 0 obj\n" + objs[i] + "\nendobj\n";
  }
  std::string start = std::to_string(out.size());
  return out + xref + "trailer\n<< /Size 7 /Root 1 0 R >>\nstartxref\n" + start + "\n%%EOF\n";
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
