// Row predictors behind a decoder (PNG row algorithms, TIFF differencing at
// every depth) and the image sample reader.
#include <gtest/gtest.h>

#include "FilterTestUtil.h"
#include "PdfWriter.h"

namespace {

std::string hex(const std::string &s) {
  static const char *d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v)
    s += (char)b;
  return s;
}

// Raw (predicted) rows behind a Flate decoder with stored blocks.
std::string predict(const std::string &raw, int predictor, int columns, int colors, int bits) {
  MemStream mem(zlibStore(raw));
  FlateStream s(mem.stream(), predictor, columns, colors, bits);
  return readAll(&s);
}

struct PredCase {
  const char *name;
  int predictor, columns, colors, bits;
  std::string raw, expect;
};

TEST(StreamPredictor, RowAlgorithms) {
  PredCase cases[] = {
      // Every PNG row carries its tag, whatever the Predictor number says.
      {"up", 12, 3, 1, 8, bytes({2, 1, 1, 1, 2, 1, 1, 1}), bytes({1, 1, 1, 2, 2, 2})},
      {"tag wins over the number", 12, 3, 1, 8, bytes({1, 5, 5, 5}), bytes({5, 10, 15})},
      {"tagged sub", 15, 3, 1, 8, bytes({1, 5, 5, 5}), bytes({5, 10, 15})},
      {"unknown tag copies", 15, 3, 1, 8, bytes({9, 5, 6, 7}), bytes({5, 6, 7})},
      {"tagged mix", 15, 2, 1, 8, bytes({0, 10, 20, 2, 1, 1, 3, 4, 4}),
       bytes({10, 20, 11, 21, 9, 19})},
      {"none", 10, 2, 1, 8, bytes({0, 7, 8, 0, 9, 10}), bytes({7, 8, 9, 10})},
      {"sub wraps", 11, 3, 1, 8, bytes({1, 200, 100, 1}), bytes({200, 44, 45})},
      // Average of left and up, halved before adding: 10, 5+20, 5+4, 17+1.
      {"average", 13, 2, 1, 8, bytes({3, 10, 20, 3, 4, 1}), bytes({10, 25, 9, 18})},
      // Paeth: left 10, up 20, up-left 10 picks up: 20 + 3.
      {"paeth", 15, 2, 1, 8, bytes({0, 10, 20, 4, 0, 3}), bytes({10, 20, 10, 23})},
      // Three-byte pixels: Sub adds the byte three positions back.
      {"sub rgb", 11, 2, 3, 8, bytes({1, 1, 2, 3, 1, 1, 1}), bytes({1, 2, 3, 2, 3, 4})},
      {"other predictor passes rows", 3, 2, 1, 8, bytes({4, 5, 6}), bytes({4, 5, 6, 5})},
  };
  for (const PredCase &c : cases)
    EXPECT_EQ(hex(predict(c.raw, c.predictor, c.columns, c.colors, c.bits)), hex(c.expect))
        << c.name;
}

TEST(StreamPredictor, PaethPicksEachNeighbour) {
  // Random rows against a direct computation of the PNG rule.
  std::string raw = randomBytes(4 * 6, 3);
  int cols = 6, pix = 2;
  std::string tagged;
  for (int r = 0; r < 4; ++r)
    tagged += '\x04' + raw.substr(r * cols, cols);
  std::string got = predict(tagged, 14, 3, 2, 8);
  std::string expect(raw.size(), '\0');
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; i < cols; ++i) {
      int left = i >= pix ? (unsigned char)expect[r * cols + i - pix] : 0;
      int up = r ? (unsigned char)expect[(r - 1) * cols + i] : 0;
      int ul = (r && i >= pix) ? (unsigned char)expect[(r - 1) * cols + i - pix] : 0;
      int p = left + up - ul;
      int pa = abs(p - left), pb = abs(p - up), pc = abs(p - ul);
      int pred = (pa <= pb && pa <= pc) ? left : (pb <= pc) ? up : ul;
      expect[r * cols + i] = (char)((unsigned char)raw[r * cols + i] + pred);
    }
  }
  EXPECT_EQ(hex(got), hex(expect));
}

TEST(StreamPredictor, TIFFDifferencing) {
  PredCase cases[] = {
      {"8-bit rgb", 2, 2, 3, 8, bytes({0x10, 0x20, 0x30, 1, 1, 1}),
       bytes({0x10, 0x20, 0x30, 0x11, 0x21, 0x31})},
      {"1-bit", 2, 8, 1, 1, bytes({0x80}), bytes({0xff})},
      {"1-bit padding cleared", 2, 5, 1, 1, bytes({0x88}), bytes({0xf0})},
      // 4-bit 1 2 3 -> 1 3 6, low bits of the last byte cleared.
      {"4-bit", 2, 3, 1, 4, bytes({0x12, 0x3f}), bytes({0x13, 0x60})},
      // 2-bit two components: 1 2 3 3 -> 1 2 (1+3)&3=0 (2+3)&3=1.
      {"2-bit pairs", 2, 2, 2, 2, bytes({0x6f}), bytes({0x61})},
      // 16-bit big-endian: 1, 1+2, 3+ffff.
      {"16-bit", 2, 3, 1, 16, bytes({0, 1, 0, 2, 0xff, 0xff}), bytes({0, 1, 0, 3, 0, 2})},
      {"16-bit rgb", 2, 2, 3, 16, bytes({1, 0, 2, 0, 3, 0, 0, 1, 0, 1, 0xff, 0}),
       bytes({1, 0, 2, 0, 3, 0, 1, 1, 2, 1, 2, 0})},
      // Five 8-bit components: pixels wider than four bytes.
      {"8-bit five components", 2, 2, 5, 8, bytes({1, 2, 3, 4, 5, 1, 1, 1, 1, 1}),
       bytes({1, 2, 3, 4, 5, 2, 3, 4, 5, 6})},
      // 12-bit samples straddle bytes: 0x123 0x001 -> 0x123 0x124.
      {"12-bit", 2, 2, 1, 12, bytes({0x12, 0x30, 0x01}), bytes({0x12, 0x31, 0x24})},
  };
  for (const PredCase &c : cases)
    EXPECT_EQ(hex(predict(c.raw, c.predictor, c.columns, c.colors, c.bits)), hex(c.expect))
        << c.name;
}

TEST(StreamPredictor, RowsAndPixelSizes) {
  // Colors 1, 4 bits, Columns 5: rows of 3 bytes.
  EXPECT_EQ(hex(predict(bytes({2, 1, 2, 3, 2, 1, 1, 1}), 12, 5, 1, 4)),
            hex(bytes({1, 2, 3, 2, 3, 4})));
  // Colors 3, 8 bits: Sub reaches three bytes back; the cut row keeps the
  // zero row above in its tail.
  EXPECT_EQ(hex(predict(bytes({1, 9, 9, 9, 1}), 11, 2, 3, 8)), hex(bytes({9, 9, 9, 10, 0, 0})));
}

TEST(StreamPredictor, EndOfInput) {
  // Nothing at all.
  EXPECT_EQ(predict("", 12, 3, 1, 8), "");
  EXPECT_EQ(predict("", 15, 3, 1, 8), "");
  // A row cut short keeps the row above in its tail.
  EXPECT_EQ(hex(predict(bytes({2, 1, 2, 3, 2, 4, 5, 6, 2, 1}), 12, 3, 1, 8)),
            hex(bytes({1, 2, 3, 5, 7, 9, 6, 7, 9})));
  // The next row attempt fails at a missing tag.
  EXPECT_EQ(hex(predict(bytes({0, 1, 2}), 15, 2, 1, 8)), hex(bytes({1, 2})));
}

TEST(StreamPredictor, SecondPassDecodesTheSame) {
  std::string raw = bytes({2, 1, 1, 2, 1, 1, 1, 7, 7});
  MemStream mem(zlibStore(raw));
  FlateStream s(mem.stream(), 15, 2, 1, 8);
  std::string first = readAll(&s);
  EXPECT_EQ(hex(first), hex(bytes({1, 1, 2, 2, 7, 14})));
  EXPECT_EQ(hex(readAll(&s)), hex(first));
  // And after a partial read.
  s.reset();
  s.getChar();
  EXPECT_EQ(hex(readAll(&s)), hex(first));
}

TEST(StreamPredictor, LookCharAgrees) {
  std::string raw = randomBytes(5 * 9, 8);
  MemStream mem(zlibStore(raw));
  FlateStream s(mem.stream(), 14, 3, 3, 8);
  std::string a = readAllLooking(&s);
  EXPECT_EQ(a, predict(raw, 14, 3, 3, 8));
  EXPECT_EQ(a.size(), raw.size());
}

// Skipping an inline image drops predicted rows without undoing them: it must
// take exactly the input, and give exactly the count, that reading would.
TEST(StreamPredictor, DiscardConsumesWhatReadingWould) {
  struct {
    const char *name;
    int predictor, columns, colors;
    size_t rawLen;
  } shapes[] = {
      {"png", 15, 7, 3, 8 * 22},     // whole tagged rows
      {"png cut row", 12, 7, 3, 93}, // the last row short
      {"png cut at a tag", 15, 5, 1, 6 * 40},
      {"tiff", 2, 6, 2, 12 * 30 + 5},
  };
  long long amounts[] = {0, 1, 20, 21, 100, 600, 5000, 1LL << 40};
  for (auto &sh : shapes) {
    std::string raw = randomBytes(sh.rawLen, 17, 4);
    for (bool lzw : {false, true}) {
      std::string enc = lzw ? lzwEncode(raw) : zcompress(raw, 6);
      for (long long n : amounts) {
        MemStream m1(enc), m2(enc);
        Stream *a =
            lzw ? (Stream *)new LZWStream(m1.stream(), sh.predictor, sh.columns, sh.colors, 8, 1)
                : new FlateStream(m1.stream(), sh.predictor, sh.columns, sh.colors, 8);
        Stream *b =
            lzw ? (Stream *)new LZWStream(m2.stream(), sh.predictor, sh.columns, sh.colors, 8, 1)
                : new FlateStream(m2.stream(), sh.predictor, sh.columns, sh.colors, 8);
        a->reset();
        b->reset();
        long long read = 0;
        Guchar buf[64];
        while (read < n) {
          int want = n - read < 64 ? (int)(n - read) : 64;
          int got = a->getBlock(buf, want);
          read += got;
          if (got < want) break;
        }
        EXPECT_EQ(b->discard(n), read) << sh.name << " lzw " << lzw << " n " << n;
        EXPECT_EQ(b->getPos(), a->getPos()) << sh.name << " lzw " << lzw << " n " << n;
        delete a;
        delete b;
      }
    }
  }
}

TEST(StreamPredictor, RejectsRowParameters) {
  struct {
    int columns, colors, bits;
  } bad[] = {
      {0, 1, 8},  // a row without data bytes would repeat forever
      {-3, 1, 8}, //
      {4, 0, 8},  //
      {4, StreamPredictor::maxComps + 1, 8},
      {4, 1, 0}, //
      {4, 1, StreamPredictor::maxBits + 1},
      {0x7fffffff, 4, 16}, // overflows
      {StreamPredictor::maxRowBytes + 1, 1, 8},
  };
  for (auto &b : bad) {
    ErrorCapture log;
    EXPECT_EQ(predict("abcdef", 12, b.columns, b.colors, b.bits), "")
        << b.columns << " " << b.colors << " " << b.bits;
    EXPECT_EQ(log.text(), "Error (0): Bad predictor parameters in flate stream\n");
  }
  // The largest accepted values decode.
  EXPECT_EQ(predict("abc", 12, 3, StreamPredictor::maxComps, StreamPredictor::maxBits).size(),
            (size_t)3 * StreamPredictor::maxComps * 2);
}

//------------------------------------------------------------------------
// ImageStream
//------------------------------------------------------------------------

std::vector<int> pixels(const std::string &data, int width, int nComps, int nBits, int n,
                        bool skipFirstLine = false) {
  MemStream mem(data);
  Stream *s = mem.stream();
  ImageStream img(s, width, nComps, nBits);
  img.reset();
  if (skipFirstLine) img.skipLine();
  std::vector<int> out;
  Guchar pix[8];
  for (int i = 0; i < n; ++i) {
    EXPECT_TRUE(img.getPixel(pix));
    for (int k = 0; k < nComps; ++k)
      out.push_back(pix[k]);
  }
  delete s;
  return out;
}

TEST(ImageStream, UnpacksSamples) {
  // 1-bit rows of 3 pixels take one byte each.
  EXPECT_EQ(pixels(bytes({0xa0, 0x40}), 3, 1, 1, 6), (std::vector<int>{1, 0, 1, 0, 1, 0}));
  // 4-bit, two components.
  EXPECT_EQ(pixels(bytes({0x12, 0x34}), 2, 2, 4, 2), (std::vector<int>{1, 2, 3, 4}));
  // 2-bit: a row of 3 samples, the next row starts on a new byte.
  EXPECT_EQ(pixels(bytes({0x1b, 0xc0}), 3, 1, 2, 4), (std::vector<int>{0, 1, 2, 3}));
  // 8-bit RGB.
  EXPECT_EQ(pixels(bytes({1, 2, 3, 4, 5, 6}), 2, 3, 8, 2), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // End of data unpacks as bytes of 255.
  EXPECT_EQ(pixels(bytes({7}), 2, 1, 8, 2), (std::vector<int>{7, 255}));
  EXPECT_EQ(pixels("", 2, 1, 4, 2), (std::vector<int>{15, 15}));
}

TEST(ImageStream, SkipLine) {
  // 4-bit rows of 3 samples are 2 bytes.
  EXPECT_EQ(pixels(bytes({0x11, 0x10, 0x23, 0x40}), 3, 1, 4, 3, true), (std::vector<int>{2, 3, 4}));
}

TEST(ImageStream, RejectsRowParameters) {
  MemStream mem("abc");
  Stream *s = mem.stream();
  for (int width : {0, -1, 0x7fffffff}) {
    ImageStream img(s, width, 3, 8);
    EXPECT_FALSE(img.isOk());
    Guchar pix[3] = {9, 9, 9};
    EXPECT_TRUE(img.getPixel(pix));
    EXPECT_EQ(pix[0] | pix[1] | pix[2], 0);
  }
  ImageStream wide(s, 4, 1, 16);
  EXPECT_FALSE(wide.isOk());
  ImageStream huge(s, ImageStream::maxLineVals + 1, 1, 8);
  EXPECT_FALSE(huge.isOk());
  ImageStream largest(s, ImageStream::maxLineVals / 4, 4, 8);
  EXPECT_TRUE(largest.isOk());
  delete s;
}

} // namespace
