// The command line as the user meets it: banner, usage text and exit status
// of the real program, option words that are no options, password files and
// the reasons a PDF file cannot be opened.
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "TestUtil.h"

namespace {

// Tests match this as a prefix of the banner, so the notice line after it may change freely. The
// line end belongs to the match, which makes a longer version number fail.
const std::string bannerFirstLine = "quarlow version 0.91\n";

// Compared whole, so a change to the program's wording, spacing or option order must be repeated
// here to the byte.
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
                              "  -nocrop          : keep text outside the page's crop box\n"
                              "  -json            : write words and their boxes as JSON\n"
                              "  -upw <string>    : user password (for encrypted files)\n"
                              "  -opw <string>    : owner password (for encrypted files)\n"
                              "  -pwfile <string> : read the user and owner passwords from a "
                              "file\n"
                              "  -q               : don't print any messages or errors\n"
                              "  -v               : print copyright and version info\n"
                              "  -h               : print usage information\n"
                              "  -help            : print usage information\n";

// Splits stderr into the two banner lines and the rest.
void splitBanner(const std::string &err, std::string &banner, std::string &rest) {
  size_t nl1 = err.find('\n');
  // With no line end at all npos is passed on, because npos + 1 would wrap round to 0.
  size_t nl2 = nl1 == std::string::npos ? nl1 : err.find('\n', nl1 + 1);
  // Fewer than two line ends leave rest empty, so a test that expects usageText there fails and
  // shows the difference.
  if (nl2 == std::string::npos) {
    banner = err;
    rest.clear();
    return;
  }
  // The + 1 keeps the second line end in the banner: for "a\nb\nUsage" nl2 is 3, the banner is
  // "a\nb\n" and rest starts at "Usage".
  banner = err.substr(0, nl2 + 1);
  rest = err.substr(nl2 + 1);
}

} // namespace

// None of the named files exists, so status 1 instead of 2 shows that the words are judged before
// a file is opened. Each run gets an empty directory of its own, where a file left behind would be
// seen.
TEST(Cli, RejectedCommandLinesPrintBannerAndUsage) {
  // Covers a wrong number of file names, a value that is missing or no number, and unknown option
  // words. After "--" the word -q counts as a file name, which makes three. An unknown word before
  // "--" or after --version still rejects the line.
  const std::vector<std::vector<std::string>> lines = {
      {},
      {"a.pdf", "b.txt", "c"},
      {"-f", "x", "file.pdf"},
      {"file.pdf", "-l"},
      {"-upw"},
      {"file.pdf", "-opw"},
      {"-h", "file.pdf"},
      {"-help"},
      {"-q"},
      {"--", "-q", "a", "b"},
      // A word that looks like an option and is none is no file name.
      {"file.pdf", "--utf8"},
      {"-x", "file.pdf"},
      {"file.pdf", "out.txt", "-Q"},
      {"--utf8", "--", "file.pdf"},
      {"--help=all"},
      {"--version", "-zz"},
  };
  for (const auto &args : lines) {
    // Brackets keep the word boundaries visible in a failure message: {"-f", "x"} becomes [-f][x],
    // and the case without words has an empty label.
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
    // The first line has 21 bytes, so the banner needs at least 23: a second line holding nothing
    // but its line end is not enough.
    EXPECT_GT(banner.size(), bannerFirstLine.size() + 1) << label; // a notice line
    EXPECT_EQ(rest, usageText) << label;
    EXPECT_TRUE(listDir(dir.path()).empty()) << label;
  }
}

// -v wins over -h and over a wrong number of file names, but keeps exit status 1, unlike
// --version.
TEST(Cli, VersionPrintsTwoLinesOnly) {
  for (const auto &args : std::vector<std::vector<std::string>>{
           {"-v", "file.pdf"}, {"-v"}, {"file.pdf", "-h", "-v"}, {"-v", "a", "b", "c"}}) {
    TempDir dir;
    // The content is no PDF, so an attempt to convert it would add an error message and end with
    // another status.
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

// -f lacks its value here, which rejects the command line; -q before it must not hide the reason.
TEST(Cli, QuietDoesNotSilenceUsage) {
  RunResult r = runQuarlow({"-q", "-f"});
  EXPECT_EQ(r.status, 1);
  std::string banner, rest;
  splitBanner(r.err, banner, rest);
  EXPECT_EQ(rest, usageText);
}

TEST(Cli, GnuHelpAndVersionGoToStandardOutput) {
  struct Case {
    std::vector<std::string> args;
    // True if the usage text must follow the banner. In the last case --version wins over the
    // earlier --help, and three file names do no harm.
    bool usage;
  } cases[] = {
      {{"--help"}, true},
      {{"file.pdf", "--help"}, true},
      {{"--version"}, false},
      {{"--help", "--version", "a", "b", "c"}, false},
  };
  for (const Case &c : cases) {
    TempDir dir;
    dir.write("file.pdf", "not read");
    RunOptions o;
    o.cwd = dir.path();
    RunResult r = runQuarlow(c.args, o);
    EXPECT_EQ(r.status, 0) << c.args[0];
    EXPECT_EQ(r.err, "") << c.args[0];
    std::string banner, rest;
    splitBanner(r.out, banner, rest);
    EXPECT_EQ(banner.compare(0, bannerFirstLine.size(), bannerFirstLine), 0) << r.out;
    EXPECT_EQ(rest, c.usage ? usageText : "") << c.args[0];
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"file.pdf"});
  }
  // After "--" they are file names like any other word.
  RunResult r = runQuarlow({"--", "--help"});
  // Status 2 means the command line was accepted and only opening the file failed; a rejected line
  // would give 1.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("Couldn't open file '--help'"), std::string::npos) << r.err;
}

namespace {

// The literals are joined by the preprocessor's neighbour, the compiler, without a +, so
// QUARLOW_SOURCE_DIR must itself be a string literal.
const std::string encrypted = QUARLOW_SOURCE_DIR "/tests/data/document/enc-user.pdf";

} // namespace

TEST(Cli, PasswordFileGivesUserAndOwnerPasswords) {
  // The text obtained with -upw is the reference for the runs below, so the test stops if it is
  // missing.
  RunResult plain = runQuarlow({"-upw", "user-secret", encrypted, "-"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_NE(plain.out, "");
  // The first line is the user password, the second the owner password, and either one opens the
  // file. LF or CR LF ends a line; a blank or a lone CR stays part of the password.
  struct Case {
    const char *label;
    std::string bytes;
    // Standing before -pwfile, these show that the file replaces an earlier -upw, even when it is
    // empty.
    std::vector<std::string> opts; // before -pwfile
    int status;
  } cases[] = {
      {"user line", "user-secret\n", {}, 0},
      {"no line end", "user-secret", {}, 0},
      {"CR LF", "user-secret\r\n", {}, 0},
      {"owner line", "wrong\nowner-secret\n", {}, 0},
      {"empty user line", "\nowner-secret", {}, 0},
      {"wins over -upw", "user-secret\n", {"-upw", "wrong"}, 0},
      {"wrong user", "wrong\n", {}, 2},
      {"blank kept", "user-secret \n", {}, 2},
      {"a lone CR kept", "user-secret\r", {}, 2},
      {"third line unused", "wrong\nwrong\nuser-secret\n", {}, 2},
      {"empty file", "", {"-upw", "user-secret"}, 2},
  };
  for (const Case &c : cases) {
    TempDir dir;
    std::string pw = dir.write("pw", c.bytes);
    std::vector<std::string> args = c.opts;
    // The list needs one element type, hence the explicit std::string around the literals. The
    // last "-" sends the text to standard output.
    for (const std::string &a : {std::string("-pwfile"), pw, encrypted, std::string("-")})
      args.push_back(a);
    RunResult r = runQuarlow(args);
    EXPECT_EQ(r.status, c.status) << c.label << ": " << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.out, plain.out) << c.label;
      EXPECT_EQ(r.err, "") << c.label;
    } else {
      EXPECT_EQ(r.out, "") << c.label;
      EXPECT_NE(r.err.find("Error: Incorrect user password\n"), std::string::npos) << c.label;
    }
  }

  // From standard input, while the PDF file is a file.
  RunOptions piped;
  piped.input = "user-secret\n";
  RunResult r = runQuarlow({"-pwfile", "-", encrypted, "-"}, piped);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, plain.out);

  // A file without line ends is read only so far: the password is cut as
  // -upw cuts it, and the run ends.
  r = runQuarlow({"-pwfile", "/dev/zero", encrypted, "-"});
  EXPECT_EQ(r.status, 2);
  // rfind with position 0 tests for a prefix: this must be the first message.
  EXPECT_EQ(r.err.rfind("Error: Incorrect user password\n", 0), 0) << r.err;
}

TEST(Cli, PasswordFileThatCannotBeReadRejectsTheCommandLine) {
  TempDir dir;
  // A copy in the temporary directory, so that a text file named after the PDF would show up in
  // the listing below.
  std::string pdf = dir.write("doc.pdf", readWholeFile(encrypted));
  struct Case {
    std::vector<std::string> args;
    // input is fed to standard input; err is the whole of standard error, so neither banner nor
    // usage text may appear, although the status is 1.
    std::string input, err;
  } cases[] = {
      {{"-pwfile", dir.file("none"), pdf},
       "",
       "Error: Couldn't open password file '" + dir.file("none") +
           "': No such file or directory\n"},
      {{"-pwfile", dir.path(), pdf},
       "",
       "Error: Couldn't read password file '" + dir.path() + "': Is a directory\n"},
      {{"-pwfile", "-", "-", dir.file("out.txt")},
       readWholeFile(encrypted),
       "Error: Standard input can't hold both the PDF file and the passwords\n"},
  };
  for (const Case &c : cases) {
    RunOptions o;
    o.input = c.input;
    RunResult r = runQuarlow(c.args, o);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(listDir(dir.path()), std::vector<std::string>{"doc.pdf"}) << c.err;
    // The same line with -q keeps its status but loses the message, whereas usage text is printed
    // even then.
    std::vector<std::string> quiet = c.args;
    quiet.insert(quiet.begin(), "-q");
    r = runQuarlow(quiet, o);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, "") << c.err;
  }
}

TEST(Cli, OpenErrorsSayWhy) {
  TempDir dir;
  // A regular file used as a directory in the third path below, which makes the system report "Not
  // a directory".
  std::string plain = dir.write("plain.pdf", "not a directory");
  struct Case {
    std::string name, reason;
  } cases[] = {
      {dir.file("missing.pdf"), "No such file or directory"},
      {dir.path(), "Is a directory"},
      {plain + "/x.pdf", "Not a directory"},
  };
  for (const Case &c : cases) {
    RunResult r = runQuarlow({c.name, dir.file("out.txt")});
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.err, "Error: Couldn't open file '" + c.name + "': " + c.reason + "\n");
  }
  // One check serves all three runs, since they name the same text file.
  EXPECT_FALSE(fileExists(dir.file("out.txt")));

  // A file its reader may not read; root reads any file, so as root the
  // program runs as nobody.
  std::string locked = dir.write("locked.pdf", "%PDF-1.4\n");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  // Lets other users search the directory, so that the refusal comes from the file's own mode.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  std::vector<std::string> args = {locked, "-"};
  RunResult r;
  if (geteuid() == 0) {
    std::string setpriv = findProgram("setpriv");
    ASSERT_NE(setpriv, "") << "setpriv (util-linux) runs the program as nobody";
    // setpriv takes its own options first, then the program and its arguments, so all of these go
    // in front. Group and supplementary groups are dropped too, leaving no rights of root's
    // groups.
    args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", QUARLOW_BIN});
    r = runProgram(setpriv, args);
  } else {
    r = runQuarlow(args);
  }
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Error: Couldn't open file '" + locked + "': Permission denied\n");
}
