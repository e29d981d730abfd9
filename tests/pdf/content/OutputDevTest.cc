// The output device base: default matrix and conversions, the order of
// updateAll, and the image defaults that consume inline image data.
#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <vector>
#include "content/GfxState.h"
#include "content/OutputDev.h"
#include "GfxTestUtil.h"

namespace {

class BareDev : public OutputDev {
public:
  GBool upsideDown() override { return gTrue; }
  GBool useDrawChar() override { return gTrue; }
};

// Overrides only updateFont and one other update, to see the virtual order.
class FontOnlyDev : public BareDev {
public:
  std::vector<std::string> calls;
  void updateFont(GfxState *) override { calls.push_back("font"); }
  void updateStrokeColor(GfxState *) override { calls.push_back("stroke"); }
  void updateLineDash(GfxState *) override { calls.push_back("dash"); }
};

TEST(OutputDevTest, DefaultMatrixInverseAndConversions) {
  BareDev dev;
  double m[6] = {1, 0, 0, -1, 0, 792};
  dev.setDefaultCTM(m);
  double ux, uy;
  dev.cvtDevToUser(72, 72, &ux, &uy);
  EXPECT_DOUBLE_EQ(72, ux);
  EXPECT_DOUBLE_EQ(720, uy);
  int dx, dy;
  dev.cvtUserToDev(72, 720, &dx, &dy);
  EXPECT_EQ(72, dx);
  EXPECT_EQ(72, dy);
  // -0.7 + 0.5 truncates to 0; -1.7 + 0.5 to -1.
  dev.cvtUserToDev(-0.7, 792, &dx, &dy);
  EXPECT_EQ(0, dx);
  dev.cvtUserToDev(-1.7, 792 + 1.7, &dx, &dy);
  EXPECT_EQ(-1, dx);
  EXPECT_EQ(-1, dy);

  double r[6] = {0, 2, 2, 0, 10, 20}; // rotated and scaled
  dev.setDefaultCTM(r);
  dev.cvtUserToDev(3, 4, &dx, &dy);
  EXPECT_EQ(18, dx);
  EXPECT_EQ(26, dy);
  dev.cvtDevToUser(18, 26, &ux, &uy);
  EXPECT_DOUBLE_EQ(3, ux);
  EXPECT_DOUBLE_EQ(4, uy);
  // Points beyond the int range end at its edges.
  dev.cvtUserToDev(1e300, -1e300, &dx, &dy);
  EXPECT_EQ(INT_MIN, dx); // y of the user point becomes device x here
  EXPECT_EQ(INT_MAX, dy);
}

TEST(OutputDevTest, UpdateAllCallsOverridesInOrder) {
  FontOnlyDev dev;
  GfxState st(72, 0, 0, 612, 792, 0, gTrue);
  dev.updateAll(&st);
  EXPECT_EQ((std::vector<std::string>{"dash", "stroke", "font"}), dev.calls);
}

// How many bytes of `data` the default operation leaves unread.
int leftAfterMask(int width, int height, const std::string &data, GBool inlineImg) {
  BareDev dev;
  GfxState st(72, 0, 0, 612, 792, 0, gTrue);
  MemStream str(data);
  dev.drawImageMask(&st, &str, width, height, gFalse, inlineImg);
  int n = 0;
  while (str.getChar() != EOF)
    ++n;
  return n;
}

int leftAfterImage(int width, int height, GfxColorMode mode, int bits, const std::string &data) {
  BareDev dev;
  GfxState st(72, 0, 0, 612, 792, 0, gTrue);
  MemStream str(data);
  Object none = mkNull();
  GfxImageColorMap map(bits, &none, new GfxColorSpace(mode));
  dev.drawImage(&st, &str, width, height, &map, gTrue);
  int n = 0;
  while (str.getChar() != EOF)
    ++n;
  return n;
}

TEST(OutputDevTest, ImageDefaultsConsumeExactlyTheData) {
  std::string data(40, 'x');
  EXPECT_EQ(40 - 6, leftAfterMask(9, 3, data, gTrue));
  EXPECT_EQ(40, leftAfterMask(9, 3, data, gFalse)); // not inline: untouched
  EXPECT_EQ(40 - 18, leftAfterImage(3, 2, colorRGB, 8, data));
  EXPECT_EQ(40 - 2 * 3, leftAfterImage(5, 2, colorCMYK, 1, data)); // 20 bits -> 3 bytes a row
  EXPECT_EQ(40 - 4 * 4, leftAfterImage(2, 4, colorGray, 16, data));
  EXPECT_EQ(40, leftAfterMask(0, 3, data, gTrue));
  EXPECT_EQ(40, leftAfterMask(-5, 3, data, gTrue));
}

// Counts the bytes taken and the reads made after one came up short, so
// that a skip running past the end of the data shows, by bytes or by blocks.
class CountingStream : public MemStream {
public:
  explicit CountingStream(const std::string &data) : MemStream(data) {}
  int getChar() override {
    if (ended) ++readsAfterEnd;
    int c = MemStream::getChar();
    if (c == EOF)
      ended = true;
    else
      ++taken;
    return c;
  }
  int getBlock(Guchar *dst, int size) override {
    if (ended) ++readsAfterEnd;
    int n = MemStream::getBlock(dst, size);
    if (n < size) ended = true;
    taken += n;
    return n;
  }
  int taken = 0, readsAfterEnd = 0;
  bool ended = false;
};

TEST(OutputDevTest, ImageDefaultsStopAtEndOfData) {
  BareDev dev;
  GfxState st(72, 0, 0, 612, 792, 0, gTrue);
  // 100 x 2 claims 26 bytes; the data has 10: all taken, nothing asked after.
  CountingStream mask(std::string(10, 'x'));
  dev.drawImageMask(&st, &mask, 100, 2, gFalse, gTrue);
  EXPECT_EQ(10, mask.taken);
  EXPECT_TRUE(mask.ended);
  EXPECT_EQ(0, mask.readsAfterEnd);

  Object none = mkNull();
  GfxImageColorMap map(16, &none, new GfxColorSpace(colorCMYK));
  CountingStream img(std::string(10, 'x'));
  // Claims beyond 64 bits of bytes still end with the data.
  dev.drawImage(&st, &img, 0x7fffffff, 0x7fffffff, &map, gTrue);
  EXPECT_EQ(10, img.taken);
  EXPECT_TRUE(img.ended);
  EXPECT_EQ(0, img.readsAfterEnd);
}

} // namespace
