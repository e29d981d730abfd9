// Checked allocation: zero sizes, size products, and the out-of-memory stop.
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "support/gmem.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUARLOW_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUARLOW_ASAN 1
#endif
#endif

TEST(GMem, ZeroSizes) {
  EXPECT_EQ(gmalloc(0), nullptr);
  void *p = gmalloc(16);
  ASSERT_NE(p, nullptr);
  memset(p, 1, 16);
  // Frees p (the sanitizer build would report a leak otherwise).
  EXPECT_EQ(grealloc(p, 0), nullptr);
  EXPECT_EQ(grealloc(nullptr, 0), nullptr);
  gfree(nullptr);
}

TEST(GMem, ReallocKeepsContents) {
  char *p = (char *)grealloc(nullptr, 4);
  memcpy(p, "abc", 4);
  p = (char *)grealloc(p, 100000);
  EXPECT_STREQ(p, "abc");
  p = (char *)grealloc(p, 2);
  EXPECT_EQ(memcmp(p, "ab", 2), 0);
  gfree(p);
  char *s = copyString("copy me");
  EXPECT_STREQ(s, "copy me");
  gfree(s);
  s = copyString("");
  EXPECT_STREQ(s, "");
  gfree(s);
}

TEST(GMem, MulSize) {
  const struct {
    int a, b, r;
  } cases[] = {
      {0, 0, 0},          {0, INT_MAX, 0},  {INT_MAX, 1, INT_MAX}, {65536, 32767, 65536 * 32767},
      {65536, 32768, -1}, {INT_MAX, 2, -1}, {-1, 1, -1},           {1, -1, -1},
      {46341, 46341, -1}};
  for (auto &c : cases)
    EXPECT_EQ(gmulSize(c.a, c.b), c.r) << c.a << " * " << c.b;
}

#ifndef QUARLOW_ASAN
// The sanitizer's allocator stops the program its own way, so this runs in
// the plain build only.
TEST(GMemDeathTest, OutOfMemoryStopsWithStatus1) {
  auto starve = [](bool re) {
    gmemExitOnOutOfMemory();
    struct rlimit rl = {256 << 20, 256 << 20};
    setrlimit(RLIMIT_AS, &rl);
    if (re)
      grealloc(gmalloc(16), INT_MAX);
    else
      gmalloc(INT_MAX);
  };
  EXPECT_EXIT(starve(false), testing::ExitedWithCode(1), "^Out of memory\n$");
  EXPECT_EXIT(starve(true), testing::ExitedWithCode(1), "^Out of memory\n$");
}

// The library's default: the caller gets an exception it can report, and
// nothing is printed.
TEST(GMemDeathTest, OutOfMemoryThrowsInTheLibrary) {
  auto starve = [](bool re) {
    struct rlimit rl = {256 << 20, 256 << 20};
    setrlimit(RLIMIT_AS, &rl);
    try {
      if (re)
        grealloc(gmalloc(16), INT_MAX);
      else
        gmalloc(INT_MAX);
    } catch (const std::bad_alloc &e) {
      _exit(strcmp(e.what(), "Out of memory") ? 8 : 7);
    }
    _exit(9);
  };
  EXPECT_EXIT(starve(false), testing::ExitedWithCode(7), "^$");
  EXPECT_EXIT(starve(true), testing::ExitedWithCode(7), "^$");
  EXPECT_THROW(gmemOutOfMemory(), GMemError);
}
#endif
