// Named destinations: the Dests dictionary first, then the name tree, with
// Limits choosing the kid and sorted keys ending the search early.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "document/Catalog.h"
#include "document/Link.h"
#include "syntax/Parser.h"
#include "SyntaxTestUtil.h"

namespace {

// A catalog over direct objects: one page plus the given catalog entries.
class TestCatalog {
public:
  explicit TestCatalog(const std::string &entries)
      : file("<< /Type /Catalog /Pages << /Type /Pages /Count 1 /Kids [<< /Type /Page "
             "/MediaBox [0 0 612 792] >>] >> " +
             entries + " >>") {
    Parser parser(new Lexer(file.stream()));
    parser.getObj(&obj);
    cat = new Catalog(&obj);
  }
  ~TestCatalog() {
    delete cat;
    obj.free();
  }
  TestCatalog(const TestCatalog &) = delete;
  TestCatalog &operator=(const TestCatalog &) = delete;

  // Page reference number of the destination for `name`, 0 when ok but not
  // a reference, -1 when there is none, -2 when it is not ok.
  int find(const char *name) {
    GString n(name);
    LinkDest *d = cat->findDest(&n);
    int r = !d ? -1 : !d->isOk() ? -2 : d->isPageRef() ? d->getPageRef().num : 0;
    delete d;
    return r;
  }

  MemStream file;
  Object obj;
  Catalog *cat;
};

} // namespace

TEST(CatalogDest, DestsDictionaryWinsOverNameTree) {
  TestCatalog c("/Dests << /a [10 0 R /Fit] /d << /D [11 0 R /FitH 5] >> >> "
                "/Names << /Dests << /Names [(a) [20 0 R /Fit] (b) [21 0 R /Fit]] >> >>");
  ASSERT_TRUE(c.cat->isOk());
  EXPECT_EQ(c.find("a"), 10);
  EXPECT_EQ(c.find("d"), 11);
  EXPECT_EQ(c.find("b"), 21); // not in Dests: the tree answers
  EXPECT_EQ(c.find("zz"), -1);
}

TEST(CatalogDest, LimitsChooseTheKid) {
  // The name p lies in the second kid's limits only; the first kid would
  // answer too if it were searched.
  TestCatalog c("/Names << /Dests << /Kids ["
                "<< /Limits [(a) (m)] /Names [(a) [1 0 R /Fit] (p) [2 0 R /Fit]] >> "
                "<< /Limits [(n) (z)] /Names [(n) [3 0 R /Fit] (p) [4 0 R /Fit]] >> ] >> >>");
  EXPECT_EQ(c.find("p"), 4);
  EXPECT_EQ(c.find("a"), 1);
  EXPECT_EQ(c.find("n"), 3);
  EXPECT_EQ(c.find("m"), -1);
  EXPECT_EQ(c.find("zz"), -1);
}

TEST(CatalogDest, SortedKeysStopTheSearch) {
  // After c comes a stray b: never reached, since b < c ends the walk.
  TestCatalog c("/Names << /Dests << /Names [(a) [1 0 R /Fit] 7 [9 0 R /Fit] (c) [3 0 R /Fit] "
                "(b) [2 0 R /Fit] (e)] >> >>");
  EXPECT_EQ(c.find("a"), 1);
  EXPECT_EQ(c.find("c"), 3);
  EXPECT_EQ(c.find("b"), -1);
  EXPECT_EQ(c.find("e"), -1); // key at the end without a value
}

TEST(CatalogDest, NamesWinsOverKidsAndNodesNeedLimits) {
  TestCatalog c("/Names << /Dests << /Names [(a) [1 0 R /Fit]] "
                "/Kids [<< /Limits [(a) (z)] /Names [(b) [2 0 R /Fit]] >>] >> >>");
  EXPECT_EQ(c.find("a"), 1);
  EXPECT_EQ(c.find("b"), -1);
  TestCatalog d("/Names << /Dests << /Kids [<< /Names [(b) [2 0 R /Fit]] >> "
                "<< /Limits [(b)] /Names [(b) [3 0 R /Fit]] >> "
                "<< /Limits [/a /z] /Names [(b) [4 0 R /Fit]] >> "
                "<< /Limits [(a) (c)] /Names [(b) [5 0 R /Fit]] >>] >> >>");
  EXPECT_EQ(d.find("b"), 5);
}

TEST(CatalogDest, BadValues) {
  ErrorCapture log;
  TestCatalog c("/Dests << /n 5 /d << /D 7 >> /bad [3 /Fit] >>");
  EXPECT_EQ(c.find("n"), -1);
  EXPECT_EQ(c.find("d"), -1);
  EXPECT_EQ(c.find("bad"), -2); // returned all the same; the caller checks
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"Bad named destination value", "Bad named destination value",
                                      "Bad annotation destination"}));
  TestCatalog none("/Dests 5 /Names 6");
  EXPECT_EQ(none.find("a"), -1);
}

TEST(CatalogDest, DeepTreeIsBounded) {
  // Nested kids, each claiming the whole name range: the limit's depth is
  // searched, one more is not.
  for (int levels : {Catalog::maxNameTreeDepth, Catalog::maxNameTreeDepth + 1}) {
    std::string tree = "<< /Limits [(a) (z)] /Names [(x) [1 0 R /Fit]] >>";
    for (int i = 0; i < levels; ++i)
      tree = "<< /Limits [(a) (z)] /Kids [" + tree + "] >>";
    TestCatalog c("/Names << /Dests " + tree + " >>");
    EXPECT_EQ(c.find("x"), levels <= Catalog::maxNameTreeDepth ? 1 : -1) << levels;
  }
}
