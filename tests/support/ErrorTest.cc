// The diagnostic channel: one prefixed line per call, nothing under quiet.
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

#include "support/Error.h"

namespace {

// Points errFile at a scratch file for one scope and returns what was written.
class ErrCapture {
public:
  ErrCapture() : f(tmpfile()), oldFile(errFile), oldQuiet(errQuiet) {
    errorResetCounts();
    errFile = f;
  }
  ~ErrCapture() {
    errFile = oldFile;
    errQuiet = oldQuiet;
    fclose(f);
  }
  std::string text() {
    fflush(f);
    rewind(f);
    std::string s;
    int c;
    while ((c = fgetc(f)) != EOF)
      s += (char)c;
    return s;
  }
  FILE *f;

private:
  FILE *oldFile;
  GBool oldQuiet;
};

} // namespace

TEST(Error, Prefixes) {
  ErrCapture cap;
  error(-1, "no position");
  error(-7, "negative %s", "too");
  error(0, "at zero");
  error(1234, "bad %d of %s", 5, "six");
  EXPECT_EQ(cap.text(), "Error: no position\n"
                        "Error: negative too\n"
                        "Error (0): at zero\n"
                        "Error (1234): bad 5 of six\n");
}

TEST(Error, QuietWritesNothing) {
  ErrCapture cap;
  errQuiet = gTrue;
  errorInit();
  EXPECT_EQ(errFile, nullptr);
  error(1, "hidden");
  errFile = cap.f; // even with a stream set, quiet wins
  error(-1, "hidden too");
  EXPECT_EQ(cap.text(), "");
  errQuiet = gFalse;
  errorInit();
  EXPECT_EQ(errFile, stderr);
}
