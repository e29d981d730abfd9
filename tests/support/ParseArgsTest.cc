// Option parser: every quirk of the table-driven parser in one table, the
// number grammars in another, and the usage layout.
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "support/parseargs.h"

namespace {

struct Vals {
  int i = 1;
  double d = 0;
  char s[33] = "";
  GBool q = gFalse, dummy = gFalse;
};

struct Case {
  std::vector<std::string> words; // after the program name
  GBool ok;
  std::vector<std::string> left; // positional words, in order
  int i;
  double d;
  const char *s;
  GBool q;
};

void run(const Case &c, Vals &v, std::vector<std::string> &left, GBool &ok) {
  ArgDesc args[] = {{"-f", argInt, &v.i, 0, "int"},
                    {"-x", argFP, &v.d, 0, "fp"},
                    {"-upw", argString, v.s, sizeof(v.s), "string"},
                    {"-q", argFlag, &v.q, 0, "flag"},
                    {"-d", argFlagDummy, &v.dummy, 0, "never matched"},
                    {nullptr, argFlag, nullptr, 0, nullptr}};
  std::vector<std::string> store = c.words;
  store.insert(store.begin(), "prog");
  std::vector<char *> argv;
  for (std::string &w : store)
    argv.push_back(&w[0]);
  argv.push_back(nullptr);
  int argc = (int)store.size();
  ok = parseArgs(args, &argc, argv.data());
  left.clear();
  EXPECT_STREQ(argv[0], "prog");
  for (int k = 1; k < argc; ++k)
    left.push_back(argv[k]);
  EXPECT_EQ(argv[argc], nullptr);
}

} // namespace

TEST(ParseArgs, OptionQuirks) {
  const std::string pw40 = "0123456789abcdefghijABCDEFGHIJ0123456789";
  const Case cases[] = {
      {{}, gTrue, {}, 1, 0, "", gFalse},
      {{"a.pdf"}, gTrue, {"a.pdf"}, 1, 0, "", gFalse},
      {{"-f", "3", "a.pdf"}, gTrue, {"a.pdf"}, 3, 0, "", gFalse},
      // Options after positional words work the same.
      {{"a.pdf", "-f", "3", "b.txt"}, gTrue, {"a.pdf", "b.txt"}, 3, 0, "", gFalse},
      // Missing value at the end: option removed, failure reported.
      {{"a.pdf", "-f"}, gFalse, {"a.pdf"}, 1, 0, "", gFalse},
      // Malformed value stays behind as a positional word.
      {{"-f", "x", "a.pdf"}, gFalse, {"x", "a.pdf"}, 1, 0, "", gFalse},
      {{"-f", "12ab"}, gFalse, {"12ab"}, 1, 0, "", gFalse},
      // ...or as the next option, which is then applied.
      {{"-f", "-q"}, gFalse, {}, 1, 0, "", gTrue},
      {{"-f", "-7"}, gTrue, {}, -7, 0, "", gFalse},
      {{"-f", "+7"}, gTrue, {}, 7, 0, "", gFalse},
      {{"-f", ""}, gTrue, {}, 0, 0, "", gFalse},
      // Repeated options: the later value wins, flags stay set.
      {{"-f", "2", "-f", "5", "-q", "-q"}, gTrue, {}, 5, 0, "", gTrue},
      // Parsing goes on after a failure.
      {{"-f", "x", "-f", "4"}, gFalse, {"x"}, 4, 0, "", gFalse},
      // "--" ends the options and is removed; later words stay positional.
      {{"-q", "--", "-f", "2"}, gTrue, {"-f", "2"}, 1, 0, "", gTrue},
      {{"--", "-q"}, gTrue, {"-q"}, 1, 0, "", gFalse},
      {{"a", "--", "--"}, gTrue, {"a", "--"}, 1, 0, "", gFalse},
      // Unknown words, a lone "-", and Dummy rows are positional.
      {{"-", "-zz", "-d", "-F"}, gTrue, {"-", "-zz", "-d", "-F"}, 1, 0, "", gFalse},
      {{"-x", "1.5e3"}, gTrue, {}, 1, 1500, "", gFalse},
      {{"-x", "e3"}, gFalse, {"e3"}, 1, 0, "", gFalse},
      {{"-upw", "secret", "f"}, gTrue, {"f"}, 1, 0, "secret", gFalse},
      // Strings are cut to the destination size less one.
      {{"-upw", pw40}, gTrue, {}, 1, 0, "0123456789abcdefghijABCDEFGHIJ01", gFalse},
      // A string option takes any next word, even an option word.
      {{"-upw", "-q"}, gTrue, {}, 1, 0, "-q", gFalse},
      {{"-upw"}, gFalse, {}, 1, 0, "", gFalse},
  };
  for (const Case &c : cases) {
    std::string label;
    for (const std::string &w : c.words)
      label += "[" + w + "]";
    Vals v;
    std::vector<std::string> left;
    GBool ok;
    run(c, v, left, ok);
    EXPECT_EQ(ok, c.ok) << label;
    EXPECT_EQ(left, c.left) << label;
    EXPECT_EQ(v.i, c.i) << label;
    EXPECT_DOUBLE_EQ(v.d, c.d) << label;
    EXPECT_STREQ(v.s, c.s) << label;
    EXPECT_EQ(v.q, c.q) << label;
    EXPECT_FALSE(v.dummy) << label;
  }
}

TEST(ParseArgs, NumberGrammars) {
  const struct {
    const char *s;
    GBool isInt, isFP;
  } cases[] = {{"", gTrue, gTrue},        {"-", gTrue, gTrue},        {"+", gTrue, gTrue},
               {"0", gTrue, gTrue},       {"-12", gTrue, gTrue},      {"+12", gTrue, gTrue},
               {"1a", gFalse, gFalse},    {"a", gFalse, gFalse},      {" 1", gFalse, gFalse},
               {"1 ", gFalse, gFalse},    {"--1", gFalse, gFalse},    {"1.5", gFalse, gTrue},
               {".5", gFalse, gTrue},     {"5.", gFalse, gTrue},      {".", gFalse, gTrue},
               {"1e5", gFalse, gTrue},    {"-1.5E-3", gFalse, gTrue}, {"1e+5", gFalse, gTrue},
               {"e5", gFalse, gFalse},    {".e5", gFalse, gFalse},    {"1e", gFalse, gFalse},
               {"1e-", gFalse, gFalse},   {"1.2.3", gFalse, gFalse},  {"1e5.0", gFalse, gFalse},
               {"1.5e3x", gFalse, gFalse}};
  for (auto &c : cases) {
    EXPECT_EQ(isInt(c.s), c.isInt) << "[" << c.s << "]";
    EXPECT_EQ(isFP(c.s), c.isFP) << "[" << c.s << "]";
  }
}

TEST(ParseArgs, UsageLayout) {
  int i;
  double d;
  char s[8];
  GBool b;
  ArgDesc args[] = {{"-n", argInt, &i, 0, "a number"},
                    {"-scale", argFP, &d, 0, "a factor"},
                    {"-name", argString, s, sizeof(s), nullptr},
                    {"-old", argFlagDummy, &b, 0, "kept for the listing"},
                    {"-olds", argStringDummy, s, 0, "listed too"},
                    {nullptr, argFlag, nullptr, 0, nullptr}};
  testing::internal::CaptureStderr();
  printUsage("prog", nullptr, args);
  printUsage("prog", "<in>", args);
  std::string got = testing::internal::GetCapturedStderr();
  const char *table = "  -n <int>       : a number\n"
                      "  -scale <fp>    : a factor\n"
                      "  -name <string> \n"
                      "  -old           : kept for the listing\n"
                      "  -olds <string> : listed too\n";
  EXPECT_EQ(got, std::string("Usage: prog [options]\n") + table + "Usage: prog [options] <in>\n" +
                     table);
}

TEST(ParseArgs, WordsThatNameNoOptionAreTakenOut) {
  struct Case {
    std::vector<std::string> words;
    GBool ok;
    std::vector<std::string> left, unknown;
  } cases[] = {
      {{"a.pdf", "--utf8", "b.txt"}, gTrue, {"a.pdf", "b.txt"}, {"--utf8"}},
      {{"-zz", "-", "-q", "--help"}, gTrue, {"-"}, {"-zz", "--help"}},
      // Values are no option words, whatever they look like.
      {{"-upw", "-zz", "-f", "-3"}, gTrue, {}, {}},
      // After "--" every word is positional.
      {{"-a", "--", "-b", "--"}, gTrue, {"-b", "--"}, {"-a"}},
      // A Dummy row names no option that can be given.
      {{"-d"}, gTrue, {}, {"-d"}},
      {{"-f", "x", "-y"}, gFalse, {"x"}, {"-y"}},
  };
  for (const Case &c : cases) {
    int i = 1;
    double d = 0;
    char s[8] = "";
    GBool q = gFalse, dummy = gFalse;
    ArgDesc args[] = {{"-f", argInt, &i, 0, "int"},
                      {"-x", argFP, &d, 0, "fp"},
                      {"-upw", argString, s, sizeof(s), "string"},
                      {"-q", argFlag, &q, 0, "flag"},
                      {"-d", argFlagDummy, &dummy, 0, "never matched"},
                      {nullptr, argFlag, nullptr, 0, nullptr}};
    std::vector<std::string> store = c.words;
    store.insert(store.begin(), "prog");
    std::vector<char *> argv;
    for (std::string &w : store)
      argv.push_back(&w[0]);
    argv.push_back(nullptr);
    int argc = (int)store.size();
    std::vector<char *> unknown(argc);
    int numUnknown = -1;
    std::string label;
    for (const std::string &w : c.words)
      label += "[" + w + "]";
    EXPECT_EQ(parseArgsUnknown(args, &argc, argv.data(), unknown.data(), &numUnknown), c.ok)
        << label;
    EXPECT_EQ(std::vector<std::string>(argv.begin() + 1, argv.begin() + argc), c.left) << label;
    EXPECT_EQ(argv[argc], nullptr) << label;
    EXPECT_EQ(std::vector<std::string>(unknown.begin(), unknown.begin() + numUnknown), c.unknown)
        << label;
  }
}

TEST(ParseArgs, UsageGoesToTheStreamAsked) {
  GBool b;
  ArgDesc args[] = {{"-b", argFlag, &b, 0, "a flag"}, {nullptr, argFlag, nullptr, 0, nullptr}};
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  printUsageTo(stdout, "prog", "<in>", args);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(out, "Usage: prog [options] <in>\n  -b         : a flag\n");
}
