// The small text and run-length filters: ASCIIHex, ASCII85 and RunLength
// decoders over the stream below them in a filter chain, and the matching
// encoders (ASCII85, RunLength, and a byte counter) for writing streams.
#include "stream/Stream.h"

#include <cstring>
#include "support/Error.h"
#include "support/GString.h"

// The decoders' PostScript text: the input's, then ours on a new line.
static GString *appendPSFilter(Stream *str, const char *indent, const char *filter) {
  GString *s = str->getPSFilter(indent);
  if (!s) return nullptr;
  s->append(indent)->append(filter);
  return s;
}

//------------------------------------------------------------------------
// ASCIIHexStream
//------------------------------------------------------------------------

ASCIIHexStream::ASCIIHexStream(Stream *strA) : FilterStream(strA), buf(EOF), eof(gFalse) {}

ASCIIHexStream::~ASCIIHexStream() { delete str; }

void ASCIIHexStream::reset() {
  str->reset();
  buf = EOF;
  eof = gFalse;
}

// PDF white space without NUL.
static inline GBool isHexSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static inline int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int ASCIIHexStream::lookChar() {
  if (buf != EOF) return buf;
  if (eof) return EOF;
  int c1, c2;
  do {
    c1 = str->getChar();
  } while (isHexSpace(c1));
  if (c1 == '>') {
    eof = gTrue;
    return EOF;
  }
  do {
    c2 = str->getChar();
  } while (isHexSpace(c2));
  if (c2 == '>') {
    eof = gTrue;
    c2 = '0';
  }
  int x = 0;
  int v = hexValue(c1);
  if (v >= 0) {
    x = v << 4;
  } else if (c1 == EOF) {
    eof = gTrue;
  } else {
    error(getPos(), "Illegal character <%02x> in ASCIIHex stream", c1);
  }
  v = hexValue(c2);
  if (v >= 0) {
    x += v;
  } else if (c2 == EOF) {
    eof = gTrue;
    x = 0;
  } else {
    error(getPos(), "Illegal character <%02x> in ASCIIHex stream", c2);
  }
  buf = x & 0xff;
  return buf;
}

GString *ASCIIHexStream::getPSFilter(const char *indent) {
  return appendPSFilter(str, indent, "/ASCIIHexDecode filter\n");
}

GBool ASCIIHexStream::isBinary(GBool) { return str->isBinary(gFalse); }

//------------------------------------------------------------------------
// ASCII85Stream
//------------------------------------------------------------------------

ASCII85Stream::ASCII85Stream(Stream *strA) : FilterStream(strA), index(0), n(0), eof(gFalse) {
  memset(c, 0, sizeof(c));
  memset(b, 0, sizeof(b));
}

ASCII85Stream::~ASCII85Stream() { delete str; }

void ASCII85Stream::reset() {
  str->reset();
  index = n = 0;
  eof = gFalse;
}

// Only line breaks are skipped inside ASCII85 data; other white space is
// taken as a digit.
static inline int getA85Char(Stream *str) {
  int ch;
  do {
    ch = str->getChar();
  } while (ch == '\n' || ch == '\r');
  return ch;
}

int ASCII85Stream::lookChar() {
  if (index < n) return b[index];
  if (eof) return EOF;
  index = 0;
  c[0] = getA85Char(str);
  if (c[0] == '~' || c[0] == EOF) {
    eof = gTrue;
    n = 0;
    return EOF;
  }
  if (c[0] == 'z') {
    b[0] = b[1] = b[2] = b[3] = 0;
    n = 4;
  } else {
    int k;
    for (k = 1; k < 5; ++k) {
      c[k] = getA85Char(str);
      if (c[k] == '~' || c[k] == EOF) break;
    }
    // A lone character before the end still gives its byte, whether it is
    // read with getChar or looked at first.
    n = k > 1 ? k - 1 : 1;
    if (k < 5) {
      for (; k < 5; ++k)
        c[k] = 'u';
      eof = gTrue;
    }
    // No character is validated: the arithmetic wraps at 32 bits.
    Guint t = 0;
    for (k = 0; k < 5; ++k)
      t = t * 85 + (Guint)(c[k] - 0x21);
    for (k = 3; k >= 0; --k) {
      b[k] = (int)(t & 0xff);
      t >>= 8;
    }
  }
  return b[index];
}

GString *ASCII85Stream::getPSFilter(const char *indent) {
  return appendPSFilter(str, indent, "/ASCII85Decode filter\n");
}

GBool ASCII85Stream::isBinary(GBool) { return str->isBinary(gFalse); }

//------------------------------------------------------------------------
// RunLengthStream
//------------------------------------------------------------------------

RunLengthStream::RunLengthStream(Stream *strA)
    : FilterStream(strA), bufPtr(buf), bufEnd(buf), eof(gFalse) {}

RunLengthStream::~RunLengthStream() { delete str; }

void RunLengthStream::reset() {
  str->reset();
  bufPtr = bufEnd = buf;
  eof = gFalse;
}

GBool RunLengthStream::fillBuf() {
  if (eof) return gFalse;
  int c = str->getChar();
  if (c == 0x80 || c == EOF) {
    eof = gTrue;
    return gFalse;
  }
  int n;
  if (c < 0x80) {
    n = c + 1;
    // A run cut short by the end of data is padded with 255 (EOF's low byte).
    for (int i = 0; i < n; ++i)
      buf[i] = (Guchar)(str->getChar() & 0xff);
  } else {
    n = 0x101 - c;
    int ch = str->getChar();
    memset(buf, ch & 0xff, n);
  }
  bufPtr = buf;
  bufEnd = buf + n;
  return gTrue;
}

GString *RunLengthStream::getPSFilter(const char *indent) {
  return appendPSFilter(str, indent, "/RunLengthDecode filter\n");
}

GBool RunLengthStream::isBinary(GBool) { return str->isBinary(gTrue); }

//------------------------------------------------------------------------
// FixedLengthEncoder
//------------------------------------------------------------------------

FixedLengthEncoder::FixedLengthEncoder(Stream *strA, int lengthA)
    : FilterStream(strA), length(lengthA), count(0) {}

// Encoders may sit on a stream owned elsewhere; only an encoder below is ours.
FixedLengthEncoder::~FixedLengthEncoder() {
  if (str->isEncoder()) delete str;
}

void FixedLengthEncoder::reset() {
  str->reset();
  count = 0;
}

int FixedLengthEncoder::getChar() {
  if (length >= 0 && count >= length) return EOF;
  ++count;
  return str->getChar();
}

int FixedLengthEncoder::lookChar() {
  if (length >= 0 && count >= length) return EOF;
  return str->lookChar();
}

//------------------------------------------------------------------------
// ASCII85Encoder
//------------------------------------------------------------------------

// Characters per output line before a line feed is inserted.
static const int a85LineLength = 65;

ASCII85Encoder::ASCII85Encoder(Stream *strA)
    : FilterStream(strA), bufPtr(buf), bufEnd(buf), lineLen(0), eof(gFalse) {}

ASCII85Encoder::~ASCII85Encoder() {
  if (str->isEncoder()) delete str;
}

void ASCII85Encoder::reset() {
  str->reset();
  bufPtr = bufEnd = buf;
  lineLen = 0;
  eof = gFalse;
}

GBool ASCII85Encoder::fillBuf() {
  if (eof) return gFalse;
  int in[4];
  int m = 0;
  while (m < 4) {
    int ch = str->getChar();
    if (ch == EOF) break;
    in[m++] = ch;
  }
  bufPtr = bufEnd = buf;
  if (m == 4 && !(in[0] | in[1] | in[2] | in[3])) {
    *bufEnd++ = 'z';
    ++lineLen;
  } else if (m > 0) {
    Guint t = 0;
    for (int i = 0; i < 4; ++i)
      t = (t << 8) | (Guint)(i < m ? in[i] : 0);
    char digits[5];
    for (int i = 4; i >= 0; --i) {
      digits[i] = (char)(t % 85 + 0x21);
      t /= 85;
    }
    // A final group of m bytes needs only its first m + 1 digits.
    for (int i = 0; i <= m; ++i)
      *bufEnd++ = digits[i];
    lineLen += m + 1;
  }
  if (lineLen >= a85LineLength) {
    *bufEnd++ = '\n';
    lineLen = 0;
  }
  if (m < 4) {
    *bufEnd++ = '~';
    *bufEnd++ = '>';
    eof = gTrue;
  }
  return bufPtr < bufEnd;
}

//------------------------------------------------------------------------
// RunLengthEncoder
//------------------------------------------------------------------------

RunLengthEncoder::RunLengthEncoder(Stream *strA)
    : FilterStream(strA), bufPtr(buf), bufEnd(buf), nextEnd(buf), eof(gFalse) {}

RunLengthEncoder::~RunLengthEncoder() {
  if (str->isEncoder()) delete str;
}

void RunLengthEncoder::reset() {
  str->reset();
  bufPtr = bufEnd = nextEnd = buf;
  eof = gFalse;
}

// buf[0] is the length byte, the run follows; input read past the run (at
// most two bytes) waits after it in [bufEnd, nextEnd).
GBool RunLengthEncoder::fillBuf() {
  if (eof) return gFalse;
  int n = (int)(nextEnd - bufEnd);
  memmove(buf + 1, bufEnd, n);
  while (n < 2) {
    int c = str->getChar();
    if (c == EOF) break;
    buf[1 + n++] = (Guchar)c;
  }
  bufPtr = buf;
  if (n == 0) {
    eof = gTrue;
    bufEnd = nextEnd = buf;
    return gFalse;
  }
  if (n == 1) {
    buf[0] = 0;
    bufEnd = nextEnd = buf + 2;
    return gTrue;
  }
  if (buf[1] == buf[2]) {
    int count = 2;
    bufEnd = nextEnd = buf + 2;
    while (count < 128) {
      int c = str->getChar();
      if (c == EOF) break;
      if (c != buf[1]) {
        buf[2] = (Guchar)c;
        nextEnd = buf + 3;
        break;
      }
      ++count;
    }
    buf[0] = (Guchar)(257 - count);
    return gTrue;
  }
  // Literal bytes up to the start of a repeat or 128 bytes.
  bufEnd = nextEnd = buf + 1 + n;
  while (n < 128) {
    int c = str->getChar();
    if (c == EOF) break;
    if (c == buf[n]) {
      // The last literal begins a repeat: hand it and c to the next run.
      buf[n + 1] = (Guchar)c;
      bufEnd = buf + n;
      nextEnd = buf + n + 2;
      --n;
      break;
    }
    buf[++n] = (Guchar)c;
    bufEnd = nextEnd = buf + 1 + n;
  }
  buf[0] = (Guchar)(n - 1);
  return gTrue;
}
