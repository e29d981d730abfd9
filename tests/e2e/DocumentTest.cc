// Whole runs over the document layer: encrypted files that qpdf wrote
// convert to exactly the text of their unencrypted original, a wrong
// password or an unreadable file ends with status 2, and damaged copies of
// real files convert as the intact ones do.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>
#include "PdfWriter.h"
#include "TestUtil.h"

namespace {

// The tests drive the whole program through run() and judge it by exit status, messages and text.
// Where a conversion should succeed, the expected text comes from a second run over an unencrypted
// or intact fixture, with "-" as the output name so that the text arrives in r.out. The status of
// that reference run is asserted before texts are compared, since two failed runs could also
// agree. File names are appended straight to this path, so it must keep its final slash.
const std::string data = std::string(QUARLOW_SOURCE_DIR) + "/tests/data/document/";

// Only a death by signal is judged here, without stopping the test; the exit status is left to the
// callers because some expect 0 and others 2.
RunResult run(const std::vector<std::string> &args) {
  RunResult r = runQuarlow(args);
  EXPECT_FALSE(r.signaled);
  return r;
}

TEST(Document, EncryptedFilesGiveTheOriginalText) {
  RunResult plain = run({data + "qpdf13.pdf", "-"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Every word of the source text, in order.
  std::istringstream src(readWholeFile(data + "three-pages.txt"));
  // pos moves past each word found, so a repeated word needs an occurrence of its own, while
  // spacing and line breaks may differ.
  size_t pos = 0;
  for (std::string w; src >> w;) {
    size_t at = plain.out.find(w, pos);
    ASSERT_NE(at, std::string::npos) << "'" << w << "' missing\n" << plain.out;
    pos = at + w.size();
  }

  // The last two cases open one file with a 40-character password and with its first 32
  // characters: whatever follows the 32nd must not matter.
  struct Case {
    const char *file;
    std::vector<std::string> opts;
  } cases[] = {
      {"enc-empty.pdf", {}},
      {"enc-user.pdf", {"-upw", "user-secret"}},
      {"enc-long.pdf", {"-upw", "a-forty-character-user-password-is-cut!!"}},
      {"enc-long.pdf", {"-upw", "a-forty-character-user-password-"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = c.opts;
    args.push_back(data + c.file);
    args.push_back("-");
    RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
    EXPECT_EQ(r.err, "") << c.file;
    EXPECT_EQ(r.out, plain.out) << c.file;
  }
}

// The committed qpdf rewrites with object streams (one linearized) read as
// their originals do, also where qpdf is not installed.
TEST(Document, ObjectStreamFixturesGiveTheOriginalText) {
  // Each pair is the rewrite, then the file whose text it must reproduce.
  const char *pairs[][2] = {{"objstm.pdf", "qpdf13.pdf"}, {"objstm-linearized.pdf", "gs13.pdf"}};
  for (auto &p : pairs) {
    RunResult want = run({data + p[1], "-"});
    RunResult got = run({data + p[0], "-"});
    ASSERT_EQ(want.status, 0) << p[1];
    EXPECT_EQ(got.status, 0) << p[0] << got.err;
    EXPECT_EQ(got.err, "") << p[0];
    EXPECT_EQ(got.out, want.out) << p[0];
  }
}

TEST(Document, WrongPasswordExitsTwoWithoutEchoingIt) {
  // The empty entry means that no -upw is passed at all; the second differs from the right
  // password only in the case of its last letter.
  for (const char *pw : {"", "user-secreT", "owner-secret"}) {
    TempDir dir;
    std::string out = dir.file("out.txt");
    std::vector<std::string> args;
    if (*pw) args = {"-upw", pw};
    args.push_back(data + "enc-user.pdf");
    args.push_back(out);
    RunResult r = run(args);
    EXPECT_EQ(r.status, 2) << pw;
    EXPECT_EQ(r.err, "Error: Incorrect user password\nError: Couldn't read xref table\n") << pw;
    // Searching for an empty string always succeeds at position 0, so the echo check makes sense
    // only for a real password.
    if (*pw) {
      EXPECT_EQ(r.err.find(pw), std::string::npos);
    }
    EXPECT_FALSE(fileExists(out)) << pw;
  }
}

TEST(Document, UnreadableDocumentsExitTwo) {
  TempDir dir;
  struct Case {
    std::string name, bytes, message;
  } cases[] = {
      {"empty.pdf", "", "Error: Couldn't find trailer dictionary\n"},
      {"text.pdf", "just some text\n", "Error: May not be a PDF file (continuing anyway)\n"},
  };
  for (const Case &c : cases) {
    std::string in = dir.write(c.name, c.bytes);
    RunResult r = run({in, dir.file(c.name + ".txt")});
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    EXPECT_NE(r.err.find("Error: Couldn't read xref table\n"), std::string::npos) << c.name;
    EXPECT_FALSE(fileExists(dir.file(c.name + ".txt"))) << c.name;
  }
  RunResult r = run({dir.file("missing.pdf"), "-"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "Error: Couldn't open file '" + dir.file("missing.pdf") +
                       "': No such file or directory\n");
}

TEST(Document, DamagedRealFilesConvertLikeTheIntactOnes) {
  for (const char *name : {"gs13.pdf", "qpdf13.pdf"}) {
    std::string pdf = readWholeFile(data + name);
    RunResult intact = run({data + name, "-"});
    ASSERT_EQ(intact.status, 0) << name << ": " << intact.err;
    ASSERT_NE(intact.out.find("Quarlow fixture page one."), std::string::npos) << intact.out;

    TempDir dir;
    size_t sx = pdf.rfind("startxref");
    ASSERT_NE(sx, std::string::npos);
    // Cut before the xref keyword: no table, no trailer; the catalog is found.
    size_t table = pdf.rfind("\nxref");
    ASSERT_NE(table, std::string::npos);
    // The last 30 bytes lost, everything from the last startxref on lost, everything from the xref
    // keyword on lost, and 201 bytes put in front, which makes each stored offset 201 too small.
    // Searching for the keyword with its newline keeps "startxref" from matching.
    std::string variants[] = {pdf.substr(0, pdf.size() - 30), pdf.substr(0, sx),
                              pdf.substr(0, table + 1), std::string(200, 'x') + "\n" + pdf};
    for (const std::string &v : variants) {
      std::string in = dir.write("damaged.pdf", v);
      RunResult r = run({in, "-"});
      // Messages about the damage are allowed, so r.err is printed on failure but not compared.
      EXPECT_EQ(r.status, 0) << name << ": " << r.err;
      EXPECT_EQ(r.out, intact.out) << name;
    }
  }
}

// A content stream whose Length stops short of its data is read to its
// endstream, with one message; one without endstream keeps its Length and
// never reaches into the next object's stream.
TEST(Document, ContentStreamLongerThanItsLength) {
  const std::string text =
      "BT /F1 12 Tf 72 700 Td (First line) Tj 0 -14 Td (and the last one) Tj ET";
  PdfWriter w;
  SimpleDoc d = addSimpleDocument(w, {"", "", ""});
  w.set(d.contentObjs[0], "<< /Length 20 >>\nstream\n" + text + "\nendstream");
  w.set(d.contentObjs[1], "<< /Length 20 >>\nstream\n" + text + "\n");
  w.setStream(d.contentObjs[2], "", "BT /F1 12 Tf 72 700 Td (Third page) Tj ET");
  TempDir dir;
  std::string pdf = dir.write("short.pdf", w.build());
  RunResult r = run({pdf, "-"});
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> pages;
  std::stringstream ss(r.out);
  for (std::string page; std::getline(ss, page, '\f');)
    pages.push_back(page);
  ASSERT_EQ(pages.size(), 4u) << r.out;
  EXPECT_NE(pages[0].find("First line"), std::string::npos) << pages[0];
  EXPECT_NE(pages[0].find("and the last one"), std::string::npos) << pages[0];
  EXPECT_EQ(pages[1].find("line"), std::string::npos) << pages[1];
  EXPECT_NE(pages[2].find("Third page"), std::string::npos) << pages[2];
  std::string shortLength = "Stream's Length 20 stops short of 'endstream'; " +
                            std::to_string(text.size()) + " bytes read";
  size_t at = r.err.find(shortLength);
  ASSERT_NE(at, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(shortLength, at + 1), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Missing 'endstream'"), std::string::npos) << r.err;
}

} // namespace
