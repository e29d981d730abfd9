// A stream over bytes already in memory: the decoded data of an object
// stream, parsed like a window of the file.
#include "stream/Stream.h"

BufferStream::BufferStream(const char *bufA, FileOffset startA, FileOffset lengthA, Object *dictA)
    : BaseStream(dictA), buf(bufA), start(startA), end(startA + lengthA), pos(startA) {}

BufferStream::~BufferStream() {}

Stream *BufferStream::makeSubStream(FileOffset startA, FileOffset lengthA, Object *dictA) {
  // A window is never wider than the one it is cut from.
  if (startA < start) startA = start;
  if (startA > end) startA = end;
  if (lengthA < 0 || lengthA > end - startA) lengthA = end - startA;
  return new BufferStream(buf, startA, lengthA, dictA);
}

void BufferStream::setPos(FileOffset posA) {
  if (posA < 0) posA = posA < -end ? 0 : end + posA;
  pos = posA < start ? start : posA > end ? end : posA;
}

void BufferStream::moveStart(FileOffset delta) {
  // Compared before adding: a delta from a file must not overflow.
  if (delta > end - start)
    start = end;
  else if (delta < -start)
    start = 0;
  else
    start += delta;
  pos = start;
}
