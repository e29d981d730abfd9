// Helpers for the image decoder tests: a stream over bytes held in memory,
// capture of the error channel, and the committed image fixtures.
#ifndef CODECTESTUTIL_H
#define CODECTESTUTIL_H

#include <cctype>
#include <cstdio>
#include <string>

#include "DocTestUtil.h"    // ErrorCapture
#include "FilterTestUtil.h" // readAll
#include "support/Error.h"
#include "stream/Stream.h"

// Bytes in memory as the input of a decoder; counts how often it is reset.
class MemStream : public Stream {
public:
  explicit MemStream(const std::string &bytesA) : bytes(bytesA), pos(0), resets(0) {}
  StreamKind getKind() override { return strWeird; }
  void reset() override {
    pos = 0;
    ++resets;
  }
  int getChar() override { return pos < bytes.size() ? (unsigned char)bytes[pos++] : EOF; }
  int lookChar() override { return pos < bytes.size() ? (unsigned char)bytes[pos] : EOF; }
  int getPos() override { return (int)pos; }
  void setPos(int p) override { pos = (size_t)p; }
  GString *getPSFilter(const char *) override { return new GString(); }
  GBool isBinary(GBool last = gTrue) override { return last; }
  BaseStream *getBaseStream() override { return nullptr; }
  Dict *getDict() override { return nullptr; }

  std::string bytes;
  size_t pos;
  int resets;
};


inline std::string fixturePath(const std::string &name) {
  return std::string(QUARLOW_SOURCE_DIR) + "/tests/data/" + name;
}

// A committed fixture's bytes; empty when it is missing.
inline std::string readFixture(const std::string &name) {
  std::string s;
  FILE *f = fopen(fixturePath(name).c_str(), "rb");
  if (!f) return s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
    s.append(buf, n);
  fclose(f);
  return s;
}

// Pixel data of a binary PNM file (P4, P5 or P6) and its size.
inline bool parsePNM(const std::string &file, int *width, int *height, std::string *pixels) {
  if (file.size() < 3 || file[0] != 'P') return false;
  char kind = file[1];
  size_t i = 2;
  int fields[3] = {0, 0, 255};
  int numFields = kind == '4' ? 2 : 3;
  for (int k = 0; k < numFields; ++k) {
    while (i < file.size() && isspace((unsigned char)file[i]))
      ++i;
    int v = 0;
    while (i < file.size() && isdigit((unsigned char)file[i]))
      v = v * 10 + (file[i++] - '0');
    fields[k] = v;
  }
  ++i; // the single white-space byte before the data
  *width = fields[0];
  *height = fields[1];
  *pixels = file.substr(i);
  return true;
}

#endif
