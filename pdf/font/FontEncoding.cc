// Code-to-glyph-name tables with a name-to-code hash; the five standard
// encodings are built here over the generated name tables.
#include "font/FontEncoding.h"

#include <cstring>
#include <mutex>
#include "support/gmem.h"

FontEncoding::FontEncoding() {
  size = 256;
  encoding = (const char **)gmalloc(size * (int)sizeof(char *));
  for (int i = 0; i < size; ++i)
    encoding[i] = nullptr;
  freeEnc = gTrue;
  hashed = true;
  for (int i = 0; i < hashSize; ++i)
    hashTab[i] = -1;
}

// The hash is built on the first look-up: a dozen static tables exist from
// start-up, and most runs look names up in one or two of them. Documents
// read in several threads share these tables, so the first look-up builds
// under a lock and publishes the finished hash.
FontEncoding::FontEncoding(const char **encoding1, int size1) {
  encoding = encoding1;
  size = size1;
  freeEnc = gFalse;
  hashed = false;
}

void FontEncoding::ensureHash() const {
  if (hashed.load(std::memory_order_acquire)) return;
  static std::mutex buildLock;
  std::lock_guard<std::mutex> lock(buildLock);
  if (hashed.load(std::memory_order_relaxed)) return;
  for (int i = 0; i < hashSize; ++i)
    hashTab[i] = -1;
  for (int code = 0; code < size; ++code) {
    if (encoding[code]) addChar1(code, encoding[code]);
  }
  hashed.store(true, std::memory_order_release);
}

FontEncoding::FontEncoding(FontEncoding *fontEnc) {
  size = fontEnc->size;
  encoding = (const char **)gmalloc(size * (int)sizeof(char *));
  for (int i = 0; i < size; ++i)
    encoding[i] = fontEnc->encoding[i] ? copyString(fontEnc->encoding[i]) : nullptr;
  freeEnc = gTrue;
  fontEnc->ensureHash();
  hashed = true;
  memcpy(hashTab, fontEnc->hashTab, sizeof(hashTab));
}

FontEncoding::~FontEncoding() {
  if (freeEnc) {
    for (int i = 0; i < size; ++i)
      gfree((void *)encoding[i]);
    gfree(encoding);
  }
}

int FontEncoding::hash(const char *name) {
  const Guchar *p = (const Guchar *)name;
  int h = 0;
  if (p[0]) {
    h = p[0];
    if (p[1]) h = h * 61 + p[1];
  }
  return h % hashSize;
}

void FontEncoding::addChar1(int code, const char *name) const {
  int h = hash(name);
  for (int i = 0; i < hashSize; ++i) {
    int slot = hashTab[h];
    if (slot < 0) {
      hashTab[h] = (short)code;
      return;
    }
    if (encoding[slot] && !strcmp(encoding[slot], name)) {
      // Among codes sharing a name the highest is the one found.
      if (code > slot) hashTab[h] = (short)code;
      return;
    }
    if (++h == hashSize) h = 0;
  }
}

void FontEncoding::addChar(int code, char *name) {
  if (!freeEnc || code < 0 || code >= size) {
    gfree(name);
    return;
  }
  if (encoding[code]) {
    int h = hash(encoding[code]);
    for (int i = 0; i < hashSize; ++i) {
      if (hashTab[h] == code) {
        hashTab[h] = -2;
        break;
      }
      if (++h == hashSize) h = 0;
    }
    gfree((void *)encoding[code]);
  }
  encoding[code] = name;
  addChar1(code, name);
}

int FontEncoding::getCharCode(const char *name) const {
  ensureHash();
  int h = hash(name);
  for (int i = 0; i < hashSize; ++i) {
    int slot = hashTab[h];
    if (slot == -1) return -1;
    // Probes mostly meet other names; their first byte tells without a call.
    if (slot >= 0 && slot < size && encoding[slot] && encoding[slot][0] == name[0] &&
        !strcmp(encoding[slot], name))
      return slot;
    if (++h == hashSize) h = 0;
  }
  return -1;
}

FontEncoding standardEncoding(standardEncodingNames, 335);
FontEncoding symbolEncoding(symbolEncodingNames, 257);
FontEncoding zapfDingbatsEncoding(zapfDingbatsEncodingNames, 270);
FontEncoding macRomanEncoding(macRomanEncodingNames, 256);
FontEncoding winAnsiEncoding(winAnsiEncodingNames, 256);
