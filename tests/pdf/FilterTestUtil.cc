// Helpers for the decoder tests.
#include "FilterTestUtil.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include "Error.h"
#include "gmem.h"

// Reads through an int so that byte 0xff stays distinct from EOF. The limit is tested after the
// append, so a stream that runs on returns limit + 1 bytes along with a non-fatal failure, and the
// calling test continues.
std::string readAll(Stream *str, size_t limit) {
  std::string out;
  str->reset();
  int c;
  while ((c = str->getChar()) != EOF) {
    out += (char)c;
    if (out.size() > limit) {
      ADD_FAILURE() << "stream does not end";
      break;
    }
  }
  return out;
}

// The final EOF is compared as well. There is no size limit here, so the stream has to end by
// itself.
std::string readAllLooking(Stream *str) {
  std::string out;
  str->reset();
  for (;;) {
    int l = str->lookChar();
    int c = str->getChar();
    EXPECT_EQ(l, c) << "at byte " << out.size();
    if (c == EOF) break;
    out += (char)c;
  }
  return out;
}

// The key is copied first, so callers can pass string literals.
void dictSet(Object *dict, const char *key, Object *val) { dict->dictAdd(copyString(key), val); }

void dictSetName(Object *dict, const char *key, const char *name) {
  Object o;
  dictSet(dict, key, o.initName(name));
}

void dictSetInt(Object *dict, const char *key, int val) {
  Object o;
  dictSet(dict, key, o.initInt(val));
}

Stream *filterChain(MemFile &in, const char *filter, Object *parms) {
  Object dict;
  dict.initDict();
  dictSetName(&dict, "Filter", filter);
  if (parms) dictSet(&dict, "DecodeParms", parms);
  Stream *base = new FileStream(in.f, 0, -1, &dict);
  // The base stream owns the dictionary; addFilters only reads it.
  Object view;
  view.initDict(base->getDict());
  return base->addFilters(&view);
}

// The generator's output is fixed by the C++ standard, so a seed gives the same bytes everywhere.
// Values run from 0 to alphabet - 1, and alphabet must not be 0.
std::string randomBytes(size_t n, unsigned seed, int alphabet) {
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
  // The last word may be cut to give exactly n bytes. With the fixed seed, a shorter sample is a
  // prefix of a longer one.
  s.resize(n);
  return s;
}

// Packs codes high bit first; code must fit in width bits. For example, put(257, 9) writes 0x80
// and keeps a single 1 bit, which finish() pads with zeros to another 0x80.
void CodeWriter::put(int code, int width) {
  acc = (acc << width) | (unsigned)code;
  bits += width;
  while (bits >= 8) {
    bits -= 8;
    out += (char)((acc >> bits) & 0xff);
  }
  // Drops the bits already written, so at most 7 remain and the next shift cannot overflow.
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
    // The first code after a clear adds no reader entry, so after m codes the reader's next entry
    // is 257 + m. With early = 1, m = 254 gives 512, and the next code takes 10 bits.
    int v = (m == 0 ? 258 : 257 + m) + o.early;
    return v >= 2048 ? 12 : v >= 1024 ? 11 : v >= 512 ? 10 : 9;
  };
  auto clear = [&]() {
    // The clear code still goes out at the old width, so m is reset only afterwards.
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
    // The unmatched byte starts the next string. It stays valid across a clear because single
    // bytes need no table entry.
    cur = c;
    // Clear at the last moment the reader's widths allow.
    if (!o.neverClear && nextFree + o.early == 4096)
      clear();
    else if (o.clearEvery && m >= o.clearEvery)
      clear();
  }
  if (cur >= 0) emit(cur);
  if (o.endCode) w.put(257, width());
  return w.finish();
}
