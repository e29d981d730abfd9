// Helpers for the object-syntax tests: a stream's bytes, patterned data, and a
// printable form of objects for comparisons.
#ifndef SYNTAXTESTUTIL_H
#define SYNTAXTESTUTIL_H

#include <cstdio>
#include <string>
#include <vector>

#include "support/Error.h"
#include "syntax/Object.h"
#include "stream/Stream.h"
#include "TestUtil.h" // ErrorCapture, MemStream

// Everything a reset stream still delivers.
inline std::string streamBytes(Stream *str) {
  std::string out;
  int c;
  while ((c = str->getChar()) != EOF)
    out += (char)c;
  return out;
}

// n bytes of every value, in an order without short repeats.
inline std::string pattern(int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += (char)(i * 7 + i / 256);
  return s;
}

// A compact printable form: "int 12", "real 4.5", "str (a\x00b)", "name Type",
// "cmd [", "bool 1", "null", "ref 1 0", "[int 1 int 2]", "<<A int 1>>".
inline std::string describe(Object *obj) {
  char buf[64];
  switch (obj->getType()) {
  case objBool:
    return obj->getBool() ? "bool 1" : "bool 0";
  case objInt:
    return "int " + std::to_string(obj->getInt());
  case objReal:
    snprintf(buf, sizeof(buf), "real %g", obj->getReal());
    return buf;
  case objString: {
    std::string s = "str (";
    GString *g = obj->getString();
    for (int i = 0; i < g->getLength(); ++i) {
      unsigned char c = (unsigned char)g->getChar(i);
      if (c < 0x20 || c >= 0x7f) {
        snprintf(buf, sizeof(buf), "\\x%02x", c);
        s += buf;
      } else {
        s += (char)c;
      }
    }
    return s + ")";
  }
  case objName:
    return std::string("name ") + obj->getName();
  case objNull:
    return "null";
  case objArray: {
    std::string s = "[";
    for (int i = 0; i < obj->arrayGetLength(); ++i) {
      Object e;
      if (i) s += " ";
      s += describe(obj->arrayGetNF(i, &e));
      e.free();
    }
    return s + "]";
  }
  case objDict: {
    std::string s = "<<";
    for (int i = 0; i < obj->dictGetLength(); ++i) {
      Object e;
      if (i) s += " ";
      s += std::string(obj->dictGetKey(i)) + " " + describe(obj->dictGetValNF(i, &e));
      e.free();
    }
    return s + ">>";
  }
  case objStream:
    return "stream";
  case objRef:
    return "ref " + std::to_string(obj->getRefNum()) + " " + std::to_string(obj->getRefGen());
  case objCmd:
    return std::string("cmd ") + obj->getCmd();
  case objError:
    return "error";
  case objEOF:
    return "eof";
  case objNone:
    return "none";
  }
  return "?";
}

#endif
