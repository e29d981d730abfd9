// LZW decoder for LZWDecode streams: reads 9- to 12-bit codes, most
// significant bit first, from the stream below it and expands them through
// the string table, optionally followed by a row predictor.
//
// The codes pass through the same rewriting that turns PDF LZW into the Unix
// compress format (a forced clear when the table overflows, codes above the
// clear code shifted down by one) and are then expanded by compress-format
// rules, so streams that break the usual limits decode to the same bytes a
// compress decompressor would deliver for them.
#include "stream/Stream.h"

#include <cstring>
#include "support/Error.h"
#include "support/GString.h"

// PDF LZW reserves 256 (clear) and 257 (end of data); its table starts at 258.
static const int lzwClear = 256;
static const int lzwEnd = 257;
static const int lzwFirstEntry = 258;
// The compress format reserves only the clear code.
static const int zFirstEntry = 257;

// EarlyChange values for which the rewritten codes keep the compress
// format's own width changes; others are not valid PDF and read as 1.
static const int minEarly = -1;
static const int maxEarly = 254;

LZWStream::LZWStream(Stream *strA, int predictor, int columns, int colors, int bits, int earlyA)
    : FilterStream(strA), pred(nullptr), early(earlyA) {
  if (early < minEarly || early > maxEarly) early = 1;
  if (predictor != 1) {
    pred = new StreamPredictor(this, predictor, columns, colors, bits);
    if (!pred->isOk()) error(getPos(), "Bad predictor parameters in LZW stream");
  }
  inputBuf = inputBits = 0;
  inCodeBits = outCodeBits = 9;
  groupPos = spill = 0;
  nextCode = lzwFirstEntry;
  first = gTrue;
  eof = gTrue; // nothing to read before reset()
  freeEnt = zFirstEntry;
  oldCode = -1;
  finChar = 0;
  seqIndex = seqLength = 0;
  for (int i = 0; i < 256; ++i) {
    prefix[i] = 0;
    suffix[i] = (Guchar)i;
    seqLen[i] = 1;
  }
}

LZWStream::~LZWStream() {
  delete pred;
  delete str;
}

void LZWStream::reset() {
  str->reset();
  if (pred) pred->reset();
  inputBuf = inputBits = 0;
  inCodeBits = outCodeBits = 9;
  groupPos = spill = 0;
  nextCode = lzwFirstEntry;
  first = gTrue;
  eof = gFalse;
  freeEnt = zFirstEntry;
  oldCode = -1;
  seqIndex = seqLength = 0;
}

int LZWStream::lookChar() {
  if (pred) return pred->lookChar();
  if (seqIndex >= seqLength && !processNextCode()) return EOF;
  return seqBuf[seqIndex];
}

int LZWStream::getCode() {
  while (inputBits < inCodeBits) {
    int c = str->getChar();
    if (c == EOF) return EOF;
    inputBuf = (inputBuf << 8) | c;
    inputBits += 8;
  }
  int code = (inputBuf >> (inputBits - inCodeBits)) & ((1 << inCodeBits) - 1);
  inputBits -= inCodeBits;
  inputBuf &= (1 << inputBits) - 1;
  return code;
}

// The next code of the compress-format rewriting, or EOF at the end of data.
int LZWStream::nextOutputCode() {
  if (eof) return EOF;
  int code;
  if (nextCode + early > 4097) {
    // The table is full: the rewriting clears it without consuming input.
    code = lzwClear;
  } else {
    do {
      code = getCode();
    } while (first && code == lzwClear);
    if (code == EOF) {
      eof = gTrue;
      return EOF;
    }
  }
  if (code == lzwEnd) {
    eof = gTrue;
    return EOF;
  }
  if (code == lzwClear) {
    inCodeBits = outCodeBits = 9;
    groupPos = spill = 0;
    nextCode = lzwFirstEntry;
    first = gTrue;
    return lzwClear;
  }
  int out = code < lzwFirstEntry ? code : code - 1;
  // Only a corrupt code is wider than its group (the input widens a little
  // before the group does); its high bits land in the next code.
  int field = (out & ((1 << outCodeBits) - 1)) | spill;
  spill = out >> outCodeBits;
  if (first)
    first = gFalse;
  else
    ++nextCode;
  if (nextCode + early == 512)
    inCodeBits = 10;
  else if (nextCode + early == 1024)
    inCodeBits = 11;
  else if (nextCode + early == 2048)
    inCodeBits = 12;
  if (++groupPos == 8) {
    groupPos = spill = 0;
    if (nextCode - 1 == 512 || nextCode - 1 == 1024 || nextCode - 1 == 2048 || nextCode - 1 == 4096)
      outCodeBits = inCodeBits;
  }
  return field;
}

// Expands the next code into seqBuf; false at the end of data or at a code
// the table cannot hold (a corrupt stream ends there).
GBool LZWStream::processNextCode() {
  for (;;) {
    int code = nextOutputCode();
    if (code == EOF) return gFalse;
    if (code == lzwClear) {
      freeEnt = zFirstEntry;
      oldCode = -1;
      continue;
    }
    if (oldCode < 0) {
      if (code >= 256) {
        eof = gTrue;
        return gFalse;
      }
      seqBuf[0] = (Guchar)code;
      seqLength = 1;
      seqIndex = 0;
      oldCode = finChar = code;
      return gTrue;
    }
    int c = code;
    int len;
    if (c >= freeEnt) {
      if (c > freeEnt) {
        eof = gTrue;
        return gFalse;
      }
      // The code being defined: the previous string plus its own first byte.
      len = seqLen[oldCode] + 1;
      seqBuf[len - 1] = (Guchar)finChar;
      c = oldCode;
    } else {
      len = seqLen[c];
    }
    int i = seqLen[c];
    while (c >= 256) {
      seqBuf[--i] = suffix[c];
      c = prefix[c];
    }
    seqBuf[--i] = (Guchar)c;
    finChar = c;
    if (freeEnt < tableSize) {
      prefix[freeEnt] = (Gushort)oldCode;
      suffix[freeEnt] = (Guchar)finChar;
      seqLen[freeEnt] = (Gushort)(seqLen[oldCode] + 1);
      ++freeEnt;
    }
    oldCode = code;
    seqLength = len;
    seqIndex = 0;
    return gTrue;
  }
}

GString *LZWStream::getPSFilter(const char *indent) {
  if (pred) return nullptr;
  GString *s = str->getPSFilter(indent);
  if (!s) return nullptr;
  s->append(indent)->append("/LZWDecode filter\n");
  return s;
}

GBool LZWStream::isBinary(GBool) { return str->isBinary(gTrue); }
