// Dictionary in insertion order, shared by reference count; built by the
// parser from "<< ... >>" in the file. Lookups see the first of repeated keys.
// Object.h pulls in this header after defining Object; including it first
// keeps that order whichever header a file names first.
#include "syntax/Object.h"

#ifndef DICT_H
#define DICT_H

struct DictEntry {
  char *key;  // owned, without the slash
  Object val; // owned
};

class Dict {
public:
  // An empty dictionary with one reference, of the document whose table is
  // xrefA (null for one made in memory).
  Dict(XRef *xrefA = nullptr);

  // Releases every key and value, then the storage.
  ~Dict();

  int getLength() { return length; }

  // Takes over both the key text (a gmalloc block) and the value object.
  void add(char *key, Object *val);

  // Whether the Type entry, as stored, is the name type.
  GBool is(const char *type);

  // The value resolved through its table / copied as stored; null if absent.
  Object *lookup(const char *key, Object *obj);
  Object *lookupNF(const char *key, Object *obj);

  // Entry i; 0 <= i < getLength().
  char *getKey(int i);
  Object *getVal(int i, Object *obj);
  Object *getValNF(int i, Object *obj);

  // The table of the document this came from, or null.
  XRef *getXRef() { return xref; }

  int incRef() { return ++ref; }
  int decRef() { return --ref; }

private:
  DictEntry *entries; // array of entries
  int size;           // size of <entries> array
  int length;         // number of entries in dictionary
  int ref;            // reference count
  XRef *xref;
  // Dictionaries of this many entries or more (a page's hundreds of images,
  // a font's glyph procedures) get a hash index on their first lookup, so
  // that n lookups cost n, not n squared. Slots hold entry numbers, -1 when
  // free; the index keeps the first of repeated keys.
  static const int indexMinLength = 16;
  int *index;
  int indexMask;

  DictEntry *find(const char *key);
  void buildIndex();
  void indexEntry(int i);
};

#endif
