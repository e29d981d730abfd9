// The abstract receiver of what the content interpreter finds on a page:
// page start and end, state changes, painted paths, glyphs and images. A
// device overrides what it uses; every other operation does nothing. The base
// also keeps the page's default matrix for device/user conversions.
#ifndef OUTPUTDEV_H
#define OUTPUTDEV_H

#include "support/gtypes.h"

class GString;
class GfxState;
class GfxImageColorMap;
class Stream;
class Link;
class Catalog;

class OutputDev {
public:
  OutputDev();
  virtual ~OutputDev();

  // True when the device's y axis points down.
  virtual GBool upsideDown() = 0;
  // True when the device wants one call per glyph rather than per string.
  virtual GBool useDrawChar() = 0;

  // Stores the page's default matrix and its inverse.
  virtual void setDefaultCTM(double *ctm1);

  virtual void startPage(int pageNum, GfxState *state);
  // The part of the page a viewer shows, in default user space; given after
  // startPage and the default matrix.
  virtual void setVisibleBox(double x1, double y1, double x2, double y2);
  virtual void endPage();
  virtual void dump();

  virtual void cvtDevToUser(int dx, int dy, double *ux, double *uy);
  virtual void cvtUserToDev(double ux, double uy, int *dx, int *dy);

  virtual void drawLink(Link *link, Catalog *catalog);

  // saveState comes before the save, restoreState after the restore.
  virtual void saveState(GfxState *state);
  virtual void restoreState(GfxState *state);

  virtual void updateAll(GfxState *state);
  virtual void updateCTM(GfxState *state, double m11, double m12, double m21, double m22,
                         double m31, double m32);
  virtual void updateLineDash(GfxState *state);
  virtual void updateFlatness(GfxState *state);
  virtual void updateLineJoin(GfxState *state);
  virtual void updateLineCap(GfxState *state);
  virtual void updateMiterLimit(GfxState *state);
  virtual void updateLineWidth(GfxState *state);
  virtual void updateFillColor(GfxState *state);
  virtual void updateStrokeColor(GfxState *state);

  virtual void updateFont(GfxState *state);
  virtual void updateTextMat(GfxState *state);
  virtual void updateCharSpace(GfxState *state);
  virtual void updateRender(GfxState *state);
  virtual void updateRise(GfxState *state);
  virtual void updateWordSpace(GfxState *state);
  virtual void updateHorizScaling(GfxState *state);
  virtual void updateTextPos(GfxState *state);
  // shift is the TJ number itself, after the state has been moved.
  virtual void updateTextShift(GfxState *state, double shift);

  virtual void stroke(GfxState *state);
  virtual void fill(GfxState *state);
  virtual void eoFill(GfxState *state);

  virtual void clip(GfxState *state);
  virtual void eoClip(GfxState *state);

  virtual void beginString(GfxState *state, GString *s);
  virtual void endString(GfxState *state);
  virtual void drawChar(GfxState *state, double x, double y, double dx, double dy, Guchar c);
  // A glyph of a 16-bit font: its code of nBytes bytes and the code's CID.
  virtual void drawChar16(GfxState *state, double x, double y, double dx, double dy, Guint code,
                          int nBytes, int cid);
  virtual void drawString(GfxState *state, GString *s);
  // A marked-content section with a replacement text (len characters at u,
  // possibly none) for the glyphs drawn until its end.
  virtual void beginActualText(GfxState *state, const Unicode *u, int len);
  virtual void endActualText(GfxState *state);
  virtual void drawString16(GfxState *state, GString *s);

  // The defaults consume an inline image's data so that the content stream
  // can be parsed on behind it; they stop early when the data ends first.
  virtual void drawImageMask(GfxState *state, Stream *str, int width, int height, GBool invert,
                             GBool inlineImg);
  virtual void drawImage(GfxState *state, Stream *str, int width, int height,
                         GfxImageColorMap *colorMap, GBool inlineImg);

  double *getDefaultCTM() { return ctm; }

private:
  double ctm[6];
  double ictm[6];
};

#endif
