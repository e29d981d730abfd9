// Helpers for the decoder tests.
#include "FilterTestUtil.h"

#include <gtest/gtest.h>
#include <random>
#include "Error.h"
#include "gmem.h"

MemInput::MemInput(const std::string &data) {
  f = tmpfile();
  if (f) {
    fwrite(data.data(), 1, data.size(), f);
    rewind(f);
  }
}

MemInput::~MemInput() {
  if (f) fclose(f);
}

Stream *MemInput::stream(Object *dict) {
  Object d;
  if (dict)
    d = *dict;
  else
    d.initNull();
  return new FileStream(f, 0, -1, &d);
}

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

ErrorCapture::ErrorCapture() {
  tmp = tmpfile();
  savedFile = errFile;
  savedQuiet = errQuiet;
  errFile = tmp;
  errQuiet = gFalse;
}

ErrorCapture::~ErrorCapture() {
  errFile = savedFile;
  errQuiet = savedQuiet;
  if (tmp) fclose(tmp);
}

std::string ErrorCapture::text() {
  std::string s;
  if (!tmp) return s;
  fflush(tmp);
  long n = ftell(tmp);
  rewind(tmp);
  s.resize(n);
  if (n > 0) s.resize(fread(&s[0], 1, n, tmp));
  fseek(tmp, 0, SEEK_END);
  return s;
}

void ErrorCapture::clear() {
  if (!tmp) return;
  fclose(tmp);
  tmp = tmpfile();
  errFile = tmp;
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

Stream *filterChain(MemInput &in, const char *filter, Object *parms) {
  Object dict;
  dict.initDict();
  dictSetName(&dict, "Filter", filter);
  if (parms) dictSet(&dict, "DecodeParms", parms);
  Stream *base = in.stream(&dict);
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
