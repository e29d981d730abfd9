// The program runner and scratch directories, checked with /bin/sh as a
// stand-in child whose behaviour we control; the in-memory stream and the
// error capture.
#include <gtest/gtest.h>

#include "TestUtil.h"
#include "support/Error.h"

TEST(TestUtil, CapturesOutputsAndStatus) {
  // Exit status 3 is neither success nor a generic failure, so a match shows the child's own code
  // came through.
  RunResult r = runProgram("/bin/sh", {"-c", "printf out; printf err >&2; exit 3"});
  EXPECT_EQ(r.status, 3);
  EXPECT_FALSE(r.signaled);
  EXPECT_EQ(r.out, "out");
  EXPECT_EQ(r.err, "err");
}

TEST(TestUtil, LargeOutputOnBothStreamsDoesNotBlock) {
  RunResult r = runProgram(
      "/bin/sh", {"-c", "i=0; while [ $i -lt 3000 ]; do echo 0123456789012345678901234567890; "
                        "echo abcdefghijabcdefghijabcdefghij >&2; i=$((i+1)); done"});
  EXPECT_EQ(r.status, 0);
  // Each echo adds a newline: 31 + 1 = 32 bytes on stdout, 30 + 1 = 31 on stderr. That is 96000
  // and 93000 bytes, more than a typical 64 KiB pipe holds, so reading one stream to its end
  // before the other could deadlock.
  EXPECT_EQ(r.out.size(), 3000u * 32);
  EXPECT_EQ(r.err.size(), 3000u * 31);
}

TEST(TestUtil, SignalIsReported) {
  // $$ is the shell's own pid, so the direct child dies by the signal.
  RunResult r = runProgram("/bin/sh", {"-c", "kill -9 $$"});
  EXPECT_TRUE(r.signaled);
  EXPECT_EQ(r.status, 128 + 9);
}

TEST(TestUtil, EnvironmentCwdAndInput) {
  TempDir dir;
  RunOptions o;
  o.cwd = dir.path();
  // An entry without '=' removes the variable; ${USER-unset} falls back only when USER is unset,
  // not when it is empty.
  o.env = {"HOME=/nowhere", "USER"};
  o.input = "typed";
  RunResult r = runProgram("/bin/sh", {"-c", "echo $HOME; echo ${USER-unset}; pwd; cat"}, o);
  EXPECT_EQ(r.status, 0);
  char real[4096];
  // The temporary path may run through a symlink, while the expected pwd output is the resolved
  // one.
  ASSERT_TRUE(realpath(dir.path().c_str(), real));
  EXPECT_EQ(r.out, "/nowhere\nunset\n" + std::string(real) + "\ntyped");
}

TEST(TestUtil, ArgumentsPassUnchanged) {
  // No shell between us and the program: spaces and quotes survive.
  RunResult r = runProgram("/bin/sh", {"-c", "printf '[%s]' \"$@\"", "x", "a b", "'q'", ""});
  // "x" becomes $0, so "$@" starts at "a b"; printf repeats its format per argument, and the empty
  // one still yields [].
  EXPECT_EQ(r.out, "[a b]['q'][]");
}

TEST(TestUtil, MissingProgram) {
  RunResult r = runProgram("/nonexistent/program", {});
  EXPECT_EQ(r.status, 127);
}

TEST(TestUtil, TempDirAndFiles) {
  std::string path;
  {
    TempDir a, b;
    ASSERT_FALSE(a.path().empty());
    EXPECT_NE(a.path(), b.path());
    path = a.path();
    // An octal escape takes at most three digits, so these are the bytes '1', NUL, '2'; the
    // explicit length keeps the NUL from ending the string.
    std::string f = a.write("x.bin", std::string("1\0002", 3));
    EXPECT_EQ(f, path + "/x.bin");
    EXPECT_EQ(readWholeFile(f), std::string("1\0002", 3));
    std::string s = "stale";
    // A failed read must also clear the caller's string.
    EXPECT_FALSE(readWholeFile(a.file("missing"), &s));
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(writeWholeFile(a.file("sub"), ""));
    EXPECT_TRUE(fileExists(a.file("sub")));
  }
  // Both files were still inside, so the destructor has to remove contents as well as the
  // directory.
  EXPECT_FALSE(fileExists(path));
}

// Windows share the bytes and keep them readable after the stream they came
// from is gone; resets are counted.
TEST(TestUtil, MemStreamWindowsOutliveTheirOrigin) {
  MemStream *whole = new MemStream("abcdefgh");
  MemStream *window = whole->stream(2, 3);
  Object dict;
  dict.initNull();
  // Length -1 means up to the end: from offset 5, "fgh".
  Stream *sub = whole->makeSubStream(5, -1, &dict);
  delete whole;
  window->reset();
  window->reset();
  EXPECT_EQ(window->resets, 2);
  std::string got;
  for (int c; (c = window->getChar()) != EOF;)
    got += (char)c;
  EXPECT_EQ(got, "cde");
  sub->reset();
  got.clear();
  for (int c; (c = sub->getChar()) != EOF;)
    got += (char)c;
  EXPECT_EQ(got, "fgh");
  delete window;
  delete sub;
}

TEST(TestUtil, ErrorCaptureSeesMessagesEvenWhenQuiet) {
  GBool saved = errQuiet;
  errQuiet = gTrue;
  {
    ErrorCapture errs;
    error(7, "first %d", 1);
    error(-1, "second");
    EXPECT_EQ(errs.messages(), (std::vector<std::string>{"first 1", "second"}));
    EXPECT_EQ(errs.count("first"), 1);
    // The position prefix is searchable through count(), though messages() leaves it out.
    EXPECT_EQ(errs.count("Error (7)"), 1);
  }
  // Leaving the scope must restore the value the capture found, here gTrue.
  EXPECT_EQ(errQuiet, gTrue);
  errQuiet = saved;
}
