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
  error(5000000000LL, "past 4 GiB"); // positions in files of any size
  EXPECT_EQ(cap.text(), "Error: no position\n"
                        "Error: negative too\n"
                        "Error (0): at zero\n"
                        "Error (1234): bad 5 of six\n"
                        "Error (5000000000): past 4 GiB\n");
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

static int countLines(const std::string &text, const std::string &line) {
  int n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
    ++n;
  return n;
}

TEST(Error, ReportsOfOneTextAreCutAfterTheLimit) {
  ErrCapture cap;
  // Positions apart, the text is the same; other texts count on their own.
  for (int i = 0; i < maxReportsPerMessage + 20; ++i) {
    error(i, "flood %d", 7);
    if (i % 2 == 0) error(-1, "other");
  }
  std::string t = cap.text();
  EXPECT_EQ(countLines(t, "flood 7\n"), maxReportsPerMessage + 1);
  EXPECT_EQ(countLines(t, "Error: further reports of this message are suppressed: flood 7\n"), 1);
  EXPECT_EQ(countLines(t, "Error: other\n"), (maxReportsPerMessage + 21) / 2);
  EXPECT_EQ(countLines(t, "suppressed: other"), 0);
  // A new document counts afresh.
  errorResetCounts();
  error(-1, "flood %d", 7);
  EXPECT_EQ(countLines(cap.text(), "flood 7\n"), maxReportsPerMessage + 2);
}

TEST(Error, TextsBeyondTheCountedOnesAreNeverCut) {
  ErrCapture cap;
  for (int i = 0; i < maxCountedMessages; ++i)
    error(-1, "text %d", i);
  for (int i = 0; i < maxReportsPerMessage + 5; ++i)
    error(-1, "late");
  std::string t = cap.text();
  EXPECT_EQ(countLines(t, "Error: late\n"), maxReportsPerMessage + 5);
  EXPECT_EQ(countLines(t, "suppressed"), 0);
}

// Scopes nest and give the sink before them back; a silenced report is
// counted by the sink it goes to but printed nowhere.
TEST(Error, ScopesNestAndSilenceOnlyHides) {
  ErrCapture outer;
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  ErrorSink sink(f), quiet(nullptr);
  {
    ErrorScope scope(&sink);
    EXPECT_EQ(errorSink(), &sink);
    error(-1, "to the sink");
    {
      ErrorScope inner(&quiet);
      error(3, "counted only");
      EXPECT_EQ(errorCount(), 1);
    }
    {
      ErrorSilence silence;
      error(-1, "silenced");
    }
    error(-1, "to the sink again");
    errorNote("a note");
    EXPECT_EQ(errorCount(), 3);
  }
  error(-1, "outside");
  fflush(f);
  rewind(f);
  std::string s;
  int c;
  while ((c = fgetc(f)) != EOF)
    s += (char)c;
  fclose(f);
  EXPECT_EQ(s, "Error: to the sink\nError: to the sink again\na note\n");
  EXPECT_EQ(outer.text(), "Error: outside\n");
}

TEST(Error, MessageBytesPerDocumentAreBounded) {
  ErrCapture cap;
  // Distinct texts of 103 bytes a line (with prefix and line feed), after
  // one longer than the formatting buffer, counted by what is printed.
  const std::string pad(80, 'x');
  error(-1, "%s", std::string(2000, 'y').c_str());
  const int lineBytes = 103, lines = (maxMessageBytes - 2008) / lineBytes + 5;
  for (int i = 0; i < lines; ++i)
    error(12345, "%06d %s", i, pad.c_str());
  error(-1, "short");
  std::string t = cap.text();
  const std::string last = "Error: more than " + std::to_string(maxMessageBytes) +
                           " bytes of messages; further messages are suppressed\n";
  ASSERT_GT(t.size(), last.size());
  EXPECT_EQ(t.substr(t.size() - last.size()), last);
  size_t printed = t.size() - last.size();
  EXPECT_LE(printed, (size_t)maxMessageBytes);
  EXPECT_GT(printed + lineBytes, (size_t)maxMessageBytes);
  EXPECT_EQ((printed - 2008) % lineBytes, 0u);
  EXPECT_EQ(countLines(t, "\n"), 2 + (int)(printed - 2008) / lineBytes);
  // A new document prints again.
  errorResetCounts();
  error(-1, "short");
  EXPECT_EQ(cap.text().substr(t.size()), "Error: short\n");
}

TEST(Error, RecordedReportsAreGivenAgain) {
  ErrCapture cap;
  ErrorLog outer, inner;
  {
    ErrorRecording r1(&outer);
    error(5, "first %d", 1);
    {
      ErrorRecording r2(&inner);
      error(-1, "%s", std::string(600, 'z').c_str()); // longer than the counted text
      ErrorSilence silence;
      error(7, "silenced");
    }
    int mark = outer.size();
    error(-1, "dropped");
    outer.truncate(mark);
  }
  error(-1, "not recorded");
  EXPECT_EQ(inner.size(), 2);
  EXPECT_EQ(outer.size(), 3);
  int before = errorCount();
  std::string printed = cap.text();
  outer.replay();
  EXPECT_EQ(errorCount(), before + 3);
  EXPECT_EQ(cap.text().substr(printed.size()),
            "Error (5): first 1\nError: " + std::string(600, 'z') + "\n");
}
