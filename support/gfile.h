// File-system helpers over the C library: home and current directory, path
// joining with "/" as the only separator, temporary files, directory listing.
#ifndef GFILE_H
#define GFILE_H

#include <cstdio>
#include <ctime>
#include <dirent.h>
#include "support/gtypes.h"

class GString;

// HOME, else the local user list's entry for USER (or the current user), else ".".
GString *getHomeDir();
// The home directory of the user called name (or, when name is null, of the
// user numbered uid) in a user list in the /etc/passwd format; null when
// the list cannot be read or has no such user. Caller owns the result.
GString *findUserHome(const char *userList, const char *name, long uid);
// The current directory, or an empty string when it cannot be had.
GString *getCurrentDir();
// Appends fileName to path ("." and ".." handled), returns path.
GString *appendToPath(GString *path, const char *fileName);
// Everything before the last "/" of fileName; empty when it has none.
GString *grabPath(const char *fileName);
GBool isAbsolutePath(const char *path);
// Expands "~" and "~user", or puts the current directory in front; returns path.
GString *makePathAbsolute(GString *path);
// Whether both names lead to one file (same device and inode), through links
// or different paths; false when either cannot be looked at.
GBool sameFile(const char *name1, const char *name2);
// Whether the open descriptor fd is the file called name.
GBool sameFileAsDescriptor(int fd, const char *name);
// Last modification time, 0 when the file's status cannot be read.
time_t getModTime(const char *fileName);
// Creates a new file with an unpredictable name in TMPDIR (else /tmp), owner
// read/write only, ending in ext (may be null), opened with mode. On success
// *name (caller owns) and *f are set; on failure neither may be used.
GBool openTempFile(GString **name, FILE **f, const char *mode, const char *ext);
// Copies `in` to its end into a temporary file as openTempFile makes it, whose
// name is removed before the first byte is read: the copy goes away with the
// last close on every exit path, a signal included, and takes no more room than
// the file system has. Returns the copy rewound, or null with the reason given
// through error() (no room, a read error, nothing to read, or more than
// `limit` bytes: an endless pipe must not fill the disk).
const long long maxStdinCopySize = 64LL * 1024 * 1024 * 1024;
FILE *spoolToTempFile(FILE *in, long long limit = maxStdinCopySize);

class GDirEntry {
public:
  GDirEntry(const char *dirPath, const char *name, GBool doStat);
  ~GDirEntry();
  GDirEntry(const GDirEntry &) = delete;
  GDirEntry &operator=(const GDirEntry &) = delete;
  GString *getName() { return name; }
  GBool isDir() { return dir; }

private:
  GString *name;
  GBool dir;
};

class GDir {
public:
  GDir(const char *name, GBool doStat = gTrue);
  ~GDir();
  GDir(const GDir &) = delete;
  GDir &operator=(const GDir &) = delete;
  // The next entry ("." skipped), or null at the end or when not open.
  GDirEntry *getNextEntry();
  void rewind();

private:
  GString *path;
  GBool doStat;
  DIR *dir;
};

#endif
