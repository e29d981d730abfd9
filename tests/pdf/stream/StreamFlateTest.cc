// Flate decoder: data from a real zlib decodes byte for byte; hand-built
// blocks hit the header, table and code errors with their messages; and a
// plain bit-by-bit decoder written here agrees with ours, bytes, messages and
// positions, on damaged data.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>
#include "FilterTestUtil.h"
#include "PdfWriter.h"

#ifdef QUARLOW_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

//------------------------------------------------------------------------
// Building deflate data by hand
//------------------------------------------------------------------------

// Bits in deflate order: values lowest bit first, Huffman codes highest first.
class BitWriter {
public:
  // A width of 0 writes nothing, which fixedPair counts on for symbols without extra bits. Bits of
  // v above the lowest n are dropped.
  void bits(unsigned v, int n) {
    for (int i = 0; i < n; ++i)
      bit((v >> i) & 1);
  }
  // Highest bit first, because a decoder lengthens a code by one bit at a time from the top: code
  // 6 with length 3 goes out as 1, 1, 0.
  void huff(unsigned code, int len) {
    for (int i = len - 1; i >= 0; --i)
      bit((code >> i) & 1);
  }
  // Pads with zeros and adds nothing when already on a byte boundary. A decoder may read the
  // padding as the next block header.
  void alignByte() {
    while (nBits % 8)
      bit(0);
  }
  void byte(int b) {
    alignByte();
    bits(b & 0xff, 8);
  }
  // Tests round this up to bytes and add 2 for the zlib header to get the position an error
  // message should carry.
  long bitCount() const { return nBits; }
  std::string data() const { return out; }

private:
  // A zero byte is appended at each multiple of eight and then filled from bit 0 upward, so the
  // unused high bits of the last byte are always 0.
  void bit(int b) {
    if (nBits % 8 == 0) out += '\0';
    if (b) out.back() = (char)(out.back() | (1 << (nBits % 8)));
    ++nBits;
  }
  std::string out;
  long nBits = 0;
};

// Fixed literal/length code (RFC 1951 3.2.6).
void fixedSym(BitWriter &w, int sym) {
  // Each range starts at its own base code: 'a' (97) is 0x30 + 97 = 0x91 in 8 bits, the
  // end-of-block symbol 256 is seven zero bits, and 285 is 0xc0 + 5 = 0xc5 in 8 bits.
  if (sym < 144)
    w.huff(0x30 + sym, 8);
  else if (sym < 256)
    w.huff(0x190 + sym - 144, 9);
  else if (sym < 280)
    w.huff(sym - 256, 7);
  else
    w.huff(0xc0 + sym - 280, 8);
}

// A header that passes all three checks: the low four bits of 0x78 are method 8, 0x789c = 30876 =
// 31 * 996, and the dictionary bit 0x20 is clear.
const std::string zhdr("\x78\x9c", 2);

// One step of a code-length sequence: symbol 0-18 and its extra bits.
struct LenStep {
  // Values 0-15 are a code length as such; 16 repeats the previous length, 17 and 18 write runs of
  // zeros.
  int sym;
  // The raw extra bits, not the repeat count. The decoder adds 3 for symbols 16 and 17 and 11 for
  // 18, so {18, 127} means 138 zeros. Not written for symbols below 16.
  int extra;
};

// Dynamic block header; code-length codes: every symbol 0-18 has 5 bits, so
// symbol s is written as the 5-bit code s.
void dynamicHeader(BitWriter &w, bool final, int hlit, int hdist,
                   const std::vector<LenStep> &steps) {
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  w.bits(final ? 1 : 0, 1);
  w.bits(2, 2);
  // The counts are sent less their minimum (257, 1 and 4), so hlit must be at least 257 and hdist
  // at least 1.
  w.bits(hlit - 257, 5);
  w.bits(hdist - 1, 5);
  w.bits(19 - 4, 4);
  // All nineteen lengths are equal, so the order they are sent in makes no difference to the bits.
  // Codes of one length are numbered from 0 in symbol order, which is what makes symbol s the code
  // s.
  for (int i = 0; i < 19; ++i) {
    (void)order[i];
    w.bits(5, 3);
  }
  for (const LenStep &s : steps) {
    w.huff(s.sym, 5);
    if (s.sym == 16) w.bits(s.extra, 2);
    if (s.sym == 17) w.bits(s.extra, 3);
    if (s.sym == 18) w.bits(s.extra, 7);
  }
}

// Writes each length out with no repeats. The lengths must be 0-15, since 16 and up would be taken
// as repeat symbols.
std::vector<LenStep> plainSteps(const std::vector<int> &lens) {
  std::vector<LenStep> steps;
  for (int l : lens)
    steps.push_back({l, 0});
  return steps;
}

// Output and message text travel together, so a test can check that a failing stream still gave
// the bytes before the failure.
struct Decoded {
  std::string data;
  std::string errors;
};

Decoded decode(const std::string &in, int predictor = 1, int columns = 1, int colors = 1,
               int bits = 8) {
  // The capture is set up before the streams exist, so messages from building the decoder are
  // caught as well as those from reading.
  ErrorCapture cap;
  MemStream mem(in);
  FlateStream s(mem.stream(), predictor, columns, colors, bits);
  Decoded d;
  d.data = readAll(&s);
  d.errors = cap.text();
  return d;
}

// The position counts input bytes taken so far, the two header bytes included: a header rejected
// after both its bytes are read gives "Error (2)".
std::string err(long pos, const std::string &msg) {
  return "Error (" + std::to_string(pos) + "): " + msg + "\n";
}

//------------------------------------------------------------------------
// Reference: the bit-by-bit decoder, walking code lengths one bit at a time
//------------------------------------------------------------------------

class RefInflate {
public:
  explicit RefInflate(const std::string &inA) : in(inA) {}

  // Returns whatever was decoded up to the point of failure, along with the messages. Input that
  // ends inside the two header bytes gives an empty result and no message.
  Decoded run() {
    int cmf = getByte(), flg = getByte();
    if (cmf == EOF || flg == EOF) return result;
    if ((cmf & 15) != 8) {
      report("Unknown compression method in flate stream");
      return result;
    }
    if ((cmf * 256 + flg) % 31) {
      report("Bad FCHECK in flate stream");
      return result;
    }
    if (flg & 0x20) {
      report("FDICT bit set in flate stream");
      return result;
    }
    bool last = false;
    while (!last) {
      // The three header bits are taken at once: bit 0 marks the last block and the two above give
      // the type. A value of 5 (101) is a final block of type 2.
      int hdr = getBits(3);
      bool ok = hdr != EOF;
      int type = 0;
      if (ok) {
        last = hdr & 1;
        type = hdr >> 1;
        if (type == 0)
          ok = stored();
        else if (type == 1)
          fixedTables();
        else if (type == 2)
          ok = dynamicTables();
        else
          ok = false;
      }
      // dynamicTables has already reported its own message by now, so a bad dynamic header gives
      // two messages at the same position.
      if (!ok) {
        report("Bad block header in flate stream");
        return result;
      }
      // A stored block that ran out of data ends decoding without a message, unlike a coded block,
      // where codes() reports before it returns false.
      if (type == 0 && storedEnded) return result;
      if (type != 0 && !codes()) return result;
    }
    return result;
  }

private:
  // The cast keeps a 0xff byte apart from EOF. At the end pos stays at in.size(), so later
  // messages carry the input's full length.
  int getByte() { return pos < in.size() ? (unsigned char)in[pos++] : EOF; }
  // A byte is fetched only when the bits in hand are too few. That keeps pos at the number of
  // bytes the codes so far have needed, which is the position the messages are compared on. When
  // input runs out, the bits already gathered stay in codeBuf.
  int getBits(int n) {
    while (codeSize < n) {
      int c = getByte();
      if (c == EOF) return EOF;
      codeBuf |= (unsigned)c << codeSize;
      codeSize += 8;
    }
    int v = codeBuf & ((1u << n) - 1);
    codeBuf >>= n;
    codeSize -= n;
    return v;
  }
  void report(const std::string &msg) { result.errors += err((long)pos, msg); }
  // Every output byte also goes into the 32768-byte ring, where index is the next slot to write
  // and so also the oldest byte once the ring is full. Both stored and coded blocks must come
  // through here, or later copies would read wrong history.
  void put(int c) {
    window[index] = (unsigned char)c;
    index = (index + 1) & 32767;
    result.data += (char)c;
  }

  // For each length n, first[n] is the lowest code and syms[n] holds the symbols in code order.
  // syms[0] gathers the symbols without a code; huff starts at length 1 and never looks there.
  struct Table {
    int count[16];
    int first[16];
    std::vector<int> syms[16];
  };
  // Lengths must be 0-15, as they index the arrays directly. Over-subscribed sets are accepted:
  // three codes of 1 bit are numbered 0, 1 and 2, and the third can never be matched.
  static void build(Table &t, const int *lens, int n) {
    for (int i = 0; i < 16; ++i) {
      t.count[i] = 0;
      t.syms[i].clear();
    }
    for (int i = 0; i < n; ++i) {
      ++t.count[lens[i]];
      t.syms[lens[i]].push_back(i);
    }
    int code = 0;
    for (int i = 1; i < 16; ++i) {
      // The first code of a length is the one after the last code of the length before, with a
      // zero bit added. With one 1-bit and one 2-bit code, first[1] = 0 and first[2] = (0 + 1) * 2
      // = 2, binary 10. count[0] is left out because unused symbols take up no codes.
      code = (code + (i > 1 ? t.count[i - 1] : 0)) * 2;
      t.first[i] = code;
    }
  }
  // Returns EOF both for the end of input, with no message, and for fifteen bits that match
  // nothing, after reporting them. Callers can't tell the two apart and add their own message
  // either way.
  int huff(const Table &t) {
    int code = 0;
    for (int n = 1; n <= 15; ++n) {
      int b = getBits(1);
      if (b == EOF) return EOF;
      code = (code << 1) | b;
      // Codes of one length are consecutive, so a range check finds a match and the distance from
      // first[n] is the index into the symbols.
      if (t.count[n] && code >= t.first[n] && code < t.first[n] + t.count[n])
        return t.syms[n][code - t.first[n]];
    }
    char msg[64];
    snprintf(msg, sizeof(msg), "Bad code (%04x) in flate stream", code);
    report(msg);
    return EOF;
  }

  void fixedTables() {
    int lens[288];
    for (int i = 0; i < 288; ++i)
      lens[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    // Symbols 286 and 287 must be counted although they stand for no length. With them there are
    // 152 codes of 8 bits from 0x30 on, so the 9-bit codes start at (48 + 152) * 2 = 400 = 0x190,
    // the base fixedSym uses.
    build(lit, lens, 288);
    int d[30];
    for (int i = 0; i < 30; ++i)
      d[i] = 5;
    // Thirty codes of 5 bits leave the patterns 30 and 31 without a symbol, so huff reports them
    // as bad codes.
    build(dist, d, 30);
  }

  bool dynamicTables() {
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int hlit = getBits(5), hdist = getBits(5), hclen = getBits(4);
    // The end of input must be tested before the bases are added, because EOF plus 257 would look
    // like an ordinary count.
    bool ok = hlit != EOF && hdist != EOF && hclen != EOF;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    // Rejected before the code-length lengths are read, so the reported position is that of the
    // counts alone.
    if (ok && hdist > 30) ok = false;
    int cl[19] = {0};
    // Lengths that are not sent stay 0, which leaves those symbols without a code.
    for (int i = 0; ok && i < hclen; ++i) {
      int v = getBits(3);
      if (v == EOF) ok = false;
      cl[order[i]] = v;
    }
    // Room for the largest counts that get this far: 257 + 31 = 288 literal/length codes and 30
    // distance codes.
    int lens[318] = {0};
    if (ok) {
      Table clt;
      build(clt, cl, 19);
      // Both tables are read as one run of lengths, so a repeat may cross from the first into the
      // second. prev starts at 0, so a 16 before any length repeats zeros.
      int total = hlit + hdist, i = 0, prev = 0;
      while (ok && i < total) {
        int s = huff(clt);
        if (s == EOF) {
          ok = false;
        } else if (s < 16) {
          lens[i++] = prev = s;
        } else {
          int rep = s == 16 ? getBits(2) : s == 17 ? getBits(3) : getBits(7);
          if (rep == EOF) {
            ok = false;
            break;
          }
          rep += s == 18 ? 11 : 3;
          int val = s == 16 ? prev : 0;
          // After a run of zeros a following 16 repeats zero, not the last length before the run.
          if (s != 16) prev = 0;
          // Checked before anything is written, so a repeat that is too long never goes past
          // total. With 250 of 258 lengths set, a run of 138 is refused; a run of 8 would just
          // fit.
          if (i + rep > total) {
            ok = false;
            break;
          }
          while (rep--)
            lens[i++] = val;
        }
      }
    }
    if (!ok) {
      report("Bad dynamic code table in flate stream");
      return false;
    }
    // The single run of lengths is split here: with hlit 257, lens[257] is the length of distance
    // symbol 0.
    build(lit, lens, hlit);
    build(dist, lens + hlit, hdist);
    return true;
  }

  // False on a cut-off header; storedEnded when the data ran out.
  bool stored() {

    // These bytes are taken straight from the input, past whatever bits are left in codeBuf. Fewer
    // than eight can be left after the block header, so only padding is skipped.
    int b[4];
    for (int i = 0; i < 4; ++i)
      if ((b[i] = getByte()) == EOF) return false;
    // Both numbers come low byte first: 0x40 0x9c is 0x9c40 = 40000. A mismatch with the
    // complement is reported, but decoding goes on with len.
    int len = b[0] | (b[1] << 8), nlen = b[2] | (b[3] << 8);
    if (nlen != (~len & 0xffff)) report("Bad uncompressed block length in flate stream");
    // Drops the padding bits; otherwise the next block header would be read from them and not from
    // the byte after the data.
    codeBuf = 0;
    codeSize = 0;
    for (int i = 0; i < len; ++i) {
      int c = getByte();
      if (c == EOF) {
        // Returning true keeps run() from reporting a bad header; the flag then makes it stop
        // quietly.
        storedEnded = true;
        return true;
      }
      put(c);
    }
    return true;
  }

  // Returns true only at the end-of-block symbol. Each failure breaks out to the one message
  // below, including a bad code that huff has already reported.
  bool codes() {
    static const int lbits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int lbase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    for (;;) {
      int s = huff(lit);
      if (s == EOF) break;
      if (s < 256) {
        put(s);
        continue;
      }
      if (s == 256) return true;
      // Symbols 286 and 287 keep length 0: a distance code is still read after them, but nothing
      // is copied.
      int len = 0;
      if (s - 257 < 29) {
        len = lbase[s - 257];
        if (lbits[s - 257]) {
          int e = getBits(lbits[s - 257]);
          if (e == EOF) break;
          len += e;
        }
      }
      int d = huff(dist);
      if (d == EOF) break;
      int distance = 0;
      if (d < 30) {
        // Above the first four symbols, every two share a number of extra bits. Symbol 4 has 1 bit
        // and base (2 << 1) + 1 = 5; symbol 29 has 13 bits and base (3 << 13) + 1 = 24577, so it
        // reaches 24577 + 8191 = 32768.
        int db = d < 4 ? 0 : d / 2 - 1;
        distance = d < 4 ? d + 1 : ((2 + (d & 1)) << db) + 1;
        if (db) {
          int e = getBits(db);
          if (e == EOF) break;
          distance += e;
        }
      }
      // One byte at a time, with index moved on by put(), so a copy longer than its distance picks
      // up bytes it has just written. Distance 1 with length 10 repeats the last byte ten times.
      for (int k = 0; k < len; ++k)
        put(window[(index - distance) & 32767]);
    }
    report("Unexpected end of file in flate stream");
    return false;
  }

  // Held by reference, so the string must outlive run(). A temporary works only when run() is
  // called in the same expression.
  const std::string &in;
  size_t pos = 0;
  // The lowest codeSize bits are the ones still to be read, the next one at bit 0.
  unsigned codeBuf = 0;
  int codeSize = 0;
  // Starts as zeros because damaged data can ask for distances beyond what has been written; such
  // copies then give zero bytes in a repeatable way.
  unsigned char window[32768] = {0};
  int index = 0;
  Table lit, dist;
  bool storedEnded = false;
  Decoded result;
};

//------------------------------------------------------------------------
// Real zlib data
//------------------------------------------------------------------------

#ifdef QUARLOW_HAVE_ZLIB
struct ZlibCase {
  const char *name;
  std::string data;
};

std::vector<ZlibCase> zlibInputs() {
  std::string mixed;
  // Two chunks of text, then one of random bytes, until the total is far larger than the 32K
  // window.
  for (int i = 0; mixed.size() < 1200000; ++i)
    mixed += (i % 3 == 2) ? randomBytes(20000, i) : sampleText(30000 + i);
  return {{"empty", ""},
          {"one byte", "x"},
          {"text", sampleText(200000)},
          {"random", randomBytes(150000, 1)},
          {"small alphabet", randomBytes(300000, 2, 3)},
          {"runs", std::string(70000, 'a') + std::string(70000, '\0')},
          {"mixed 1.2 MB", mixed}};
}
#endif

TEST(FlateStream, DecodesZlibDataAtEveryLevel) {
#ifndef QUARLOW_HAVE_ZLIB
  GTEST_SKIP() << "built without zlib";
#else
  for (const ZlibCase &c : zlibInputs()) {
    for (int level : {0, 1, 6, 9}) {
      Decoded d = decode(zcompress(c.data, level));
      // Compared inside EXPECT_TRUE so that a failure prints the sizes and not megabytes of data.
      EXPECT_TRUE(d.data == c.data) << c.name << " level " << level << ": got " << d.data.size()
                                    << " of " << c.data.size() << " bytes";
      EXPECT_EQ(d.errors, "") << c.name << " level " << level;
    }
  }
#endif
}

TEST(FlateStream, DecodesZlibStrategies) {
#ifndef QUARLOW_HAVE_ZLIB
  GTEST_SKIP() << "built without zlib";
#else
  std::string data = sampleText(100000) + randomBytes(30000, 5, 16);
  // These steer zlib to different streams: Z_HUFFMAN_ONLY makes no copies, Z_RLE only copies at
  // distance 1, and Z_FIXED only fixed-code blocks.
  for (int strategy : {Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
    Decoded d = decode(zcompress(data, 6, strategy));
    EXPECT_TRUE(d.data == data) << "strategy " << strategy;
    EXPECT_EQ(d.errors, "");
  }
#endif
}

// Fixed blocks decode through tables shared by every decoder; the dynamic
// block after one must not decode through them, nor two decoders disturb
// each other.
TEST(FlateStream, FixedAndDynamicBlocksAlternate) {
#ifndef QUARLOW_HAVE_ZLIB
  GTEST_SKIP() << "built without zlib";
#else
  std::string data;
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15, 8, Z_FIXED), Z_OK);
  // Large enough for the whole compressed result, so no deflate call has to stop for lack of
  // output space.
  std::string out(1 << 20, '\0');
  z.next_out = (Bytef *)&out[0];
  z.avail_out = (uInt)out.size();
  for (int i = 0; i < 6; ++i) {
    std::string part = sampleText(20000 + 1000 * i) + randomBytes(3000, i, 20);
    data += part;
    ASSERT_EQ(deflateParams(&z, 6, i % 2 ? Z_DEFAULT_STRATEGY : Z_FIXED), Z_OK);
    z.next_in = (Bytef *)part.data();
    z.avail_in = (uInt)part.size();
    // Z_BLOCK closes the block after each part, so the next part's strategy starts in a block of
    // its own. Only the sixth call finishes the stream.
    ASSERT_EQ(deflate(&z, i == 5 ? Z_FINISH : Z_BLOCK), i == 5 ? Z_STREAM_END : Z_OK);
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  MemStream a(out), b(out);
  FlateStream sa(a.stream(), 1, 1, 1, 8), sb(b.stream(), 1, 1, 1, 8);
  sa.reset();
  sb.reset();
  std::string ra, rb;
  // The two decoders take turns byte by byte, so each is in the middle of a block while the other
  // runs. Any damage to shared tables would show in the output.
  for (int c; (c = sa.getChar()) != EOF;) {
    ra += (char)c;
    if ((c = sb.getChar()) != EOF) rb += (char)c;
  }
  for (int c; (c = sb.getChar()) != EOF;)
    rb += (char)c;
  EXPECT_TRUE(ra == data);
  EXPECT_TRUE(rb == data);
#endif
}

TEST(FlateStream, LookCharAgreesWithGetChar) {
#ifndef QUARLOW_HAVE_ZLIB
  GTEST_SKIP() << "built without zlib";
#else
  std::string data = sampleText(50000);
  MemStream mem(zcompress(data, 9));
  FlateStream s(mem.stream(), 1, 1, 1, 8);
  EXPECT_TRUE(readAllLooking(&s) == data);
  // A second pass starts the data again.
  EXPECT_TRUE(readAll(&s) == data);
#endif
}

TEST(FlateStream, StoredBlocksAbove32K) {
  // Blocks of 65535 bytes, more than the window holds at once.
  std::string data = randomBytes(140000, 9);
  Decoded d = decode(zlibStore(data));
  EXPECT_TRUE(d.data == data);
  EXPECT_EQ(d.errors, "");

  // One stored block of 40000 bytes.
  std::string block = sampleText(40000);
  // The bytes are a final stored block, LEN 0x9c40 = 40000 and its complement 0x63bf, both low
  // byte first.
  std::string in = zhdr + std::string("\x01\x40\x9c\xbf\x63", 5) + block;
  d = decode(in);
  EXPECT_TRUE(d.data == block);
  EXPECT_EQ(d.errors, "");
}

//------------------------------------------------------------------------
// Header and block errors
//------------------------------------------------------------------------

TEST(FlateStream, HeaderChecks) {
  std::string body("\x03\x00", 2); // empty final fixed block
  struct Case {
    std::string hdr;
    std::string errors;
  } cases[] = {
      {std::string("\x78\x9c", 2), ""},
      {std::string("\x78\x01", 2), ""},
      {std::string("\x78\x9d", 2), err(2, "Bad FCHECK in flate stream")},
      {std::string("\x79\x9c", 2), err(2, "Unknown compression method in flate stream")},
      // 0x78 0xbb: a multiple of 31 with the preset-dictionary bit.
      {std::string("\x78\xbb", 2), err(2, "FDICT bit set in flate stream")},
  };
  for (const Case &c : cases) {
    // The body follows every header, but a rejected one stops at position 2 without touching it.
    Decoded d = decode(c.hdr + body);
    EXPECT_EQ(d.data, "");
    EXPECT_EQ(d.errors, c.errors);
  }
  // A valid header over literals still decodes; a bad one yields nothing.
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  fixedSym(w, 'A');
  fixedSym(w, 256);
  EXPECT_EQ(decode(zhdr + w.data()).data, "A");
  EXPECT_EQ(decode(std::string("\x78\x9d", 2) + w.data()).data, "");
}

TEST(FlateStream, EmptyInputAndOneHeaderByte) {
  for (const std::string &in : {std::string(), std::string("\x78", 1)}) {
    Decoded d = decode(in);
    EXPECT_EQ(d.data, "");
    EXPECT_EQ(d.errors, "");
  }
}

TEST(FlateStream, EmptyFinalStoredBlock) {
  Decoded d = decode(zhdr + std::string("\x01\x00\x00\xff\xff", 5));
  EXPECT_EQ(d.data, "");
  EXPECT_EQ(d.errors, "");
}

TEST(FlateStream, BackReferenceRepeatsBytesJustWritten) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  fixedSym(w, 'a');
  fixedSym(w, 264); // length 10
  w.huff(0, 5);     // distance 1
  fixedSym(w, 'b');
  fixedSym(w, 285); // length 258
  w.huff(1, 5);     // distance 2
  fixedSym(w, 256);
  // One literal and a copy of 10 make eleven times 'a'. The copy of 258 at distance 2 then goes on
  // alternating "a" and "b".
  std::string expect = std::string(11, 'a') + "b";
  for (int i = 0; i < 258; ++i)
    expect += expect[expect.size() - 2];
  Decoded d = decode(zhdr + w.data());
  EXPECT_EQ(d.data, expect);
  EXPECT_EQ(d.errors, "");
}

// A length/distance pair in fixed codes, each with its extra bits.
void fixedPair(BitWriter &w, int len, int dist) {
  static const int lenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int distBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  // The search starts from the top so that length 258 gets its own symbol 285 and not 284 with
  // extra bits. len must be at least 3 and dist at least 1, or the loops would run off the front
  // of the tables.
  int i = 28;
  while (lenBase[i] > len)
    --i;
  fixedSym(w, 257 + i);
  // Length 100 gives i = 22 (base 99), so symbol 279 with (22 - 4) / 4 = 4 extra bits holding 1.
  int lenExtra = (i < 8 || i == 28) ? 0 : (i - 4) / 4;
  w.bits(len - lenBase[i], lenExtra);
  int j = 29;
  while (distBase[j] > dist)
    --j;
  w.huff(j, 5);
  // Distance 1000 gives j = 19 (base 769), with (19 - 2) / 2 = 8 extra bits holding 231.
  w.bits(dist - distBase[j], j < 4 ? 0 : (j - 2) / 2);
}

TEST(FlateStream, CopiesOfEveryShapeRepeatBytesAsWritten) {
  // Lengths and distances around the chunk sizes of a copy, near and far,
  // from history that fills the window so that copies wrap around its end.
  BitWriter w;
  w.bits(1, 1);
  w.bits(1, 2);
  std::string expect;
  std::mt19937 rng(7);
  // More than 32768 literals, so the ring has wrapped once and even the farthest distance reaches
  // real data.
  for (int i = 0; i < 33000; ++i) {
    int c = (int)(rng() % 256);
    fixedSym(w, c);
    expect += (char)c;
  }
  const int lens[] = {3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 100, 258};
  const int dists[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 100, 1000, 32000, 32760, 32767, 32768};
  for (int pass = 0; pass < 3; ++pass) {
    for (int len : lens) {
      for (int dist : dists) {
        fixedPair(w, len, dist);
        for (int k = 0; k < len; ++k)
          expect += expect[expect.size() - dist];
        // A literal between shifts where the next copy falls in the window.
        int c = (int)(rng() % 256);
        fixedSym(w, c);
        expect += (char)c;
      }
    }
  }
  fixedSym(w, 256);
  Decoded d = decode(zhdr + w.data());
  EXPECT_TRUE(d.data == expect) << d.data.size() << " vs " << expect.size();
  EXPECT_EQ(d.errors, "");
}

TEST(FlateStream, BlockHeaderErrors) {
  // Block type 3.
  BitWriter w;
  w.bits(1, 1);
  w.bits(3, 2);
  Decoded d = decode(zhdr + w.data());
  EXPECT_EQ(d.errors, err(3, "Bad block header in flate stream"));

  // Literals, then a non-final block header cut off by the end of data.
  BitWriter w2;
  w2.bits(0, 1);
  w2.bits(1, 2);
  fixedSym(w2, 'x');
  fixedSym(w2, 256);
  // The block takes 3 + 8 + 7 = 18 bits, so six zero bits of padding follow. They read as the
  // header of a non-final stored block whose length bytes are absent, reported at 2 + 3 = 5.
  w2.alignByte();
  d = decode(zhdr + w2.data());
  EXPECT_EQ(d.data, "x");
  EXPECT_EQ(d.errors, err(5, "Bad block header in flate stream"));

  // Stored block whose LEN is cut off.
  d = decode(zhdr + std::string("\x00\x05", 2));
  EXPECT_EQ(d.errors, err(4, "Bad block header in flate stream"));
}

TEST(FlateStream, StoredBlockLengthMismatchGoesOnWithLen) {
  Decoded d = decode(zhdr + std::string("\x01\x03\x00\x00\x00xyzw", 9));
  EXPECT_EQ(d.data, "xyz");
  // Reported after the two header bytes, the block header and the four length bytes: 2 + 1 + 4 =
  // 7. The block is final, so the "w" after its three bytes is not read.
  EXPECT_EQ(d.errors, err(7, "Bad uncompressed block length in flate stream"));
}

TEST(FlateStream, StoredBlockCutShortEndsQuietly) {
  Decoded d = decode(zhdr + std::string("\x01\x0a\x00\xf5\xff"
                                        "abcd",
                                        9));
  EXPECT_EQ(d.data, "abcd");
  EXPECT_EQ(d.errors, "");
}

TEST(FlateStream, BadCodeInIncompleteTable) {
  // Literal/length code: 'a' = 0, 256 = 10; the prefix 11 matches nothing.
  std::vector<int> lens(257, 0);
  lens['a'] = 1;
  lens[256] = 2;
  lens.push_back(1); // one distance code
  BitWriter w;
  dynamicHeader(w, true, 257, 1, plainSteps(lens));
  w.huff(0, 1);
  w.huff(0, 1);
  w.huff(0x7fff, 15);
  // Taken before the filler below, so the message must give the byte in which the fifteenth bit
  // lies, even though more input is there to be read.
  long cut = (w.bitCount() + 7) / 8;
  w.bits(0, 16);
  Decoded d = decode(zhdr + w.data());
  EXPECT_EQ(d.data, "aa");
  EXPECT_EQ(d.errors, err(2 + cut, "Bad code (7fff) in flate stream") +
                          err(2 + cut, "Unexpected end of file in flate stream"));
}

TEST(FlateStream, RepeatPastTheEndOfTheLengths) {
  // 257 + 1 lengths; the last repeat would write 138 where 8 are left.
  std::vector<LenStep> steps;
  steps.push_back({8, 0});
  steps.push_back({16, 3}); // 6 more eights
  // 1 + 6 + 243 = 250 lengths are set after this loop, which leaves 8 of the 258.
  for (int i = 0; i < 243; ++i)
    steps.push_back({0, 0});
  steps.push_back({18, 127}); // 138 zeros: past 258
  BitWriter w;
  dynamicHeader(w, true, 257, 1, steps);
  Decoded d = decode(zhdr + w.data());
  long pos = 2 + (w.bitCount() + 7) / 8;
  EXPECT_EQ(d.errors, err(pos, "Bad dynamic code table in flate stream") +
                          err(pos, "Bad block header in flate stream"));

  // Exactly up to the end is fine, even running from lengths into distances.
  std::vector<LenStep> ok;
  ok.push_back({1, 0});         // 0: 1 bit
  ok.push_back({18, 138 - 11}); // 1-138
  ok.push_back({18, 117 - 11}); // 139-255
  ok.push_back({1, 0});         // 256: 1 bit
  // 1 + 138 + 117 + 1 = 257 fills the literal/length part, so these three repeats of length 1 all
  // land in the distance table.
  ok.push_back({16, 0});        // three more: the first distance codes
  BitWriter w2;
  dynamicHeader(w2, true, 257, 3, ok);
  // Codes: symbol 0 = 0, 256 = 1; distances all 1 bit (over-subscribed).
  w2.huff(0, 1);
  w2.huff(1, 1);
  d = decode(zhdr + w2.data());
  EXPECT_EQ(d.data, std::string(1, '\0'));
  EXPECT_EQ(d.errors, "");
}

TEST(FlateStream, TooManyDistanceCodes) {
  BitWriter w;
  w.bits(1, 1);
  w.bits(2, 2);
  w.bits(0, 5);
  w.bits(30, 5); // 31 distance codes
  w.bits(0, 4);
  w.bits(0, 16);
  Decoded d = decode(zhdr + w.data());
  // The counts take 17 bits, so three bytes after the header: 2 + 3 = 5. The filler after them is
  // not consumed.
  EXPECT_EQ(d.errors, err(5, "Bad dynamic code table in flate stream") +
                          err(5, "Bad block header in flate stream"));
}

TEST(FlateStream, BadCodeInCodeLengthTable) {
  // Only code-length symbol 0 has a code (1 bit, code 0): a 1 bit is bad.
  BitWriter w;
  w.bits(1, 1);
  w.bits(2, 2);
  w.bits(0, 5);
  w.bits(0, 5);
  w.bits(0, 4); // 4 code-length lengths: 16, 17, 18, 0
  w.bits(0, 3);
  w.bits(0, 3);
  w.bits(0, 3);
  w.bits(1, 3);
  w.huff(1, 1);
  w.bits(0, 20);
  Decoded d = decode(zhdr + w.data());
  // The walk reads 15 bits past the 1.
  std::string tail = "Bad code (4000) in flate stream";
  // The code reported is a 1 and fourteen zeros, fifteen bits in all: 0x4000.
  EXPECT_NE(d.errors.find(tail), std::string::npos) << d.errors;
  EXPECT_NE(d.errors.find("Bad dynamic code table in flate stream"), std::string::npos);
  EXPECT_NE(d.errors.find("Bad block header in flate stream"), std::string::npos);
  EXPECT_EQ(d.errors, RefInflate(zhdr + w.data()).run().errors);
}

TEST(FlateStream, TruncatedDataGivesEveryByteBeforeTheCut) {
#ifndef QUARLOW_HAVE_ZLIB
  GTEST_SKIP() << "built without zlib";
#else
  std::string data = sampleText(100000);
  std::string z = zcompress(data, 6);
  for (size_t cut : {z.size() / 3, z.size() / 2, z.size() - 10}) {
    std::string in = z.substr(0, cut);
    // What zlib itself can recover from the cut data is the measure of how many bytes must come
    // out before the failure.
    std::string expect = zinflate(in);
    ASSERT_GT(expect.size(), 0u);
    ErrorCapture cap;
    MemStream mem(in);
    FlateStream s(mem.stream(), 1, 1, 1, 8);
    s.reset();
    // The report comes only after the last good byte has been read.
    std::string got;
    while (got.size() < expect.size()) {
      int c = s.getChar();
      if (c == EOF) break;
      got += (char)c;
    }
    // No message yet: a decoder that works ahead must hold the report back until the reader asks
    // for the byte that is not there.
    EXPECT_EQ(cap.text(), "");
    EXPECT_EQ(s.getChar(), EOF);
    EXPECT_TRUE(got == expect) << "cut at " << cut << ": " << got.size() << " of " << expect.size();
    EXPECT_EQ(cap.text(), err((long)cut, "Unexpected end of file in flate stream"));
    EXPECT_EQ(s.getChar(), EOF);
    // Reading again past the end must not report a second time.
    EXPECT_EQ(cap.text(), err((long)cut, "Unexpected end of file in flate stream"));
  }
#endif
}

//------------------------------------------------------------------------
// Agreement with the bit-by-bit decoder on damaged data
//------------------------------------------------------------------------

TEST(FlateStream, AgreesWithBitwiseDecoderOnDamagedData) {
  std::vector<std::string> seeds;
#ifdef QUARLOW_HAVE_ZLIB
  seeds.push_back(zcompress(sampleText(3000), 9));
  seeds.push_back(zcompress(randomBytes(2000, 3, 5), 6));
  seeds.push_back(zcompress(sampleText(2000), 6, Z_FIXED));
  seeds.push_back(zcompress(sampleText(2000) + randomBytes(500, 4), 1));
#endif
  // Needs no zlib, so this seed's 150 cases alone meet the minimum checked at the end.
  seeds.push_back(zlibStore(sampleText(500)));
  std::mt19937 rng(11);
  int cases = 0;
  for (const std::string &seed : seeds) {
    for (int k = 0; k < 150; ++k) {
      std::string in = seed;
      // Kind 0 flips one to three bits, kind 1 cuts the data short, and kind 2 does both.
      int kind = k % 3;
      if (kind == 0 || kind == 2) {
        int flips = 1 + rng() % 3;
        for (int f = 0; f < flips; ++f) {
          // The two header bytes are left alone, so that the damage reaches the block decoding and
          // is not caught by the header checks.
          size_t byte = 2 + rng() % (in.size() - 2);
          in[byte] = (char)(in[byte] ^ (1 << (rng() % 8)));
        }
      }
      if (kind == 1 || kind == 2) in.resize(2 + rng() % (in.size() - 2));
      Decoded mine = decode(in);
      Decoded ref = RefInflate(in).run();
      ASSERT_TRUE(mine.data == ref.data)
          << "case " << k << ": " << mine.data.size() << " vs " << ref.data.size() << " bytes";
      ASSERT_EQ(mine.errors, ref.errors) << "case " << k;
      ++cases;
    }
  }
  EXPECT_GT(cases, 100);
}

TEST(FlateStream, AgreesWithBitwiseDecoderOnRandomTables) {
  // Random code lengths, complete or not, over-subscribed or not, and random
  // symbol bits after them.
  std::mt19937 rng(5);
  for (int k = 0; k < 300; ++k) {
    BitWriter w;
    // Gives 257-286 and 1-30, so the counts themselves are always accepted and the tables behind
    // them get tested.
    int hlit = 257 + rng() % 30, hdist = 1 + rng() % 30;
    std::vector<int> lens;
    int maxLen = 1 + rng() % 15;
    for (int i = 0; i < hlit + hdist; ++i)
      lens.push_back(rng() % 3 == 0 ? 0 : 1 + rng() % maxLen);
    // In odd cases the end-of-block symbol always has a code of at most 4 bits, so random bits are
    // likely to reach it.
    if (k % 2) lens[256] = 1 + rng() % 4;
    // Every fourth block is not final; if it ends, decoding goes on with a block header made of
    // random bits.
    dynamicHeader(w, k % 4 != 0, hlit, hdist, plainSteps(lens));
    for (int i = 0; i < 400; ++i)
      w.bits(rng() & 0xff, 8);
    std::string in = zhdr + w.data();
    Decoded mine = decode(in);
    Decoded ref = RefInflate(in).run();
    ASSERT_TRUE(mine.data == ref.data) << "case " << k;
    ASSERT_EQ(mine.errors, ref.errors) << "case " << k;
  }
}

//------------------------------------------------------------------------
// Predictor and filter chain
//------------------------------------------------------------------------

TEST(FlateStream, PredictorThroughAddFilters) {
  // PNG Up on every row, each row with its tag byte.
  std::string raw("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01\x02\xff\x00\x00\x00", 15);
  // Each byte is added to the one above, modulo 256, with zeros above the first row. In the third
  // row 0xff + 0x02 wraps to 0x01 and the zeros repeat 3, 4, 5.
  std::string expect("\x01\x02\x03\x04\x02\x03\x04\x05\x01\x03\x04\x05", 12);
  std::vector<std::string> encodings = {zlibStore(raw)};
#ifdef QUARLOW_HAVE_ZLIB
  encodings.push_back(zcompress(raw, 9));
#endif
  for (const std::string &enc : encodings) {
    MemStream mem(enc);
    Object parms;
    parms.initDict();
    dictSetInt(&parms, "Predictor", 12);
    dictSetInt(&parms, "Columns", 4);
    Stream *s = filterChain(mem, "FlateDecode", &parms);
    EXPECT_EQ(s->getKind(), strFlate);
    EXPECT_EQ(readAll(s), expect);
    EXPECT_EQ(readAll(s), expect); // a second pass decodes the same rows
    delete s;

    // Predictor 1: the bytes come straight from the window.
    MemStream mem2(enc);
    Stream *s2 = filterChain(mem2, "Fl");
    EXPECT_EQ(readAll(s2), raw);
    delete s2;
  }
}

TEST(FlateStream, BadPredictorParametersYieldNothing) {
  ErrorCapture cap;
  MemStream mem(zlibStore("abcdef"));
  Object parms;
  parms.initDict();
  dictSetInt(&parms, "Predictor", 12);
  dictSetInt(&parms, "Columns", 0);
  Stream *s = filterChain(mem, "FlateDecode", &parms);
  EXPECT_EQ(readAll(s), "");
  // Position 0 shows that the parameters are refused before any input is taken; the chain still
  // gives a stream, which reads as empty.
  EXPECT_EQ(cap.text(), err(0, "Bad predictor parameters in flate stream"));
  delete s;
}

TEST(FlateStream, KindAndBinary) {
  MemStream mem(zlibStore("x"));
  FlateStream s(mem.stream(), 1, 1, 1, 8);
  EXPECT_EQ(s.getKind(), strFlate);
  EXPECT_EQ(s.getPSFilter(""), nullptr);
  EXPECT_TRUE(s.isBinary(gFalse));
}

} // namespace
