// Fax decoder: bi-level image data compressed as ITU-T T.4 Group 3 (one- and
// two-dimensional) or T.6 Group 4, read from the stream below (usually the
// data of an inline image), delivered as packed rows of 1-bit pixels, most
// significant bit first, each row padded to a whole byte.
#include <cstdio>

#include "support/gmem.h"
#include "support/GString.h"
#include "support/Error.h"
#include "stream/Stream.h"
#include "stream/CCITTTables.h"

// Widest row decoded; wider Columns values are clipped to it. Far beyond any
// fax or scanner width, and it keeps the change arrays a few hundred KB.
static const int ccittMaxColumns = 1 << 16;

// A run longer than any row is cut here so that long strings of make-up
// codes cannot overflow the sum.
static const int ccittMaxRun = 1 << 24;

// Results of the code readers besides a run or mode number.
static const int ccittFail = -1;   // no code (reported) or end of data
static const int ccittEOL = -2;    // an EOL where a run code belongs (the tables' value)
static const int ccittNoCode = -3; // no code of the lengths tried

static const int modePass = 0;
static const int modeHoriz = 1;
static const int modeV0 = 2;
static const int modeVR1 = 3;
static const int modeVL1 = 4;
static const int modeVR2 = 5;
static const int modeVL2 = 6;
static const int modeVR3 = 7;
static const int modeVL3 = 8;

CCITTFaxStream::CCITTFaxStream(Stream *strA, int encodingA, GBool endOfLineA, GBool byteAlignA,
                               int columnsA, int rowsA, GBool endOfBlockA, GBool blackA)
    : FilterStream(strA) {
  encoding = encodingA;
  endOfLine = endOfLineA;
  byteAlign = byteAlignA;
  columns = columnsA < 1 ? 1 : columnsA > ccittMaxColumns ? ccittMaxColumns : columnsA;
  rows = rowsA;
  endOfBlock = endOfBlockA;
  black = blackA;
  refLine = (int *)gmalloc(gmulSize(columns + 3, (int)sizeof(int)));
  codingLine = (int *)gmalloc(gmulSize(columns + 2, (int)sizeof(int)));

  eof = gFalse;
  row = 0;
  nextLine2D = encoding < 0;
  inputBuf = 0;
  inputBits = 0;
  padBits = 0;
  codingLine[0] = 0;
  codingLine[1] = columns;
  refLine[0] = refLine[1] = refLine[2] = columns;
  a0 = 1;
  b1 = 1;
  outputBits = 0;
  buf = EOF;
}

CCITTFaxStream::~CCITTFaxStream() {
  delete str;
  gfree(refLine);
  gfree(codingLine);
}

void CCITTFaxStream::reset() {
  str->reset();
  eof = gFalse;
  row = 0;
  nextLine2D = encoding < 0;
  inputBuf = 0;
  inputBits = 0;
  padBits = 0;
  codingLine[0] = 0;
  codingLine[1] = columns;
  a0 = 1;
  outputBits = 0;
  buf = EOF;

  skipEOL();
  if (encoding > 0) {
    int bit = lookBits(1);
    if (bit != EOF) {
      nextLine2D = !bit;
      eatBits(1);
    }
  }
}

int CCITTFaxStream::lookChar() {
  if (buf != EOF) return buf;
  if (codingLine[a0] >= columns) {
    if (eof || !decodeRow()) return EOF;
  }

  int c = 0, bits = 8;
  while (bits > 0 && codingLine[a0] < columns) {
    int n = outputBits < bits ? outputBits : bits;
    c <<= n;
    if (!(a0 & 1)) c |= (1 << n) - 1;
    bits -= n;
    outputBits -= n;
    skipEmptyRuns();
  }
  c <<= bits;
  if (black) c ^= 0xff;
  buf = c & 0xff;
  return buf;
}

// Decodes the next row into codingLine and sets up its output; gFalse when
// the data has ended and there is no row to deliver.
GBool CCITTFaxStream::decodeRow() {
  int endPos = 0;
  GBool ok = nextLine2D ? readRow2D(&endPos) : readRow1D(&endPos);
  if (!ok) {
    eof = gTrue;
    codingLine[0] = columns;
    a0 = 0;
    return gFalse;
  }
  if (endPos != columns) error(getPos(), "CCITTFax row is wrong length (%d)", endPos);
  if (!eof) endRow();

  a0 = 0;
  outputBits = codingLine[1] - codingLine[0];
  skipEmptyRuns();
  ++row;
  return gTrue;
}

// Moves the output on to the next run of nonzero length, or to the row's end.
void CCITTFaxStream::skipEmptyRuns() {
  while (outputBits == 0 && codingLine[a0] < columns) {
    ++a0;
    if (codingLine[a0] < columns) outputBits = codingLine[a0 + 1] - codingLine[a0];
  }
}

// Records the start of the next run. Positions never go back or past the
// row's end, and the last slot of codingLine always ends the row, so corrupt
// data cannot write outside the array.
void CCITTFaxStream::addChange(int pos, int *endPos) {
  *endPos = pos;
  if (pos > columns) pos = columns;
  if (pos < codingLine[a0]) pos = codingLine[a0];
  if (a0 >= columns) pos = columns;
  codingLine[++a0] = pos;
}

GBool CCITTFaxStream::readRow1D(int *endPos) {
  a0 = 0;
  codingLine[0] = 0;
  while (codingLine[a0] < columns) {
    int run = readRun(!(a0 & 1));
    if (run < 0) {
      // an EOL in place of a run ends the row where it stands; the row end
      // then takes the EOL
      int at = codingLine[a0];
      if (run == ccittFail) {
        // reported already; not also a row of the wrong length
        eof = gTrue;
        if (a0 == 0) return gFalse;
        at = columns;
      }
      addChange(columns, endPos);
      *endPos = at;
      break;
    }
    addChange(codingLine[a0] + run, endPos);
  }
  return gTrue;
}

GBool CCITTFaxStream::readRow2D(int *endPos) {
  // reference line: the previous row's changes, closed by two row ends
  int i = 0;
  while (i <= columns && codingLine[i] < columns) {
    refLine[i] = codingLine[i];
    ++i;
  }
  refLine[i] = refLine[i + 1] = columns;

  b1 = 1;
  a0 = 0;
  codingLine[0] = 0;
  int pos = 0;
  while (codingLine[a0] < columns) {
    int mode = getTwoDimCode();
    switch (mode) {
    case modePass:
      if (refLine[b1] < columns) {
        pos = refLine[b1 + 1];
        b1 += 2;
      }
      break;
    case modeHoriz: {
      GBool white = !(a0 & 1);
      int run1 = readRun(white);
      int run2 = run1 < 0 ? run1 : readRun(!white);
      if (run2 < 0) {
        int at = pos;
        if (run2 == ccittFail) {
          eof = gTrue;
          at = columns;
        }
        addChange(columns, endPos);
        *endPos = at;
        break;
      }
      addChange(pos + run1, endPos);
      if (codingLine[a0] < columns) addChange(pos + run1 + run2, endPos);
      pos = codingLine[a0];
      while (refLine[b1] <= pos && refLine[b1] < columns)
        b1 += 2;
      break;
    }
    case modeV0:
    case modeVR1:
    case modeVR2:
    case modeVR3: {
      int d = mode == modeV0 ? 0 : mode == modeVR1 ? 1 : mode == modeVR2 ? 2 : 3;
      addChange(refLine[b1] + d, endPos);
      pos = codingLine[a0];
      if (refLine[b1] < columns) {
        ++b1;
        while (refLine[b1] <= pos && refLine[b1] < columns)
          b1 += 2;
      }
      break;
    }
    case modeVL1:
    case modeVL2:
    case modeVL3: {
      int d = mode == modeVL1 ? 1 : mode == modeVL2 ? 2 : 3;
      addChange(refLine[b1] - d, endPos);
      pos = codingLine[a0];
      if (b1 > 0) --b1;
      while (refLine[b1] <= pos && refLine[b1] < columns)
        b1 += 2;
      break;
    }
    default:
      // no mode code (reported by the reader) or end of data
      return gFalse;
    }
  }
  return gTrue;
}

// Byte alignment, the EOLs between rows and the end of the data.
void CCITTFaxStream::endRow() {
  if (byteAlign) {
    // Aligned Group 3 data comes in two layouts: the next EOL starts on a
    // byte boundary, or fill bits make the EOL end on one so that the row
    // data after it is aligned (TIFF's fill bit). Only the first needs the
    // rest of this byte dropped.
    int r = inputBits % 8;
    int n = r >= 4 ? r + 8 : r + 16;
    if (endOfLine && encoding >= 0 && eolMayFollow() && lookBits(n) == 1)
      eatBits(n - 12);
    else
      eatBits(r);
  }

  auto readTag = [this]() {
    int bit = lookBits(1);
    if (bit == EOF) {
      eof = gTrue;
    } else {
      nextLine2D = !bit;
      eatBits(1);
    }
  };

  if (!endOfBlock) {
    if (row + 1 == rows) {
      eof = gTrue;
      return;
    }
    skipEOL();
    if (encoding > 0) readTag();
    return;
  }

  if (skipEOL()) {
    if (encoding > 0) readTag();
    if (skipEOL()) {
      // a second EOL ends the data: Group 4's end of block, or the start of
      // Group 3's return to control, six EOLs in all
      if (encoding > 0) readTag();
      if (encoding >= 0) {
        for (int i = 0; i < 4; ++i) {
          if (!skipEOL()) {
            error(getPos(), "Bad RTC code in CCITTFax stream");
          } else if (encoding > 0) {
            readTag();
          }
        }
      }
      eof = gTrue;
    }
  } else if (onlyFillLeft()) {
    eof = gTrue;
  } else if (encoding > 0) {
    readTag();
  }
}

// Consumes an EOL if one comes next. T.4 lets any number of zero fill bits
// precede an EOL; twelve zeros cannot start any other code, so skipping them
// never loses data.
GBool CCITTFaxStream::skipEOL() {
  if (!eolMayFollow()) return gFalse;
  int code = lookBits(12);
  while (code == 0 && inputBits > padBits) {
    eatBits(1);
    code = lookBits(12);
  }
  if (code == 0x001) {
    eatBits(12);
    return gTrue;
  }
  return gFalse;
}

// Whether an EOL, perhaps after fill zeros, can start here, judged from the
// bits held and one byte peeked at: image data that ends without an EOL is
// then not read past.
GBool CCITTFaxStream::eolMayFollow() {
  int zeros = 0;
  for (int i = inputBits - 1; i >= padBits; --i) {
    if ((inputBuf >> i) & 1) return zeros >= 11;
    ++zeros;
  }
  if (zeros >= 11) return gTrue;
  int c = str->lookChar();
  if (c == EOF) return gFalse;
  for (int i = 7; i >= 0; --i) {
    if ((c >> i) & 1) return zeros >= 11;
    ++zeros;
  }
  return gTrue;
}

// Nothing but zero bits is left of the data.
GBool CCITTFaxStream::onlyFillLeft() {
  for (int i = inputBits - 1; i >= padBits; --i) {
    if ((inputBuf >> i) & 1) return gFalse;
  }
  return str->lookChar() == EOF;
}

// A run: make-up codes and the terminating code below 64 that ends them.
int CCITTFaxStream::readRun(GBool white) {
  int run = 0, code;
  do {
    code = white ? getWhiteCode() : getBlackCode();
    if (code < 0) return code;
    run += code;
    if (run > ccittMaxRun) run = ccittMaxRun;
  } while (code >= 64);
  return run;
}

// The code readers try code lengths from the shortest up and look at no
// more bits than the code has. Looking ahead a fixed 7, 12 or 13 bits finds
// the same codes (the tables are prefix-free) and reports the same bits,
// but may take bytes from behind the image data, where the content stream
// that holds an inline image goes on.
int CCITTFaxStream::getTwoDimCode() {
  int code = 0;
  int r = findCode(twoDimTab1, 1, 7, 0, 128, &code);
  if (r != ccittNoCode) return r;
  error(getPos(), "Bad two dim code (%04x) in CCITTFax stream", code);
  return ccittFail;
}

// An EOL met here is left in the input for the row end to take.
int CCITTFaxStream::getWhiteCode() {
  int code = 0;
  int r = findCode(whiteTab2, 1, 9, 0, 512, &code);
  if (r == ccittNoCode) r = findCode(whiteTab1, 11, 12, 0, 32, &code);
  if (r != ccittNoCode) return r;
  error(getPos(), "Bad white code (%04x) in CCITTFax stream", code);
  return ccittFail;
}

int CCITTFaxStream::getBlackCode() {
  int code = 0;
  int r = findCode(blackTab3, 2, 6, 0, 64, &code);
  if (r == ccittNoCode) r = findCode(blackTab2, 7, 12, 64, 256, &code);
  if (r == ccittNoCode) r = findCode(blackTab1, 10, 13, 0, 128, &code);
  if (r != ccittNoCode) return r;
  error(getPos(), "Bad black code (%04x) in CCITTFax stream", code);
  return ccittFail;
}

// Looks for a code of minN to maxN bits in tab, which holds the codes of
// maxN bits (shorter probes padded with zero bits) from lo up to hi. Returns
// its value with its bits eaten (an EOL stays in the input for the row end),
// ccittFail when the input has ended, or ccittNoCode; *code is the last probe.
int CCITTFaxStream::findCode(const CCITTCode *tab, int minN, int maxN, int lo, int hi, int *code) {
  for (int n = minN; n <= maxN; ++n) {
    int c = lookBits(n);
    if (c == EOF) return ccittFail;
    c <<= maxN - n;
    *code = c;
    if (c >= lo && c < hi) {
      const CCITTCode *p = &tab[c - lo];
      if (p->bits == n) {
        if (p->n != ccittEOL) eatBits(n);
        return p->n;
      }
    }
  }
  return ccittNoCode;
}

// The next n (<= 23) bits, or EOF when the input has ended and no bits are
// held; a partial code at the very end is completed with zero bits.
int CCITTFaxStream::lookBits(int n) {
  while (inputBits < n) {
    int c = str->getChar();
    if (c == EOF) {
      if (inputBits == 0) return EOF;
      padBits += 8;
      c = 0;
    }
    inputBuf = ((inputBuf & ((1 << inputBits) - 1)) << 8) | c;
    inputBits += 8;
  }
  return (inputBuf >> (inputBits - n)) & ((1 << n) - 1);
}

GString *CCITTFaxStream::getPSFilter(const char *indent) {
  GString *s = str->getPSFilter(indent);
  if (!s) return nullptr;
  char buf1[32];
  s->append(indent)->append("<< ");
  if (encoding != 0) {
    snprintf(buf1, sizeof(buf1), "/K %d ", encoding);
    s->append(buf1);
  }
  if (endOfLine) s->append("/EndOfLine true ");
  if (byteAlign) s->append("/EncodedByteAlign true ");
  snprintf(buf1, sizeof(buf1), "/Columns %d ", columns);
  s->append(buf1);
  if (rows != 0) {
    snprintf(buf1, sizeof(buf1), "/Rows %d ", rows);
    s->append(buf1);
  }
  if (!endOfBlock) s->append("/EndOfBlock false ");
  if (black) s->append("/BlackIs1 true ");
  s->append(">> /CCITTFaxDecode filter\n");
  return s;
}

GBool CCITTFaxStream::isBinary(GBool) { return str->isBinary(gTrue); }
