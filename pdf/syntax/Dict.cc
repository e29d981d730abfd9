// Dictionaries keep their entries in file order; lookups scan from the start,
// which suits the short dictionaries of PDF files.
#include "syntax/Dict.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

// Entries of the first storage; it doubles when full.
static const int dictGrowth = 8;

Dict::Dict(XRef *xrefA) : entries(nullptr), size(0), length(0), ref(1), xref(xrefA) {}

Dict::~Dict() {
  for (int i = 0; i < length; ++i) {
    gfree(entries[i].key);
    entries[i].val.free();
  }
  gfree(entries);
}

void Dict::add(char *key, Object *val) {
  if (length == size) {
    // Doubling keeps the copying of a long one linear in its length.
    int newSize = size < dictGrowth ? dictGrowth : size > INT_MAX / 2 ? INT_MAX : 2 * size;
    int bytes = gmulSize(newSize, (int)sizeof(DictEntry));
    if (bytes < 0) {
      // as the allocator does when memory runs out
      gmemOutOfMemory();
    }
    size = newSize;
    entries = (DictEntry *)grealloc(entries, bytes);
  }
  entries[length].key = key;
  entries[length].val = *val;
  ++length;
}

DictEntry *Dict::find(const char *key) {
  for (int i = 0; i < length; ++i) {
    if (!strcmp(key, entries[i].key)) return &entries[i];
  }
  return nullptr;
}

GBool Dict::is(const char *type) {
  DictEntry *e = find("Type");
  return e && e->val.isName(type);
}

Object *Dict::lookup(const char *key, Object *obj) {
  DictEntry *e = find(key);
  return e ? e->val.fetch(obj) : obj->initNull();
}

Object *Dict::lookupNF(const char *key, Object *obj) {
  DictEntry *e = find(key);
  return e ? e->val.copy(obj) : obj->initNull();
}

char *Dict::getKey(int i) { return entries[i].key; }

Object *Dict::getVal(int i, Object *obj) { return entries[i].val.fetch(obj); }

Object *Dict::getValNF(int i, Object *obj) { return entries[i].val.copy(obj); }
