// Fax decoder: libtiff-made Group 3 and Group 4 data decoded back to the
// exact source pixels under every parameter combination that describes it,
// hand-made bit strings for the edge cases, every message, damaged data.
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "support/gmem.h"
#include "support/GString.h"
#include "syntax/Object.h"
#include "stream/Stream.h"
#include "CodecTestUtil.h"

namespace {

struct FaxParams {
  int k = 0;
  GBool endOfLine = gFalse;
  GBool byteAlign = gFalse;
  int columns = 1728;
  int rows = 0;
  GBool endOfBlock = gTrue;
  GBool black = gFalse;
};

CCITTFaxStream *makeFax(const std::string &data, const FaxParams &p) {
  return new CCITTFaxStream(new MemStream(data), p.k, p.endOfLine, p.byteAlign, p.columns, p.rows,
                            p.endOfBlock, p.black);
}

std::string decodeFax(const std::string &data, const FaxParams &p, size_t limit = 1 << 22) {
  CCITTFaxStream *fax = makeFax(data, p);
  std::string out = readAll(fax, limit);
  delete fax;
  return out;
}

struct Result {
  std::string out, err;
};

Result decodeCapturing(const std::string &data, const FaxParams &p) {
  ErrorCapture cap;
  Result r;
  r.out = decodeFax(data, p);
  r.err = cap.text();
  return r;
}

// Bits written as '0'/'1' characters (others ignored), zero-padded to bytes.
std::string bits(const std::string &s) {
  std::string out;
  int n = 0, c = 0;
  for (char ch : s) {
    if (ch != '0' && ch != '1') continue;
    c = c << 1 | (ch - '0');
    if (++n == 8) {
      out += (char)c;
      n = c = 0;
    }
  }
  if (n) out += (char)(c << (8 - n));
  return out;
}

std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int c : v)
    s += (char)c;
  return s;
}

// Clears the pad bits after `width` pixels in every row, so that rows from
// either BlackIs1 setting compare with the reference image.
std::string maskPadding(std::string rowsData, int width) {
  int rowBytes = (width + 7) / 8;
  if (width % 8) {
    for (size_t i = rowBytes - 1; i < rowsData.size(); i += rowBytes)
      rowsData[i] = (char)(rowsData[i] & (0xff00 >> (width % 8)));
  }
  return rowsData;
}

std::string invert(std::string s) {
  for (char &c : s)
    c = (char)~c;
  return s;
}

} // namespace

// libtiff's encoder (tiffcp) made each file from the P4 image; with
// BlackIs1 the rows are the image's own bits, without it their inverse.
TEST(CCITTFaxStream, DecodesLibtiffDataExactly) {
  struct Variant {
    const char *suffix;
    int k;
    GBool byteAlign, endOfBlock, withRows;
  };
  const Variant variants[] = {
      {"g3-1d", 0, gFalse, gTrue, gFalse},     {"g3-1d", 0, gFalse, gFalse, gTrue},
      {"g3-1d-fill", 0, gTrue, gTrue, gFalse}, {"g3-1d-fill", 0, gFalse, gTrue, gFalse},
      {"g3-1d-fill", 0, gTrue, gFalse, gTrue}, {"g3-2d", 4, gFalse, gTrue, gFalse},
      {"g3-2d", 1, gFalse, gFalse, gTrue},     {"g3-2d-fill", 4, gFalse, gTrue, gFalse},
      {"g3-2d-fill", 4, gTrue, gTrue, gFalse}, {"g4", -1, gFalse, gTrue, gFalse},
      {"g4", -1, gFalse, gFalse, gTrue},
  };
  for (const char *image : {"shapes", "long"}) {
    int width = 0, height = 0;
    std::string ref;
    ASSERT_TRUE(
        parsePNM(readFixture(std::string("ccitt/") + image + ".pbm"), &width, &height, &ref));
    ASSERT_EQ(ref.size(), (size_t)height * ((width + 7) / 8));
    for (auto &v : variants) {
      std::string name = std::string("ccitt/") + image + "-" + v.suffix + ".fax";
      std::string data = readFixture(name);
      ASSERT_FALSE(data.empty()) << name;
      for (GBool black : {gTrue, gFalse}) {
        SCOPED_TRACE(name + " K " + std::to_string(v.k) + " align " + std::to_string(v.byteAlign) +
                     " eob " + std::to_string(v.endOfBlock) + " black " + std::to_string(black));
        FaxParams p;
        p.k = v.k;
        p.byteAlign = v.byteAlign;
        p.endOfBlock = v.endOfBlock;
        p.endOfLine = v.k >= 0;
        p.columns = width;
        p.rows = v.withRows ? height : 0;
        p.black = black;
        Result r = decodeCapturing(data, p);
        EXPECT_EQ(r.err, "");
        std::string got = r.out.substr(0, ref.size());
        EXPECT_EQ(r.out.size(), ref.size());
        EXPECT_EQ(maskPadding(black ? got : invert(got), width), ref);
      }
    }
  }
}

// Inline image data is followed by the rest of the content stream: reading
// the image's rows may not take bytes from behind the data, whether or not
// the data ends with EOLs or an end-of-block code.
TEST(CCITTFaxStream, DoesNotReadPastTheImage) {
  const struct {
    const char *suffix;
    int k;
    GBool byteAlign, endOfBlock;
  } variants[] = {
      {"g3-1d", 0, gFalse, gTrue}, {"g3-1d", 0, gFalse, gFalse},    {"g3-1d-fill", 0, gTrue, gTrue},
      {"g3-2d", 4, gFalse, gTrue}, {"g3-2d-fill", 4, gTrue, gTrue}, {"g4", -1, gFalse, gTrue},
      {"g4", -1, gFalse, gFalse},
  };
  for (const char *image : {"shapes", "long"}) {
    int width = 0, height = 0;
    std::string ref;
    ASSERT_TRUE(
        parsePNM(readFixture(std::string("ccitt/") + image + ".pbm"), &width, &height, &ref));
    for (auto &v : variants) {
      std::string name = std::string("ccitt/") + image + "-" + v.suffix + ".fax";
      SCOPED_TRACE(name + " eob " + std::to_string(v.endOfBlock));
      std::string data = readFixture(name);
      FaxParams p;
      p.k = v.k;
      p.endOfLine = v.k >= 0;
      p.byteAlign = v.byteAlign;
      p.endOfBlock = v.endOfBlock;
      p.columns = width;
      p.rows = height;
      MemStream *mem = new MemStream(data + "\nEI Q");
      CCITTFaxStream *fax = new CCITTFaxStream(mem, p.k, p.endOfLine, p.byteAlign, p.columns,
                                               p.rows, p.endOfBlock, p.black);
      ErrorCapture cap;
      fax->reset();
      std::string got;
      for (size_t i = 0; i < ref.size(); ++i)
        got += (char)fax->getChar();
      EXPECT_EQ(maskPadding(invert(got), width), ref);
      // Zero bits at the data's end and the line feed's four can look like
      // an EOL, which the decoder may take: never more than that. With
      // EndOfBlock false the end-of-block code after the last row stays.
      EXPECT_LE((size_t)mem->getPos(), data.size() + 1);
      EXPECT_GE((size_t)mem->getPos() + (v.endOfBlock ? 1 : 3), data.size());
      EXPECT_EQ(cap.text(), "");
      delete fax;
    }
  }
  // Group 4 without an end-of-block code
  FaxParams p;
  p.k = -1;
  p.columns = 16;
  MemStream *mem = new MemStream(bits("1 1") + "\nEI");
  CCITTFaxStream *fax = new CCITTFaxStream(mem, p.k, p.endOfLine, p.byteAlign, p.columns, p.rows,
                                           p.endOfBlock, p.black);
  fax->reset();
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(fax->getChar(), 0xff);
  EXPECT_EQ((size_t)mem->getPos(), 1u);
  delete fax;
}

TEST(CCITTFaxStream, EdgeCases) {
  FaxParams k0c8;
  k0c8.columns = 8;
  FaxParams k0c8black = k0c8;
  k0c8black.black = gTrue;
  FaxParams g4c16;
  g4c16.k = -1;
  g4c16.columns = 16;
  FaxParams rows2 = k0c8;
  rows2.endOfBlock = gFalse;
  rows2.rows = 2;
  FaxParams g4aligned = g4c16;
  g4aligned.byteAlign = gTrue;
  FaxParams k0c16 = k0c8;
  k0c16.columns = 16;
  FaxParams k0c10 = k0c8;
  k0c10.columns = 10;
  FaxParams k0aligned = k0c8;
  k0aligned.byteAlign = gTrue;
  FaxParams k0alignedEOL = k0aligned;
  k0alignedEOL.endOfLine = gTrue;
  FaxParams mixed = k0c8;
  mixed.k = 2;

  const struct {
    const char *what;
    std::string data;
    FaxParams p;
    std::string out;
    const char *err;
  } cases[] = {
      // the single white run code of 8 pixels
      {"white 8", bits("10011"), k0c8, bytes({0xff}), ""},
      {"white 8 black is 1", bits("10011"), k0c8black, bytes({0x00}), ""},
      // vertical 0 against the empty reference line, twice
      {"group 4 white rows", bits("1 1"), g4c16, bytes({0xff, 0xff, 0xff, 0xff}), ""},
      // white 0, black 3, white 5
      {"black first", bits("00110101 10 1100"), k0c8, bytes({0x1f}), ""},
      // white 2, black 3, white 5 in a row of 10: the pad bits are 0
      {"width 10", bits("0111 10 1100"), k0c10, bytes({0xc7, 0xc0}), ""},
      // three rows of white 8, EndOfBlock false and Rows 2: stops after two
      {"rows 2", bits("10011 10011 10011"), rows2, bytes({0xff, 0xff}), ""},
      // each row starts at a byte boundary
      {"byte aligned", bits("10000000 10000000 10000000"), g4aligned,
       bytes({0xff, 0xff, 0xff, 0xff, 0xff, 0xff}), ""},
      {"byte aligned 1-d", bits("10011 000 10011 000 10011"), k0aligned, bytes({0xff, 0xff, 0xff}),
       ""},
      // aligned EOLs that start on a byte boundary (the other layout, where
      // the EOL ends on one, comes from libtiff's fill option above)
      {"aligned eols", bits("10011 000 000000000001 10011 0000000 000000000001 10011"),
       k0alignedEOL, bytes({0xff, 0xff, 0xff}), ""},
      // the same bits unaligned: a zero after the first row's code is no mode
      {"not aligned", bits("10000000 10000000"), g4c16, bytes({0xff, 0xff}),
       "Error (1): Bad two dim code (0000) in CCITTFax stream\n"},
      {"bad mode", bits("0000001 0 11111111"), g4c16, "",
       "Error (1): Bad two dim code (0001) in CCITTFax stream\n"},
      {"bad white", bits("000000000010 1111"), k0c8, "",
       "Error (2): Bad white code (0002) in CCITTFax stream\n"},
      // white 0 then thirteen zeros; the row so far is delivered
      {"bad black", bits("00110101 0000000000000 1111"), k0c8, bytes({0x00}),
       "Error (3): Bad black code (0000) in CCITTFax stream\n"},
      // white 4 then black 5: 9 pixels in a row of 8, still delivered
      {"row too long", bits("1011 0011"), k0c8, bytes({0xf0}),
       "Error (1): CCITTFax row is wrong length (9)\n"},
      // an EOL where the black run belongs ends the row; the next row goes on
      {"eol in place of run", bits("1011 000000000001 101010"), k0c16,
       bytes({0xf0, 0x00, 0xff, 0xff}), "Error (2): CCITTFax row is wrong length (4)\n"},
      // return to control: six EOLs end the data; what follows is not read
      {"rtc",
       bits("10011 000000000001 000000000001 000000000001 000000000001 000000000001 "
            "000000000001 10011"),
       k0c8, bytes({0xff}), ""},
      // only two EOLs: the four missing ones are reported
      {"short rtc", bits("10011 000000000001 000000000001 1111"), k0c8, bytes({0xff}),
       "Error (4): Bad RTC code in CCITTFax stream\n"
       "Error (4): Bad RTC code in CCITTFax stream\n"
       "Error (4): Bad RTC code in CCITTFax stream\n"
       "Error (4): Bad RTC code in CCITTFax stream\n"},
      // fill zeros before an EOL (T.4 allows any number)
      {"fill before eol", bits("10011 0000000000000000000 000000000001 10011"), k0c8,
       bytes({0xff, 0xff}), ""},
      // mixed: tag bit 1 (one-dimensional), then 0 (two-dimensional: V0)
      {"mixed rows", bits("000000000001 1 10011 000000000001 0 1"), mixed, bytes({0xff, 0xff}), ""},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    Result r = decodeCapturing(c.data, c.p);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(CCITTFaxStream, LookCharDoesNotConsume) {
  FaxParams p;
  p.columns = 16;
  CCITTFaxStream *fax = makeFax(bits("0111 10 01000"), p); // white 2, black 3, white 11
  fax->reset();
  EXPECT_EQ(fax->lookChar(), 0xc7);
  EXPECT_EQ(fax->lookChar(), 0xc7);
  EXPECT_EQ(fax->getChar(), 0xc7);
  EXPECT_EQ(fax->getChar(), 0xff);
  EXPECT_EQ(fax->getChar(), EOF);
  delete fax;
}

TEST(CCITTFaxStream, SecondResetStartsAgain) {
  FaxParams p;
  p.k = -1;
  p.columns = 203;
  std::string data = readFixture("ccitt/shapes-g4.fax");
  CCITTFaxStream *fax = makeFax(data, p);
  std::string a = readAll(fax), b = readAll(fax);
  EXPECT_EQ(a.size(), 61u * 26);
  EXPECT_EQ(a, b);
  delete fax;
}

// Corrupt data may not record more changes than a row has room for: zero
// runs in horizontal mode and vertical modes that go nowhere, over and over.
TEST(CCITTFaxStream, ChangesNeverOverflowTheRow) {
  std::string hZero, vl3, mixedModes;
  for (int i = 0; i < 200; ++i) {
    hZero += "001 00110101 0000110111"; // horizontal, white 0, black 0
    vl3 += "0000010";                   // vertical left 3
    mixedModes += i % 3 ? "011 010" : "0001";
  }
  for (const std::string &s : {hZero, vl3, mixedModes}) {
    for (int columns : {1, 2, 8, 13}) {
      FaxParams p;
      p.k = -1;
      p.columns = columns;
      ErrorCapture cap;
      std::string out = decodeFax(bits(s), p);
      EXPECT_EQ(out.size() % ((columns + 7) / 8), 0u);
      EXPECT_GT(out.size(), 0u);
    }
  }
}

TEST(CCITTFaxStream, ColumnsAreClipped) {
  const struct {
    int columns;
    const char *ps;
  } cases[] = {
      {0, "<< /Columns 1 >> /CCITTFaxDecode filter\n"},
      {-5, "<< /Columns 1 >> /CCITTFaxDecode filter\n"},
      {70000, "<< /Columns 65536 >> /CCITTFaxDecode filter\n"},
      {65536, "<< /Columns 65536 >> /CCITTFaxDecode filter\n"},
  };
  for (auto &c : cases) {
    FaxParams p;
    p.columns = c.columns;
    CCITTFaxStream *fax = makeFax("", p);
    GString *ps = fax->getPSFilter("");
    EXPECT_STREQ(ps->getCString(), c.ps);
    delete ps;
    delete fax;
  }
  // a row of the widest size: white 2560 x 25, white 1536, white 0
  FaxParams p;
  p.columns = 70000;
  std::string s;
  for (int i = 0; i < 25; ++i)
    s += "000000011111";
  s += "010011001 00110101";
  ErrorCapture cap;
  std::string out = decodeFax(bits(s), p);
  EXPECT_EQ(out, std::string(65536 / 8, (char)0xff));
  EXPECT_EQ(cap.text(), "");
}

// A run made of more make-up codes than any row needs is cut, not summed
// until it overflows.
TEST(CCITTFaxStream, EndlessMakeUpRunIsCut) {
  std::string s;
  for (int i = 0; i < 7000; ++i)
    s += "000000011111"; // 2560 each
  s += "00110101";       // white 0
  FaxParams p;
  p.columns = 8;
  Result r = decodeCapturing(bits(s), p);
  EXPECT_EQ(r.out, bytes({0xff}));
  EXPECT_EQ(r.err, "Error (10501): CCITTFax row is wrong length (16777216)\n");
}

TEST(CCITTFaxStream, KindAndPostScriptFilter) {
  FaxParams p;
  p.k = -1;
  p.endOfLine = gTrue;
  p.byteAlign = gTrue;
  p.columns = 100;
  p.rows = 7;
  p.endOfBlock = gFalse;
  p.black = gTrue;
  CCITTFaxStream *fax = makeFax("", p);
  EXPECT_EQ(fax->getKind(), strCCITTFax);
  GString *ps = fax->getPSFilter("  ");
  EXPECT_STREQ(ps->getCString(), "  << /K -1 /EndOfLine true /EncodedByteAlign true /Columns 100 "
                                 "/Rows 7 /EndOfBlock false /BlackIs1 true >> /CCITTFaxDecode "
                                 "filter\n");
  delete ps;
  EXPECT_TRUE(fax->isBinary(gFalse));
  delete fax;
  CCITTFaxStream *plain = makeFax("", FaxParams());
  ps = plain->getPSFilter("");
  EXPECT_STREQ(ps->getCString(), "<< /Columns 1728 >> /CCITTFaxDecode filter\n");
  delete ps;
  delete plain;
}

TEST(CCITTFaxStream, BuiltByFilterNameWithParameters) {
  for (const char *name : {"CCITTFaxDecode", "CCF"}) {
    Object dict, obj, parms;
    dict.initDict();
    dict.dictAdd(copyString("Filter"), obj.initName(name));
    parms.initDict();
    parms.dictAdd(copyString("K"), obj.initInt(-1));
    parms.dictAdd(copyString("Columns"), obj.initInt(16));
    parms.dictAdd(copyString("BlackIs1"), obj.initBool(gTrue));
    dict.dictAdd(copyString("DecodeParms"), &parms);
    MemStream *mem = new MemStream(bits("1 1"));
    Stream *str = mem->addFilters(&dict);
    ASSERT_NE(str, mem);
    EXPECT_EQ(str->getKind(), strCCITTFax);
    EXPECT_EQ(readAll(str), bytes({0, 0, 0, 0}));
    delete str;
    dict.free();
  }
}

// Every prefix of real data and damaged copies, under each way of reading
// it: no crash, no hang, never more rows than the data could hold.
TEST(CCITTFaxStream, TruncatedAndCorruptDataIsSafe) {
  ErrorCapture cap; // keep the expected reports off the console
  const struct {
    const char *name;
    int k, columns;
  } cases[] = {
      {"ccitt/shapes-g3-1d.fax", 0, 203},
      {"ccitt/shapes-g3-2d.fax", 4, 203},
      {"ccitt/shapes-g4.fax", -1, 203},
      {"ccitt/long-g3-2d-fill.fax", 1, 2600},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string data = readFixture(c.name);
    ASSERT_FALSE(data.empty());
    for (GBool eob : {gTrue, gFalse}) {
      FaxParams p;
      p.k = c.k;
      p.columns = c.columns;
      p.endOfBlock = eob;
      size_t rowBytes = (c.columns + 7) / 8;
      for (size_t n = 0; n < data.size(); n += 5) {
        std::string out = decodeFax(data.substr(0, n), p);
        // a row needs at least one bit
        EXPECT_LE(out.size(), (n * 8 + 1) * rowBytes);
      }
      std::mt19937 rnd(3);
      for (int i = 0; i < 100; ++i) {
        std::string bad = data;
        for (int j = 0; j < 3; ++j)
          bad[rnd() % bad.size()] = (char)rnd();
        std::string out = decodeFax(bad, p);
        EXPECT_LE(out.size(), (bad.size() * 8 + 1) * rowBytes);
      }
      // random bytes for every encoding
      for (int k : {-1, 0, 3}) {
        p.k = k;
        for (int i = 0; i < 50; ++i) {
          std::string junk;
          for (int j = 0; j < 64; ++j)
            junk += (char)rnd();
          EXPECT_LE(decodeFax(junk, p).size(), (junk.size() * 8 + 1) * rowBytes);
        }
      }
    }
  }
}
