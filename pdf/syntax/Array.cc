// Arrays grow in steps of eight slots and hand out copies of their elements.
#include "syntax/Array.h"

#include <cstdio>
#include <cstdlib>

// Slots added whenever the storage is full.
static const int arrayGrowth = 8;

Array::Array() : elems(nullptr), size(0), length(0), ref(1) {}

Array::~Array() {
  for (int i = 0; i < length; ++i)
    elems[i].free();
  gfree(elems);
}

void Array::add(Object *elem) {
  if (length == size) {
    int bytes = gmulSize(size + arrayGrowth, (int)sizeof(Object));
    if (bytes < 0) {
      // as the allocator does when memory runs out
      fprintf(stderr, "Out of memory\n");
      exit(1);
    }
    size += arrayGrowth;
    elems = (Object *)grealloc(elems, bytes);
  }
  elems[length] = *elem;
  ++length;
}

Object *Array::get(int i, Object *obj) { return elems[i].fetch(obj); }

Object *Array::getNF(int i, Object *obj) { return elems[i].copy(obj); }
