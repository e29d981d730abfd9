// Test helpers: run the real program (no shell in between) and capture what
// it writes; capture what error() reports inside the process; bytes in memory
// as a base stream; scratch directories and whole-file I/O.
#ifndef TESTUTIL_H
#define TESTUTIL_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "stream/Stream.h"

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
// The names in a folder, without "." and ".."; none when it cannot be read.
std::vector<std::string> listDir(const std::string &path);
// Runs the built quarlow.
RunResult runQuarlow(const std::vector<std::string> &args, const RunOptions &opts = RunOptions());

// A fresh private directory under TMPDIR (or /tmp), or under base, removed
// with everything in it when the object goes; path() is empty when it could
// not be made.
class TempDir {
public:
  TempDir();
  explicit TempDir(const std::string &base);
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

// Redirects error() into a buffer for the lifetime of the object, whatever
// the -q setting was.
class ErrorCapture {
public:
  ErrorCapture();
  ~ErrorCapture();
  ErrorCapture(const ErrorCapture &) = delete;
  ErrorCapture &operator=(const ErrorCapture &) = delete;

  // Everything reported so far, one message per line with its prefix.
  std::string text();
  // The messages without their "Error (pos): " prefixes.
  std::vector<std::string> messages();
  // Number of reported lines containing `msg`.
  int count(const std::string &msg);

private:
  FILE *tmp;
  FILE *savedFile;
  int savedQuiet;
};

// The temporary file behind a MemStream and its windows; a base class of
// MemStream so that it goes after the FileStream that reads it.
struct MemStreamFile {
  struct Held {
    FILE *f = nullptr;
    ~Held() {
      if (f) fclose(f);
    }
  };
  explicit MemStreamFile(std::shared_ptr<Held> heldA) : held(std::move(heldA)) {}
  std::shared_ptr<Held> held;
};

// Bytes as a base stream. The bytes sit in an unnamed temporary file, so a
// MemStream is a FileStream and decoders take the paths they take on files.
// Windows made by stream() or makeSubStream share the file and keep it open.
// Counts its resets.
class MemStream : private MemStreamFile, public FileStream {
public:
  // Takes dictA's value over (null when given none).
  explicit MemStream(const std::string &bytes, Object *dictA = nullptr);

  // A new stream over the window [start, start + length) (length < 0: to the end).
  MemStream *stream(int start = 0, int length = -1);
  Stream *makeSubStream(FileOffset startA, FileOffset lengthA, Object *dictA) override;
  void reset() override {
    ++resets;
    FileStream::reset();
  }
  // The file behind the stream, for FileStreams of a test's own.
  FILE *getFile() { return held->f; }

  int resets = 0;

private:
  MemStream(std::shared_ptr<Held> heldA, FileOffset start, FileOffset length, Object *dictA);
};

bool writeWholeFile(const std::string &path, const std::string &bytes);
// The file's bytes; false (and `bytes` empty) when it cannot be read.
bool readWholeFile(const std::string &path, std::string *bytes);
// The file's bytes, or an empty string when it cannot be read.
std::string readWholeFile(const std::string &path);
bool fileExists(const std::string &path);

#endif
