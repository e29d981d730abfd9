// Helpers for the content-interpreter tests; see GfxTestUtil.h.
#include "GfxTestUtil.h"
#include "support/Error.h"
#include "support/GString.h"
#include "content/GfxState.h"
#include <cstdarg>

// Builds PDF objects in single expressions and records an interpreter's drawing calls as lines of
// text. The mk functions nest: arrays, dictionaries and streams take over the objects passed to
// them, so only the outermost result is left to free. RecordingOutputDev appends one line per call
// to calls, in the order of arrival, through log or logf, and tests compare those lines or pick
// some with only. Values are read from the GfxState during the call, so a line shows the state as
// it was at that moment.
Object mkInt(int i) {
  Object o;
  o.initInt(i);
  return o;
}

Object mkReal(double r) {
  Object o;
  o.initReal(r);
  return o;
}

Object mkName(const char *name) {
  Object o;
  o.initName(name);
  return o;
}

// The length is passed along, so zero bytes inside s are kept.
Object mkStr(const std::string &s) {
  Object o;
  o.initString(new GString(s.data(), (int)s.size()));
  return o;
}

Object mkNull() {
  Object o;
  o.initNull();
  return o;
}

Object mkArr(std::initializer_list<Object> elems) {
  Object o;
  o.initArray();
  // The elements of an initializer_list are const, so each is copied into a local that arrayAdd
  // can take by non-const pointer. The array owns the contents from then on, and the caller must
  // not free the elements as well.
  for (Object e : elems)
    o.arrayAdd(&e);
  return o;
}

Object mkDict(std::initializer_list<std::pair<const char *, Object>> entries) {
  Object o;
  o.initDict();
  for (auto e : entries)
    o.dictAdd(copyString(e.first), &e.second);
  return o;
}

Object mkStream(Object dict, const std::string &data) {
  Object o;
  // dict is a by-value copy, and its contents pass to the stream; the caller's own Object must not
  // be freed afterwards.
  o.initStream(new MemStream(data, &dict));
  return o;
}

//------------------------------------------------------------------------
// RecordingOutputDev
//------------------------------------------------------------------------

std::vector<std::string> RecordingOutputDev::only(const std::string &name) const {
  std::vector<std::string> out;
  for (const std::string &c : calls) {
    // The name must be followed by a space or the end of the line, so "drawChar" matches "drawChar
    // 72 92 6 0 65" but not a "drawChar16" line.
    if (c.compare(0, name.size(), name) == 0 && (c.size() == name.size() || c[name.size()] == ' '))
      out.push_back(c);
  }
  return out;
}

// -0 prints as 0, so that expected lines need not care about signs of zero.
static double z(double v) { return v == 0 ? 0.0 : v; }

void RecordingOutputDev::logf(const char *fmt, ...) {
  // vsnprintf cuts a line at 511 characters. Lines of open length, such as paths and dash arrays,
  // are therefore built as strings and go to log.
  char buf[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(buf, sizeof(buf), fmt, args);
  va_end(args);
  calls.push_back(buf);
}

void RecordingOutputDev::setDefaultCTM(double *ctm) {
  OutputDev::setDefaultCTM(ctm);
  logf("setDefaultCTM %g %g %g %g %g %g", z(ctm[0]), z(ctm[1]), z(ctm[2]), z(ctm[3]), z(ctm[4]),
       z(ctm[5]));
}

void RecordingOutputDev::startPage(int pageNum, GfxState *) { logf("startPage %d", pageNum); }

void RecordingOutputDev::updateAll(GfxState *state) {
  // Logged before the base class runs, so any update calls it makes appear after this line.
  log("updateAll");
  OutputDev::updateAll(state);
}

// The six numbers before the arrow are the matrix passed in; those after it are the state's CTM at
// the time of the call.
void RecordingOutputDev::updateCTM(GfxState *state, double m11, double m12, double m21, double m22,
                                   double m31, double m32) {
  double *m = state->getCTM();
  logf("updateCTM %g %g %g %g %g %g -> %g %g %g %g %g %g", z(m11), z(m12), z(m21), z(m22), z(m31),
       z(m32), z(m[0]), z(m[1]), z(m[2]), z(m[3]), z(m[4]), z(m[5]));
}

// The dash lengths come first and the start phase follows a slash: lengths 3 and 2 with start 1
// give "updateLineDash 3 2 / 1", and an empty array with start 0 gives "updateLineDash / 0".
void RecordingOutputDev::updateLineDash(GfxState *state) {
  double *dash;
  int n;
  double start;
  state->getLineDash(&dash, &n, &start);
  std::string s = "updateLineDash";
  char buf[64];
  for (int i = 0; i < n; ++i) {
    snprintf(buf, sizeof(buf), " %g", dash[i]);
    s += buf;
  }
  snprintf(buf, sizeof(buf), " / %g", start);
  log(s + buf);
}

void RecordingOutputDev::updateFlatness(GfxState *state) {
  logf("updateFlatness %d", state->getFlatness());
}
void RecordingOutputDev::updateLineJoin(GfxState *state) {
  logf("updateLineJoin %d", state->getLineJoin());
}
void RecordingOutputDev::updateLineCap(GfxState *state) {
  logf("updateLineCap %d", state->getLineCap());
}
void RecordingOutputDev::updateMiterLimit(GfxState *state) {
  logf("updateMiterLimit %g", state->getMiterLimit());
}
void RecordingOutputDev::updateLineWidth(GfxState *state) {
  logf("updateLineWidth %g", state->getLineWidth());
}
void RecordingOutputDev::updateFillColor(GfxState *state) {
  GfxColor *c = state->getFillColor();
  logf("updateFillColor %g %g %g", c->getR(), c->getG(), c->getB());
}
void RecordingOutputDev::updateStrokeColor(GfxState *state) {
  GfxColor *c = state->getStrokeColor();
  logf("updateStrokeColor %g %g %g", c->getR(), c->getG(), c->getB());
}
// Only the size is logged, so two fonts of equal size give the same line.
void RecordingOutputDev::updateFont(GfxState *state) {
  logf("updateFont %g", state->getFontSize());
}
void RecordingOutputDev::updateTextMat(GfxState *state) {
  double *m = state->getTextMat();
  // These entries do not pass through z, so a negative zero prints as -0, unlike in updateCTM.
  logf("updateTextMat %g %g %g %g %g %g", m[0], m[1], m[2], m[3], m[4], m[5]);
}
void RecordingOutputDev::updateCharSpace(GfxState *state) {
  logf("updateCharSpace %g", state->getCharSpace());
}
void RecordingOutputDev::updateRender(GfxState *state) {
  logf("updateRender %d", state->getRender());
}
void RecordingOutputDev::updateRise(GfxState *state) { logf("updateRise %g", state->getRise()); }
void RecordingOutputDev::updateWordSpace(GfxState *state) {
  logf("updateWordSpace %g", state->getWordSpace());
}
void RecordingOutputDev::updateHorizScaling(GfxState *state) {
  logf("updateHorizScaling %g", state->getHorizScaling());
}
void RecordingOutputDev::updateTextPos(GfxState *state) {
  logf("updateTextPos %g %g", z(state->getCurX()), z(state->getCurY()));
}
void RecordingOutputDev::updateTextShift(GfxState *state, double shift) {
  logf("updateTextShift %g at %g %g", shift, z(state->getCurX()), z(state->getCurY()));
}

// Each subpath becomes a bracketed list of x,y points, and a closed one ends in "]c". An open line
// from 0,0 to 10,5 logs as "stroke [0,0 10,5]", and a path without subpaths leaves just the word.
void RecordingOutputDev::logPath(const char *what, GfxState *state) {
  GfxPath *path = state->getPath();
  std::string s = what;
  char buf[64];
  for (int i = 0; i < path->getNumSubpaths(); ++i) {
    GfxSubpath *sp = path->getSubpath(i);
    s += " [";
    for (int j = 0; j < sp->getNumPoints(); ++j) {
      snprintf(buf, sizeof(buf), "%s%g,%g", j ? " " : "", z(sp->getX(j)), z(sp->getY(j)));
      s += buf;
    }
    s += sp->isClosed() ? "]c" : "]";
  }
  log(s);
}

void RecordingOutputDev::beginString(GfxState *, GString *s) {
  // Built from the length, so zero bytes stay in the line; drawString prints with %s and stops at
  // the first one.
  log("beginString " + std::string(s->getCString(), s->getLength()));
}

void RecordingOutputDev::drawChar(GfxState *, double x, double y, double dx, double dy, Guchar c) {
  logf("drawChar %g %g %g %g %d", z(x), z(y), z(dx), z(dy), c);
}

void RecordingOutputDev::drawChar16(GfxState *, double x, double y, double dx, double dy,
                                    Guint code, int nBytes, int cid) {
  // The code is in hex, followed by its byte count and the decimal cid: code 0x1234 of two bytes
  // with cid 5 ends the line as "1234/2 5".
  logf("drawChar16 %g %g %g %g %x/%d %d", z(x), z(y), z(dx), z(dy), code, nBytes, cid);
}

void RecordingOutputDev::drawString(GfxState *state, GString *s) {
  logf("drawString %s at %g %g", s->getCString(), z(state->getCurX()), z(state->getCurY()));
}

void RecordingOutputDev::drawImageMask(GfxState *state, Stream *str, int width, int height,
                                       GBool invert, GBool inlineImg) {
  logf("drawImageMask %d %d %d %d", width, height, invert, inlineImg);
  // The base class still gets the stream, so recording does not change what happens to the image
  // data.
  OutputDev::drawImageMask(state, str, width, height, invert, inlineImg);
}

void RecordingOutputDev::drawImage(GfxState *state, Stream *str, int width, int height,
                                   GfxImageColorMap *colorMap, GBool inlineImg) {
  // colorMap is read here, so it must not be null; its component count and bits follow the image
  // size in the line.
  logf("drawImage %d %d %d %d %d", width, height, colorMap->getNumPixelComps(), colorMap->getBits(),
       inlineImg);
  OutputDev::drawImage(state, str, width, height, colorMap, inlineImg);
}
