// SASLprep: the examples of RFC 4013 section 3, normalisation cases (NFKC
// composition, Hangul, reordering of marks) and the inputs it refuses.
#include <gtest/gtest.h>

#include <string>
#include "support/SASLprep.h"

namespace {

TEST(SASLprep, PreparesAndRefuses) {
  const struct {
    const char *in, *out; // out null: refused
  } cases[] = {
      // RFC 4013 section 3.
      {"I\xc2\xad"
       "X",
       "IX"},
      {"user", "user"},
      {"USER", "USER"},
      {"\xc2\xaa", "a"},
      {"\xe2\x85\xa8", "IX"},
      {"\x07", nullptr},
      {"\xd8\xa7"
       "1",
       nullptr},
      // Non-ASCII spaces are spaces; compatibility forms their letters.
      {"a\xc2\xa0"
       "b\xe3\x80\x80"
       "c",
       "a b c"},
      {"\xef\xac\x81"
       "x",
       "fix"},
      // NFKC composes: e + acute is e-acute, a mark order is canonical.
      {"e\xcc\x81", "\xc3\xa9"},
      {"a\xcc\xa3\xcc\x87", "\xe1\xba\xa1\xcc\x87"},
      {"a\xcc\x87\xcc\xa3", "\xe1\xba\xa1\xcc\x87"},
      // Hangul jamo compose by rule, and a syllable stays itself.
      {"\xe1\x84\x80\xe1\x85\xa1", "\xea\xb0\x80"},
      {"\xea\xb0\x81", "\xea\xb0\x81"},
      // Right-to-left text alone is fine; mixed with left-to-right it is not.
      {"\xd8\xa7\xd8\xa8", "\xd8\xa7\xd8\xa8"},
      {"\xd8\xa7"
       "a\xd8\xa8",
       nullptr},
      // Not UTF-8: a lone continuation byte, an overlong form, a surrogate.
      {"\x80", nullptr},
      {"\xc0\xaf", nullptr},
      {"\xed\xa0\x80", nullptr},
      {"h\xc3", nullptr},
      // Private use is prohibited.
      {"\xee\x80\x80", nullptr},
  };
  for (const auto &c : cases) {
    std::string out = "unchanged";
    bool ok = saslprep(c.in, (int)std::string(c.in).size(), &out);
    EXPECT_EQ(ok, c.out != nullptr) << c.in;
    EXPECT_EQ(out, c.out ? c.out : "unchanged") << c.in;
  }
  std::string out;
  EXPECT_TRUE(saslprep("", 0, &out));
  EXPECT_EQ(out, "");
}

TEST(SASLprep, InputBeyondTheLimitIsRefused) {
  std::string atLimit(maxSASLprepChars, 'a'), out;
  EXPECT_TRUE(saslprep(atLimit.data(), (int)atLimit.size(), &out));
  EXPECT_EQ(out, atLimit);
  std::string over = atLimit + "a";
  EXPECT_FALSE(saslprep(over.data(), (int)over.size(), &out));
}

} // namespace
