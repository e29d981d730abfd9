// Test helpers: fork/exec runner with captured output, error capture,
// in-memory streams, scratch directories.
#include "TestUtil.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/Error.h"

// Runs a child program over three pipes and collects its exit status and both outputs, and
// supplies the scratch directories, file helpers, error redirection and file-backed streams that
// tests use with it. One poll loop moves the child's input and output, and the child is reaped
// only after that loop ends. Error capture swaps process-wide globals and puts them back on
// destruction, so captures must be destroyed in reverse order of creation. In-memory streams share
// one temporary file by reference count.
extern char **environ;

// Environment for the child: ours, with the requested names set or removed.
static std::vector<std::string> childEnv(const std::vector<std::string> &changes) {
  std::vector<std::string> env;
  for (char **e = environ; *e; ++e)
    env.push_back(*e);
  for (const std::string &c : changes) {
    size_t eq = c.find('=');
    std::string name = c.substr(0, eq);
    for (size_t i = 0; i < env.size();) {
      // The "=" is part of the match, so a change to "TZ" removes "TZ=UTC" but leaves "TZDIR=/x"
      // alone. Erasing before the push also means that the last of several changes to one name
      // wins.
      if (env[i].compare(0, name.size() + 1, name + "=") == 0)
        env.erase(env.begin() + i);
      else
        ++i;
    }
    if (eq != std::string::npos) env.push_back(c);
  }
  return env;
}

RunResult runProgram(const std::string &program, const std::vector<std::string> &args,
                     const RunOptions &opts) {
  RunResult r;
  // The argument and environment arrays are built before the fork because allocating is not safe
  // between fork and exec. They hold pointers into args and env, so neither may change until
  // execve has run.
  std::vector<std::string> env = childEnv(opts.env);
  std::vector<char *> argv, envp;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  for (std::string &e : env)
    envp.push_back(&e[0]);
  envp.push_back(nullptr);

  int outPipe[2], errPipe[2], inPipe[2];
  // On a pipe or fork failure the status stays -1, which no exit or signal produces, and err holds
  // the reason.
  if (pipe(outPipe) < 0 || pipe(errPipe) < 0 || pipe(inPipe) < 0) {
    r.err = "pipe failed";
    return r;
  }
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    r.err = "fork failed";
    return r;
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    close(inPipe[0]);
    // If the child kept this write end, it would never see end of file on its own standard input.
    close(inPipe[1]);
    close(outPipe[0]);
    close(outPipe[1]);
    close(errPipe[0]);
    close(errPipe[1]);
    if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) < 0) _exit(126);
    // execve does no PATH search, so program must be a path, and a relative one is resolved after
    // the chdir. Status 126 means the chdir failed, and 127 that the exec did.
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(inPipe[0]);
  // While the parent holds a write end, read never reports end of file and the loop below would
  // not finish.
  close(outPipe[1]);
  close(errPipe[1]);

  // Feed input and drain both outputs together, so neither side can block
  // the other on a full pipe.
  signal(SIGPIPE, SIG_IGN);
  int inFd = inPipe[1];
  size_t inPos = 0;
  if (opts.input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    // POLLOUT promises room for some bytes, not for all of the input. A blocking write could stall
    // here while the child is itself stuck on a full output pipe.
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  int fds[2] = {outPipe[0], errPipe[0]};
  std::string *dest[2] = {&r.out, &r.err};
  char buf[65536];
  while (fds[0] >= 0 || fds[1] >= 0 || inFd >= 0) {
    struct pollfd p[3];
    // which maps a poll slot back to its stream: 0 is output, 1 is error, 2 is input. Once output
    // has closed, slot 0 holds error and which[0] is 1.
    int np = 0, which[3];
    for (int i = 0; i < 2; ++i)
      if (fds[i] >= 0) {
        p[np].fd = fds[i];
        p[np].events = POLLIN;
        which[np++] = i;
      }
    if (inFd >= 0) {
      p[np].fd = inFd;
      p[np].events = POLLOUT;
      which[np++] = 2;
    }
    if (poll(p, np, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int k = 0; k < np; ++k) {
      // Hangups and errors set revents too, and the read or write that follows is what discovers
      // them.
      if (!p[k].revents) continue;
      if (which[k] == 2) {
        ssize_t n = write(inFd, opts.input.data() + inPos, opts.input.size() - inPos);
        if (n > 0) inPos += (size_t)n;
        // A child that stops reading gives EPIPE here, since SIGPIPE is ignored. The rest of the
        // input is dropped, and its output is still collected.
        if (n < 0 && errno != EAGAIN && errno != EINTR) inPos = opts.input.size();
        if (inPos >= opts.input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      int i = which[k];
      ssize_t n = read(fds[i], buf, sizeof(buf));
      if (n > 0) {
        dest[i]->append(buf, (size_t)n);
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(fds[i]);
        fds[i] = -1;
      }
    }
  }

  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(st)) {
    r.status = WEXITSTATUS(st);
  } else if (WIFSIGNALED(st)) {
    r.signaled = true;
    // For example, SIGKILL is 9 and gives 137.
    r.status = 128 + WTERMSIG(st);
  }
  return r;
}

RunResult runQuarlow(const std::vector<std::string> &args, const RunOptions &opts) {
  return runProgram(QUARLOW_BIN, args, opts);
}

static std::string tempBase() {
  const char *tmp = getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

TempDir::TempDir() : TempDir(tempBase()) {}

TempDir::TempDir(const std::string &base) {
  std::string tmpl = base + "/quarlow-test-XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable, terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) dirPath = buf.data();
}

// Returning 0 keeps the walk going even when one entry cannot be removed.
static int removeEntry(const char *path, const struct stat *, int, struct FTW *) {
  remove(path);
  return 0;
}

TempDir::~TempDir() {
  // FTW_DEPTH visits contents before their directory, which must be empty to be removed. FTW_PHYS
  // removes symbolic links themselves without following them out of the tree.
  if (!dirPath.empty()) nftw(dirPath.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempDir::file(const std::string &name) const { return dirPath + "/" + name; }

std::string TempDir::write(const std::string &name, const std::string &bytes) const {
  std::string p = file(name);
  writeWholeFile(p, bytes);
  return p;
}

bool writeWholeFile(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed even after a short write. It can also fail
  // itself, when buffered bytes cannot be flushed.
  return fclose(f) == 0 && ok;
}

bool readWholeFile(const std::string &path, std::string *bytes) {
  bytes->clear();
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
    bytes->append(buf, n);
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

std::string readWholeFile(const std::string &path) {
  std::string s;
  readWholeFile(path, &s);
  return s;
}

bool fileExists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

ErrorCapture::ErrorCapture() {
  errorResetCounts();
  tmp = tmpfile();
  savedFile = errFile;
  savedQuiet = errQuiet;
  errFile = tmp;
  errQuiet = gFalse;
}

ErrorCapture::~ErrorCapture() {
  // The globals are restored before the close, so errFile is never left pointing at a closed file.
  errFile = savedFile;
  errQuiet = savedQuiet;
  if (tmp) fclose(tmp);
}

std::string ErrorCapture::text() {
  std::string s;
  if (!tmp) return s;
  fflush(tmp);
  long end = ftell(tmp);
  rewind(tmp);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), tmp)) > 0)
    s.append(buf, n);
  // Going back to the old end lets later messages append, and C requires a reposition between
  // reading and writing the same stream.
  fseek(tmp, end, SEEK_SET);
  return s;
}

std::vector<std::string> ErrorCapture::messages() {
  std::vector<std::string> out;
  std::string s = text();
  size_t i = 0;
  while (i < s.size()) {
    size_t nl = s.find('\n', i);
    if (nl == std::string::npos) nl = s.size();
    std::string line = s.substr(i, nl - i);
    size_t colon = line.find(": ");
    // Only the first ": " is cut, so "Error (12): bad key: X" becomes "bad key: X". A line without
    // one is kept whole.
    out.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
    i = nl + 1;
  }
  return out;
}

int ErrorCapture::count(const std::string &msg) {
  std::string s = text();
  int n = 0;
  size_t b = 0;
  while (b < s.size()) {
    size_t e = s.find('\n', b);
    if (e == std::string::npos) e = s.size();
    // A line counts once however often it contains msg, and its prefix is searched too.
    if (s.substr(b, e - b).find(msg) != std::string::npos) ++n;
    b = e + 1;
  }
  return n;
}

static std::shared_ptr<MemStreamFile::Held> holdBytes(const std::string &bytes) {
  auto held = std::make_shared<MemStreamFile::Held>();
  held->f = tmpfile();
  if (held->f) {
    fwrite(bytes.data(), 1, bytes.size(), held->f);
    fflush(held->f);
    rewind(held->f);
  }
  return held;
}

MemStream::MemStream(const std::string &bytes, Object *dictA)
    : MemStream(holdBytes(bytes), 0, -1, dictA) {}

// heldA is copied into the base rather than moved, because the FileStream initializer still reads
// heldA->f afterwards.
MemStream::MemStream(std::shared_ptr<Held> heldA, FileOffset start, FileOffset length,
                     Object *dictA)
    : MemStreamFile(heldA),
      FileStream(heldA->f, start, length, dictA ? dictA : Object().initNull()) {}

MemStream *MemStream::stream(int start, int length) {
  return new MemStream(held, start, length, nullptr);
}

Stream *MemStream::makeSubStream(FileOffset startA, FileOffset lengthA, Object *dictA) {
  return new MemStream(held, startA, lengthA, dictA);
}

std::string findProgram(const std::string &name) {
  // The name travels as $0 instead of being pasted into the script, so spaces or quotes in it are
  // not parsed by the shell.
  RunResult r = runProgram("/bin/sh", {"-c", "command -v \"$0\"", name});
  std::string path = r.out.substr(0, r.out.find('\n'));
  // For a builtin, command -v prints a bare word such as "cd", which the leading slash test
  // rejects.
  return r.status == 0 && !path.empty() && path[0] == '/' ? path : "";
}

// Names come in the order readdir gives them, so a caller that compares lists must sort first.
std::vector<std::string> listDir(const std::string &path) {
  std::vector<std::string> names;
  DIR *d = opendir(path.c_str());
  if (!d) return names;
  while (struct dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  return names;
}
