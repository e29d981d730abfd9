// Helpers for the image decoder tests: the committed image fixtures and the
// PNM files they are compared with.
#ifndef CODECTESTUTIL_H
#define CODECTESTUTIL_H

#include <cctype>
#include <cstdio>
#include <string>

#include "TestUtil.h"       // ErrorCapture, MemStream
#include "FilterTestUtil.h" // readAll
#include "support/Error.h"
#include "stream/Stream.h"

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
