// Arrays grow by doubling and hand out copies of their elements.
#include "syntax/Array.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

// Slots of the first storage.
static const int arrayGrowth = 8;

Array::Array(XRef *xrefA) : elems(nullptr), size(0), length(0), ref(1), xref(xrefA) {}

Array::~Array() {
  for (int i = 0; i < length; ++i)
    elems[i].free();
  gfree(elems);
}

void Array::add(Object *elem) {
  if (length == size) {
    // Doubling keeps the copying of a long one linear in its length.
    int newSize = size < arrayGrowth ? arrayGrowth : size > INT_MAX / 2 ? INT_MAX : 2 * size;
    int bytes = gmulSize(newSize, (int)sizeof(Object));
    if (bytes < 0) {
      // as the allocator does when memory runs out
      gmemOutOfMemory();
    }
    size = newSize;
    elems = (Object *)grealloc(elems, bytes);
  }
  elems[length] = *elem;
  ++length;
}

Object *Array::get(int i, Object *obj) { return elems[i].fetch(obj); }

Object *Array::getNF(int i, Object *obj) { return elems[i].copy(obj); }
