// -json through the real program: one line per page of the range, the
// page's geometry, its words with both boxes, escaping, the default file
// name and the order of the mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "PdfWriter.h"
#include "TestUtil.h"

namespace {

// Pages in Courier (glyphs 6 pt wide at 10 pt) with the given contents.
std::string jsonPdf(const std::vector<std::string> &contents) {
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  // The number is reserved first because each page names its parent, while the node's /Kids and
  // /Count can be written only once the pages exist.
  int pages = w.reserve();
  std::string kids;
  for (size_t i = 0; i < contents.size(); ++i) {
    int content = w.addStream("", contents[i]);
    // Only the second page differs in size and is rotated, so a mix-up of one page's geometry with
    // another's would show in the output.
    std::string extra = i == 1 ? "/MediaBox [0 0 300 400] /Rotate 270" : "/MediaBox [0 0 612 792]";
    kids += std::to_string(w.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R " +
                                 extra + " /Resources << /Font << /F1 " + std::to_string(font) +
                                 " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>")) +
            " 0 R ";
  }
  w.set(pages,
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>"));
  return w.build();
}

// The first page shows "two" at x 300 before "one" at x 100, so content order and reading order
// differ. After both levels of escaping its last word is ("q\), with a quote and a backslash that
// JSON must escape in turn. The second page is empty.
const std::vector<std::string> contents = {
    "BT /F1 10 Tf 300 700 Td (two) Tj ET BT /F1 10 Tf 100 700 Td (one \\(\"q\\\\\\)) Tj ET", "",
    "BT /F1 20 Tf 10 20 Td (x) Tj ET"};

TEST(Json, OneLinePerPageWithWordsAndBoxes) {
  TempDir dir;
  std::string pdf = dir.write("doc.pdf", jsonPdf(contents));
  RunResult r = runQuarlow({"-json", pdf, "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Glyphs are 6 pt wide at 10 pt: "one" spans 100 to 118, the space ends at 124, and five more
  // glyphs reach 154. y0 and y1 are measured up from the page's bottom, top and bottom down from
  // its top: 792 - 709.5 = 82.5. The rotated page keeps its unrotated 300 by 400, and a page
  // without text still gets its line, with an empty array.
  EXPECT_EQ(r.out,
            "{\"version\":1,\"page\":1,\"width\":612,\"height\":792,\"rotation\":0,\"words\":["
            "{\"text\":\"one\",\"x0\":100,\"y0\":696.5,\"x1\":118,\"y1\":709.5,\"left\":100,"
            "\"top\":82.5,\"right\":118,\"bottom\":95.5,\"font\":\"Courier\",\"size\":10,"
            "\"dir\":\"ltr\"},"
            "{\"text\":\"(\\\"q\\\\)\",\"x0\":124,\"y0\":696.5,\"x1\":154,\"y1\":709.5,"
            "\"left\":124,\"top\":82.5,\"right\":154,\"bottom\":95.5,\"font\":\"Courier\","
            "\"size\":10,\"dir\":\"ltr\"},"
            "{\"text\":\"two\",\"x0\":300,\"y0\":696.5,\"x1\":318,\"y1\":709.5,\"left\":300,"
            "\"top\":82.5,\"right\":318,\"bottom\":95.5,\"font\":\"Courier\",\"size\":10,"
            "\"dir\":\"ltr\"}]}\n"
            "{\"version\":1,\"page\":2,\"width\":300,\"height\":400,\"rotation\":270,"
            "\"words\":[]}\n"
            "{\"version\":1,\"page\":3,\"width\":612,\"height\":792,\"rotation\":0,\"words\":["
            "{\"text\":\"x\",\"x0\":10,\"y0\":13,\"x1\":22,\"y1\":39,\"left\":10,\"top\":753,"
            "\"right\":22,\"bottom\":779,\"font\":\"Courier\",\"size\":20,\"dir\":\"ltr\"}]}\n");
}

// The page range and the mode apply; without a text file name the output
// goes to NAME.jsonl.
TEST(Json, RangeModeAndFileName) {
  TempDir dir;
  std::string pdf = dir.write("doc.pdf", jsonPdf(contents));
  RunResult raw = runQuarlow({"-json", "-raw", "-l", "1", pdf, "-"});
  ASSERT_EQ(raw.status, 0);
  size_t two = raw.out.find("\"two\""), one = raw.out.find("\"one\"");
  ASSERT_NE(two, std::string::npos);
  // With -raw the words keep the order of the content stream, so "two" precedes "one", the reverse
  // of the default order.
  EXPECT_LT(two, one);
  EXPECT_EQ(raw.out.find("\"page\":2"), std::string::npos);
  EXPECT_EQ(raw.out.back(), '\n');

  // No last page is given, so the range runs from 3 to the document's end, which is one page.
  RunResult named = runQuarlow({"-json", "-f", "3", pdf});
  ASSERT_EQ(named.status, 0);
  std::string bytes;
  ASSERT_TRUE(readWholeFile(dir.file("doc.jsonl"), &bytes));
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(bytes.rfind("{\"version\":1,\"page\":3,", 0), 0u) << bytes;
  // The first newline is also the last byte, so the file holds exactly one line.
  EXPECT_EQ(bytes.find('\n'), bytes.size() - 1);
  EXPECT_FALSE(fileExists(dir.file("doc.txt")));
}

} // namespace
