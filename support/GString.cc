// Growable strings; buffers come from new[] as the rest of the program's
// objects do, only plain tables use the checked C heap.
#include "support/GString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define GSTRING_NO_CACHE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GSTRING_NO_CACHE 1
#endif
#endif

#ifndef GSTRING_NO_CACHE
namespace {
// Freed string objects of one thread, linked through their first bytes.
// Emptied when the thread ends; a string freed after that goes to the heap.
struct GStringCache {
  void *head = nullptr;
  int count = 0;
  bool live = true;
  ~GStringCache() {
    live = false;
    while (head) {
      void *next = *(void **)head;
      ::operator delete(head);
      head = next;
    }
    count = 0;
  }
};
thread_local GStringCache cache;
} // namespace

void *GString::operator new(size_t n) {
  if (n == sizeof(GString) && cache.head) {
    void *p = cache.head;
    cache.head = *(void **)p;
    --cache.count;
    return p;
  }
  return ::operator new(n);
}

void GString::operator delete(void *p) {
  if (p && cache.live && cache.count < cachedObjects) {
    *(void **)p = cache.head;
    cache.head = p;
    ++cache.count;
    return;
  }
  ::operator delete(p);
}
#else
// Under the address sanitizer every string goes to the heap, so that a use
// after free is caught.
void *GString::operator new(size_t n) { return ::operator new(n); }
void GString::operator delete(void *p) { ::operator delete(p); }
#endif

// Keeps a zero-terminated byte buffer whose capacity is not stored but worked out from the length.
// Growing methods call resize with the new length first and update length afterwards, because
// resize compares with the old length and copies that many bytes. Shortening methods leave the
// buffer alone, so it may be larger than the length calls for. Methods that change the text return
// the object itself, so calls can be chained.
int GString::size(int len) {
  // The added 1 is for the terminator. Lengths below 256 round up to a multiple of 8, longer ones
  // to a multiple of 256: size(7) is 8, size(8) is 16, size(256) is 512.
  int delta = len < 256 ? 7 : 255;
  return ((len + 1) + delta) & ~delta;
}

// Strings of the smallest size live in the object itself: most tokens and
// names are that short, and then making one costs a single allocation.
void GString::resize(int length1) {
  int n = size(length1);
  if (!s) {
    s = n <= localSize ? local : new char[n];
  } else if (n != size(length)) {
    char *s1 = n <= localSize ? local : new char[n];
    if (s1 == s) return;
    memcpy(s1, s, length + 1);
    // The local array is part of the object and must never reach delete[].
    if (s != local) delete[] s;
    s = s1;
  }
}

GString::GString() : length(0), s(nullptr) {
  resize(0);
  s[0] = '\0';
}

GString::GString(const char *s1) : length(0), s(nullptr) {
  int n = (int)strlen(s1);
  resize(n);
  length = n;
  memcpy(s, s1, n + 1);
}

GString::GString(const char *s1, int length1) : length(0), s(nullptr) {
  resize(length1);
  length = length1;
  memcpy(s, s1, length1);
  s[length] = '\0';
}

GString::GString(GString *str) : length(0), s(nullptr) {
  resize(str->length);
  length = str->length;
  memcpy(s, str->s, length + 1);
}

GString::GString(GString *str1, GString *str2) : length(0), s(nullptr) {
  int n1 = str1->length, n2 = str2->length;
  resize(n1 + n2);
  length = n1 + n2;
  memcpy(s, str1->s, n1);
  memcpy(s + n1, str2->s, n2 + 1);
}

GString *GString::fromInt(int x) {
  char buf[24];
  char *p = buf + sizeof(buf);
  // Negating as unsigned also works for the most negative int, whose magnitude does not fit an
  // int.
  unsigned int u = x < 0 ? 0u - (unsigned int)x : (unsigned int)x;
  *--p = '\0';
  do {
    *--p = (char)('0' + u % 10);
    u /= 10;
  } while (u);
  if (x < 0) *--p = '-';
  return new GString(p);
}

GString::~GString() {
  if (s != local) delete[] s;
}

GString *GString::clear() {
  s[length = 0] = '\0';
  return this;
}

GString *GString::append(char c) {
  resize(length + 1);
  s[length++] = c;
  s[length] = '\0';
  return this;
}

GString *GString::append(GString *str) { return append(str->s, str->length); }

GString *GString::append(const char *str) { return append(str, (int)strlen(str)); }

GString *GString::append(const char *str, int length1) {
  if (length1 <= 0) return this;
  resize(length + length1);
  memcpy(s + length, str, length1);
  length += length1;
  s[length] = '\0';
  return this;
}

GString *GString::insert(int i, char c) { return insert(i, &c, 1); }

GString *GString::insert(int i, GString *str) { return insert(i, str->s, str->length); }

GString *GString::insert(int i, const char *str) { return insert(i, str, (int)strlen(str)); }

GString *GString::insert(int i, const char *str, int length1) {
  if (length1 <= 0) return this;
  resize(length + length1);
  // The tail moves together with its terminator, so i must lie between 0 and length. Inserting 2
  // bytes at 1 in "abc" moves 3 bytes, "bc" and the zero, to position 3.
  memmove(s + i + length1, s + i, length + 1 - i);
  memcpy(s + i, str, length1);
  length += length1;
  return this;
}

GString *GString::del(int i, int n) {
  if (n > 0) {
    // i + n must not exceed length. Deleting 2 bytes at 1 from "abcd" moves "d" and the zero down,
    // which leaves "ad".
    memmove(s + i, s + i + n, length - i - n + 1);
    length -= n;
  }
  return this;
}

GString *GString::upperCase() {
  for (int i = 0; i < length; ++i)
    if (s[i] >= 'a' && s[i] <= 'z') s[i] -= 'a' - 'A';
  return this;
}

GString *GString::lowerCase() {
  for (int i = 0; i < length; ++i)
    if (s[i] >= 'A' && s[i] <= 'Z') s[i] += 'a' - 'A';
  return this;
}

// The comparisons stop at the first zero byte, so strings that differ only after one compare
// equal.
int GString::cmp(GString *str) const { return strcmp(s, str->s); }
int GString::cmpN(GString *str, int n) const { return strncmp(s, str->s, n); }
int GString::cmp(const char *s1) const { return strcmp(s, s1); }
int GString::cmpN(const char *s1, int n) const { return strncmp(s, s1, n); }
