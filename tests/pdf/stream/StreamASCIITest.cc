// ASCIIHex, ASCII85 and RunLength decoders with their quirks, and the
// encoders, checked by decoding what they write.
#include <gtest/gtest.h>

#include "FilterTestUtil.h"

namespace {

// Encoded input is run through the decoders and compared byte for byte with the expected output,
// and the encoders are checked by decoding what they write. run makes one decoding pass with the
// messages captured, then reads the same decoder again by looking ahead, so a decoder must be able
// to start over. bytes builds strings from numbers, as much of the data holds zeros and values
// above 127.
std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int b : v)
    s += (char)b;
  return s;
}

struct Result {
  std::string data;
  std::string errors;
};

template <class Dec> Result run(const std::string &in) {
  ErrorCapture log;
  MemStream mem(in);
  Dec s(mem.stream());
  Result r;
  r.data = readAll(&s);
  // The messages are taken before the second pass, so that damage found again there does not count
  // twice.
  r.errors = log.text();
  // lookChar agrees with getChar all the way.
  EXPECT_EQ(readAllLooking(&s), r.data);
  return r;
}

TEST(ASCIIHexStream, Cases) {
  // An odd digit before > is completed with 0: 414> gives 41 40. If the input ends without >, a
  // zero byte comes last instead, so both 41 and 414 give 41 00. An illegal character is reported
  // and counts as the digit 0, which makes 4G> 0x40 and G4> 0x04.
  struct {
    std::string in, out, errors;
  } cases[] = {
      {"41 42>", "AB", ""},
      {"414>", "A@", ""},
      {"41", bytes({0x41, 0}), ""},
      {"414", bytes({0x41, 0}), ""},
      {"4G>", "@", "Error (2): Illegal character <47> in ASCIIHex stream\n"},
      {"G4>", bytes({4}), "Error (2): Illegal character <47> in ASCIIHex stream\n"},
      {"\t4\r\n1\f\v 6a6B>ignored", "Ajk", ""},
      {">", "", ""},
      {"", bytes({0}), ""},
      // NUL is not white space.
      {std::string("4\0"
                   "1>",
                   4),
       bytes({0x40, 0x10}), "Error (2): Illegal character <00> in ASCIIHex stream\n"},
  };
  for (auto &c : cases) {
    Result r = run<ASCIIHexStream>(c.in);
    EXPECT_EQ(r.data, c.out) << c.in;
    EXPECT_EQ(r.errors, c.errors) << c.in;
  }
}

TEST(ASCII85Stream, Cases) {
  // Digits are the character codes less 33. In !!z!! the z is 89, and 89 * 85 * 85 = 643025 =
  // 0x09cfd1. A lone 8 is 23; filling the group with the highest digit, 84, gives 24 * 85^4 - 1,
  // whose top byte is 0x4a.
  struct {
    std::string in, out;
  } cases[] = {
      {"z~>", std::string(4, '\0')},
      {"87cURD_*#4DfTZ)~>", "Hello, World"},
      // A final group of three characters gives two bytes, ended by ~ or not.
      {"87cURD_*#4DfP~>", "Hello, Wor"},
      {"87cURD_*#4DfP", "Hello, Wor"},
      // Line breaks are skipped anywhere, other white space is a digit.
      {"87c\r\nUR\nD_*#4DfTZ)~>", "Hello, World"},
      {"87cU RD]i,~>", bytes({0x48, 0x65, 0x6c, 0x3a, 0x99, 0xc4, 0x15, 0x97})},
      // A single character before ~ still gives a byte.
      {"8~>", bytes({0x4a})},
      // z inside a group is a digit.
      {"!!z!!~>", bytes({0, 0x09, 0xcf, 0xd1})},
      {"~>", ""},
      {"", ""},
  };
  for (auto &c : cases) {
    Result r = run<ASCII85Stream>(c.in);
    EXPECT_EQ(r.data, c.out) << c.in;
    EXPECT_EQ(r.errors, "") << c.in;
  }
}

TEST(RunLengthStream, Cases) {
  // A length byte n below 128 is followed by n + 1 literal bytes, one above 128 by a single byte
  // to repeat 257 - n times: 0xfe gives 3, 0x81 gives 128. The value 0x80 ends the data, so bytes
  // after it are ignored.
  struct {
    std::string in, out;
  } cases[] = {
      {bytes({2, 0x41, 0x42, 0x43, 0xfe, 0x44, 0x80}), "ABCDDD"},
      {bytes({0, 0x41, 0x81, 0x42, 0x80, 0x43}), "A" + std::string(128, 'B')},
      // No end marker: ends after the last complete run.
      {bytes({1, 0x61, 0x62, 0xff, 0x63}), "abcc"},
      // A run cut short is padded with 255.
      {bytes({3, 0x61}), bytes({0x61, 0xff, 0xff, 0xff})},
      {bytes({0xfd}), bytes({0xff, 0xff, 0xff, 0xff})},
      {bytes({0x80, 0, 0x61}), ""},
      {"", ""},
      {bytes({127}) + std::string(128, 'x'), std::string(128, 'x')},
  };
  for (auto &c : cases) {
    Result r = run<RunLengthStream>(c.in);
    EXPECT_EQ(r.data, c.out);
    EXPECT_EQ(r.errors, "");
  }
}

TEST(ASCIIFilters, KindsTextsAndBinary) {
  MemStream mem("");
  ASCIIHexStream h(mem.stream());
  ASCII85Stream a(mem.stream());
  RunLengthStream r(mem.stream());
  EXPECT_EQ(h.getKind(), strASCIIHex);
  EXPECT_EQ(a.getKind(), strASCII85);
  EXPECT_EQ(r.getKind(), strRunLength);
  // The argument is put in front of the line as indentation. The returned string belongs to the
  // caller, so each one is deleted before t is used again.
  GString *t = h.getPSFilter("  ");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->cmp("  /ASCIIHexDecode filter\n"), 0);
  delete t;
  t = a.getPSFilter("");
  EXPECT_EQ(t->cmp("/ASCII85Decode filter\n"), 0);
  delete t;
  t = r.getPSFilter("");
  EXPECT_EQ(t->cmp("/RunLengthDecode filter\n"), 0);
  delete t;
  // Text encodings ask below with false; binary ones with true.
  EXPECT_FALSE(h.isBinary(gTrue));
  EXPECT_FALSE(a.isBinary(gTrue));
  EXPECT_TRUE(r.isBinary(gFalse));
}

TEST(ASCIIFilters, ThroughAddFilters) {
  // Each decoder is asked for by its short and its long name, and both must lead to the same kind
  // of stream.
  struct {
    const char *name;
    std::string in, out;
  } cases[] = {
      {"AHx", "6869>", "hi"},
      {"ASCIIHexDecode", "6869>", "hi"},
      {"A85", "BOu!rD]j7BEbo7~>", "hello world"},
      {"ASCII85Decode", "z~>", std::string(4, '\0')},
      {"RL", bytes({0xfe, 0x7a, 0x80}), "zzz"},
      {"RunLengthDecode", bytes({0, 0x21}), "!"},
  };
  for (auto &c : cases) {
    MemStream mem(c.in);
    Stream *s = filterChain(mem, c.name);
    EXPECT_EQ(readAll(s), c.out) << c.name;
    delete s;
  }
}

//------------------------------------------------------------------------
// Encoders
//------------------------------------------------------------------------

std::string encodeThenDecode(const std::string &data, bool a85, std::string *encoded) {
  MemStream mem(data);
  Stream *base = mem.stream();
  FilterStream *enc =
      a85 ? (FilterStream *)new ASCII85Encoder(base) : (FilterStream *)new RunLengthEncoder(base);
  // An encoder has no filter kind of its own, so isEncoder is what tells it apart.
  EXPECT_EQ(enc->getKind(), strWeird);
  EXPECT_TRUE(enc->isEncoder());
  *encoded = readAll(enc);
  delete enc; // leaves the base stream alone
  delete base;
  // Decoding starts from the finished text in a fresh MemStream, independent of the encoder and
  // its base, which are gone by now.
  MemStream mem2(*encoded);
  Stream *dec = a85 ? (Stream *)new ASCII85Stream(mem2.stream())
                    : (Stream *)new RunLengthStream(mem2.stream());
  std::string out = readAll(dec);
  delete dec;
  return out;
}

TEST(Encoders, ASCII85RoundTrip) {
  // These sizes cover an empty input, each possible length of the last group (1 to 4 bytes) and
  // texts long enough to need line breaks.
  for (size_t n : {0, 1, 2, 3, 4, 5, 8, 100, 1000}) {
    std::string data = randomBytes(n, (unsigned)n);
    std::string enc;
    EXPECT_EQ(encodeThenDecode(data, true, &enc), data) << n;
    EXPECT_EQ(enc.substr(enc.size() - 2), "~>");
    size_t line = 0;
    for (char c : enc.substr(0, enc.size() - 2)) {
      // Counts the characters since the last line break, so that the limit of 70 applies to each
      // line, not to the whole text.
      line = c == '\n' ? 0 : line + 1;
      EXPECT_LE(line, 70u);
      if (c != '\n') {
        EXPECT_GE(c, '!');
        // Ordinary digits end at 'u'; the bound is 'z' because that letter stands for a group of
        // four zero bytes.
        EXPECT_LE(c, 'z');
      }
    }
  }
  std::string enc;
  encodeThenDecode(std::string(8, '\0') + "abc", true, &enc);
  // Eight zero bytes make two full groups, written as zz. The three bytes left over take four
  // characters, @:E^.
  EXPECT_EQ(enc, "zz@:E^~>");
}

TEST(Encoders, RunLengthRoundTrip) {
  // The runs of 300 and 129 exceed the 128 bytes one length byte can stand for, and the pair of
  // e's lies between single bytes.
  std::string runs =
      std::string(300, 'a') + "bcd" + std::string(2, 'e') + "f" + std::string(129, 'g') + "h";
  for (const std::string &data :
       {std::string(), std::string("x"), std::string("xy"), std::string("xx"), runs,
        randomBytes(1000, 4), randomBytes(1000, 5, 2), randomBytes(500, 6, 3)}) {
    std::string enc;
    EXPECT_EQ(encodeThenDecode(data, false, &enc), data) << data.size();
  }
  std::string enc;
  encodeThenDecode(std::string(300, 'a'), false, &enc);
  // 300 is split into 128 + 128 + 44. The length byte for a run is 257 less its length, so 0x81
  // stands for 128 and 0xd5 for 44.
  EXPECT_EQ(enc, bytes({0x81, 'a', 0x81, 'a', 0xd5, 'a'}));
  encodeThenDecode("aaabcd", false, &enc);
  EXPECT_EQ(enc, bytes({0xfe, 'a', 2, 'b', 'c', 'd'}));
  encodeThenDecode("abccd", false, &enc);
  // Even a run of two ends the literal before it: two literals (1), two c's (0xff), then a single
  // literal (0).
  EXPECT_EQ(enc, bytes({1, 'a', 'b', 0xff, 'c', 0, 'd'}));
}

TEST(Encoders, FixedLength) {
  MemStream mem("abcdef");
  Stream *base = mem.stream();
  {
    // The inner block makes four and all go out of scope before base, which they read from, is
    // deleted.
    FixedLengthEncoder four(base, 4);
    EXPECT_EQ(readAll(&four), "abcd");
    EXPECT_EQ(readAll(&four), "abcd"); // reset restarts the count
    // A length of -1 means no limit, so the whole input passes.
    FixedLengthEncoder all(base, -1);
    EXPECT_EQ(readAll(&all), "abcdef");
    // An encoder over an encoder owns it.
    FixedLengthEncoder *outer = new FixedLengthEncoder(new FixedLengthEncoder(base, 5), 3);
    // The outer limit of 3 is reached before the inner one of 5.
    EXPECT_EQ(readAll(outer), "abc");
    delete outer;
  }
  delete base;
}

} // namespace
