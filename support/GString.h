// Heap byte string with explicit length: may hold zero bytes, is always
// zero-terminated, and grows in rounded steps so byte-wise appends are cheap.
#ifndef GSTRING_H
#define GSTRING_H

#include <cstddef>
#include "support/gtypes.h"

class GString {
public:
  GString();
  GString(const char *s1);
  GString(const char *s1, int length1);
  GString(GString *str);
  GString(GString *str1, GString *str2);
  static GString *fromInt(int x);
  ~GString();
  GString(const GString &) = delete;
  GString &operator=(const GString &) = delete;

  GString *copy() { return new GString(this); }

  // The lexer makes one string per string token: freed objects are kept
  // for reuse by the thread that freed them (at most cachedObjects).
  static void *operator new(size_t n);
  static void operator delete(void *p);
  static const int cachedObjects = 256;

  int getLength() const { return length; }
  char *getCString() { return s; }
  const char *getCString() const { return s; }
  char getChar(int i) const { return s[i]; }
  void setChar(int i, char c) { s[i] = c; }

  GString *clear();
  GString *append(char c);
  GString *append(GString *str);
  GString *append(const char *str);
  GString *append(const char *str, int length1);
  GString *insert(int i, char c);
  GString *insert(int i, GString *str);
  GString *insert(int i, const char *str);
  GString *insert(int i, const char *str, int length1);
  GString *del(int i, int n = 1);
  GString *upperCase();
  GString *lowerCase();

  int cmp(GString *str) const;
  int cmpN(GString *str, int n) const;
  int cmp(const char *s1) const;
  int cmpN(const char *s1, int n) const;

  // Buffer size used for a string of length len.
  static int size(int len);

private:
  void resize(int length1);

  static const int localSize = 8; // size(0) .. size(7)

  int length;
  char *s; // local, or from new[]
  char local[localSize];
};

#endif
