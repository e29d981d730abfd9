// Test helpers around the real program: run it (no shell in between) and
// capture what it writes, plus scratch directories and whole-file I/O.
#ifndef TESTUTIL_H
#define TESTUTIL_H

#include <string>
#include <vector>

struct RunResult {
  int status = -1;       // exit status, or 128 + signal number when killed
  bool signaled = false; // ended by a signal (a crash, not an exit)
  std::string out, err;  // everything written to standard output / error
};

struct RunOptions {
  std::string cwd;              // working directory; empty: the test's own
  std::vector<std::string> env; // "NAME=value" sets, a bare "NAME" removes
  std::string input;            // bytes fed to standard input
};

// Runs `program` with `args` (argv[0] is `program` itself).
RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const RunOptions &opts = RunOptions());
// The full path of an installed program found on PATH, or "".
std::string findProgram(const std::string &name);
// Runs the built quarlow.
RunResult runQuarlow(const std::vector<std::string> &args, const RunOptions &opts = RunOptions());

// A fresh private directory under TMPDIR (or /tmp), removed with everything
// in it when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return dirPath; }
  // dir/name (not created).
  std::string file(const std::string &name) const;
  // Writes `bytes` to dir/name and returns that path.
  std::string write(const std::string &name, const std::string &bytes) const;

private:
  std::string dirPath;
};

bool writeWholeFile(const std::string &path, const std::string &bytes);
// The file's bytes; false (and `bytes` empty) when it cannot be read.
bool readWholeFile(const std::string &path, std::string *bytes);
// The file's bytes, or an empty string when it cannot be read.
std::string readWholeFile(const std::string &path);
bool fileExists(const std::string &path);

#endif
