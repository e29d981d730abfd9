// Checked allocation: a failed allocation never hands a null pointer to code
// that cannot cope with one. The library throws GMemError, which its caller
// reports; the command line stops with "Out of memory" instead.
#ifndef GMEM_H
#define GMEM_H

#ifdef __cplusplus
#include <new>

// What a failed allocation throws in the library.
class GMemError : public std::bad_alloc {
public:
  const char *what() const noexcept override { return "Out of memory"; }
};
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Size 0 returns a null pointer without allocating.
void *gmalloc(int size);
// Size 0 frees p and returns a null pointer.
void *grealloc(void *p, int size);
void gfree(void *p);
// A gmalloc block holding a copy of s.
char *copyString(const char *s);

// What every failed allocation ends in: throws GMemError (the default), or,
// once gmemExitOnOutOfMemory has been called, prints "Out of memory",
// removes the file named by gmemRemoveOnOutOfMemory and exits with status 1.
void gmemOutOfMemory(void);
// Makes running out of memory end the process (the command line, at start-up).
void gmemExitOnOutOfMemory(void);
// A file (a partly written output) to remove when memory runs out; null for
// none. The name is copied.
void gmemRemoveOnOutOfMemory(const char *path);

#ifdef __cplusplus
}
#endif

// Product of two sizes read from a file, or -1 when it overflows int or
// either factor is negative; callers report and refuse such sizes.
int gmulSize(int a, int b);

#endif
