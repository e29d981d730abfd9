// The graphics state of the content interpreter: transformations, colours and
// colour spaces, sampled functions, line and text parameters and the path under
// construction. The operator handlers of Gfx fill it from content streams; the
// output devices read it whenever they are told that something changed.
#ifndef GFXSTATE_H
#define GFXSTATE_H

#include <climits>
#include "support/gtypes.h"

class Object;
class Dict;
class Stream;
class GfxFont;

// Truncates toward zero; values beyond int (or NaN) go to the nearest edge
// instead of into an undefined conversion.
inline int truncToInt(double x) {
  if (x >= (double)INT_MAX) return INT_MAX;
  if (x <= (double)INT_MIN) return INT_MIN;
  if (x != x) return 0;
  return (int)x;
}

//------------------------------------------------------------------------
// colours
//------------------------------------------------------------------------

enum GfxColorMode { colorGray = 0, colorCMYK = 1, colorRGB = 2, colorLab = 3 };

struct LabParams {
  double whiteX, whiteY, whiteZ;
  double aMin, aMax, bMin, bMax;
};

// A colour reduced to red, green and blue, each kept in 0..1 by the setters.
class GfxColor {
public:
  GfxColor() : r(0), g(0), b(0) {}

  void setGray(double gray);
  void setCMYK(double c, double m, double y, double k);
  void setRGB(double r1, double g1, double b1);
  // The parameters travel with the call; the conversion assumes a unit white.
  void setLab(double L, double a, double bb, LabParams *params = nullptr);

  double getR() const { return r; }
  double getG() const { return g; }
  double getB() const { return b; }
  double getGray() const { return 0.299 * r + 0.587 * g + 0.114 * b; }

private:
  double r, g, b;
};

//------------------------------------------------------------------------
// Function: a sampled function (type 0) of at most one input and four outputs
//------------------------------------------------------------------------

class Function {
public:
  // Largest number of samples accepted; bigger tables are refused as damage.
  static const int maxSamples = 1 << 22;

  Function(Object *funcObj);
  Function(Function *func);
  ~Function();
  Function *copy() { return new Function(this); }

  GBool isOk() { return ok; }
  int getInputSize() { return m; }
  int getOutputSize() { return n; }
  void transform(double *in, double *out);

private:
  GBool readShape(Dict *dict, int *bitsPerSample);
  GBool readCoding(Dict *dict);
  void readSamples(Stream *str, int nSamples, int bitsPerSample);

  int m, n;
  double domain[1][2];
  double range[4][2];
  int sampleSize[1];
  double encode[1][2];
  double decode[4][2];
  double *samples;
  GBool ok;
};

//------------------------------------------------------------------------
// GfxColorSpace
//------------------------------------------------------------------------

class GfxColorSpace {
public:
  // Largest Indexed palette accepted (the format allows 256 entries; some
  // writers go beyond, so a generous margin is kept).
  static const int maxIndexHigh = 65535;

  GfxColorSpace(Object *colorSpace);
  GfxColorSpace(GfxColorMode mode1);
  // A space never changes once made: a copy is the same space, counted, and
  // saving a graphics state copies no palette or function. release() drops
  // one holder's count.
  GfxColorSpace *copy() {
    ++refs;
    return this;
  }
  void release();

  GBool isOk() { return ok; }
  GfxColorMode getMode() { return mode; }
  int getNumColorComps() { return numComps; }
  int getNumPixelComps() { return (indexed || sepFunc) ? 1 : numComps; }
  GBool isIndexed() { return indexed; }
  GBool isSeparation() { return sepFunc != nullptr; }
  int getIndexHigh() { return indexHigh; }
  // Row i of the palette, with i clamped to 0..indexHigh; null when not indexed.
  Guchar *getLookupVal(int i);
  LabParams *getLabParams() { return &labParams; }

  void getDefaultRanges(double *decodeLow, double *decodeRange, int maxPixel);
  void getColor(double *x, GfxColor *color);

  // For a space made on the stack or held once; release() otherwise.
  ~GfxColorSpace();

private:
  GBool setMode(Object *colorSpace);
  void initLabParams();
  void readLab(Object *arr);
  GBool readPalette(Object *obj);

  Function *sepFunc;
  GfxColorMode mode;
  GBool indexed;
  int numComps;
  int indexHigh;
  Guchar (*lookup)[4];
  LabParams labParams;
  GBool ok;
  int refs = 1; // holders: graphics states and image colour maps
};

//------------------------------------------------------------------------
// GfxImageColorMap
//------------------------------------------------------------------------

class GfxImageColorMap {
public:
  // Deepest sample accepted: the lookup holds 2^bits rows.
  static const int maxBits = 16;

  GfxImageColorMap(int bits1, Object *decode, GfxColorSpace *colorSpace1);
  ~GfxImageColorMap();

  GBool isOk() { return ok; }
  GfxColorSpace *getColorSpace() { return colorSpace; }
  int getNumPixelComps() { return numComps; }
  int getBits() { return bits; }
  double getDecodeLow(int i) { return decodeLow[i]; }
  double getDecodeHigh(int i) { return decodeLow[i] + decodeRange[i]; }
  // Sample values beyond the last row are read as the last row.
  void getColor(Guchar *x, GfxColor *color);

private:
  GfxColorSpace *colorSpace;
  int bits;
  int numComps;
  GBool indexed;
  GBool sep;
  GfxColorMode mode;
  void buildLookup();

  double (*lookup)[4]; // null until the first getColor
  int lookupRows;      // 0 when not ok
  double decodeLow[4];
  double decodeRange[4];
  GBool ok;
};

//------------------------------------------------------------------------
// paths
//------------------------------------------------------------------------

class GfxSubpath {
public:
  // Points beyond this are dropped: far above any real drawing, well below
  // sizes whose arrays would overflow.
  static const int maxPoints = 1 << 20;

  GfxSubpath(double x1, double y1);
  GfxSubpath(GfxSubpath *subpath);
  ~GfxSubpath();
  GfxSubpath *copy() { return new GfxSubpath(this); }

  int getNumPoints() { return n; }
  double getX(int i) { return x[i]; }
  double getY(int i) { return y[i]; }
  GBool getCurve(int i) { return curve[i]; }
  double getLastX() { return x[n - 1]; }
  double getLastY() { return y[n - 1]; }
  GBool isClosed() { return closed; }

  void lineTo(double x1, double y1);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void close();

  // Starts over at (x1, y1) in the storage it has.
  void restart(double x1, double y1);
  // Whether its storage is small enough to be kept for another subpath.
  GBool isSmall() { return size <= maxKeptPoints; }

private:
  static const int maxKeptPoints = 64;
  void grow();

  double *x, *y;
  GBool *curve;
  int n;
  int size;
  GBool closed;
};

class GfxPath {
public:
  // Subpaths beyond this are dropped, for the same reason.
  static const int maxSubpaths = 1 << 16;

  GfxPath();
  ~GfxPath();
  GfxPath *copy() { return new GfxPath(this); }

  GBool isCurPt() { return n > 0 || justMoved; }
  GBool isPath() { return n > 0; }
  int getNumSubpaths() { return n; }
  GfxSubpath *getSubpath(int i) { return subpaths[i]; }
  double getLastX() { return subpaths[n - 1]->getLastX(); }
  double getLastY() { return subpaths[n - 1]->getLastY(); }

  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void close();

  // Empties the path. A page's paths come and go by the thousand, mostly of
  // one or two short subpaths: a few of those are kept to be filled again
  // instead of being freed and made anew.
  void clear();
  // Empties from, a path about to go, and keeps its subpaths as this one's.
  void takeStorage(GfxPath *from);
  // Takes over the subpaths from keeps for reuse; its path stays as it is.
  void takeSpares(GfxPath *from);
  // Subpaths kept for reuse, each of at most 64 points' storage.
  static const int maxSpareSubpaths = 8;
  int getNumSpareSubpaths() { return numSpares; }

private:
  GfxPath(GfxPath *path);
  // Starts the subpath of a pending move-to; false when there is none to extend.
  GBool startSegment();
  // Keeps sub for reuse, or deletes it.
  void spare(GfxSubpath *sub);

  GBool justMoved;
  double firstX, firstY;
  GfxSubpath **subpaths; // null until the first subpath
  int n;
  int size;
  GfxSubpath *spares[maxSpareSubpaths];
  int numSpares;
};

//------------------------------------------------------------------------
// GfxState
//------------------------------------------------------------------------

class GfxState {
public:
  GfxState(int dpi, double px1a, double py1a, double px2a, double py2a, int rotate,
           GBool upsideDown);
  GfxState(GfxState *state);
  ~GfxState();
  GfxState *copy() { return new GfxState(this); }

  double *getCTM() { return ctm; }
  double getX1() { return px1; }
  double getY1() { return py1; }
  double getX2() { return px2; }
  double getY2() { return py2; }
  double getPageWidth() { return pageWidth; }
  double getPageHeight() { return pageHeight; }
  GfxColorSpace *getFillColorSpace() { return fillColorSpace; }
  GfxColorSpace *getStrokeColorSpace() { return strokeColorSpace; }
  GfxColor *getFillColor() { return &fillColor; }
  GfxColor *getStrokeColor() { return &strokeColor; }
  double getLineWidth() { return lineWidth; }
  void getLineDash(double **dash, int *length, double *start) {
    *dash = lineDash;
    *length = lineDashLength;
    *start = lineDashStart;
  }
  int getFlatness() { return flatness; }
  int getLineJoin() { return lineJoin; }
  int getLineCap() { return lineCap; }
  double getMiterLimit() { return miterLimit; }
  GfxFont *getFont() { return font; }
  double getFontSize() { return fontSize; }
  double *getTextMat() { return textMat; }
  double getCharSpace() { return charSpace; }
  double getWordSpace() { return wordSpace; }
  double getHorizScaling() { return horizScaling; }
  double getLeading() { return leading; }
  double getRise() { return rise; }
  int getRender() { return render; }
  GfxPath *getPath() { return path; }
  double getCurX() { return curX; }
  double getCurY() { return curY; }
  double getLineX() { return lineX; }
  double getLineY() { return lineY; }

  GBool isCurPt() { return path->isCurPt(); }
  GBool isPath() { return path->isPath(); }

  void transform(double x1, double y1, double *x2, double *y2) {
    *x2 = ctm[0] * x1 + ctm[2] * y1 + ctm[4];
    *y2 = ctm[1] * x1 + ctm[3] * y1 + ctm[5];
  }
  void transformDelta(double x1, double y1, double *x2, double *y2) {
    *x2 = ctm[0] * x1 + ctm[2] * y1;
    *y2 = ctm[1] * x1 + ctm[3] * y1;
  }
  void textTransform(double x1, double y1, double *x2, double *y2) {
    *x2 = textMat[0] * x1 + textMat[2] * y1 + textMat[4];
    *y2 = textMat[1] * x1 + textMat[3] * y1 + textMat[5];
  }
  void textTransformDelta(double x1, double y1, double *x2, double *y2) {
    *x2 = textMat[0] * x1 + textMat[2] * y1;
    *y2 = textMat[1] * x1 + textMat[3] * y1;
  }
  double transformWidth(double w);
  double getTransformedLineWidth() { return transformWidth(lineWidth); }
  double getTransformedFontSize();
  void getFontTransMat(double *m11, double *m12, double *m21, double *m22);

  void setCTM(double a, double b, double c, double d, double e, double f);
  void concatCTM(double a, double b, double c, double d, double e, double f);
  // Each takes the new space over and deletes the old one.
  void setFillColorSpace(GfxColorSpace *colorSpace);
  void setStrokeColorSpace(GfxColorSpace *colorSpace);
  void setFillGray(double gray) { fillColor.setGray(gray); }
  void setStrokeGray(double gray) { strokeColor.setGray(gray); }
  void setFillCMYK(double c, double m, double y, double k) { fillColor.setCMYK(c, m, y, k); }
  void setStrokeCMYK(double c, double m, double y, double k) { strokeColor.setCMYK(c, m, y, k); }
  void setFillRGB(double r, double g, double b) { fillColor.setRGB(r, g, b); }
  void setStrokeRGB(double r, double g, double b) { strokeColor.setRGB(r, g, b); }
  void setFillColor(double *x) { fillColorSpace->getColor(x, &fillColor); }
  void setStrokeColor(double *x) { strokeColorSpace->getColor(x, &strokeColor); }
  void setLineWidth(double width) { lineWidth = width; }
  // Takes dash over (a gmalloc block, or null with length 0).
  void setLineDash(double *dash, int length, double start);
  void setFlatness(int flatness1) { flatness = flatness1; }
  void setLineJoin(int lineJoin1) { lineJoin = lineJoin1; }
  void setLineCap(int lineCap1) { lineCap = lineCap1; }
  void setMiterLimit(double limit) { miterLimit = limit; }
  void setFont(GfxFont *font1, double fontSize1) {
    font = font1;
    fontSize = fontSize1;
  }
  void setTextMat(double a, double b, double c, double d, double e, double f) {
    textMat[0] = a;
    textMat[1] = b;
    textMat[2] = c;
    textMat[3] = d;
    textMat[4] = e;
    textMat[5] = f;
  }
  void setCharSpace(double space) { charSpace = space; }
  void setWordSpace(double space) { wordSpace = space; }
  // Takes a percentage.
  void setHorizScaling(double scale) { horizScaling = 0.01 * scale; }
  void setLeading(double leading1) { leading = leading1; }
  void setRise(double rise1) { rise = rise1; }
  void setRender(int render1) { render = render1; }

  void moveTo(double x, double y) {
    curX = x;
    curY = y;
    path->moveTo(x, y);
  }
  void lineTo(double x, double y) {
    curX = x;
    curY = y;
    path->lineTo(x, y);
  }
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    curX = x3;
    curY = y3;
    path->curveTo(x1, y1, x2, y2, x3, y3);
  }
  void closePath();
  void clearPath();

  void textMoveTo(double tx, double ty) {
    lineX = tx;
    lineY = ty;
    textTransform(tx, ty, &curX, &curY);
  }
  void textShift(double tx) {
    curX += textMat[0] * tx;
    curY += textMat[1] * tx;
  }
  void textShift(double tx, double ty) {
    curX += textMat[0] * tx + textMat[2] * ty;
    curY += textMat[1] * tx + textMat[3] * ty;
  }

  GfxState *save();
  GfxState *restore();
  GBool hasSaves() { return saved != nullptr; }

private:
  double ctm[6];
  double px1, py1, px2, py2;
  double pageWidth, pageHeight;

  GfxColorSpace *fillColorSpace;
  GfxColorSpace *strokeColorSpace;
  GfxColor fillColor;
  GfxColor strokeColor;

  double lineWidth;
  double *lineDash;
  int lineDashLength;
  double lineDashStart;
  int flatness;
  int lineJoin;
  int lineCap;
  double miterLimit;

  GfxFont *font;
  double fontSize;
  double textMat[6];
  double charSpace;
  double wordSpace;
  double horizScaling;
  double leading;
  double rise;
  int render;

  GfxPath *path;
  double curX, curY;
  double lineX, lineY;

  GfxState *saved;
};

#endif
