// Helpers for the content-interpreter tests: small builders for PDF objects
// and an output device that records what it is told.
#ifndef GFXTESTUTIL_H
#define GFXTESTUTIL_H

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include "syntax/Object.h"
#include "stream/Stream.h"
#include "SyntaxTestUtil.h"
#include "TestUtil.h" // MemStream
#include "content/OutputDev.h"
#include <vector>

// Builders; each returns an owned Object that the caller frees.
Object mkInt(int i);
Object mkReal(double r);
Object mkName(const char *name);
Object mkStr(const std::string &s);
Object mkNull();
Object mkArr(std::initializer_list<Object> elems);
Object mkDict(std::initializer_list<std::pair<const char *, Object>> entries);
// A stream object over `data` whose dictionary is `dict` (taken over).
Object mkStream(Object dict, const std::string &data);

// An output device that logs every call it receives as one line of text,
// numbers printed with %g: "drawChar 72 92 6 0 65", "clip 5" (points of the
// path), "updateFillColor 0 0 1" (r g b), "restoreState". Positions are the
// user-space values the interpreter passes.
class RecordingOutputDev : public OutputDev {
public:
  explicit RecordingOutputDev(GBool drawChars = gTrue) : drawChars(drawChars) {}

  std::vector<std::string> calls;
  // Only the calls whose first word is `name`.
  std::vector<std::string> only(const std::string &name) const;
  int count(const std::string &name) const { return (int)only(name).size(); }

  GBool upsideDown() override { return gTrue; }
  GBool useDrawChar() override { return drawChars; }
  void setDefaultCTM(double *ctm) override;
  void startPage(int pageNum, GfxState *state) override;
  void endPage() override { log("endPage"); }
  void dump() override { log("dump"); }
  void saveState(GfxState *) override { log("saveState"); }
  void restoreState(GfxState *) override { log("restoreState"); }
  void updateAll(GfxState *state) override;
  void updateCTM(GfxState *state, double m11, double m12, double m21, double m22, double m31,
                 double m32) override;
  void updateLineDash(GfxState *state) override;
  void updateFlatness(GfxState *state) override;
  void updateLineJoin(GfxState *state) override;
  void updateLineCap(GfxState *state) override;
  void updateMiterLimit(GfxState *state) override;
  void updateLineWidth(GfxState *state) override;
  void updateFillColor(GfxState *state) override;
  void updateStrokeColor(GfxState *state) override;
  void updateFont(GfxState *state) override;
  void updateTextMat(GfxState *state) override;
  void updateCharSpace(GfxState *state) override;
  void updateRender(GfxState *state) override;
  void updateRise(GfxState *state) override;
  void updateWordSpace(GfxState *state) override;
  void updateHorizScaling(GfxState *state) override;
  void updateTextPos(GfxState *state) override;
  void updateTextShift(GfxState *state, double shift) override;
  void stroke(GfxState *state) override { logPath("stroke", state); }
  void fill(GfxState *state) override { logPath("fill", state); }
  void eoFill(GfxState *state) override { logPath("eoFill", state); }
  void clip(GfxState *state) override { logPath("clip", state); }
  void eoClip(GfxState *state) override { logPath("eoClip", state); }
  void beginString(GfxState *state, GString *s) override;
  void endString(GfxState *) override { log("endString"); }
  void drawChar(GfxState *state, double x, double y, double dx, double dy, Guchar c) override;
  void drawChar16(GfxState *state, double x, double y, double dx, double dy, Guint code, int nBytes,
                  int cid) override;
  void drawString(GfxState *state, GString *s) override;
  void drawImageMask(GfxState *state, Stream *str, int width, int height, GBool invert,
                     GBool inlineImg) override;
  void drawImage(GfxState *state, Stream *str, int width, int height, GfxImageColorMap *colorMap,
                 GBool inlineImg) override;

  void log(const std::string &s) { calls.push_back(s); }
  void logf(const char *fmt, ...)
#ifdef __GNUC__
      __attribute__((format(printf, 2, 3)))
#endif
      ;

private:
  void logPath(const char *what, GfxState *state);
  GBool drawChars;
};

#endif
