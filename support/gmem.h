// Checked allocation: the program stops with "Out of memory" instead of
// handing a null pointer to code that cannot cope with one.
#ifndef GMEM_H
#define GMEM_H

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

// Prints "Out of memory", removes the file named by gmemRemoveOnOutOfMemory
// and exits with status 1; also what every failed allocation ends in.
void gmemOutOfMemory(void);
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
