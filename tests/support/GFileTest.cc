// Path functions, home and current directory, temporary files and
// directory listing.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <gtest/gtest.h>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "support/GString.h"
#include "TestUtil.h"
#include "support/gfile.h"

namespace {

// Sets (or with a null value removes) an environment variable for one scope.
class ScopedEnv {
public:
  // The pointer from getenv may stop being valid once the variable is changed, so the old value is
  // copied into oldValue before setenv or unsetenv runs.
  ScopedEnv(const char *nameA, const char *value) : name(nameA) {
    const char *old = getenv(name);
    // Kept apart from the text so that a variable that was set but empty comes back as empty,
    // while one that was absent is removed again.
    hadOld = old != nullptr;
    if (old) oldValue = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (hadOld)
      setenv(name, oldValue.c_str(), 1);
    else
      unsetenv(name);
  }

private:
  // Held as a bare pointer and read again in the destructor, so the text must outlive the object.
  // The tests here pass string literals.
  const char *name;
  bool hadOld;
  std::string oldValue;
};

// Takes ownership: s is freed here and must not be used afterwards. Copying by length instead of
// up to the first zero keeps embedded zero bytes, so a comparison also catches stray bytes after
// the expected text.
std::string take(GString *s) {
  std::string r(s->getCString(), s->getLength());
  delete s;
  return r;
}

} // namespace

TEST(GFile, AppendToPath) {
  const struct {
    const char *path, *name, *result;
  } cases[] = {{"/usr/lib", "..", "/usr"}, {"/usr/lib/", "..", "/usr"},
               {"/usr", "..", "/"},        {"/", "..", "/"},
               {"docs", "..", ".."},       {"a/b", "..", "a"},
               {"", "..", ".."},           {"a/", "b", "a/b"},
               {"a", "b", "a/b"},          {"", "b", "b"},
               {"/", "b", "/b"},           {".", ".tamselrc", "./.tamselrc"},
               {"a/b", ".", "a/b"},        {"a", "b/c", "a/b/c"}};
  for (auto &c : cases) {
    GString *p = new GString(c.path);
    // The call must hand back the very string it was given, changed in place. That is why the
    // single take(p) below both reads the result and frees everything.
    EXPECT_EQ(appendToPath(p, c.name), p);
    EXPECT_EQ(take(p), c.result) << c.path << " + " << c.name;
  }
}

TEST(GFile, GrabPathAndIsAbsolute) {
  EXPECT_EQ(take(grabPath("a/b/c.pdf")), "a/b");
  EXPECT_EQ(take(grabPath("c.pdf")), "");
  // A file directly under the root gives an empty path, the same as a bare file name, so the
  // result alone does not tell the two apart.
  EXPECT_EQ(take(grabPath("/c.pdf")), "");
  EXPECT_EQ(take(grabPath("a/b/")), "a/b");
  EXPECT_TRUE(isAbsolutePath("/x"));
  EXPECT_FALSE(isAbsolutePath("x/y"));
  // A tilde does not count as absolute here; expanding it is tested separately under
  // MakePathAbsolute.
  EXPECT_FALSE(isAbsolutePath("~/x"));
  EXPECT_FALSE(isAbsolutePath(""));
}

// Pins the order HOME, then the account named by USER, then the account of the current user id.
// Each block sets up one stage by removing the variables that come before it.
TEST(GFile, HomeDirLookupOrder) {
  {
    ScopedEnv home("HOME", "/some/where");
    EXPECT_EQ(take(getHomeDir()), "/some/where");
  }
  struct passwd *root = getpwnam("root");
  ASSERT_NE(root, nullptr);
  // Copied at once because getpwnam returns storage that a later account lookup, such as one made
  // during getHomeDir, may overwrite.
  std::string rootHome = root->pw_dir;
  {
    ScopedEnv home("HOME", nullptr);
    ScopedEnv user("USER", "root");
    EXPECT_EQ(take(getHomeDir()), rootHome);
  }
  struct passwd *me = getpwuid(getuid());
  ASSERT_NE(me, nullptr);
  std::string myHome = me->pw_dir;
  {
    ScopedEnv home("HOME", nullptr);
    ScopedEnv user("USER", nullptr);
    EXPECT_EQ(take(getHomeDir()), myHome);
  }
  {
    ScopedEnv home("HOME", nullptr);
    // A USER that names no account ends the search with "."; it does not fall through to the user
    // id, which the block before shows is used when USER is absent.
    ScopedEnv user("USER", "no-such-user-qx7");
    EXPECT_EQ(take(getHomeDir()), ".");
  }
}

TEST(GFile, FindUserHomeReadsTheUserList) {
  TempDir dir;
  // A line one byte over the longest taken (4,096) hides its user; the
  // lines after it are read as usual.
  const std::string longLine = "long:x:77:77:" + std::string(4096, 'c') + ":/home/long:/bin/sh\n";
  // Each entry tests one rule: "short" has too few fields, "nohome" has an empty home field,
  // "badid" has a user id with trailing text, and "last" ends without a newline yet must still be
  // found.
  const std::string list = "root:x:0:0:root:/root:/bin/bash\n"
                           "short:x:5\n"
                           "nohome:x:6:6:gecos::/bin/sh\n"
                           "ann:x:1000:1000:Ann,,,:/home/ann:/bin/bash\n" +
                           longLine + "bob:x:1001:1001::/home/bob:/bin/sh\n" +
                           "badid:x:12x:1::/home/badid:/bin/sh\n" + "last:x:1002:1::/home/last";
  const std::string file = dir.write("passwd", list);
  // A row searches by name with uid -1, or by uid with a null name. "an" must not match as a
  // prefix of "ann", and 12 must not match "12x".
  const struct {
    const char *name;
    long uid;
    const char *home; // null: not found
  } cases[] = {
      {"root", -1, "/root"},      {"ann", -1, "/home/ann"},     {"bob", -1, "/home/bob"},
      {"last", -1, "/home/last"}, {"long", -1, nullptr},        {"short", -1, nullptr},
      {"nohome", -1, nullptr},    {"an", -1, nullptr},          {"", -1, nullptr},
      {nullptr, 0, "/root"},      {nullptr, 1001, "/home/bob"}, {nullptr, 1002, "/home/last"},
      {nullptr, 77, nullptr},     {nullptr, 12, nullptr},       {nullptr, 4242, nullptr}};
  for (auto &c : cases) {
    GString *home = findUserHome(file.c_str(), c.name, c.uid);
    std::string what = c.name ? std::string(c.name) : "uid " + std::to_string(c.uid);
    if (c.home) {
      ASSERT_NE(home, nullptr) << what;
      EXPECT_EQ(take(home), c.home) << what;
    } else {
      EXPECT_EQ(home, nullptr) << what;
      // Does nothing when the expectation holds, since home is then null; it frees the string only
      // if the check above failed.
      delete home;
    }
  }
  EXPECT_EQ(findUserHome(dir.file("missing").c_str(), "root", -1), nullptr);
}

TEST(GFile, MakePathAbsolute) {
  // Fixes what a lone "~" expands to, so the first two cases do not depend on the account running
  // the test.
  ScopedEnv home("HOME", "/home/tester");
  char cwd[PATH_MAX];
  ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
  std::string rootHome = getpwnam("root")->pw_dir;
  // A 600-letter user name matches no account, and the path must come back whole and unchanged, as
  // for the shorter unknown name. Neither gets the current directory put in front.
  const std::string longUser = "~" + std::string(600, 'u') + "/x";
  const struct {
    std::string in, out;
  } cases[] = {{"~", "/home/tester"},
               {"~/docs/a.pdf", "/home/tester/docs/a.pdf"},
               {"~root", rootHome},
               {"~root/x", rootHome + "/x"},
               {"~no-such-user-qx7/x", "~no-such-user-qx7/x"},
               {longUser, longUser},
               {"/abs/path", "/abs/path"},
               {"rel/file", std::string(cwd) + "/rel/file"}};
  for (auto &c : cases) {
    GString *p = new GString(c.in.c_str());
    EXPECT_EQ(makePathAbsolute(p), p);
    EXPECT_EQ(take(p), c.out) << c.in;
  }
}

TEST(GFile, CurrentDirAndModTime) {
  char cwd[PATH_MAX];
  ASSERT_TRUE(getcwd(cwd, sizeof(cwd)));
  EXPECT_EQ(take(getCurrentDir()), cwd);
  TempDir dir;
  std::string f = dir.write("f", "x");
  // The fields are access time, then modification time. They differ so that returning the wrong
  // one fails the check.
  struct utimbuf t = {1000000000, 1234567890};
  ASSERT_EQ(utime(f.c_str(), &t), 0);
  EXPECT_EQ(getModTime(f.c_str()), (time_t)1234567890);
  EXPECT_EQ(getModTime(dir.file("missing").c_str()), (time_t)0);
}

TEST(GFile, OpenTempFileMakesFreshPrivateFiles) {
  TempDir dir;
  ScopedEnv tmp("TMPDIR", dir.path().c_str());
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    GString *name = nullptr;
    FILE *f = nullptr;
    ASSERT_TRUE(openTempFile(&name, &f, "wb", ".Z"));
    std::string n = take(name);
    // Compares the directory plus its slash, hence size() + 1, so a sibling directory whose name
    // merely starts the same would not pass.
    EXPECT_EQ(n.compare(0, dir.path().size() + 1, dir.path() + "/"), 0) << n;
    EXPECT_EQ(n.substr(n.size() - 2), ".Z");
    struct stat st;
    ASSERT_EQ(stat(n.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    fputs("data", f);
    // Closing flushes the buffered text; without it the read on the next line could find an empty
    // file.
    fclose(f);
    EXPECT_EQ(readWholeFile(n), "data");
    // insert reports false in second when the name is already in the set, which is how a repeated
    // name is noticed.
    EXPECT_TRUE(names.insert(n).second) << "name reused: " << n;
  }
  // Earlier files are untouched by later calls.
  for (const std::string &n : names)
    EXPECT_EQ(readWholeFile(n), "data");

  GString *name = nullptr;
  FILE *f = nullptr;
  ASSERT_TRUE(openTempFile(&name, &f, "w", nullptr));
  fclose(f);
  EXPECT_NE(take(name).find("/quarlow"), std::string::npos);
}

TEST(GFile, OpenTempFileFailures) {
  GString *name = nullptr;
  FILE *f = nullptr;
  {
    ScopedEnv tmp("TMPDIR", "/no/such/dir/qx7");
    EXPECT_FALSE(openTempFile(&name, &f, "wb", ".Z"));
  }
  TempDir dir;
  // Declared after dir, so it is destroyed first and TMPDIR is restored before the directory
  // object goes.
  ScopedEnv tmp("TMPDIR", dir.path().c_str());
  // An extension must not lead the file out of the temporary directory.
  EXPECT_FALSE(openTempFile(&name, &f, "wb", "/../x"));
  // A mode the stream cannot take leaves no file behind.
  EXPECT_FALSE(openTempFile(&name, &f, "bogus", ".Z"));
  // Lists the directory to prove that both refused calls left nothing. The listing reports ".."
  // but not ".", so a clean directory counts 1 and a leftover file would make it 2.
  GDir d(dir.path().c_str(), gFalse);
  int count = 0;
  while (GDirEntry *e = d.getNextEntry()) {
    ++count;
    delete e;
  }
  EXPECT_EQ(count, 1); // just ".."
}

TEST(GFile, StandardInputCopyIsBounded) {
  // Within the limit the copy holds every byte; past it, nothing.
  const std::string data(5000, 'x');
  // The data is 5,000 bytes, so the two limits sit exactly on the boundary and one byte below it.
  for (long long limit : {5000LL, 4999LL}) {
    FILE *in = tmpfile();
    ASSERT_NE(in, nullptr);
    fwrite(data.data(), 1, data.size(), in);
    rewind(in);
    ErrorCapture errs;
    FILE *copy = spoolToTempFile(in, limit);
    fclose(in);
    if (limit >= (long long)data.size()) {
      ASSERT_NE(copy, nullptr);
      // Larger than the data on purpose: fread could then return more than 5,000 bytes, and
      // surplus bytes in the copy would show up in the comparison.
      std::string got(6000, '\0');
      got.resize(fread(&got[0], 1, got.size(), copy));
      EXPECT_EQ(got, data);
      EXPECT_EQ(errs.text(), "");
      fclose(copy);
    } else {
      EXPECT_EQ(copy, nullptr);
      EXPECT_EQ(errs.text(), "Error: Standard input is longer than 4999 bytes; it is not read\n");
    }
  }
}

TEST(GFile, OpenTempFileDefaultsToTmp) {
  ScopedEnv tmp("TMPDIR", nullptr);
  GString *name = nullptr;
  FILE *f = nullptr;
  ASSERT_TRUE(openTempFile(&name, &f, "wb", ".Z"));
  fclose(f);
  std::string n = take(name);
  EXPECT_EQ(n.compare(0, 5, "/tmp/"), 0);
  // No TempDir owns this file, as it was made in /tmp, so the test removes it itself.
  unlink(n.c_str());
}

TEST(GFile, DirListing) {
  TempDir dir;
  dir.write("a", "");
  dir.write("b.txt", "");
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
  for (GBool doStat : {gTrue, gFalse}) {
    GDir d(dir.path().c_str(), doStat);
    // The second pass checks that rewind gives the complete listing again, after the first pass
    // has run to its end.
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<std::pair<std::string, bool>> seen;
      while (GDirEntry *e = d.getNextEntry()) {
        seen.emplace_back(e->getName()->getCString(), e->isDir() != 0);
        delete e;
      }
      // Directory order is unspecified, so both sides are compared in sorted order.
      std::sort(seen.begin(), seen.end());
      std::vector<std::pair<std::string, bool>> expect = {
          {"..", doStat != 0}, {"a", false}, {"b.txt", false}, {"sub", doStat != 0}};
      EXPECT_EQ(seen, expect) << doStat << pass;
      EXPECT_EQ(d.getNextEntry(), nullptr);
      d.rewind();
    }
  }
  // A directory that cannot be opened must act as an empty one, and rewind on it must be harmless.
  GDir missing(dir.file("nothing").c_str());
  EXPECT_EQ(missing.getNextEntry(), nullptr);
  missing.rewind();
}
