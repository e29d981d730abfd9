// The command line as the user meets it: banner, usage text and exit status
// of the real program.
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "TestUtil.h"

namespace {

// Each test runs the program with a list of arguments and checks its exit status and standard
// error, which splitBanner cuts after the second newline. The banner is matched by its first line
// only, while the rest must equal the whole usage text or be empty. Two of the tests run in a
// fresh temporary directory, so that a file created by a relative name would show up in its
// listing.
const std::string bannerFirstLine = "quarlow version 0.91\n";

// Compared byte for byte, so order, wording and padding all count. The colon column follows the
// longest option, -columns; a longer one would shift every line here.
const std::string usageText = "Usage: quarlow [options] <PDF-file> [<text-file>]\n"
                              "  -f <int>         : first page to convert\n"
                              "  -l <int>         : last page to convert\n"
                              "  -ascii7          : convert to 7-bit ASCII (default is 8-bit ISO "
                              "Latin-1)\n"
                              "  -latin2          : convert to ISO Latin-2 character set\n"
                              "  -latin5          : convert to ISO Latin-5 character set\n"
                              "  -utf8            : convert to UTF-8\n"
                              "  -raw             : keep strings in content stream order\n"
                              "  -columns         : write multi-column text one column after "
                              "another\n"
                              "  -upw <string>    : user password (for encrypted files)\n"
                              "  -opw <string>    : owner password (for encrypted files)\n"
                              "  -q               : don't print any messages or errors\n"
                              "  -v               : print copyright and version info\n"
                              "  -h               : print usage information\n"
                              "  -help            : print usage information\n";

// Splits stderr into the two banner lines and the rest.
void splitBanner(const std::string &err, std::string &banner, std::string &rest) {
  size_t nl1 = err.find('\n');
  // A missing first newline is passed on as npos, because npos + 1 wraps to 0 and would restart
  // the search. With fewer than two newlines everything counts as banner and rest is empty.
  size_t nl2 = nl1 == std::string::npos ? nl1 : err.find('\n', nl1 + 1);
  if (nl2 == std::string::npos) {
    banner = err;
    rest.clear();
    return;
  }
  banner = err.substr(0, nl2 + 1);
  rest = err.substr(nl2 + 1);
}

} // namespace

TEST(Cli, RejectedCommandLinesPrintBannerAndUsage) {
  // The cases cover too few or too many file names, a missing or non-numeric option value, and a
  // help request, even beside a valid file name. After "--" the word -q is a file name too, which
  // makes three.
  const std::vector<std::vector<std::string>> lines = {
      {},       {"a.pdf", "b.txt", "c"}, {"-f", "x", "file.pdf"}, {"file.pdf", "-l"},
      {"-upw"}, {"file.pdf", "-opw"},    {"-h", "file.pdf"},      {"-help"},
      {"-q"},   {"--", "-q", "a", "b"},
  };
  for (const auto &args : lines) {
    std::string label;
    for (const std::string &a : args)
      label += "[" + a + "]";
    TempDir dir;
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = runQuarlow(args, o);
    EXPECT_EQ(r.status, 1) << label;
    EXPECT_EQ(r.out, "") << label;
    std::string banner, rest;
    splitBanner(r.err, banner, rest);
    EXPECT_EQ(banner.compare(0, bannerFirstLine.size(), bannerFirstLine), 0) << label;
    // An empty second line would add just its newline, hence the + 1.
    EXPECT_GT(banner.size(), bannerFirstLine.size() + 1) << label; // a notice line
    EXPECT_EQ(rest, usageText) << label;
    EXPECT_TRUE(listDir(dir.path()).empty()) << label;
  }
}

TEST(Cli, VersionPrintsTwoLinesOnly) {
  for (const auto &args : std::vector<std::vector<std::string>>{
           {"-v", "file.pdf"}, {"-v"}, {"file.pdf", "-h", "-v"}, {"-v", "a", "b", "c"}}) {
    TempDir dir;
    // The content is not a PDF, so an attempt to convert it could not pass unnoticed as a normal
    // run; the listing below also expects this one file and no other.
    dir.write("file.pdf", "not read");
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = runQuarlow(args, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    std::string banner, rest;
    splitBanner(r.err, banner, rest);
    EXPECT_EQ(banner.compare(0, bannerFirstLine.size(), bannerFirstLine), 0);
    EXPECT_EQ(rest, "");
    // Nothing created next to the input.
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"file.pdf"});
  }
}

// -f has no value here, so the line is rejected although -q was given before it.
TEST(Cli, QuietDoesNotSilenceUsage) {
  RunResult r = runQuarlow({"-q", "-f"});
  EXPECT_EQ(r.status, 1);
  std::string banner, rest;
  splitBanner(r.err, banner, rest);
  EXPECT_EQ(rest, usageText);
}
