// Helpers for the decoder tests.
#include "FilterTestUtil.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <unistd.h>
#include "support/Error.h"
#include "TestUtil.h"

#ifdef QUARLOW_HAVE_ZLIB
#include <zlib.h>
#endif
#include "support/gmem.h"

// Drains decoder streams, builds the dictionaries and filter chains they start from, and makes the
// data they are fed. LZW input comes from lzwEncode, which packs its codes through CodeWriter;
// toZFile repacks such codes as a .Z file and viaCompress has gzip expand it, so a decoder's
// result can be checked against another program. With zlib built in, zcompress and zinflate play
// that part for deflate data. The generators use given or fixed seeds, so a failing case comes
// back with the same bytes.
std::string readAll(Stream *str, size_t limit) {
  std::string out;
  str->reset();
  int c;
  while ((c = str->getChar()) != EOF) {
    out += (char)c;
    // The check follows the append, so exactly limit bytes pass, while a runaway stream returns
    // limit + 1 bytes along with the failure.
    if (out.size() > limit) {
      ADD_FAILURE() << "stream does not end";
      break;
    }
  }
  return out;
}

std::string readAllLooking(Stream *str) {
  std::string out;
  str->reset();
  for (;;) {
    int l = str->lookChar();
    int c = str->getChar();
    // EOF is compared too, before the loop ends, so lookChar has to announce the end as well.
    EXPECT_EQ(l, c) << "at byte " << out.size();
    if (c == EOF) break;
    out += (char)c;
  }
  return out;
}

void dictSet(Object *dict, const char *key, Object *val) { dict->dictAdd(copyString(key), val); }

void dictSetName(Object *dict, const char *key, const char *name) {
  Object o;
  dictSet(dict, key, o.initName(name));
}

void dictSetInt(Object *dict, const char *key, int val) {
  Object o;
  dictSet(dict, key, o.initInt(val));
}

Stream *filterChain(MemStream &in, const char *filter, Object *parms) {
  Object dict;
  dict.initDict();
  dictSetName(&dict, "Filter", filter);
  if (parms) dictSet(&dict, "DecodeParms", parms);
  Stream *base = new FileStream(in.getFile(), 0, -1, &dict);
  // The base stream owns the dictionary; addFilters only reads it.
  Object view;
  view.initDict(base->getDict());
  return base->addFilters(&view);
}

std::string randomBytes(size_t n, unsigned seed, int alphabet) {
  // The C++ standard fixes the raw mt19937 output, so a seed gives the same bytes on every
  // platform. alphabet must be above zero; 4 gives bytes 0 to 3.
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i)
    s[i] = (char)(rng() % alphabet);
  return s;
}

std::string sampleText(size_t n) {
  static const char *words[] = {"BT",     "/F1",     "12",     "Tf",   "72",     "700",
                                "Td",     "(Hello,", "world)", "Tj",   "ET",     "q",
                                "0.5",    "g",       "re",     "f",    "Q",      "quarlow",
                                "stream", "of",      "text",   "with", "columns"};
  std::mt19937 rng(7);
  std::string s;
  while (s.size() < n) {
    s += words[rng() % (sizeof(words) / sizeof(words[0]))];
    s += (rng() % 9 == 0) ? '\n' : ' ';
  }
  // The last word can overshoot n and is cut here.
  s.resize(n);
  return s;
}

// Between calls acc holds fewer than 8 unwritten bits, and code must fit in width or it would
// spill into them. Writing 256 and then 257 at 9 bits gives the hex bytes 80 40 and leaves the
// bits 01, which finish pads with zeros to 40.
void CodeWriter::put(int code, int width) {
  acc = (acc << width) | (unsigned)code;
  bits += width;
  while (bits >= 8) {
    bits -= 8;
    out += (char)((acc >> bits) & 0xff);
  }
  acc &= (1u << bits) - 1;
}
std::string CodeWriter::finish() {
  if (bits > 0) out += (char)((acc << (8 - bits)) & 0xff);
  bits = 0;
  acc = 0;
  return out;
}

std::string lzwEncode(const std::string &data, const LzwOpts &o) {
  CodeWriter w;
  std::map<std::pair<int, int>, int> dict;
  int nextFree = 258;
  int m = 0; // codes written since the last clear
  // The reader's width for the next code follows its own next table entry,
  // one behind ours.
  auto width = [&]() {
    if (m == 0) return 9; // the reader widens only after a code
    // Until the table fills, nextFree is 258 + m and the reader's next entry is one less. With
    // early 1 the tenth bit comes in after 254 codes, since 257 + 254 + 1 is 512; with early 0 it
    // takes 255.
    int v = 257 + m + o.early;
    return v >= 2048 ? 12 : v >= 1024 ? 11 : v >= 512 ? 10 : 9;
  };
  auto clear = [&]() {
    w.put(256, width());
    dict.clear();
    nextFree = 258;
    m = 0;
  };
  auto emit = [&](int code) {
    w.put(code, width());
    ++m;
  };
  if (o.startClear) clear();
  int cur = -1;
  for (unsigned char c : data) {
    if (cur < 0) {
      cur = c;
      continue;
    }
    auto it = dict.find({cur, c});
    if (it != dict.end()) {
      cur = it->second;
      continue;
    }
    emit(cur);
    if (nextFree < 4096) dict[{cur, c}] = nextFree++;
    // cur is a single byte again, so it stays valid when a clear below empties the dictionary.
    cur = c;
    // Clear at the last moment the reader's widths allow.
    if (!o.neverClear && (nextFree + o.early == 4096 || nextFree == 4096))
      clear();
    else if (o.clearEvery && m >= o.clearEvery)
      clear();
  }
  if (cur >= 0) emit(cur);
  if (o.endCode) w.put(257, width());
  return w.finish();
}

std::string toZFile(const std::string &in, int early) {
  size_t pos = 0;
  int inputBuf = 0, inputBits = 0, inCodeBits = 9;
  auto getCode = [&]() -> int {
    while (inputBits < inCodeBits) {
      if (pos >= in.size()) return EOF;
      inputBuf = (inputBuf << 8) | (unsigned char)in[pos++];
      inputBits += 8;
    }
    int code = (inputBuf >> (inputBits - inCodeBits)) & ((1 << inCodeBits) - 1);
    inputBits -= inCodeBits;
    inputBuf &= (1 << inputBits) - 1;
    return code;
  };
  std::string out("\x1f\x9d\x8c", 3);
  int outCodeBits = 9, nextCode = 258;
  bool first = true, clear = false, eof = false;
  int group[8] = {0};
  while (!eof) {
    int n;
    for (n = 0; n < 8; ++n) {
      int code;
      if (nextCode + early > 4097) {
        code = 256;
      } else {
        do {
          code = getCode();
          if (code == EOF) {
            eof = true;
            code = 0;
          }
        } while (first && code == 256);
      }
      int outCode = code;
      if (code == 256)
        clear = true;
      else if (code == 257)
        eof = true;
      else if (code > 257)
        outCode = code - 1;
      group[n] = outCode;
      if (first)
        first = false;
      else
        ++nextCode;
      if (nextCode + early == 512)
        inCodeBits = 10;
      else if (nextCode + early == 1024)
        inCodeBits = 11;
      else if (nextCode + early == 2048)
        inCodeBits = 12;
      if (eof) break;
      // A .Z reader drops the rest of an eight-code group after a clear, so the whole group goes
      // out, stale slots included. On an end code or EOF, n stays at the current slot, which keeps
      // that slot out of the output.
      if (clear) {
        n = 8;
        break;
      }
    }
    unsigned acc = 0;
    int bits = 0;
    for (int i = 0; i < n; ++i) {
      acc |= (unsigned)group[i] << bits;
      bits += outCodeBits;
      while (bits >= 8) {
        out += (char)(acc & 0xff);
        acc >>= 8;
        bits -= 8;
      }
    }
    if (bits > 0) out += (char)(acc & 0xff);
    // The output width changes only between groups. The first group brings nextCode to 265 and
    // each later one adds 8, so it lands on 513 exactly, when inCodeBits is already 10.
    if (nextCode - 1 == 512 || nextCode - 1 == 1024 || nextCode - 1 == 2048 || nextCode - 1 == 4096)
      outCodeBits = inCodeBits;
    if (clear) {
      inCodeBits = outCodeBits = 9;
      first = true;
      nextCode = 258;
      clear = false;
    }
  }
  return out;
}

const char *gzipPath() {
  static const char *paths[] = {"/usr/bin/gzip", "/bin/gzip"};
  for (const char *p : paths)
    if (access(p, X_OK) == 0) return p;
  return nullptr;
}

std::string viaCompress(const std::string &in, int early) {
  RunOptions opts;
  opts.input = toZFile(in, early);
  RunResult r = runProgram(gzipPath(), {"-d", "-c", "-q"}, opts);
  return r.out;
}

#ifdef QUARLOW_HAVE_ZLIB
std::string zcompress(const std::string &data, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  // deflateBound leaves room for the whole result, which lets a single Z_FINISH call reach
  // Z_STREAM_END.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = (Bytef *)data.data();
  z.avail_in = (uInt)data.size();
  z.next_out = (Bytef *)&out[0];
  z.avail_out = (uInt)out.size();
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string zinflate(const std::string &data, bool *ok) {
  z_stream z{};
  inflateInit(&z);
  std::string out;
  char chunk[65536];
  z.next_in = (Bytef *)data.data();
  z.avail_in = (uInt)data.size();
  int r;
  do {
    z.next_out = (Bytef *)chunk;
    z.avail_out = sizeof(chunk);
    r = inflate(&z, Z_NO_FLUSH);
    // Output is kept before r is judged, so bytes decoded ahead of an error are returned too.
    // Truncated data leaves the loop without Z_STREAM_END, and *ok becomes false.
    out.append(chunk, sizeof(chunk) - z.avail_out);
  } while (r == Z_OK && (z.avail_out == 0 || z.avail_in > 0));
  if (ok) *ok = r == Z_STREAM_END;
  inflateEnd(&z);
  return out;
}
#endif
