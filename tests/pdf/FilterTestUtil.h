// Helpers for the decoder tests: bytes in memory behind a real file window,
// reading a chain to its end, stream dictionaries built in code, and the
// error channel captured into a string.
#ifndef FILTERTESTUTIL_H
#define FILTERTESTUTIL_H

#include <cstdio>
#include <string>
#include "Object.h"
#include "Stream.h"

// A temporary file holding `data`; stream() cuts FileStreams over it.
class MemInput {
public:
  explicit MemInput(const std::string &data);
  ~MemInput();
  MemInput(const MemInput &) = delete;
  MemInput &operator=(const MemInput &) = delete;

  // A new base stream over the whole file; takes over dict (null if none).
  Stream *stream(Object *dict = nullptr);

private:
  FILE *f;
};

// Resets `str` and reads it with getChar until EOF (at most `limit` bytes).
std::string readAll(Stream *str, size_t limit = 64u << 20);
// The same through lookChar before every getChar, checking they agree.
std::string readAllLooking(Stream *str);

// Redirects error() into a temporary file for the object's lifetime.
class ErrorCapture {
public:
  ErrorCapture();
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture &) = delete;
  ErrorCapture &operator=(const ErrorCapture &) = delete;

  // Everything reported so far.
  std::string text();
  void clear();

private:
  FILE *tmp;
  FILE *savedFile;
  GBool savedQuiet;
};

// Dictionary building: dictSet takes over val.
void dictSet(Object *dict, const char *key, Object *val);
void dictSetName(Object *dict, const char *key, const char *name);
void dictSetInt(Object *dict, const char *key, int val);

// A decoder chain: a base stream over `data` whose dictionary has
// /Filter `filter` and, when `parms` is a dictionary, /DecodeParms `parms`
// (taken over). The caller deletes the returned top.
Stream *filterChain(MemInput &in, const char *filter, Object *parms = nullptr);

// Bytes from a fixed-seed generator: `alphabet` distinct values (256: any).
std::string randomBytes(size_t n, unsigned seed, int alphabet = 256);
// Repetitive text with some variety, like a content stream.
std::string sampleText(size_t n);

#endif
