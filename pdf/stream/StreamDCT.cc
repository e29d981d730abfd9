// JPEG decoder: baseline sequential DCT data with Huffman coding and 8-bit
// samples (ITU-T T.81), read from the stream below (usually the data of an
// inline image), delivered as the image's pixels row by row, one byte per
// component.
#include <cstdio>
#include <cstring>

#include "support/gmem.h"
#include "support/GString.h"
#include "support/Error.h"
#include "stream/Stream.h"

// T.81 Figure A.6: natural (row-major) index of each zig-zag position.
static const int dctZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Inverse DCT constants, scaled by 4096: cos and sin of pi/16, 3pi/16 and
// 6pi/16, sqrt 2 and sqrt 2 / 2.
static const int dctCos1 = 4017;
static const int dctSin1 = 799;
static const int dctCos3 = 3406;
static const int dctSin3 = 2276;
static const int dctCos6 = 1567;
static const int dctSin6 = 3784;
static const int dctSqrt2 = 5793;
static const int dctSqrt1d2 = 2896;

// YCbCr to RGB factors, scaled by 65536.
static const int dctCrToR = 91881;
static const int dctCbToG = -22553;
static const int dctCrToG = -46802;
static const int dctCbToB = 116130;

// Failure value of the symbol and amplitude readers; no symbol (0-255) or
// amplitude (16 bits at most) takes it.
static const int dctBad = 9999999;

// Largest amplitude size: a DC difference of 8-bit data needs 11 bits, an
// AC symbol's low nibble allows 15; larger sizes are no valid code.
static const int dctMaxAmpBits = 16;

// The DC predictor is kept within 16 bits (valid data needs 12) so that
// corrupt differences cannot overflow it.
static const int dctMaxDC = 32767;

// The argument stays 64-bit until it has been clamped, since narrowing first would wrap: 300
// becomes 255 here, not 44, and -5 becomes 0, not 251.
static inline Guchar dctClip(long long v) { return v < 0 ? 0 : v > 255 ? 255 : (Guchar)v; }

// With height and y both 0, lookChar returns EOF until reset has read a header, and the zero
// buffer counts let the destructor run at any time.
DCTStream::DCTStream(Stream *strA) : FilterStream(strA) {
  width = height = 0;
  mcuWidth = mcuHeight = 0;
  bufWidth = 0;
  memset(compInfo, 0, sizeof(compInfo));
  numComps = 0;
  colorXform = 0;
  gotAdobeMarker = gFalse;
  restartInterval = 0;
  memset(quantTables, 0, sizeof(quantTables));
  numQuantTables = 0;
  memset(dcHuffTables, 0, sizeof(dcHuffTables));
  memset(acHuffTables, 0, sizeof(acHuffTables));
  numDCHuffTables = numACHuffTables = 0;
  memset(rowBuf, 0, sizeof(rowBuf));
  numBufComps = numBufLines = 0;
  comp = x = y = dy = 0;
  restartCtr = 0;
  restartMarker = 0xd0;
  inputBuf = 0;
  inputBits = 0;
}

// The stream below belongs to this one and goes with it.
DCTStream::~DCTStream() {
  freeBuffers();
  delete str;
}

// Works from the counts startScan recorded, not from numComps and mcuHeight, which readHeader
// clears or changes. Zeroing the counts makes a second call do nothing.
void DCTStream::freeBuffers() {
  for (int i = 0; i < numBufComps; ++i) {
    for (int j = 0; j < numBufLines; ++j) {
      gfree(rowBuf[i][j]);
      rowBuf[i][j] = nullptr;
    }
  }
  numBufComps = numBufLines = 0;
}

// The old line buffers must go before readHeader, because startScan allocates new ones into the
// same pointers.
void DCTStream::reset() {
  str->reset();
  freeBuffers();
  comp = x = y = 0;
  dy = 0;
  // A bad header may come after a frame that already set the height. Moving y to the end makes
  // lookChar report EOF instead of decoding.
  if (!readHeader()) {
    y = height;
    return;
  }
  restartMarker = 0xd0;
  // Has to follow readHeader, which supplies the restart interval and the component count used
  // here.
  restart();
}

// Puts the entropy decoder in its state at the start of a restart interval: the leftover padding
// bits of the last byte are dropped and each DC predictor starts again from 0.
void DCTStream::restart() {
  inputBits = 0;
  restartCtr = restartInterval;
  for (int i = 0; i < numComps; ++i)
    compInfo[i].prevDC = 0;
}

// Decodes on demand, one row of MCUs at a time. dy is the line within the decoded row, y the line
// within the image; only getChar advances them.
int DCTStream::lookChar() {
  if (y >= height) return EOF;
  if (dy >= mcuHeight) {
    if (!readMCURow()) {
      // A decoding failure ends the image for good: later calls stop at the first test, and
      // getChar returns before it reaches readTrailer.
      y = height;
      return EOF;
    }
    comp = 0;
    x = 0;
    dy = 0;
  }
  return rowBuf[comp][dy][x];
}

// Steps through components first, then pixels, then lines, so planar buffers come out interleaved.
// Columns from width up to bufWidth are padding and are not delivered.
int DCTStream::getChar() {
  int c = lookChar();
  if (c == EOF) return EOF;
  if (++comp == numComps) {
    comp = 0;
    if (++x == width) {
      x = 0;
      ++y;
      ++dy;
    }
  }
  // Runs once, together with the last byte, so the stream below is left behind the image data
  // without a further call. The result is ignored because the pixel is good either way.
  if (y == height) readTrailer();
  return c;
}

// Decodes one row of MCUs into the line buffers.
GBool DCTStream::readMCURow() {
  Guchar data[64];
  // The last MCU may reach past width; bufWidth is rounded up to hold it. With width 20 and
  // 16-pixel MCUs, x1 takes 0 and 16 and the lines are 32 bytes long.
  for (int x1 = 0; x1 < width; x1 += mcuWidth) {
    // Checked before an MCU, not after one, so no restart marker is expected behind the last MCU:
    // 8 MCUs at an interval of 4 have a single marker, ahead of the fifth.
    if (restartInterval > 0 && restartCtr == 0) {
      int c = readMarker();
      if (c != restartMarker) {
        error(getPos(), "Bad DCT data: incorrect restart marker");
        return gFalse;
      }
      // Restart markers count from D0 to D7 and wrap, so a lost or repeated interval shows up as a
      // mismatch above.
      if (++restartMarker == 0xd8) restartMarker = 0xd0;
      restart();
    }

    for (int cc = 0; cc < numComps; ++cc) {
      DCTCompInfo *ci = &compInfo[cc];
      // The scan holds no blocks for such a component; decoding one would use up the bits of the
      // next component.
      if (!ci->inScan) continue;
      // area one block covers, and how often each sample is repeated
      int h = mcuWidth / ci->hSample, v = mcuHeight / ci->vSample;
      // For 2x2 luma with 1x1 chroma the MCU is 16x16. Luma has h = 8 and hSub = 1, giving four
      // blocks; chroma has h = 16 and hSub = 2, giving one block with each sample doubled both
      // ways.
      int hSub = h / 8, vSub = v / 8;
      // Blocks of a component are coded left to right, then top to bottom within the MCU, so the
      // loops must keep this nesting.
      for (int y2 = 0; y2 < mcuHeight; y2 += v) {
        for (int x2 = 0; x2 < mcuWidth; x2 += h) {
          if (!readDataUnit(&dcHuffTables[ci->dcHuffTable], &acHuffTables[ci->acHuffTable],
                            quantTables[ci->quantTable], &ci->prevDC, data))
            return gFalse;
          if (hSub == 1 && vSub == 1) {
            for (int y3 = 0; y3 < 8; ++y3)
              memcpy(&rowBuf[cc][y2 + y3][x1 + x2], &data[y3 * 8], 8);
          } else {
            for (int y3 = 0; y3 < 8; ++y3) {
              for (int y4 = 0; y4 < vSub; ++y4) {
                Guchar *p = &rowBuf[cc][y2 + y3 * vSub + y4][x1 + x2];
                for (int x3 = 0; x3 < 8; ++x3) {
                  for (int x4 = 0; x4 < hSub; ++x4)
                    *p++ = data[y3 * 8 + x3];
                }
              }
            }
          }
        }
      }
    }
    // Without restarts the counter just runs below zero, and the test at the top ignores it.
    --restartCtr;

    // Must wait until all components of this MCU are decoded and upsampled, since each output
    // pixel mixes three of them. The conversion is done in place.
    if (colorXform && (numComps == 3 || numComps == 4)) {
      for (int y2 = 0; y2 < mcuHeight; ++y2) {
        Guchar *p0 = &rowBuf[0][y2][x1];
        Guchar *p1 = &rowBuf[1][y2][x1];
        Guchar *p2 = &rowBuf[2][y2][x1];
        for (int x2 = 0; x2 < mcuWidth; ++x2) {
          long long pY = p0[x2], pCb = p1[x2] - 128, pCr = p2[x2] - 128;
          // 32768 is one half at this scale and rounds the shifted sums. Y = 100, Cb = 128, Cr =
          // 228 gives R = 240, G = 29 and B = 100.
          long long base = (pY << 16) + 32768;
          Guchar r = dctClip((base + dctCrToR * pCr) >> 16);
          Guchar g = dctClip((base + dctCbToG * pCb + dctCrToG * pCr) >> 16);
          Guchar b = dctClip((base + dctCbToB * pCb) >> 16);
          if (numComps == 3) {
            p0[x2] = r;
            p1[x2] = g;
            p2[x2] = b;
          } else {
            // Four-component data carries inverted colour, so the RGB result is turned into CMY.
            // The fourth component stays as decoded.
            p0[x2] = 255 - r;
            p1[x2] = 255 - g;
            p2[x2] = 255 - b;
          }
        }
      }
    }
  }
  return gTrue;
}

// One butterfly pass of the inverse DCT over 8 values spaced `step` apart.
// Rows keep 8 more bits of precision than columns; 64-bit arithmetic keeps
// corrupt coefficients from overflowing.
static inline void dctIdct1D(long long *p, int step, GBool rowPass) {
  // The factors are scaled by 4096, so a shift of 8 leaves row results 16 times too large. The
  // column shift of 12 keeps that scale, and readDataUnit removes it at the end.
  int shift = rowPass ? 8 : 12;
  long long round = 1LL << (shift - 1);
  long long s0 = (dctSqrt2 * p[0] + round) >> shift;
  long long s1 = (dctSqrt2 * p[4 * step] + round) >> shift;
  long long s2 = p[2 * step];
  long long s3 = p[6 * step];
  long long s4 = (dctSqrt1d2 * (p[step] - p[7 * step]) + round) >> shift;
  long long s7 = (dctSqrt1d2 * (p[step] + p[7 * step]) + round) >> shift;
  // These two inputs take no factor, so the row pass multiplies them by 16 to match the scale of
  // s4 and s7, with which they are combined below.
  long long s5 = rowPass ? p[3 * step] * 16 : p[3 * step];
  long long s6 = rowPass ? p[5 * step] * 16 : p[5 * step];

  long long t;
  // Both results need the old s0 and s1, hence the temporary. The same pattern recurs in the later
  // stages.
  t = (s0 - s1 + 1) >> 1;
  s0 = (s0 + s1 + 1) >> 1;
  s1 = t;
  t = (dctCos6 * s2 - dctSin6 * s3 + round) >> shift;
  s3 = (dctSin6 * s2 + dctCos6 * s3 + round) >> shift;
  s2 = t;
  t = (s4 - s6 + 1) >> 1;
  s4 = (s4 + s6 + 1) >> 1;
  s6 = t;
  t = (s7 + s5 + 1) >> 1;
  s5 = (s7 - s5 + 1) >> 1;
  s7 = t;

  t = (s0 - s3 + 1) >> 1;
  s0 = (s0 + s3 + 1) >> 1;
  s3 = t;
  t = (s1 - s2 + 1) >> 1;
  s1 = (s1 + s2 + 1) >> 1;
  s2 = t;
  long long a = (dctCos3 * s4 - dctSin3 * s7 + 2048) >> 12;
  long long b = (dctSin3 * s4 + dctCos3 * s7 + 2048) >> 12;
  long long c = (dctCos1 * s6 + dctSin1 * s5 + 2048) >> 12;
  long long d = (dctCos1 * s5 - dctSin1 * s6 + 2048) >> 12;

  // Outputs k and 7 - k share an even part and differ only in the sign of the odd part. The inputs
  // have all been read by now, so overwriting them is fine.
  p[0] = s0 + b;
  p[7 * step] = s0 - b;
  p[step] = s1 + c;
  p[6 * step] = s1 - c;
  p[2 * step] = s2 + d;
  p[5 * step] = s2 - d;
  p[3 * step] = s3 + a;
  p[4 * step] = s3 - a;
}

// Reads one 8x8 block's coefficients and turns them into samples.
GBool DCTStream::readDataUnit(DCTHuffTable *dcHuffTable, DCTHuffTable *acHuffTable,
                              Guchar quantTable[64], int *prevDC, Guchar data[64]) {
  long long coef[64];
  // Coefficients that the block skips or leaves out after its end code must read as zero.
  memset(coef, 0, sizeof(coef));

  // The DC symbol is the bit size of the difference from the same component's previous block; size
  // 0 means no change and has no bits after it.
  int s = readHuffSym(dcHuffTable);
  if (s == dctBad) return gFalse;
  int diff = 0;
  if (s > 0) {
    if (s > dctMaxAmpBits) {
      error(getPos(), "Bad Huffman code in DCT stream");
      return gFalse;
    }
    diff = readAmp(s);
    if (diff == dctBad) return gFalse;
  }
  int dc = *prevDC + diff;
  *prevDC = dc < -dctMaxDC ? -dctMaxDC : dc > dctMaxDC ? dctMaxDC : dc;
  // The predictor is kept before dequantization. With a previous value of 50, a difference of -3
  // and a factor of 16, it becomes 47 and the coefficient 752.
  coef[0] = (long long)*prevDC * quantTable[0];

  // i counts zig-zag positions; position 0 is the DC value handled above.
  for (int i = 1; i < 64;) {
    int run = 0, c;
    // up to three zero runs of 16 (ZRL) add up; a fourth counts as a symbol
    while ((c = readHuffSym(acHuffTable)) == 0xf0 && run < 0x30)
      run += 0x10;
    // Must come before the nibbles are taken apart, since the failure value would otherwise pass
    // for a run and a size.
    if (c == dctBad) return gFalse;
    if (c == 0x00) break;
    // The high nibble counts zeros to skip, the low one is the amplitude size. At i = 1, symbol
    // 0x23 skips two positions and puts a 3-bit amplitude at zig-zag position 3, natural index 16;
    // i then becomes 4.
    run += (c >> 4) & 0x0f;
    int amp = readAmp(c & 0x0f);
    if (amp == dctBad) return gFalse;
    i += run;
    // a run past the last coefficient ends the block
    if (i > 63) break;
    // readQuantTables stores its factors in natural order too, so the one index serves both
    // arrays.
    int j = dctZigZag[i++];
    coef[j] = (long long)amp * quantTable[j];
  }

  // Rows have to go first: only the row pass adds the factor of 16 that the column pass expects.
  for (int i = 0; i < 64; i += 8)
    dctIdct1D(&coef[i], 1, gTrue);
  for (int i = 0; i < 8; ++i)
    dctIdct1D(&coef[i], 8, gFalse);
  // Drops the factor of 16 with rounding and undoes the level shift. A lone DC coefficient of 80
  // is 453 after the rows and 161 after the columns; (161 + 8) >> 4 is 10, so each sample is 138.
  for (int i = 0; i < 64; ++i)
    data[i] = dctClip(((coef[i] + 8) >> 4) + 128);
  return gTrue;
}

// Lengthens the code bit by bit until it falls in the range of codes of that length. With two
// 2-bit codes and one 3-bit code, firstCode[3] is 4 and firstSym[3] is 2, so the bits 100 fail at
// length 2 and give sym[2] at length 3.
int DCTStream::readHuffSym(DCTHuffTable *table) {
  int code = 0;
  for (int codeBits = 1; codeBits <= 16; ++codeBits) {
    int bit = readBit();
    if (bit == EOF) return dctBad;
    code = (code << 1) | bit;
    // firstSym + numCodes never passes the symbols read (checked on reading)
    Gushort d = (Gushort)(code - table->firstCode[codeBits]);
    // A code below firstCode wraps to a large unsigned value, so this one comparison tests both
    // ends of the range.
    if (d < table->numCodes[codeBits]) return table->sym[table->firstSym[codeBits] + d];
  }
  error(getPos(), "Bad Huffman code in DCT stream");
  return dctBad;
}

// T.81 F.2.2.1: `size` bits, sign-extended.
int DCTStream::readAmp(int size) {
  // AC symbols such as 0x10 have size 0: they take no bits but still fill a position with zero.
  // The shift by size - 1 below needs at least 1.
  if (size == 0) return 0;
  int amp = 0;
  for (int i = 0; i < size; ++i) {
    int bit = readBit();
    if (bit == EOF) return dctBad;
    amp = (amp << 1) | bit;
  }
  // A leading 0 bit marks a negative value. For size 3, 101 stays 5, while 010 is 2, below 4, and
  // becomes 2 - 7 = -5.
  if (amp < (1 << (size - 1))) amp -= (1 << size) - 1;
  return amp;
}

// Hands out bits from the highest down and fetches a byte only when the last one is used up, so
// the stream below stays right behind the byte in use.
int DCTStream::readBit() {
  if (inputBits == 0) {
    int c = str->getChar();
    if (c == EOF) return EOF;
    // In entropy-coded data a byte FF is followed by a stuffed 00, which is dropped here while FF
    // itself is kept as data.
    if (c == 0xff) {
      int c2;
      do {
        c2 = str->getChar();
      } while (c2 == 0xff);
      // A marker, or the end of the input, ends the bits. The marker's code is consumed by then,
      // which is why readMCURow takes a due restart marker before it asks for more bits.
      if (c2 != 0x00) {
        error(getPos(), "Bad DCT data: missing 00 after ff");
        return EOF;
      }
    }
    inputBuf = c;
    inputBits = 8;
  }
  return (inputBuf >> --inputBits) & 1;
}

// Handles segments in whatever order they come until the scan header. A scan before any frame
// fails, as no component can match its IDs.
GBool DCTStream::readHeader() {
  width = height = 0;
  mcuWidth = mcuHeight = 0;
  numComps = 0;
  numQuantTables = 0;
  numDCHuffTables = numACHuffTables = 0;
  colorXform = 0;
  gotAdobeMarker = gFalse;
  restartInterval = 0;

  for (;;) {
    int c = readMarker();
    switch (c) {
    case 0xd8: // start of image
      break;
    case 0xc0: // baseline frame
      if (!readFrameInfo()) return gFalse;
      break;
    case 0xc4:
      if (!readHuffmanTables()) return gFalse;
      break;
    case 0xdb:
      if (!readQuantTables()) return gFalse;
      break;
    case 0xdd:
      if (!readRestartInterval()) return gFalse;
      break;
    case 0xee:
      if (!readAdobeMarker()) return gFalse;
      break;
    case 0xda: // start of scan
      if (!readScanInfo()) return gFalse;
      // Returns with the stream at the first entropy-coded byte. The MCU layout can be set up only
      // now, when frame and scan are both known.
      return startScan();
    case EOF:
      error(getPos(), "Bad DCT header");
      return gFalse;
    default:
      // Application and comment segments are skipped by their length, which includes its own two
      // bytes: a length of 16 leaves 14 to skip. Other codes, such as the progressive frame C2,
      // are refused.
      if (c >= 0xe0) {
        int n = read16();
        if (n == EOF || n < 2) {
          error(getPos(), "Bad DCT header");
          return gFalse;
        }
        for (n -= 2; n > 0 && str->getChar() != EOF; --n)
          ;
      } else {
        error(getPos(), "Unknown DCT marker <%02x>", c);
        return gFalse;
      }
      break;
    }
  }
}

// Frame header: size, components, sampling factors, quantization tables.
GBool DCTStream::readFrameInfo() {
  int length = read16();
  int prec = str->getChar();
  height = read16();
  width = read16();
  numComps = str->getChar();
  // All fields are read first and tested together. On failure the component count goes back to 0,
  // so that no loop over compInfo runs on an unchecked value.
  if (length == EOF || prec == EOF || height == EOF || width == EOF || numComps == EOF) {
    error(getPos(), "Bad DCT header");
    numComps = 0;
    return gFalse;
  }
  if (prec != 8) {
    error(getPos(), "Bad DCT precision %d", prec);
    numComps = 0;
    return gFalse;
  }
  // beyond what the tables hold, or nothing to deliver
  if (numComps < 1 || numComps > dctMaxComps || width < 1 || height < 1) {
    error(getPos(), "Bad DCT header");
    numComps = 0;
    return gFalse;
  }
  for (int i = 0; i < numComps; ++i) {
    int id = str->getChar();
    int sampling = str->getChar();
    int quant = str->getChar();
    // 0x21 means 2 horizontally and 1 vertically. EOF would give 15 for both, but is refused
    // below.
    int h = (sampling >> 4) & 0x0f, v = sampling & 0x0f;
    if (id == EOF || sampling == EOF || quant == EOF || h < 1 || h > dctMaxSampling || v < 1 ||
        v > dctMaxSampling || quant > 3) {
      error(getPos(), "Bad DCT header");
      numComps = 0;
      return gFalse;
    }
    compInfo[i].id = id;
    compInfo[i].inScan = gFalse;
    compInfo[i].hSample = h;
    compInfo[i].vSample = v;
    compInfo[i].quantTable = quant;
    compInfo[i].dcHuffTable = compInfo[i].acHuffTable = 0;
    compInfo[i].prevDC = 0;
  }
  return gTrue;
}

GBool DCTStream::readScanInfo() {
  int length = read16();
  int n = str->getChar();
  // Two bytes of length, one of count, two per component and three at the end: three components
  // need a length of 12.
  if (length == EOF || n == EOF || length != 2 * n + 6 || n < 1 || n > dctMaxComps) {
    error(getPos(), "Bad DCT scan info block");
    return gFalse;
  }
  // Only the components named below take part in the scan.
  for (int j = 0; j < numComps; ++j)
    compInfo[j].inScan = gFalse;
  for (int i = 0; i < n; ++i) {
    int id = str->getChar();
    int j;
    for (j = 0; j < numComps; ++j) {
      if (id == compInfo[j].id) break;
    }
    if (id == EOF || j == numComps) {
      error(getPos(), "Bad DCT component ID in scan info block");
      return gFalse;
    }
    int c = str->getChar();
    // High nibble for the DC table, low nibble for the AC table; there are four of each.
    if (c == EOF || (c >> 4) > 3 || (c & 0x0f) > 3) {
      error(getPos(), "Bad DCT scan info block");
      return gFalse;
    }
    compInfo[j].inScan = gTrue;
    compInfo[j].dcHuffTable = (c >> 4) & 0x0f;
    compInfo[j].acHuffTable = c & 0x0f;
  }
  // spectral selection and successive approximation: fixed in baseline data
  str->getChar();
  str->getChar();
  str->getChar();
  return gTrue;
}

// MCU geometry and line buffers for the scan that starts.
GBool DCTStream::startScan() {
  int minH = dctMaxSampling, minV = dctMaxSampling, maxH = 1, maxV = 1;
  for (int i = 0; i < numComps; ++i) {
    if (compInfo[i].hSample < minH) minH = compInfo[i].hSample;
    if (compInfo[i].vSample < minV) minV = compInfo[i].vSample;
    if (compInfo[i].hSample > maxH) maxH = compInfo[i].hSample;
    if (compInfo[i].vSample > maxV) maxV = compInfo[i].vSample;
  }
  int ratioH = maxH / minH, ratioV = maxV / minV;
  for (int i = 0; i < numComps; ++i) {
    // only whole ratios give blocks that tile an MCU
    DCTCompInfo *ci = &compInfo[i];
    if (ci->hSample % minH || ci->vSample % minV || ratioH % (ci->hSample / minH) ||
        ratioV % (ci->vSample / minV)) {
      error(getPos(), "Bad DCT header");
      return gFalse;
    }
    // Reduced factors count a component's blocks across and down the MCU. As they divide the
    // ratios, mcuWidth / hSample in readMCURow is a whole multiple of 8.
    ci->hSample /= minH;
    ci->vSample /= minV;
  }
  mcuWidth = 8 * ratioH;
  mcuHeight = 8 * ratioV;
  bufWidth = ((width + mcuWidth - 1) / mcuWidth) * mcuWidth;
  // The total is checked before anything is allocated, so a refused size leaves no buffers behind.
  if (gmulSize(gmulSize(bufWidth, mcuHeight), numComps) < 0) {
    error(getPos(), "Bad DCT header");
    return gFalse;
  }
  for (int i = 0; i < numComps; ++i) {
    for (int j = 0; j < mcuHeight; ++j) {
      rowBuf[i][j] = (Guchar *)gmalloc(bufWidth);
      memset(rowBuf[i][j], 0, bufWidth);
    }
  }
  // Recorded for freeBuffers, which must match this allocation even after a new header has changed
  // the other fields.
  numBufComps = numComps;
  numBufLines = mcuHeight;

  // Without an Adobe marker, component IDs 1, 2 and 3 are taken as YCbCr, as JFIF files number
  // them. With the marker, its own transform value stands.
  if (!gotAdobeMarker && numComps == 3 && compInfo[0].id == 1 && compInfo[1].id == 2 &&
      compInfo[2].id == 3)
    colorXform = 1;

  comp = x = y = 0;
  // Marks the line buffers as used up, so the first lookChar decodes a row.
  dy = mcuHeight;
  return gTrue;
}

GBool DCTStream::readQuantTables() {
  int length = read16();
  if (length == EOF) {
    error(getPos(), "Bad DCT quantization table");
    return gFalse;
  }
  // One segment may hold several tables, each an index byte and 64 factors. A length of 132 is two
  // tables: 130, 65, 0.
  for (length -= 2; length > 0; length -= 65) {
    int index = str->getChar();
    // The high nibble gives the precision; only tables of 8-bit factors (0) are accepted.
    if (index == EOF || (index & 0xf0) || (index & 0x0f) > 3) {
      error(getPos(), "Bad DCT quantization table");
      return gFalse;
    }
    for (int i = 0; i < 64; ++i) {
      int c = str->getChar();
      if (c == EOF) {
        error(getPos(), "Bad DCT quantization table");
        return gFalse;
      }
      // Factors arrive in zig-zag order and are stored in natural order, as readDataUnit looks
      // them up.
      quantTables[index][dctZigZag[i]] = (Guchar)c;
    }
    if (index == numQuantTables) numQuantTables = index + 1;
  }
  return gTrue;
}

GBool DCTStream::readHuffmanTables() {
  int length = read16();
  if (length == EOF) {
    error(getPos(), "Bad DCT Huffman table");
    return gFalse;
  }
  for (length -= 2; length > 0;) {
    int index = str->getChar();
    // High nibble 0 is a DC table and 1 an AC table; the low nibble picks one of four.
    if (index == EOF || (index & 0x0f) > 3 || (index >> 4) > 1) {
      error(getPos(), "Bad DCT Huffman table");
      return gFalse;
    }
    GBool ac = (index >> 4) == 1;
    index &= 0x0f;
    DCTHuffTable *tbl = ac ? &acHuffTables[index] : &dcHuffTables[index];
    int counts[17];
    int numSyms = 0;
    for (int i = 1; i <= 16; ++i) {
      counts[i] = str->getChar();
      if (counts[i] == EOF) {
        error(getPos(), "Bad DCT Huffman table");
        return gFalse;
      }
      numSyms += counts[i];
    }
    // the symbol array holds 256 entries
    if (numSyms > 256) {
      error(getPos(), "Bad DCT Huffman table");
      return gFalse;
    }
    // T.81 C.2: canonical codes, each length starting after the last code
    // of the previous one, shifted left
    int code = 0, sym = 0;
    // Counts of 0, 2 and 1 for lengths 1 to 3 give first codes 0, 0 and 4 and first symbols 0, 0
    // and 2.
    for (int i = 1; i <= 16; ++i) {
      tbl->firstSym[i] = (Gushort)sym;
      tbl->firstCode[i] = (Gushort)code;
      tbl->numCodes[i] = (Gushort)counts[i];
      sym += counts[i];
      code = (code + counts[i]) << 1;
    }
    for (int i = 0; i < numSyms; ++i) {
      int c = str->getChar();
      if (c == EOF) {
        error(getPos(), "Bad DCT Huffman table");
        return gFalse;
      }
      tbl->sym[i] = (Guchar)c;
    }
    if (ac) {
      if (index >= numACHuffTables) numACHuffTables = index + 1;
    } else {
      if (index >= numDCHuffTables) numDCHuffTables = index + 1;
    }
    // One index byte, 16 counts and the symbols; what remains is the next table of the segment.
    length -= 17 + numSyms;
  }
  return gTrue;
}

GBool DCTStream::readRestartInterval() {
  int length = read16();
  if (length != 4) {
    error(getPos(), "Bad DCT restart interval");
    return gFalse;
  }
  int n = read16();
  if (n == EOF) {
    error(getPos(), "Bad DCT restart interval");
    return gFalse;
  }
  // An interval of 0 turns restarts off.
  restartInterval = n;
  return gTrue;
}

// Adobe's segment holds 12 bytes; later writers append more (a length of
// 33 is common), which is skipped rather than refusing the image.
GBool DCTStream::readAdobeMarker() {
  int length = read16();
  if (length == EOF || length < 14) {
    error(getPos(), "Bad DCT Adobe APP14 marker");
    return gFalse;
  }
  int bytes[12];
  for (int i = 0; i < 12; ++i) {
    bytes[i] = str->getChar();
    if (bytes[i] == EOF) {
      error(getPos(), "Bad DCT Adobe APP14 marker");
      return gFalse;
    }
  }
  static const char adobe[] = "Adobe";
  for (int i = 0; i < 5; ++i) {
    if (bytes[i] != adobe[i]) {
      error(getPos(), "Bad DCT Adobe APP14 marker");
      return gFalse;
    }
  }
  // Length field and the bytes above make 14, so a length of 33 leaves 19 to skip.
  for (int i = 14; i < length; ++i) {
    if (str->getChar() == EOF) {
      error(getPos(), "Bad DCT Adobe APP14 marker");
      return gFalse;
    }
  }
  // The last of the 12 bytes is the colour transform: 0 leaves the samples as they are, and
  // readMCURow treats other values alike.
  colorXform = bytes[11];
  gotAdobeMarker = gTrue;
  return gTrue;
}

// The end-of-image marker follows the last entropy-coded byte at once.
// Anything else is left unread: behind inline image data the content stream
// goes on, and a search for the marker would swallow it.
GBool DCTStream::readTrailer() {
  int c = str->lookChar();
  if (c == 0xff) {
    // The first getChar returns the FF just peeked at; further ones are fill bytes before the
    // marker code.
    do {
      c = str->getChar();
    } while (c == 0xff);
  }
  if (c != 0xd9) {
    error(getPos(), "Bad DCT trailer");
    return gFalse;
  }
  return gTrue;
}

// Skips to the next marker and returns its code, or EOF. FF 00 is data, not a marker, and repeated
// FF is fill: 12 FF 00 FF FF D0 returns D0.
int DCTStream::readMarker() {
  int c;
  do {
    do {
      c = str->getChar();
    } while (c != 0xff && c != EOF);
    while (c == 0xff)
      c = str->getChar();
  } while (c == 0x00);
  return c;
}

// High byte first: 01 2C is 300. Values run from 0 to 65535, so EOF stays distinct.
int DCTStream::read16() {
  int c1 = str->getChar();
  if (c1 == EOF) return EOF;
  int c2 = str->getChar();
  if (c2 == EOF) return EOF;
  return (c1 << 8) | c2;
}

// The stream below puts its filters first, as the data passes through them first. If it has no
// PostScript form, neither does this one.
GString *DCTStream::getPSFilter(const char *indent) {
  GString *s = str->getPSFilter(indent);
  if (!s) return nullptr;
  s->append(indent)->append("<< >> /DCTDecode filter\n");
  return s;
}

// JPEG data is binary whatever the caller passes, so the stream below is asked with gTrue.
GBool DCTStream::isBinary(GBool) { return str->isBinary(gTrue); }
