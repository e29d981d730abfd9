// Configuration file read from a home directory the test controls.
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "font/Params.h"
#include "TestUtil.h"

namespace {

// Points HOME at a temporary directory, writes a configuration file there and checks the two
// tables that Params builds from it. Each test creates its HomeDir before calling read, so the
// user's own file stays out of the result, and HOME is put back when the test ends. The helpers
// paths and maps copy the tables into vectors, which lets a test compare a whole table, order
// included, in one step.
class HomeDir {
public:
  HomeDir() {
    const char *old = getenv("HOME");
    hadOld = old != nullptr;
    // Copied because the setenv below may invalidate the string that getenv returned.
    if (old) oldValue = old;
    setenv("HOME", dir.path().c_str(), 1);
  }
  ~HomeDir() {
    if (hadOld)
      setenv("HOME", oldValue.c_str(), 1);
    else
      unsetenv("HOME");
  }
  // Constructed before the constructor body uses its path, and destroyed only after the destructor
  // body has restored HOME.
  TempDir dir;

private:
  // Tells an unset HOME from an empty one, which oldValue alone could not.
  bool hadOld;
  std::string oldValue;
};

std::vector<std::string> paths(const Params &params) {
  std::vector<std::string> v;
  // The table carries no count: a null pointer ends it.
  for (char **p = params.getFontPath(); *p; ++p)
    v.push_back(*p);
  return v;
}

std::vector<std::pair<std::string, std::string>> maps(const Params &params) {
  std::vector<std::pair<std::string, std::string>> v;
  // Here the end mark is an entry whose pdfFont is null.
  for (DevFontMapEntry *e = params.getDevFontMap(); e->pdfFont; ++e)
    v.emplace_back(e->pdfFont, e->devFont);
  return v;
}

} // namespace

TEST(Params, MissingFileGivesEmptyTables) {
  HomeDir home;
  Params params;
  params.read(".tamselrc");
  // ASSERT, because the lines below dereference both tables.
  ASSERT_NE(params.getFontPath(), nullptr);
  ASSERT_NE(params.getDevFontMap(), nullptr);
  EXPECT_EQ(params.getFontPath()[0], nullptr);
  EXPECT_EQ(params.getDevFontMap()[0].pdfFont, nullptr);
}

TEST(Params, ReadsBothKeywords) {
  HomeDir home;
  std::string rc;
  for (int i = 1; i <= 9; ++i)
    rc += "fontpath /fonts/dir" + std::to_string(i) + (i == 3 ? " ignored words\n" : "\n");
  // A device font name may contain blanks, so it runs up to the tab, and the two blanks before the
  // tab are dropped.
  rc += "fontmap Helvetica-Narrow  Nimbus Sans Narrow  \tcomment after tab\n";
  rc += "   \t fontmap Times-Roman\tTimes\n";
  rc += "  fontpath /indented\n";
  rc += "# fontpath /commented\n";
  rc += "FontPath /wrong-case\n";
  rc += "fontpath\n";            // no directory
  rc += "fontmap OnlyPdfName\n"; // no device font
  rc += "fontmap Blank   \t\n";  // device font all blanks
  rc += "\n   \n";
  rc += "something else\n";
  rc += "fontmap Courier Courier Mono"; // last line without a line end
  home.dir.write(".tamselrc", rc);
  Params params;
  params.read(".tamselrc");
  // The commented, wrongly cased and incomplete lines add no entry and do not stop the reading.
  std::vector<std::string> expectPaths;
  for (int i = 1; i <= 9; ++i)
    expectPaths.push_back("/fonts/dir" + std::to_string(i));
  expectPaths.push_back("/indented");
  EXPECT_EQ(paths(params), expectPaths);
  std::vector<std::pair<std::string, std::string>> expectMaps = {
      {"Helvetica-Narrow", "Nimbus Sans Narrow"},
      {"Times-Roman", "Times"},
      {"Courier", "Courier Mono"}};
  EXPECT_EQ(maps(params), expectMaps);
}

TEST(Params, LongLinesAreReadInPiecesOf254) {
  HomeDir home;
  // 300 characters: the first 254 form one line, the other 46 (a complete
  // fontpath line of their own) the next.
  std::string tail = "fontpath /from-the-second-piece/abcdefghijklm";
  ASSERT_EQ(tail.size(), 45u);
  // 10 characters plus 244 make 254, so the cut falls just before the blank that joins the tail.
  // Read as one line, the tail would be ignored as extra words.
  std::string first = "fontpath /" + std::string(244, 'p');
  ASSERT_EQ(first.size(), 254u);
  std::string line = first + " " + tail;
  ASSERT_EQ(line.size(), 300u);
  home.dir.write(".tamselrc", line + "\nfontpath /after\n");
  Params params;
  params.read(".tamselrc");
  std::vector<std::string> expect = {"/" + std::string(244, 'p'),
                                     "/from-the-second-piece/abcdefghijklm", "/after"};
  EXPECT_EQ(paths(params), expect);
}

TEST(Params, ManyEntriesGrowTheTables) {
  HomeDir home;
  std::string rc;
  for (int i = 0; i < 100; ++i)
    rc += "fontpath /d" + std::to_string(i) + "\nfontmap F" + std::to_string(i) + " D " +
          std::to_string(i) + "\n";
  home.dir.write(".tamselrc", rc);
  Params params;
  params.read(".tamselrc");
  std::vector<std::string> p = paths(params);
  std::vector<std::pair<std::string, std::string>> m = maps(params);
  // Checked first so that index 99 below exists.
  ASSERT_EQ(p.size(), 100u);
  ASSERT_EQ(m.size(), 100u);
  EXPECT_EQ(p[99], "/d99");
  EXPECT_EQ(m[99].second, "D 99");
  // Reading again replaces the tables instead of adding to them.
  params.read(".tamselrc");
  EXPECT_EQ(paths(params).size(), 100u);
}
