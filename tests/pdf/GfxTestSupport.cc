// Helpers for the content-interpreter tests; see GfxTestSupport.h.
#include "GfxTestSupport.h"
#include "Error.h"
#include "GString.h"

// Starts a new shared buffer with a count of one. The temporary null object lasts only until the
// base constructor returns.
MemBaseStream::MemBaseStream(const std::string &data, Object *dictA)
    : BaseStream(dictA ? dictA : Object().initNull()) {
  buf = new std::string(data);
  bufRef = new int(1);
  start = pos = 0;
  end = (int)data.size();
}

// Shares the buffer instead of copying it. A negative or too long length runs to the buffer's end:
// over 10 bytes, start 4 with length 3 ends at 7, with length 20 at 10.
MemBaseStream::MemBaseStream(std::string *bufA, int *refA, int startA, int lengthA, Object *dictA)
    : BaseStream(dictA) {
  buf = bufA;
  bufRef = refA;
  ++*bufRef;
  start = pos = startA;
  end = (lengthA < 0 || startA + lengthA > (int)buf->size()) ? (int)buf->size() : startA + lengthA;
}

// The last stream over the buffer frees it, so a parent and its substreams can be deleted in
// either order.
MemBaseStream::~MemBaseStream() {
  if (--*bufRef == 0) {
    delete buf;
    delete bufRef;
  }
}

// startA counts from the start of the whole buffer, not from this stream's own start or position.
Stream *MemBaseStream::makeSubStream(int startA, int lengthA, Object *dictA) {
  return new MemBaseStream(buf, bufRef, startA, lengthA, dictA);
}

Object mkInt(int i) {
  Object o;
  o.initInt(i);
  return o;
}

Object mkReal(double r) {
  Object o;
  o.initReal(r);
  return o;
}

Object mkName(const char *name) {
  Object o;
  o.initName(name);
  return o;
}

// Passing the length keeps zero bytes inside the string.
Object mkStr(const std::string &s) {
  Object o;
  o.initString(new GString(s.data(), (int)s.size()));
  return o;
}

Object mkNull() {
  Object o;
  o.initNull();
  return o;
}

Object mkArr(std::initializer_list<Object> elems) {
  Object o;
  o.initArray();
  // Initializer list elements are const, so each is copied to a local whose address arrayAdd can
  // take.
  for (Object e : elems)
    o.arrayAdd(&e);
  return o;
}

Object mkDict(std::initializer_list<std::pair<const char *, Object>> entries) {
  Object o;
  o.initDict();
  for (auto e : entries)
    o.dictAdd(copyString(e.first), &e.second);
  return o;
}

Object mkStream(Object dict, const std::string &data) {
  Object o;
  o.initStream(new MemBaseStream(data, &dict));
  return o;
}
