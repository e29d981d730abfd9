// Whole runs over encrypted files: our own fixtures, encrypted by qpdf with
// every revision and method it writes, convert to exactly the text of the
// unencrypted file with the user password, with the owner password (-opw),
// and with no option when the user password is empty, also when qpdf puts
// the objects into object streams; wrong passwords end with status 2, the
// matching message and no text file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CryptTestUtil.h"
#include "PdfWriter.h"
#include "TestUtil.h"

namespace {

// Unencrypted PDFs from sources() are encrypted at run time by qpdfEncrypt(), once or more for
// each entry of qpdfEncryptions(), which is why the tests are skipped without qpdf. Each result is
// written to a temporary directory and run through the program, and the text of the plain file,
// converted beforehand by convert(), is what a successful run must give. The tests of wrong
// passwords use the first source alone, as their outcome hangs on the password and not on the page
// contents. The name of a source serves only to label failures.
struct Source {
  std::string name, pdf;
};

// The order matters: later tests take sources()[0] and so rely on the generated fixture staying
// first.
std::vector<Source> sources() {
  std::vector<Source> v;
  {
    // Flate page contents (decryption below a decoder), a Type 1 standard
    // font and an Info string.
    PdfWriter w;
    // Both pages start with empty contents, which setStream() then replaces through the object
    // numbers kept in d, one with a filter and one without.
    SimpleDoc d = addSimpleDocument(w, {"", ""});
    w.setStream(d.contentObjs[0], "/Filter /FlateDecode",
                zlibStore("BT /F1 12 Tf 72 700 Td (First page, first line) Tj 0 -14 Td "
                          "(and a second one) Tj ET"));
    w.setStream(d.contentObjs[1], "",
                "BT /F1 10 Tf 72 700 Td (Column one) Tj 200 0 Td (Column two) Tj ET");
    w.setInfo(w.add("<< /Title (Encrypted fixture) >>"));
    v.push_back({"writer fixture", w.build()});
  }
  std::string data = std::string(QUARLOW_SOURCE_DIR) + "/tests/data/";
  for (const char *f : {"document/gs13.pdf", "e2e/enscript-pages.pdf"})
    v.push_back({f, readWholeFile(data + f)});
  return v;
}

// Here pdf is the path of a file already written, not its bytes as in qpdfEncrypt(). The status is
// left to the callers.
RunResult convert(const std::string &pdf, const std::vector<std::string> &opts) {
  std::vector<std::string> args = opts;
  args.push_back(pdf);
  args.push_back("-");
  RunResult r = runQuarlow(args);
  EXPECT_FALSE(r.signaled);
  return r;
}

TEST(Encryption, EveryRevisionGivesTheTextOfTheUnencryptedFile) {
  if (!fileExists(qpdfProgram())) GTEST_SKIP() << "qpdf not installed";
  for (const Source &src : sources()) {
    ASSERT_FALSE(src.pdf.empty()) << src.name;
    TempDir dir;
    RunResult plain = convert(dir.write("plain.pdf", src.pdf), {});
    ASSERT_EQ(plain.status, 0) << src.name << plain.err;
    // Without a fair amount of text in the reference, equal outputs further down would prove
    // little.
    ASSERT_GT(plain.out.size(), 20u) << src.name;
    for (const QpdfEncryption &e : qpdfEncryptions()) {
      for (bool emptyUser : {false, true}) {
        std::string why = src.name + ", " + e.name + (emptyUser ? ", empty user password" : "");
        std::string pdf = qpdfEncrypt(src.pdf, e, emptyUser ? "" : "user secret", "owner secret");
        ASSERT_FALSE(pdf.empty()) << why;
        std::string path = dir.write("enc.pdf", pdf);
        // The owner password must open the file whatever the user password is. The second way in
        // is no option at all when the user password is empty, otherwise -upw, so each source and
        // encryption gives four conversions: two user passwords times two ways.
        std::vector<std::vector<std::string>> opens = {{"-opw", "owner secret"}};
        opens.push_back(emptyUser ? std::vector<std::string>{}
                                  : std::vector<std::string>{"-upw", "user secret"});
        for (const auto &opts : opens) {
          RunResult r = convert(path, opts);
          EXPECT_EQ(r.status, 0) << why << " " << (opts.empty() ? "" : opts[0]) << "\n" << r.err;
          // Compared with the plain run rather than with an empty string: encryption must add no
          // message to those the source itself draws.
          EXPECT_EQ(r.err, plain.err) << why;
          EXPECT_EQ(r.out, plain.out) << why << " " << (opts.empty() ? "" : opts[0]);
        }
      }
    }
  }
}

TEST(Encryption, ObjectStreamFilesOfEveryRevisionDecrypt) {
  if (!fileExists(qpdfProgram())) GTEST_SKIP() << "qpdf not installed";
  for (const Source &src : sources()) {
    TempDir dir;
    RunResult plain = convert(dir.write("plain.pdf", src.pdf), {});
    ASSERT_EQ(plain.status, 0) << src.name << plain.err;
    for (const QpdfEncryption &e : qpdfEncryptions()) {
      std::string why = src.name + ", " + e.name;
      std::string pdf =
          qpdfEncrypt(src.pdf, e, "user secret", "owner secret", {"--object-streams=generate"});
      // Makes sure that qpdf really produced object streams, since the test would otherwise pass
      // on ordinary files. The name can be searched for in the encrypted bytes because PDF
      // encryption covers strings and stream data, not the names in a stream's dictionary. An
      // empty result from qpdfEncrypt() fails here too.
      ASSERT_NE(pdf.find("/ObjStm"), std::string::npos) << why;
      std::string path = dir.write("enc.pdf", pdf);
      for (const std::vector<std::string> &opts :
           {std::vector<std::string>{"-upw", "user secret"},
            std::vector<std::string>{"-opw", "owner secret"}}) {
        RunResult r = convert(path, opts);
        EXPECT_EQ(r.status, 0) << why << " " << opts[0] << "\n" << r.err;
        EXPECT_EQ(r.out, plain.out) << why << " " << opts[0];
      }
    }
  }
}

TEST(Encryption, WrongPasswordsExitTwoWithTheirMessage) {
  if (!fileExists(qpdfProgram())) GTEST_SKIP() << "qpdf not installed";
  std::string src = sources()[0].pdf;
  for (const QpdfEncryption &e : qpdfEncryptions()) {
    std::string pdf = qpdfEncrypt(src, e, "user secret", "owner secret");
    ASSERT_FALSE(pdf.empty()) << e.name;
    TempDir dir;
    std::string path = dir.write("enc.pdf", pdf);
    // err holds the password messages alone; the xref line that ends each of these runs is added
    // at the comparison. A password counts only in its own role, so the owner password is refused
    // under -upw and the user password under -opw. A wrong -opw by itself draws just the owner
    // message, while wrong passwords in both roles draw two, owner first.
    struct Case {
      std::vector<std::string> opts;
      std::string err;
    } cases[] = {
        {{}, "Error: Incorrect user password\n"},
        {{"-upw", "user secreT"}, "Error: Incorrect user password\n"},
        {{"-upw", "owner secret"}, "Error: Incorrect user password\n"},
        {{"-opw", "user secret"}, "Error: Incorrect owner password\n"},
        {{"-opw", "0wn3r?", "-upw", "us3r?"},
         "Error: Incorrect owner password\nError: Incorrect user password\n"},
    };
    for (const Case &c : cases) {
      std::vector<std::string> args = c.opts;
      std::string out = dir.file("out.txt");
      args.push_back(path);
      args.push_back(out);
      RunResult r = runQuarlow(args);
      std::string why = std::string(e.name) + " " + (c.opts.empty() ? "" : c.opts[1]);
      EXPECT_EQ(r.status, 2) << why;
      EXPECT_EQ(r.err, c.err + "Error: Couldn't read xref table\n") << why;
      // Entries that begin with '-' are option names; the others are the passwords, and none of
      // them may turn up in the messages.
      for (const std::string &o : c.opts) {
        if (o[0] != '-') {
          EXPECT_EQ(r.err.find(o), std::string::npos) << why << ": echoed";
        }
      }
      EXPECT_FALSE(fileExists(out)) << why;
    }
  }
}

TEST(Encryption, WrongOwnerPasswordFallsBackToAGivenUserPassword) {
  if (!fileExists(qpdfProgram())) GTEST_SKIP() << "qpdf not installed";
  TempDir dir;
  std::string src = sources()[0].pdf;
  RunResult plain = convert(dir.write("plain.pdf", src), {});
  for (const QpdfEncryption &e : qpdfEncryptions()) {
    std::string pdf = qpdfEncrypt(src, e, "user secret", "owner secret");
    RunResult r = convert(dir.write("enc.pdf", pdf), {"-opw", "0wn3r?", "-upw", "user secret"});
    EXPECT_EQ(r.status, 0) << e.name;
    // The refused owner password is still reported although the run succeeds, and no xref line
    // follows because the user password then opens the file.
    EXPECT_EQ(r.err, "Error: Incorrect owner password\n") << e.name;
    EXPECT_EQ(r.out, plain.out) << e.name;
  }
}

} // namespace
