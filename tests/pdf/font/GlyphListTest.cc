// Glyph names to characters: the glyph list and the naming rules of fonts.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "font/GlyphList.h"

namespace {

std::vector<Unicode> chars(const char *name, int maxLen = 8) {
  Unicode u[8];
  int n = glyphNameToUnicode(name, u, maxLen);
  return std::vector<Unicode>(u, u + n);
}

using U = std::vector<Unicode>;

TEST(GlyphList, NamesAndNamingRules) {
  const struct {
    const char *name;
    U want;
  } cases[] = {
      {"A", {0x41}},
      {"eacute", {0xe9}},
      {"Lslash", {0x141}},
      {"quoteright", {0x2019}},
      {"ffi", {0xfb03}}, // the list's ligature character
      {"a.sc", {0x61}},  // suffix dropped
      {"one.oldstyle.alt", {0x31}},
      {"f_f_i", {0x66, 0x66, 0x69}}, // components
      {"f_f_i.liga", {0x66, 0x66, 0x69}},
      {"uni0041", {0x41}},
      {"uni004100420043", {0x41, 0x42, 0x43}},
      {"uni00e9", {0xe9}},
      {"uniD800", {}},  // a surrogate is no character
      {"uni00410", {}}, // not groups of four
      {"u1F600", {0x1f600}},
      {"u0041", {0x41}},
      {"u110000", {}},
      {"uD800", {}},
      {"T_uni0301", {0x54, 0x301}},
      {"x_nonsense_y", {0x78, 0x79}}, // a component that names nothing gives nothing
      {".notdef", {}},
      {"", {}},
      {"G41", {}},
      {"Aacutesmall", {0xf7e1}}, // private use, as the list has it
      {"rho1", {0x3f1}},         // a Greek letter's symbol form
      {"epsilon1", {0x3f5}},
      {"kappa1", {0x3f0}},
      {"Theta1", {0x3f4}},
      {"rho1.alt", {0x3f1}},
      {"theta1", {0x3d1}}, // the list's own names win
      {"sigma1", {0x3c2}},
      {"omega1", {0x3d6}},
      {"alpha1", {0x3b1}}, // no symbol form: the letter
      {"Alpha1", {0x391}},
      {"rho2", {}}, // only a 1 marks the variant
      {"rho11", {}},
      {"eacute1", {}}, // not a Greek letter
      {"one1", {}},
      {"a1", {}},
  };
  for (auto &c : cases)
    EXPECT_EQ(chars(c.name), c.want) << c.name;
  EXPECT_EQ(chars(nullptr), U{});
  EXPECT_EQ(chars("f_f_i", 2), (U{0x66, 0x66}));
  EXPECT_EQ(chars("uni004100420043", 1), U{0x41});
}

TEST(GlyphList, TablesAreSortedAndNamesOfACharacterFound) {
  for (int i = 1; i < glyphListSize; ++i)
    ASSERT_LT(std::string(glyphList[i - 1].name), std::string(glyphList[i].name)) << i;
  for (int i = 1; i < glyphListByCharSize; ++i)
    ASSERT_LE(glyphListByChar[i - 1].u, glyphListByChar[i].u) << i;
  int first;
  int n = glyphListNames(0x20, &first);
  std::vector<std::string> names;
  for (int i = 0; i < n; ++i)
    names.push_back(glyphList[glyphListByChar[first + i].entry].name);
  EXPECT_EQ(names, (std::vector<std::string>{"space", "spacehackarabic"}));
  EXPECT_EQ(glyphListNames(0x1f600, &first), 0);
}

} // namespace
