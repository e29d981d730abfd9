#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>
#include <gtest/gtest.h>

#include "font/FontEncoding.h"
#include "font/FontFile.h"

namespace {

typedef std::vector<unsigned char> Bytes;

Type1FontFile *type1(const std::string &s) { return new Type1FontFile(s.data(), (int)s.size()); }

// The names a reader's encoding gives codes 0-255, as "code=name" items.
std::string namesOf(FontEncoding *enc) {
  std::string out;
  if (!enc) return "(none)";
  for (int c = 0; c < 256; ++c) {
    if (const char *n = enc->getCharName(c))
      out += (out.empty() ? "" : " ") + std::to_string(c) + "=" + n;
  }
  return out;
}

} // namespace

TEST(Type1FontFile, NameAndStandardEncoding) {
  Type1FontFile *f = type1("%!PS-AdobeFont-1.0: Foo-Bold 001\n/FontName /Foo-Bold def\n"
                           "/Encoding StandardEncoding def\ncurrentdict end\n");
  EXPECT_STREQ(f->getName(), "Foo-Bold");
  FontEncoding *enc = f->getEncoding(gFalse);
  ASSERT_NE(enc, nullptr);
  EXPECT_EQ(enc->getSize(), 256);
  EXPECT_STREQ(enc->getCharName(65), "A");
  EXPECT_STREQ(enc->getCharName(39), "quoteright");
  EXPECT_EQ(enc->getCharCode("space"), 32);
  EXPECT_EQ(enc->getCharCode("Aacute"), -1); // only the 256 codes
  delete f;
}

TEST(Type1FontFile, EncodingArray) {
  Type1FontFile *f = type1("/FontName /Bar def\n/Encoding 256 array\n"
                           "0 1 255 {1 index exch /.notdef put} for\n"
                           "dup 65 /A put\n\tdup\t66\t/B put\ndup 300 /x put\ndup -1 /y put\n"
                           "dup 67 put\ndup 68 C put\nreadonly def\ndup 69 /E put\n");
  EXPECT_STREQ(f->getName(), "Bar");
  EXPECT_EQ(namesOf(f->getEncoding(gFalse)), "65=A 66=B");
  delete f;

  // The array ends at "<word> def", not at a lone "def"; tabs split tokens.
  f = type1("/Encoding 256 array\ndup 65 /A put\ndef\ndup 66 /B put\nput def\ndup 67 /C put\n");
  EXPECT_EQ(namesOf(f->getEncoding(gFalse)), "65=A 66=B");
  delete f;

  // A later entry replaces an earlier one for the same code.
  f = type1("/Encoding 256 array\r\ndup 65 /A put\r\ndup 65 /Alpha put\r\nreadonly def\r\n");
  EXPECT_EQ(namesOf(f->getEncoding(gFalse)), "65=Alpha");
  EXPECT_EQ(f->getEncoding(gFalse)->getCharCode("A"), -1);
  delete f;
}

TEST(Type1FontFile, LinesMustStartWithTheKeyword) {
  Type1FontFile *f = type1(" /FontName /Foo def\n\t/Encoding StandardEncoding def\n");
  EXPECT_EQ(f->getName(), nullptr);
  EXPECT_EQ(f->getEncoding(gFalse), nullptr);
  delete f;
  // Name token after the second slash, separators space/tab/CR/LF.
  f = type1("/FontName/Baz\r/Encoding StandardEncoding def");
  EXPECT_STREQ(f->getName(), "Baz");
  EXPECT_NE(f->getEncoding(gFalse), nullptr);
  delete f;
  f = type1("/FontName Foo def\n");
  EXPECT_EQ(f->getName(), nullptr);
  delete f;
}

TEST(Type1FontFile, LineLimits) {
  // The keyword on the last line looked at is found, on the next not (CR LF
  // pairs and blank lines count as one line end).
  const int maxHeader = Type1FontFile::maxHeaderLines,
            maxEncoding = Type1FontFile::maxEncodingLines;
  for (int before : {maxHeader - 1, maxHeader}) {
    std::string s;
    for (int i = 0; i < before; ++i)
      s += "% line\r\n\n";
    s += "/Encoding StandardEncoding def\n";
    Type1FontFile *f = type1(s);
    EXPECT_EQ(f->getEncoding(gFalse) != nullptr, before < maxHeader) << before;
    delete f;
  }
  // An encoding array is read for its limit of lines after its header.
  for (int before : {maxEncoding - 1, maxEncoding}) {
    std::string s = "/Encoding 256 array\n";
    for (int i = 0; i < before; ++i)
      s += "% filler\n";
    s += "dup 65 /A put\n";
    Type1FontFile *f = type1(s);
    EXPECT_EQ(namesOf(f->getEncoding(gFalse)), before < maxEncoding ? "65=A" : "") << before;
    delete f;
  }
  // Lines are cut: a name past the bytes looked at is lost.
  std::string pad(FontFile::maxLineBytes - 5, ' ');
  Type1FontFile *f = type1("/Encoding 256 array\ndup 65 /A put" + pad + "\ndup" + pad + " 66 /B\n");
  EXPECT_EQ(namesOf(f->getEncoding(gFalse)), "65=A");
  delete f;
}

TEST(Type1FontFile, TakenEncodingOutlivesTheReader) {
  Type1FontFile *f = type1("/Encoding 256 array\ndup 97 /a put\nreadonly def\n");
  FontEncoding *enc = f->getEncoding(gTrue);
  delete f;
  ASSERT_NE(enc, nullptr);
  EXPECT_STREQ(enc->getCharName(97), "a");
  delete enc;
}

TEST(Type1FontFile, TruncatedProgramsStayInsideTheBuffer) {
  std::string s = "/FontName /Foo-Bold def\n/Encoding 256 array\ndup 65 /A put\n"
                  "dup 66 /B put\nreadonly def\n";
  for (size_t n = 0; n <= s.size(); ++n) {
    // An exact-size heap copy, so the sanitizer sees any read past the end.
    char *buf = new char[n ? n : 1];
    memcpy(buf, s.data(), n);
    Type1FontFile f(buf, (int)n);
    delete[] buf;
    if (n >= 23) {
      EXPECT_STREQ(f.getName(), "Foo-Bold") << n;
    }
  }
  Type1FontFile none(nullptr, 0);
  EXPECT_EQ(none.getName(), nullptr);
  EXPECT_EQ(none.getEncoding(gFalse), nullptr);
}

//------------------------------------------------------------------------
// Compact font format
//------------------------------------------------------------------------

namespace {

void put16(Bytes &b, int x) {
  b.push_back((unsigned char)(x >> 8));
  b.push_back((unsigned char)x);
}

Bytes index(const std::vector<Bytes> &entries) {
  size_t total = 1;
  for (auto &e : entries)
    total += e.size();
  int offSize = total < 0x100 ? 1 : total < 0x10000 ? 2 : 3;
  Bytes b;
  put16(b, (int)entries.size());
  if (entries.empty()) return b;
  b.push_back((unsigned char)offSize);
  int off = 1;
  auto putOff = [&](int x) {
    for (int i = offSize - 1; i >= 0; --i)
      b.push_back((unsigned char)(x >> (8 * i)));
  };
  putOff(off);
  for (auto &e : entries)
    putOff(off += (int)e.size());
  for (auto &e : entries)
    b.insert(b.end(), e.begin(), e.end());
  return b;
}

Bytes str(const std::string &s) { return Bytes(s.begin(), s.end()); }

// A 29-form (32-bit) operand: fixed size, so offsets can be laid out first.
Bytes num32(int x) {
  return {29, (unsigned char)(x >> 24), (unsigned char)(x >> 16), (unsigned char)(x >> 8),
          (unsigned char)x};
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (auto &p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A CFF program: header, Name INDEX, Top DICT, String INDEX, then the
// charset, encoding and CharStrings data at offsets the Top DICT names.
// charset/encoding: bytes of the table, or empty to use predefined
// (charsetId/encodingId 0-2).
struct CFFBuilder {
  std::string fontName = "Test";
  std::vector<std::string> strings;
  int nGlyphs = 3;
  int charsetId = 0;
  Bytes charset;
  int encodingId = 0;
  Bytes encoding;
  Bytes extraDict; // appended to the Top DICT

  Bytes build() const {
    Bytes hdr = {1, 0, 4, 1};
    Bytes nameIdx = index({str(fontName)});
    std::vector<Bytes> strs;
    for (auto &s : strings)
      strs.push_back(str(s));
    Bytes strIdx = index(strs);
    std::vector<Bytes> glyphs(nGlyphs, Bytes{14}); // endchar
    Bytes charStrings = index(glyphs);
    // The Top DICT's size does not depend on the offsets (29-form operands).
    auto dict = [&](int csOff, int encOff, int chOff) {
      return cat({num32(csOff), {15}, num32(encOff), {16}, num32(chOff), {17}, extraDict});
    };
    size_t dictSize = index({dict(0, 0, 0)}).size();
    int pos = (int)(hdr.size() + nameIdx.size() + dictSize + strIdx.size());
    int csOff = charset.empty() ? charsetId : pos;
    pos += (int)charset.size();
    int encOff = encoding.empty() ? encodingId : pos;
    pos += (int)encoding.size();
    int chOff = pos;
    return cat({hdr, nameIdx, index({dict(csOff, encOff, chOff)}), strIdx, charset, encoding,
                charStrings});
  }
};

Type1CFontFile *cff(const Bytes &b) {
  return new Type1CFontFile((const char *)b.data(), (int)b.size());
}

std::string cffNames(const Bytes &b) {
  Type1CFontFile *f = cff(b);
  std::string s = namesOf(f->getEncoding(gFalse));
  delete f;
  return s;
}

} // namespace

TEST(Type1CFontFile, PredefinedCharsetAndEncodings) {
  CFFBuilder b;
  Type1CFontFile *f = cff(b.build());
  EXPECT_STREQ(f->getName(), "Test");
  FontEncoding *enc = f->getEncoding(gFalse);
  ASSERT_NE(enc, nullptr);
  EXPECT_STREQ(enc->getCharName(65), "A");
  EXPECT_EQ(enc->getCharCode("quoteright"), 39);
  delete f;

  b.encodingId = 1;
  f = cff(b.build());
  EXPECT_STREQ(f->getEncoding(gFalse)->getCharName(33), "exclamsmall");
  EXPECT_STREQ(f->getEncoding(gFalse)->getCharName(32), "space");
  EXPECT_EQ(f->getEncoding(gFalse)->getCharName(35), nullptr);
  EXPECT_STREQ(f->getEncoding(gFalse)->getCharName(255), "Ydieresissmall");
  delete f;
}

TEST(Type1CFontFile, Format0CharsetAndEncoding) {
  CFFBuilder b;
  b.charset = {0, 0, 34, 0, 35}; // glyphs 1, 2: SIDs 34 (A), 35 (B)
  b.encoding = {0, 2, 0x41, 0x42};
  EXPECT_EQ(cffNames(b.build()), "65=A 66=B");

  // More codes than glyphs: the extra codes get nothing.
  b.encoding = {0, 4, 0x41, 0x42, 0x43, 0x44};
  EXPECT_EQ(cffNames(b.build()), "65=A 66=B");
}

TEST(Type1CFontFile, RangesSupplementsAndCustomStrings) {
  CFFBuilder b;
  b.strings = {"alpha.alt", "beta.alt"};
  b.nGlyphs = 6;
  // Format 1: glyphs 1-3 are SIDs 66-68 (a b c); glyphs 4-5 SIDs 391-392.
  b.charset = {1, 0, 66, 2, 1, 135, 1};
  // Format 1 with supplements: codes 97-99 then 200-201; code 32 gets SID 1
  // (space), code 250 SID 392, code 251 an SID past the strings.
  b.encoding = {0x81, 2, 97, 2, 200, 1, 3, 32, 0, 1, 250, 1, 136, 251, 1, 137};
  EXPECT_EQ(cffNames(b.build()), "32=space 97=a 98=b 99=c 200=alpha.alt 201=beta.alt 250=beta.alt");

  // Format 2 (two-byte counts); a range runs past the glyph count.
  b.charset = {2, 0, 66, 0, 50};
  b.encoding = {0, 5, 10, 11, 12, 13, 14};
  EXPECT_EQ(cffNames(b.build()), "10=a 11=b 12=c 13=d 14=e");

  // Codes above 255 are dropped.
  b.encoding = {1, 1, 254, 4};
  EXPECT_EQ(cffNames(b.build()), "254=a 255=b");

  // An unknown charset format names nothing; an unknown encoding format has
  // only its supplements.
  b.charset = {3, 0, 66};
  b.encoding = {0x85, 1, 65, 0, 34};
  EXPECT_EQ(cffNames(b.build()), "65=A");
}

TEST(Type1CFontFile, PredefinedCharsetWithCustomEncoding) {
  CFFBuilder b;
  b.charsetId = 1; // Expert: glyph 2 is exclamsmall
  b.encoding = {0, 2, 0x20, 0x21};
  EXPECT_EQ(cffNames(b.build()), "32=space 33=exclamsmall");
  b.charsetId = 2; // ExpertSubset: glyph 2 is dollaroldstyle
  EXPECT_EQ(cffNames(b.build()), "32=space 33=dollaroldstyle");
}

TEST(Type1CFontFile, OperandForms) {
  // Each operand form names the encoding offset; the encoding sits at a
  // fixed place in a padded buffer and gives code 65 the name A.
  struct Case {
    int offset;
    Bytes operand;
  } cases[] = {
      {100, {239}},                          // b0 - 139
      {300, {247, 192}},                     // (b0 - 247) * 256 + b1 + 108
      {1131, {250, 255}},                    // largest of that form
      {32768, {28, 0x80, 0x00}},             // 16-bit, read unsigned
      {70000, {29, 0x00, 0x01, 0x11, 0x70}}, // 32-bit
      {1000, {30, 0x10, 0x00, 0xa5, 0xff}},  // real 1000.5, truncated
      {2000, {30, 0x20, 0x00, 0xb0, 0xff}},  // real 2000E0
      {400, {30, 0x40, 0x00, 0x0c, 0x2f}},   // real 40000E-2
      {500, {30, 0x5b, 0x2f}},               // real 5E2
  };
  for (auto &c : cases) {
    CFFBuilder b;
    b.charset = {0, 0, 34, 0, 35};
    b.extraDict = cat({c.operand, {16}});
    Bytes p = b.build();
    ASSERT_LT(p.size(), (size_t)c.offset);
    p.resize(c.offset, 0);
    p.insert(p.end(), {0, 1, 0x41});
    EXPECT_EQ(cffNames(p), "65=A") << c.offset;
  }
  // Negative forms and out-of-range values point nowhere: empty encoding.
  for (Bytes op : {Bytes{251, 0}, Bytes{254, 255}, Bytes{29, 0x80, 0, 0, 0}, Bytes{30, 0xe1, 0xff},
                   Bytes{30, 0x1b, 0x99, 0xff}}) {
    CFFBuilder b;
    b.extraDict = cat({op, {16}});
    EXPECT_EQ(cffNames(b.build()), "") << (int)op[0];
  }
}

TEST(Type1CFontFile, OperandLimitAndTwoByteOperators) {
  // More operands than are kept before one operator: the first is the one used.
  CFFBuilder b;
  b.charset = {0, 0, 34, 0, 35};
  Bytes ops = num32(0); // placeholder, replaced below
  b.extraDict.clear();
  Bytes p0 = b.build();
  int encOff = (int)p0.size() + 400; // beyond the extra DICT bytes too
  b.extraDict = num32(encOff);
  for (int i = 0; i < Type1CFontFile::maxDictOperands; ++i)
    b.extraDict.push_back(139);
  b.extraDict.push_back(16);
  b.extraDict.insert(b.extraDict.end(), {12, 30, 139, 12}); // 12 x: two-byte operators
  Bytes p = b.build();
  p.resize(encOff, 0);
  p.insert(p.end(), {0, 2, 0x41, 0x42});
  EXPECT_EQ(cffNames(p), "65=A 66=B");
}

TEST(Type1CFontFile, RealOperandTextIsCut) {
  // Leading zeros and 500 fill the text kept; the digits after it are
  // dropped (read whole, 500999 would point past the program).
  std::vector<int> nibbles(Type1CFontFile::maxRealChars - 3, 0);
  for (int d : {5, 0, 0, 9, 9, 9})
    nibbles.push_back(d);
  nibbles.push_back(0xf);
  if (nibbles.size() % 2) nibbles.push_back(0xf);
  Bytes op = {30};
  for (size_t i = 0; i < nibbles.size(); i += 2)
    op.push_back((unsigned char)(nibbles[i] << 4 | nibbles[i + 1]));
  CFFBuilder b;
  b.charset = {0, 0, 34, 0, 35};
  b.extraDict = cat({op, {16}});
  Bytes p = b.build();
  ASSERT_LT(p.size(), 500u);
  p.resize(500, 0);
  p.insert(p.end(), {0, 1, 0x41});
  EXPECT_EQ(cffNames(p), "65=A");
}

TEST(Type1CFontFile, LongNameIsCut) {
  CFFBuilder b;
  b.fontName = std::string(FontFile::maxLineBytes + 45, 'N');
  Type1CFontFile *f = cff(b.build());
  ASSERT_NE(f->getName(), nullptr);
  EXPECT_EQ(strlen(f->getName()), (size_t)FontFile::maxLineBytes);
  delete f;
}

TEST(Type1CFontFile, TruncatedAndGarbageProgramsStayInsideTheBuffer) {
  CFFBuilder b;
  b.strings = {"x.alt"};
  b.charset = {1, 0, 34, 1};
  b.encoding = {0x80, 2, 0x41, 0x42, 1, 0x43, 1, 135};
  b.extraDict = {30, 0x12, 0x34, 0x56, 0x78};
  Bytes good = b.build();
  EXPECT_EQ(cffNames(good), "65=A 66=B 67=x.alt");

  auto parseCopy = [](const Bytes &p) {
    // Exact-size heap copy, so the sanitizer sees any read past the end.
    unsigned char *buf = new unsigned char[p.size() ? p.size() : 1];
    if (!p.empty()) memcpy(buf, p.data(), p.size());
    Type1CFontFile f((const char *)buf, (int)p.size());
    delete[] buf;
    EXPECT_NE(f.getEncoding(gFalse), nullptr); // always an encoding
  };
  for (size_t n = 0; n <= good.size(); ++n)
    parseCopy(Bytes(good.begin(), good.begin() + n));

  std::mt19937 rng(12345);
  for (int trial = 0; trial < 3000; ++trial) {
    Bytes p = good;
    int flips = 1 + (int)(rng() % 4);
    for (int i = 0; i < flips; ++i)
      p[rng() % p.size()] = (unsigned char)rng();
    parseCopy(p);
  }
  for (int trial = 0; trial < 300; ++trial) {
    Bytes p(1 + rng() % 200);
    for (auto &c : p)
      c = (unsigned char)rng();
    parseCopy(p);
  }
}

namespace {

void put16(std::string &s, unsigned v) {
  s += (char)(v >> 8);
  s += (char)(v & 0xff);
}

// A TrueType program holding only a cmap table with the given subtables
// (platform, encoding, bytes).
std::string trueTypeWithCmap(const std::vector<std::tuple<int, int, std::string>> &subs) {
  std::string cmap;
  put16(cmap, 0);
  put16(cmap, (unsigned)subs.size());
  unsigned offset = 4 + 8 * (unsigned)subs.size();
  std::string data;
  for (auto &t : subs) {
    put16(cmap, std::get<0>(t));
    put16(cmap, std::get<1>(t));
    put16(cmap, (offset + (unsigned)data.size()) >> 16);
    put16(cmap, (offset + (unsigned)data.size()) & 0xffff);
    data += std::get<2>(t);
  }
  cmap += data;
  std::string font("\x00\x01\x00\x00", 4);
  put16(font, 1), put16(font, 16), put16(font, 0), put16(font, 0);
  font += "cmap";
  font += std::string(4, '\0');
  put16(font, 0), put16(font, 28), put16(font, (unsigned)cmap.size() >> 16),
      put16(font, (unsigned)cmap.size() & 0xffff);
  return font + cmap;
}

std::string format0(int code, int glyph) {
  std::string s;
  put16(s, 0), put16(s, 262), put16(s, 0);
  std::string glyphs(256, '\0');
  glyphs[code] = (char)glyph;
  return s + glyphs;
}

std::string format6(int first, const std::vector<int> &glyphs) {
  std::string s;
  put16(s, 6), put16(s, 10 + 2 * (unsigned)glyphs.size()), put16(s, 0);
  put16(s, first), put16(s, (unsigned)glyphs.size());
  for (int g : glyphs)
    put16(s, g);
  return s;
}

// Segments 0x41-0x43 by delta (glyphs 10-12), 0x61-0x62 through the glyph
// array (glyphs 20, 0), and the closing 0xFFFF.
std::string format4() {
  std::string s;
  put16(s, 4), put16(s, 0), put16(s, 0);
  put16(s, 6), put16(s, 0), put16(s, 0), put16(s, 0);
  put16(s, 0x43), put16(s, 0x62), put16(s, 0xffff);
  put16(s, 0);
  put16(s, 0x41), put16(s, 0x61), put16(s, 0xffff);
  put16(s, (10 - 0x41) & 0xffff), put16(s, 0), put16(s, 1);
  put16(s, 0), put16(s, 4), put16(s, 0); // second: 2 words on to the glyph array
  put16(s, 20), put16(s, 0);
  return s;
}

} // namespace

TEST(TrueTypeFontFile, CmapFormats) {
  std::string font = trueTypeWithCmap(
      {{1, 0, format0(0x41, 7)}, {3, 1, format6(0x30, {5, 6})}, {3, 0, format4()}});
  TrueTypeFontFile tt(font.data(), (int)font.size());
  EXPECT_TRUE(tt.hasCmap(3, 0));
  EXPECT_FALSE(tt.hasCmap(3, 10));
  const struct {
    int platform, encoding;
    unsigned code;
    int glyph;
  } cases[] = {
      {1, 0, 0x41, 7},  {1, 0, 0x42, 0}, {1, 0, 0x141, 0}, {3, 1, 0x30, 5},    {3, 1, 0x31, 6},
      {3, 1, 0x32, 0},  {3, 1, 0x2f, 0}, {3, 0, 0x41, 10}, {3, 0, 0x43, 12},   {3, 0, 0x44, 0},
      {3, 0, 0x61, 20}, {3, 0, 0x62, 0}, {3, 0, 0x40, 0},  {3, 0, 0x10041, 0}, {3, 10, 0x41, 0},
  };
  for (auto &c : cases)
    EXPECT_EQ(tt.mapCode(c.platform, c.encoding, c.code), c.glyph)
        << c.platform << "," << c.encoding << " " << std::hex << c.code;
}

TEST(TrueTypeFontFile, DamageAndLimits) {
  std::string font = trueTypeWithCmap({{3, 0, format4()}});
  // Every cut of the program reads without going past its end (the
  // sanitizer build sees to that); what is missing reads as zeros.
  for (size_t n = 0; n < font.size(); ++n) {
    std::string cut = font.substr(0, n);
    TrueTypeFontFile tt(cut.data(), (int)cut.size());
    int g = tt.mapCode(3, 0, 0x61);
    EXPECT_TRUE(g >= 0 && g <= 0xffff) << n;
    EXPECT_EQ(tt.hasCmap(3, 0), n >= 28 + 12) << n;
  }
  TrueTypeFontFile whole(font.data(), (int)font.size());
  EXPECT_EQ(whole.mapCode(3, 0, 0x61), 20);
  // Subtables past the limit are not looked at.
  std::vector<std::tuple<int, int, std::string>> subs;
  for (int i = 0; i < TrueTypeFontFile::maxSubtables; ++i)
    subs.push_back({0, i, format6(0, {1})});
  subs.push_back({3, 1, format6(0x41, {9})});
  std::string many = trueTypeWithCmap(subs);
  TrueTypeFontFile tt(many.data(), (int)many.size());
  EXPECT_TRUE(tt.hasCmap(0, TrueTypeFontFile::maxSubtables - 1));
  EXPECT_FALSE(tt.hasCmap(3, 1));
}

namespace {

std::string format12(const std::vector<std::vector<unsigned>> &groups, unsigned claimed = 0) {
  std::string s;
  put16(s, 12), put16(s, 0);
  put16(s, 0), put16(s, 16 + 12 * (unsigned)groups.size()), put16(s, 0), put16(s, 0);
  unsigned n = claimed ? claimed : (unsigned)groups.size();
  put16(s, n >> 16), put16(s, n & 0xffff);
  for (auto &g : groups)
    for (unsigned v : g)
      put16(s, v >> 16), put16(s, v & 0xffff);
  return s;
}

} // namespace

// Format 12 maps runs of 32-bit codes; the groups are bisected, only those
// the table holds (and at most maxCmapGroups) are read, and a glyph id past
// 16 bits maps nothing.
TEST(TrueTypeFontFile, CmapFormat12) {
  std::string font = trueTypeWithCmap({{3, 10,
                                        format12({{0x41, 0x43, 10},
                                                  {0x4e2d, 0x4e2d, 3},
                                                  {0x1f600, 0x1f602, 40},
                                                  {0x20000, 0x20001, 0xffff}})}});
  TrueTypeFontFile tt(font.data(), (int)font.size());
  const struct {
    unsigned code;
    int glyph;
  } cases[] = {{0x40, 0},    {0x41, 10},        {0x43, 12},    {0x44, 0},
               {0x4e2d, 3},  {0x1f5ff, 0},      {0x1f601, 41}, {0x1f602, 42},
               {0x1f603, 0}, {0x20000, 0xffff}, {0x20001, 0},  {0x10ffff, 0}};
  for (auto &c : cases)
    EXPECT_EQ(tt.mapCode(3, 10, c.code), c.glyph) << std::hex << c.code;
  // Read backwards: the lowest character of each glyph.
  std::vector<Unicode> byGlyph;
  tt.unicodeByGlyph(&byGlyph);
  ASSERT_EQ(byGlyph.size(), 0x10000u);
  EXPECT_EQ(byGlyph[10], 0x41u);
  EXPECT_EQ(byGlyph[3], 0x4e2du);
  EXPECT_EQ(byGlyph[41], 0x1f601u);
  EXPECT_EQ(byGlyph[0xffff], 0x20000u);
  EXPECT_EQ(byGlyph[13], 0u);

  // A count larger than the table holds reads the groups that are there;
  // every cut reads within the program.
  std::string claims = trueTypeWithCmap({{3, 10, format12({{0x41, 0x41, 5}}, 0x7fffffff)}});
  TrueTypeFontFile big(claims.data(), (int)claims.size());
  EXPECT_EQ(big.mapCode(3, 10, 0x41), 5);
  for (size_t n = 0; n < font.size(); ++n) {
    std::string cut = font.substr(0, n);
    TrueTypeFontFile t(cut.data(), (int)cut.size());
    int g = t.mapCode(3, 10, 0x1f601);
    EXPECT_TRUE(g == 0 || g == 41) << n;
    t.unicodeByGlyph(&byGlyph);
  }
  // Groups past maxCmapGroups map nothing.
  std::vector<std::vector<unsigned>> many;
  for (unsigned i = 0; i <= TrueTypeFontFile::maxCmapGroups; ++i)
    many.push_back({0x10000 + i, 0x10000 + i, 1 + (i & 0x7fff)});
  std::string limit = trueTypeWithCmap({{3, 10, format12(many)}});
  TrueTypeFontFile lim(limit.data(), (int)limit.size());
  EXPECT_EQ(lim.mapCode(3, 10, 0x10000 + TrueTypeFontFile::maxCmapGroups - 1),
            1 + (int)((TrueTypeFontFile::maxCmapGroups - 1) & 0x7fff));
  EXPECT_EQ(lim.mapCode(3, 10, 0x10000 + TrueTypeFontFile::maxCmapGroups), 0);
  // Read backwards, groups that each span the whole range (65,436 glyphs
  // each) stop at maxReverseSteps characters in all: a group after 80 of
  // them is not visited, after 8 it is.
  for (int count : {8, 80}) {
    std::vector<std::vector<unsigned>> wide(count, std::vector<unsigned>{0x20, 0x10ffff, 100});
    wide.push_back({0x41, 0x41, 5});
    std::string w = trueTypeWithCmap({{3, 10, format12(wide)}});
    TrueTypeFontFile spans(w.data(), (int)w.size());
    spans.unicodeByGlyph(&byGlyph);
    ASSERT_EQ(byGlyph.size(), 0x10000u);
    EXPECT_EQ(byGlyph[100], 0x20u);
    EXPECT_EQ(byGlyph[5], count * 65436LL > TrueTypeFontFile::maxReverseSteps ? 0u : 0x41u)
        << count;
  }
}

namespace {

struct Segment {
  unsigned end, start, delta, rangeOffset;
};

// A format 4 subtable of the given segments, in the order given, followed
// by the glyph array.
std::string format4(const std::vector<Segment> &segs, const std::vector<unsigned> &glyphs) {
  std::string s;
  unsigned n = (unsigned)segs.size();
  put16(s, 4), put16(s, 16 + 8 * n + 2 * (unsigned)glyphs.size()), put16(s, 0);
  put16(s, 2 * n), put16(s, 0), put16(s, 0), put16(s, 0);
  for (auto &g : segs)
    put16(s, g.end);
  put16(s, 0);
  for (auto &g : segs)
    put16(s, g.start);
  for (auto &g : segs)
    put16(s, g.delta);
  for (auto &g : segs)
    put16(s, g.rangeOffset);
  for (unsigned g : glyphs)
    put16(s, g);
  return s;
}

// What reading the map backwards must give: every character from U+0020 to
// U+FFFD asked for its glyph, the lowest kept for each.
std::vector<Unicode> reverseByLookup(const TrueTypeFontFile &tt, int platform, int encoding) {
  std::vector<Unicode> byGlyph;
  for (Unicode c = 0x20; c < 0xfffe; ++c) {
    int g = tt.mapCode(platform, encoding, c);
    if (g <= 0) continue;
    if (byGlyph.size() <= (size_t)g) byGlyph.resize(g + 1, 0);
    if (!byGlyph[g] || c < byGlyph[g]) byGlyph[g] = c;
  }
  return byGlyph;
}

} // namespace

// Reading a 16-bit map backwards gives what looking up each character does,
// on sorted segments and damaged ones (unsorted, overlapping, reversed,
// below U+0020, glyph array past the table) and on every cut of them.
TEST(TrueTypeFontFile, ReverseMapAgreesWithLookup) {
  const std::vector<Segment> closing = {{0xffff, 0xffff, 1, 0}};
  const struct {
    const char *what;
    std::vector<Segment> segs;
    std::vector<unsigned> glyphs;
  } cases[] = {
      {"sorted, by delta and by array",
       {{0x43, 0x41, (10 - 0x41) & 0xffff, 0}, {0x62, 0x61, 0, 4}, closing[0]},
       {20, 0}},
      {"ends and starts below U+0020, starts at the previous end",
       {{0x15, 0x05, 100, 0}, {0x25, 0x10, 100, 0}, {0x30, 0x25, 200, 0}, closing[0]},
       {}},
      {"repeated end, reversed segment",
       {{0x50, 0x40, 5, 0}, {0x50, 0x41, 7, 0}, {0x60, 0x70, 9, 0}, closing[0]},
       {}},
      {"one glyph for many characters, lowest kept",
       {{0x4e10, 0x4e00, (0 - 0x4e00 + 3) & 0xffff, 0}, {0x4e20, 0x4e11, 0, 4}, closing[0]},
       std::vector<unsigned>(16, 3)},
      {"delta wraps, array offset past the table",
       {{0x100, 0xf0, 0xff30, 0}, {0x200, 0x1f0, 0, 0x7000}, closing[0]},
       {}},
      {"unsorted ends",
       {{0x45, 0x40, 2, 0}, {0x30, 0x28, 1, 0}, {0x60, 0x50, 3, 0}, closing[0]},
       {}},
      {"up to U+FFFF", {{0xfffd, 0xfff0, 3, 0}, {0xffff, 0xfffe, 40, 0}}, {}},
  };
  for (auto &c : cases) {
    std::string font = trueTypeWithCmap({{3, 1, format4(c.segs, c.glyphs)}});
    for (size_t n = 28; n <= font.size(); ++n) {
      std::string cut = font.substr(0, n);
      TrueTypeFontFile tt(cut.data(), (int)cut.size());
      std::vector<Unicode> byGlyph;
      tt.unicodeByGlyph(&byGlyph);
      ASSERT_EQ(byGlyph, reverseByLookup(tt, 3, 1)) << c.what << ", " << n << " bytes";
      if (n == font.size()) {
        EXPECT_FALSE(byGlyph.empty()) << c.what;
      }
    }
  }
  // Formats 0 and 6, at the edges of the range read.
  for (auto &sub : {format0(0x1f, 5), format0(0x20, 5), format0(0xff, 6),
                    format6(0x1e, {1, 2, 3, 4}), format6(0xfffc, {7, 8, 9})}) {
    std::string font = trueTypeWithCmap({{3, 1, sub}});
    TrueTypeFontFile tt(font.data(), (int)font.size());
    std::vector<Unicode> byGlyph;
    tt.unicodeByGlyph(&byGlyph);
    EXPECT_EQ(byGlyph, reverseByLookup(tt, 3, 1));
  }
}

// post format 2.0: names past the 258 of the standard order are the
// program's own, counted through the strings; damage reads as no name.
TEST(TrueTypeFontFile, PostGlyphNames) {
  std::string post;
  put16(post, 2), put16(post, 0);
  post += std::string(28, '\0');
  put16(post, 4);                                                     // glyphs
  put16(post, 0), put16(post, 259), put16(post, 7), put16(post, 258); // indexes
  post += std::string("\x03one\x07uni4E0A", 12);
  std::string font("\x00\x01\x00\x00", 4);
  put16(font, 1), put16(font, 16), put16(font, 0), put16(font, 0);
  font += "post";
  font += std::string(4, '\0');
  put16(font, 0), put16(font, 28), put16(font, 0), put16(font, (unsigned)post.size());
  font += post;
  TrueTypeFontFile tt(font.data(), (int)font.size());
  char name[64];
  ASSERT_TRUE(tt.glyphName(1, name, sizeof(name)));
  EXPECT_STREQ(name, "uni4E0A");
  ASSERT_TRUE(tt.glyphName(3, name, sizeof(name)));
  EXPECT_STREQ(name, "one");
  EXPECT_FALSE(tt.glyphName(0, name, sizeof(name))); // standard order
  EXPECT_FALSE(tt.glyphName(2, name, sizeof(name)));
  EXPECT_FALSE(tt.glyphName(4, name, sizeof(name))); // no such glyph
  EXPECT_FALSE(tt.glyphName(1, name, 7));            // no room
  for (size_t n = 0; n < font.size(); ++n) {
    std::string cut = font.substr(0, n);
    TrueTypeFontFile t(cut.data(), (int)cut.size());
    EXPECT_EQ(t.glyphName(1, name, sizeof(name)), n == font.size()) << n;
  }
}
