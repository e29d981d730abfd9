#include <climits>
#include <gtest/gtest.h>

#include "GString.h"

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
