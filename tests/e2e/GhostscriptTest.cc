// Real PDF 1.3 files written by ghostscript from plain text (tests/e2e/fixtures,
// commands in its README): every word of the source comes out, in order, in
// both reading order and raw order, and the whole output matches the reviewed
// expected files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>
#include "TestUtil.h"

namespace {

const std::string fixtures = std::string(QUARLOW_SOURCE_DIR) + "/tests/data/e2e/";

// Words of a source file; lines of groff requests (starting with '.') are skipped.
std::vector<std::string> sourceWords(const std::string &path) {
  std::istringstream in(readWholeFile(path));
  std::vector<std::string> words;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '.') continue;
    std::istringstream ls(line);
    for (std::string w; ls >> w;)
      words.push_back(w);
  }
  return words;
}

std::string convertFixture(const std::string &pdf, const std::vector<std::string> &opts) {
  std::vector<std::string> args = opts;
  args.push_back(fixtures + pdf);
  args.push_back("-");
  RunResult r = runQuarlow(args);
  EXPECT_EQ(r.status, 0) << pdf << ": " << r.err;
  EXPECT_FALSE(r.signaled) << pdf;
  EXPECT_EQ(r.err, "") << pdf;
  return r.out;
}

struct Fixture {
  const char *pdf, *source, *expected;
};

const Fixture cases[] = {
    {"enscript-pages.pdf", "enscript-pages.txt", "enscript-pages"},
    {"enscript-pages-plain.pdf", "enscript-pages.txt", "enscript-pages"},
    {"enscript-pages-a85.pdf", "enscript-pages.txt", "enscript-pages"},
    {"groff-memo.pdf", "groff-memo.ms", "groff-memo"},
    // Drawn right column first, bottom line up: the two orders differ.
    {"two-columns.pdf", nullptr, "two-columns"},
};

TEST(Ghostscript, EveryWordInOrder) {
  for (const Fixture &f : cases) {
    if (!f.source) continue;
    std::vector<std::string> words = sourceWords(fixtures + f.source);
    ASSERT_GT(words.size(), 20u) << f.source;
    for (const char *mode : {"", "-raw"}) {
      std::vector<std::string> opts;
      if (*mode) opts.push_back(mode);
      std::string out = convertFixture(f.pdf, opts);
      size_t pos = 0;
      for (const std::string &w : words) {
        size_t at = out.find(w, pos);
        ASSERT_NE(at, std::string::npos)
            << f.pdf << " " << mode << ": '" << w << "' missing after byte " << pos << "\n"
            << out;
        pos = at + w.size();
      }
    }
  }
}

TEST(Ghostscript, OutputMatchesReviewedFiles) {
  for (const Fixture &f : cases) {
    std::string base = fixtures + "expected/" + f.expected;
    EXPECT_EQ(convertFixture(f.pdf, {}), readWholeFile(base + ".txt")) << f.pdf;
    EXPECT_EQ(convertFixture(f.pdf, {"-raw"}), readWholeFile(base + ".raw.txt")) << f.pdf;
  }
}

TEST(Ghostscript, BundledSampleConverts) {
  std::string out = convertFixture("../../../samples/sample.pdf", {});
  std::vector<std::string> words =
      sourceWords(std::string(QUARLOW_SOURCE_DIR) + "/samples/sample-source.txt");
  size_t pos = 0;
  for (const std::string &w : words) {
    size_t at = out.find(w, pos);
    ASSERT_NE(at, std::string::npos) << w << "\n" << out;
    pos = at + w.size();
  }
}

} // namespace
