// File-system helpers: paths are "/"-separated, absolute when they begin
// with "/", and "~" at the start names a home directory.
#include "support/gfile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "support/Error.h"
#include "support/GString.h"

// Longest current directory or user name we take.
static const int maxPathPiece = 512;

// The program is linked statically, where the C library's user database
// would load its lookup modules at run time: the local user list is read
// directly instead.
static const char *const userListFile = "/etc/passwd";
// Longest line of the user list we take; longer ones are skipped.
static const int maxUserLine = 4096;

// Looks up by name, or by uid when name is null. The first matching entry with a non-empty home
// wins; the caller owns the result, and null means no match or an unreadable list.
GString *findUserHome(const char *userList, const char *name, long uid) {
  FILE *f = fopen(userList, "r");
  if (!f) return nullptr;
  // Two bytes beyond the limit hold the line feed and the terminator.
  char line[maxUserLine + 2];
  GString *home = nullptr;
  GBool skipping = gFalse; // inside a line too long to take
  while (!home && fgets(line, sizeof(line), f)) {
    size_t n = strlen(line);
    GBool whole = n > 0 && line[n - 1] == '\n';
    // A short piece without a line feed is the last line and is still taken. A 5,000-character
    // line arrives as 4,097 characters, which sets skipping, then 903 and the line feed, which
    // clears it; both pieces are dropped.
    if (skipping || (!whole && n > maxUserLine)) {
      skipping = !whole;
      continue;
    }
    if (whole) line[--n] = '\0';
    // name:password:uid:gid:comment:home:shell
    const char *field[7];
    int count = 0;
    field[count++] = line;
    for (char *p = line; *p && count < 7; ++p) {
      if (*p == ':') {
        *p = '\0';
        field[count++] = p + 1;
      }
    }
    // The home is the sixth field, so a line lacking only the shell still counts.
    if (count < 6 || !*field[5]) continue;
    GBool match;
    if (name) {
      match = !strcmp(field[0], name);
    } else {
      char *end;
      long u = strtol(field[2], &end, 10);
      // The whole field must be a number; an empty one or trailing characters would otherwise pass
      // for a uid.
      match = end != field[2] && !*end && u == uid;
    }
    if (match) home = new GString(field[5]);
  }
  fclose(f);
  return home;
}

// Tries HOME, then the user list by USER, or by the real uid if USER is unset. The result is not
// null and belongs to the caller.
GString *getHomeDir() {
  const char *s = getenv("HOME");
  if (s) return new GString(s);
  GString *home;
  if ((s = getenv("USER")))
    home = findUserHome(userListFile, s, -1);
  else
    home = findUserHome(userListFile, nullptr, (long)getuid());
  return home ? home : new GString(".");
}

GString *getCurrentDir() {
  char buf[maxPathPiece + 1];
  if (getcwd(buf, sizeof(buf))) return new GString(buf);
  return new GString();
}

// Edits path in place and returns the same object, so the caller must not delete both.
GString *appendToPath(GString *path, const char *fileName) {
  if (!strcmp(fileName, ".")) return path;
  if (!strcmp(fileName, "..")) {
    // The last "/" before the final character decides where to cut.
    int i;
    // Starting at the last character but one ignores a trailing slash: "/a/b/" is cut at index 2
    // to "/a". For "/a" the slash is at index 0, and the next branch keeps it, leaving "/".
    for (i = path->getLength() - 2; i >= 0; --i) {
      if (path->getChar(i) == '/') break;
    }
    if (i > 0) {
      path->del(i, path->getLength() - i);
    } else if (path->getLength() > 0 && path->getChar(0) == '/') {
      path->del(1, path->getLength() - 1);
    } else {
      path->clear();
      path->append("..");
    }
    return path;
  }
  if (path->getLength() > 0 && path->getChar(path->getLength() - 1) != '/') path->append('/');
  path->append(fileName);
  return path;
}

GString *grabPath(const char *fileName) {
  const char *p = strrchr(fileName, '/');
  if (p) return new GString(fileName, (int)(p - fileName));
  return new GString();
}

GBool isAbsolutePath(const char *path) { return path[0] == '/'; }

// Also edits in place. When the user is unknown or the current directory cannot be had, path comes
// back unchanged, so callers cannot count on an absolute result.
GString *makePathAbsolute(GString *path) {
  if (path->getLength() > 0 && path->getChar(0) == '~') {
    if (path->getLength() == 1 || path->getChar(1) == '/') {
      GString *home = getHomeDir();
      // Removes only the tilde; the slash after it, if there is one, joins the home directory to
      // the rest.
      path->del(0, 1);
      path->insert(0, home);
      delete home;
    } else {
      const char *p1 = path->getCString() + 1;
      const char *p2 = strchr(p1, '/');
      int n = p2 ? (int)(p2 - p1) : (int)strlen(p1);
      // A name too long for any user is no user.
      if (n > maxPathPiece) return path;
      char buf[maxPathPiece + 1];
      memcpy(buf, p1, n);
      buf[n] = '\0';
      if (GString *home = findUserHome(userListFile, buf, -1)) {
        // n + 1 covers the tilde and the user name.
        path->del(0, n + 1);
        path->insert(0, home);
        delete home;
      }
    }
  } else if (!isAbsolutePath(path->getCString())) {
    char buf[maxPathPiece + 1];
    if (getcwd(buf, sizeof(buf))) {
      // The slash goes in first and the directory before it: "x.pdf" becomes "/x.pdf", then
      // "/tmp/x.pdf" in /tmp.
      path->insert(0, '/');
      path->insert(0, buf);
    }
  }
  return path;
}

// Device and inode together identify a file, so links and different spellings of a path match.
// False can also mean that one of the names could not be examined.
GBool sameFile(const char *name1, const char *name2) {
  struct stat st1, st2;
  if (stat(name1, &st1) != 0 || stat(name2, &st2) != 0) return gFalse;
  return st1.st_dev == st2.st_dev && st1.st_ino == st2.st_ino;
}

// Uses the open descriptor for one side, so the comparison holds even if that file has since been
// renamed.
GBool sameFileAsDescriptor(int fd, const char *name) {
  struct stat st1, st2;
  if (fstat(fd, &st1) != 0 || stat(name, &st2) != 0) return gFalse;
  return st1.st_dev == st2.st_dev && st1.st_ino == st2.st_ino;
}

time_t getModTime(const char *fileName) {
  struct stat st;
  if (stat(fileName, &st)) return 0;
  return st.st_mtime;
}

// On success the caller owns both name and stream and has to remove the file; on failure neither
// output is written.
GBool openTempFile(GString **name, FILE **f, const char *mode, const char *ext) {
  // mkstemps picks the name and creates the file with O_EXCL and mode 0600,
  // so nobody can slip a file or a link in under a guessed name.
  if (ext && strchr(ext, '/')) return gFalse;
  const char *dir = getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
  GString *s = new GString(dir);
  appendToPath(s, "quarlowXXXXXX");
  int extLen = 0;
  if (ext) {
    s->append(ext);
    extLen = (int)strlen(ext);
  }
  // mkstemps replaces the six X characters in s itself; extLen tells it how many characters follow
  // them.
  int fd = mkstemps(s->getCString(), extLen);
  if (fd < 0) {
    delete s;
    return gFalse;
  }
  FILE *fp = fdopen(fd, mode);
  // The file already exists here, so both the descriptor and the name have to be cleaned up.
  if (!fp) {
    close(fd);
    unlink(s->getCString());
    delete s;
    return gFalse;
  }
  *name = s;
  *f = fp;
  return gTrue;
}

// Returns a rewound stream that the caller closes, or null after reporting why. in is left open.
FILE *spoolToTempFile(FILE *in, long long limit) {
  // No signal may land between creating the file and removing its name.
  sigset_t all, saved;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &saved);
  GString *name = nullptr;
  FILE *f = nullptr;
  GBool made = openTempFile(&name, &f, "w+b", nullptr);
  if (made) {
    // The data stays reachable through f with its name gone, and the system frees it when f is
    // closed.
    unlink(name->getCString());
    delete name;
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
  if (!made) {
    error(-1, "Couldn't create a temporary file for standard input");
    return nullptr;
  }
  char buf[65536];
  size_t n;
  long long total = 0;
  GBool copied = gTrue, tooLong = gFalse;
  while (copied && (n = fread(buf, 1, sizeof(buf), in)) > 0) {
    // Comparing with limit - total avoids overflowing the sum. With a limit of 100,000, a first
    // block of 65,536 leaves 34,464; a larger second block is refused before it is written.
    if ((long long)n > limit - total) {
      tooLong = gTrue;
      break;
    }
    copied = fwrite(buf, 1, n, f) == n;
    total += (long long)n;
  }
  // Write errors such as a full disk may show only when the buffer is flushed.
  if (copied) copied = fflush(f) == 0;
  // errno is read at once, before error() or fclose() can change it.
  const char *why = !copied ? strerror(errno) : ferror(in) ? "read error" : nullptr;
  if (tooLong) {
    error(-1, "Standard input is longer than %lld bytes; it is not read", limit);
    fclose(f);
    return nullptr;
  }
  if (why || total == 0) {
    if (why)
      error(-1, "Couldn't copy standard input to a temporary file (%s)", why);
    else
      error(-1, "No PDF data on standard input");
    fclose(f);
    return nullptr;
  }
  // Besides returning to the start, this is the repositioning a stream needs between writing and
  // reading.
  rewind(f);
  return f;
}

GDirEntry::GDirEntry(const char *dirPath, const char *nameA, GBool doStat) {
  name = new GString(nameA);
  dir = gFalse;
  // Without doStat, or when stat fails, dir stays false, so false does not prove that the entry is
  // a plain file.
  if (doStat) {
    GString *s = new GString(dirPath);
    appendToPath(s, nameA);
    struct stat st;
    if (stat(s->getCString(), &st) == 0) dir = S_ISDIR(st.st_mode);
    delete s;
  }
}

GDirEntry::~GDirEntry() { delete name; }

GDir::GDir(const char *name, GBool doStatA) {
  path = new GString(name);
  doStat = doStatA;
  // A failed opendir leaves dir null; getNextEntry() then returns null at once, as for a directory
  // with no entries left.
  dir = opendir(name);
}

GDir::~GDir() {
  delete path;
  if (dir) closedir(dir);
}

// Skips "." but does return "..", so a recursive walk has to filter that out. The caller deletes
// each entry.
GDirEntry *GDir::getNextEntry() {
  if (!dir) return nullptr;
  struct dirent *ent = readdir(dir);
  if (ent && !strcmp(ent->d_name, ".")) ent = readdir(dir);
  if (!ent) return nullptr;
  return new GDirEntry(path->getCString(), ent->d_name, doStat);
}

void GDir::rewind() {
  if (dir) rewinddir(dir);
}
