// Every real-world file of the shared corpus whose twin, rewritten by qpdf
// without object streams, converts must convert too, to the twin's text.
// The pairs that differ are reported; the known ones, with the reason
// their difference is right, are listed below. Skipped without the corpus.
#include <gtest/gtest.h>

#include <dirent.h>
#include <map>
#include <string>
#include <vector>
#include "TestUtil.h"

namespace {

const std::string corpus = std::string(QUARLOW_SHARED_DIR) + "/corpus/";

// Paths under real/ and real-normalized/, and why their texts differ.
// None now: the four originals whose content streams are longer than their
// Length (pdfminer/simple1.pdf, simple3.pdf, pdfjs/issue6069.pdf,
// issue6108.pdf) are measured to their endstream, as the rewrites were.
const std::map<std::string, std::string> knownDifferences = {};

void listPdfs(const std::string &dir, const std::string &rel, std::vector<std::string> *out) {
  DIR *d = opendir((dir + rel).c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent *e = readdir(d))
    names.push_back(e->d_name);
  closedir(d);
  for (const std::string &n : names) {
    if (n == "." || n == "..") continue;
    std::string path = rel.empty() ? n : rel + "/" + n;
    if (n.size() > 4 && (n.substr(n.size() - 4) == ".pdf" || n.substr(n.size() - 4) == ".Pdf" ||
                         n.substr(n.size() - 4) == ".PDF"))
      out->push_back(path);
    else
      listPdfs(dir, path, out);
  }
}

TEST(CorpusPairs, OriginalsConvertLikeTheirRewrites) {
  std::vector<std::string> files;
  listPdfs(corpus + "real-normalized/", "", &files);
  if (files.empty()) GTEST_SKIP() << "corpus not found";
  int compared = 0;
  std::vector<std::string> differ;
  for (const std::string &f : files) {
    RunResult twin = runQuarlow({"-q", corpus + "real-normalized/" + f, "-"});
    if (twin.status != 0) continue;
    RunResult orig = runQuarlow({"-q", corpus + "real/" + f, "-"});
    ASSERT_FALSE(orig.signaled) << f;
    ++compared;
    bool same = orig.status == 0 && orig.out == twin.out;
    bool known = knownDifferences.count(f) > 0;
    if (!same && !known) differ.push_back(f + (orig.status ? " (does not convert)" : ""));
    if (same && known) differ.push_back(f + " (listed as different, now the same)");
  }
  EXPECT_GT(compared, 100);
  std::string list;
  for (const std::string &f : differ)
    list += "  " + f + "\n";
  EXPECT_TRUE(differ.empty()) << differ.size() << " of " << compared << " pairs differ:\n" << list;
}

} // namespace
