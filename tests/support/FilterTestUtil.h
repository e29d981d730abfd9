// Helpers for the decoder tests: reading a chain to its end, stream
// dictionaries built in code, decoder chains over bytes in memory, and
// generated test data.
#ifndef FILTERTESTUTIL_H
#define FILTERTESTUTIL_H

#include <cstdio>
#include <string>
#include "syntax/Object.h"
#include "stream/Stream.h"
#include "SyntaxTestUtil.h"

// Resets `str` and reads it with getChar until EOF (at most `limit` bytes).
std::string readAll(Stream *str, size_t limit = 64u << 20);
// The same through lookChar before every getChar, checking they agree.
std::string readAllLooking(Stream *str);

// Dictionary building: dictSet takes over val.
void dictSet(Object *dict, const char *key, Object *val);
void dictSetName(Object *dict, const char *key, const char *name);
void dictSetInt(Object *dict, const char *key, int val);

// A decoder chain: a base stream over `data` whose dictionary has
// /Filter `filter` and, when `parms` is a dictionary, /DecodeParms `parms`
// (taken over). The caller deletes the returned top.
Stream *filterChain(MemStream &in, const char *filter, Object *parms = nullptr);

// Codes packed most significant bit first, as PDF LZW stores them.
class CodeWriter {
public:
  void put(int code, int width);
  std::string finish();

private:
  unsigned acc = 0;
  int bits = 0;
  std::string out;
};

// A PDF LZW encoder, written from the format's rules.
struct LzwOpts {
  int early = 1;           // EarlyChange
  bool startClear = true;  // a clear code first
  bool endCode = true;     // the end-of-data code last
  int clearEvery = 0;      // also clear after this many codes (0: only when full)
  bool neverClear = false; // when full, go on with 12-bit codes and no new entries
};
std::string lzwEncode(const std::string &data, const LzwOpts &o = LzwOpts());

// The compress-format route for LZW data: the codes rewritten as a .Z file
// (by the rules of that rewriting, independently of the decoder), and that
// file expanded by the system's gzip, which gzipPath() finds (null if none).
std::string toZFile(const std::string &in, int early);
const char *gzipPath();
std::string viaCompress(const std::string &in, int early);

#ifdef QUARLOW_HAVE_ZLIB
// zlib as an independent compressor and decompressor. zinflate returns what
// zlib decodes, however far it gets; *ok tells whether it reached the end of
// the data without complaint.
std::string zcompress(const std::string &data, int level, int strategy = 0);
std::string zinflate(const std::string &data, bool *ok = nullptr);
#endif

// Bytes from a fixed-seed generator: `alphabet` distinct values (256: any).
std::string randomBytes(size_t n, unsigned seed, int alphabet = 256);
// Repetitive text with some variety, like a content stream.
std::string sampleText(size_t n);

#endif
