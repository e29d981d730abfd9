// The stream framework: the shared line reader, the file window with its
// read buffer, inline data, the empty filter, and the chain of
// decoders built from a stream dictionary.
#include "stream/Stream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include "support/Error.h"

//------------------------------------------------------------------------
// Stream
//------------------------------------------------------------------------

Stream::Stream() : ref(1) {}

Stream::~Stream() {}

// Returning EOF makes the base discardRaw drop nothing and return 0 on a stream that has no
// predictor support.
int Stream::getRawChar() {
  error(-1, "Internal: called getRawChar() on non-predictor stream");
  return EOF;
}

int Stream::discardRaw(int n) {
  int done = 0;
  while (done < n && getRawChar() != EOF)
    ++done;
  return done;
}

// The size test comes before getChar, so once dst is full no further byte is consumed from the
// stream.
int Stream::getBlock(Guchar *dst, int size) {
  int n = 0;
  int c;
  while (n < size && (c = getChar()) != EOF)
    dst[n++] = (Guchar)c;
  return n;
}

// Works through getBlock in chunks of up to 4096 bytes, so an override of getBlock serves this
// too. Discarding 10000 bytes asks for 4096, 4096 and 1808; a chunk that comes back short means
// the data has ended.
long long Stream::discard(long long n) {
  Guchar buf[4096];
  long long done = 0;
  while (done < n) {
    int want = n - done < (long long)sizeof(buf) ? (int)(n - done) : (int)sizeof(buf);
    int got = getBlock(buf, want);
    done += got;
    if (got < want) break;
  }
  return done;
}

// Stores at most size - 1 characters plus the terminator. A longer line is continued by the next
// call: with size 6, "hello" and its line feed give "hello", then an empty line. An empty line
// gives an empty string, so null is left to mean the end of the data (or a size below 1).
char *Stream::getLine(char *buf, int size) {
  if (size < 1 || lookChar() == EOF) return nullptr;
  int i = 0;
  while (i < size - 1) {
    int c = getChar();
    if (c == EOF || c == '\n') break;
    if (c == '\r') {
      // Peeks before consuming, so that a lone CR does not swallow the first byte of the next
      // line.
      if (lookChar() == '\n') getChar();
      break;
    }
    buf[i++] = (char)c;
  }
  buf[i] = '\0';
  return buf;
}

GString *Stream::getPSFilter(const char *) { return new GString(); }

// Integer and boolean parameters keep their default when the key is missing
// or holds another type.
static void getIntParam(Object *params, const char *key, int *val) {
  Object obj;
  if (params->dictLookup(key, &obj)->isInt()) *val = obj.getInt();
  obj.free();
}

static void getBoolParam(Object *params, const char *key, GBool *val) {
  Object obj;
  if (params->dictLookup(key, &obj)->isBool()) *val = obj.getBool();
  obj.free();
}

// The in-class initializer only declares the constant; this definition gives it storage for uses
// that bind a reference to it or take its address.
const int Stream::maxFilters;

// Each filter is wrapped around the chain built so far, so the first array entry sits nearest the
// raw bytes: [ASCII85Decode FlateDecode] gives a Flate decoder reading an ASCII85 decoder reading
// this stream. With no filter entry at all the stream itself is returned.
Stream *Stream::addFilters(Object *dict) {
  Object obj, params;
  Stream *str = this;
  dict->dictLookup("Filter", &obj);
  if (obj.isNull()) {
    obj.free();
    dict->dictLookup("F", &obj);
  }
  dict->dictLookup("DecodeParms", &params);
  if (params.isNull()) {
    params.free();
    dict->dictLookup("DP", &params);
  }
  if (obj.isName()) {
    str = makeFilter(obj.getName(), str, &params);
  } else if (obj.isArray() && obj.arrayGetLength() > maxFilters) {
    error(getPos(), "Too many filters (%d) in stream", obj.arrayGetLength());
    // The refused stream is still wrapped, not dropped: the EOFStream owns it, so deleting the
    // returned top frees both.
    str = new EOFStream(str);
  } else if (obj.isArray()) {
    for (int i = 0; i < obj.arrayGetLength(); ++i) {
      Object obj2, params2;
      obj.arrayGet(i, &obj2);
      if (params.isArray() && i < params.arrayGetLength())
        params.arrayGet(i, &params2);
      else
        params2.initNull();
      if (obj2.isName()) {
        str = makeFilter(obj2.getName(), str, &params2);
      } else {
        error(getPos(), "Bad filter name");
        // The loop goes on after a bad name; later filters are stacked on the empty stream, and
        // ownership of what was built so far stays in the chain.
        str = new EOFStream(str);
      }
      obj2.free();
      params2.free();
    }
  } else if (!obj.isNull()) {
    error(getPos(), "Bad 'Filter' attribute in stream");
  }
  obj.free();
  params.free();
  return str;
}

// Names are compared exactly, full name or abbreviation; an unknown one
// becomes an empty stream.
Stream *Stream::makeFilter(const char *name, Stream *str, Object *params) {
  // Anything but a dictionary, such as null or an array given beside a single filter name, leaves
  // the defaults below in force.
  GBool haveParams = params->isDict();

  // The parser has already put the decryption a Crypt filter asks for
  // below the chain.
  if (!strcmp(name, "Crypt")) {
    return str;
  }

  if (!strcmp(name, "ASCIIHexDecode") || !strcmp(name, "AHx")) {
    return new ASCIIHexStream(str);
  }

  if (!strcmp(name, "ASCII85Decode") || !strcmp(name, "A85")) {
    return new ASCII85Stream(str);
  }

  if (!strcmp(name, "LZWDecode") || !strcmp(name, "LZW")) {
    int predictor = 1, columns = 1, colors = 1, bits = 8, early = 1;
    if (haveParams) {
      getIntParam(params, "Predictor", &predictor);
      getIntParam(params, "Columns", &columns);
      getIntParam(params, "Colors", &colors);
      getIntParam(params, "BitsPerComponent", &bits);
      getIntParam(params, "EarlyChange", &early);
    }
    return new LZWStream(str, predictor, columns, colors, bits, early);
  }

  if (!strcmp(name, "RunLengthDecode") || !strcmp(name, "RL")) {
    return new RunLengthStream(str);
  }

  if (!strcmp(name, "CCITTFaxDecode") || !strcmp(name, "CCF")) {
    int encoding = 0, columns = 1728, rows = 0;
    GBool endOfLine = gFalse, byteAlign = gFalse, endOfBlock = gTrue, black = gFalse;
    if (haveParams) {
      getIntParam(params, "K", &encoding);
      getBoolParam(params, "EndOfLine", &endOfLine);
      getBoolParam(params, "EncodedByteAlign", &byteAlign);
      getIntParam(params, "Columns", &columns);
      getIntParam(params, "Rows", &rows);
      getBoolParam(params, "EndOfBlock", &endOfBlock);
      getBoolParam(params, "BlackIs1", &black);
    }
    return new CCITTFaxStream(str, encoding, endOfLine, byteAlign, columns, rows, endOfBlock,
                              black);
  }

  if (!strcmp(name, "DCTDecode") || !strcmp(name, "DCT")) {
    return new DCTStream(str);
  }

  if (!strcmp(name, "FlateDecode") || !strcmp(name, "Fl")) {
    int predictor = 1, columns = 1, colors = 1, bits = 8;
    if (haveParams) {
      getIntParam(params, "Predictor", &predictor);
      getIntParam(params, "Columns", &columns);
      getIntParam(params, "Colors", &colors);
      getIntParam(params, "BitsPerComponent", &bits);
    }
    return new FlateStream(str, predictor, columns, colors, bits);
  }

  error(getPos(), "Unknown filter '%s'", name);
  return new EOFStream(str);
}

//------------------------------------------------------------------------
// BaseStream
//------------------------------------------------------------------------

BaseStream::BaseStream(Object *dictA) : dict(*dictA) {}

BaseStream::~BaseStream() { dict.free(); }

//------------------------------------------------------------------------
// FilterStream
//------------------------------------------------------------------------

FilterStream::FilterStream(Stream *strA) : str(strA) {}

// Leaves str alone because the concrete class deletes it, as EOFStream does; deleting it here as
// well would free it twice.
FilterStream::~FilterStream() {}

void FilterStream::setPos(FileOffset) { error(-1, "Internal: called setPos() on FilterStream"); }

//------------------------------------------------------------------------
// FileStream
//------------------------------------------------------------------------

FileCache::FileCache(int fdA) : fd(fdA), ref(1), clock(0), numReads(0), last(0) {
  for (Block &b : blocks) {
    b.index = -1;
    b.length = 0;
    b.use = 0;
    b.data = nullptr;
  }
}

FileCache::~FileCache() {
  for (Block &b : blocks)
    delete[] b.data;
}

// Tries the block of the last hit, then scans all slots, and on a miss refills the one with the
// smallest use stamp. Unused slots have stamp 0 while stamps given out start at 1, so empty slots
// are filled before a loaded block is replaced. The pointer returned is good only until a later
// call reuses the slot.
FileCache::Block *FileCache::getBlock(FileOffset index) {
  if (blocks[last].index == index) {
    blocks[last].use = ++clock;
    return &blocks[last];
  }
  int victim = 0;
  for (int i = 0; i < maxBlocks; ++i) {
    if (blocks[i].index == index) {
      last = i;
      blocks[i].use = ++clock;
      return &blocks[i];
    }
    if (blocks[i].use < blocks[victim].use) victim = i;
  }
  Block *b = &blocks[victim];
  // Blocks are allocated as they are first needed: a small file costs little.
  if (!b->data) b->data = new Guchar[blockSize];
  b->index = index;
  b->length = 0;
  off_t pos = (off_t)index * blockSize;
  // pread may deliver less than asked, so reading goes on until the block is full, the file ends
  // or an error occurs. An interrupted call is repeated; after any other error the block keeps the
  // bytes it has.
  while (b->length < blockSize) {
    ssize_t r = pread(fd, b->data + b->length, (size_t)(blockSize - b->length), pos + b->length);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    b->length += (int)r;
  }
  ++numReads;
  last = victim;
  b->use = ++clock;
  return b;
}

// Copies block by block. For pos 8190 and n 10, block 0 gives 2 bytes from offset 8190, then block
// 1 gives 8 from offset 0. The negative check also keeps index -1, the mark of an unused slot,
// from being looked up.
int FileCache::read(FileOffset pos, Guchar *dst, int n) {
  if (pos < 0) return 0;
  int got = 0;
  while (got < n) {
    FileOffset p = pos + got;
    Block *b = getBlock(p / blockSize);
    int off = (int)(p - b->index * blockSize);
    int m = b->length - off;
    // The position is at or past the block's valid bytes, which happens when the block was cut
    // short by the end of the file.
    if (m <= 0) break;
    if (m > n - got) m = n - got;
    memcpy(dst + got, b->data + off, m);
    got += m;
  }
  return got;
}

FileStream::FileStream(FILE *fA, FileOffset startA, FileOffset lengthA, Object *dictA)
    : FileStream(fA, nullptr, startA, lengthA, dictA) {}

FileStream::FileStream(FILE *fA, FileCache *cacheA, FileOffset startA, FileOffset lengthA,
                       Object *dictA)
    : BaseStream(dictA), f(fA), fd(fileno(fA)), cache(cacheA), start(startA), length(lengthA),
      buf(nullptr), bufPos(startA), savePos(-1) {
  // An empty run, with buf still null, makes the first read go to fillBuf, which allocates the
  // buffer.
  runPtr = runEnd = buf;
  if (cache) {
    // A shared cache gains a reference here, while a new one is created with one; either way the
    // destructor gives back exactly one.
    cache->incRef();
  } else if (fd >= 0) {
    // Positioned reads bypass the FILE's buffer: whatever was written
    // through it must reach the file first.
    fflush(f);
    cache = new FileCache(fd);
  }
}

FileStream::~FileStream() {
  if (savePos >= 0) fseeko(f, (off_t)savePos, SEEK_SET);
  if (cache) cache->decRef();
  gfree(buf);
}

Stream *FileStream::makeSubStream(FileOffset startA, FileOffset lengthA, Object *dictA) {
  return new FileStream(f, cache, startA, lengthA, dictA);
}

void FileStream::reset() {
  if (fd < 0) {
    savePos = (FileOffset)ftello(f);
    fseeko(f, (off_t)start, SEEK_SET);
  }
  runPtr = runEnd = buf;
  bufPos = start;
}

// Every refill reads at its own offset: the document's streams share one
// file, and a stream's reads may interleave with any other's. The shared
// cache serves a file with a descriptor; a FILE without one (a memory
// buffer) seeks first.
GBool FileStream::fillBuf() {
  // Steps over the bytes the buffer held: 4096 bytes read at 1000 put the next refill at 5096.
  // After reset, setPos or moveStart the run is empty, so this adds 0 and the refill happens
  // exactly at bufPos.
  bufPos += runEnd - buf;
  if (!buf) buf = (Guchar *)gmalloc(fileStreamBufSize);
  runPtr = runEnd = buf;
  int n = fileStreamBufSize;
  // A window that runs past the largest offset ends there.
  FileOffset end = length >= 0 && length < maxFileOffset - start ? start + length : maxFileOffset;
  if (bufPos >= end) return gFalse;
  // The last refill is cut at the window's end: with end 5000 and bufPos 4096 only 904 bytes are
  // asked for.
  if (bufPos + fileStreamBufSize > end) n = (int)(end - bufPos);
  if (bufPos < 0) return gFalse;
  if (cache) {
    n = cache->read(bufPos, buf, n);
  } else {
    if (fseeko(f, (off_t)bufPos, SEEK_SET) != 0) return gFalse;
    n = (int)fread(buf, 1, n, f);
  }
  runEnd = buf + n;
  return runPtr < runEnd;
}

int FileStream::getBlock(Guchar *dst, int size) {
  // copyBuffered takes runPtr and runEnd by reference, so it sees the new run that fillBuf sets
  // up.
  return copyBuffered(runPtr, runEnd, dst, size, [this] { return fillBuf(); });
}

char *FileStream::getLine(char *line, int size) {
  if (size < 1 || (runPtr >= runEnd && !fillBuf())) return nullptr;
  int n = 0;
  while (n < size - 1 && (runPtr < runEnd || fillBuf())) {
    int m = (int)(runEnd - runPtr);
    if (m > size - 1 - n) m = size - 1 - n;
    // Finds the nearer of LF and CR: the search for CR covers only the bytes before the LF. With
    // neither present k equals m, and the line goes on in the next buffer or stops at the size
    // limit.
    const void *lf = memchr(runPtr, '\n', (size_t)m);
    int k = lf ? (int)((const Guchar *)lf - runPtr) : m;
    const void *cr = memchr(runPtr, '\r', (size_t)k);
    if (cr) k = (int)((const Guchar *)cr - runPtr);
    memcpy(line + n, runPtr, (size_t)k);
    n += k;
    runPtr += k;
    if (k < m) {
      // The line end: CR LF counts as one, though its LF be in the next buffer.
      if (*runPtr++ == '\r' && (runPtr < runEnd || fillBuf()) && *runPtr == '\n') ++runPtr;
      break;
    }
  }
  line[n] = '\0';
  return line;
}

// The position is an offset in the file, not in the window. A negative one counts back from the
// end: -1024 in a file of 5000 bytes gives 3976, and one reaching before the beginning is clamped
// to 0.
void FileStream::setPos(FileOffset pos) {
  if (pos >= 0) {
    // Reads through the cache never use the FILE's position, and moving it
    // would make the C library read a buffer ahead for nothing.
    if (!cache) fseeko(f, (off_t)pos, SEEK_SET);
    bufPos = pos;
  } else {
    fseeko(f, 0, SEEK_END);
    FileOffset size = (FileOffset)ftello(f);
    if (size < 0) size = 0;
    if (size > maxFileOffset) {
      error(-1, "File is longer than %lld bytes; only its first %lld bytes are read", maxFileOffset,
            maxFileOffset);
      size = maxFileOffset;
    }
    if (pos < -size) pos = -size;
    bufPos = size + pos;
    if (!cache) fseeko(f, (off_t)bufPos, SEEK_SET);
  }
  runPtr = runEnd = buf;
}

// Only start moves; a given length is kept, so the window's end shifts by the same delta. Buffered
// bytes are dropped and reading resumes at the new start.
void FileStream::moveStart(FileOffset delta) {
  start += delta;
  runPtr = runEnd = buf;
  bufPos = start;
}

//------------------------------------------------------------------------
// EmbedStream
//------------------------------------------------------------------------

// The data starts after the white space that follows ID.
EmbedStream::EmbedStream(Stream *strA, Object *dictA, long long limitA)
    : BaseStream(dictA), str(strA), limit(limitA), nRead(0), eiEnd(-1), eiState(1), hitEnd(gFalse) {
}

int EmbedStream::getChar() {
  if (!str || (limit >= 0 && nRead >= limit)) {
    hitEnd = gTrue;
    return EOF;
  }
  int c = str->getChar();
  if (c == EOF) {
    hitEnd = gTrue;
    // An EI that is the very last thing in the input has no white space after it to trigger
    // scanForEI, so the end is recorded here. Stopping at the limit above does not do this, since
    // more input may follow.
    if (eiEnd < 0 && eiState == 3) eiEnd = nRead;
    return EOF;
  }
  // Counted before the scan, which takes nRead - 1 as the end so as to leave out the white space:
  // in "ab EI " the final space is byte 6 and eiEnd becomes 5.
  ++nRead;
  if (eiEnd < 0) scanForEI(c);
  return c;
}

int EmbedStream::getBlock(Guchar *dst, int size) {
  if (size <= 0) return 0;
  if (!str) {
    hitEnd = gTrue;
    return 0;
  }
  long long room = limit >= 0 ? limit - nRead : size;
  // Without a limit room equals size. With one, want is cut to what remains, down to 0, and want <
  // size later tells that the limit was met.
  int want = room < size ? (int)(room > 0 ? room : 0) : size;
  int got = want > 0 ? str->getBlock(dst, want) : 0;
  int i = 0;
  while (i < got && eiEnd < 0) {
    // Only an E moves the state past "white space": skip to the next one.
    if (eiState <= 1) {
      const void *e = memchr(dst + i, 'E', (size_t)(got - i));
      int j = e ? (int)((const Guchar *)e - dst) : got;
      if (j > i) {
        int c = dst[j - 1];
        eiState = (c == ' ' || (c >= 0x09 && c <= 0x0d)) ? 1 : 0;
        nRead += j - i;
        i = j;
        continue;
      }
    }
    ++nRead;
    scanForEI(dst[i++]);
  }
  // Adds the bytes left unscanned once eiEnd was found; when the loop ran to the end of the block
  // this adds 0.
  nRead += got - i;
  // The byte-at-a-time reader would have met the end, or the limit, here.
  if (got < want) {
    hitEnd = gTrue;
    if (eiEnd < 0 && eiState == 3) eiEnd = nRead;
  } else if (want < size) {
    hitEnd = gTrue;
  }
  return got;
}

EmbedStream::~EmbedStream() {}

Stream *EmbedStream::makeSubStream(FileOffset, FileOffset, Object *) {
  error(-1, "Internal: called makeSubStream() on EmbedStream");
  return nullptr;
}

void EmbedStream::setPos(FileOffset) { error(-1, "Internal: called setPos() on EmbedStream"); }

FileOffset EmbedStream::getStart() {
  error(-1, "Internal: called getStart() on EmbedStream");
  return 0;
}

void EmbedStream::moveStart(FileOffset) {
  error(-1, "Internal: called moveStart() on EmbedStream");
}

//------------------------------------------------------------------------
// EOFStream
//------------------------------------------------------------------------

EOFStream::EOFStream(Stream *strA) : FilterStream(strA) {}

// Deletes the whole chain below, which was handed over when this stream took the place of a
// filter.
EOFStream::~EOFStream() { delete str; }
