#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <gtest/gtest.h>

#include "support/GString.h"

TEST(GString, CapacityFollowsRoundingRule) {
  // Lengths 0-7 use 8 bytes, ..., 248-255 use 256, then steps of 256.
  const struct {
    int len, size;
  } cases[] = {{0, 8},     {7, 8},     {8, 16},    {15, 16},   {248, 256},
               {255, 256}, {256, 512}, {511, 512}, {512, 768}, {767, 768}};
  for (auto &c : cases)
    EXPECT_EQ(GString::size(c.len), c.size) << c.len;
}

TEST(GString, AppendsByteWiseAndKeepsEmbeddedZeros) {
  GString s;
  for (int i = 0; i < 1000; ++i)
    s.append((char)(i % 7 == 0 ? 0 : 'a' + i % 26));
  EXPECT_EQ(s.getLength(), 1000);
  EXPECT_EQ(s.getCString()[1000], 0);
  EXPECT_EQ(s.getChar(0), 0);
  EXPECT_EQ(s.getChar(1), 'b');
  GString t("ab\0cd", 5);
  EXPECT_EQ(t.getLength(), 5);
  EXPECT_EQ(t.cmp("ab"), 0); // comparisons stop at the zero
}

TEST(GString, FromInt) {
  const struct {
    int x;
    const char *s;
  } cases[] = {{0, "0"}, {-1, "-1"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}};
  for (auto &c : cases) {
    GString *s = GString::fromInt(c.x);
    EXPECT_STREQ(s->getCString(), c.s);
    delete s;
  }
}

TEST(GString, InsertDeleteAndCase) {
  GString s("hello");
  s.insert(0, "[")->append(']')->insert(3, 'X');
  EXPECT_STREQ(s.getCString(), "[heXllo]");
  s.del(3, 0)->del(3, -2);
  EXPECT_STREQ(s.getCString(), "[heXllo]");
  s.del(3, 1)->upperCase();
  EXPECT_STREQ(s.getCString(), "[HELLO]");
  s.lowerCase()->clear();
  EXPECT_EQ(s.getLength(), 0);
}

TEST(GString, ByteWiseAppendReallocatesOnlyAtRoundingSteps) {
  // A new buffer is allocated before the old one goes, so a reallocation
  // always shows as a changed pointer.
  GString s;
  std::vector<int> at;
  const char *buf = s.getCString();
  for (int len = 1; len <= 800; ++len) {
    s.append('x');
    if (s.getCString() != buf) at.push_back(len);
    buf = s.getCString();
  }
  std::vector<int> expect;
  for (int len = 8; len <= 256; len += 8)
    expect.push_back(len);
  expect.push_back(512);
  expect.push_back(768);
  EXPECT_EQ(at, expect);
}

// Strings up to seven bytes are held in the object; growing past that moves
// them, whole, to the heap, and copies of either kind are alike.
TEST(GString, ShortStringsLiveInTheObject) {
  GString s("abcdefg");
  const char *self = reinterpret_cast<const char *>(&s);
  EXPECT_TRUE(s.getCString() >= self && s.getCString() < self + sizeof(GString));
  s.append('h');
  EXPECT_FALSE(s.getCString() >= self && s.getCString() < self + sizeof(GString));
  EXPECT_STREQ(s.getCString(), "abcdefgh");
  GString *c = s.copy();
  EXPECT_STREQ(c->getCString(), "abcdefgh");
  delete c;
  GString t("ab\0c", 4);
  GString *d = t.copy();
  EXPECT_EQ(d->getLength(), 4);
  EXPECT_EQ(memcmp(d->getCString(), "ab\0c", 5), 0);
  d->insert(0, "0123456789");
  EXPECT_EQ(d->getLength(), 14);
  EXPECT_EQ(memcmp(d->getCString(), "0123456789ab\0c", 15), 0);
  delete d;
}

TEST(GString, ClearKeepsBufferAndDelIgnoresNonPositiveCounts) {
  GString s("0123456789abcdef0123"); // 20 bytes: 24-byte buffer
  const char *buf = s.getCString();
  s.clear();
  EXPECT_EQ(s.getCString(), buf);
  EXPECT_EQ(s.getLength(), 0);
  EXPECT_EQ(s.getCString()[0], 0);
  // Lengths 0 to 7 share one size, so the old buffer serves them.
  s.append("abc")->append("defg");
  EXPECT_EQ(s.getCString(), buf);
  s.del(1, 0)->del(1, -5);
  EXPECT_STREQ(s.getCString(), "abcdefg");
  s.append('h');
  EXPECT_NE(s.getCString(), buf);
  buf = s.getCString();
  s.del(1, 3);
  EXPECT_STREQ(s.getCString(), "aefgh");
  EXPECT_EQ(s.getCString(), buf);
}

TEST(GString, ComparisonsStopAtZero) {
  GString a("abc\0x", 5), b("abc\0y", 5), c("abd");
  EXPECT_EQ(a.cmp(&b), 0);
  EXPECT_LT(a.cmp(&c), 0);
  EXPECT_GT(c.cmp("abc"), 0);
  EXPECT_EQ(c.cmpN("abz", 2), 0);
  EXPECT_GT(c.cmpN(&a, 3), 0);
  EXPECT_EQ(c.cmpN(&a, 2), 0);
  GString d(&a, &c);
  EXPECT_EQ(d.getLength(), 8);
  EXPECT_EQ(memcmp(d.getCString(), "abc\0xabd", 9), 0);
}

// Freed strings are reused: whatever the order of making and freeing, on
// one thread or freed by another, no two live strings share an object and
// each keeps its bytes.
TEST(GString, ReusedObjectsNeverAlias) {
  std::vector<GString *> live;
  std::mt19937 rng(7);
  auto check = [&] {
    std::set<GString *> seen(live.begin(), live.end());
    ASSERT_EQ(seen.size(), live.size());
    for (GString *s : live)
      ASSERT_EQ(0, s->cmp(std::to_string((uintptr_t)s % 100000).c_str()));
  };
  for (int round = 0; round < 2000; ++round) {
    if (live.empty() || rng() % 3) {
      GString *s = new GString();
      s->append(std::to_string((uintptr_t)s % 100000).c_str());
      live.push_back(s);
    } else {
      size_t i = rng() % live.size();
      delete live[i];
      live.erase(live.begin() + i);
    }
    if (round % 100 == 0) check();
  }
  check();
  // Strings made here and freed by a thread that then ends, more than the
  // cache holds: that thread's cache goes with it, and this one still works.
  std::vector<GString *> moved(live.begin(), live.end());
  for (int i = 0; i < 2 * GString::cachedObjects; ++i)
    moved.push_back(new GString("x"));
  live.clear();
  std::thread([&] {
    for (GString *s : moved)
      delete s;
  }).join();
  for (int i = 0; i < 3 * GString::cachedObjects; ++i) {
    GString *s = new GString("abc");
    live.push_back(s);
  }
  std::set<GString *> seen(live.begin(), live.end());
  EXPECT_EQ(seen.size(), live.size());
  for (GString *s : live) {
    EXPECT_EQ(0, s->cmp("abc"));
    delete s;
  }
}
