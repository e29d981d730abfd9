// Copy and release of PDF values; the type names for messages. References
// are resolved by the document's table (document/XRef.cc).
#include "syntax/Object.h"

#include <cstdlib>

// Copies and releases tagged values by switching on the type tag. Both sides must agree on
// ownership: strings and long names or commands belong to one object, while containers are shared
// by count. Other types hold nothing to release.
const char *objTypeNames[numObjTypes] = {"boolean", "integer", "real",       "string", "name",
                                         "null",    "array",   "dictionary", "stream", "ref",
                                         "cmd",     "error",   "eof",        "none"};

GBool Object::getFileOffset(FileOffset *off) {
  if (type == objInt && intg >= 0) {
    *off = intg;
    return gTrue;
  }
  // A real within the integers' range was written with a fraction part.
  if (type == objReal && real > 2147483647.0 && real <= (double)maxFileOffset) {
    // The range test above must come first, as converting an out-of-range double is undefined.
    // 3000000000.0 survives the round trip; 3000000000.5 truncates and fails it.
    FileOffset v = (FileOffset)real;
    if ((double)v == real) {
      *off = v;
      return gTrue;
    }
  }
  return gFalse;
}

Object *Object::initArray(XRef *xrefA) {
  type = objArray;
  array = new Array(xrefA);
  return this;
}

Object *Object::initDict(XRef *xrefA) {
  type = objDict;
  dict = new Dict(xrefA);
  return this;
}

Object *Object::copy(Object *obj) {
  *obj = *this;
  // Both objects now hold the same pointers, so each owning type needs its own duplicate or count;
  // short text came along with the bytes.
  switch (type) {
  case objString:
    obj->string = string->copy();
    break;
  case objName:
    if (!shortText) obj->name = copyString(name);
    break;
  case objArray:
    array->incRef();
    break;
  case objDict:
    dict->incRef();
    break;
  case objStream:
    stream->incRef();
    break;
  case objCmd:
    if (!shortText) obj->cmd = copyString(cmd);
    break;
  default:
    break;
  }
  return obj;
}

// Leaves the type tag set; free() then makes it objNone, so a second free() releases nothing.
void Object::freePayload() {
  switch (type) {
  case objString:
    delete string;
    break;
  case objName:
    if (!shortText) gfree(name);
    break;
  case objArray:
    if (!array->decRef()) delete array;
    break;
  case objDict:
    if (!dict->decRef()) delete dict;
    break;
  case objStream:
    if (!stream->decRef()) delete stream;
    break;
  case objCmd:
    if (!shortText) gfree(cmd);
    break;
  default:
    break;
  }
}

void Object::memCheck(FILE *) {}
