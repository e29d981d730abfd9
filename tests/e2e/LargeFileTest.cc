// Files larger than 2 and 4 GiB: a document whose objects lie past 2^31 (or
// 2^32) behind gigabytes of NUL bytes, which are white space, made as sparse
// files so that they take no room. Read through a classic table, a
// cross-reference stream, a hybrid file and an update whose Prev lies past
// 4 GiB, by repair, and through standard input, each converts to the text
// of the same document without the gap.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <memory>
#include <string>
#include <vector>
#include "PdfWriter.h"
#include "TestUtil.h"

namespace {

const long long pastTwo = 2500000000LL;  // puts the objects past 2^31
const long long pastFour = 4500000000LL; // and past 2^32

enum class Layout { table, stream, hybrid, update };

// A two-page document laid out as asked, all of it after the gap. With a
// cross-reference stream the font lies in an object stream, so the text
// needs the stream's entries.
void buildDocument(PdfWriter &w, Layout layout, long long gap) {
  w.setGap(gap);
  const std::vector<std::string> pages = {"BT /F1 12 Tf 72 700 Td (Offsets past) Tj ET",
                                          "BT /F1 12 Tf 72 700 Td (the old bound) Tj ET"};
  SimpleDoc d;
  if (layout == Layout::stream || layout == Layout::hybrid) {
    w.setXRefForm(layout == Layout::stream ? PdfWriter::XRefForm::stream
                                           : PdfWriter::XRefForm::hybrid);
    int stm = w.addObjectStream();
    int font = w.addInStream("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", stm);
    d = addDocument(w, pages, "<< /Font << /F1 " + std::to_string(font) + " 0 R >> >>");
  } else {
    d = addSimpleDocument(w, pages);
  }
  if (layout == Layout::update) {
    // The update's trailer gives the first section's offset as its Prev: a
    // number too large for 32 bits.
    w.beginUpdate();
    w.setStream(d.contentObjs[1], "", "BT /F1 12 Tf 72 700 Td (updated page) Tj ET");
  }
}

// Writes w to path as a sparse file; "" when done, else why it cannot be.
std::string writeSparse(PdfWriter &w, const std::string &path) {
  if (!w.writeTo(path)) return "the file system cannot hold a file of this size";
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return "the file cannot be looked at";
  if ((long long)st.st_blocks * 512 > 64LL * 1024 * 1024)
    return "the file system does not make sparse files";
  return "";
}

// A directory for the sparse files: on tmpfs when there is one, whose holes
// read as the shared zero page, where a disk file system fills its page
// cache with zeros on the first read (seconds for 2.5 GB); else in TMPDIR.
std::unique_ptr<TempDir> sparseDir() {
  std::unique_ptr<TempDir> dir(new TempDir("/dev/shm"));
  if (dir->path().empty()) dir.reset(new TempDir());
  return dir;
}

// The free bytes of the file system that holds dir.
long long freeBytes(const std::string &dir) {
  struct statvfs fs;
  if (statvfs(dir.c_str(), &fs) != 0) return 0;
  return (long long)fs.f_bavail * (long long)fs.f_frsize;
}

struct Case {
  const char *what;
  Layout layout;
  long long gap;
  const char *words; // on the second page
};

TEST(LargeFile, ObjectsPastTwoAndFourGiBGiveTheTextOfTheFileWithout) {
  const Case cases[] = {
      {"table past 2 GiB", Layout::table, pastTwo, "the old bound"},
      {"table past 4 GiB", Layout::table, pastFour, "the old bound"},
      {"cross-reference stream past 4 GiB", Layout::stream, pastFour, "the old bound"},
      {"hybrid file past 4 GiB", Layout::hybrid, pastFour, "the old bound"},
      {"update whose Prev lies past 4 GiB", Layout::update, pastFour, "updated page"},
  };
  std::unique_ptr<TempDir> sparse = sparseDir();
  const TempDir &dir = *sparse;
  for (const Case &c : cases) {
    PdfWriter small, large;
    buildDocument(small, c.layout, 0);
    buildDocument(large, c.layout, c.gap);
    ASSERT_TRUE(small.writeTo(dir.file("small.pdf")));
    std::string why = writeSparse(large, dir.file("large.pdf"));
    if (!why.empty()) GTEST_SKIP() << c.what << ": " << why;
    ASSERT_GT(large.objectOffset(1), c.gap) << c.what;

    RunResult want = runQuarlow({dir.file("small.pdf"), "-"});
    ASSERT_EQ(want.status, 0) << c.what << want.err;
    ASSERT_NE(want.out.find("Offsets past"), std::string::npos) << c.what << want.out;
    ASSERT_NE(want.out.find(c.words), std::string::npos) << c.what << want.out;
    RunResult got = runQuarlow({dir.file("large.pdf"), "-"});
    EXPECT_FALSE(got.signaled) << c.what;
    EXPECT_EQ(got.status, 0) << c.what;
    EXPECT_EQ(got.out, want.out) << c.what;
    EXPECT_EQ(got.err, "") << c.what;
    remove(dir.file("large.pdf").c_str());
  }
}

TEST(LargeFile, RepairFindsObjectsPastTwoGiB) {
  // The table's offset is wrong, so the scan of every byte, through the
  // gap, finds the objects.
  PdfWriter small, large;
  buildDocument(small, Layout::table, 0);
  buildDocument(large, Layout::table, pastTwo);
  small.damage().startxrefDelta = 7;
  large.damage().startxrefDelta = 7;
  std::unique_ptr<TempDir> sparse = sparseDir();
  const TempDir &dir = *sparse;
  ASSERT_TRUE(small.writeTo(dir.file("small.pdf")));
  std::string why = writeSparse(large, dir.file("large.pdf"));
  if (!why.empty()) GTEST_SKIP() << why;
  RunResult want = runQuarlow({dir.file("small.pdf"), "-"});
  ASSERT_NE(want.out.find("the old bound"), std::string::npos) << want.out << want.err;
  RunResult got = runQuarlow({dir.file("large.pdf"), "-"});
  EXPECT_FALSE(got.signaled);
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.out, want.out);
  EXPECT_EQ(got.err, want.err);
}

TEST(LargeFile, StandardInputPastTwoGiB) {
  PdfWriter small, large;
  buildDocument(small, Layout::table, 0);
  buildDocument(large, Layout::table, pastTwo);
  std::unique_ptr<TempDir> sparse = sparseDir();
  const TempDir &dir = *sparse;
  TempDir copies;
  ASSERT_TRUE(small.writeTo(dir.file("small.pdf")));
  std::string why = writeSparse(large, dir.file("large.pdf"));
  if (!why.empty()) GTEST_SKIP() << why;
  // The copy is not sparse: it takes the whole size.
  if (freeBytes(copies.path()) < pastTwo + 1024LL * 1024 * 1024)
    GTEST_SKIP() << "TMPDIR has no room for a copy of 2.5 GB";
  RunResult want = runQuarlow({dir.file("small.pdf"), "-"});
  ASSERT_NE(want.out.find("the old bound"), std::string::npos) << want.out << want.err;
  // cat reads the hole as zeros into the pipe.
  RunOptions opts;
  opts.env = {"TMPDIR=" + copies.path()};
  RunResult got = runProgram(
      "/bin/sh", {"-c", "cat \"$0\" | \"$1\" - -", dir.file("large.pdf"), QUARLOW_BIN}, opts);
  EXPECT_FALSE(got.signaled);
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(got.out, want.out);
  EXPECT_EQ(got.err, "");
  EXPECT_TRUE(listDir(copies.path()).empty()) << "the copy outlived the run";
}

} // namespace
