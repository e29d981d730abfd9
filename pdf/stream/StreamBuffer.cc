// A stream over bytes already in memory: the decoded data of an object
// stream, parsed like a window of the file.
#include "stream/Stream.h"

BufferStream::BufferStream(const char *bufA, int startA, int lengthA, Object *dictA)
    : BaseStream(dictA), buf(bufA), start(startA), end(startA + lengthA), pos(startA) {}

BufferStream::~BufferStream() {}

Stream *BufferStream::makeSubStream(int startA, int lengthA, Object *dictA) {
  // A window is never wider than the one it is cut from.
  if (startA < start) startA = start;
  if (startA > end) startA = end;
  if (lengthA < 0 || lengthA > end - startA) lengthA = end - startA;
  return new BufferStream(buf, startA, lengthA, dictA);
}

void BufferStream::setPos(int posA) {
  if (posA < 0) posA = end + posA;
  pos = posA < start ? start : posA > end ? end : posA;
}

void BufferStream::moveStart(int delta) {
  start += delta;
  if (start > end) start = end;
  if (start < 0) start = 0;
  pos = start;
}
