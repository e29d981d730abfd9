// A PDF file argument of "-": the document comes through a pipe, is copied
// to a private temporary file that has no name while it exists, and gives the
// same text, messages and exit status as the same bytes read from a file.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "PdfWriter.h"
#include "TestUtil.h"

namespace {

std::string threePages() {
  return simplePdf({"BT /F1 12 Tf 72 700 Td (first page) Tj ET",
                    "BT /F1 12 Tf 72 700 Td (second page) Tj ET",
                    "BT /F1 12 Tf 72 700 Td (third page) Tj ET"});
}

// Runs quarlow on `pdf` once as a named file and once through standard
// input; both write to standard output.
void expectSameAsFile(const std::string &pdf, const std::vector<std::string> &opts,
                      const std::string &what) {
  TempDir dir, tmp;
  std::string in = dir.write("in.pdf", pdf);
  std::vector<std::string> fileArgs = opts, pipeArgs = opts;
  fileArgs.insert(fileArgs.end(), {in, "-"});
  pipeArgs.insert(pipeArgs.end(), {"-", "-"});
  RunOptions pipe;
  pipe.input = pdf;
  pipe.env = {"TMPDIR=" + tmp.path()};
  RunResult fromFile = runQuarlow(fileArgs);
  RunResult fromPipe = runQuarlow(pipeArgs, pipe);
  EXPECT_FALSE(fromPipe.signaled) << what << ": " << fromPipe.err;
  EXPECT_EQ(fromPipe.status, fromFile.status) << what;
  EXPECT_EQ(fromPipe.out, fromFile.out) << what;
  EXPECT_EQ(fromPipe.err, fromFile.err) << what;
  EXPECT_TRUE(listDir(tmp.path()).empty()) << what << ": the copy outlived the run";
}

// Starts `quarlow - -` with its standard input on a pipe whose writing end
// is returned, its output on /dev/null, its messages in errPath, TMPDIR set
// and at most fileSizeLimit bytes per file it writes (0: no limit).
pid_t startOnPipe(const std::string &tmpDir, const std::string &errPath, rlim_t fileSizeLimit,
                  int *writeEnd) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::string tmpEnv = "TMPDIR=" + tmpDir;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[0], 0);
    close(fds[0]);
    close(fds[1]);
    int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, 2);
    putenv(&tmpEnv[0]);
    if (fileSizeLimit) {
      // A write past the limit fails with EFBIG instead of raising SIGXFSZ,
      // as a full disk fails with ENOSPC.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl = {fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &rl);
    }
    execl(QUARLOW_BIN, QUARLOW_BIN, "-", "-", (char *)nullptr);
    _exit(127);
  }
  close(fds[0]);
  *writeEnd = fds[1];
  return pid;
}

} // namespace

TEST(Stdin, PipeGivesWhatTheFileGives) {
  const std::string pdf = threePages();
  struct Case {
    std::string what, pdf;
    std::vector<std::string> opts;
  } cases[] = {
      {"whole document", pdf, {}},
      {"page range", pdf, {"-f", "2", "-l", "2"}},
      {"raw order, quiet", pdf, {"-raw", "-q"}},
      {"truncated in the table", pdf.substr(0, pdf.size() - 60), {}},
      {"truncated mid-document", pdf.substr(0, pdf.size() / 2), {}},
      {"header only", "%PDF-1.3\n", {}},
      {"not a PDF", std::string(100000, 'x'), {}},
  };
  for (const Case &c : cases)
    expectSameAsFile(c.pdf, c.opts, c.what);
}

TEST(Stdin, EncryptedDocumentWithPassword) {
  std::string pdf = readWholeFile(QUARLOW_SOURCE_DIR "/tests/data/document/enc-user.pdf");
  ASSERT_FALSE(pdf.empty());
  expectSameAsFile(pdf, {"-upw", "user-secret"}, "right password");
  expectSameAsFile(pdf, {"-upw", "wrong"}, "wrong password");
  RunOptions pipe;
  pipe.input = pdf;
  RunResult r = runQuarlow({"-upw", "user-secret", "-", "-"}, pipe);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find('\f'), std::string::npos);
}

TEST(Stdin, TextGoesToStdoutUnlessNamed) {
  TempDir dir;
  RunOptions pipe;
  pipe.input = threePages();
  pipe.cwd = dir.path();
  RunResult toStdout = runQuarlow({"-"}, pipe);
  EXPECT_EQ(toStdout.status, 0) << toStdout.err;
  EXPECT_NE(toStdout.out.find("second page"), std::string::npos);
  EXPECT_TRUE(listDir(dir.path()).empty()) << "no text file is made for '-'";

  RunResult toFile = runQuarlow({"-", "out.txt"}, pipe);
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "");
  EXPECT_EQ(readWholeFile(dir.file("out.txt")), toStdout.out);
}

TEST(Stdin, NothingToReadOrNowhereToCopy) {
  TempDir tmp;
  RunOptions empty;
  empty.env = {"TMPDIR=" + tmp.path()};
  RunResult r = runQuarlow({"-", "-"}, empty);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: No PDF data on standard input\n");
  EXPECT_TRUE(listDir(tmp.path()).empty());

  RunOptions noTmp;
  noTmp.input = threePages();
  noTmp.env = {"TMPDIR=" + tmp.file("missing")};
  r = runQuarlow({"-", "-"}, noTmp);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: Couldn't create a temporary file for standard input\n");

  r = runQuarlow({"-q", "-", "-"}, noTmp);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "");
}

// A run killed while it reads the pipe leaves nothing behind: the copy is
// open but already nameless.
TEST(Stdin, KilledWhileReadingLeavesNoFile) {
  TempDir tmp, dir;
  int in = -1;
  pid_t pid = startOnPipe(tmp.path(), dir.file("err"), 0, &in);
  ASSERT_GT(pid, 0);
  std::string half = threePages();
  half.resize(half.size() / 2);
  ASSERT_EQ(write(in, half.data(), half.size()), (ssize_t)half.size());

  // Wait until the program holds the copy open (a deleted file in TMPDIR).
  std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
  bool holdsCopy = false;
  for (int i = 0; i < 500 && !holdsCopy; ++i) {
    for (const std::string &fd : listDir(fdDir)) {
      char target[4096];
      ssize_t n = readlink((fdDir + "/" + fd).c_str(), target, sizeof(target) - 1);
      if (n > 0 && std::string(target, n).rfind(tmp.path() + "/", 0) == 0) holdsCopy = true;
    }
    if (!holdsCopy) usleep(10000);
  }
  EXPECT_TRUE(holdsCopy);
  EXPECT_TRUE(listDir(tmp.path()).empty()) << "the copy has a name while it is written";

  kill(pid, SIGTERM);
  int st = 0;
  waitpid(pid, &st, 0);
  close(in);
  EXPECT_TRUE(WIFSIGNALED(st));
  EXPECT_TRUE(listDir(tmp.path()).empty());
}

// The copy takes only the room there is: a write that fails ends the run
// with status 2 and nothing left behind.
TEST(Stdin, CopyStopsWhereTheRoomEnds) {
  TempDir tmp, dir;
  int in = -1;
  pid_t pid = startOnPipe(tmp.path(), dir.file("err"), 4096, &in);
  ASSERT_GT(pid, 0);
  std::string pdf = threePages() + std::string(100000, ' ');
  signal(SIGPIPE, SIG_IGN);
  (void)!write(in, pdf.data(), pdf.size());
  close(in);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 2);
  EXPECT_EQ(readWholeFile(dir.file("err")),
            "Error: Couldn't copy standard input to a temporary file (File too large)\n");
  EXPECT_TRUE(listDir(tmp.path()).empty());
}
