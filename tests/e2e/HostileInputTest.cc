// Crafted files that ask for far more work or memory than their size,
// through the real program: each limit is hit, reported once, and the
// conversion goes on (the next page afresh), within 256 MB of address space
// outside the sanitizer build. Timings are in bench/HostileBench.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>
#include "HostileDocs.h"
#include "PdfWriter.h"
#include "TestUtil.h"
#include "content/Gfx.h"
#include "document/XRef.h"
#include "syntax/Lexer.h"
#include "font/GfxFont.h"
#include "stream/Stream.h"
#include "support/Error.h"
#include "text/TextOutputDev.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
const bool sanitized = true; // the sanitizer reserves terabytes of address space
#else
// Read at run time in two places: runLimited then drops its limit, and the out-of-memory test
// skips itself.
const bool sanitized = false;
#endif

// ulimit -v counts in units of 1024 bytes, so this is 256 MB.
const int memoryLimitKB = 256 * 1024;

// Runs quarlow with `args` under an address-space limit (none in the
// sanitizer build).
RunResult runLimited(const std::vector<std::string> &args, int limitKB = memoryLimitKB) {
  if (sanitized) return runQuarlow(args);
  // After the script, sh takes the next argument as $0 and the others as "$@", so paths need no
  // quoting of their own. exec replaces the shell, which makes the status or signal seen by the
  // caller quarlow's own, and && keeps quarlow from running without the limit if ulimit fails.
  std::vector<std::string> shArgs = {
      "-c", "ulimit -v " + std::to_string(limitKB) + " && exec \"$0\" \"$@\"", QUARLOW_BIN};
  shArgs.insert(shArgs.end(), args.begin(), args.end());
  return runProgram("/bin/sh", shArgs);
}

struct Converted {
  RunResult run;
  std::string text;
};

Converted convert(const std::string &pdf) {
  TempDir dir;
  Converted c;
  c.run = runLimited({dir.write("in.pdf", pdf), dir.file("out.txt")});
  c.text = readWholeFile(dir.file("out.txt"));
  return c;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int count(const std::string &hay, const std::string &needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
    ++n;
  return n;
}

const std::string nextPage = "Next\n\n\f\n\n";

// Page 1 spends a budget with one message; page 2 converts afresh.
void expectPageBudgetSpent(const Converted &c, const std::string &what) {
  // Messages are cut to 2000 characters because a failing run may print a great many of them.
  EXPECT_EQ(c.run.status, 0) << c.run.err.substr(0, 2000);
  // The first count shows that a single budget was reported, the second that it was the expected
  // one.
  EXPECT_EQ(count(c.run.err, "Page needs more than"), 1) << c.run.err.substr(0, 2000);
  EXPECT_EQ(count(c.run.err, what + "; rest of page skipped"), 1) << c.run.err.substr(0, 2000);
  // Without this the subtraction below could wrap and substr would throw. A failed ASSERT leaves
  // only this helper, so the calling test goes on with its next case.
  ASSERT_GE(c.text.size(), nextPage.size());
  EXPECT_EQ(c.text.substr(c.text.size() - nextPage.size()), nextPage);
}

TEST(HostileInput, FormFanOutSpendsTheFormDrawBudget) {
  for (int fanOut : {2, 10}) {
    Converted c = convert(hostile::formFanOut(fanOut, fanOut == 2 ? 22 : 8));
    expectPageBudgetSpent(c, std::to_string(Gfx::maxPageFormDraws) + " form draws");
    // Text drawn before the budget ran out is kept, not thrown away with the rest of the page.
    EXPECT_EQ(c.text.substr(0, 4), "Fan\n") << fanOut;
  }
  // Just within the budget: no message.
  int depth = 1;
  // (2 << depth) - 2 is the sum 2 + 4 + ... up to 2 to the power depth, the draws of a tree that
  // doubles at each level. The loop stops at the first depth over the budget, hence depth - 1
  // below. With a budget of 100 it would stop at 6 (126 draws) and use 5 (62 draws).
  while ((2 << depth) - 2 <= Gfx::maxPageFormDraws)
    ++depth;
  Converted c = convert(hostile::formFanOut(2, depth - 1));
  EXPECT_EQ(c.run.status, 0);
  EXPECT_EQ(c.run.err, "");
}

TEST(HostileInput, RefusedFormDrawsSpendTheBudget) {
  // The innermost form of the deepest chain draws a form a million times;
  // every draw is refused, and counted.
  Converted c = convert(hostile::formChainFanOut(Gfx::maxFormDepth, 1000000));
  expectPageBudgetSpent(c, std::to_string(Gfx::maxPageFormDraws) + " form draws");
  EXPECT_EQ(count(c.run.err, "Forms nested more than"), maxReportsPerMessage + 1);
  EXPECT_EQ(c.text.substr(0, 6), "Chain\n");
}

TEST(HostileInput, FormCyclesAreDrawnOnce) {
  Converted c = convert(hostile::formCycle(3));
  EXPECT_EQ(c.run.status, 0);
  EXPECT_EQ(c.text, "C1\nC2\nC3\n\n\f\n\n" + nextPage) << c.text;
  EXPECT_EQ(count(c.run.err, "\n"), 1) << c.run.err;
  EXPECT_EQ(count(c.run.err, "draws itself; such draws are skipped on this page"), 1);
}

TEST(HostileInput, OperatorGlyphAndByteBudgets) {
  // One stream listed over and over.
  int perStream = 1 << 20;
  Converted ops =
      convert(hostile::repeatedStream("", "n\n", perStream, Gfx::maxPageOps / (perStream / 2) + 1));
  expectPageBudgetSpent(ops, std::to_string(Gfx::maxPageOps) + " operators");

  // Six operands an operator: the operands run out first. (Numbers alone
  // are syntax errors beyond the eighth, and end their stream.)
  const std::string cm = "1 0 0 1 0 0 cm\n";
  int operandsPerStream = (int)(perStream / cm.size() + 1) * 6;
  Converted operands = convert(
      hostile::repeatedStream("", cm, perStream, Gfx::maxPageOperands / operandsPerStream + 1));
  expectPageBudgetSpent(operands, std::to_string(Gfx::maxPageOperands) + " operands");

  Converted glyphs =
      convert(hostile::repeatedStream("BT /F1 1 Tf", "(" + std::string(999, 'a') + ") Tj\n",
                                      1 << 20, Gfx::maxPageGlyphs / 1000000 + 1));
  expectPageBudgetSpent(glyphs, std::to_string(Gfx::maxPageGlyphs) + " glyphs");

  std::string comment = "%" + std::string(1022, 'x') + "\n";
  Converted bytes = convert(hostile::repeatedStream(
      "", comment, 1 << 20, (int)(Gfx::maxPageContentBytes / (1 << 20)) + 1));
  expectPageBudgetSpent(bytes, std::to_string(Gfx::maxPageContentBytes) + " decoded content bytes");
}

// Strings of one show each, and strings that a show breaks into at gaps
// between its glyphs.
TEST(HostileInput, StringsPerPageAreBounded) {
  const int times = TextPage::maxStrings / 100000 + 1;
  for (const std::string &pdf :
       {hostile::repeatedShows(100000, times), hostile::spacedShows(100000, times)}) {
    Converted c = convert(pdf);
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(count(c.run.err, "More than " + std::to_string(TextPage::maxStrings) +
                                   " strings on one page; the rest of its text is dropped"),
              1)
        << c.run.err;
    EXPECT_EQ(count(c.text, "a"), TextPage::maxStrings);
    ASSERT_GE(c.text.size(), nextPage.size());
    EXPECT_EQ(c.text.substr(c.text.size() - nextPage.size()), nextPage);
  }
}

TEST(HostileInput, FilterChainsAreBounded) {
  Converted ok = convert(hostile::longFilterChain(Stream::maxFilters));
  EXPECT_EQ(ok.run.status, 0);
  EXPECT_EQ(ok.run.err, "");
  EXPECT_NE(ok.text.find("B\n"), std::string::npos) << ok.text;
  // One filter too many loses the whole stream, not just the last filter: B is gone, while the A
  // of the page remains.
  Converted tooLong = convert(hostile::longFilterChain(Stream::maxFilters + 1));
  EXPECT_EQ(tooLong.run.status, 0);
  EXPECT_NE(tooLong.run.err.find("Too many filters (" + std::to_string(Stream::maxFilters + 1) +
                                 ") in stream"),
            std::string::npos)
      << tooLong.run.err;
  EXPECT_EQ(tooLong.text, "A\n\n\f\n\n");
  Converted huge = convert(hostile::longFilterChain(30000));
  EXPECT_EQ(huge.run.status, 0);
  EXPECT_EQ(huge.text, "A\n\n\f\n\n");
}

TEST(HostileInput, FontNamesOfOneObjectShareOneFont) {
  // The names far outnumber the objects behind them. Empty messages show that names of the same
  // object do not count towards the limit on fonts in use.
  Converted c = convert(hostile::manyFontNames(100000));
  EXPECT_EQ(c.run.status, 0);
  EXPECT_EQ(c.run.err, "");
  EXPECT_EQ(c.text, "A\n\n\f\n\n");
}

TEST(HostileInput, FontsInUseAreBounded) {
  Converted at = convert(hostile::manyFontObjects(GfxFontDict::maxLiveFonts));
  EXPECT_EQ(at.run.status, 0);
  EXPECT_EQ(at.run.err, "");
  EXPECT_EQ(at.text, "AB\n\n\f\n\n");
  // The refused font carries the limit itself as its number, as the names count from F0: with a
  // limit of 100, F0 to F99 would be built and F100 would not.
  Converted over = convert(hostile::manyFontObjects(GfxFontDict::maxLiveFonts + 1));
  EXPECT_EQ(over.run.status, 0);
  EXPECT_NE(over.run.err.find("More than " + std::to_string(GfxFontDict::maxLiveFonts) +
                              " fonts in use; font 'F" + std::to_string(GfxFontDict::maxLiveFonts) +
                              "' and later ones not built"),
            std::string::npos)
      << over.run.err.substr(0, 1000);
  // The last name has no font: B comes out in the font still selected.
  EXPECT_NE(
      over.run.err.find("unknown font tag 'F" + std::to_string(GfxFontDict::maxLiveFonts) + "'"),
      std::string::npos);
  EXPECT_EQ(over.text, "AB\n\n\f\n\n");
}

TEST(HostileInput, MessageFloodsAreCut) {
  const std::string msg = "unknown font tag 'Nope'";
  Converted at = convert(hostile::messageFlood(maxReportsPerMessage));
  EXPECT_EQ(count(at.run.err, msg), maxReportsPerMessage);
  EXPECT_EQ(count(at.run.err, "suppressed"), 0);
  Converted over = convert(hostile::messageFlood(100000));
  EXPECT_EQ(over.run.status, 0);
  EXPECT_EQ(count(over.run.err, msg), maxReportsPerMessage + 1);
  EXPECT_EQ(count(over.run.err, "\n"), maxReportsPerMessage + 1);
  EXPECT_NE(
      over.run.err.find("Error: further reports of this message are suppressed: " + msg + "\n"),
      std::string::npos);
  EXPECT_EQ(over.text, "A\n\n\f\n\n");
}

TEST(HostileInput, ContentThatIsNoContentIsSkipped) {
  const int most = Gfx::maxStreamSyntaxErrors;
  const std::string skipped =
      std::to_string(most) + " syntax errors in one content stream; rest of the stream skipped\n";
  // The middle stream of three, between a stream that shows "A" and one
  // that shows "B": its syntax errors, and what of it is read.
  struct Case {
    std::string unit;
    int bytes;
    int errors; // lines of messages
    GBool cut;
  } cases[] = {
      {hostile::junkBytes(1 << 16), 4 << 20, most + 1, gTrue},
      {"foo\n", most * 8, most + 1, gTrue},               // unknown operators
      {"1 2 3 4 5 6 7 8 9 ", most * 18, most + 1, gTrue}, // operands that do not fit
      {")\n", most * 4, most + 1, gTrue},                 // bad tokens
      {"0 Tj\n", most * 10, most + 1, gTrue},             // wrong operand types
      {"foo\n", (most - 1) * 4, most - 1, gFalse},
  };
  for (const Case &k : cases) {
    Converted c = convert(hostile::junkBetween(k.unit, k.bytes));
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.text, "A\n\n\n\n\n\nB\n\n\f\n\n") << k.unit.substr(0, 20);
    EXPECT_EQ(count(c.run.err, "\n"), k.errors) << k.unit.substr(0, 20) << c.run.err.substr(0, 500);
    EXPECT_EQ(count(c.run.err, skipped), k.cut ? 1 : 0) << k.unit.substr(0, 20) << c.run.err;
  }
}

TEST(HostileInput, PageTextIsBoundedByItsGlyphs) {
  const std::string dropped = "Page text would exceed " +
                              std::to_string(TextPage::textCharsPerGlyph) +
                              " characters per glyph; padding dropped\n";
  // Overlapping strings in a staircase padded each line out past the one
  // before; huge gaps wrote the most blank lines each.
  struct Case {
    std::string pdf, word;
    int strings, glyphs;
  } cases[] = {{hostile::staircase(20000), "abcdef", 20000, 6 * 20000},
               {hostile::blankGaps(20000), "a", 20000, 20000}};
  for (const Case &k : cases) {
    Converted c = convert(k.pdf);
    EXPECT_EQ(c.run.status, 0);
    EXPECT_EQ(c.run.err, "Error: " + dropped);
    EXPECT_EQ(count(c.text, k.word), k.strings);
    EXPECT_LE((long long)c.text.size(),
              (long long)k.glyphs * TextPage::textCharsPerGlyph + TextPage::textCharsPerPage + 4);
  }
  // Two glyphs a page's height apart, at a size that makes the gap the most
  // blank lines written: within the page's allowance, all are kept.
  Converted c = convert(simplePdf({"BT /F1 0.5 Tf 72 780 Td (A) Tj 0 -700 Td (B) Tj ET"}));
  EXPECT_EQ(c.run.err, "");
  EXPECT_EQ(c.text, "A\n" + std::string(TextPage::maxBlankLines, '\n') + "B\n\n\f\n\n");
}

TEST(HostileInput, MessageBytesAreBounded) {
  Converted c = convert(hostile::distinctMessages(20000, 50));
  EXPECT_EQ(c.run.status, 0);
  const std::string last = "Error: more than " + std::to_string(maxMessageBytes) +
                           " bytes of messages; further messages are suppressed\n";
  ASSERT_GT(c.run.err.size(), last.size());
  EXPECT_LE(c.run.err.size(), (size_t)maxMessageBytes + last.size());
  EXPECT_EQ(c.run.err.substr(c.run.err.size() - last.size()), last);
}

TEST(HostileInput, FontsThatPrintAreBuiltOnce) {
  // Each draw of the form prints what building its font printed, as when
  // the font was built for every draw, but the font is built once.
  const std::string msg = "Error: Wrong type in font encoding resource differences (string)\n";
  for (int draws : {1000, 20000}) {
    Converted c = convert(hostile::fontMessageDraws(100000, draws));
    EXPECT_EQ(c.run.status, 0);
    std::string want;
    for (int i = 0; i < maxReportsPerMessage; ++i)
      want += msg;
    want += "Error: further reports of this message are suppressed: " + msg.substr(7);
    EXPECT_EQ(c.run.err, want) << draws;
    EXPECT_EQ(c.text, "a\n\n\f\n\n") << draws;
  }
  Converted few = convert(hostile::fontMessageDraws(10, 1000));
  EXPECT_EQ(count(few.run.err, msg), maxReportsPerMessage);
  // A program read on first use (16 MB at most) is read once, and every
  // holder of its font still says that it was too large.
  Converted program = convert(hostile::programMessageDraws(1000));
  EXPECT_EQ(program.run.status, 0);
  const std::string large = "Error: Embedded font file is too large\n";
  EXPECT_EQ(count(program.run.err, large), maxReportsPerMessage);
  EXPECT_EQ(count(program.run.err, "\n"), maxReportsPerMessage + 1) << program.run.err;
}

TEST(HostileInput, MillionElementArray) {
  Converted c = convert(hostile::bigArray(1000000));
  EXPECT_EQ(c.run.status, 0);
  EXPECT_EQ(c.run.err, "");
  EXPECT_EQ(c.text, "A\n\n\f\n\n");
}

TEST(HostileInput, ManyOverlappingLines) {
  Converted lines = convert(hostile::leftAlignedLines(100000));
  EXPECT_EQ(lines.run.status, 0);
  // Each line ends in one newline, and the page end "\n\f\n\n" adds three more.
  EXPECT_EQ(count(lines.text, "\n"), 100000 + 3);
  Converted stacked = convert(hostile::stackedAtOneX(100000));
  EXPECT_EQ(stacked.run.status, 0);
  // Only the words are counted here; how they are broken into lines is left open.
  EXPECT_EQ(count(stacked.text, "word"), 100000);
}

const std::string budgetMessage =
    "Document needs more than " + std::to_string(XRef::maxDecodedBytes) + " decoded bytes";

TEST(HostileInput, DecodedByteBudgetBoundsMapsAndStrings) {
  // A map ending in a string of 2 GB (once a crash), three layers of Flate.
  Converted big = convert(hostile::hugeToUnicodeString(1ULL << 31, 3));
  EXPECT_EQ(big.run.status, 0) << big.run.err;
  EXPECT_EQ(count(big.run.err, budgetMessage), 1) << big.run.err;
  EXPECT_EQ(big.text, "Z\n\n\f\n\n" + nextPage);
  // Maps padded with white space: the first two are read (the second up to
  // the bound), the third not at all.
  Converted padded =
      convert(hostile::paddedToUnicodeMaps(3, XRef::maxDecodedBytes / 2 + (1 << 20)));
  EXPECT_EQ(padded.run.status, 0) << padded.run.err;
  EXPECT_EQ(count(padded.run.err, budgetMessage), 1) << padded.run.err;
  EXPECT_EQ(padded.text, "ZZA\n\n\f\n\n" + nextPage);
}

TEST(HostileInput, ObjectStreamEntriesNamingOneOffset) {
  Converted c = convert(hostile::objStmOneOffset(2000, 30 << 20));
  EXPECT_EQ(c.run.status, 0) << c.run.err;
  EXPECT_EQ(count(c.run.err, "makes more than"), 1) << c.run.err;
  EXPECT_EQ(c.text, "A\n\n\f\n\n" + nextPage);
}

TEST(HostileInput, CrossReferenceStreamRowsAreBounded) {
  const std::string twoPages = "A\n\n\f\n\n" + nextPage;
  // Past the rows of a document the file is scanned instead.
  for (const std::string &pdf : {hostile::xrefRepeatedIndex(8), hostile::xrefSizeChain(20)}) {
    Converted c = convert(pdf);
    EXPECT_EQ(c.run.status, 0) << c.run.err;
    EXPECT_EQ(count(c.run.err, "Cross-reference streams list more than " +
                                   std::to_string(XRef::maxXRefStreamRows) + " entries"),
              1)
        << c.run.err;
    EXPECT_EQ(count(c.run.err, "attempting to reconstruct"), 1) << c.run.err;
    EXPECT_EQ(c.text, twoPages);
  }
  // One stream named by 20 hybrid trailers is read once: within the rows.
  Converted hybrid = convert(hostile::hybridSharedXRefStm(20));
  EXPECT_EQ(hybrid.run.status, 0);
  EXPECT_EQ(hybrid.run.err, "");
  EXPECT_EQ(hybrid.text, twoPages);
}

TEST(HostileInput, OverlappingCMapEntriesKeepTheText) {
  // Later entries win over the ranges they overlap.
  Converted c = convert(hostile::overlappingCMap());
  EXPECT_EQ(c.run.status, 0);
  EXPECT_EQ(c.run.err, "");
  EXPECT_EQ(c.text, "AB C\n\n\f\n\n");
}

TEST(HostileInput, RepairSkipsStreamData) {
  // Neither the embedded file's contents nor its font replace the
  // document's.
  Converted c = convert(hostile::staleEntryBeforeEmbeddedFile());
  EXPECT_EQ(c.run.status, 0);
  EXPECT_EQ(count(c.run.err, "attempting to reconstruct"), 1) << c.run.err;
  EXPECT_EQ(c.text, "A\n\n\f\n\n" + nextPage);
}

TEST(HostileInput, PageTreeNodesDoNotHoldTheirObjectStreams) {
  // Sixteen nodes' resources of about 30 MB each, by reference or direct in
  // the node, within the address-space limit.
  std::string text;
  for (int i = 1; i <= 16; ++i)
    text += "P" + std::to_string(i) + "\n\n\f\n\n";
  for (bool direct : {false, true}) {
    Converted c = convert(hostile::nodeResourcesInObjectStreams(16, 990000, direct));
    EXPECT_EQ(c.run.status, 0) << c.run.err;
    EXPECT_EQ(c.run.err, "");
    EXPECT_EQ(c.text, text) << direct;
  }
}

TEST(HostileInput, AlternatingPaddedObjectStreamsAreDecodedOnce) {
  // Each decoding of a 60 MB stream would take an eighth of the decoded-byte
  // budget: decoding again for every page would lose the later pages.
  Converted c = convert(hostile::pagesInTwoPaddedStreams(200, 60 << 20));
  EXPECT_EQ(c.run.status, 0);
  EXPECT_EQ(c.run.err, "");
  EXPECT_EQ(count(c.text, "\f"), 200);
  EXPECT_NE(c.text.find("P200\n"), std::string::npos);
}

TEST(HostileInput, NegativeObjectNumbersNameNothing) {
  Converted c = convert(hostile::negativeFontRef());
  EXPECT_EQ(c.run.status, 0) << c.run.err;
  EXPECT_EQ(count(c.run.err, "Bad object reference (-7 0 R)"), 1) << c.run.err;
  EXPECT_EQ(c.text, "AB\n\n\f\n\n");
}

TEST(HostileInput, OutOfMemoryExitsAndRemovesTheTextFile) {
  if (sanitized) GTEST_SKIP() << "address-space limits do not apply under the sanitizer";
  TempDir dir;
  // 300000 shows in all, to be converted in the 48 MB of address space set below instead of the
  // usual 256 MB.
  std::string in = dir.write("in.pdf", hostile::repeatedShows(100000, 3));
  std::string out = dir.file("out.txt");
  for (const char *quiet : {"", "-q"}) {
    std::vector<std::string> args = {in, out};
    // Options go before the file names. The message is expected with -q as well, so running out of
    // memory is reported even in quiet mode.
    if (*quiet) args.insert(args.begin(), quiet);
    RunResult r = runLimited(args, 48 * 1024);
    EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
    EXPECT_FALSE(r.signaled);
    // The message with its newline is 14 characters and must be the last thing printed; other
    // messages may come before it.
    EXPECT_EQ(r.err.substr(r.err.size() - 14), "Out of memory\n") << r.err.substr(0, 2000);
    EXPECT_FALSE(fileExists(out));
  }
}

TEST(HostileInput, FailedWritesExitAndRemoveTheTextFile) {
  TempDir dir;
  std::string in = dir.write("in.pdf", hostile::leftAlignedLines(5000));
  std::string out = dir.file("out.txt");
  // A full device, standard output on one, and a file that reaches the
  // size limit (SIGXFSZ ignored: the write fails with EFBIG); text and JSON.
  struct Case {
    std::string shell, message;
    GBool removed;
  } cases[] = {
      {"exec \"$0\" \"$@\" /dev/full",
       "Couldn't write text file '/dev/full' (No space left on device)", gFalse},
      {"exec \"$0\" \"$@\" - >/dev/full",
       "Couldn't write the text to standard output (No space left on device)", gFalse},
      {"trap '' XFSZ; ulimit -f 16; exec \"$0\" \"$@\" " + out,
       "Couldn't write text file '" + out + "' (File too large)", gTrue},
  };
  for (const Case &k : cases) {
    for (const char *json : {"", "-json"}) {
      std::vector<std::string> args = {"-c", k.shell, QUARLOW_BIN, in};
      if (*json) args.push_back(json);
      RunResult r = runProgram("/bin/sh", args);
      EXPECT_EQ(r.status, 2) << k.shell << json << r.err;
      EXPECT_EQ(r.err, "Error: " + k.message + "\n") << k.shell << json;
      if (k.removed) {
        EXPECT_FALSE(fileExists(out)) << json;
      }
    }
  }
  EXPECT_TRUE(fileExists("/dev/full"));
  // The same within the limit converts.
  RunResult r = runProgram("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 100000; exec \"$0\" \"$@\"",
                                       QUARLOW_BIN, in, out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count(readWholeFile(out), "\n"), 5000 + 3);
}

TEST(HostileInput, TextFileThatIsThePdfFileIsRefused) {
  TempDir dir;
  std::string pdf = simplePdf({"BT /F1 12 Tf 72 700 Td (A) Tj ET"});
  std::string in = dir.write("x.pdf", pdf);
  ASSERT_EQ(symlink(in.c_str(), dir.file("sym.pdf").c_str()), 0);
  ASSERT_EQ(link(in.c_str(), dir.file("hard.pdf").c_str()), 0);
  RunOptions opts;
  opts.cwd = dir.path();
  // Five spellings of one file: absolute, relative, through the parent directory, by symbolic link
  // and by hard link. The third leaves the directory and enters it again by its last path
  // component, as in /tmp/ab/../ab/x.pdf. The hard link is a separate name for the same data, so
  // comparing resolved paths would not reveal it.
  for (const std::string &target :
       {in, std::string("./x.pdf"),
        dir.path() + "/../" + dir.path().substr(dir.path().rfind('/') + 1) + "/x.pdf",
        dir.file("sym.pdf"), dir.file("hard.pdf")}) {
    RunResult r = runQuarlow({"x.pdf", target}, opts);
    EXPECT_EQ(r.status, 3) << target;
    EXPECT_NE(r.err.find("is the PDF file itself; nothing written"), std::string::npos) << r.err;
    // Read again after each run, since a refusal that came after opening the file for writing
    // would already have emptied it.
    EXPECT_EQ(readWholeFile(in), pdf) << target;
  }
  // Standard input redirected from the file itself is the file too.
  RunResult r1 = runProgram("/bin/sh", {"-c", "exec \"$0\" - x.pdf < x.pdf", QUARLOW_BIN}, opts);
  EXPECT_EQ(r1.status, 3) << r1.err;
  EXPECT_NE(r1.err.find("is the PDF file itself; nothing written"), std::string::npos) << r1.err;
  // The shell opens its input without truncating it, so any change found here would be the
  // program's doing.
  EXPECT_EQ(readWholeFile(in), pdf);
  // The default name of a file not ending in .pdf cannot be the file, but
  // an explicit other file is fine.
  RunResult r = runQuarlow({"x.pdf", "y.txt"}, opts);
  // The same input with another target succeeds, so the refusals above depend on the target and
  // not on the input.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readWholeFile(dir.file("y.txt")), "A\n\n\f\n\n");
}

} // namespace
