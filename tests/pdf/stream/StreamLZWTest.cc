// LZW decoder: data from an encoder written here (both EarlyChange values,
// clear codes anywhere, tables filled to the last code, no end code) decodes
// to the original bytes; and on odd code streams our bytes equal what the
// compress-format route gives: the codes rewritten as a .Z file and
// expanded by the system's gzip (those comparisons skip without gzip).
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <unistd.h>
#include "FilterTestUtil.h"
#include "TestUtil.h"

namespace {

// Raw codes of the given widths, for hand-made code streams.
std::string codes(std::initializer_list<std::pair<int, int>> cw) {
  CodeWriter w;
  for (auto &p : cw)
    w.put(p.first, p.second);
  return w.finish();
}

std::string decodeLZW(const std::string &in, int early = 1, int predictor = 1, int columns = 1,
                      int colors = 1, int bits = 8) {
  MemStream mem(in);
  LZWStream s(mem.stream(), predictor, columns, colors, bits, early);
  return readAll(&s);
}

//------------------------------------------------------------------------
// Tests
//------------------------------------------------------------------------

TEST(LZWStream, TwoLiterals) {
  std::string in = codes({{256, 9}, {65, 9}, {66, 9}, {257, 9}});
  EXPECT_EQ(decodeLZW(in), "AB");
  // The rewriting gives the header and the two 9-bit codes in three bytes.
  EXPECT_EQ(toZFile(in, 1), std::string("\x1f\x9d\x8c\x41\x84\x00", 6));
}

TEST(LZWStream, RoundTrips) {
  std::string text = sampleText(60000);
  std::vector<std::pair<const char *, std::string>> inputs = {
      {"empty", ""},
      {"one byte", "q"},
      {"repeats", std::string(5000, 'z')},
      {"text", text},
      {"random", randomBytes(20000, 1)},
      {"three symbols", randomBytes(200000, 2, 3)}, // fills the table many times
  };
  for (auto &in : inputs) {
    for (int early : {0, 1}) {
      for (int variant = 0; variant < 4; ++variant) {
        LzwOpts o;
        o.early = early;
        o.startClear = variant != 1;
        o.endCode = variant != 2;
        o.clearEvery = variant == 3 ? 1000 + 7 * early : 0;
        std::string enc = lzwEncode(in.second, o);
        std::string got = decodeLZW(enc, early);
        EXPECT_TRUE(got == in.second) << in.first << " early " << early << " variant " << variant
                                      << ": " << got.size() << " of " << in.second.size();
      }
    }
  }
}

TEST(LZWStream, ClearAtEveryPositionOfAGroup) {
  std::string data = sampleText(3000);
  for (int every = 1; every <= 17; ++every) {
    LzwOpts o;
    o.clearEvery = every;
    EXPECT_EQ(decodeLZW(lzwEncode(data, o)), data) << every;
  }
}

TEST(LZWStream, WidthChangesFollowEarlyChange) {
  // Data with early 0 read as early 1 goes wrong exactly at the first width change.
  std::string data = randomBytes(3000, 3);
  LzwOpts o;
  o.early = 0;
  std::string enc = lzwEncode(data, o);
  EXPECT_EQ(decodeLZW(enc, 0), data);
  std::string wrong = decodeLZW(enc, 1);
  EXPECT_NE(wrong, data);
  // The codes before the reader widens at nextCode 511 agree: 254 codes.
  size_t same = 0;
  while (same < wrong.size() && wrong[same] == data[same])
    ++same;
  EXPECT_GE(same, 254u);
  EXPECT_LT(same, data.size());
}

TEST(LZWStream, BadCodeEndsTheData) {
  // 65, then 300 (no such entry yet): the bytes before it, then nothing.
  EXPECT_EQ(decodeLZW(codes({{65, 9}, {66, 9}, {300, 9}, {67, 9}, {257, 9}})), "AB");
  // A first code above the literals.
  EXPECT_EQ(decodeLZW(codes({{256, 9}, {258, 9}, {65, 9}})), "");
  // The code being defined (KwKwK) is fine.
  EXPECT_EQ(decodeLZW(codes({{65, 9}, {258, 9}, {257, 9}})), "AAA");
}

TEST(LZWStream, EarlyChangeAtTheLimits) {
  // The extremes still honoured: the reader widens when its next entry plus
  // EarlyChange reaches 512, 1024, 2048.
  std::string data = randomBytes(60000, 9, 4);
  for (int early : {-1, 2, 254}) {
    LzwOpts o;
    o.early = early;
    std::string enc = lzwEncode(data, o);
    EXPECT_TRUE(decodeLZW(enc, early) == data) << early;
    EXPECT_TRUE(decodeLZW(enc, 1) != data) << early;
  }
}

TEST(LZWStream, OutOfRangeEarlyChangeReadsAsOne) {
  std::string data = sampleText(5000);
  std::string enc = lzwEncode(data);
  for (int early : {1, 255, 5000, -2, -100000})
    EXPECT_EQ(decodeLZW(enc, early), data) << early;
}

TEST(LZWStream, LookCharAndSecondPass) {
  std::string data = sampleText(20000);
  MemStream mem(lzwEncode(data));
  LZWStream s(mem.stream(), 1, 1, 1, 8, 1);
  EXPECT_EQ(s.getChar(), EOF); // nothing before reset
  EXPECT_EQ(readAllLooking(&s), data);
  EXPECT_EQ(readAll(&s), data);
}

TEST(LZWStream, PredictorThroughAddFilters) {
  // Three rows of PNG Sub/Up/None tagged bytes, LZW-encoded.
  std::string raw("\x01\x01\x01\x01\x02\x01\x02\x03\x00\x07\x07\x07", 12);
  std::string expect("\x01\x02\x03\x02\x04\x06\x07\x07\x07", 9);
  for (int early : {0, 1}) {
    LzwOpts o;
    o.early = early;
    MemStream mem(lzwEncode(raw, o));
    Object parms;
    parms.initDict();
    dictSetInt(&parms, "Predictor", 15);
    dictSetInt(&parms, "Columns", 3);
    dictSetInt(&parms, "EarlyChange", early);
    Stream *s = filterChain(mem, "LZWDecode", &parms);
    EXPECT_EQ(s->getKind(), strLZW);
    EXPECT_EQ(readAll(s), expect);
    EXPECT_EQ(s->getPSFilter(""), nullptr); // a predictor has no PostScript form here
    delete s;
  }
  // TIFF predictor through the abbreviation.
  MemStream mem(lzwEncode(std::string("\x10\x20\x30\x01\x01\x01", 6)));
  Object parms;
  parms.initDict();
  dictSetInt(&parms, "Predictor", 2);
  dictSetInt(&parms, "Colors", 3);
  dictSetInt(&parms, "Columns", 2);
  Stream *s = filterChain(mem, "LZW", &parms);
  EXPECT_EQ(readAll(s), std::string("\x10\x20\x30\x11\x21\x31", 6));
  delete s;
}

TEST(LZWStream, PSFilterAndBinary) {
  MemStream mem("");
  LZWStream s(mem.stream(), 1, 1, 1, 8, 1);
  GString *t = s.getPSFilter(" ");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->cmp(" /LZWDecode filter\n"), 0);
  delete t;
  EXPECT_TRUE(s.isBinary(gFalse));
}

//------------------------------------------------------------------------
// Agreement with the compress-format route
//------------------------------------------------------------------------

TEST(LZWStream, AgreesWithCompressRoute) {
  if (!gzipPath()) GTEST_SKIP() << "no gzip";
  std::string text = sampleText(40000);
  std::string many = randomBytes(120000, 4, 3);
  struct Case {
    const char *name;
    std::string data;
    LzwOpts o;
  };
  std::vector<Case> cases;
  for (int early : {0, 1}) {
    LzwOpts o;
    o.early = early;
    cases.push_back({"text", text, o});
    cases.push_back({"full tables", many, o});
    o.clearEvery = 13;
    cases.push_back({"clears", text, o});
    o.clearEvery = 0;
    o.endCode = false;
    o.startClear = false;
    cases.push_back({"no clear, no end", text, o});
    LzwOpts full;
    full.early = early;
    full.neverClear = true;
    cases.push_back({"table overflows", many, full});
  }
  for (Case &c : cases) {
    std::string enc = lzwEncode(c.data, c.o);
    std::string mine = decodeLZW(enc, c.o.early);
    std::string route = viaCompress(enc, c.o.early);
    EXPECT_TRUE(mine == route) << c.name << " early " << c.o.early << ": " << mine.size() << " vs "
                               << route.size();
    if (!c.o.neverClear) {
      EXPECT_TRUE(mine == c.data) << c.name;
    }
  }
  // Read with the other EarlyChange than written.
  std::string enc = lzwEncode(many);
  EXPECT_TRUE(decodeLZW(enc, 0) == viaCompress(enc, 0));
  LzwOpts o0;
  o0.early = 0;
  enc = lzwEncode(many, o0);
  EXPECT_TRUE(decodeLZW(enc, 1) == viaCompress(enc, 1));
}

TEST(LZWStream, AgreesWithCompressRouteOnDamagedCodes) {
  if (!gzipPath()) GTEST_SKIP() << "no gzip";
  std::mt19937 rng(17);
  std::string base = sampleText(6000) + randomBytes(3000, 6, 4);
  int cases = 0, differ = 0;
  for (int k = 0; k < 120; ++k) {
    LzwOpts o;
    o.early = k % 2;
    o.clearEvery = (k % 5 == 0) ? 50 + k : 0;
    std::string enc = lzwEncode(base, o);
    int flips = 1 + rng() % 4;
    for (int f = 0; f < flips; ++f)
      enc[rng() % enc.size()] ^= (char)(1 << (rng() % 8));
    if (k % 3 == 0) enc.resize(rng() % enc.size());
    int early = (k % 7 == 0) ? 1 - o.early : o.early;
    std::string mine = decodeLZW(enc, early), route = viaCompress(enc, early);
    ++cases;
    if (mine != route) {
      ++differ;
      ADD_FAILURE() << "case " << k << ": " << mine.size() << " vs " << route.size();
    }
  }
  EXPECT_EQ(differ, 0) << "of " << cases;
}

} // namespace
