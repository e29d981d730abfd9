// Checked allocation over the C heap.
#include "support/gmem.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>

// The command line's settings, made once before any document is read.
static std::atomic<bool> exitOnOutOfMemory(false);
// Heap copy owned here, or null when there is no file to remove.
static char *removeOnOutOfMemory = nullptr;

extern "C" void gmemOutOfMemory(void) {
  if (!exitOnOutOfMemory.load(std::memory_order_relaxed)) throw GMemError();
  fprintf(stderr, "Out of memory\n");
  if (removeOnOutOfMemory) remove(removeOnOutOfMemory);
  exit(1);
}

extern "C" void gmemExitOnOutOfMemory(void) {
  exitOnOutOfMemory.store(true, std::memory_order_relaxed);
}

extern "C" void gmemRemoveOnOutOfMemory(const char *path) {
  free(removeOnOutOfMemory);
  removeOnOutOfMemory = path ? strdup(path) : nullptr;
}

static void outOfMemory() { gmemOutOfMemory(); }

extern "C" void *gmalloc(int size) {
  if (size <= 0) return nullptr;
  void *p = malloc((size_t)size);
  if (!p) outOfMemory();
  return p;
}

extern "C" void *grealloc(void *p, int size) {
  if (size <= 0) {
    if (p) free(p);
    return nullptr;
  }
  // The result goes into q, not p: when realloc fails the old block stays allocated, so after the
  // throw the caller's pointer is still valid and still has to be freed.
  void *q = p ? realloc(p, (size_t)size) : malloc((size_t)size);
  if (!q) outOfMemory();
  return q;
}

extern "C" void gfree(void *p) {
  if (p) free(p);
}

extern "C" char *copyString(const char *s) {
  size_t n = strlen(s) + 1;
  // n counts the terminating NUL. Without this test a longer string would be cut by the cast to
  // int below.
  if (n > (size_t)INT_MAX) outOfMemory();
  char *s1 = (char *)gmalloc((int)n);
  memcpy(s1, s, n);
  return s1;
}

int gmulSize(int a, int b) {
  if (a < 0 || b < 0) return -1;
  // Dividing first keeps the product from overflowing: for a = 65536 the quotient is 32767, so b =
  // 32768 gives -1. A zero a skips the division.
  if (a != 0 && b > INT_MAX / a) return -1;
  return a * b;
}
