// Token rules of the PDF syntax: numbers, literal and hex strings, names,
// keywords and commands, with comments and white space between them.
#include "syntax/Lexer.h"

#include <string>

#include <climits>
#include "support/Error.h"

// Bytes that end a name or command: white space other than FF and VT, and
// the delimiters % ( ) / < > [ ] { }.
static const char endOfNameChars[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, 0, // 0x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 1x
    1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, // 2x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, // 3x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 4x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0, // 5x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 6x
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0  // 7x
};

static inline GBool isEndOfName(int c) { return c >= 0 && c < 128 && endOfNameChars[c]; }

static inline GBool isSpace(int c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); }

static inline GBool isDigit(int c) { return c >= '0' && c <= '9'; }

// Value of a hexadecimal digit, or -1.
static inline int hexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

Lexer::Lexer(Stream *str) {
  Object obj;
  streams = new Array();
  streams->add(obj.initStream(str));
  freeArray = gTrue;
  strPtr = 0;
  budget = nullptr;
  streamPos = 0;
  startStream();
}

Lexer::Lexer(Object *obj) {
  if (obj->isStream()) {
    Object obj2;
    streams = new Array();
    streams->add(obj->copy(&obj2));
    freeArray = gTrue;
  } else if (obj->isArray()) {
    streams = obj->getArray();
    freeArray = gFalse;
  } else {
    // nothing to read: at end of input at once
    streams = new Array();
    freeArray = gTrue;
  }
  strPtr = 0;
  budget = nullptr;
  streamPos = 0;
  startStream();
}

Lexer::~Lexer() {
  if (!curStr.isNone()) curStr.free();
  if (freeArray) delete streams;
}

// Makes the first stream from strPtr on current and resets it. Elements that
// do not resolve to a stream are passed over: there is nothing to read in them.
void Lexer::startStream() {
  cur = nullptr;
  while (strPtr < streams->getLength()) {
    streams->get(strPtr, &curStr);
    if (curStr.isStream()) {
      curStr.streamReset();
      cur = curStr.getStream();
      streamPos = 0;
      return;
    }
    curStr.free();
    ++strPtr;
  }
}

// The current stream has just ended: the first byte of the streams after it.
int Lexer::nextStreamChar() {
  do {
    curStr.free();
    ++strPtr;
    startStream();
    if (curStr.isNone()) return EOF;
    int c = curStr.streamGetChar();
    if (c != EOF) {
      ++streamPos;
      if (budget) --*budget;
      return c;
    }
  } while (1);
}

void Lexer::skipStream() {
  if (curStr.isNone()) return;
  curStr.free();
  ++strPtr;
  startStream();
}

void Lexer::addStreamBytes(long long n) {
  streamPos += n;
  if (budget) *budget = *budget > n ? *budget - n : 0;
}

void Lexer::rewindStream(long long pos) {
  if (curStr.isNone()) return;
  curStr.streamReset();
  streamPos = 0;
  while (streamPos < pos && (!budget || *budget > 0) && curStr.streamGetChar() != EOF) {
    ++streamPos;
    if (budget) --*budget;
  }
}

// Moves n bytes of the token buffer into big, up to Lexer::maxStringSize;
// the bytes past it are dropped, reported once per token.
static void spillToken(std::string &big, const char *buf, int n, GBool *cut, FileOffset pos) {
  size_t room = (size_t)Lexer::maxStringSize - big.size();
  if ((size_t)n > room) {
    if (!*cut) error(pos, "String longer than %d bytes; the rest is dropped", Lexer::maxStringSize);
    *cut = gTrue;
    n = (int)room;
  }
  big.append(buf, n);
}

// The string token of the bytes collected so far in big and the n bytes
// still in buf.
static GString *makeString(std::string &big, const char *buf, int n, GBool *cut, FileOffset pos) {
  if (big.empty()) return new GString(buf, n);
  spillToken(big, buf, n, cut, pos);
  return new GString(big.data(), (int)big.size());
}

Object *Lexer::getObj(Object *obj) {
  int c;

  // white space and comments: the open run in place, then a byte at a time
  // where it ends
  GBool comment = gFalse;
  // The end of the open run under the budget when the token's first byte
  // came from it: taking bytes moves the run's start and the budget alike,
  // so it holds for the rest of the token.
  const Guchar *runEnd = nullptr;
  while (1) {
    const Guchar *p = runStart(), *e = runLimit();
    for (; p < e; ++p) {
      int b = *p;
      if (comment) {
        if (b == '\r' || b == '\n') comment = gFalse;
      } else if (b == '%') {
        comment = gTrue;
      } else if (!isSpace(b)) {
        break;
      }
    }
    if (p < e) {
      c = *p;
      takeRun(p + 1);
      runEnd = e;
      break;
    }
    takeRun(p);
    if ((c = getChar()) == EOF) return obj->initEOF();
    if (comment) {
      if (c == '\r' || c == '\n') comment = gFalse;
    } else if (c == '%') {
      comment = gTrue;
    } else if (!isSpace(c)) {
      break;
    }
  }

  switch (c) {
  case '0':
  case '1':
  case '2':
  case '3':
  case '4':
  case '5':
  case '6':
  case '7':
  case '8':
  case '9':
  case '-':
  case '.':
    return getNumber(c, obj, runEnd);
  case '(':
    return getLiteralString(obj);
  case '/':
    return getName(obj, runEnd);
  // array punctuation
  case '[':
  case ']':
    tokBuf[0] = (char)c;
    tokBuf[1] = '\0';
    return obj->initCmd(tokBuf);
  // hex string or dict punctuation
  case '<':
    if (lookChar() == '<') {
      getChar();
      return obj->initCmd("<<");
    }
    return getHexString(obj);
  // dict punctuation
  case '>':
    if (lookChar() == '>') {
      getChar();
      return obj->initCmd(">>");
    }
    error(getPos(), "Illegal character '>'");
    return obj->initError();
  case ')':
  case '{':
  case '}':
    error(getPos(), "Illegal character '%c'", c);
    return obj->initError();
  default:
    return getCommand(c, obj, runEnd);
  }
}

// The token readers are inline: getObj is their only caller, and calls to
// them out of line made lexing 6 % slower (instructions counted by callgrind).
// Numbers and operators, most tokens, are forced: the compiler kept them as
// calls once they read the run in place.

namespace {

// The value of a number token as its bytes come in. Digits beyond 32 bits go
// on in a double: such a token becomes a real with the value of its digits
// instead of wrapping around.
struct NumberValue {
  GBool neg = gFalse;
  GBool big = gFalse;
  long long xi = 0;
  double xf = 0;
  double scale = 0.1;

  // c: the first byte, a digit, '-' or '.'.
  explicit NumberValue(int c) {
    if (c == '-')
      neg = gTrue;
    else if (c != '.')
      xi = c - '0';
  }
  void addDigit(int d) {
    if (big) {
      xf = xf * 10 + (d - '0');
    } else {
      xi = xi * 10 + (d - '0');
      if (xi > (long long)INT_MAX + 1) {
        big = gTrue;
        xf = (double)xi;
      }
    }
  }
  void startFraction() {
    if (!big) xf = (double)xi;
  }
  void addFraction(int d) {
    xf += scale * (d - '0');
    scale *= 0.1;
  }
  Object *integer(Object *obj) {
    if (!big && (xi <= INT_MAX || (neg && xi == (long long)INT_MAX + 1)))
      return obj->initInt(neg ? (int)-xi : (int)xi);
    if (!big) xf = (double)xi;
    return obj->initReal(neg ? -xf : xf);
  }
  Object *real(Object *obj) { return obj->initReal(neg ? -xf : xf); }
};

} // namespace

// A number whose first byte c (a digit, '-' or '.') is already read.
__attribute__((always_inline)) inline Object *Lexer::getNumber(int c, Object *obj,
                                                               const Guchar *runEnd) {
  // Nearly always the token ends inside the open run: read it there and
  // take it at once. Where the run ends first, nothing is taken yet and the
  // token is read again byte by byte.
  {
    const Guchar *p = runStart(), *e = runEnd ? runEnd : runLimit();
    NumberValue v(c);
    GBool fraction = c == '.';
    if (!fraction) {
      while (p < e && isDigit(*p))
        v.addDigit(*p++);
      if (p < e && *p != '.') {
        takeRun(p);
        return v.integer(obj);
      }
      if (p < e) {
        ++p;
        fraction = gTrue;
      }
    }
    if (fraction) {
      v.startFraction();
      while (p < e && isDigit(*p))
        v.addFraction(*p++);
      if (p < e) {
        takeRun(p);
        return v.real(obj);
      }
    }
  }
  NumberValue v(c);
  if (c != '.') {
    for (int d; (d = takeDigit()) >= 0;)
      v.addDigit(d);
    if (lookChar() != '.') return v.integer(obj);
    getChar();
  }
  v.startFraction();
  for (int d; (d = takeDigit()) >= 0;)
    v.addFraction(d);
  return v.real(obj);
}

// A literal string after its '('.
inline Object *Lexer::getLiteralString(Object *obj) {
  // Long strings collect in an amortised buffer: growing the GString by
  // 128-byte chunks would copy the whole string every other chunk.
  std::string big;
  GBool cut = gFalse;
  int n = 0;
  int numParen = 1;
  GBool done = gFalse;
  while (!done) {
    int c = getChar();
    switch (c) {
    case EOF:
      error(getPos(), "Unterminated string");
      done = gTrue;
      continue;
    case '(':
      ++numParen;
      break;
    case ')':
      if (--numParen == 0) {
        done = gTrue;
        continue;
      }
      break;
    case '\\':
      switch (c = getChar()) {
      case 'n':
        c = '\n';
        break;
      case 'r':
        c = '\r';
        break;
      case 't':
        c = '\t';
        break;
      case 'b':
        c = '\b';
        break;
      case 'f':
        c = '\f';
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        int x = c - '0';
        for (int i = 0; i < 2; ++i) {
          c = lookChar();
          if (c < '0' || c > '7') break;
          getChar();
          x = (x << 3) + (c - '0');
        }
        c = x & 0xff;
        break;
      }
      case '\r':
        if (lookChar() == '\n') getChar();
        continue;
      case '\n':
        continue;
      case EOF:
        error(getPos(), "Unterminated string");
        done = gTrue;
        continue;
      default:
        break;
      }
      break;
    default:
      break;
    }
    if (n == tokBufSize) {
      spillToken(big, tokBuf, n, &cut, getPos());
      n = 0;
    }
    tokBuf[n++] = (char)c;
  }
  return obj->initString(makeString(big, tokBuf, n, &cut, getPos()));
}

// A name after its '/', with #xx escapes decoded.
inline Object *Lexer::getName(Object *obj, const Guchar *runEnd) {
  int n = 0;
  int c;
  // Plain bytes of the open run in place; escapes, the end of the run and
  // the length limit byte by byte below.
  const Guchar *p = runStart(), *e = runEnd ? runEnd : runLimit();
  if (e - p > tokBufSize - 1) e = p + (tokBufSize - 1);
  for (; p < e && *p != '#' && !isEndOfName(*p); ++p)
    tokBuf[n++] = (char)*p;
  takeRun(p);
  while ((c = lookChar()) != EOF && !isEndOfName(c)) {
    getChar();
    if (c == '#') {
      int c2 = hexValue(lookChar());
      if (c2 >= 0) {
        getChar();
        int c3 = hexValue(getChar());
        if (c3 >= 0) {
          c = (c2 << 4) + c3;
        } else {
          error(getPos(), "Illegal digit in hex char in name");
          c = c2 << 4;
        }
      }
    }
    if (n == tokBufSize - 1) {
      error(getPos(), "Name token too long");
      break;
    }
    tokBuf[n++] = (char)c;
  }
  tokBuf[n] = '\0';
  return obj->initName(tokBuf);
}

// A hex string after its '<'; an odd last digit is followed by a 0.
inline Object *Lexer::getHexString(Object *obj) {
  std::string big;
  GBool cut = gFalse;
  int n = 0;
  int hi = -1; // pending high nibble
  while (1) {
    int c = getChar();
    if (c == '>') break;
    if (c == EOF) {
      error(getPos(), "Unterminated hex string");
      break;
    }
    if (isSpace(c)) continue;
    int x = hexValue(c);
    if (x < 0) {
      error(getPos(), "Illegal character <%02x> in hex string", c);
      x = 0;
    }
    if (hi < 0) {
      hi = x;
      continue;
    }
    if (n == tokBufSize) {
      spillToken(big, tokBuf, n, &cut, getPos());
      n = 0;
    }
    tokBuf[n++] = (char)((hi << 4) + x);
    hi = -1;
  }
  if (hi >= 0) {
    if (n == tokBufSize) {
      spillToken(big, tokBuf, n, &cut, getPos());
      n = 0;
    }
    tokBuf[n++] = (char)(hi << 4);
  }
  GString *s = makeString(big, tokBuf, n, &cut, getPos());
  return obj->initString(s);
}

// A command or keyword whose first byte c is already read.
__attribute__((always_inline)) inline Object *Lexer::getCommand(int c, Object *obj,
                                                                const Guchar *runEnd) {
  int n = 0;
  tokBuf[n++] = (char)c;
  const Guchar *p = runStart(), *e = runEnd ? runEnd : runLimit();
  if (e - p > tokBufSize - 1 - n) e = p + (tokBufSize - 1 - n);
  for (; p < e && !isEndOfName(*p); ++p)
    tokBuf[n++] = (char)*p;
  takeRun(p);
  while ((c = lookChar()) != EOF && !isEndOfName(c)) {
    getChar();
    if (n == tokBufSize - 1) {
      error(getPos(), "Command token too long");
      break;
    }
    tokBuf[n++] = (char)c;
  }
  tokBuf[n] = '\0';
  // The first byte rules out most commands before any compare.
  if (tokBuf[0] == 't' && !strcmp(tokBuf, "true")) return obj->initBool(gTrue);
  if (tokBuf[0] == 'f' && !strcmp(tokBuf, "false")) return obj->initBool(gFalse);
  if (tokBuf[0] == 'n' && !strcmp(tokBuf, "null")) return obj->initNull();
  return obj->initCmd(tokBuf);
}

void Lexer::skipToNextLine() {
  while (1) {
    int c = getChar();
    if (c == EOF || c == '\n') return;
    if (c == '\r') {
      if (lookChar() == '\n') getChar();
      return;
    }
  }
}
