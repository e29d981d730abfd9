// The Flate decoder reads a file window ahead in blocks but must look to
// every reader like one that takes input bytes only as codes need them:
// same bytes, same positions after each byte, same messages. The reference
// is the same decoder over a stream it cannot read ahead in (inline data).
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "Error.h"
#include "FilterTestUtil.h"
#include "Object.h"
#include "Stream.h"
#include "SyntaxTestUtil.h"

namespace {

struct Trace {
  std::string bytes;
  std::vector<int> pos; // getPos after reset and after each byte
  std::vector<std::string> messages;
};

Trace trace(Stream *str) {
  Trace t;
  ErrorLog errs;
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
  MemFile file(packed);
  ASSERT_NE(file.f, nullptr);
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

TEST(FileStream, GetBlockGivesWhatGetCharWould) {
  std::string data = pattern(10000);
  MemFile file(data);
  ASSERT_NE(file.f, nullptr);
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
