// Graphics state, paths, colours, colour spaces, sampled functions and image
// colour maps, driven with objects built in memory.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "content/GfxState.h"
#include "GfxTestUtil.h"
#include "support/gmem.h"

namespace {

// Builds colour spaces, functions and image maps from small in-memory PDF objects and compares
// their results with values worked out by hand. Most tests free the source object straight after
// the constructor, so whatever is parsed must hold its own data from then on. Tests of usable
// objects assert isOk before they read any values. The groups build on each other: Separation
// spaces run their tint through a sampled Function, and image maps run pixels through a colour
// space. Since save and restore return the state to use next, those tests reassign their pointer
// on each call. The matrix helper compares entries by position.
void expectMatrix(const double *m, std::initializer_list<double> want) {
  int i = 0;
  for (double w : want) {
    EXPECT_DOUBLE_EQ(w, m[i]) << "entry " << i;
    ++i;
  }
}

// ---------------------------------------------------------------- matrices

TEST(GfxStateTest, InitialMatrixRotate0DeviceDown) {
  // At 72 dpi one point is one pixel, so only the vertical flip remains: user y 792 goes to 792 -
  // 792 = 0 and user y 0 goes to 792.
  GfxState st(72, 0, 0, 612, 792, 0, gTrue);
  expectMatrix(st.getCTM(), {1, 0, 0, -1, 0, 792});
  EXPECT_EQ(612, st.getPageWidth());
  EXPECT_EQ(792, st.getPageHeight());
}

TEST(GfxStateTest, InitialMatrixRotate90DeviceDown) {
  // The matrix swaps the axes: device x is user y and device y is user x. The corner (612, 792)
  // therefore lands on (792, 612), which is why the page width and height change places.
  GfxState st(72, 0, 0, 612, 792, 90, gTrue);
  expectMatrix(st.getCTM(), {0, 1, 1, 0, 0, 0});
  EXPECT_EQ(792, st.getPageWidth());
  EXPECT_EQ(612, st.getPageHeight());
}

TEST(GfxStateTest, UnlistedRotationTakesRotate0Rows) {
  // 45 is none of the four quarter turns, and it must still give a usable matrix and page size
  // rather than an error.
  GfxState st(72, 0, 0, 612, 792, 45, gTrue);
  expectMatrix(st.getCTM(), {1, 0, 0, -1, 0, 792});
}

// Every rotation maps the page box onto 0..pageWidth x 0..pageHeight, with the
// box's lower-left corner going where the rotation puts it.
TEST(GfxStateTest, EveryRotationMapsBoxOntoPage) {
  struct Case {
    int rotate;
    GBool down;
    double llx, lly; // device position of the box's lower-left corner
  };
  // Box (10, 20)-(110, 220) at 144 dpi: k = 2, width 200, height 400.
  const Case cases[] = {
      {0, gTrue, 0, 400},   {0, gFalse, 0, 0},       {90, gTrue, 0, 0},      {90, gFalse, 0, 200},
      {180, gTrue, 200, 0}, {180, gFalse, 200, 400}, {270, gTrue, 400, 200}, {270, gFalse, 400, 0},
  };
  // Both corners are checked because one alone could not tell a mirrored matrix from a correct
  // one. For rotate 90 with y up, the lower-left corner goes to (0, 200), so the upper-right one
  // must go to (400 - 0, 200 - 200) = (400, 0).
  for (const Case &c : cases) {
    GfxState st(144, 10, 20, 110, 220, c.rotate, c.down);
    double x, y;
    st.transform(10, 20, &x, &y);
    EXPECT_DOUBLE_EQ(c.llx, x) << c.rotate << " " << c.down;
    EXPECT_DOUBLE_EQ(c.lly, y) << c.rotate << " " << c.down;
    st.transform(110, 220, &x, &y);
    // A quarter turn exchanges the 200 and 400 pixel sides; a half turn does not.
    double w = (c.rotate == 90 || c.rotate == 270) ? 400 : 200;
    double h = (c.rotate == 90 || c.rotate == 270) ? 200 : 400;
    EXPECT_DOUBLE_EQ(w, st.getPageWidth());
    EXPECT_DOUBLE_EQ(h, st.getPageHeight());
    // The opposite corner lands on the opposite side of the page.
    EXPECT_DOUBLE_EQ(w - c.llx, x) << c.rotate << " " << c.down;
    EXPECT_DOUBLE_EQ(h - c.lly, y) << c.rotate << " " << c.down;
  }
}

TEST(GfxStateTest, ConcatPreMultiplies) {
  GfxState st(72, 0, 0, 612, 792, 0, gTrue);
  // The new matrix applies first and the old one second, so the translation passes through the
  // flip: 10 stays 10 and 20 becomes 792 - 20 = 772. The other order would scale the page height
  // as well and give 2 * 792 + 20 = 1604.
  st.concatCTM(2, 0, 0, 2, 10, 20);
  expectMatrix(st.getCTM(), {2, 0, 0, -2, 10, 772});
  st.concatCTM(0, 1, -1, 0, 5, 0);
  // New user (1, 0) -> (5 + 0, 0 + 1) in the old user space -> device.
  double x, y;
  st.transform(1, 0, &x, &y);
  EXPECT_DOUBLE_EQ(10 + 2 * 5, x);
  EXPECT_DOUBLE_EQ(772 - 2 * 1, y);
}

TEST(GfxStateTest, FontSizeAndFontMatrixFollowTextAndPageMatrices) {
  GfxState st(72, 0, 0, 612, 792, 0, gTrue);
  st.setFont(nullptr, 12);
  st.setTextMat(2, 0, 0, 3, 50, 60);
  st.setHorizScaling(50);
  st.setRise(7);
  // The size follows the vertical scale of the text matrix, 12 * 3 = 36. Neither the rise of 7 nor
  // the offsets 50 and 60 enter into it.
  EXPECT_DOUBLE_EQ(36, st.getTransformedFontSize());
  double m11, m12, m21, m22;
  st.getFontTransMat(&m11, &m12, &m21, &m22);
  // Across, 12 * 2 = 24; down, 12 * 3 = 36 with the sign turned by the page flip. Horizontal
  // scaling is left out, as it would have made this entry 12, so code placing glyphs has to apply
  // it separately.
  EXPECT_DOUBLE_EQ(24, m11);
  EXPECT_DOUBLE_EQ(0, m12);
  EXPECT_DOUBLE_EQ(0, m21);
  EXPECT_DOUBLE_EQ(-36, m22);
  // The setter takes a percentage and the getter returns a fraction: 50 becomes 0.5.
  EXPECT_DOUBLE_EQ(0.5, st.getHorizScaling());
  EXPECT_DOUBLE_EQ(std::sqrt(0.5 * 2), st.transformWidth(1));
}

TEST(GfxStateTest, TextShiftMovesCurrentPointButNotLineStart) {
  GfxState st(72, 0, 0, 612, 792, 0, gTrue);
  st.setTextMat(2, 0, 0, 2, 100, 200);
  st.textMoveTo(5, 6);
  // The move goes through the text matrix: 2 * 5 + 100 = 110 and 2 * 6 + 200 = 212.
  EXPECT_DOUBLE_EQ(110, st.getCurX());
  EXPECT_DOUBLE_EQ(212, st.getCurY());
  st.textShift(3);
  st.textShift(1, 1);
  // Shifts are given in text space and scaled by the matrix: 110 + 2 * 3 + 2 * 1 = 118 across and
  // 212 + 2 * 1 = 214 up. The line start stays at the unscaled (5, 6), so the next line is still
  // measured from there.
  EXPECT_DOUBLE_EQ(118, st.getCurX());
  EXPECT_DOUBLE_EQ(214, st.getCurY());
  EXPECT_DOUBLE_EQ(5, st.getLineX());
  EXPECT_DOUBLE_EQ(6, st.getLineY());
}

// ---------------------------------------------------------------- paths

TEST(GfxPathTest, SecondMoveReplacesPendingPoint) {
  GfxState st(72, 0, 0, 612, 792, 0, gTrue);
  st.moveTo(1, 2);
  // A move only records a pending point, and the first line after it creates the subpath. The
  // point (1, 2) is thus overwritten before it reaches one.
  st.moveTo(3, 4);
  st.lineTo(5, 6);
  GfxPath *p = st.getPath();
  ASSERT_EQ(1, p->getNumSubpaths());
  GfxSubpath *sp = p->getSubpath(0);
  ASSERT_EQ(2, sp->getNumPoints());
  EXPECT_EQ(3, sp->getX(0));
  EXPECT_EQ(4, sp->getY(0));
  EXPECT_EQ(5, sp->getX(1));
}

TEST(GfxPathTest, LoneMoveIsCurrentPointWithoutSubpath) {
  GfxState st(72, 0, 0, 612, 792, 0, gTrue);
  st.moveTo(1, 2);
  // The two queries differ here on purpose: there is a point to draw from, but nothing has been
  // drawn yet.
  EXPECT_TRUE(st.isCurPt());
  EXPECT_FALSE(st.isPath());
  EXPECT_EQ(0, st.getPath()->getNumSubpaths());
}

TEST(GfxPathTest, CloseAddsPointOnlyWhenEndsDiffer) {
  GfxPath p;
  p.moveTo(0, 0);
  p.lineTo(10, 0);
  p.lineTo(10, 10);
  // The last point (10, 10) is not the start (0, 0), so closing appends the start as a fourth
  // point.
  p.close();
  GfxSubpath *sp = p.getSubpath(0);
  ASSERT_EQ(4, sp->getNumPoints());
  EXPECT_EQ(0, sp->getX(3));
  EXPECT_EQ(0, sp->getY(3));
  EXPECT_TRUE(sp->isClosed());
  p.close(); // already closed and ends equal: nothing more
  EXPECT_EQ(4, sp->getNumPoints());

  GfxPath q;
  q.moveTo(0, 0);
  q.lineTo(5, 5);
  q.lineTo(0, 0);
  // The last line already came back to (0, 0), so closing leaves the three points as they are.
  q.close();
  EXPECT_EQ(3, q.getSubpath(0)->getNumPoints());
}

TEST(GfxPathTest, LineAfterCloseExtendsClosedSubpath) {
  GfxState st(72, 0, 0, 612, 792, 0, gTrue);
  st.moveTo(0, 0);
  st.lineTo(4, 0);
  st.closePath();
  EXPECT_EQ(0, st.getCurX());
  // Closing added (0, 0) as a third point and made it the current one. A line without a move
  // before it goes into the same subpath as point four; no new subpath is opened.
  st.lineTo(7, 7);
  ASSERT_EQ(1, st.getPath()->getNumSubpaths());
  EXPECT_EQ(4, st.getPath()->getSubpath(0)->getNumPoints());
  EXPECT_EQ(7, st.getPath()->getLastX());
}

TEST(GfxPathTest, CurveAddsTwoControlPointsAndAnEnd) {
  GfxPath p;
  p.moveTo(0, 0);
  p.curveTo(1, 1, 2, 2, 3, 3);
  GfxSubpath *sp = p.getSubpath(0);
  ASSERT_EQ(4, sp->getNumPoints());
  // The flag marks the two control points only. The start and the end of the curve are ordinary
  // points, so a reader that meets a set flag at index i takes i and i + 1 as controls and i + 2
  // as the end.
  EXPECT_FALSE(sp->getCurve(0));
  EXPECT_TRUE(sp->getCurve(1));
  EXPECT_TRUE(sp->getCurve(2));
  EXPECT_FALSE(sp->getCurve(3));
}

TEST(GfxPathTest, GrowsPastSixteenPointsAndSubpaths) {
  GfxPath p;
  // Each round makes 1 + 16 = 17 points with the move and lines, then 3 more with the curve, so 20
  // in all. Index 16 is the last line point, (s, 16), and shows that earlier points survive the
  // growth.
  for (int s = 0; s < 17; ++s) {
    p.moveTo(s, 0);
    for (int i = 1; i < 17; ++i)
      p.lineTo(s, i);
    p.curveTo(1, 2, 3, 4, 5, 6); // needs room for three more at 17 points
  }
  ASSERT_EQ(17, p.getNumSubpaths());
  for (int s = 0; s < 17; ++s) {
    GfxSubpath *sp = p.getSubpath(s);
    ASSERT_EQ(20, sp->getNumPoints());
    EXPECT_EQ(s, sp->getX(16));
    EXPECT_EQ(16, sp->getY(16));
    EXPECT_EQ(6, sp->getLastY());
  }
  // The copy is deleted while p still holds its points and is destroyed later, so the two must not
  // free the same storage.
  GfxPath *c = p.copy();
  EXPECT_EQ(17, c->getNumSubpaths());
  EXPECT_EQ(16, c->getSubpath(16)->getY(16));
  delete c;
}

TEST(GfxPathTest, PointsAndSubpathsStopAtLimits) {
  GfxPath p;
  p.moveTo(0, 0);
  // The move stores x = 0 and the lines then fill up to x = maxPoints - 1. Further lines are
  // dropped without an error, and so is the curve below, which leaves the last point unchanged.
  for (int i = 1; i < GfxSubpath::maxPoints + 10; ++i)
    p.lineTo(i, i);
  p.curveTo(1, 1, 2, 2, 3, 3);
  EXPECT_EQ(GfxSubpath::maxPoints, p.getSubpath(0)->getNumPoints());
  EXPECT_EQ(GfxSubpath::maxPoints - 1, p.getLastX());

  GfxPath q;
  // Subpaths beyond the limit are dropped in the same quiet way, each together with its line.
  for (int i = 0; i < GfxPath::maxSubpaths + 5; ++i) {
    q.moveTo(i, 0);
    q.lineTo(i, 1);
  }
  EXPECT_EQ(GfxPath::maxSubpaths, q.getNumSubpaths());
}

// A cleared path starts afresh whatever storage it kept: points, curve
// flags and closing come from the new path only.
TEST(GfxPathTest, ClearedPathKeepsFewSmallSubpathsAndStartsAfresh) {
  GfxPath p;
  // These twelve closed curves are small enough to be kept as spares. They leave set curve flags
  // and closed marks behind, which the reuse further down must not show.
  for (int s = 0; s < 12; ++s) {
    p.moveTo(s, -s);
    p.curveTo(1, 2, 3, 4, 5, 6);
    p.close();
  }
  p.moveTo(100, 0);
  for (int i = 1; i < 70; ++i) // grown past what is kept
    p.lineTo(100, i);
  p.clear();
  EXPECT_FALSE(p.isCurPt());
  EXPECT_EQ(0, p.getNumSubpaths());
  // The number of spares is capped by the constant even though more small subpaths were at hand.
  EXPECT_EQ(GfxPath::maxSpareSubpaths, p.getNumSpareSubpaths());
  p.lineTo(1, 1); // no current point after clearing
  EXPECT_EQ(0, p.getNumSubpaths());

  for (int s = 0; s < 10; ++s) {
    p.moveTo(7, s);
    p.lineTo(8, s);
  }
  // Ten new subpaths used up every spare, which holds only while maxSpareSubpaths is at most ten.
  // Raising the constant means raising the loop count here.
  EXPECT_EQ(0, p.getNumSpareSubpaths());
  ASSERT_EQ(10, p.getNumSubpaths());
  for (int s = 0; s < 10; ++s) {
    GfxSubpath *sp = p.getSubpath(s);
    ASSERT_EQ(2, sp->getNumPoints());
    EXPECT_EQ(7, sp->getX(0));
    EXPECT_EQ(s, sp->getY(0));
    EXPECT_EQ(8, sp->getLastX());
    EXPECT_FALSE(sp->getCurve(0));
    // Index 1 was a control point in the earlier curves, so a flag left over in reused storage
    // would show up here.
    EXPECT_FALSE(sp->getCurve(1));
    EXPECT_FALSE(sp->isClosed());
  }
}

// The path of a restored state takes over the storage of the one dropped,
// and keeps its own points.
TEST(GfxStateTest, RestoreHandsThePathStorageDown) {
  GfxState *st = new GfxState(72, 0, 0, 612, 792, 0, gTrue);
  st->moveTo(1, 1);
  st->lineTo(2, 2);
  st = st->save();
  st->clearPath();
  for (int s = 0; s < 3; ++s) {
    st->moveTo(s, s);
    st->lineTo(s, 9);
  }
  st = st->restore();
  // The three subpaths drawn after the save come down as spare storage only. The restored path
  // still counts one subpath, the line from (1, 1) to (2, 2).
  EXPECT_EQ(3, st->getPath()->getNumSpareSubpaths());
  ASSERT_EQ(1, st->getPath()->getNumSubpaths());
  EXPECT_EQ(2, st->getPath()->getSubpath(0)->getNumPoints());
  EXPECT_EQ(2, st->getPath()->getLastX());
  st->clearPath();
  st->moveTo(5, 5);
  st->lineTo(6, 6);
  // Clearing turned the path's own subpath into a fourth spare and the new line took one back: 3 +
  // 1 - 1 = 3.
  EXPECT_EQ(3, st->getPath()->getNumSpareSubpaths());
  EXPECT_EQ(6, st->getPath()->getLastY());

  // Saving lends the spare storage to the new state, and keeps the path.
  GfxState *below = st;
  st = st->save();
  EXPECT_EQ(0, below->getPath()->getNumSpareSubpaths());
  EXPECT_EQ(3, st->getPath()->getNumSpareSubpaths());
  ASSERT_EQ(1, st->getPath()->getNumSubpaths());
  EXPECT_EQ(6, st->getPath()->getLastY());
  st = st->restore();
  EXPECT_EQ(below, st);
  // The three lent spares return, and the dropped state's copy of the path adds its one subpath: 3
  // + 1 = 4.
  EXPECT_EQ(4, st->getPath()->getNumSpareSubpaths());
  ASSERT_EQ(1, st->getPath()->getNumSubpaths());
  EXPECT_EQ(5, st->getPath()->getSubpath(0)->getX(0));
  delete st;
}

TEST(GfxStateTest, SaveRestoreReturnsFirstStateWithItsPath) {
  GfxState *st = new GfxState(72, 0, 0, 612, 792, 0, gTrue);
  GfxState *first = st;
  st->moveTo(1, 1);
  st->lineTo(2, 2);
  // The array is handed to the state by setLineDash and is not freed by the test, so it has to be
  // heap memory and not a local array.
  double *dash = (double *)gmalloc(2 * sizeof(double));
  dash[0] = 3;
  dash[1] = 4;
  st->setLineDash(dash, 2, 1);
  // save returns the state to draw with from now on, and the old pointer stands for the saved one
  // below it. Keeping the old pointer in use would change the saved values.
  st = st->save();
  EXPECT_NE(first, st);
  EXPECT_TRUE(st->hasSaves());
  st->lineTo(3, 3);
  st->moveTo(9, 9);
  st->lineTo(8, 8);
  st->setLineWidth(5);
  st->setFillRGB(1, 0, 0);
  st = st->restore();
  EXPECT_EQ(first, st);
  EXPECT_FALSE(st->hasSaves());
  EXPECT_EQ(1, st->getPath()->getNumSubpaths());
  // The line to (3, 3) extended the saved state's copy of the path, so the first state still has
  // its two points.
  EXPECT_EQ(2, st->getPath()->getSubpath(0)->getNumPoints());
  EXPECT_EQ(1, st->getLineWidth());
  EXPECT_EQ(0, st->getFillColor()->getR());
  double *d;
  int len;
  double start;
  st->getLineDash(&d, &len, &start);
  ASSERT_EQ(2, len);
  EXPECT_EQ(4, d[1]);
  EXPECT_EQ(st, st->restore()); // nothing saved: no-op
  delete st;
}

TEST(GfxStateTest, CopyOwnsItsColourSpacesDashAndPath) {
  GfxState *st = new GfxState(72, 0, 0, 612, 792, 0, gTrue);
  // A high index of 0 means a palette of one entry, here the three bytes 0x10, 0x20, 0x30.
  Object obj = mkArr({mkName("Indexed"), mkName("RGB"), mkInt(0), mkStr("\x10\x20\x30")});
  st->setFillColorSpace(new GfxColorSpace(&obj));
  obj.free();
  double *dash = (double *)gmalloc(sizeof(double));
  dash[0] = 7;
  st->setLineDash(dash, 1, 0);
  st->moveTo(1, 2);
  st->lineTo(3, 4);
  st->setFont(nullptr, 9);
  GfxState *cp = st->copy();
  // Copying the copy and then deleting both the source and this second copy leaves cp between two
  // deletions. A part shared without proper ownership would be gone or freed twice.
  GfxState *cp2 = cp->copy();
  delete st; // the copies must not lose anything it held
  delete cp2;
  // A copy stands alone: it takes no saved states with it.
  EXPECT_FALSE(cp->hasSaves());
  EXPECT_TRUE(cp->getFillColorSpace()->isIndexed());
  EXPECT_EQ(0x20, cp->getFillColorSpace()->getLookupVal(0)[1]);
  double *d;
  int n;
  double start;
  cp->getLineDash(&d, &n, &start);
  ASSERT_EQ(1, n);
  EXPECT_EQ(7, d[0]);
  EXPECT_EQ(3, cp->getPath()->getLastX());
  EXPECT_EQ(9, cp->getFontSize());
  delete cp;
}

TEST(GfxStateTest, DeepSaveStackIsDeletedWithoutRecursion) {
  GfxState *st = new GfxState(72, 0, 0, 612, 792, 0, gTrue);
  // With 200000 states chained, a destructor calling itself for each saved state could exhaust the
  // call stack, so the chain has to be taken down in a loop.
  for (int i = 0; i < 200000; ++i)
    st = st->save();
  delete st;
}

TEST(GfxStateTest, ClearPathKeepsCurrentPoint) {
  GfxState st(72, 0, 0, 612, 792, 0, gTrue);
  st.moveTo(3, 4);
  st.lineTo(5, 6);
  st.clearPath();
  // Two current points are kept apart: the path loses its own, while the state still reports the
  // last position, (5, 6).
  EXPECT_FALSE(st.isCurPt());
  EXPECT_EQ(5, st.getCurX());
  EXPECT_EQ(6, st.getCurY());
}

// ---------------------------------------------------------------- colours

TEST(GfxColorTest, DeviceConversions) {
  GfxColor c;
  c.setCMYK(0, 0, 0, 0);
  EXPECT_EQ(1, c.getR());
  EXPECT_EQ(1, c.getG());
  EXPECT_EQ(1, c.getB());
  // Black is added to each ink and the sum is capped at 1: cyan gives 0.5 + 0.7 = 1.2, so red is
  // 0, while the other two give 1 - 0.7 = 0.3.
  c.setCMYK(0.5, 0, 0, 0.7);
  EXPECT_EQ(0, c.getR());
  EXPECT_NEAR(0.3, c.getG(), 1e-12);
  EXPECT_NEAR(0.3, c.getB(), 1e-12);
  c.setGray(1.5);
  EXPECT_EQ(1, c.getR());
  EXPECT_EQ(1, c.getB());
  c.setGray(-0.2);
  EXPECT_EQ(0, c.getG());
  c.setRGB(2, 0.25, -1);
  EXPECT_EQ(1, c.getR());
  EXPECT_EQ(0.25, c.getG());
  EXPECT_EQ(0, c.getB());
  // Clipping happens when the colour is set, so blue counts as 0 here and its term drops out:
  // 0.299 + 0.14675 = 0.44575.
  EXPECT_NEAR(0.299 + 0.587 * 0.25, c.getGray(), 1e-12);
}

TEST(GfxColorTest, LabWhite) {
  GfxColor c;
  c.setLab(100, 0, 0);
  // The result is not a neutral white: red is clipped while green and blue stay below 1. The tight
  // tolerance on those two pins the conversion constants.
  EXPECT_EQ(1, c.getR()); // 1.2048 clipped
  EXPECT_NEAR(0.948292, c.getG(), 1e-6);
  EXPECT_NEAR(0.908916, c.getB(), 1e-6);
  c.setLab(0, 0, 0); // below 6/29: the linear part of the inverse
  EXPECT_NEAR(0, c.getG(), 1e-12);
}

// One row of the table below: how to build the space, the mode and component count it must report,
// and one input colour with the RGB expected from it. One count serves for both pixel and colour
// components, so Indexed and Separation spaces cannot be listed here. Building through a function
// gives each row a fresh object to free.
struct FamilyCase {
  const char *what;
  Object (*make)();
  GfxColorMode mode;
  int comps;
  double x[4];
  double r, g, b;
};

TEST(GfxColorSpaceTest, FamiliesAndTheirConversions) {
  const FamilyCase cases[] = {
      {"DeviceGray", [] { return mkName("DeviceGray"); }, colorGray, 1, {0.25}, 0.25, 0.25, 0.25},
      {"G", [] { return mkName("G"); }, colorGray, 1, {1}, 1, 1, 1},
      {"RGB", [] { return mkName("RGB"); }, colorRGB, 3, {1, 0.5, 0}, 1, 0.5, 0},
      {"DeviceCMYK", [] { return mkName("DeviceCMYK"); }, colorCMYK, 4, {0, 1, 0, 0}, 1, 0, 1},
      {"CMYK", [] { return mkName("CMYK"); }, colorCMYK, 4, {0, 0, 0, 1}, 0, 0, 0},
      {"CalGray",
       [] {
         // An empty dictionary is enough, and the value passes straight through as in DeviceGray:
         // 0.5 stays 0.5.
         return mkArr({mkName("CalGray"), mkDict({})});
       },
       colorGray,
       1,
       {0.5},
       0.5,
       0.5,
       0.5},
      {"CalRGB",
       [] {
         return mkArr({mkName("CalRGB"), mkDict({})});
       },
       colorRGB,
       3,
       {0, 0, 1},
       0,
       0,
       1},
      {"CalCMYK", [] { return mkArr({mkName("CalCMYK")}); }, colorCMYK, 4, {1, 0, 0, 0}, 0, 1, 1},
      {"Lab",
       [] {
         // Without any entries the defaults apply, and the result is the same as from setLab(100,
         // 0, 0).
         return mkArr({mkName("Lab"), mkDict({})});
       },
       colorLab,
       3,
       {100, 0, 0},
       1,
       0.948292,
       0.908916},
      {"Pattern over RGB",
       [] {
         // With an underlying space, Pattern answers as that space. The bare name Pattern has
         // nothing to fall back on and is refused in the next test.
         return mkArr({mkName("Pattern"), mkName("DeviceRGB")});
       },
       colorRGB,
       3,
       {0, 1, 0},
       0,
       1,
       0},
      {"ICCBased N 3",
       [] {
         // The profile data is empty: N alone chooses the device family, 3 for RGB, 4 for CMYK and
         // 1 for gray.
         return mkArr({mkName("ICCBased"), mkStream(mkDict({{"N", mkInt(3)}}), "")});
       },
       colorRGB,
       3,
       {0.1, 0.2, 0.3},
       0.1,
       0.2,
       0.3},
      {"ICCBased N 4",
       [] {
         return mkArr({mkName("ICCBased"), mkStream(mkDict({{"N", mkInt(4)}}), "")});
       },
       colorCMYK,
       4,
       {0, 0, 0, 0},
       1,
       1,
       1},
      {"ICCBased N 1",
       [] {
         return mkArr({mkName("ICCBased"), mkStream(mkDict({{"N", mkInt(1)}}), "")});
       },
       colorGray,
       1,
       {0.5},
       0.5,
       0.5,
       0.5},
      {"ICCBased Alternate",
       [] {
         // Alternate wins over N: the space is gray with one component although N says 3.
         return mkArr({mkName("ICCBased"),
                       mkStream(mkDict({{"N", mkInt(3)}, {"Alternate", mkName("G")}}), "")});
       },
       colorGray,
       1,
       {0.75},
       0.75,
       0.75,
       0.75},
  };
  for (const FamilyCase &c : cases) {
    Object obj = c.make();
    GfxColorSpace cs(&obj);
    obj.free();
    ASSERT_TRUE(cs.isOk()) << c.what;
    EXPECT_EQ(c.mode, cs.getMode()) << c.what;
    EXPECT_EQ(c.comps, cs.getNumColorComps()) << c.what;
    EXPECT_EQ(c.comps, cs.getNumPixelComps()) << c.what;
    EXPECT_FALSE(cs.isIndexed());
    // Spaces without a palette answer a lookup with null, so callers check isIndexed or the
    // pointer first.
    EXPECT_EQ(nullptr, cs.getLookupVal(0));
    double x[4] = {c.x[0], c.x[1], c.x[2], c.x[3]};
    GfxColor color;
    cs.getColor(x, &color);
    EXPECT_NEAR(c.r, color.getR(), 1e-6) << c.what;
    EXPECT_NEAR(c.g, color.getG(), 1e-6) << c.what;
    EXPECT_NEAR(c.b, color.getB(), 1e-6) << c.what;
  }
}

TEST(GfxColorSpaceTest, UnusableSpacesAreNotOk) {
  Object (*const makers[])() = {
      [] { return mkName("Pattern"); },
      [] { return mkName("Spot"); },
      [] { return mkInt(3); },
      [] { return mkArr({}); },
      [] { return mkArr({mkName("DeviceRGB")}); },
      [] { return mkArr({mkName("ICCBased")}); }, // element 1 missing
      [] {
        // With neither N nor Alternate there is nothing to choose a family by.
        return mkArr({mkName("ICCBased"), mkStream(mkDict({}), "")});
      },
      [] {
        return mkArr({mkName("Separation"), mkName("Spot")});
      }, // alternate missing
      [] {
        return mkArr({mkName("Indexed"), mkName("DeviceRGB")});
      },
      [] {
        return mkArr({mkName("Indexed"), mkName("DeviceRGB"), mkInt(0)});
      },
      [] {
        // The high index must be an integer object; a real is refused even when its value is
        // whole. The short string is not the cause, since missing palette bytes in a string are
        // tolerated.
        return mkArr({mkName("Indexed"), mkName("DeviceRGB"), mkReal(1), mkStr("abc")});
      },
      [] {
        return mkArr({mkName("Indexed"), mkName("DeviceRGB"), mkInt(-1), mkStr("")});
      },
      [] {
        // An ICCBased space is usable by itself but not as the base of an Indexed one. The index 0
        // and the three bytes would otherwise make a complete palette.
        return mkArr({mkName("Indexed"),
                      mkArr({mkName("ICCBased"), mkStream(mkDict({{"N", mkInt(3)}}), "")}),
                      mkInt(0), mkStr("abc")});
      },
      [] {
        return mkArr(
            {mkName("I"), mkName("RGB"), mkInt(GfxColorSpace::maxIndexHigh + 1), mkStr("")});
      },
      // A palette stream that ends before the last byte.
      [] {
        // High index 1 over RGB needs 2 * 3 = 6 bytes and the stream has 5. Unlike a short string,
        // a short stream is an error.
        return mkArr(
            {mkName("Indexed"), mkName("DeviceRGB"), mkInt(1), mkStream(mkDict({}), "abcde")});
      },
  };
  int i = 0;
  for (auto make : makers) {
    Object obj = make();
    GfxColorSpace cs(&obj);
    obj.free();
    EXPECT_FALSE(cs.isOk()) << "case " << i;
    ++i;
  }
}

TEST(GfxColorSpaceTest, IndexedRoundsAndClampsIntoPalette) {
  // The length is given because the data starts with a zero byte, at which a plain C string would
  // end.
  std::string pal("\x00\x00\x00\x10\x20\x30\xff\x80\x00", 9);
  Object obj = mkArr({mkName("Indexed"), mkName("DeviceRGB"), mkInt(2), mkStr(pal)});
  GfxColorSpace cs(&obj);
  obj.free();
  ASSERT_TRUE(cs.isOk());
  EXPECT_EQ(1, cs.getNumPixelComps());
  EXPECT_EQ(3, cs.getNumColorComps());
  EXPECT_EQ(2, cs.getIndexHigh());
  // The index is rounded, then held within 0..2: 1.4 reads entry 1, 1.5 entry 2, -3 entry 0 and 7
  // entry 2. NaN reads entry 0. A value like 1e300 has to be limited before it becomes an int,
  // because that conversion is undefined out of range.
  struct {
    double index, r, g, b;
  } cases[] = {
      {1.4, 0x10, 0x20, 0x30}, {1.5, 0xff, 0x80, 0}, {-3, 0, 0, 0},
      {7, 0xff, 0x80, 0},      {NAN, 0, 0, 0},       {1e300, 0xff, 0x80, 0},
  };
  for (auto &c : cases) {
    double x[4] = {c.index, 0, 0, 0};
    GfxColor color;
    cs.getColor(x, &color);
    EXPECT_DOUBLE_EQ(c.r / 255, color.getR()) << c.index;
    EXPECT_DOUBLE_EQ(c.g / 255, color.getG()) << c.index;
    EXPECT_DOUBLE_EQ(c.b / 255, color.getB()) << c.index;
  }
  GfxColorSpace *cp = cs.copy();
  EXPECT_EQ(0x80, cp->getLookupVal(2)[1]);
  // The direct lookup is clamped too: 99 reads the last entry, 2.
  EXPECT_EQ(0xff, cp->getLookupVal(99)[0]);
  cp->release(); // the space lives on with its first holder
  EXPECT_EQ(0x80, cs.getLookupVal(2)[1]);
}

TEST(GfxColorSpaceTest, IndexedShortPaletteStringReadsMissingBytesAsZero) {
  // High index 3 over RGB calls for 4 * 3 = 12 bytes and only 4 are given. The fourth, 0x44, is
  // the first byte of entry 1, and the rest of the palette is zero.
  Object obj = mkArr({mkName("Indexed"), mkName("DeviceRGB"), mkInt(3), mkStr("\x11\x22\x33\x44")});
  GfxColorSpace cs(&obj);
  obj.free();
  ASSERT_TRUE(cs.isOk());
  EXPECT_EQ(0x11, cs.getLookupVal(0)[0]);
  EXPECT_EQ(0x44, cs.getLookupVal(1)[0]);
  EXPECT_EQ(0, cs.getLookupVal(1)[1]);
  EXPECT_EQ(0, cs.getLookupVal(3)[2]);
}

TEST(GfxColorSpaceTest, IndexedPaletteFromStreamOverGray) {
  Object obj = mkArr(
      {mkName("Indexed"), mkName("G"), mkInt(1), mkStream(mkDict({}), std::string("\x00\xff", 2))});
  GfxColorSpace cs(&obj);
  obj.free();
  ASSERT_TRUE(cs.isOk());
  double x[4] = {1, 0, 0, 0};
  GfxColor c;
  cs.getColor(x, &c);
  EXPECT_EQ(1, c.getG());
  double low[4], range[4];
  // For an Indexed space the default range is the largest pixel value, not the high index of 1, so
  // a decoded pixel is the palette index itself.
  cs.getDefaultRanges(low, range, 255);
  EXPECT_EQ(0, low[0]);
  EXPECT_EQ(255, range[0]);
}

TEST(GfxColorSpaceTest, LabParametersAndDefaultRanges) {
  Object obj = mkArr(
      {mkName("Lab"), mkDict({{"WhitePoint", mkArr({mkReal(0.9), mkInt(1), mkName("x")})},
                              {"Range", mkArr({mkInt(-50), mkInt(50), mkInt(-20), mkInt(30)})}})});
  GfxColorSpace cs(&obj);
  obj.free();
  ASSERT_TRUE(cs.isOk());
  LabParams *p = cs.getLabParams();
  EXPECT_EQ(0.9, p->whiteX);
  EXPECT_EQ(1.089, p->whiteZ); // non-numeric element keeps the default
  // The second array holds the width of each range, not its upper end: a runs from -50 to 50, so
  // 100, and b from -20 to 30, so 50.
  double low[4], range[4];
  cs.getDefaultRanges(low, range, 255);
  EXPECT_EQ(0, low[0]);
  EXPECT_EQ(100, range[0]);
  EXPECT_EQ(-50, low[1]);
  EXPECT_EQ(100, range[1]);
  EXPECT_EQ(-20, low[2]);
  EXPECT_EQ(50, range[2]);

  // A Range of the wrong length is ignored altogether.
  Object obj2 = mkArr({mkName("Lab"), mkDict({{"Range", mkArr({mkInt(0), mkInt(1)})}})});
  GfxColorSpace cs2(&obj2);
  obj2.free();
  EXPECT_EQ(-100, cs2.getLabParams()->aMin);
}

// ---------------------------------------------------------------- functions

Object sampledFunction(std::initializer_list<std::pair<const char *, Object>> extra,
                       const std::string &data) {
  // The type is fixed at 0 and all other entries come from the caller. Nothing is filled in for
  // what is left out, which the failure cases depend on.
  Object dict = mkDict({{"FunctionType", mkInt(0)}});
  for (auto e : extra)
    dict.dictAdd(copyString(e.first), &e.second);
  return mkStream(dict, data);
}

// Two samples, 0 and 255, over the domain 0..1 make the identity function, so a test can read the
// expected output straight off its input. The image map test uses it as a tint function.
Object rampFunction() {
  return sampledFunction({{"Domain", mkArr({mkInt(0), mkInt(1)})},
                          {"Range", mkArr({mkInt(0), mkInt(1)})},
                          {"Size", mkArr({mkInt(2)})},
                          {"BitsPerSample", mkInt(8)}},
                         std::string("\x00\xff", 2));
}

TEST(FunctionTest, SampledRampInterpolates) {
  Object obj = rampFunction();
  Function f(&obj);
  obj.free();
  ASSERT_TRUE(f.isOk());
  EXPECT_EQ(1, f.getInputSize());
  EXPECT_EQ(1, f.getOutputSize());
  // 0.25 lies a quarter of the way between the samples: 0.75 * 0 + 0.25 * 1. Inputs outside the
  // domain are moved to its nearer end, and NaN reads as the lower end.
  struct {
    double in, out;
  } cases[] = {{0.25, 0.25}, {0, 0}, {1, 1}, {-5, 0}, {7, 1}, {NAN, 0}};
  for (auto &c : cases) {
    double in[1] = {c.in}, out[4];
    f.transform(in, out);
    EXPECT_DOUBLE_EQ(c.out, out[0]) << c.in;
  }
  Function *cp = f.copy();
  double in[1] = {0.5}, out[4];
  cp->transform(in, out);
  EXPECT_NEAR(0.5, out[0], 1e-12);
  delete cp;
}

TEST(FunctionTest, SampleWidthsAndOutputOrder) {
  struct Case {
    int bits;
    std::string data;
    double first, second; // outputs 0 and 1 at input 0
  };
  // Samples are packed from the high bit down, and the outputs for one input stand side by side.
  // With 12 bits, ff f8 00 splits into fff and 800, giving 4095 / 4095 and 2048 / 4095; with 1
  // bit, 0x40 starts with 0 and then 1. The 32-bit row needs unsigned arithmetic, as its first
  // sample is 4294967295.
  const Case cases[] = {
      {16, std::string("\xff\xff\x80\x00\x00\x00\x00\x00", 8), 1, 32768.0 / 65535},
      {32, std::string("\xff\xff\xff\xff\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00", 16), 1,
       1.0 / 4294967295.0},
      {4, std::string("\xf8\x00", 2), 1, 8.0 / 15},
      {1, std::string("\x40", 1), 0, 1},
      {12, std::string("\xff\xf8\x00\x00\x00\x00", 6), 1, 2048.0 / 4095},
  };
  for (const Case &c : cases) {
    Object obj = sampledFunction({{"Domain", mkArr({mkInt(0), mkInt(1)})},
                                  {"Range", mkArr({mkInt(0), mkInt(1), mkInt(0), mkInt(1)})},
                                  {"Size", mkArr({mkInt(2)})},
                                  {"BitsPerSample", mkInt(c.bits)}},
                                 c.data);
    Function f(&obj);
    obj.free();
    ASSERT_TRUE(f.isOk()) << c.bits;
    double in[1] = {0}, out[4];
    f.transform(in, out);
    EXPECT_NEAR(c.first, out[0], 1e-12) << c.bits;
    EXPECT_NEAR(c.second, out[1], 1e-12) << c.bits;
  }
}

TEST(FunctionTest, EncodeDecodeAndDegenerateDomains) {
  // Encode maps the domain onto the samples backwards; Decode stretches them.
  Object obj = sampledFunction({{"Domain", mkArr({mkInt(0), mkInt(10)})},
                                {"Range", mkArr({mkInt(0), mkInt(100)})},
                                {"Size", mkArr({mkInt(3)})},
                                {"Encode", mkArr({mkInt(2), mkInt(0)})},
                                {"Decode", mkArr({mkInt(0), mkInt(50)})},
                                {"BitsPerSample", mkInt(8)}},
                               std::string("\x00\x80\xff", 3));
  Function f(&obj);
  obj.free();
  ASSERT_TRUE(f.isOk());
  double in[1] = {0}, out[4];
  // Encode sends input 0 to sample 2, which is 0xff, and Decode turns that full value into 50.
  // Without Decode the Range would have made it 100.
  f.transform(in, out);
  EXPECT_DOUBLE_EQ(50, out[0]);

  // Zero-width domain: every input reads the sample at the encoding's start.
  Object z = sampledFunction({{"Domain", mkArr({mkInt(1), mkInt(1)})},
                              {"Range", mkArr({mkInt(0), mkInt(1)})},
                              {"Size", mkArr({mkInt(2)})},
                              {"BitsPerSample", mkInt(8)}},
                             std::string("\x33\xff", 2));
  Function fz(&z);
  z.free();
  ASSERT_TRUE(fz.isOk());
  // The input is first moved to 1, the only point of the domain. Scaling by the domain's width
  // would then divide by zero, so the encoding's start, sample 0 with value 0x33, is used.
  in[0] = 5;
  fz.transform(in, out);
  EXPECT_DOUBLE_EQ(0x33 / 255.0, out[0]);

  // No input at all: one sample per output.
  Object e = sampledFunction({{"Domain", mkArr({})},
                              {"Range", mkArr({mkInt(0), mkInt(1), mkInt(0), mkInt(1)})},
                              {"Size", mkArr({})},
                              {"BitsPerSample", mkInt(8)}},
                             std::string("\x00\xff", 2));
  Function fe(&e);
  e.free();
  ASSERT_TRUE(fe.isOk());
  EXPECT_EQ(0, fe.getInputSize());
  fe.transform(in, out);
  EXPECT_DOUBLE_EQ(0, out[0]);
  EXPECT_DOUBLE_EQ(1, out[1]);

  // Short data reads as zeros.
  Object s = sampledFunction({{"Domain", mkArr({mkInt(0), mkInt(1)})},
                              {"Range", mkArr({mkInt(0), mkInt(1)})},
                              {"Size", mkArr({mkInt(4)})},
                              {"BitsPerSample", mkInt(8)}},
                             std::string("\xff", 1));
  Function fs(&s);
  s.free();
  ASSERT_TRUE(fs.isOk());
  // Input 1 reads the last of four samples, while the data holds only the first.
  in[0] = 1;
  fs.transform(in, out);
  EXPECT_DOUBLE_EQ(0, out[0]);
}

TEST(FunctionTest, ParseFailuresReportTheirMessage) {
  struct Case {
    const char *message;
    Object (*make)();
  };
  // The rows follow the order of parsing: each function is valid up to the entry its message
  // names, so no earlier check can fail first. A new check in the parser needs its row at the
  // matching place.
  const Case cases[] = {
      {"Expected function dictionary", [] { return mkDict({}); }},
      {"Unknown function type",
       [] {
         return mkStream(mkDict({{"FunctionType", mkInt(2)}}), "");
       }},
      {"Function is missing domain", [] { return sampledFunction({}, ""); }},
      {"Functions with more than 1 input are unsupported",
       [] {
         return sampledFunction({{"Domain", mkArr({mkInt(0), mkInt(1), mkInt(0), mkInt(1)})}}, "");
       }},
      {"Illegal value in function domain array",
       [] {
         return sampledFunction({{"Domain", mkArr({mkInt(0), mkName("x")})}}, "");
       }},
      {"Function is missing range",
       [] {
         return sampledFunction({{"Domain", mkArr({mkInt(0), mkInt(1)})}}, "");
       }},
      {"Functions with more than 4 outputs are unsupported",
       [] {
         // Ten range values make five outputs, one above the limit.
         return sampledFunction(
             {{"Domain", mkArr({mkInt(0), mkInt(1)})},
              {"Range", mkArr({mkInt(0), mkInt(1), mkInt(0), mkInt(1), mkInt(0), mkInt(1), mkInt(0),
                               mkInt(1), mkInt(0), mkInt(1)})}},
             "");
       }},
      {"Illegal value in function range array",
       [] {
         return sampledFunction(
             {{"Domain", mkArr({mkInt(0), mkInt(1)})}, {"Range", mkArr({mkNull(), mkInt(1)})}}, "");
       }},
      {"Function has missing or invalid size array",
       [] {
         // The array needs one size per input, and two sizes are given for a single input.
         return sampledFunction({{"Domain", mkArr({mkInt(0), mkInt(1)})},
                                 {"Range", mkArr({mkInt(0), mkInt(1)})},
                                 {"Size", mkArr({mkInt(2), mkInt(2)})}},
                                "");
       }},
      {"Illegal value in function size array",
       [] {
         return sampledFunction({{"Domain", mkArr({mkInt(0), mkInt(1)})},
                                 {"Range", mkArr({mkInt(0), mkInt(1)})},
                                 {"Size", mkArr({mkInt(0)})}},
                                "");
       }},
      {"Function has missing or invalid BitsPerSample",
       [] {
         return sampledFunction({{"Domain", mkArr({mkInt(0), mkInt(1)})},
                                 {"Range", mkArr({mkInt(0), mkInt(1)})},
                                 {"Size", mkArr({mkInt(2)})},
                                 {"BitsPerSample", mkInt(33)}},
                                "");
       }},
      {"Illegal value in function encode array",
       [] {
         return sampledFunction({{"Domain", mkArr({mkInt(0), mkInt(1)})},
                                 {"Range", mkArr({mkInt(0), mkInt(1)})},
                                 {"Size", mkArr({mkInt(2)})},
                                 {"BitsPerSample", mkInt(8)},
                                 {"Encode", mkArr({mkInt(0), mkStr("")})}},
                                "");
       }},
      {"Illegal value in function decode array",
       [] {
         return sampledFunction({{"Domain", mkArr({mkInt(0), mkInt(1)})},
                                 {"Range", mkArr({mkInt(0), mkInt(1)})},
                                 {"Size", mkArr({mkInt(2)})},
                                 {"BitsPerSample", mkInt(8)},
                                 {"Decode", mkArr({mkStr(""), mkInt(0)})}},
                                "");
       }},
      // A table beyond the sample limit is refused before anything is allocated.
      {"Function has missing or invalid size array",
       [] {
         // The limit applies to sizes times outputs: maxSamples / 2 + 1 entries with two outputs
         // each exceed it, although the size alone does not.
         return sampledFunction({{"Domain", mkArr({mkInt(0), mkInt(1)})},
                                 {"Range", mkArr({mkInt(0), mkInt(1), mkInt(0), mkInt(1)})},
                                 {"Size", mkArr({mkInt(Function::maxSamples / 2 + 1)})},
                                 {"BitsPerSample", mkInt(8)}},
                                "");
       }},
  };
  for (const Case &c : cases) {
    ErrorCapture errs;
    Object obj = c.make();
    Function f(&obj);
    obj.free();
    EXPECT_FALSE(f.isOk()) << c.message;
    // Comparing the whole text also shows that one failure gives a single message, with no others
    // following from it.
    EXPECT_EQ(std::string("Error: ") + c.message + "\n", errs.text());
  }
}

// ---------------------------------------------------------------- separation

TEST(GfxColorSpaceTest, SeparationThroughSampledFunction) {
  // The two samples hold four CMYK values each: no ink at tint 0 and full cyan at tint 1. Pixels
  // therefore have one component while the resulting colour has four.
  Object obj = mkArr({mkName("Separation"), mkName("Spot"), mkName("DeviceCMYK"),
                      sampledFunction({{"Domain", mkArr({mkInt(0), mkInt(1)})},
                                       {"Range", mkArr({mkInt(0), mkInt(1), mkInt(0), mkInt(1),
                                                        mkInt(0), mkInt(1), mkInt(0), mkInt(1)})},
                                       {"Size", mkArr({mkInt(2)})},
                                       {"BitsPerSample", mkInt(8)}},
                                      std::string("\0\0\0\0\xff\0\0\0", 8))});
  GfxColorSpace cs(&obj);
  obj.free();
  ASSERT_TRUE(cs.isOk());
  EXPECT_TRUE(cs.isSeparation());
  EXPECT_EQ(colorCMYK, cs.getMode());
  EXPECT_EQ(1, cs.getNumPixelComps());
  EXPECT_EQ(4, cs.getNumColorComps());
  double x[4] = {0.5, 0, 0, 0};
  GfxColor c;
  cs.getColor(x, &c); // cyan 0.5
  EXPECT_NEAR(0.5, c.getR(), 1e-9);
  EXPECT_EQ(1, c.getG());
  GfxColorSpace *cp = cs.copy();
  x[0] = 1;
  cp->getColor(x, &c);
  EXPECT_NEAR(0, c.getR(), 1e-9);
  cp->release();
}

TEST(GfxColorSpaceTest, SeparationWithUnknownFunctionTypeKeepsWorking) {
  ErrorCapture errs;
  Object obj = mkArr({mkName("Separation"), mkName("Spot"), mkName("DeviceGray"),
                      mkStream(mkDict({{"FunctionType", mkInt(2)}}), "")});
  GfxColorSpace cs(&obj);
  obj.free();
  EXPECT_EQ(std::vector<std::string>{"Unknown function type"}, errs.messages());
  ASSERT_TRUE(cs.isOk());
  // The space falls back to its alternate: the tint is taken directly as the DeviceGray value, so
  // 0.3 comes out as 0.3. The unusable function is reported, but the space remains valid.
  EXPECT_FALSE(cs.isSeparation());
  double x[4] = {0.3, 0, 0, 0};
  GfxColor c;
  cs.getColor(x, &c);
  EXPECT_DOUBLE_EQ(0.3, c.getG());
}

// ---------------------------------------------------------------- image maps

TEST(GfxImageColorMapTest, OneBitGrayWithAndWithoutDecode) {
  Object none = mkNull();
  // A null Decode selects the default range, 0 to 1 for gray. The map is given the new colour
  // space to keep; the test does not delete it.
  GfxImageColorMap plain(1, &none, new GfxColorSpace(colorGray));
  ASSERT_TRUE(plain.isOk());
  EXPECT_EQ(1, plain.getNumPixelComps());
  EXPECT_EQ(0, plain.getDecodeLow(0));
  EXPECT_EQ(1, plain.getDecodeHigh(0));
  Guchar px[4] = {0};
  GfxColor c;
  plain.getColor(px, &c);
  EXPECT_EQ(0, c.getGray());
  px[0] = 1;
  plain.getColor(px, &c);
  EXPECT_DOUBLE_EQ(1, c.getR());
  px[0] = 200; // beyond the last row: read as the last row
  plain.getColor(px, &c);
  EXPECT_DOUBLE_EQ(1, c.getR());

  // A reversed Decode array inverts the image: pixel 0 becomes 1 and pixel 1 becomes 0.
  Object dec = mkArr({mkInt(1), mkInt(0)});
  GfxImageColorMap inv(1, &dec, new GfxColorSpace(colorGray));
  dec.free();
  ASSERT_TRUE(inv.isOk());
  px[0] = 0;
  inv.getColor(px, &c);
  EXPECT_DOUBLE_EQ(1, c.getR());
  px[0] = 1;
  inv.getColor(px, &c);
  EXPECT_DOUBLE_EQ(0, c.getR());
}

TEST(GfxImageColorMapTest, RgbAndCmykTakeOneRowPerComponent) {
  Object none = mkNull();
  GfxImageColorMap rgb(8, &none, new GfxColorSpace(colorRGB));
  ASSERT_TRUE(rgb.isOk());
  EXPECT_EQ(3, rgb.getNumPixelComps());
  // With 8 bits a pixel is divided by 255, so 51 gives 0.2. The fourth element is not used for
  // RGB.
  Guchar px[4] = {255, 0, 51, 0};
  GfxColor c;
  rgb.getColor(px, &c);
  EXPECT_DOUBLE_EQ(1, c.getR());
  EXPECT_DOUBLE_EQ(0, c.getG());
  EXPECT_DOUBLE_EQ(0.2, c.getB());

  GfxImageColorMap cmyk(8, &none, new GfxColorSpace(colorCMYK));
  ASSERT_TRUE(cmyk.isOk());
  Guchar k[4] = {0, 255, 0, 0};
  cmyk.getColor(k, &c);
  EXPECT_DOUBLE_EQ(1, c.getR());
  EXPECT_DOUBLE_EQ(0, c.getG());
  EXPECT_DOUBLE_EQ(1, c.getB());
}

TEST(GfxImageColorMapTest, IndexedLookupIsClampedToPalette) {
  Object obj = mkArr({mkName("Indexed"), mkName("RGB"), mkInt(1),
                      mkStr(std::string("\x00\x00\x00\xff\xff\xff", 6))});
  Object none = mkNull();
  GfxImageColorMap map(8, &none, new GfxColorSpace(&obj));
  obj.free();
  ASSERT_TRUE(map.isOk());
  // The default Decode for an Indexed space runs to the largest 8-bit pixel, so pixel values serve
  // as palette indices unchanged.
  EXPECT_EQ(255, map.getDecodeHigh(0));
  Guchar px[4] = {1, 0, 0, 0};
  GfxColor c;
  map.getColor(px, &c);
  EXPECT_EQ(1, c.getB());
  px[0] = 250; // only two rows
  map.getColor(px, &c);
  EXPECT_EQ(1, c.getB());
  px[0] = 0;
  map.getColor(px, &c);
  EXPECT_EQ(0, c.getB());
}

TEST(GfxImageColorMapTest, SeparationRowsComeFromTheTint) {
  Object obj = mkArr({mkName("Separation"), mkName("Spot"), mkName("DeviceGray"), rampFunction()});
  Object none = mkNull();
  GfxImageColorMap map(2, &none, new GfxColorSpace(&obj));
  obj.free();
  ASSERT_TRUE(map.isOk());
  // With 2 bits the largest pixel is 3, so pixel 1 is a tint of 1/3, which the ramp passes on as
  // the same gray.
  Guchar px[4] = {1, 0, 0, 0};
  GfxColor c;
  map.getColor(px, &c);
  EXPECT_NEAR(1.0 / 3, c.getG(), 1e-9);
}

TEST(GfxImageColorMapTest, BadDecodeOrDepthIsNotOk) {
  // RGB needs a low and a high value for each component, six numbers in all, and two are given.
  Object shortDec = mkArr({mkInt(0), mkInt(1)});
  GfxImageColorMap a(8, &shortDec, new GfxColorSpace(colorRGB));
  EXPECT_FALSE(a.isOk());
  shortDec.free();
  Object badDec = mkArr({mkInt(0), mkName("one")});
  GfxImageColorMap b(8, &badDec, new GfxColorSpace(colorGray));
  EXPECT_FALSE(b.isOk());
  badDec.free();
  Object notArr = mkInt(1);
  GfxImageColorMap c(8, &notArr, new GfxColorSpace(colorGray));
  EXPECT_FALSE(c.isOk());
  Object none = mkNull();
  // The accepted depths are tested at both ends: maxBits + 1 and 0 are refused, maxBits itself
  // still works.
  GfxImageColorMap deep(GfxImageColorMap::maxBits + 1, &none, new GfxColorSpace(colorGray));
  EXPECT_FALSE(deep.isOk());
  GfxImageColorMap zero(0, &none, new GfxColorSpace(colorGray));
  EXPECT_FALSE(zero.isOk());
  GfxImageColorMap deepest(GfxImageColorMap::maxBits, &none, new GfxColorSpace(colorGray));
  EXPECT_TRUE(deepest.isOk());
}

} // namespace
