// The cross-reference table: finds every indirect object of a file through
// the startxref pointer, the xref sections and their trailers (or by
// scanning the file when they are damaged), and parses objects afresh from
// the whole-file stream on request.
#ifndef XREF_H
#define XREF_H

#include "support/gtypes.h"
#include "support/GString.h"
#include "syntax/Object.h"
#include "stream/Decrypt.h"

class BaseStream;

struct XRefEntry {
  int offset; // from the start of the document's data; -1: no position
  int gen;
  GBool used;
};

class XRef {
public:
  // Builds the table over the whole-file stream. An encrypted file opens
  // with ownerPassword when one is given (then with userPassword, if that is
  // given too), else with userPassword or the empty password; both may be null.
  XRef(BaseStream *str, GString *userPassword, GString *ownerPassword = nullptr);
  ~XRef();
  XRef(const XRef &) = delete;
  XRef &operator=(const XRef &) = delete;

  GBool isOk() { return ok; }
  GBool isEncrypted() { return encrypted; }

  Object *getCatalog(Object *obj) { return fetch(rootNum, rootGen, obj); }
  // Object num, generation gen, parsed from the file (its strings and
  // streams decrypted); null when the table has no such object.
  Object *fetch(int num, int gen, Object *obj);
  // The crypt filters of an encrypted file that opened, else null.
  const CryptFilters *getCrypt() { return encrypted ? &crypt : nullptr; }
  // The trailer's Info entry, resolved.
  Object *getDocInfo(Object *obj);

  int getNumObjects() { return size; }
  int getLastXRefPos() { return lastXRefPos; }
  int getRootNum() { return rootNum; }
  int getRootGen() { return rootGen; }
  // The trailer dictionary, borrowed.
  Object *getTrailerDict() { return &trailerDict; }

private:
  int readTrailer();
  GBool readXRef(int *pos);
  GBool constructXRef();
  GBool checkEncrypted(GString *userPassword, GString *ownerPassword);
  // Makes entries [size, newSize) exist, marked as without position.
  void grow(int newSize);
  // Sorts the offsets of the objects in use, so that a fetch can stop
  // where the next object begins.
  void findObjectEnds();
  // Bytes from offset to the next object's start; -1 for the last object.
  int objectLength(int offset);

  BaseStream *str;
  int start;
  XRefEntry *entries;
  int size;
  int rootNum, rootGen;
  GBool ok;
  Object trailerDict;
  int lastXRefPos;
  GBool encrypted;
  CryptFilters crypt;
  Ref encryptRef; // the Encrypt dictionary's object, whose strings are never encrypted
  int fetchDepth; // nesting of fetch calls in progress
  // Nested fetches (an object whose stream Length is itself indirect, and so
  // on); a reference loop through Length would otherwise recurse without end.
  static const int maxFetchDepth = 32;
  Ref fetchStack[maxFetchDepth]; // the objects being fetched, outermost first
  int nestedFetches;             // fetches made inside the current outermost one
  int fileSize;                  // length of the file, from the tail read
  int *objectStarts;             // sorted distinct offsets of the objects in use
  int numObjectStarts;
};

#endif
