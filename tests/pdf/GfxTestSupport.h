// Helpers for the content-interpreter tests: an in-memory base stream, small
// builders for PDF objects, and a capture of the error channel.
#ifndef GFXTESTSUPPORT_H
#define GFXTESTSUPPORT_H

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include "Object.h"
#include "Stream.h"
#include "SyntaxTestUtil.h"

// A base stream over bytes held in memory; a window of a shared buffer.
class MemBaseStream : public BaseStream {
public:
  // Takes dictA's value over (null when given none).
  MemBaseStream(const std::string &data, Object *dictA = nullptr);
  ~MemBaseStream() override;

  Stream *makeSubStream(int startA, int lengthA, Object *dictA) override;
  StreamKind getKind() override { return strFile; }
  void reset() override { pos = start; }
  int getChar() override { return pos < end ? (Guchar)(*buf)[pos++] : EOF; }
  int lookChar() override { return pos < end ? (Guchar)(*buf)[pos] : EOF; }
  int getPos() override { return pos; }
  void setPos(int p) override { pos = p < start ? start : p > end ? end : p; }
  GBool isBinary(GBool last = gTrue) override { return last; }
  int getStart() override { return start; }
  void moveStart(int delta) override {
    start += delta;
    pos = start;
  }

private:
  MemBaseStream(std::string *bufA, int *refA, int startA, int lengthA, Object *dictA);
  std::string *buf; // shared by the sub-streams
  int *bufRef;
  int start, end, pos;
};

// Builders; each returns an owned Object that the caller frees.
Object mkInt(int i);
Object mkReal(double r);
Object mkName(const char *name);
Object mkStr(const std::string &s);
Object mkNull();
Object mkArr(std::initializer_list<Object> elems);
Object mkDict(std::initializer_list<std::pair<const char *, Object>> entries);
// A stream object over `data` whose dictionary is `dict` (taken over).
Object mkStream(Object dict, const std::string &data);

#endif
