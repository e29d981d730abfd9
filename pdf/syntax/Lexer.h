// Tokenizer: turns the bytes of one stream, or of several streams read as
// one continuous input, into PDF tokens delivered as Objects. The parser
// owns it; the cross-reference reader, the document and the content
// interpreter build it over file windows and content streams.
#ifndef LEXER_H
#define LEXER_H

#include "syntax/Object.h"
#include "stream/Stream.h"

// Size of the token buffer: names and commands hold at most one byte less.
const int tokBufSize = 128;

class Lexer {
public:
  // Takes over the caller's reference to str, and resets it.
  Lexer(Stream *str);

  // A stream object (copied), or an array of streams or references to them
  // (used as it is: the caller keeps it alive until the lexer is deleted).
  Lexer(Object *obj);

  ~Lexer();

  // Next token.
  Object *getObj(Object *obj);

  // Bytes kept of one string token (literal or hex); the rest of a longer
  // one is read and dropped, with one message. Real strings are far
  // shorter; 2^31 bytes would not even fit the string's length.
  static constexpr int maxStringSize = 16 * 1024 * 1024;

  // Consume up to and including the next end of line (LF, CR or CR LF).
  void skipToNextLine();

  void skipChar() { getChar(); }

  // Ends the current stream: input goes on with the next one.
  void skipStream();
  // Index of the current stream among those read.
  int getStreamIndex() { return strPtr; }

  // Current stream, or null at end of input.
  Stream *getStream() { return curStr.isNone() ? nullptr : curStr.getStream(); }

  // Current stream's position, or -1 at end of input.
  FileOffset getPos() { return curStr.isNone() ? -1 : curStr.streamGetPos(); }

  void setPos(FileOffset pos) {
    if (!curStr.isNone()) curStr.streamSetPos(pos);
  }

  // Bytes this lexer may still read, shared with other lexers (null: no
  // bound). Input ends where the count reaches 0.
  void setByteBudget(long long *bytesLeft) { budget = bytesLeft; }
  // Bytes of the current stream read so far, by the lexer and by the readers
  // of getStream() that reported theirs through addStreamBytes().
  long long getStreamPos() { return streamPos; }
  void addStreamBytes(long long n);
  // Reads the current stream again from its start up to pos.
  void rewindStream(long long pos);

private:
  // Bytes of the current stream come straight from it (the per-byte path);
  // moving on to the next stream is out of line.
  // A stream's open run of decoded bytes is read in place, without a call.
  int getChar() {
    if (!cur || (budget && *budget <= 0)) return EOF;
    int c = cur->runPtr < cur->runEnd ? *cur->runPtr++ : cur->getChar();
    if (c == EOF) return nextStreamChar();
    ++streamPos;
    if (budget) --*budget;
    return c;
  }
  int lookChar() {
    if (!cur || (budget && *budget <= 0)) return EOF;
    return cur->runPtr < cur->runEnd ? *cur->runPtr : cur->lookChar();
  }
  // The next byte when it is a digit, taken; else -1 and nothing taken. One
  // look at the run serves both the test and the take.
  int takeDigit() {
    if (cur && cur->runPtr < cur->runEnd && (!budget || *budget > 0)) {
      int c = *cur->runPtr;
      if (c < '0' || c > '9') return -1;
      ++cur->runPtr;
      ++streamPos;
      if (budget) --*budget;
      return c;
    }
    int c = lookChar();
    if (c < '0' || c > '9') return -1;
    getChar();
    return c;
  }
  // The end of what the lexer may take of the open run without a call: the
  // run's end, or sooner where the byte budget runs out (cur->runPtr when
  // nothing is open). Token readers scan [cur->runPtr, runLimit()) in place
  // and count what they took with takeRun.
  const Guchar *runLimit() {
    if (!cur) return nullptr;
    const Guchar *e = cur->runEnd;
    if (budget && *budget < e - cur->runPtr) e = cur->runPtr + (*budget > 0 ? *budget : 0);
    return e;
  }
  const Guchar *runStart() { return cur ? cur->runPtr : nullptr; }
  void takeRun(const Guchar *p) {
    if (!cur) return;
    long long n = p - cur->runPtr;
    cur->runPtr += n;
    streamPos += n;
    if (budget) *budget -= n;
  }
  int nextStreamChar();
  void startStream();

  // One per token kind, each called once the token's first byte is read.
  // runEnd: runLimit() as the caller knows it, or null.
  Object *getNumber(int c, Object *obj, const Guchar *runEnd);
  Object *getLiteralString(Object *obj);
  Object *getName(Object *obj, const Guchar *runEnd);
  Object *getHexString(Object *obj);
  Object *getCommand(int c, Object *obj, const Guchar *runEnd);

  Array *streams;  // streams to read, in order
  int strPtr;      // index of the current stream in streams
  Object curStr;   // current stream, or none at end of input
  Stream *cur;     // its stream, or null
  GBool freeArray; // whether streams belongs to the lexer
  long long streamPos;
  long long *budget;
  char tokBuf[tokBufSize];
};

#endif
