// Whole runs over files with the newer structure: the project's own PDF 1.3
// fixtures rewritten by qpdf with cross-reference streams and object
// streams (compressed or not, linearized) convert to exactly the text and
// messages of the originals. qpdf runs at test time; without it the test
// is skipped.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "PdfWriter.h"
#include "TestUtil.h"

namespace {

const std::string data = std::string(QUARLOW_SOURCE_DIR) + "/tests/data/";

TEST(ModernStructure, QpdfRewritesGiveTheOriginalText) {
  std::string qpdf = findProgram("qpdf");
  if (qpdf.empty()) GTEST_SKIP() << "qpdf not installed";
  TempDir dir;
  // A fixture of our own writer too: fonts, several pages, an Info entry.
  PdfWriter w;
  addSimpleDocument(w, {"BT /F1 12 Tf 72 700 Td (First page) Tj ET",
                        "BT /F1 12 Tf 72 700 Td (Second) Tj 0 -20 Td (page) Tj ET"});
  w.setInfo(w.add("<< /Title (writer) >>"));
  ASSERT_TRUE(w.writeTo(dir.file("writer.pdf")));
  const std::vector<std::string> originals = {dir.file("writer.pdf"),
                                              data + "document/gs13.pdf",
                                              data + "document/qpdf13.pdf",
                                              data + "e2e/enscript-pages.pdf",
                                              data + "e2e/groff-memo.pdf",
                                              data + "e2e/two-columns.pdf",
                                              data + "fonts/cff-custom-encoding.pdf",
                                              data + "words/columns.pdf"};
  const std::vector<std::vector<std::string>> rewrites = {
      {"--object-streams=generate"},
      {"--object-streams=generate", "--compress-streams=n"},
      {"--object-streams=generate", "--newline-before-endstream"},
      {"--linearize"},
      {"--linearize", "--object-streams=generate"},
      // The object streams are decrypted as streams, their objects not again.
      {"--allow-weak-crypto", "--object-streams=generate", "--encrypt", "", "owner", "40", "--"},
  };
  for (const std::string &orig : originals) {
    RunResult want = runQuarlow({orig, "-"});
    ASSERT_EQ(want.status, 0) << orig << want.err;
    ASSERT_FALSE(want.out.empty()) << orig;
    for (const auto &opts : rewrites) {
      std::string what = orig;
      for (const std::string &o : opts)
        what += " " + o;
      std::vector<std::string> args = opts;
      args.push_back(orig);
      args.push_back(dir.file("rewritten.pdf"));
      RunResult made = runProgram(qpdf, args);
      ASSERT_EQ(made.status, 0) << what << made.err;
      RunResult got = runQuarlow({dir.file("rewritten.pdf"), "-"});
      EXPECT_FALSE(got.signaled) << what;
      EXPECT_EQ(got.status, 0) << what;
      EXPECT_EQ(got.err, want.err) << what;
      EXPECT_EQ(got.out, want.out) << what;
    }
  }
}

} // namespace
