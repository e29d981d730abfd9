// Helpers for the decoder tests.
#include "FilterTestUtil.h"

#include <gtest/gtest.h>
#include <random>
#include "Error.h"
#include "gmem.h"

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
  s.resize(n);
  return s;
}
