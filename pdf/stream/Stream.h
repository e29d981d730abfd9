// Byte sources: the file window at the bottom of every chain, inline data
// embedded in another stream, and the decoders stacked on top of them as a
// stream dictionary's Filter entry asks. Every byte read from a PDF file
// comes through one of these.
// Object.h pulls in this header after defining Object; including it first
// keeps that order whichever header a file names first.
#include "syntax/Object.h"

#ifndef STREAM_H
#define STREAM_H

#include <cstdio>
#include <cstring>
#include "support/gtypes.h"

class BaseStream;
struct CCITTCode;

//------------------------------------------------------------------------

enum StreamKind {
  strFile,
  strASCIIHex,
  strASCII85,
  strLZW,
  strRunLength,
  strCCITTFax,
  strDCT,
  strFlate,
  strCrypt,
  strWeird // EOFStream and the encoders
};

// The bulk read of a stream with a buffer of its own: up to size bytes out of
// [ptr, end), refilled by refill() until it returns false.
template <typename Refill>
inline int copyBuffered(Guchar *&ptr, Guchar *&end, Guchar *dst, int size, Refill refill) {
  int n = 0;
  while (n < size) {
    if (ptr >= end && !refill()) break;
    int m = (int)(end - ptr);
    if (m > size - n) m = size - n;
    memcpy(dst + n, ptr, m);
    ptr += m;
    n += m;
  }
  return n;
}

//------------------------------------------------------------------------
// Stream (abstract, reference counted)
//------------------------------------------------------------------------

class Stream {
public:
  // A new stream has one reference.
  Stream();

  // Decoded bytes not yet delivered, for streams that keep them in a buffer
  // of their own: their getChar takes *runPtr++ while runPtr < runEnd, so a
  // reader on the per-byte path may take them from here directly, without a
  // call. Empty for other streams.
  Guchar *runPtr = nullptr;
  Guchar *runEnd = nullptr;

  virtual ~Stream();

  virtual StreamKind getKind() = 0;

  // Prepare to read from the first byte; decoders set up their state here.
  virtual void reset() = 0;

  // Next byte (0-255) or EOF, consumed / not consumed.
  virtual int getChar() = 0;
  virtual int lookChar() = 0;

  // Decoded byte before the predictor; only predictor-capable decoders serve it.
  virtual int getRawChar();
  // Drops up to n bytes before the predictor, as n getRawChar calls would;
  // returns how many were dropped.
  virtual int discardRaw(int n);

  // One line without its end-of-line; null at end of data.
  virtual char *getLine(char *buf, int size);

  // Up to size next bytes into dst, as that many getChar calls would give
  // them (same positions, same messages); fewer only at the end of the data.
  virtual int getBlock(Guchar *dst, int size);

  // Reads and drops up to n bytes, consuming the same input as getBlock
  // would; returns how many were dropped (fewer only at the end of the data).
  // Decoders with a row predictor drop whole rows below it, so the stream is
  // not to be read again without a reset().
  virtual long long discard(long long n);

  // File position of the next raw byte.
  virtual FileOffset getPos() = 0;
  virtual void setPos(FileOffset pos) = 0;

  // PostScript filter text that would decode this data, or null.
  virtual GString *getPSFilter(const char *indent);

  // Whether the encoded bytes at the bottom of the chain are binary.
  virtual GBool isBinary(GBool last = gTrue) = 0;

  virtual BaseStream *getBaseStream() = 0;

  // The stream dictionary held by the bottom of the chain, or null.
  virtual Dict *getDict() = 0;

  virtual GBool isEncoder() { return gFalse; }

  int incRef() { return ++ref; }
  int decRef() { return --ref; }

  // The decoder chain that dict's Filter/DecodeParms entries describe, built
  // over this stream; the caller owns the returned top in place of this one.
  Stream *addFilters(Object *dict);
  // Filters one stream may chain; each decoder holds up to some tens of KB,
  // and real files chain two or three. A longer chain is refused as an
  // unknown filter is: the stream yields nothing.
  static const int maxFilters = 32;

private:
  Stream *makeFilter(const char *name, Stream *str, Object *params);

  int ref; // reference count
};

//------------------------------------------------------------------------
// BaseStream (abstract): raw bytes and the stream dictionary
//------------------------------------------------------------------------

class BaseStream : public Stream {
public:
  // Takes over dictA's value (the caller must not free it).
  BaseStream(Object *dictA);
  ~BaseStream() override;

  // length < 0: to the end of the data.
  virtual Stream *makeSubStream(FileOffset start, FileOffset length, Object *dict) = 0;
  virtual FileOffset getStart() = 0;
  virtual void moveStart(FileOffset delta) = 0;

  BaseStream *getBaseStream() override { return this; }
  Dict *getDict() override { return dict.isDict() ? dict.getDict() : nullptr; }

private:
  Object dict;
};

//------------------------------------------------------------------------
// FilterStream (abstract): a decoder over an input stream
//------------------------------------------------------------------------

class FilterStream : public Stream {
public:
  FilterStream(Stream *strA);
  ~FilterStream() override;

  FileOffset getPos() override { return str->getPos(); }
  void setPos(FileOffset pos) override;
  BaseStream *getBaseStream() override { return str->getBaseStream(); }
  Dict *getDict() override { return str->getDict(); }

protected:
  Stream *str; // input; concrete decoders own it and delete it
};

//------------------------------------------------------------------------
// FileStream: a window of an open file shared by the whole document
//------------------------------------------------------------------------

// Bytes per refill of a file stream's buffer.
const int fileStreamBufSize = 4096;

// Recently read blocks of one file, shared by the streams over it: every
// object fetch opens a new stream at its offset, and without this each
// would read the file again. Reference counted by those streams.
class FileCache {
public:
  // Bytes per block, read at a multiple of it.
  static const int blockSize = 8192;
  // Blocks kept; the least recently used one is replaced.
  static const int maxBlocks = 32;

  // fdA is not owned. A new cache has one reference.
  FileCache(int fdA);
  ~FileCache();
  FileCache(const FileCache &) = delete;
  FileCache &operator=(const FileCache &) = delete;

  void incRef() { ++ref; }
  void decRef() {
    if (--ref == 0) delete this;
  }

  // Up to n bytes at file offset pos into dst; fewer at the end of the file.
  int read(FileOffset pos, Guchar *dst, int n);
  // Blocks read from the file so far (for tests and measurements).
  int getNumReads() { return numReads; }

private:
  struct Block {
    FileOffset index; // block number in the file; -1: unused
    int length;       // valid bytes, fewer than blockSize at the end of the file
    unsigned use;     // stamp of the last use
    Guchar *data;
  };
  Block *getBlock(FileOffset index);

  int fd;
  int ref;
  unsigned clock;
  int numReads;
  int last; // block of the last hit, tried first
  Block blocks[maxBlocks];
};

class FileStream : public BaseStream {
public:
  // length < 0: the window runs to the end of the file. f is not owned. A
  // file longer than maxFileOffset is read as if it ended there.
  FileStream(FILE *fA, FileOffset startA, FileOffset lengthA, Object *dictA);
  ~FileStream() override;
  FileStream(const FileStream &) = delete;
  FileStream &operator=(const FileStream &) = delete;

  Stream *makeSubStream(FileOffset startA, FileOffset lengthA, Object *dictA) override;
  StreamKind getKind() override { return strFile; }
  void reset() override;
  int getChar() override { return (runPtr >= runEnd && !fillBuf()) ? EOF : (*runPtr++ & 0xff); }
  int lookChar() override { return (runPtr >= runEnd && !fillBuf()) ? EOF : (*runPtr & 0xff); }
  FileOffset getPos() override { return bufPos + (runPtr - buf); }
  void setPos(FileOffset pos) override;
  GBool isBinary(GBool last = gTrue) override { return last; }
  FileOffset getStart() override { return start; }
  void moveStart(FileOffset delta) override;

  int getBlock(Guchar *dst, int size) override;
  // As Stream::getLine, a buffer at a time: the repair scan reads every
  // line of a file this way.
  char *getLine(char *line, int size) override;

private:
  // A window of the same file, sharing cacheA.
  FileStream(FILE *fA, FileCache *cacheA, FileOffset startA, FileOffset lengthA, Object *dictA);
  GBool fillBuf();

  FILE *f;
  int fd;           // f's descriptor, or -1 when it has none
  FileCache *cache; // over fd; null when there is none
  FileOffset start;
  FileOffset length;
  // fileStreamBufSize bytes, made at the first read: a page's images are
  // windows of the file that are mostly never read.
  Guchar *buf;
  FileOffset bufPos;  // file offset of buf[0]
  FileOffset savePos; // file position to restore on destruction, or -1
};

//------------------------------------------------------------------------
// EmbedStream: inline-image data read straight out of the content stream
//------------------------------------------------------------------------

class EmbedStream : public BaseStream {
public:
  // strA is not owned (null: no data); at most limitA bytes of it are read
  // (-1: no limit).
  EmbedStream(Stream *strA, Object *dictA, long long limitA = -1);
  ~EmbedStream() override;

  Stream *makeSubStream(FileOffset start, FileOffset length, Object *dictA) override;
  StreamKind getKind() override { return str ? str->getKind() : strWeird; }
  void reset() override {}
  int getChar() override;
  int lookChar() override { return !str || (limit >= 0 && nRead >= limit) ? EOF : str->lookChar(); }
  // As getChar a byte at a time, from one block read of the stream below.
  int getBlock(Guchar *dst, int size) override;
  FileOffset getPos() override { return str ? str->getPos() : -1; }
  void setPos(FileOffset pos) override;
  GBool isBinary(GBool last = gTrue) override { return last; }
  FileOffset getStart() override;
  void moveStart(FileOffset delta) override;

  // Bytes read so far, and whether the end of the data (or the limit) was met.
  long long getBytesRead() { return nRead; }
  GBool atEnd() { return hitEnd; }
  // Offset just past the first EI that has white space before it and white
  // space or the end after it, or -1: where the data ends when its
  // dictionary claims more than there is.
  long long getEIEnd() { return eiEnd; }

private:
  Stream *str;
  long long limit;
  long long nRead;
  long long eiEnd;
  int eiState; // 0 nothing, 1 white space, 2 and E, 3 and I
  GBool hitEnd;

  void scanForEI(int c) {
    GBool space = c == ' ' || (c >= 0x09 && c <= 0x0d);
    if (eiState == 3 && space)
      eiEnd = nRead - 1;
    else if (eiState == 1 && c == 'E')
      eiState = 2;
    else if (eiState == 2 && c == 'I')
      eiState = 3;
    else
      eiState = space ? 1 : 0;
  }
};

//------------------------------------------------------------------------
// BufferStream: a window of bytes held in memory (decoded object streams)
//------------------------------------------------------------------------

class BufferStream : public BaseStream {
public:
  // The window [startA, startA + lengthA) of buf, which is not owned and
  // must outlive the stream.
  BufferStream(const char *bufA, FileOffset startA, FileOffset lengthA, Object *dictA);
  ~BufferStream() override;

  Stream *makeSubStream(FileOffset startA, FileOffset lengthA, Object *dictA) override;
  StreamKind getKind() override { return strWeird; }
  void reset() override { pos = start; }
  int getChar() override { return pos < end ? (buf[pos++] & 0xff) : EOF; }
  int lookChar() override { return pos < end ? (buf[pos] & 0xff) : EOF; }
  FileOffset getPos() override { return pos; }
  void setPos(FileOffset posA) override;
  GBool isBinary(GBool last = gTrue) override { return last; }
  FileOffset getStart() override { return start; }
  void moveStart(FileOffset delta) override;

private:
  const char *buf;
  FileOffset start, end, pos;
};

//------------------------------------------------------------------------
// EOFStream: stands in for a filter that cannot be built; yields nothing
//------------------------------------------------------------------------

class EOFStream : public FilterStream {
public:
  EOFStream(Stream *strA);
  ~EOFStream() override;

  StreamKind getKind() override { return strWeird; }
  void reset() override {}
  int getChar() override { return EOF; }
  int lookChar() override { return EOF; }
  GString *getPSFilter(const char *) override { return nullptr; }
  GBool isBinary(GBool = gTrue) override { return gFalse; }
};

//========================================================================
// Decoders. Each family keeps its declarations in its own section below.
//========================================================================

//------------------------------------------------------------------------
// Predictors and image sample reader: StreamPredictor, ImageStream
//------------------------------------------------------------------------

// Undoes the PNG (10-15) or TIFF (2) prediction step on the output of an LZW
// or Flate decoder, row by row; it reads the decoder's getRawChar().
class StreamPredictor {
public:
  // strA (the owning decoder) is not owned.
  StreamPredictor(Stream *strA, int predictorA, int widthA, int nCompsA, int nBitsA);
  ~StreamPredictor();

  // False when the row parameters are out of range; such a predictor yields nothing.
  GBool isOk() { return ok; }

  // Forget the previous row, so that a second pass decodes like the first.
  void reset();

  int lookChar() { return (predIdx >= rowBytes && !getNextLine()) ? EOF : predLine[predIdx]; }
  int getChar() { return (predIdx >= rowBytes && !getNextLine()) ? EOF : predLine[predIdx++]; }
  // Drops up to n predicted bytes, reading the rows they lie in as getChar
  // would but without undoing the prediction (the row buffer is left stale
  // until reset()).
  long long discard(long long n);

  // PDF colour spaces have at most 32 components.
  static const int maxComps = 32;
  // The widest component PDF defines.
  static const int maxBits = 16;
  // Caps the row buffer that Columns x Colors x BitsPerComponent asks for.
  static const int maxRowBytes = 1 << 24;

private:
  GBool getNextLine();
  void undoTIFF();

  Stream *str;      // the decoder whose raw bytes are predicted
  int predictor;    // 2 TIFF, 10-15 PNG; others pass rows through
  int width;        // samples per row per component
  int nComps;       // components per pixel
  int nBits;        // bits per component
  int nVals;        // samples per row
  int pixBytes;     // bytes per pixel, at least 1
  int rowBytes;     // left margin of one pixel plus the row's bytes
  Guchar *predLine; // margin and current row (the row above while decoding)
  int predIdx;      // next byte of predLine to deliver
  GBool ok;
};

// Splits packed image samples into pixels, one sample per byte.
class ImageStream {
public:
  // strA is not owned.
  ImageStream(Stream *strA, int widthA, int nCompsA, int nBitsA);
  ~ImageStream();

  // False when the row parameters are out of range; getPixel then gives zeros.
  GBool isOk() { return imgLine != nullptr; }

  void reset();

  // The next pixel's nComps samples; always true.
  GBool getPixel(Guchar *pix);

  // Reads and discards one packed row.
  void skipLine();

  // Samples per row that a line buffer may hold.
  static const int maxLineVals = 1 << 24;

private:
  Stream *str;
  int width;
  int nComps;
  int nBits;
  int nVals;       // samples per row
  Guchar *imgLine; // one unpacked row
  int imgIdx;      // next sample of imgLine to deliver
};

//------------------------------------------------------------------------
// ASCIIHex, ASCII85 and RunLength decoders and the encoders
//------------------------------------------------------------------------

class ASCIIHexStream : public FilterStream {
public:
  ASCIIHexStream(Stream *strA);
  ~ASCIIHexStream() override;

  StreamKind getKind() override { return strASCIIHex; }
  void reset() override;
  int getChar() override {
    int c = lookChar();
    buf = EOF;
    return c;
  }
  int lookChar() override;
  GString *getPSFilter(const char *indent) override;
  GBool isBinary(GBool last = gTrue) override;

private:
  int buf;   // decoded byte waiting, or EOF
  GBool eof; // end marker or end of input seen
};

class ASCII85Stream : public FilterStream {
public:
  ASCII85Stream(Stream *strA);
  ~ASCII85Stream() override;

  StreamKind getKind() override { return strASCII85; }
  void reset() override;
  int getChar() override {
    int ch = lookChar();
    ++index;
    return ch;
  }
  int lookChar() override;
  GString *getPSFilter(const char *indent) override;
  GBool isBinary(GBool last = gTrue) override;

private:
  int c[5];  // characters of the current group
  int b[4];  // its decoded bytes, most significant first
  int index; // next byte of b to deliver
  int n;     // valid bytes in b
  GBool eof;
};

class RunLengthStream : public FilterStream {
public:
  RunLengthStream(Stream *strA);
  ~RunLengthStream() override;

  StreamKind getKind() override { return strRunLength; }
  void reset() override;
  int getChar() override { return (bufPtr >= bufEnd && !fillBuf()) ? EOF : (*bufPtr++ & 0xff); }
  int lookChar() override { return (bufPtr >= bufEnd && !fillBuf()) ? EOF : (*bufPtr & 0xff); }
  GString *getPSFilter(const char *indent) override;
  GBool isBinary(GBool last = gTrue) override;

private:
  GBool fillBuf();

  Guchar buf[128]; // the current run
  Guchar *bufPtr;
  Guchar *bufEnd;
  GBool eof;
};

// Passes at most length bytes of its input through (all when length < 0).
class FixedLengthEncoder : public FilterStream {
public:
  FixedLengthEncoder(Stream *strA, int lengthA);
  ~FixedLengthEncoder() override;

  StreamKind getKind() override { return strWeird; }
  void reset() override;
  int getChar() override;
  int lookChar() override;
  GString *getPSFilter(const char *) override { return nullptr; }
  GBool isBinary(GBool = gTrue) override { return gFalse; }
  GBool isEncoder() override { return gTrue; }

private:
  int length;
  int count;
};

class ASCII85Encoder : public FilterStream {
public:
  ASCII85Encoder(Stream *strA);
  ~ASCII85Encoder() override;

  StreamKind getKind() override { return strWeird; }
  void reset() override;
  int getChar() override { return (bufPtr >= bufEnd && !fillBuf()) ? EOF : (*bufPtr++ & 0xff); }
  int lookChar() override { return (bufPtr >= bufEnd && !fillBuf()) ? EOF : (*bufPtr & 0xff); }
  GString *getPSFilter(const char *) override { return nullptr; }
  GBool isBinary(GBool = gTrue) override { return gFalse; }
  GBool isEncoder() override { return gTrue; }

private:
  GBool fillBuf();

  char buf[8];
  char *bufPtr;
  char *bufEnd;
  int lineLen; // characters since the last line feed
  GBool eof;
};

class RunLengthEncoder : public FilterStream {
public:
  RunLengthEncoder(Stream *strA);
  ~RunLengthEncoder() override;

  StreamKind getKind() override { return strWeird; }
  void reset() override;
  int getChar() override { return (bufPtr >= bufEnd && !fillBuf()) ? EOF : (*bufPtr++ & 0xff); }
  int lookChar() override { return (bufPtr >= bufEnd && !fillBuf()) ? EOF : (*bufPtr & 0xff); }
  GString *getPSFilter(const char *) override { return nullptr; }
  GBool isBinary(GBool = gTrue) override { return gFalse; }
  GBool isEncoder() override { return gTrue; }

private:
  GBool fillBuf();

  Guchar buf[131]; // one run: length byte and up to 128 bytes, plus look-ahead
  Guchar *bufPtr;
  Guchar *bufEnd;
  Guchar *nextEnd; // end of the input bytes already read past the run
  GBool eof;
};

//------------------------------------------------------------------------
// LZW decoder
//------------------------------------------------------------------------

class LZWStream : public FilterStream {
public:
  LZWStream(Stream *strA, int predictor, int columns, int colors, int bits, int earlyA);
  ~LZWStream() override;

  StreamKind getKind() override { return strLZW; }
  void reset() override;
  int getChar() override { return pred ? pred->getChar() : LZWStream::getRawChar(); }
  int lookChar() override;
  long long discard(long long n) override { return pred ? pred->discard(n) : Stream::discard(n); }
  int getRawChar() override {
    return (seqIndex >= seqLength && !processNextCode()) ? EOF : seqBuf[seqIndex++];
  }
  GString *getPSFilter(const char *indent) override;
  GBool isBinary(GBool last = gTrue) override;

  // Table entries of a 12-bit code space.
  static const int tableSize = 4096;

private:
  GBool processNextCode();
  int getCode();
  int nextOutputCode();

  StreamPredictor *pred; // owned; null for predictor 1
  int early;             // EarlyChange

  // Reading the PDF codes.
  int inputBuf;   // input bits not yet used, newest byte lowest
  int inputBits;  // valid bits in inputBuf
  int inCodeBits; // current input code width, 9 to 12
  int nextCode;   // next table entry in PDF numbering
  GBool first;    // no code since the start or the last clear
  GBool eof;      // end code or end of input seen

  // Packing into the compress format: codes go in groups of 8, each group
  // at one width.
  int outCodeBits; // width of the current group
  int groupPos;    // position in the current group
  int spill;       // high bits of a code wider than its group, carried into the next

  // String table in the numbering of the compress format (one reserved code
  // fewer than PDF's).
  Gushort prefix[tableSize];
  Guchar suffix[tableSize];
  Gushort seqLen[tableSize];
  int freeEnt; // next entry to fill
  int oldCode; // previous code, or -1 after a clear
  int finChar; // first byte of the previous code's string

  Guchar seqBuf[tableSize + 1]; // the current code's string
  int seqIndex;                 // next byte of seqBuf to deliver
  int seqLength;                // bytes in seqBuf
};

//------------------------------------------------------------------------
// Flate decoder
//------------------------------------------------------------------------

// Huffman code table entry.
struct FlateCode {
  int len;  // code length in bits, 0 when the symbol has no code
  int code; // canonical code
  int val;  // symbol
};

// Decoding table: codes sorted by length, then code, plus a direct lookup on
// the next lookupBits input bits for the short codes.
struct FlateHuffmanTab {
  int start[17];    // start[n]: first code of length n in codes
  FlateCode *codes; // sorted codes
  Guint *lookup;    // symbol << 8 | length, or 0: no code of lookupBits or fewer bits
  int lookupBits;
};

// Length or distance table row.
struct FlateDecode {
  int bits;  // extra bits
  int first; // base value
};

// Bytes in the window, a power of two.
const int flateWindow = 32768;
const int flateMask = flateWindow - 1;

// Input bytes a Flate decoder reads ahead from a file window in one go.
const int flateInBufSize = 4096;

typedef unsigned long long FlateBits;

class FlateStream : public FilterStream {
public:
  FlateStream(Stream *strA, int predictor, int columns, int colors, int bits);
  ~FlateStream() override;

  // Bytes read ahead, into the block or the bit buffer, do not count as read
  // until the codes take their bits; when the input ran out, all of it did.
  FileOffset getPos() override {
    return str->getPos() - (input.end - input.ptr) - (input.failed ? 0 : codeSize >> 3);
  }

  // Cursor over the input read ahead; the decode loop works on a copy.
  struct Input {
    const Guchar *ptr;
    const Guchar *end;
    FlateStream *owner;
    GBool failed; // a read needed more bits than the input had
    int getByte() { return ptr < end ? *ptr++ : refill(); }
    // The next byte after reading more, or EOF.
    int refill();
  };

  StreamKind getKind() override { return strFlate; }
  void reset() override;
  // Bytes of the open run need no other test; with a predictor no run is open.
  int getChar() override { return runPtr < runEnd ? *runPtr++ : getCharSlow(); }
  int lookChar() override { return runPtr < runEnd ? *runPtr : lookCharSlow(); }
  int getRawChar() override { return runPtr < runEnd ? *runPtr++ : getRawCharSlow(); }
  int discardRaw(int n) override;
  // Copies straight out of the window.
  int getBlock(Guchar *dst, int size) override;
  long long discard(long long n) override { return pred ? pred->discard(n) : Stream::discard(n); }
  GString *getPSFilter(const char *) override { return nullptr; }
  // Fills in tab's codes (lengths given), start offsets and lookup.
  static void compHuffmanCodes(FlateHuffmanTab *tab, int n);
  GBool isBinary(GBool last = gTrue) override;

private:
  int getCharSlow();
  int lookCharSlow();
  int getRawCharSlow();
  void closeRun();
  void openRun();
  void readSome();
  void inflateCodes();
  GBool startBlock();
  void loadFixedCodes();
  GBool readDynamicCodes();
  int getHuffmanCodeWord(FlateHuffmanTab *tab);
  int getLongHuffmanCodeWord(FlateHuffmanTab *tab);
  int getCodeWord(int bits);
  int takeByte();
  void reportBadCode();
  void reportFailure();

  StreamPredictor *pred; // owned; null for predictor 1
  // Over a file window the input is read a block at a time; over any other
  // stream a byte at a time, as its position moves with what it decoded.
  FileStream *fileIn; // str when it is a file window, else null
  Input input;
  // The buffers and tables below live in one block made at the first
  // reset(): most streams of a page's images are made and never read.
  struct Buffers;
  Buffers *bufs;
  Guchar *inBuf;
  Guchar *buf; // flateWindow bytes: history and bytes not yet delivered
  int index;   // next byte to deliver (while no run is open)
  int remain;  // decoded bytes from index on not yet delivered (same)
  // The open run (runPtr, runEnd): the next undelivered bytes up to the
  // window's end, handed out by the inline readers; index and remain then
  // count from runEnd on.
  FlateBits codeBuf;   // input bits not yet used, first bit lowest
  int codeSize;        // valid bits in codeBuf
  FlateCode *allCodes; // 288 + 30
  FlateHuffmanTab litCodeTab;
  FlateHuffmanTab distCodeTab;
  GBool compressedBlock; // false: stored block
  int blockLen;          // bytes left in a stored block
  GBool endOfBlock;      // the next read starts a block
  GBool eof;             // final block started, or decoding failed

  // Decoding runs ahead of the reader within a block; a failure met on the
  // way is held until the reader has taken the bytes before it.
  GBool failPending;
  FileOffset failPos; // input position when decoding failed
  int badCode;        // the 15-bit code that matched nothing, or -1

  Guint *litLookup;
  Guint *distLookup;

  static const int codeLenCodeMap[19];
  static const FlateDecode lengthDecode[32];
  static const FlateDecode distDecode[32];
};

//------------------------------------------------------------------------
// CCITT fax decoder
//------------------------------------------------------------------------

class CCITTFaxStream : public FilterStream {
public:
  CCITTFaxStream(Stream *strA, int encodingA, GBool endOfLineA, GBool byteAlignA, int columnsA,
                 int rowsA, GBool endOfBlockA, GBool blackA);
  ~CCITTFaxStream() override;

  StreamKind getKind() override { return strCCITTFax; }
  void reset() override;
  int getChar() override {
    int c = lookChar();
    buf = EOF;
    return c;
  }
  int lookChar() override;
  GString *getPSFilter(const char *indent) override;
  GBool isBinary(GBool last = gTrue) override;

private:
  GBool decodeRow();
  GBool readRow2D(int *endPos);
  GBool readRow1D(int *endPos);
  void endRow();
  void skipEmptyRuns();
  void addChange(int pos, int *endPos);
  int readRun(GBool white);
  GBool skipEOL();
  GBool eolMayFollow();
  GBool onlyFillLeft();
  int getTwoDimCode();
  int getWhiteCode();
  int getBlackCode();
  int findCode(const CCITTCode *tab, int minN, int maxN, int lo, int hi, int *code);
  int lookBits(int n);
  void eatBits(int n) {
    inputBits -= n;
    if (padBits > inputBits) padBits = inputBits;
  }

  int encoding;     // K: < 0 Group 4, 0 one-dimensional, > 0 mixed with a tag bit per row
  GBool endOfLine;  // EndOfLine: EOLs are recognised either way; picks the aligned layout
  GBool byteAlign;  // EncodedByteAlign
  int columns;      // pixels per row
  int rows;         // Rows, 0 when not given
  GBool endOfBlock; // EndOfBlock
  GBool black;      // BlackIs1
  GBool eof;        // no rows after the current one
  GBool nextLine2D; // the next row is two-dimensional
  int row;          // rows decoded
  int inputBuf;     // bit reservoir, newest byte in the low bits
  int inputBits;    // bits held in inputBuf
  int padBits;      // low bits of inputBuf that stand in for input past its end
  int *refLine;     // changes of the previous row (columns + 3 entries)
  int b1;           // index in refLine
  int *codingLine;  // changes of the current row (columns + 2 entries)
  int a0;           // index in codingLine of the run being output
  int outputBits;   // pixels of the current run not yet output
  int buf;          // byte made by lookChar and not yet taken, or EOF
};

//------------------------------------------------------------------------
// DCT decoder
//------------------------------------------------------------------------

// One image component of a JPEG frame.
struct DCTCompInfo {
  int id;
  GBool inScan;         // named in the scan header
  int hSample, vSample; // sampling factors, relative to the smallest once the scan starts
  int quantTable;
  int dcHuffTable, acHuffTable;
  int prevDC; // DC predictor
};

// A canonical Huffman decoding table.
struct DCTHuffTable {
  Gushort firstSym[17];  // index in sym of the first code of each length
  Gushort firstCode[17]; // first code of each length
  Gushort numCodes[17];  // codes of each length
  Guchar sym[256];       // symbols in code order
};

// Components of a frame we decode; also the size of the tables below.
const int dctMaxComps = 4;
// Largest ratio of sampling factors: an MCU row then spans 32 lines.
const int dctMaxSampling = 4;

class DCTStream : public FilterStream {
public:
  DCTStream(Stream *strA);
  ~DCTStream() override;

  StreamKind getKind() override { return strDCT; }
  void reset() override;
  int getChar() override;
  int lookChar() override;
  GString *getPSFilter(const char *indent) override;
  GBool isBinary(GBool last = gTrue) override;
  Stream *getRawStream() { return str; }

private:
  void freeBuffers();
  void restart();
  GBool readMCURow();
  GBool readDataUnit(DCTHuffTable *dcHuffTable, DCTHuffTable *acHuffTable, Guchar quantTable[64],
                     int *prevDC, Guchar data[64]);
  int readHuffSym(DCTHuffTable *table);
  int readAmp(int size);
  int readBit();
  GBool readHeader();
  GBool readFrameInfo();
  GBool readScanInfo();
  GBool readQuantTables();
  GBool readHuffmanTables();
  GBool readRestartInterval();
  GBool readAdobeMarker();
  GBool readTrailer();
  GBool startScan();
  int readMarker();
  int read16();

  int width, height;       // image size in pixels
  int mcuWidth, mcuHeight; // size of a minimum coded unit in pixels
  int bufWidth;            // width rounded up to whole MCUs
  DCTCompInfo compInfo[dctMaxComps];
  int numComps;
  int colorXform; // apply the YCbCr transform
  GBool gotAdobeMarker;
  int restartInterval;       // MCUs per restart interval, 0 for none
  Guchar quantTables[4][64]; // natural order
  int numQuantTables;
  DCTHuffTable dcHuffTables[4];
  DCTHuffTable acHuffTables[4];
  int numDCHuffTables;
  int numACHuffTables;
  Guchar *rowBuf[dctMaxComps][8 * dctMaxSampling]; // one MCU row per component
  int numBufComps, numBufLines;                    // line buffers allocated
  int comp, x, y, dy;                              // output position
  int restartCtr;                                  // MCUs left before the next restart marker
  int restartMarker;                               // restart marker expected next
  int inputBuf;                                    // entropy-coded byte being consumed
  int inputBits;                                   // its unread bits
};

#endif
