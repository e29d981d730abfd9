// The graphics state and the paths that the path operators build. The content
// interpreter fills them; the output devices read them.
#include <cmath>
#include <cstring>
#include "support/gmem.h"
#include "content/GfxState.h"

// Definitions of the limits, for callers that take their address.
const int GfxSubpath::maxPoints;
const int GfxPath::maxSubpaths;
const int GfxPath::maxSpareSubpaths;

//------------------------------------------------------------------------
// paths
//------------------------------------------------------------------------

GfxSubpath::GfxSubpath(double x1, double y1) {
  size = 16;
  x = (double *)gmalloc(size * sizeof(double));
  y = (double *)gmalloc(size * sizeof(double));
  curve = (GBool *)gmalloc(size * sizeof(GBool));
  // A subpath holds at least its start point from here on, so n - 1 is a valid index for getLastX,
  // getLastY and close.
  n = 1;
  x[0] = x1;
  y[0] = y1;
  curve[0] = gFalse;
  closed = gFalse;
}

GfxSubpath::GfxSubpath(GfxSubpath *subpath) {
  size = subpath->size;
  n = subpath->n;
  x = (double *)gmalloc(size * sizeof(double));
  y = (double *)gmalloc(size * sizeof(double));
  curve = (GBool *)gmalloc(size * sizeof(GBool));
  memcpy(x, subpath->x, n * sizeof(double));
  memcpy(y, subpath->y, n * sizeof(double));
  memcpy(curve, subpath->curve, n * sizeof(GBool));
  closed = subpath->closed;
}

GfxSubpath::~GfxSubpath() {
  gfree(x);
  gfree(y);
  gfree(curve);
}

// Doubling keeps long paths linear; growing by a fixed step copied them
// quadratically.
void GfxSubpath::grow() {
  // From 16, doubling reaches at most 2^20, which is maxPoints, because lineTo and curveTo refuse
  // points beyond that.
  size *= 2;
  x = (double *)grealloc(x, size * sizeof(double));
  y = (double *)grealloc(y, size * sizeof(double));
  curve = (GBool *)grealloc(curve, size * sizeof(GBool));
}

void GfxSubpath::lineTo(double x1, double y1) {
  if (n >= maxPoints) return;
  if (n >= size) grow();
  x[n] = x1;
  y[n] = y1;
  curve[n] = gFalse;
  ++n;
}

void GfxSubpath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (n + 3 > maxPoints) return;
  // One doubling is enough: n is at most size and size is at least 16, so n + 3 is below 2 * size.
  if (size < n + 3) grow();
  x[n] = x1;
  y[n] = y1;
  x[n + 1] = x2;
  y[n + 1] = y2;
  x[n + 2] = x3;
  y[n + 2] = y3;
  // The flag marks the two control points; the end point is an ordinary point, from which the next
  // segment starts.
  curve[n] = curve[n + 1] = gTrue;
  curve[n + 2] = gFalse;
  n += 3;
}

void GfxSubpath::restart(double x1, double y1) {
  n = 1;
  x[0] = x1;
  y[0] = y1;
  curve[0] = gFalse;
  closed = gFalse;
}

void GfxSubpath::close() {
  if (x[n - 1] != x[0] || y[n - 1] != y[0]) lineTo(x[0], y[0]);
  closed = gTrue;
}

GfxPath::GfxPath() {
  justMoved = gFalse;
  firstX = firstY = 0;
  size = 0;
  n = 0;
  subpaths = nullptr;
  numSpares = 0;
}

GfxPath::GfxPath(GfxPath *path) {
  justMoved = path->justMoved;
  firstX = path->firstX;
  firstY = path->firstY;
  n = path->n;
  // An emptied path keeps its size and array, but its copy gets no array; size 0 then makes
  // startSegment allocate one.
  size = n > 0 ? path->size : 0;
  subpaths = n > 0 ? (GfxSubpath **)gmalloc(size * sizeof(GfxSubpath *)) : nullptr;
  for (int i = 0; i < n; ++i)
    subpaths[i] = path->subpaths[i]->copy();
  numSpares = 0;
}

GfxPath::~GfxPath() {
  for (int i = 0; i < n; ++i)
    delete subpaths[i];
  gfree(subpaths);
  for (int i = 0; i < numSpares; ++i)
    delete spares[i];
}

void GfxPath::spare(GfxSubpath *sub) {
  if (numSpares < maxSpareSubpaths && sub->isSmall())
    spares[numSpares++] = sub;
  else
    delete sub;
}

// The pointer array and its size stay for the next path; entries at n and beyond are stale and are
// overwritten before use.
void GfxPath::clear() {
  for (int i = 0; i < n; ++i)
    spare(subpaths[i]);
  n = 0;
  justMoved = gFalse;
  firstX = firstY = 0;
}

void GfxPath::takeStorage(GfxPath *from) {
  from->clear();
  takeSpares(from);
}

void GfxPath::takeSpares(GfxPath *from) {
  while (from->numSpares > 0)
    spare(from->spares[--from->numSpares]);
}

void GfxPath::moveTo(double x, double y) {
  // Only the point is noted. Two move-tos in a row leave the later one, and a move with no segment
  // after it adds no subpath.
  justMoved = gTrue;
  firstX = x;
  firstY = y;
}

GBool GfxPath::startSegment() {
  if (justMoved) {
    // At the limit justMoved stays set, so the segments after the refused move are dropped too
    // instead of being joined to the previous subpath.
    if (n >= maxSubpaths) return gFalse;
    if (n >= size) {
      size = size ? 2 * size : 16;
      subpaths = (GfxSubpath **)grealloc(subpaths, size * sizeof(GfxSubpath *));
    }
    if (numSpares > 0) {
      subpaths[n] = spares[--numSpares];
      subpaths[n]->restart(firstX, firstY);
    } else {
      subpaths[n] = new GfxSubpath(firstX, firstY);
    }
    ++n;
    justMoved = gFalse;
  }
  return n > 0;
}

void GfxPath::lineTo(double x, double y) {
  if (startSegment()) subpaths[n - 1]->lineTo(x, y);
}

void GfxPath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (startSegment()) subpaths[n - 1]->curveTo(x1, y1, x2, y2, x3, y3);
}

void GfxPath::close() {
  if (n > 0) subpaths[n - 1]->close();
}

//------------------------------------------------------------------------
// GfxState
//------------------------------------------------------------------------

GfxState::GfxState(int dpi, double px1a, double py1a, double px2a, double py2a, int rotate,
                   GBool upsideDown) {
  double k = dpi / 72.0;

  px1 = px1a;
  py1 = py1a;
  px2 = px2a;
  py2 = py2a;
  if (rotate == 90 || rotate == 270) {
    pageWidth = k * (py2 - py1);
    pageHeight = k * (px2 - px1);
  } else {
    pageWidth = k * (px2 - px1);
    pageHeight = k * (py2 - py1);
  }
  // Each matrix brings one corner of the page box to the device origin. At 144 dpi k is 2; a box 0
  // 0 612 792 without rotation and with upsideDown gets 2, 0, 0, -2, 0, 1584, which sends (0, 792)
  // to (0, 0). Angles other than 90, 180 and 270 count as 0.
  if (rotate == 90) {
    if (upsideDown)
      setCTM(0, k, k, 0, -k * py1, -k * px1);
    else
      setCTM(0, -k, k, 0, -k * py1, k * px2);
  } else if (rotate == 180) {
    if (upsideDown)
      setCTM(-k, 0, 0, k, k * px2, -k * py1);
    else
      setCTM(-k, 0, 0, -k, k * px2, k * py2);
  } else if (rotate == 270) {
    if (upsideDown)
      setCTM(0, -k, -k, 0, k * py2, k * px2);
    else
      setCTM(0, k, -k, 0, k * py2, -k * px1);
  } else {
    if (upsideDown)
      setCTM(k, 0, 0, -k, -k * px1, k * py2);
    else
      setCTM(k, 0, 0, k, -k * px1, -k * py1);
  }

  fillColorSpace = new GfxColorSpace(colorGray);
  strokeColorSpace = new GfxColorSpace(colorGray);
  fillColor.setGray(0);
  strokeColor.setGray(0);

  lineWidth = 1;
  lineDash = nullptr;
  lineDashLength = 0;
  lineDashStart = 0;
  flatness = 0;
  lineJoin = 0;
  lineCap = 0;
  miterLimit = 10;

  font = nullptr;
  fontSize = 0;
  setTextMat(1, 0, 0, 1, 0, 0);
  charSpace = 0;
  wordSpace = 0;
  horizScaling = 1;
  leading = 0;
  rise = 0;
  render = 0;

  path = new GfxPath();
  curX = curY = 0;
  lineX = lineY = 0;

  saved = nullptr;
}

GfxState::GfxState(GfxState *state) {
  *this = *state;
  // After the member-wise assignment both states point at the same objects, so each owned pointer
  // gets its own hold or copy below. font stays shared, as the destructor doesn't free it.
  if (fillColorSpace) fillColorSpace = state->fillColorSpace->copy();
  if (strokeColorSpace) strokeColorSpace = state->strokeColorSpace->copy();
  if (lineDashLength > 0) {
    lineDash = (double *)gmalloc(gmulSize(lineDashLength, (int)sizeof(double)));
    memcpy(lineDash, state->lineDash, lineDashLength * sizeof(double));
  } else {
    lineDash = nullptr;
  }
  path = state->path->copy();
  // Keeping the pointer would make two states delete the same save stack.
  saved = nullptr;
}

GfxState::~GfxState() {
  if (fillColorSpace) fillColorSpace->release();
  if (strokeColorSpace) strokeColorSpace->release();
  gfree(lineDash);
  delete path;
  // The save stack can be deep; unlink it level by level instead of recursing.
  GfxState *below = saved;
  while (below) {
    GfxState *next = below->saved;
    below->saved = nullptr;
    delete below;
    below = next;
  }
}

double GfxState::transformWidth(double w) {
  // Takes the length of the transformed vector (1, 1) over sqrt(2): a uniform scale s gives s * w,
  // while scales 2 and 4 give sqrt(10), about 3.16, times w.
  double x = ctm[0] + ctm[2];
  double y = ctm[1] + ctm[3];
  return w * sqrt(0.5 * (x * x + y * y));
}

// Follows the upright vector (0, fontSize) through both matrices without their offsets: size 12,
// an identity text matrix and a CTM scale of 2 give 24.
double GfxState::getTransformedFontSize() {
  double x1 = textMat[2] * fontSize;
  double y1 = textMat[3] * fontSize;
  double x2 = ctm[0] * x1 + ctm[2] * y1;
  double y2 = ctm[1] * x1 + ctm[3] * y1;
  return sqrt(x2 * x2 + y2 * y2);
}

void GfxState::getFontTransMat(double *m11, double *m12, double *m21, double *m22) {
  *m11 = (textMat[0] * ctm[0] + textMat[1] * ctm[2]) * fontSize;
  *m12 = (textMat[0] * ctm[1] + textMat[1] * ctm[3]) * fontSize;
  *m21 = (textMat[2] * ctm[0] + textMat[3] * ctm[2]) * fontSize;
  *m22 = (textMat[2] * ctm[1] + textMat[3] * ctm[3]) * fontSize;
}

void GfxState::setCTM(double a, double b, double c, double d, double e, double f) {
  ctm[0] = a;
  ctm[1] = b;
  ctm[2] = c;
  ctm[3] = d;
  ctm[4] = e;
  ctm[5] = f;
}

void GfxState::concatCTM(double a, double b, double c, double d, double e, double f) {
  // The new matrix acts before the old one. The first four entries are saved because they are
  // overwritten while still needed. With a scale of 2 in place, concatenating a shift by (10, 0)
  // adds 20 to ctm[4].
  double a1 = ctm[0], b1 = ctm[1], c1 = ctm[2], d1 = ctm[3];
  ctm[0] = a * a1 + b * c1;
  ctm[1] = a * b1 + b * d1;
  ctm[2] = c * a1 + d * c1;
  ctm[3] = c * b1 + d * d1;
  ctm[4] = e * a1 + f * c1 + ctm[4];
  ctm[5] = e * b1 + f * d1 + ctm[5];
}

// The state takes over the caller's hold, so a space held elsewhere is passed as copy(). fillColor
// keeps its value until it is set again.
void GfxState::setFillColorSpace(GfxColorSpace *colorSpace) {
  if (fillColorSpace) fillColorSpace->release();
  fillColorSpace = colorSpace;
}

void GfxState::setStrokeColorSpace(GfxColorSpace *colorSpace) {
  if (strokeColorSpace) strokeColorSpace->release();
  strokeColorSpace = colorSpace;
}

void GfxState::setLineDash(double *dash, int length, double start) {
  // dash must not be the array that getLineDash returned, for that one is freed here before dash
  // is stored.
  gfree(lineDash);
  lineDash = dash;
  lineDashLength = length;
  lineDashStart = start;
}

void GfxState::closePath() {
  path->close();
  if (path->isPath()) {
    curX = path->getLastX();
    curY = path->getLastY();
  }
}

void GfxState::clearPath() { path->clear(); }

GfxState *GfxState::save() {
  GfxState *newState = copy();
  // The saved state draws nothing until it is restored, when it gets them
  // back.
  newState->path->takeSpares(path);
  newState->saved = this;
  return newState;
}

GfxState *GfxState::restore() {
  if (!saved) return this;
  GfxState *oldState = saved;
  // Unlinking comes before the delete, since the destructor would otherwise take oldState down
  // with it. The caller must drop its old pointer and use the result; with nothing saved that is
  // this state itself.
  saved = nullptr;
  oldState->path->takeStorage(path);
  delete this;
  return oldState;
}
