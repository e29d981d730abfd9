/*
 * Checks the two directions of FontEncoding: code to name by table index, and name to code through
 * a fixed-size hash probed slot by slot. The predefined tables are global and are only read here;
 * tests that add names build their own encoding or work on a copy. To force collisions,
 * prefixForSlot searches for a prefix that hashOf sends to a chosen slot, and the tests add
 * suffixes to it.
 */
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "font/FontEncoding.h"
#include "support/gmem.h"

namespace {

// Only the first two characters count, so any suffix on a two-letter prefix keeps its slot. The
// collision tests rely on this giving the same slot as the class. With 419 slots, "Cl1" gives 67 *
// 61 + 108 = 4195, which is slot 5.
int hashOf(const std::string &s) {
  int h = 0;
  if (!s.empty()) {
    // The unsigned cast keeps bytes above 127 from making the remainder negative.
    h = (Guchar)s[0];
    if (s.size() > 1) h = h * 61 + (Guchar)s[1];
  }
  return h % FontEncoding::hashSize;
}

// A two-letter prefix whose names land in the given slot.
std::string prefixForSlot(int slot) {
  for (int a = 'A'; a <= 'z'; ++a)
    for (int b = 'A'; b <= 'z'; ++b) {
      std::string s{(char)a, (char)b};
      if (hashOf(s) == slot) return s;
    }
  // No pair matched; callers assert on the empty string before building names from it.
  return "";
}

} // namespace

TEST(FontEncoding, StandardTablesHaveTheirSizesAndExceptions) {
  EXPECT_EQ(standardEncoding.getSize(), 335);
  EXPECT_EQ(symbolEncoding.getSize(), 257);
  EXPECT_EQ(zapfDingbatsEncoding.getSize(), 270);
  EXPECT_EQ(macRomanEncoding.getSize(), 256);
  EXPECT_EQ(winAnsiEncoding.getSize(), 256);

  const struct {
    FontEncoding *enc;
    int code;
    const char *name; // null: no name
  } cases[] = {
      {&standardEncoding, 32, "space"},         {&standardEncoding, 39, "quoteright"},
      {&standardEncoding, 96, "quoteleft"},     {&standardEncoding, 127, nullptr},
      {&standardEncoding, 256, "Aacute"},       {&standardEncoding, 334, "zcaron"},
      {&symbolEncoding, 65, "Alpha"},           {&symbolEncoding, 240, nullptr},
      {&symbolEncoding, 256, "apple"},          {&zapfDingbatsEncoding, 256, "a205"},
      {&zapfDingbatsEncoding, 258, "a85"},      {&zapfDingbatsEncoding, 269, "a96"},
      {&macRomanEncoding, 210, "quotedblleft"}, {&macRomanEncoding, 202, "space"},
      {&macRomanEncoding, 219, "currency"},     {&macRomanEncoding, 173, nullptr},
      {&macRomanEncoding, 240, nullptr},        {&winAnsiEncoding, 39, "quotesingle"},
      {&winAnsiEncoding, 96, "grave"},          {&winAnsiEncoding, 128, "Euro"},
      {&winAnsiEncoding, 142, "Zcaron"},        {&winAnsiEncoding, 158, "zcaron"},
      {&winAnsiEncoding, 157, "bullet"},        {&winAnsiEncoding, 130, "quotesinglbase"},
      {&winAnsiEncoding, 255, "ydieresis"},     {&winAnsiEncoding, 31, nullptr},
  };
  for (auto &c : cases) {
    const char *n = c.enc->getCharName(c.code);
    if (c.name)
      EXPECT_STREQ(n, c.name) << c.code;
    else
      EXPECT_EQ(n, nullptr) << c.code;
  }
  // Out-of-range codes read as unnamed rather than outside the table.
  EXPECT_EQ(winAnsiEncoding.getCharName(256), nullptr);
  EXPECT_EQ(winAnsiEncoding.getCharName(-1), nullptr);
}

TEST(FontEncoding, HighestCodeOfANameWins) {
  EXPECT_EQ(winAnsiEncoding.getCharCode("space"), 160);
  EXPECT_EQ(winAnsiEncoding.getCharCode("hyphen"), 173);
  EXPECT_EQ(winAnsiEncoding.getCharCode("bullet"), 157);
  EXPECT_EQ(macRomanEncoding.getCharCode("space"), 202);
  EXPECT_EQ(winAnsiEncoding.getCharCode("A"), 65);
  EXPECT_EQ(standardEncoding.getCharCode("zcaron"), 334);
  EXPECT_EQ(winAnsiEncoding.getCharCode("nosuchglyph"), -1);
  EXPECT_EQ(winAnsiEncoding.getCharCode(""), -1);

  // Entered in code order or added later with a lower code: still the highest.
  FontEncoding enc;
  // Each addChar gets its own heap copy, even for an equal name, and the test never frees it.
  enc.addChar(70, copyString("x"));
  enc.addChar(20, copyString("x"));
  EXPECT_EQ(enc.getCharCode("x"), 70);
  enc.addChar(90, copyString("x"));
  EXPECT_EQ(enc.getCharCode("x"), 90);
}

TEST(FontEncoding, ReplacementFreesSlotButKeepsProbeChains) {
  std::string p = prefixForSlot(5);
  ASSERT_FALSE(p.empty());
  FontEncoding enc;
  enc.addChar(1, copyString((p + "1").c_str())); // slot 5
  enc.addChar(2, copyString((p + "2").c_str())); // collides: slot 6
  EXPECT_EQ(enc.getCharCode((p + "2").c_str()), 2);

  // "zz" hashes to slot 22, so it does not refill slot 5 itself.
  enc.addChar(1, copyString("zz")); // slot 5 becomes freed, not empty
  EXPECT_STREQ(enc.getCharName(1), "zz");
  EXPECT_EQ(enc.getCharCode((p + "1").c_str()), -1);
  EXPECT_EQ(enc.getCharCode((p + "2").c_str()), 2); // search passes the freed slot
  EXPECT_EQ(enc.getCharCode("zz"), 1);

  enc.addChar(3, copyString((p + "3").c_str())); // reuses the freed slot
  EXPECT_EQ(enc.getCharCode((p + "3").c_str()), 3);
  // Reusing slot 5 must leave the entry in slot 6 reachable.
  EXPECT_EQ(enc.getCharCode((p + "2").c_str()), 2);

  // A code outside the table takes nothing and leaks nothing.
  enc.addChar(256, copyString("far"));
  enc.addChar(-1, copyString("far"));
  EXPECT_EQ(enc.getCharCode("far"), -1);
}

TEST(FontEncoding, ProbingWrapsFromLastSlotToFirst) {
  std::string p = prefixForSlot(FontEncoding::hashSize - 1);
  ASSERT_FALSE(p.empty());
  FontEncoding enc;
  // All three start at slot 418, the last one: the first stays there, the second wraps to slot 0
  // and the third goes to slot 1.
  enc.addChar(10, copyString((p + "a").c_str()));
  enc.addChar(11, copyString((p + "b").c_str()));
  enc.addChar(12, copyString((p + "c").c_str()));
  EXPECT_EQ(enc.getCharCode((p + "a").c_str()), 10);
  EXPECT_EQ(enc.getCharCode((p + "b").c_str()), 11);
  EXPECT_EQ(enc.getCharCode((p + "c").c_str()), 12);
}

TEST(FontEncoding, FullHashKeepsNamesButCannotFindTheRest) {
  // More distinct names than slots: the first 419 are found, the rest keep
  // their names but the lookup gives up after visiting every slot.
  const int n = FontEncoding::hashSize + 30;
  std::vector<std::string> names;
  std::vector<const char *> table;
  for (int i = 0; i < n; ++i)
    names.push_back("g" + std::to_string(i));
  // Pointers are taken only once names is complete, since a growing vector moves its strings and
  // would leave earlier pointers dangling.
  for (auto &s : names)
    table.push_back(s.c_str());
  FontEncoding enc(table.data(), n);
  for (int i = 0; i < n; ++i) {
    EXPECT_STREQ(enc.getCharName(i), names[i].c_str());
    // Codes equal insertion order, so 0 to 418 fill the hash and 419 to 448 find no slot.
    EXPECT_EQ(enc.getCharCode(names[i].c_str()), i < FontEncoding::hashSize ? i : -1) << i;
  }
  // With no empty slot left to end the search, a missing name must still return -1 instead of
  // looping.
  EXPECT_EQ(enc.getCharCode("absent"), -1);
}

TEST(FontEncoding, CopyIsDeepAndIndependent) {
  FontEncoding *c = winAnsiEncoding.copy();
  ASSERT_EQ(c->getSize(), 256);
  EXPECT_NE(c->getCharName(65), winAnsiEncoding.getCharName(65));
  EXPECT_STREQ(c->getCharName(65), "A");
  EXPECT_EQ(c->getCharCode("space"), 160);
  c->addChar(65, copyString("a"));
  c->addChar(160, copyString("nbspace"));
  EXPECT_STREQ(winAnsiEncoding.getCharName(65), "A");
  EXPECT_EQ(winAnsiEncoding.getCharCode("space"), 160);
  EXPECT_EQ(c->getCharCode("A"), -1);
  EXPECT_EQ(c->getCharCode("a"), 97);     // 97 is higher than 65
  // Code 32 still has this name, but the lookup does not fall back to a lower code.
  EXPECT_EQ(c->getCharCode("space"), -1); // the highest code was replaced
  FontEncoding *cc = c->copy();
  // The source goes first, so a name shared between the copies would be read after being freed.
  delete c;
  EXPECT_STREQ(cc->getCharName(160), "nbspace");
  delete cc;

  FontEncoding *sc = standardEncoding.copy(); // copies keep the source's size
  EXPECT_EQ(sc->getSize(), 335);
  EXPECT_EQ(sc->getCharCode("Aacute"), 256);
  delete sc;
}
