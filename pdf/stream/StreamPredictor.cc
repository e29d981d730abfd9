// Row predictors and the image sample reader. StreamPredictor sits behind an
// LZW or Flate decoder and undoes the PNG or TIFF prediction of the rows it
// reads from that decoder; ImageStream unpacks rows of packed samples for
// devices that consume image data.
#include "stream/Stream.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include "support/gmem.h"

//------------------------------------------------------------------------
// StreamPredictor
//------------------------------------------------------------------------

StreamPredictor::StreamPredictor(Stream *strA, int predictorA, int widthA, int nCompsA, int nBitsA)
    : str(strA), predictor(predictorA), width(widthA), nComps(nCompsA), nBits(nBitsA), nVals(0),
      pixBytes(0), rowBytes(0), predLine(nullptr), predIdx(0), ok(gFalse) {
  // A row without data bytes would be decoded forever without reading input.
  if (width < 1 || nComps < 1 || nComps > maxComps || nBits < 1 || nBits > maxBits) return;
  nVals = gmulSize(width, nComps);
  int rowBits = gmulSize(nVals, nBits);
  if (nVals < 0 || rowBits < 0 || rowBits > INT_MAX - 7) return;
  pixBytes = (nComps * nBits + 7) / 8;
  int dataBytes = (rowBits + 7) / 8;
  if (dataBytes > maxRowBytes) return;
  rowBytes = pixBytes + dataBytes;
  predLine = (Guchar *)gmalloc(rowBytes);
  memset(predLine, 0, rowBytes);
  predIdx = rowBytes;
  ok = gTrue;
}

StreamPredictor::~StreamPredictor() { gfree(predLine); }

void StreamPredictor::reset() {
  if (!ok) return;
  memset(predLine, 0, rowBytes);
  predIdx = rowBytes;
}

GBool StreamPredictor::getNextLine() {
  if (!ok) return gFalse;

  // Every PNG-predicted row starts with a tag byte naming its algorithm,
  // whichever of 10-15 the parameters give (the number only says "PNG").
  int algo = predictor;
  if (predictor >= 10) {
    int tag = str->getRawChar();
    if (tag == EOF) return gFalse;
    algo = tag + 10;
  }

  // upLeft needs the row above at i - pixBytes, which this row has already
  // overwritten; keep the last pixBytes bytes of it here.
  Guchar upLeftBuf[(maxComps * maxBits + 7) / 8];
  memset(upLeftBuf, 0, pixBytes);

  int slot = 0;
  for (int i = pixBytes; i < rowBytes; ++i) {
    int c = str->getRawChar();
    if (c == EOF) {
      if (i == pixBytes && predictor < 10) return gFalse;
      break;
    }
    int left = predLine[i - pixBytes];
    int up = predLine[i];
    int upLeft = upLeftBuf[slot];
    upLeftBuf[slot] = (Guchar)up;
    if (++slot == pixBytes) slot = 0;
    switch (algo) {
    case 11: // PNG Sub
      c += left;
      break;
    case 12: // PNG Up
      c += up;
      break;
    case 13: // PNG Average
      c += (left + up) / 2;
      break;
    case 14: { // PNG Paeth
      int p = left + up - upLeft;
      int pa = abs(p - left), pb = abs(p - up), pc = abs(p - upLeft);
      if (pa <= pb && pa <= pc)
        c += left;
      else if (pb <= pc)
        c += up;
      else
        c += upLeft;
      break;
    }
    default: // PNG None, TIFF before its step, unknown algorithms
      break;
    }
    predLine[i] = (Guchar)c;
  }

  if (predictor == 2) undoTIFF();
  predIdx = pixBytes;
  return gTrue;
}

long long StreamPredictor::discard(long long n) {
  if (!ok) return 0;
  long long done = 0;
  for (;;) {
    long long take = rowBytes - predIdx;
    if (take > n - done) take = n - done;
    predIdx += (int)take;
    done += take;
    if (done >= n) return done;
    // The reads of getNextLine, without the arithmetic.
    if (predictor >= 10 && str->getRawChar() == EOF) return done;
    int dataBytes = rowBytes - pixBytes;
    if (str->discardRaw(dataBytes) == 0 && predictor < 10) return done;
    predIdx = pixBytes;
  }
}

// Reads the n-bit sample (n <= 16) at bit offset pos, most significant bit first.
static int getSample(const Guchar *p, long pos, int n) {
  const Guchar *q = p + (pos >> 3);
  int shift = (int)(pos & 7);
  int bits = 0, avail = 0;
  while (avail < shift + n) {
    bits = (bits << 8) | *q++;
    avail += 8;
  }
  return (bits >> (avail - shift - n)) & ((1 << n) - 1);
}

// TIFF 6.0 horizontal differencing: each sample adds the reconstructed
// sample nComps positions earlier, modulo 2^nBits.
void StreamPredictor::undoTIFF() {
  Guchar *row = predLine + pixBytes;
  int dataBytes = rowBytes - pixBytes;
  if (nBits == 8) {
    for (int i = nComps; i < dataBytes; ++i)
      row[i] = (Guchar)(row[i] + row[i - nComps]);
  } else if (nBits == 16) {
    // 16-bit samples are big-endian, as TIFF stores them in PDF.
    for (int i = 2 * nComps; i + 1 < dataBytes; i += 2) {
      int j = i - 2 * nComps;
      int s = ((row[i] << 8) | row[i + 1]) + ((row[j] << 8) | row[j + 1]);
      row[i] = (Guchar)(s >> 8);
      row[i + 1] = (Guchar)s;
    }
  } else {
    // Unpack, reconstruct and repack; the padding bits of the last byte become 0.
    int mask = (1 << nBits) - 1;
    int prev[maxComps];
    memset(prev, 0, sizeof(prev));
    int out = 0, outBits = 0, k = 0;
    long pos = 0;
    Guchar *dst = row;
    for (int i = 0; i < nVals; ++i) {
      int s = (getSample(row, pos, nBits) + prev[k]) & mask;
      pos += nBits;
      prev[k] = s;
      if (++k == nComps) k = 0;
      // The repacked sample never runs ahead of the unpacked one, so writing
      // in place is safe.
      out = (out << nBits) | s;
      outBits += nBits;
      while (outBits >= 8) {
        outBits -= 8;
        *dst++ = (Guchar)(out >> outBits);
      }
      out &= (1 << outBits) - 1;
    }
    if (outBits > 0) *dst = (Guchar)(out << (8 - outBits));
  }
}

//------------------------------------------------------------------------
// ImageStream
//------------------------------------------------------------------------

ImageStream::ImageStream(Stream *strA, int widthA, int nCompsA, int nBitsA)
    : str(strA), width(widthA), nComps(nCompsA), nBits(nBitsA), nVals(0), imgLine(nullptr),
      imgIdx(0) {
  // Samples are delivered in bytes, so components wider than 8 bits do not fit.
  if (width < 1 || nComps < 1 || nComps > StreamPredictor::maxComps || nBits < 1 || nBits > 8)
    return;
  nVals = gmulSize(width, nComps);
  if (nVals < 0 || nVals > maxLineVals) {
    nVals = 0;
    return;
  }
  int size = nVals;
  if (nBits == 1) size = (nVals + 7) & ~7; // whole bytes are unpacked
  imgLine = (Guchar *)gmalloc(size);
  memset(imgLine, 0, size);
  imgIdx = nVals;
}

ImageStream::~ImageStream() { gfree(imgLine); }

void ImageStream::reset() { str->reset(); }

GBool ImageStream::getPixel(Guchar *pix) {
  if (!imgLine) {
    if (nComps > 0) memset(pix, 0, nComps);
    return gTrue;
  }
  if (imgIdx >= nVals) {
    // End of data is not told apart: EOF unpacks as a byte of 255.
    if (nBits == 1) {
      for (int i = 0; i < nVals; i += 8) {
        int c = str->getChar() & 0xff;
        for (int j = 0; j < 8; ++j)
          imgLine[i + j] = (Guchar)((c >> (7 - j)) & 1);
      }
    } else if (nBits == 8) {
      for (int i = 0; i < nVals; ++i)
        imgLine[i] = (Guchar)(str->getChar() & 0xff);
    } else {
      int bitMask = (1 << nBits) - 1;
      Guint buf = 0;
      int bits = 0;
      for (int i = 0; i < nVals; ++i) {
        if (bits < nBits) {
          buf = (buf << 8) | (str->getChar() & 0xff);
          bits += 8;
        }
        imgLine[i] = (Guchar)((buf >> (bits - nBits)) & bitMask);
        bits -= nBits;
      }
    }
    imgIdx = 0;
  }
  for (int i = 0; i < nComps; ++i)
    pix[i] = imgLine[imgIdx++];
  return gTrue;
}

void ImageStream::skipLine() {
  if (!imgLine) return;
  int n = (int)(((long long)nVals * nBits + 7) / 8);
  for (int i = 0; i < n; ++i)
    str->getChar();
}
