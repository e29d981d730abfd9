// The tagged PDF value: scalars inline, strings and names as owned copies,
// arrays, dictionaries and streams as shared reference-counted containers.
// The lexer and parser create these from file bytes; every later layer reads them.
#ifndef OBJECT_H
#define OBJECT_H

#include <cstdio>
#include <cstring>
#include "support/gtypes.h"
#include "support/gmem.h"
#include "support/GString.h"

class XRef;
class Array;
class Dict;
class Stream;

struct Ref {
  int num; // object number
  int gen; // generation number
};

enum ObjType {
  // simple objects
  objBool,   // boolean
  objInt,    // integer
  objReal,   // real
  objString, // string
  objName,   // name
  objNull,   // null

  // complex objects
  objArray,  // array
  objDict,   // dictionary
  objStream, // stream
  objRef,    // indirect reference

  // special objects
  objCmd,   // command name
  objError, // error return from Lexer
  objEOF,   // end of file return from Lexer
  objNone   // uninitialized object
};

const int numObjTypes = 14; // total number of object types

// Names of the types, indexed by ObjType, for messages.
extern const char *objTypeNames[numObjTypes];

// A plain value: copied bitwise to move it, released exactly once with free().
class Object {
public:
  Object() : type(objNone) {}

  // Initialisers overwrite without releasing and return this, so calls nest.
  Object *initBool(GBool boolnA) {
    type = objBool;
    booln = boolnA;
    return this;
  }
  Object *initInt(int intgA) {
    type = objInt;
    intg = intgA;
    return this;
  }
  Object *initReal(double realA) {
    type = objReal;
    real = realA;
    return this;
  }
  Object *initString(GString *stringA) {
    type = objString;
    string = stringA;
    return this;
  }
  Object *initName(const char *nameA) {
    type = objName;
    setText(&name, nameA);
    return this;
  }
  Object *initNull() {
    type = objNull;
    return this;
  }
  // Containers made by a parser know the table of the document they came
  // from (null for those made in memory).
  Object *initArray(XRef *xrefA = nullptr);
  Object *initDict(XRef *xrefA = nullptr);
  Object *initDict(Dict *dictA) {
    type = objDict;
    dict = dictA;
    return this;
  }
  Object *initStream(Stream *streamA) {
    type = objStream;
    stream = streamA;
    return this;
  }
  // A reference into xrefA, the table fetch resolves it through (null: it
  // stays unresolved).
  Object *initRef(int numA, int genA, XRef *xrefA) {
    type = objRef;
    indirect.ref.num = numA;
    indirect.ref.gen = genA;
    indirect.xref = xrefA;
    return this;
  }
  Object *initCmd(const char *cmdA) {
    type = objCmd;
    setText(&cmd, cmdA);
    return this;
  }
  Object *initError() {
    type = objError;
    return this;
  }
  Object *initEOF() {
    type = objEOF;
    return this;
  }

  // Independent copy: strings duplicated, containers shared by count.
  Object *copy(Object *obj);

  // A reference resolved one level through its own table; anything else
  // copied.
  Object *fetch(Object *obj);

  // Release the payload; the object becomes objNone. Inline for the
  // values that hold nothing on the heap, most of the tokens of a page.
  void free() {
    const unsigned heapTypes =
        (1u << objString) | (1u << objArray) | (1u << objDict) | (1u << objStream);
    const unsigned textTypes = (1u << objName) | (1u << objCmd);
    unsigned bit = 1u << type;
    if ((bit & heapTypes) || ((bit & textTypes) && !shortText)) freePayload();
    type = objNone;
  }

  // Type checking.
  ObjType getType() { return type; }
  GBool isBool() { return type == objBool; }
  GBool isInt() { return type == objInt; }
  GBool isReal() { return type == objReal; }
  GBool isNum() { return type == objInt || type == objReal; }
  GBool isString() { return type == objString; }
  GBool isName() { return type == objName; }
  GBool isNull() { return type == objNull; }
  GBool isArray() { return type == objArray; }
  GBool isDict() { return type == objDict; }
  GBool isStream() { return type == objStream; }
  GBool isRef() { return type == objRef; }
  GBool isCmd() { return type == objCmd; }
  GBool isError() { return type == objError; }
  GBool isEOF() { return type == objEOF; }
  GBool isNone() { return type == objNone; }

  // Special type checking.
  GBool isName(const char *nameA) { return type == objName && textIs(nameA, name); }
  GBool isDict(const char *dictType);
  GBool isStream(const char *dictType);
  GBool isCmd(const char *cmdA) { return type == objCmd && textIs(cmdA, cmd); }

  // Accessors; callers test the type first.
  GBool getBool() { return booln; }
  int getInt() { return intg; }
  double getReal() { return real; }
  double getNum() { return type == objInt ? (double)intg : real; }
  // A file offset or length held by this object: a non-negative integer, or
  // a whole number past the integers' range (which the lexer makes a real)
  // up to maxFileOffset; false, and *off untouched, for anything else.
  GBool getFileOffset(FileOffset *off);
  GString *getString() { return string; }
  // Short names and commands live in the object itself: the pointer is good
  // while this object holds them, not after it is copied over or freed.
  char *getName() { return shortText ? text : name; }
  Array *getArray() { return array; }
  Dict *getDict() { return dict; }
  Stream *getStream() { return stream; }
  Ref getRef() { return indirect.ref; }
  int getRefNum() { return indirect.ref.num; }
  int getRefGen() { return indirect.ref.gen; }
  // The table a reference resolves through.
  XRef *getRefXRef() { return indirect.xref; }
  char *getCmd() { return shortText ? text : cmd; }

  // Array forwarders.
  int arrayGetLength();
  void arrayAdd(Object *elem);
  Object *arrayGet(int i, Object *obj);
  Object *arrayGetNF(int i, Object *obj);

  // Dict forwarders; dictAdd takes over the key text.
  int dictGetLength();
  void dictAdd(char *key, Object *val);
  GBool dictIs(const char *dictType);
  Object *dictLookup(const char *key, Object *obj);
  Object *dictLookupNF(const char *key, Object *obj);
  char *dictGetKey(int i);
  Object *dictGetVal(int i, Object *obj);
  Object *dictGetValNF(int i, Object *obj);

  // Stream forwarders.
  GBool streamIs(const char *dictType);
  void streamReset();
  int streamGetChar();
  int streamLookChar();
  char *streamGetLine(char *buf, int size);
  FileOffset streamGetPos();
  void streamSetPos(FileOffset pos);
  Dict *streamGetDict();

  // Output.
  const char *getTypeName() { return objTypeNames[type]; }

  // Called once at exit; nothing is tracked, so it writes nothing.
  static void memCheck(FILE *f);

private:
  void freePayload();

  // Names and commands shorter than the object's payload are kept in it
  // (most are one to three bytes): the lexer makes one per token.
  void setText(char **heap, const char *s) {
    size_t n = strlen(s);
    if (n < sizeof(text)) {
      memcpy(text, s, n + 1);
      shortText = 1;
    } else {
      *heap = copyString(s);
      shortText = 0;
    }
  }

  // Whether the held name or command is s; a literal's length is known at
  // compile time, which picks the one place it can be.
  GBool textIs(const char *s, const char *heap) {
    size_t n = strlen(s);
    if (n < sizeof(text)) return shortText && !memcmp(text, s, n + 1);
    return !shortText && !strcmp(heap, s);
  }

  ObjType type;            // object type
  unsigned char shortText; // a name or command held in text
  union {                  // value for each type:
    GBool booln;           //   boolean
    int intg;              //   integer
    double real;           //   real
    GString *string;       //   string
    char *name;            //   name
    Array *array;          //   array
    Dict *dict;            //   dictionary
    Stream *stream;        //   stream
    struct {               //   indirect reference
      Ref ref;
      XRef *xref; //     the document's table, or null
    } indirect;
    char *cmd;     //   command
    char text[16]; // a short name or command
  };
};

//------------------------------------------------------------------------
// Array accessors.
//------------------------------------------------------------------------

#include "syntax/Array.h"

inline int Object::arrayGetLength() { return array->getLength(); }

inline void Object::arrayAdd(Object *elem) { array->add(elem); }

inline Object *Object::arrayGet(int i, Object *obj) { return array->get(i, obj); }

inline Object *Object::arrayGetNF(int i, Object *obj) { return array->getNF(i, obj); }

//------------------------------------------------------------------------
// Dict accessors.
//------------------------------------------------------------------------

#include "syntax/Dict.h"

inline int Object::dictGetLength() { return dict->getLength(); }

inline void Object::dictAdd(char *key, Object *val) { dict->add(key, val); }

inline GBool Object::dictIs(const char *dictType) { return dict->is(dictType); }

inline GBool Object::isDict(const char *dictType) { return type == objDict && dictIs(dictType); }

inline Object *Object::dictLookup(const char *key, Object *obj) { return dict->lookup(key, obj); }

inline Object *Object::dictLookupNF(const char *key, Object *obj) {
  return dict->lookupNF(key, obj);
}

inline char *Object::dictGetKey(int i) { return dict->getKey(i); }

inline Object *Object::dictGetVal(int i, Object *obj) { return dict->getVal(i, obj); }

inline Object *Object::dictGetValNF(int i, Object *obj) { return dict->getValNF(i, obj); }

//------------------------------------------------------------------------
// Stream accessors.
//------------------------------------------------------------------------

#include "stream/Stream.h"

inline GBool Object::streamIs(const char *dictType) {
  Dict *d = stream->getDict();
  return d && d->is(dictType);
}

inline GBool Object::isStream(const char *dictType) {
  return type == objStream && streamIs(dictType);
}

inline void Object::streamReset() { stream->reset(); }

inline int Object::streamGetChar() { return stream->getChar(); }

inline int Object::streamLookChar() { return stream->lookChar(); }

inline char *Object::streamGetLine(char *buf, int size) { return stream->getLine(buf, size); }

inline FileOffset Object::streamGetPos() { return stream->getPos(); }

inline void Object::streamSetPos(FileOffset pos) { stream->setPos(pos); }

inline Dict *Object::streamGetDict() { return stream->getDict(); }

#endif
