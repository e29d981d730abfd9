// Flate decoder: zlib-wrapped deflate data (RFC 1950, RFC 1951) from the
// stream below it (read ahead in blocks from a file window), decoded into a
// 32 KB window that is
// both the back-reference history and the buffer of bytes not yet read, and
// optionally passed through a row predictor.
//
// Huffman codes are decoded through a direct lookup on the next few input
// bits, with a walk over the canonical code ranges for the long ones. Input
// bytes are taken only when the code being decoded needs them, so reports
// carry the same positions as a bit-by-bit decoder's.
#include "stream/Stream.h"

#include <cstring>
#include "support/Error.h"

// RFC 1951 3.2.7: order of the code-length code lengths.
const int FlateStream::codeLenCodeMap[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                             11, 4,  12, 3, 13, 2, 14, 1, 15};

// RFC 1951 3.2.5: length symbols 257-285; 286-287 copy nothing.
const FlateDecode FlateStream::lengthDecode[32] = {
    {0, 3},   {0, 4},   {0, 5},   {0, 6},   {0, 7},   {0, 8},  {0, 9},  {0, 10},
    {1, 11},  {1, 13},  {1, 15},  {1, 17},  {2, 19},  {2, 23}, {2, 27}, {2, 31},
    {3, 35},  {3, 43},  {3, 51},  {3, 59},  {4, 67},  {4, 83}, {4, 99}, {4, 115},
    {5, 131}, {5, 163}, {5, 195}, {5, 227}, {0, 258}, {0, 0},  {0, 0},  {0, 0}};

// RFC 1951 3.2.5: distance symbols 0-29.
const FlateDecode FlateStream::distDecode[32] = {
    {0, 1},      {0, 2},      {0, 3},     {0, 4},     {1, 5},     {1, 7},     {2, 9},
    {2, 13},     {3, 17},     {3, 25},    {4, 33},    {4, 49},    {5, 65},    {5, 97},
    {6, 129},    {6, 193},    {7, 257},   {7, 385},   {8, 513},   {8, 769},   {9, 1025},
    {9, 1537},   {10, 2049},  {10, 3073}, {11, 4097}, {11, 6145}, {12, 8193}, {12, 12289},
    {13, 16385}, {13, 24577}, {0, 0},     {0, 0}};

// Longest deflate code, and the longest copy.
static const int maxCodeLen = 15;
static const int maxMatch = 258;

// Lookup widths: most literal/length codes fit in 10 bits, distance codes in 8.
static const int litLookupBits = 10;
static const int distLookupBits = 8;
static const int codeLenLookupBits = 7; // code-length codes are at most 7 bits

// The bit buffer: input bytes enter above the bits held. Over a file window
// (ahead) whole bytes are taken while they fit, eight at a time where the
// block holds them; over another stream only when a read needs them. Either
// way reads see the same bits, and getPos counts only the bytes reads took.
// These work on a member buffer or on a copy in locals alike.
static inline void fillBits(FlateStream::Input &in, FlateBits &cb, int &cs) {
  if (cs > 56) return;
  if (in.end - in.ptr >= 8) {
    const Guchar *p = in.ptr;
    FlateBits w = (FlateBits)p[0] | ((FlateBits)p[1] << 8) | ((FlateBits)p[2] << 16) |
                  ((FlateBits)p[3] << 24) | ((FlateBits)p[4] << 32) | ((FlateBits)p[5] << 40) |
                  ((FlateBits)p[6] << 48) | ((FlateBits)p[7] << 56);
    int k = (63 - cs) >> 3;
    cb |= w << cs;
    in.ptr += k;
    cs += k << 3;
    // Bits above cs stay zero, as the lookups and the stored blocks expect.
    cb &= ~(FlateBits)0 >> (64 - cs);
    return;
  }
  while (cs <= 56) {
    int c = in.getByte();
    if (c == EOF) return;
    cb |= (FlateBits)c << cs;
    cs += 8;
  }
}

static inline GBool needBits(FlateStream::Input &in, FlateBits &cb, int &cs, int n, GBool ahead) {
  if (cs >= n) return gTrue;
  if (ahead) fillBits(in, cb, cs);
  while (cs < n) {
    int c = in.getByte();
    if (c == EOF) {
      in.failed = gTrue;
      return gFalse;
    }
    cb |= (FlateBits)c << cs;
    cs += 8;
  }
  return gTrue;
}

// The next n bits, first bit lowest, or EOF.
static inline int takeBits(FlateStream::Input &in, FlateBits &cb, int &cs, int n, GBool ahead) {
  if (!needBits(in, cb, cs, n, ahead)) return EOF;
  int v = (int)(cb & ((1u << n) - 1));
  cb >>= n;
  cs -= n;
  return v;
}

// Returned by lookupCode for a code longer than the lookup (or none).
static const int longCode = -2;

// The next symbol through the lookup, EOF at the end of the input, or
// longCode when only the walk over longer codes can tell.
static inline int lookupCode(FlateHuffmanTab *tab, FlateStream::Input &in, FlateBits &cb, int &cs,
                             GBool ahead) {
  const Guint *lookup = tab->lookup;
  int lookupBits = tab->lookupBits;
  FlateBits mask = ((FlateBits)1 << lookupBits) - 1;
  for (;;) {
    int e = lookup[cb & mask];
    int len = e & 15;
    // The bits above cs are zero; a code no longer than the bits held is
    // found all the same, and none shorter can match the real bits.
    if (len && len <= cs) {
      cb >>= len;
      cs -= len;
      return e >> 8;
    }
    if (cs >= lookupBits) return longCode;
    if (!needBits(in, cb, cs, cs + 1, ahead)) return EOF;
  }
}

struct FlateStream::Buffers {
  Guint litLookup[1 << litLookupBits];
  Guint distLookup[1 << distLookupBits];
  FlateCode allCodes[288 + 30];
  Guchar inBuf[flateInBufSize];
  Guchar buf[flateWindow];
};

FlateStream::FlateStream(Stream *strA, int predictor, int columns, int colors, int bits)
    : FilterStream(strA), pred(nullptr), bufs(nullptr), inBuf(nullptr), buf(nullptr),
      allCodes(nullptr), litLookup(nullptr), distLookup(nullptr) {
  fileIn = dynamic_cast<FileStream *>(strA);
  input.ptr = input.end = inBuf;
  input.owner = this;
  input.failed = gFalse;
  codeBuf = 0;
  codeSize = 0;
  if (predictor != 1) {
    pred = new StreamPredictor(this, predictor, columns, colors, bits);
    if (!pred->isOk()) error(getPos(), "Bad predictor parameters in flate stream");
  }
  // The buffers are made and zeroed by reset(); nothing is read from them
  // before.
  index = remain = 0;
  runPtr = runEnd = buf;
  codeBuf = 0;
  codeSize = 0;
  litCodeTab.lookupBits = litLookupBits;
  distCodeTab.lookupBits = distLookupBits;
  compressedBlock = gFalse;
  blockLen = 0;
  endOfBlock = eof = gTrue; // nothing to read before reset()
  failPending = gFalse;
  failPos = 0;
  badCode = -1;
}

FlateStream::~FlateStream() {
  delete bufs;
  delete pred;
  delete str;
}

void FlateStream::reset() {
  if (!bufs) {
    bufs = new Buffers;
    inBuf = bufs->inBuf;
    buf = bufs->buf;
    allCodes = bufs->allCodes;
    litLookup = bufs->litLookup;
    distLookup = bufs->distLookup;
    litCodeTab.codes = allCodes;
    litCodeTab.lookup = litLookup;
    distCodeTab.codes = allCodes + 288;
    distCodeTab.lookup = distLookup;
    memset(allCodes, 0, sizeof(bufs->allCodes));
    memset(litLookup, 0, sizeof(bufs->litLookup));
    memset(distLookup, 0, sizeof(bufs->distLookup));
    memset(litCodeTab.start, 0, sizeof(litCodeTab.start));
    memset(distCodeTab.start, 0, sizeof(distCodeTab.start));
  }
  str->reset();
  if (pred) pred->reset();
  eof = endOfBlock = gTrue;
  remain = 0;
  runPtr = runEnd = buf;
  failPending = gFalse;
  badCode = -1;
  // A distance reaching before the start of the data reads zeros on every pass.
  memset(buf, 0, flateWindow);

  input.ptr = input.end = inBuf;
  input.failed = gFalse;
  codeBuf = 0;
  codeSize = 0;
  int cmf = input.getByte();
  int flg = input.getByte();
  if (cmf == EOF || flg == EOF) return;
  if ((cmf & 0x0f) != 0x08) {
    error(getPos(), "Unknown compression method in flate stream");
    return;
  }
  if (((cmf << 8) + flg) % 31 != 0) {
    error(getPos(), "Bad FCHECK in flate stream");
    return;
  }
  if (flg & 0x20) {
    error(getPos(), "FDICT bit set in flate stream");
    return;
  }

  index = 0;
  remain = 0;
  codeBuf = 0;
  codeSize = 0;
  compressedBlock = gFalse;
  endOfBlock = gTrue;
  eof = gFalse;
}

int FlateStream::lookCharSlow() {
  if (pred) return pred->lookChar();
  closeRun();
  while (remain == 0) {
    if (endOfBlock && eof) return EOF;
    readSome();
  }
  openRun();
  return *runPtr;
}

int FlateStream::getCharSlow() { return pred ? pred->getChar() : getRawCharSlow(); }

// Decoding starts exactly when a byte is wanted and none is left, as it
// would with a byte-at-a-time reader: input positions stay the same.
int FlateStream::getRawCharSlow() {
  closeRun();
  while (remain == 0) {
    if (endOfBlock && eof) return EOF;
    readSome();
  }
  int c = buf[index];
  index = (index + 1) & flateMask;
  --remain;
  if (!pred) openRun();
  return c;
}

// Decodes exactly when getRawCharSlow would, in runs rather than bytes.
int FlateStream::discardRaw(int n) {
  closeRun();
  int done = 0;
  while (done < n) {
    while (remain == 0) {
      if (endOfBlock && eof) return done;
      readSome();
    }
    int k = remain < n - done ? remain : n - done;
    index = (index + k) & flateMask;
    remain -= k;
    done += k;
  }
  if (!pred) openRun();
  return done;
}

int FlateStream::getBlock(Guchar *dst, int size) {
  int n = 0;
  if (pred) {
    int c;
    while (n < size && (c = pred->getChar()) != EOF)
      dst[n++] = (Guchar)c;
    return n;
  }
  while (n < size) {
    if (runPtr < runEnd) {
      int k = (int)(runEnd - runPtr);
      if (k > size - n) k = size - n;
      memcpy(dst + n, runPtr, k);
      runPtr += k;
      n += k;
      continue;
    }
    // As getRawCharSlow, short of taking the byte.
    closeRun();
    while (remain == 0) {
      if (endOfBlock && eof) return n;
      readSome();
    }
    openRun();
  }
  return n;
}

// Folds what is left of the run back into index and remain.
void FlateStream::closeRun() {
  int left = (int)(runEnd - runPtr);
  if (left > 0) {
    index = (int)(runPtr - buf);
    remain += left;
  }
  runPtr = runEnd = buf;
}

void FlateStream::openRun() {
  int n = flateWindow - index;
  if (n > remain) n = remain;
  runPtr = buf + index;
  runEnd = runPtr + n;
  index = (index + n) & flateMask;
  remain -= n;
}

GBool FlateStream::isBinary(GBool) { return str->isBinary(gTrue); }

// Called only when every decoded byte has been read.
void FlateStream::readSome() {
  if (failPending) {
    reportFailure();
    return;
  }
  if (endOfBlock) {
    if (!startBlock()) return;
  }
  if (compressedBlock) {
    inflateCodes();
    return;
  }
  int n = blockLen < flateWindow ? blockLen : flateWindow;
  int i;
  for (i = 0; i < n; ++i) {
    int c = takeByte();
    if (c == EOF) {
      endOfBlock = eof = gTrue;
      break;
    }
    buf[(index + i) & flateMask] = (Guchar)c;
  }
  remain = i;
  blockLen -= n;
  if (blockLen == 0) endOfBlock = gTrue;
}

// Bits wanted before a symbol: a length code and its extra bits, then a
// distance code and its extra bits, through the lookups, fit with room to
// spare (only a long code may need more).
static const int pairBits = 48;
static_assert(litLookupBits + 5 + distLookupBits + 13 <= pairBits, "a pair fits");

// Eight bytes at a time through a register; both ranges inside the window.
static inline void copy8(Guchar *d, const Guchar *s) {
  Guchar t[8];
  memcpy(t, s, 8);
  memcpy(d, t, 8);
}

// Copies len bytes from dist back to window position w. Overlapping copies
// repeat the bytes just written, as a byte-by-byte copy does; the chunked
// copies below only load bytes already final.
static inline void copyMatch(Guchar *win, int w, int dist, int len) {
  int src = (w - dist) & flateMask;
  if (src + len <= flateWindow && w + len <= flateWindow) {
    Guchar *d = win + w;
    const Guchar *sp = win + src;
    // Source at least 8 behind, or wholly ahead: each chunk's source is
    // final before it is loaded; the last chunk may overlap the one before.
    if (src < w ? w - src >= 8 : src - w >= len) {
      if (len >= 8) {
        int k = 0;
        for (; k + 8 <= len; k += 8)
          copy8(d + k, sp + k);
        if (k < len) copy8(d + len - 8, sp + len - 8);
      } else if (len >= 4) {
        Guchar t[8];
        memcpy(t, sp, 4);
        memcpy(t + 4, sp + len - 4, 4);
        memcpy(d, t, 4);
        memcpy(d + len - 4, t + 4, 4);
      } else {
        for (int k = 0; k < len; ++k)
          d[k] = sp[k];
      }
    } else if (dist == 1) {
      memset(d, d[-1], len);
    } else {
      for (int k = 0; k < len; ++k)
        d[k] = sp[k];
    }
  } else {
    for (int k = 0; k < len; ++k) {
      win[w] = win[src];
      w = (w + 1) & flateMask;
      src = (src + 1) & flateMask;
    }
  }
}

// Decodes symbols of the current block until the window holds nearly a full
// window of unread bytes, the block ends, or the data fails. The bit buffer
// lives in locals here (the input's getChar is a virtual call that would
// otherwise force it through memory); the members are synced around the
// rare calls that use them.
void FlateStream::inflateCodes() {
  Input in = input;
  FlateBits cb = codeBuf;
  int cs = codeSize;
  const GBool ahead = fileIn != nullptr;
  int rem = remain;
  const int base = index; // the write position is (base + rem) & flateMask
  GBool failed = gFalse;

  // Byte stores into the window may alias anything, so the lookups the loop
  // uses on every symbol are held in locals.
  const Guint *litLook = litCodeTab.lookup;
  const FlateBits litMask = ((FlateBits)1 << litCodeTab.lookupBits) - 1;
  const Guint *distLook = distCodeTab.lookup;
  const FlateBits distMask = ((FlateBits)1 << distCodeTab.lookupBits) - 1;
  Guchar *const win = buf;

  // Forced inline as well: left to the compiler it stayed a call, a quarter
  // of the decoder's instructions on a file of short matches.
  auto decode = [&](FlateHuffmanTab * tab, const Guint *look, FlateBits mask)
                    __attribute__((always_inline))
                        ->int {
    // The common case: a short code among the bits already held.
    int e = look[cb & mask];
    int n = e & 15;
    if (n && n <= cs) {
      cb >>= n;
      cs -= n;
      return e >> 8;
    }
    int sym = lookupCode(tab, in, cb, cs, ahead);
    if (sym == longCode) {
      codeBuf = cb;
      codeSize = cs;
      input = in;
      sym = getLongHuffmanCodeWord(tab);
      cb = codeBuf;
      cs = codeSize;
      in = input;
    }
    return sym;
  };

  // The length/distance pair whose length symbol is `code`: the length's
  // extra bits, the distance and its extra bits, then the copy. False when
  // the data ends or fails first. Forced inline: as a call it put the bit
  // buffer in memory and cost a third more instructions per byte.
  auto copyPair = [&](int code) __attribute__((always_inline))->GBool {
    const FlateDecode &ld = lengthDecode[code - 257];
    int len = ld.first;
    if (ld.bits > 0) {
      int extra = takeBits(in, cb, cs, ld.bits, ahead);
      if (extra == EOF) return gFalse;
      len += extra;
    }
    int distCode = decode(&distCodeTab, distLook, distMask);
    if (distCode == EOF) return gFalse;
    const FlateDecode &dd = distDecode[distCode];
    int dist = dd.first;
    if (dd.bits > 0) {
      int extra = takeBits(in, cb, cs, dd.bits, ahead);
      if (extra == EOF) return gFalse;
      dist += extra;
    }
    copyMatch(win, (base + rem) & flateMask, dist, len);
    rem += len;
    return gTrue;
  };

  const int litBits = litCodeTab.lookupBits;
  const int limit = flateWindow - maxMatch;
  while (rem <= limit) {
    if (ahead && cs < pairBits) fillBits(in, cb, cs);
    // A run of literals whose codes the lookup holds: few live values, so
    // they stay in registers. Holding litBits bits, every such code is
    // whole. The code that ends the run is used as looked up.
    int e = cs >= litBits ? litLook[cb & litMask] : 0;
    if (e & 15) {
      while (e < (256 << 8)) {
        cb >>= e & 63; // the length's bits: the shift needs no mask of its own
        cs -= e & 15;
        win[(base + rem) & flateMask] = (Guchar)(e >> 8);
        if (++rem > limit) break;
        if (cs < litBits) {
          if (!ahead) break;
          fillBits(in, cb, cs);
          if (cs < litBits) break;
        }
        e = litLook[cb & litMask];
        if (!(e & 15)) break;
      }
      // Back to the top for a literal just stored or a code the lookup lacks.
      if (e < (256 << 8) || !(e & 15)) continue;
      cb >>= e & 63;
      cs -= e & 15;
      int code = e >> 8;
      if (code == 256) {
        endOfBlock = gTrue;
        break;
      }
      // The rest of the pair, mostly among the bits held.
      if (ahead && cs < pairBits) fillBits(in, cb, cs);
      if (!copyPair(code)) {
        failed = gTrue;
        break;
      }
      continue;
    }

    // One symbol, each read checked.
    int code = decode(&litCodeTab, litLook, litMask);
    if (code < 256) {
      if (code == EOF) {
        failed = gTrue;
        break;
      }
      win[(base + rem) & flateMask] = (Guchar)code;
      ++rem;
      continue;
    }
    if (code == 256) {
      endOfBlock = gTrue;
      break;
    }
    if (!copyPair(code)) {
      failed = gTrue;
      break;
    }
  }

  codeBuf = cb;
  codeSize = cs;
  input = in;
  remain = rem;
  if (failed) {
    failPos = getPos();
    failPending = gTrue;
    if (remain == 0) reportFailure();
  }
}

void FlateStream::reportBadCode() {
  if (badCode >= 0) {
    error(getPos(), "Bad code (%04x) in flate stream", badCode);
    badCode = -1;
  }
}

void FlateStream::reportFailure() {
  if (badCode >= 0) error(failPos, "Bad code (%04x) in flate stream", badCode);
  error(failPos, "Unexpected end of file in flate stream");
  badCode = -1;
  failPending = gFalse;
  eof = endOfBlock = gTrue;
  remain = 0;
}

GBool FlateStream::startBlock() {
  int blockHdr = getCodeWord(3);
  if (blockHdr == EOF) goto err;
  if (blockHdr & 1) eof = gTrue;
  blockHdr >>= 1;

  if (blockHdr == 0) {
    // Stored: LEN and NLEN are whole bytes after the header's byte.
    compressedBlock = gFalse;
    int b[4];
    codeBuf >>= codeSize & 7;
    codeSize &= ~7;
    for (int i = 0; i < 4; ++i) {
      if ((b[i] = takeByte()) == EOF) goto err;
    }
    blockLen = b[0] | (b[1] << 8);
    int check = b[2] | (b[3] << 8);
    if (check != (~blockLen & 0xffff))
      error(getPos(), "Bad uncompressed block length in flate stream");
  } else if (blockHdr == 1) {
    compressedBlock = gTrue;
    loadFixedCodes();
  } else if (blockHdr == 2) {
    compressedBlock = gTrue;
    if (!readDynamicCodes()) goto err;
  } else {
    goto err;
  }
  endOfBlock = gFalse;
  return gTrue;

err:
  error(getPos(), "Bad block header in flate stream");
  endOfBlock = eof = gTrue;
  return gFalse;
}

// RFC 1951 3.2.6: the fixed literal/length and distance codes. They never
// change, so their tables are built once and shared by every decoder.
namespace {
struct FixedFlateCodes {
  FlateCode codes[288 + 30];
  Guint litLookup[1 << litLookupBits];
  Guint distLookup[1 << distLookupBits];
  FlateHuffmanTab lit, dist;

  FixedFlateCodes() {
    int i;
    for (i = 0; i <= 143; ++i)
      codes[i].len = 8;
    for (i = 144; i <= 255; ++i)
      codes[i].len = 9;
    for (i = 256; i <= 279; ++i)
      codes[i].len = 7;
    for (i = 280; i <= 287; ++i)
      codes[i].len = 8;
    for (i = 0; i < 30; ++i)
      codes[288 + i].len = 5;
    lit.codes = codes;
    lit.lookup = litLookup;
    lit.lookupBits = litLookupBits;
    FlateStream::compHuffmanCodes(&lit, 288);
    dist.codes = codes + 288;
    dist.lookup = distLookup;
    dist.lookupBits = distLookupBits;
    FlateStream::compHuffmanCodes(&dist, 30);
  }
};
} // namespace

void FlateStream::loadFixedCodes() {
  static const FixedFlateCodes fixed;
  litCodeTab = fixed.lit;
  distCodeTab = fixed.dist;
}

GBool FlateStream::readDynamicCodes() {
  FlateCode codeLenCodes[19];
  Guint codeLenLookup[1 << codeLenLookupBits];
  FlateHuffmanTab codeLenCodeTab;
  codeLenCodeTab.codes = codeLenCodes;
  codeLenCodeTab.lookup = codeLenLookup;
  codeLenCodeTab.lookupBits = codeLenLookupBits;
  int numLitCodes, numDistCodes, numCodeLenCodes, total, len, i;

  if ((numLitCodes = getCodeWord(5)) == EOF) goto err;
  numLitCodes += 257;
  if ((numDistCodes = getCodeWord(5)) == EOF) goto err;
  numDistCodes += 1;
  if ((numCodeLenCodes = getCodeWord(4)) == EOF) goto err;
  numCodeLenCodes += 4;
  if (numLitCodes > 288 || numDistCodes > 30 || numCodeLenCodes > 19) goto err;

  for (i = 0; i < 19; ++i)
    codeLenCodes[i].len = 0;
  for (i = 0; i < numCodeLenCodes; ++i) {
    if ((len = getCodeWord(3)) == EOF) goto err;
    codeLenCodes[codeLenCodeMap[i]].len = len;
  }
  compHuffmanCodes(&codeLenCodeTab, 19);

  // Literal/length and distance lengths form one sequence; a repeat may run
  // from one part into the other but not past the end.
  total = numLitCodes + numDistCodes;
  len = 0;
  i = 0;
  while (i < total) {
    int code = getHuffmanCodeWord(&codeLenCodeTab);
    if (code == EOF) {
      reportBadCode();
      goto err;
    }
    if (code < 16) {
      allCodes[i++].len = len = code;
      continue;
    }
    int rep, val;
    if (code == 16) {
      if ((rep = getCodeWord(2)) == EOF) goto err;
      rep += 3;
      val = len;
    } else if (code == 17) {
      if ((rep = getCodeWord(3)) == EOF) goto err;
      rep += 3;
      val = len = 0;
    } else {
      if ((rep = getCodeWord(7)) == EOF) goto err;
      rep += 11;
      val = len = 0;
    }
    if (rep > total - i) goto err;
    while (rep-- > 0)
      allCodes[i++].len = val;
  }

  // A fixed block before this one left the shared tables in place.
  litCodeTab.codes = allCodes;
  litCodeTab.lookup = litLookup;
  compHuffmanCodes(&litCodeTab, numLitCodes);
  distCodeTab.codes = allCodes + numLitCodes;
  distCodeTab.lookup = distLookup;
  compHuffmanCodes(&distCodeTab, numDistCodes);
  return gTrue;

err:
  error(getPos(), "Bad dynamic code table in flate stream");
  return gFalse;
}

// Canonical codes (RFC 1951 3.2.2) from the lengths of n symbols, sorted into
// the same entries; the len fields stay with their symbols. Over-subscribed
// lengths give codes wider than their length, which never match.
void FlateStream::compHuffmanCodes(FlateHuffmanTab *tab, int n) {
  FlateCode *codes = tab->codes;
  int count[maxCodeLen + 1], nextCode[maxCodeLen + 1], slot[maxCodeLen + 1];
  int i;

  memset(count, 0, sizeof(count));
  for (i = 0; i < n; ++i)
    ++count[codes[i].len];

  tab->start[0] = 0;
  for (i = 1; i <= maxCodeLen + 1; ++i)
    tab->start[i] = tab->start[i - 1] + count[i - 1];

  int code = 0;
  nextCode[0] = 0;
  for (i = 1; i <= maxCodeLen; ++i) {
    code = (code + (i > 1 ? count[i - 1] : 0)) * 2;
    nextCode[i] = code;
  }

  for (i = 0; i <= maxCodeLen; ++i)
    slot[i] = tab->start[i];
  for (i = 0; i < n; ++i) {
    int len = codes[i].len;
    int s = slot[len]++;
    codes[s].code = len ? nextCode[len]++ : 0;
    codes[s].val = i;
  }

  // Each code of lookupBits bits or fewer fills every lookup slot whose low
  // bits are the code in input order (reversed).
  int size = 1 << tab->lookupBits;
  memset(tab->lookup, 0, size * sizeof(Guint));
  for (int l = 1; l <= tab->lookupBits; ++l) {
    for (int s = tab->start[l]; s < tab->start[l + 1]; ++s) {
      int c = codes[s].code;
      if (c >= (1 << l)) break;
      int rev = 0;
      for (int b = 0; b < l; ++b)
        rev |= ((c >> b) & 1) << (l - 1 - b);
      Guint entry = ((Guint)codes[s].val << 8) | (Guint)l;
      for (int p = rev; p < size; p += 1 << l)
        tab->lookup[p] = entry;
    }
  }
}

// The next symbol, or EOF at the end of the input or on a code that matches
// nothing (badCode then holds it).
int FlateStream::getHuffmanCodeWord(FlateHuffmanTab *tab) {
  int sym = lookupCode(tab, input, codeBuf, codeSize, fileIn != nullptr);
  return sym == longCode ? getLongHuffmanCodeWord(tab) : sym;
}

// Codes longer than the lookup: walk the lengths above it one bit at a time.
int FlateStream::getLongHuffmanCodeWord(FlateHuffmanTab *tab) {
  int code = 0;
  for (int n = 1; n <= maxCodeLen; ++n) {
    if (!needBits(input, codeBuf, codeSize, n, fileIn != nullptr)) return EOF;
    code = (code << 1) | ((codeBuf >> (n - 1)) & 1);
    if (n <= tab->lookupBits) continue;
    int s = tab->start[n], e = tab->start[n + 1];
    if (s < e && code >= tab->codes[s].code && code <= tab->codes[e - 1].code) {
      codeBuf >>= n;
      codeSize -= n;
      return tab->codes[s + code - tab->codes[s].code].val;
    }
  }
  codeBuf >>= maxCodeLen;
  codeSize -= maxCodeLen;
  badCode = code;
  return EOF;
}

int FlateStream::getCodeWord(int bits) {
  return takeBits(input, codeBuf, codeSize, bits, fileIn != nullptr);
}

// A whole byte of a stored block: from the bit buffer (which then holds
// whole bytes only) while it has one, then from the input.
int FlateStream::takeByte() {
  if (codeSize >= 8) {
    int c = (int)(codeBuf & 0xff);
    codeBuf >>= 8;
    codeSize -= 8;
    return c;
  }
  int c = input.getByte();
  if (c == EOF) input.failed = gTrue;
  return c;
}

int FlateStream::Input::refill() {
  FlateStream *s = owner;
  if (!s->fileIn) return s->str->getChar();
  int n = s->fileIn->FileStream::getBlock(s->inBuf, flateInBufSize);
  ptr = s->inBuf;
  end = s->inBuf + n;
  return n > 0 ? *ptr++ : EOF;
}
