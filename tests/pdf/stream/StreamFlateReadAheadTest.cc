// The Flate decoder reads a file window ahead in blocks but must look to
// every reader like one that takes input bytes only as codes need them:
// same bytes, same positions after each byte, same messages. The reference
// is the same decoder over a stream it cannot read ahead in (inline data).
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "support/Error.h"
#include "FilterTestUtil.h"
#include "syntax/Object.h"
#include "stream/Stream.h"
#include "SyntaxTestUtil.h"

namespace {

struct Trace {
  std::string bytes;
  std::vector<FileOffset> pos; // getPos after reset and after each byte
  std::vector<std::string> messages;
};

Trace trace(Stream *str) {
  Trace t;
  ErrorCapture errs;
  str->reset();
  t.pos.push_back(str->getPos());
  // Alternate lookChar and getChar, so both paths are compared.
  for (int i = 0;; ++i) {
    int c = (i % 3 == 0) ? str->lookChar() : 0;
    int d = str->getChar();
    if (i % 3 == 0) {
      EXPECT_EQ(c, d);
    }
    if (d == EOF) break;
    t.bytes += (char)d;
    t.pos.push_back(str->getPos());
  }
  t.messages = errs.messages();
  return t;
}

void expectSameAsByteReader(const std::string &packed, const std::string &what) {
  MemStream file(packed);
  ASSERT_NE(file.getFile(), nullptr);
  Stream *ahead = new FlateStream(file.stream(), 1, 1, 1, 8);
  Trace a = trace(ahead);
  delete ahead;

  FileStream *base = file.stream();
  Object dict;
  dict.initNull();
  Stream *bytewise = new FlateStream(new EmbedStream(base, &dict), 1, 1, 1, 8);
  Trace b = trace(bytewise);
  delete bytewise;
  delete base;

  EXPECT_EQ(a.bytes, b.bytes) << what;
  EXPECT_EQ(a.pos, b.pos) << what;
  EXPECT_EQ(a.messages, b.messages) << what;
}

} // namespace

#ifdef QUARLOW_HAVE_ZLIB
TEST(StreamFlateReadAhead, PositionsAndMessagesAsIfReadByteByByte) {
  std::string text = sampleText(200000);
  std::string noise = randomBytes(70000, 3);
  struct Case {
    const char *what;
    std::string packed;
  } cases[] = {
      {"dynamic codes", zcompress(text, 6)},  {"fixed codes", zcompress(text, 6, 4)},
      {"stored blocks", zcompress(noise, 0)}, {"incompressible", zcompress(noise, 9)},
      {"tiny", zcompress("BT (x) Tj ET", 9)},
  };
  for (Case &c : cases) {
    expectSameAsByteReader(c.packed, c.what);
    // Cut short: the failure is reported where the input ran out.
    expectSameAsByteReader(c.packed.substr(0, c.packed.size() * 2 / 3),
                           std::string(c.what) + " cut");
    // A damaged byte in the middle: bad codes or lengths, reported in place.
    std::string bad = c.packed;
    if (bad.size() > 8) {
      for (size_t k = bad.size() / 2; k < bad.size() / 2 + 4; ++k)
        bad[k] = (char)~bad[k];
    }
    expectSameAsByteReader(bad, std::string(c.what) + " damaged");
  }
}
#endif

TEST(StreamFlateReadAhead, BadHeaderReportedAtTheSamePosition) {
  expectSameAsByteReader("\x79\x9c", "method");
  expectSameAsByteReader("\x78\x9d", "check");
  expectSameAsByteReader(std::string("\x78\x01\x07", 3), "block type");
  expectSameAsByteReader(std::string("\x78\x01\x00\x05\x00\x00\x00", 7), "stored length");
}

namespace {

// What a reader saw at a byte count: the position and how much had been
// written to the error file.
struct Seen {
  FileOffset pos;
  long errLen;
};

// getChar alone: bytes, and what was seen after reset, after each byte and
// after the EOF that ends them.
std::string readByBytes(Stream *str, std::vector<Seen> *seen) {
  std::string bytes;
  long err0 = ftell(errFile);
  str->reset();
  seen->push_back({str->getPos(), ftell(errFile) - err0});
  int c;
  while ((c = str->getChar()) != EOF) {
    bytes += (char)c;
    seen->push_back({str->getPos(), ftell(errFile) - err0});
  }
  seen->push_back({str->getPos(), ftell(errFile) - err0});
  return bytes;
}

// getBlock in sizes that cross the window and the input blocks, with getChar
// and lookChar between; checks what was seen after each call against the
// byte reader's at the same count (a short block has met the end), and that
// the end stays the end.
std::string readMixed(Stream *str, const std::vector<Seen> &ref, const std::vector<int> &sizes,
                      const std::string &what) {
  std::vector<Guchar> buf(70000);
  std::string bytes;
  const size_t total = ref.size() - 2;
  long err0 = ftell(errFile);
  str->reset();
  EXPECT_EQ(str->getPos(), ref[0].pos) << what;
  for (int i = 0;; ++i) {
    int want = sizes[i % sizes.size()];
    int n = str->getBlock(buf.data(), want);
    EXPECT_GE(n, 0) << what;
    bytes.append((const char *)buf.data(), (size_t)n);
    if (bytes.size() > total) return bytes;
    const Seen &at = n < want ? ref.back() : ref[bytes.size()];
    EXPECT_EQ(str->getPos(), at.pos) << what << " after " << bytes.size();
    EXPECT_EQ(ftell(errFile) - err0, at.errLen) << what << " after " << bytes.size();
    if (n < want) break;
    int c = (i % 2) ? str->lookChar() : EOF;
    int d = str->getChar();
    if (i % 2) {
      EXPECT_EQ(c, d) << what;
    }
    if (d == EOF) break;
    bytes += (char)d;
  }
  EXPECT_EQ(bytes.size(), total) << what;
  EXPECT_EQ(str->getChar(), EOF) << what;
  EXPECT_EQ(str->getBlock(buf.data(), 10), 0) << what;
  EXPECT_EQ(str->getPos(), ref.back().pos) << what;
  return bytes;
}

// The same stream built anew for each reader: getChar alone, then blocks
// of mixed sizes, then blocks of one byte (which end at every point where
// decoding stopped).
template <class Make> void expectBlockReadsLikeBytes(Make make, const std::string &what) {
  ErrorCapture errs;
  std::vector<Seen> ref;
  Stream *a = make();
  std::string bytes = readByBytes(a, &ref);
  delete a;
  std::string refMessages = errs.text();
  const std::vector<int> patterns[2] = {{1, 7, 300, 4096, 33000, 2, 70000, 0, 5}, {1}};
  for (const std::vector<int> &sizes : patterns) {
    Stream *b = make();
    std::string mixed = readMixed(b, ref, sizes, what);
    delete b;
    EXPECT_TRUE(mixed == bytes) << what << ": " << mixed.size() << " vs " << bytes.size();
  }
  EXPECT_EQ(errs.text(), refMessages + refMessages + refMessages) << what;
}

} // namespace

TEST(FlateStream, GetBlockGivesWhatGetCharWould) {
  std::vector<std::pair<std::string, std::string>> cases;
#ifdef QUARLOW_HAVE_ZLIB
  std::string text = sampleText(90000);
  std::string noise = randomBytes(40000, 5);
  cases.push_back({"dynamic codes", zcompress(text, 6)});
  cases.push_back({"fixed codes", zcompress(text, 6, 4)});
  cases.push_back({"stored blocks", zcompress(noise, 0)});
#endif
  cases.push_back({"tiny stored", std::string("\x78\x01\x01\x03\x00\xfc\xff"
                                              "abc",
                                              10)});
  cases.push_back({"bad header", std::string("\x78\x01\x07", 3)});
  size_t n = cases.size();
  for (size_t i = 0; i < n; ++i) {
    std::string packed = cases[i].second;
    if (packed.size() < 12) continue;
    cases.push_back({cases[i].first + " cut", packed.substr(0, packed.size() * 2 / 3)});
    for (size_t k = packed.size() / 2; k < packed.size() / 2 + 4; ++k)
      packed[k] = (char)~packed[k];
    cases.push_back({cases[i].first + " damaged", packed});
  }
  for (auto &c : cases) {
    MemStream file(c.second);
    ASSERT_NE(file.getFile(), nullptr);
    expectBlockReadsLikeBytes([&] { return new FlateStream(file.stream(), 1, 1, 1, 8); },
                              c.first + " over a file");
    // Over a stream it takes byte by byte, and through a predictor.
    FileStream *base = file.stream();
    expectBlockReadsLikeBytes(
        [&] {
          Object dict;
          dict.initNull();
          base->reset();
          return new FlateStream(new EmbedStream(base, &dict), 1, 1, 1, 8);
        },
        c.first + " inline");
    delete base;
    expectBlockReadsLikeBytes([&] { return new FlateStream(file.stream(), 12, 7, 1, 8); },
                              c.first + " predicted");
  }
}

TEST(Stream, GetBlockDefaultGivesWhatGetCharWould) {
  MemStream file("41 42 43 44 45 4647 48>");
  ASSERT_NE(file.getFile(), nullptr);
  expectBlockReadsLikeBytes([&] { return new ASCIIHexStream(file.stream()); }, "hex");
  ASCIIHexStream s(file.stream());
  s.reset();
  Guchar buf[20];
  EXPECT_EQ(s.getChar(), 'A');
  EXPECT_EQ(s.getBlock(buf, 3), 3);
  EXPECT_EQ(std::string((char *)buf, 3), "BCD");
  EXPECT_EQ(s.getBlock(buf, 20), 4);
  EXPECT_EQ(std::string((char *)buf, 4), "EFGH");
  EXPECT_EQ(s.getBlock(buf, 20), 0);
}

TEST(FileStream, GetBlockGivesWhatGetCharWould) {
  std::string data = pattern(10000);
  MemStream file(data);
  ASSERT_NE(file.getFile(), nullptr);
  FileStream *str = file.stream(100, 9000);
  str->reset();
  EXPECT_EQ(str->getChar(), (Guchar)data[100]);
  Guchar buf[5000];
  EXPECT_EQ(str->getBlock(buf, 5000), 5000);
  EXPECT_EQ(std::string((char *)buf, 5000), data.substr(101, 5000));
  EXPECT_EQ(str->getPos(), 5101);
  EXPECT_EQ(str->getBlock(buf, 5000), 3999); // the window ends at 9100
  EXPECT_EQ(std::string((char *)buf, 3999), data.substr(5101, 3999));
  EXPECT_EQ(str->getBlock(buf, 10), 0);
  EXPECT_EQ(str->getChar(), EOF);
  EXPECT_EQ(str->getPos(), 9100);
  delete str;
}
