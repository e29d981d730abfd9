// The output device base: the do-nothing defaults that let a device override
// only what it uses, the page's default matrix with its inverse, and the
// image defaults that consume inline image data for the interpreter.
#include <climits>
#include "content/OutputDev.h"
#include "content/GfxState.h"
#include "stream/Stream.h"

OutputDev::OutputDev() {
  ctm[0] = ictm[0] = 1;
  ctm[1] = ictm[1] = 0;
  ctm[2] = ictm[2] = 0;
  ctm[3] = ictm[3] = 1;
  ctm[4] = ictm[4] = 0;
  ctm[5] = ictm[5] = 0;
}

OutputDev::~OutputDev() {}

void OutputDev::setDefaultCTM(double *ctm1) {
  for (int i = 0; i < 6; ++i)
    ctm[i] = ctm1[i];
  // A singular page matrix yields infinities; nothing downstream divides by them.
  double det = 1 / (ctm[0] * ctm[3] - ctm[1] * ctm[2]);
  ictm[0] = ctm[3] * det;
  ictm[1] = -ctm[1] * det;
  ictm[2] = -ctm[2] * det;
  ictm[3] = ctm[0] * det;
  ictm[4] = (ctm[2] * ctm[5] - ctm[3] * ctm[4]) * det;
  ictm[5] = (ctm[1] * ctm[4] - ctm[0] * ctm[5]) * det;
}

void OutputDev::startPage(int, GfxState *) {}
void OutputDev::setVisibleBox(double, double, double, double) {}
void OutputDev::endPage() {}
void OutputDev::dump() {}

void OutputDev::cvtDevToUser(int dx, int dy, double *ux, double *uy) {
  *ux = ictm[0] * dx + ictm[2] * dy + ictm[4];
  *uy = ictm[1] * dx + ictm[3] * dy + ictm[5];
}

// Rounds by adding 0.5 and truncating toward zero, so -1.7 becomes -1.
void OutputDev::cvtUserToDev(double ux, double uy, int *dx, int *dy) {
  *dx = truncToInt(ctm[0] * ux + ctm[2] * uy + ctm[4] + 0.5);
  *dy = truncToInt(ctm[1] * ux + ctm[3] * uy + ctm[5] + 0.5);
}

void OutputDev::drawLink(Link *, Catalog *) {}
void OutputDev::saveState(GfxState *) {}
void OutputDev::restoreState(GfxState *) {}

void OutputDev::updateAll(GfxState *state) {
  updateLineDash(state);
  updateFlatness(state);
  updateLineJoin(state);
  updateLineCap(state);
  updateMiterLimit(state);
  updateLineWidth(state);
  updateFillColor(state);
  updateStrokeColor(state);
  updateFont(state);
}

void OutputDev::updateCTM(GfxState *, double, double, double, double, double, double) {}
void OutputDev::updateLineDash(GfxState *) {}
void OutputDev::updateFlatness(GfxState *) {}
void OutputDev::updateLineJoin(GfxState *) {}
void OutputDev::updateLineCap(GfxState *) {}
void OutputDev::updateMiterLimit(GfxState *) {}
void OutputDev::updateLineWidth(GfxState *) {}
void OutputDev::updateFillColor(GfxState *) {}
void OutputDev::updateStrokeColor(GfxState *) {}
void OutputDev::updateFont(GfxState *) {}
void OutputDev::updateTextMat(GfxState *) {}
void OutputDev::updateCharSpace(GfxState *) {}
void OutputDev::updateRender(GfxState *) {}
void OutputDev::updateRise(GfxState *) {}
void OutputDev::updateWordSpace(GfxState *) {}
void OutputDev::updateHorizScaling(GfxState *) {}
void OutputDev::updateTextPos(GfxState *) {}
void OutputDev::updateTextShift(GfxState *, double) {}
void OutputDev::stroke(GfxState *) {}
void OutputDev::fill(GfxState *) {}
void OutputDev::eoFill(GfxState *) {}
void OutputDev::clip(GfxState *) {}
void OutputDev::eoClip(GfxState *) {}
void OutputDev::beginString(GfxState *, GString *) {}
void OutputDev::endString(GfxState *) {}
void OutputDev::drawChar(GfxState *, double, double, double, double, Guchar) {}
void OutputDev::drawChar16(GfxState *, double, double, double, double, Guint, int, int) {}
void OutputDev::beginActualText(GfxState *, const Unicode *, int) {}
void OutputDev::endActualText(GfxState *) {}
void OutputDev::drawString(GfxState *, GString *) {}
void OutputDev::drawString16(GfxState *, GString *) {}

// Reads and drops up to height rows of rowBits bits each. The sizes come from
// the image dictionary and may claim far more than the data holds, so the
// count is kept in 64 bits and the skip ends with the data.
static void skipImageData(Stream *str, long long width, long long bitsPerPixel, long long height) {
  if (width <= 0 || height <= 0 || bitsPerPixel <= 0) return;
  long long rowBytes = (width * bitsPerPixel + 7) / 8;
  // A product beyond 64 bits only means "to the end of the data".
  long long total = rowBytes > LLONG_MAX / height ? LLONG_MAX : rowBytes * height;
  str->reset();
  // The stream is dropped after the skip: its bytes are not needed, only the
  // input they are decoded from.
  str->discard(total);
}

void OutputDev::drawImageMask(GfxState *, Stream *str, int width, int height, GBool,
                              GBool inlineImg) {
  if (inlineImg) skipImageData(str, width, 1, height);
}

void OutputDev::drawImage(GfxState *, Stream *str, int width, int height,
                          GfxImageColorMap *colorMap, GBool inlineImg) {
  if (inlineImg) {
    long long bitsPerPixel = (long long)colorMap->getNumPixelComps() * colorMap->getBits();
    skipImageData(str, width, bitsPerPixel, height);
  }
}
