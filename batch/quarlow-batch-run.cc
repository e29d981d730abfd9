// The process that quarlow-batch keeps per worker slot: it reads one request
// per document from standard input, runs quarlow for it as a child of its own
// under the document's limits and writes one result line to standard output.
// Started once per slot, it costs a document a fork and an exec, as xargs
// does, where a shell and setpriv per document cost two more execs.
//
// A request is NUL-terminated fields: the field count, the wall-clock limit
// in milliseconds, the address-space limit and the text-size limit in bytes
// (0 for none), the passwords (fed to the child's standard input, which its
// arguments read with "-pwfile -"), the temporary text name, the final text
// name, the program, then the program's arguments. The result line is
//   exit|signal|timeout|error TAB code TAB seconds TAB pages TAB bytes TAB message
// with the first line of the child's standard error as message.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// Bytes of the child's standard error looked at for the message.
static const int messageBytes = 4096;
// Fields of one request at most (the program's arguments included).
static const size_t maxFields = 4096;
// Bytes of one field at most; paths and passwords are far shorter.
static const size_t maxFieldBytes = 65536;

static double now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + ts.tv_nsec / 1e9;
}

// One NUL-terminated field; false at the end of input or on a field too long.
static bool readField(std::string &field) {
  field.clear();
  int c;
  while ((c = getchar()) != EOF && c != '\0') {
    if (field.size() >= maxFieldBytes) return false;
    field.push_back((char)c);
  }
  return c == '\0';
}

static void setLimit(int resource, rlim_t value) {
  struct rlimit rl;
  rl.rlim_cur = rl.rlim_max = value;
  setrlimit(resource, &rl);
}

struct Result {
  const char *what = "error";
  long code = 0;
  double seconds = 0;
  long long pages = 0, bytes = 0;
  std::string message;
};

// Runs one document; the limits apply in the child between fork and exec.
static void runOne(const std::vector<std::string> &f, int errFd, Result &res) {
  double timeLimit = atof(f[1].c_str()) / 1000.0;
  unsigned long long memory = strtoull(f[2].c_str(), nullptr, 10);
  unsigned long long maxOutput = strtoull(f[3].c_str(), nullptr, 10);
  const std::string &passwords = f[4], &part = f[5], &out = f[6];
  std::vector<char *> argv;
  for (size_t i = 7; i < f.size(); ++i)
    argv.push_back(const_cast<char *>(f[i].c_str()));
  argv.push_back(nullptr);

  unlink(part.c_str()); // left by a slot that died in the middle
  if (ftruncate(errFd, 0) != 0 || lseek(errFd, 0, SEEK_SET) != 0) {
    res.message = std::string("cannot reset the message file: ") + strerror(errno);
    return;
  }
  int pw[2] = {-1, -1};
  if (!passwords.empty() && pipe2(pw, O_CLOEXEC) != 0) {
    res.message = std::string("cannot make a pipe: ") + strerror(errno);
    return;
  }
  pid_t parent = getpid();
  double start = now();
  pid_t pid = fork();
  if (pid == 0) {
    // A slot that dies takes its conversion with it.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A text past the size limit ends the child, which must not inherit a
    // parent's ignored signal.
    signal(SIGXFSZ, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    // Descriptors of this process close on exec; only 0, 1 and 2 go on.
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(pw[0] >= 0 ? pw[0] : null, 0);
    dup2(null, 1);
    dup2(errFd, 2);
    if (memory) setLimit(RLIMIT_AS, memory);
    if (maxOutput) setLimit(RLIMIT_FSIZE, maxOutput);
    // A CPU limit a second past the wall clock backs the parent's timer.
    setLimit(RLIMIT_CPU, (rlim_t)timeLimit + 1);
    setLimit(RLIMIT_CORE, 0);
    execv(argv[0], argv.data());
    dprintf(2, "cannot run %s: %s\n", argv[0], strerror(errno));
    _exit(127);
  }
  if (pw[0] >= 0) {
    close(pw[0]);
    // Passwords are two short lines, far below what a pipe holds; a child
    // that could not start reads none.
    if (pid > 0) {
      ssize_t w = write(pw[1], passwords.data(), passwords.size());
      (void)w;
    }
    close(pw[1]);
  }
  if (pid < 0) {
    res.message = std::string("cannot fork: ") + strerror(errno);
    return;
  }
  int status = 0;
  bool ended = false;
  sigset_t chld;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  for (;;) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      ended = true;
      break;
    }
    double left = start + timeLimit - now();
    if (left <= 0) break;
    struct timespec ts;
    ts.tv_sec = (time_t)left;
    ts.tv_nsec = (long)((left - (double)ts.tv_sec) * 1e9);
    sigtimedwait(&chld, nullptr, &ts);
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  res.seconds = now() - start;
  char buf[messageBytes];
  ssize_t n = pread(errFd, buf, sizeof(buf), 0);
  if (n > 0) {
    const char *nl = (const char *)memchr(buf, '\n', (size_t)n);
    res.message.assign(buf, nl ? (size_t)(nl - buf) : (size_t)n);
    for (char &c : res.message)
      if (c == '\t' || c == '\r') c = ' ';
  }
  if (!ended) {
    res.what = "timeout";
    unlink(part.c_str());
    return;
  }
  if (WIFSIGNALED(status)) {
    res.what = "signal";
    res.code = WTERMSIG(status);
    unlink(part.c_str());
    return;
  }
  res.what = "exit";
  res.code = WEXITSTATUS(status);
  if (res.code != 0) {
    unlink(part.c_str());
    return;
  }
  FILE *text = fopen(part.c_str(), "rb");
  if (text) {
    static char chunk[1 << 16];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), text)) > 0) {
      res.bytes += (long long)got;
      for (size_t i = 0; i < got; ++i)
        res.pages += chunk[i] == '\f';
    }
    fclose(text);
    if (rename(part.c_str(), out.c_str()) != 0) {
      res.what = "error";
      res.message = "cannot rename the text into place: " + std::string(strerror(errno));
      unlink(part.c_str());
    }
  }
}

int main() {
  // SIGCHLD stays pending for sigtimedwait; the child unblocks it again.
  sigset_t chld;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &chld, nullptr);
  // This slot ends with the worker that started it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  FILE *errFile = tmpfile();
  if (!errFile) {
    fprintf(stderr, "quarlow-batch-run: no temporary file: %s\n", strerror(errno));
    return 1;
  }
  int errFd = fileno(errFile);
  fcntl(errFd, F_SETFD, FD_CLOEXEC);
  std::string field;
  while (readField(field)) {
    size_t count = strtoul(field.c_str(), nullptr, 10);
    if (count < 8 || count > maxFields) return 1;
    std::vector<std::string> fields(count);
    fields[0] = field;
    for (size_t i = 1; i < count; ++i)
      if (!readField(fields[i])) return 1;
    Result res;
    runOne(fields, errFd, res);
    printf("%s\t%ld\t%.6f\t%lld\t%lld\t%s\n", res.what, res.code, res.seconds, res.pages, res.bytes,
           res.message.c_str());
    fflush(stdout);
  }
  return 0;
}
