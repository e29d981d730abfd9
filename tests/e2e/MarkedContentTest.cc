// Marked content through the real program: an ActualText replaces the glyphs
// of its section (given inline or by name in the resources, in either string
// form), an empty one hides them, the outermost one wins, and sections that
// a form leaves open or closes too often stay inside the form.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "PdfWriter.h"
#include "TestUtil.h"
#include "content/Gfx.h"

namespace {

const std::string pageEnd = "\n\f\n\n";

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

// One page with Helvetica F1, a form Fm1 with `formContent` and the named
// property lists P1 (ActualText "Named") and P2 (no ActualText).
std::string marked(const std::string &content, const std::string &formContent = "") {
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  int form = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font "
                         "<< /F1 " +
                             ref(font) + " >> >>",
                         formContent);
  addDocument(w, {content},
              "<< /Font << /F1 " + ref(font) + " >> /XObject << /Fm1 " + ref(form) +
                  " >> /Properties << /P1 << /ActualText (Named) >> /P2 << /MCID 0 >> >> >>");
  return w.build();
}

RunResult convert(const std::string &pdf, const std::vector<std::string> &opts, std::string *text) {
  TempDir dir;
  std::vector<std::string> args = opts;
  args.push_back(dir.write("in.pdf", pdf));
  args.push_back(dir.file("out.txt"));
  RunResult r = runQuarlow(args);
  EXPECT_FALSE(r.signaled) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  *text = readWholeFile(dir.file("out.txt"));
  return r;
}

std::string bt(const std::string &ops) { return "BT /F1 12 Tf 72 700 Td " + ops + " ET"; }
// The same on the next line.
std::string below(const std::string &ops) { return "BT /F1 12 Tf 72 680 Td " + ops + " ET"; }

TEST(MarkedContent, ActualTextReplacesTheGlyphs) {
  struct Case {
    const char *what;
    std::string content, form;
    std::vector<std::string> opts;
    std::string expected;
  } cases[] = {
      {"inline", bt("(A) Tj /Span << /ActualText (XY) >> BDC (bc) Tj EMC (d) Tj"), "", {}, "AXYd"},
      {"empty hides",
       bt("(A) Tj /Span << /ActualText () >> BDC (bc) Tj EMC (d) Tj"),
       "",
       {},
       "A d"},
      {"named", bt("(A) Tj /Span /P1 BDC (bc) Tj EMC (d) Tj"), "", {}, "ANamedd"},
      {"named without ActualText",
       bt("(A) Tj /Span /P2 BDC (bc) Tj EMC /Span /P9 BDC (d) Tj EMC"),
       "",
       {},
       "Abcd"},
      {"marked without properties", bt("(A) Tj /Span BMC (b) Tj EMC (c) Tj"), "", {}, "Abc"},
      {"UTF-16 in UTF-8",
       bt("(A) Tj /Span << /ActualText <FEFF00E9D835DC00> >> BDC (b) Tj EMC"),
       "",
       {"-utf8"},
       "A\xc3\xa9\xf0\x9d\x90\x80"},
      {"UTF-16 in Latin-1",
       bt("(A) Tj /Span << /ActualText <FEFF00E9> >> BDC (b) Tj EMC"),
       "",
       {},
       "A\xe9"},
      {"UTF-8 with its mark",
       bt("(A) Tj /Span << /ActualText <EFBBBFC3A9FF41> >> BDC (b) Tj EMC"),
       "",
       {"-utf8"},
       "A\xc3\xa9\xef\xbf\xbd"
       "A"},
      {"PDFDocEncoding outside Latin-1",
       bt("(A) Tj /Span << /ActualText <4284E9> >> BDC (b) Tj EMC"),
       "",
       {"-utf8"},
       "AB \xc3\xa9"},
      // The outer text stands for everything inside it; an inner EMC does not
      // end it.
      {"nested",
       bt("(A) Tj /Span << /ActualText (O) >> BDC (b) Tj /Span << /ActualText (I) >> BDC "
          "(c) Tj EMC /X BMC (e) Tj EMC (f) Tj EMC (d) Tj"),
       "",
       {},
       "AOd"},
      // Glyphs of later strings of the section on its line widen it: no gap
      // opens before the next string.
      {"several strings",
       bt("(A) Tj /Span << /ActualText (Z) >> BDC (bcd) Tj (efg) Tj EMC (h) Tj"),
       "",
       {},
       "AZh"},
      {"stray EMC",
       bt("(A) Tj EMC EMC /Span << /ActualText (Q) >> BDC (b) Tj EMC (c) Tj"),
       "",
       {},
       "AQc"},
      // A section the form leaves open ends with the form; an EMC in the form
      // cannot end the page's section.
      {"left open in a form",
       "/Fm1 Do " + below("(d) Tj"),
       bt("(A) Tj /Span << /ActualText (F) >> BDC (b) Tj"),
       {},
       "AF\nd"},
      {"closed too often in a form",
       "/Span << /ActualText (P) >> BDC /Fm1 Do " + bt("(x) Tj") + " EMC " + below("(d) Tj"),
       bt("EMC (b) Tj"),
       {},
       "P\nd"},
      {"raw order",
       bt("(A) Tj /Span << /ActualText (XY) >> BDC (bc) Tj EMC (d) Tj"),
       "",
       {"-raw"},
       "AXYd"},
  };
  for (const Case &c : cases) {
    std::string text;
    RunResult r = convert(marked(c.content, c.form), c.opts, &text);
    EXPECT_EQ(text, c.expected + "\n" + pageEnd) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
}

TEST(MarkedContent, DeepSectionsAreCountedNotRead) {
  std::string open, close;
  for (int i = 0; i < Gfx::maxMarkedDepth; ++i) {
    open += "/S BMC ";
    close += "EMC ";
  }
  // At the limit the ActualText is still read; one level deeper it is not,
  // and the sections still pair up with their EMCs.
  std::string text;
  RunResult r =
      convert(marked(bt("(A) Tj " + open.substr(7) + "/Span << /ActualText (X) >> BDC (b) Tj EMC " +
                        close.substr(4) + open + "/Span << /ActualText (Y) >> BDC (c) Tj EMC " +
                        close + "/Span << /ActualText (Z) >> BDC (d) Tj EMC")),
              {}, &text);
  EXPECT_EQ(text, "AXcZ\n" + pageEnd);
  EXPECT_NE(r.err.find("Marked content nested more than " + std::to_string(Gfx::maxMarkedDepth)),
            std::string::npos)
      << r.err;
}

} // namespace
