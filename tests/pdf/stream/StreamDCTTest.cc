// JPEG decoder: pixels of files made by independent encoders against their
// reference decoder's pixels, hand-built streams for the edge cases, every
// error message, and damaged data.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
#include <gtest/gtest.h>

#include "support/gmem.h"
#include "support/GString.h"
#include "syntax/Object.h"
#include "stream/Stream.h"
#include "CodecTestUtil.h"

namespace {

std::string decodeDCT(const std::string &jpeg, size_t limit = 1 << 24) {
  DCTStream dct(new MemStream(jpeg));
  return readAll(&dct, limit);
}

struct Diff {
  int maxDiff = 0;
  double meanDiff = 0;
};

Diff compare(const std::string &a, const std::string &b) {
  Diff d;
  long sum = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    int v = abs((unsigned char)a[i] - (unsigned char)b[i]);
    if (v > d.maxDiff) d.maxDiff = v;
    sum += v;
  }
  d.meanDiff = a.empty() ? 0 : (double)sum / a.size();
  return d;
}

// --- a small JPEG writer for hand-made streams ---

std::string be16(int v) { return std::string{(char)(v >> 8), (char)(v & 0xff)}; }

std::string segment(int marker, const std::string &body) {
  return std::string{(char)0xff, (char)marker} + be16((int)body.size() + 2) + body;
}

std::string soi() { return "\xff\xd8"; }
std::string eoi() { return "\xff\xd9"; }

// One quantization table, all entries `q`.
std::string dqt(int table = 0, int q = 1) {
  return segment(0xdb, std::string(1, (char)table) + std::string(64, (char)q));
}

// Frame: components given as {id, sampling byte, quant table}.
std::string sof(int marker, int precision, int height, int width,
                std::vector<std::array<int, 3>> comps) {
  std::string b(1, (char)precision);
  b += be16(height) + be16(width) + std::string(1, (char)comps.size());
  for (auto &c : comps)
    b += std::string{(char)c[0], (char)c[1], (char)c[2]};
  return segment(marker, b);
}

// Huffman table with `counts[i]` codes of length i + 1 and the given symbols.
std::string dht(int cls, int table, std::vector<int> counts, std::vector<int> syms) {
  std::string b(1, (char)(cls << 4 | table));
  counts.resize(16, 0);
  for (int c : counts)
    b += (char)c;
  for (int s : syms)
    b += (char)s;
  return segment(0xc4, b);
}

// Scan header over components {id, tables byte}.
std::string sos(std::vector<std::array<int, 2>> comps) {
  std::string b(1, (char)comps.size());
  for (auto &c : comps)
    b += std::string{(char)c[0], (char)c[1]};
  b += std::string{0, 63, 0};
  return segment(0xda, b);
}

// A gray 8x8 image whose DC table has the one code '0' -> symbol dcSym and
// whose AC table has '0' -> EOB; `scan` is the entropy-coded data.
std::string grayImage(const std::string &scan, int width = 8, int height = 8, int dcSym = 0) {
  return soi() + dqt() + sof(0xc0, 8, height, width, {{1, 0x11, 0}}) + dht(0, 0, {1}, {dcSym}) +
         dht(1, 0, {1}, {0}) + sos({{1, 0x00}}) + scan + eoi();
}

// Entropy-coded data from '0'/'1' characters: padded with ones, 0xff
// followed by a stuffed zero.
std::string entropy(const std::string &bitText) {
  std::string out;
  int n = 0, c = 0;
  auto put = [&](int bit) {
    c = c << 1 | bit;
    if (++n == 8) {
      out += (char)c;
      if (c == 0xff) out += '\0';
      n = c = 0;
    }
  };
  for (char ch : bitText)
    put(ch == '1');
  while (n)
    put(1);
  return out;
}

struct Capture {
  std::string out, err;
};

Capture decodeCapturing(const std::string &jpeg, size_t limit = 1 << 24) {
  ErrorCapture cap;
  Capture c;
  c.out = decodeDCT(jpeg, limit);
  c.err = cap.text();
  return c;
}

} // namespace

// Files from cjpeg (libjpeg-turbo) decoded by us and by djpeg: the inverse
// DCTs differ slightly, nothing else may.
TEST(DCTStream, MatchesReferenceDecoder) {
  const struct {
    const char *jpeg, *ref;
    int comps;
  } cases[] = {
      {"dct/gray.jpg", "dct/gray.pgm", 1},     {"dct/ycc444.jpg", "dct/ycc444.ppm", 3},
      {"dct/ycc420.jpg", "dct/ycc420.ppm", 3}, {"dct/ycc422.jpg", "dct/ycc422.ppm", 3},
      {"dct/mixed.jpg", "dct/mixed.ppm", 3},   {"dct/restart.jpg", "dct/restart.ppm", 3},
      {"dct/rgb.jpg", "dct/rgb.ppm", 3},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.jpeg);
    std::string jpeg = readFixture(c.jpeg), refFile = readFixture(c.ref), ref;
    int w, h;
    ASSERT_FALSE(jpeg.empty());
    ASSERT_TRUE(parsePNM(refFile, &w, &h, &ref));
    ASSERT_EQ((size_t)w * h * c.comps, ref.size());
    ErrorCapture cap;
    std::string got = decodeDCT(jpeg);
    EXPECT_EQ(cap.text(), "");
    ASSERT_EQ(got.size(), ref.size());
    Diff d = compare(got, ref);
    EXPECT_LE(d.maxDiff, 3);
    EXPECT_LT(d.meanDiff, 0.5);
  }
}

// Adobe CMYK from PIL: delivered as stored, without a colour transform.
TEST(DCTStream, CMYKWithAdobeMarker) {
  std::string jpeg = readFixture("dct/cmyk.jpg"), ref = readFixture("dct/cmyk.raw");
  ASSERT_EQ(ref.size(), 37u * 23 * 4);
  ErrorCapture cap;
  std::string got = decodeDCT(jpeg);
  EXPECT_EQ(cap.text(), "");
  ASSERT_EQ(got.size(), ref.size());
  Diff d = compare(got, ref);
  EXPECT_LE(d.maxDiff, 3);
  EXPECT_LT(d.meanDiff, 0.5);
}

// An APP14 marker with transform flag 0 turns the YCbCr conversion off: the
// raw components, converted here, give the normally decoded pixels.
TEST(DCTStream, AdobeMarkerWithoutTransformDeliversRawComponents) {
  std::string jpeg = readFixture("dct/ycc444.jpg");
  ASSERT_GT(jpeg.size(), 2u);
  std::string adobe = segment(0xee, std::string("Adobe\0\x64\0\0\0\0\0", 12));
  std::string raw = decodeDCT(jpeg.substr(0, 2) + adobe + jpeg.substr(2));
  std::string rgb = decodeDCT(jpeg);
  ASSERT_EQ(raw.size(), rgb.size());
  ASSERT_EQ(raw.size(), 37u * 23 * 3);
  int maxDiff = 0, differing = 0;
  for (size_t i = 0; i < raw.size(); i += 3) {
    double yy = (unsigned char)raw[i], cb = (unsigned char)raw[i + 1] - 128.0,
           cr = (unsigned char)raw[i + 2] - 128.0;
    double conv[3] = {yy + 1.402 * cr, yy - 0.34414 * cb - 0.71414 * cr, yy + 1.772 * cb};
    for (int k = 0; k < 3; ++k) {
      int v = conv[k] < 0 ? 0 : conv[k] > 255 ? 255 : (int)(conv[k] + 0.5);
      maxDiff = std::max(maxDiff, abs(v - (unsigned char)rgb[i + k]));
      differing += raw[i + k] != rgb[i + k];
    }
  }
  EXPECT_LE(maxDiff, 1);
  EXPECT_GT(differing, 1000); // the raw values really are not RGB
}

// Longer Adobe segments (as newer writers make them) keep their flag and
// their extra bytes are skipped.
TEST(DCTStream, LongAdobeMarkerIsAccepted) {
  std::string jpeg = readFixture("dct/ycc444.jpg");
  ASSERT_GT(jpeg.size(), 2u);
  std::string adobe =
      segment(0xee, std::string("Adobe\0\x64\x40\0\0\0\x01", 12) + std::string(19, '\x03'));
  Capture r = decodeCapturing(jpeg.substr(0, 2) + adobe + jpeg.substr(2));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, decodeDCT(jpeg));
}

TEST(DCTStream, DCOnlyBlockIsMidGray) {
  // DC '0' (difference 0), AC '0' (end of block), padded with ones
  std::string got = decodeDCT(grayImage("\x3f"));
  EXPECT_EQ(got, std::string(64, (char)128));
}

TEST(DCTStream, DCValueSetsBlockLevel) {
  // DC symbol 4: difference in 4 bits, 1000 = 8; DC coefficient 8 * 8 = 64,
  // level 64 / 8 = 8 above mid gray
  std::string img = soi() + dqt(0, 8) + sof(0xc0, 8, 8, 8, {{1, 0x11, 0}}) + dht(0, 0, {1}, {4}) +
                    dht(1, 0, {1}, {0}) + sos({{1, 0x00}}) + "\x43" + eoi();
  // bits: 0 (DC sym) 1000 (amp) 0 (EOB) 11 -> 0100 0011 = 0x43
  std::string got = decodeDCT(img);
  ASSERT_EQ(got.size(), 64u);
  for (char c : got)
    EXPECT_EQ((unsigned char)c, 136);
}

TEST(DCTStream, WidthNotMultipleOfEightDeliversExactRows) {
  // 10 x 3 image: two blocks per MCU row
  std::string got = decodeDCT(grayImage("\x0f", 10, 3));
  EXPECT_EQ(got, std::string(30, (char)128));
}

TEST(DCTStream, LookCharDoesNotConsume) {
  DCTStream dct(new MemStream(grayImage("\x3f")));
  dct.reset();
  EXPECT_EQ(dct.lookChar(), 128);
  EXPECT_EQ(dct.lookChar(), 128);
  EXPECT_EQ(dct.getChar(), 128);
  int n = 1;
  while (dct.getChar() != EOF)
    ++n;
  EXPECT_EQ(n, 64);
  EXPECT_EQ(dct.lookChar(), EOF);
}

TEST(DCTStream, SecondResetStartsAgain) {
  MemStream *mem = new MemStream(readFixture("dct/gray.jpg"));
  DCTStream dct(mem);
  std::string a = readAll(&dct), b = readAll(&dct);
  EXPECT_EQ(mem->resets, 2);
  EXPECT_EQ(a.size(), 37u * 23);
  EXPECT_EQ(a, b);
}

// Stuffed zeros, a marker skipped in the header, fill bytes before a marker.
TEST(DCTStream, SkipsUnknownAppMarkersAndFillBytes) {
  std::string img = soi() + segment(0xe0, "JFIF\0junk") + segment(0xfe, "a comment") + "\xff\xff" +
                    dqt() + sof(0xc0, 8, 8, 8, {{1, 0x11, 0}}) + dht(0, 0, {1}, {0}) +
                    dht(1, 0, {1}, {0}) + sos({{1, 0x00}}) + "\x3f" + eoi();
  ErrorCapture cap;
  EXPECT_EQ(decodeDCT(img), std::string(64, (char)128));
  EXPECT_EQ(cap.text(), "");
}

TEST(DCTStream, HeaderErrors) {
  std::string q = dqt(), h = dht(0, 0, {1}, {0}) + dht(1, 0, {1}, {0});
  std::string frame = sof(0xc0, 8, 8, 8, {{1, 0x11, 0}});
  std::string scan = sos({{1, 0x00}}) + "\x3f" + eoi();
  const struct {
    const char *what;
    std::string data;
    const char *err;
  } cases[] = {
      {"empty", "", "Error (0): Bad DCT header\n"},
      {"no scan", soi() + q + frame + h, "Error (128): Bad DCT header\n"},
      {"progressive", soi() + sof(0xc2, 8, 8, 8, {{1, 0x11, 0}}) + h + scan,
       "Error (4): Unknown DCT marker <c2>\n"},
      {"lossless", soi() + sof(0xc3, 8, 8, 8, {{1, 0x11, 0}}) + h + scan,
       "Error (4): Unknown DCT marker <c3>\n"},
      {"precision 12", soi() + q + sof(0xc0, 12, 8, 8, {{1, 0x11, 0}}) + h + scan,
       "Error (81): Bad DCT precision 12\n"},
      {"five components",
       soi() + q +
           sof(0xc0, 8, 8, 8,
               {{1, 0x11, 0}, {2, 0x11, 0}, {3, 0x11, 0}, {4, 0x11, 0}, {5, 0x11, 0}}) +
           h + scan,
       "Error (81): Bad DCT header\n"},
      {"zero sampling", soi() + q + sof(0xc0, 8, 8, 8, {{1, 0x01, 0}}) + h + scan,
       "Error (84): Bad DCT header\n"},
      {"sampling 5", soi() + q + sof(0xc0, 8, 8, 8, {{1, 0x51, 0}}) + h + scan,
       "Error (84): Bad DCT header\n"},
      {"sampling ratio 3:2",
       soi() + q + sof(0xc0, 8, 8, 8, {{1, 0x33, 0}, {2, 0x22, 0}}) + h +
           sos({{1, 0x00}, {2, 0x00}}) + "\x3f" + eoi(),
       "Error (143): Bad DCT header\n"},
      {"quant table 4 in frame", soi() + q + sof(0xc0, 8, 8, 8, {{1, 0x11, 4}}) + h + scan,
       "Error (84): Bad DCT header\n"},
      {"width 0", soi() + q + sof(0xc0, 8, 8, 0, {{1, 0x11, 0}}) + h + scan,
       "Error (81): Bad DCT header\n"},
      {"scan length", soi() + q + frame + h + segment(0xda, std::string("\x01\x01\x00\x00\x3f", 5)),
       "Error (133): Bad DCT scan info block\n"},
      {"scan table 4", soi() + q + frame + h + sos({{1, 0x40}}) + "\x3f" + eoi(),
       "Error (135): Bad DCT scan info block\n"},
      {"scan component id", soi() + q + frame + h + sos({{7, 0x00}}) + "\x3f" + eoi(),
       "Error (134): Bad DCT component ID in scan info block\n"},
      {"quant precision 16", soi() + segment(0xdb, std::string(1, 0x10) + std::string(64, 1)),
       "Error (7): Bad DCT quantization table\n"},
      {"quant table 4", soi() + dqt(4), "Error (7): Bad DCT quantization table\n"},
      {"huffman class 2", soi() + dht(2, 0, {1}, {0}), "Error (7): Bad DCT Huffman table\n"},
      {"huffman table 4", soi() + dht(0, 4, {1}, {0}), "Error (7): Bad DCT Huffman table\n"},
      {"huffman 257 symbols", soi() + dht(0, 0, std::vector<int>(16, 255), {}),
       "Error (23): Bad DCT Huffman table\n"},
      {"huffman truncated", soi() + dht(1, 0, {0, 5}, {1, 2}),
       "Error (25): Bad DCT Huffman table\n"},
      {"restart interval length", soi() + segment(0xdd, std::string("\0\1\0", 3)),
       "Error (6): Bad DCT restart interval\n"},
      {"adobe length", soi() + segment(0xee, "Adobe"), "Error (6): Bad DCT Adobe APP14 marker\n"},
      {"adobe name", soi() + segment(0xee, std::string("Adobf\0\0\0\0\0\0\1", 12)),
       "Error (18): Bad DCT Adobe APP14 marker\n"},
      {"marker below e0", soi() + std::string("\xff\x01"), "Error (4): Unknown DCT marker <01>\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    Capture r = decodeCapturing(c.data);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(DCTStream, DataErrors) {
  const struct {
    const char *what;
    std::string data;
    size_t outSize;
    const char *err;
  } cases[] = {
      // a 0xff in the entropy-coded data must be followed by 0
      {"ff without 00", grayImage("\xff\x12"), 0,
       "Error (140): Bad DCT data: missing 00 after ff\n"},
      // DC table has only code '0'; sixteen ones are no code
      {"bad huffman code", grayImage(std::string("\xff\x00\xff\x00", 4)), 0,
       "Error (142): Bad Huffman code in DCT stream\n"},
      // the DC symbol 17 asks for more amplitude bits than any DC value has
      {"dc size 17", grayImage("\x3f", 8, 8, 17), 0,
       "Error (139): Bad Huffman code in DCT stream\n"},
      // one block delivered; no end-of-image marker follows
      {"missing trailer", grayImage("\x3f").substr(0, 139), 64, "Error (139): Bad DCT trailer\n"},
      // 10 x 16: the data ends after the first MCU row
      {"data ends", grayImage("\x0f", 10, 16).substr(0, 139), 80, ""},
      // the end-of-image marker where the second MCU row should be
      {"marker in data", grayImage("\x0f", 10, 16), 80,
       "Error (141): Bad DCT data: missing 00 after ff\n"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    Capture r = decodeCapturing(c.data);
    EXPECT_EQ(r.out.size(), c.outSize);
    EXPECT_EQ(r.err, c.err);
  }
}

// Inline image data is followed by the rest of the content stream: the
// decoder must not read past the end-of-image marker, nor past the data
// when the marker is missing.
TEST(DCTStream, DoesNotReadPastTheImage) {
  for (const char *name : {"dct/gray.jpg", "dct/ycc420.jpg", "dct/restart.jpg", "dct/cmyk.jpg"}) {
    SCOPED_TRACE(name);
    std::string jpeg = readFixture(name);
    ASSERT_GT(jpeg.size(), 2u);
    size_t size = decodeDCT(jpeg).size();
    for (GBool withEOI : {gTrue, gFalse}) {
      std::string data = withEOI ? jpeg : jpeg.substr(0, jpeg.size() - 2);
      MemStream *mem = new MemStream(data + "\nEI Q\xff\xd9");
      DCTStream dct(mem);
      ErrorCapture cap;
      dct.reset();
      for (size_t i = 0; i < size; ++i)
        ASSERT_NE(dct.getChar(), EOF);
      EXPECT_EQ((size_t)mem->getPos(), data.size());
      EXPECT_EQ(cap.text(),
                withEOI ? "" : "Error (" + std::to_string(data.size()) + "): Bad DCT trailer\n");
    }
  }
}

// The restart markers of restart.jpg must come as RST0, RST1, ... in turn.
TEST(DCTStream, WrongRestartMarkerEndsData) {
  std::string jpeg = readFixture("dct/restart.jpg");
  size_t scan = jpeg.find("\xff\xda");
  ASSERT_NE(scan, std::string::npos);
  size_t rst = jpeg.find("\xff\xd3", scan); // the fourth marker
  ASSERT_NE(rst, std::string::npos);
  std::string bad = jpeg;
  bad[rst + 1] = (char)0xd4;
  Capture r = decodeCapturing(bad);
  // 70 x 40 at 4:4:4: 9 MCUs per row, so the fifth MCU fails in the first row
  EXPECT_EQ(r.out.size(), 0u);
  EXPECT_NE(r.err.find("Bad DCT data: incorrect restart marker\n"), std::string::npos) << r.err;

  // drop one marker of the second MCU row: the first row survives
  size_t rst10 = scan;
  int seen = 0;
  for (size_t i = scan + 2; i + 1 < jpeg.size(); ++i) {
    if ((unsigned char)jpeg[i] == 0xff && ((unsigned char)jpeg[i + 1] & 0xf8) == 0xd0 &&
        ++seen == 10) {
      rst10 = i;
      break;
    }
  }
  ASSERT_EQ(seen, 10);
  std::string dropped = jpeg.substr(0, rst10) + jpeg.substr(rst10 + 2);
  r = decodeCapturing(dropped);
  EXPECT_EQ(r.out.size(), 70u * 8 * 3);
  EXPECT_NE(r.err.find("Bad DCT data: incorrect restart marker\n"), std::string::npos) << r.err;
}

// AC runs that pass the last coefficient end the block instead of writing
// past the coefficient array.
TEST(DCTStream, ACRunPastLastCoefficientIsClipped) {
  // AC table: '0' -> 0xF1 (run 15, one amplitude bit); five of them reach
  // coefficient 80
  std::string img = soi() + dqt() + sof(0xc0, 8, 8, 8, {{1, 0x11, 0}}) + dht(0, 0, {1}, {0}) +
                    dht(1, 0, {1}, {0xf1}) + sos({{1, 0x00}}) + "\x2a\xbf" + eoi();
  // bits: 0 (DC) then five times 0 1 (symbol, amplitude +1), padding
  Capture r = decodeCapturing(img);
  EXPECT_EQ(r.out.size(), 64u);
  EXPECT_EQ(r.err, "");
}

// The DC predictor stops at its limit: 20 steps of +2047 then 16 of -2047
// end near zero (level 130), not at 8188 (white) as unbounded sums would.
TEST(DCTStream, DCPredictorIsBounded) {
  std::string scan;
  for (int i = 0; i < 36; ++i)
    scan += std::string("0") + (i < 20 ? "11111111111" : "00000000000") + "0";
  std::string img = soi() + dqt() + sof(0xc0, 8, 8 * 36, 8, {{1, 0x11, 0}}) + dht(0, 0, {1}, {11}) +
                    dht(1, 0, {1}, {0}) + sos({{1, 0x00}}) + entropy(scan) + eoi();
  Capture r = decodeCapturing(img);
  ASSERT_EQ(r.out.size(), 64u * 36);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ((unsigned char)r.out[0], 255);
  EXPECT_EQ((unsigned char)r.out[64 * 36 - 1], 130);
}

TEST(DCTStream, KindAndPostScriptFilter) {
  DCTStream dct(new MemStream(""));
  EXPECT_EQ(dct.getKind(), strDCT);
  GString *ps = dct.getPSFilter("  ");
  ASSERT_NE(ps, nullptr);
  EXPECT_STREQ(ps->getCString(), "  << >> /DCTDecode filter\n");
  delete ps;
  EXPECT_TRUE(dct.isBinary(gFalse));
}

TEST(DCTStream, BuiltByFilterName) {
  for (const char *name : {"DCTDecode", "DCT"}) {
    Object dict, obj;
    dict.initDict();
    dict.dictAdd(copyString("Filter"), obj.initName(name));
    MemStream *mem = new MemStream(grayImage("\x3f"));
    Stream *str = mem->addFilters(&dict);
    ASSERT_NE(str, mem);
    EXPECT_EQ(str->getKind(), strDCT);
    EXPECT_EQ(readAll(str), std::string(64, (char)128));
    delete str;
    dict.free();
  }
}

// Every prefix of real files and damaged copies: no crash, no hang, never
// more than the image's bytes.
TEST(DCTStream, TruncatedAndCorruptDataIsSafe) {
  ErrorCapture cap; // keep the expected reports off the console
  for (const char *name : {"dct/gray.jpg", "dct/ycc420.jpg", "dct/restart.jpg", "dct/cmyk.jpg"}) {
    SCOPED_TRACE(name);
    std::string jpeg = readFixture(name);
    ASSERT_FALSE(jpeg.empty());
    size_t full = decodeDCT(jpeg).size();
    for (size_t n = 0; n < jpeg.size(); n += 7)
      EXPECT_LE(decodeDCT(jpeg.substr(0, n)).size(), full);
    std::mt19937 rnd(7);
    for (int k = 0; k < 200; ++k) {
      std::string bad = jpeg;
      for (int j = 0; j < 4; ++j)
        bad[rnd() % bad.size()] = (char)rnd();
      EXPECT_LT(decodeDCT(bad, 1 << 22).size(), (size_t)1 << 22);
    }
  }
}
