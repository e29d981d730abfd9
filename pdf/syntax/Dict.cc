// Dictionaries keep their entries in file order; lookups scan from the start,
// which suits the short dictionaries of PDF files, and long ones get an index.
#include "syntax/Dict.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Entries of the first storage; it doubles when full.
static const int dictGrowth = 8;

Dict::Dict(XRef *xrefA)
    : entries(nullptr), size(0), length(0), ref(1), xref(xrefA), index(nullptr), indexMask(0) {}

Dict::~Dict() {
  for (int i = 0; i < length; ++i) {
    gfree(entries[i].key);
    entries[i].val.free();
  }
  gfree(entries);
  gfree(index);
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
  if (index) {
    if (2 * length > indexMask + 1)
      buildIndex();
    else
      indexEntry(length - 1);
  }
}

static inline unsigned keyHash(const char *key) {
  unsigned h = 2166136261u; // FNV-1a
  for (const unsigned char *p = (const unsigned char *)key; *p; ++p)
    h = (h ^ *p) * 16777619u;
  return h;
}

// At most half the slots are used, so probing ends at a free one.
void Dict::buildIndex() {
  int slots = 64;
  while (slots < 2 * length && slots < INT_MAX / 4)
    slots *= 2;
  gfree(index);
  index = (int *)gmalloc(gmulSize(slots, (int)sizeof(int)));
  for (int i = 0; i < slots; ++i)
    index[i] = -1;
  indexMask = slots - 1;
  for (int i = 0; i < length; ++i)
    indexEntry(i);
}

void Dict::indexEntry(int i) {
  const char *key = entries[i].key;
  for (unsigned s = keyHash(key) & indexMask;; s = (s + 1) & indexMask) {
    if (index[s] < 0) {
      index[s] = i;
      return;
    }
    if (!strcmp(entries[index[s]].key, key)) return; // an earlier entry wins
  }
}

// The first byte rules out most keys before any call.
DictEntry *Dict::find(const char *key) {
  if (length >= indexMinLength) {
    if (!index) buildIndex();
    for (unsigned s = keyHash(key) & indexMask;; s = (s + 1) & indexMask) {
      if (index[s] < 0) return nullptr;
      if (!strcmp(entries[index[s]].key, key)) return &entries[index[s]];
    }
  }
  char first = key[0];
  for (int i = 0; i < length; ++i) {
    const char *k = entries[i].key;
    if (k[0] == first && !strcmp(key, k)) return &entries[i];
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
