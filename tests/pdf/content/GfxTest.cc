// The content interpreter run over content streams held in memory, with the
// resources of a small document (fonts of known widths, colour spaces), and a
// recording device that shows every call, position and advance.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "syntax/Object.h"
#include "syntax/Dict.h"
#include "document/PDFDoc.h"
#include "document/Catalog.h"
#include "document/Page.h"
#include "content/GfxState.h"
#include "content/Gfx.h"
#include "PdfWriter.h"
#include "DocTestUtil.h"
#include "GfxTestUtil.h"

namespace {

// One entry per device call or error message, so comparing two of these lists checks order, count
// and text together: an extra or missing call fails as surely as a wrong number.
typedef std::vector<std::string> Lines;

// Widths array from FirstChar 32 to LastChar 66: space 250, A 500, B 1000.
std::string testWidths() {
  std::string s = "[250";
  // Codes 33 to 64 give 32 zeros; with the 250 in front and the two widths behind, that makes 35
  // entries, which is 66 - 32 + 1. FirstChar, LastChar and this loop must change together.
  for (int c = 33; c < 65; ++c)
    s += " 0";
  return s + " 500 1000]";
}

std::string resourcesDoc() {
  PdfWriter w;
  // The page needs its parent's number and the parent needs the page's number. Reserving the
  // number first breaks that circle; the body is filled in by set() once the page exists.
  int pages = w.reserve();
  int f1 = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /TestFont /FirstChar 32 /LastChar 66 "
                 "/Widths " +
                 testWidths() + " >>");
  int f2 = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /TestFont /FirstChar 32 /LastChar 66 "
                 "/Widths " +
                 testWidths() + " >>");
  // 16-bit fonts: one- and two-byte codes (CID = code & 0xff), widths 500
  // but 1000 for CID 0x42; and vertical writing with W2 for CID 2.
  int cmap = w.addStream("", "2 begincodespacerange <00> <7f> <8000> <ffff> endcodespacerange\n"
                             "2 begincidrange <00> <7f> 0 <8000> <80ff> 0 endcidrange\n");
  // The second code range restarts at CID 0, so <41> and <8041> both reach CID 65 and share a
  // width. The tests tell them apart by code and byte count.
  int f3 = w.add("<< /Type /Font /Subtype /Type0 /Encoding " + std::to_string(cmap) +
                 " 0 R /DescendantFonts [<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1)"
                 " >> /DW 500 /W [66 [1000]] >>] >>");
  // The W2 entry covers CIDs 2 to 2 with a displacement of -500. No DW2 is given, so every other
  // CID falls back on the format's default displacement of -1000.
  int f4 = w.add("<< /Type /Font /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [<< "
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> /W2 [2 2 -500 250 "
                 "880] >>] >>");
  // The two palette entries of CS1 are blue (0000FF) and green (00FF00), so a colour result shows
  // which index was used. Odd is present as a resource but its value is no colour space, which
  // reaches a different failure from a name that is absent.
  int res = w.add("<< /Font << /F1 " + std::to_string(f1) + " 0 R /F2 " + std::to_string(f2) +
                  " 0 R /F3 " + std::to_string(f3) + " 0 R /F4 " + std::to_string(f4) +
                  " 0 R >> /ColorSpace << /CS1 [/Indexed /DeviceRGB 1 <0000FF00FF00>] "
                  "/Odd /Nonsense >> >>");
  // The page's own content is left empty because the tests hand their streams straight to the
  // interpreter; the page supplies the resources only.
  int content = w.addStream("", "");
  int page = w.add("<< /Type /Page /Parent " + std::to_string(pages) +
                   " 0 R /MediaBox [0 0 612 792] /Resources " + std::to_string(res) +
                   " 0 R /Contents " + std::to_string(content) + " 0 R >>");
  w.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>"));
  return w.build();
}

// The defaults describe an unrotated, uncropped page with its resources. The four crop numbers are
// two opposite corners, x before y, and have no effect on the expected calls unless crop is set.
struct PageSetup {
  GBool crop = gFalse;
  double crop1 = 0, crop2 = 0, crop3 = 0, crop4 = 0;
  int rotate = 0;
  GBool noResources = gFalse;
};

// googletest builds a new fixture for each test, so the document is fresh each time. Runs inside
// one test share it, but each run gets its own device, interpreter and error log.
class GfxTest : public ::testing::Test {
protected:
  GfxTest() : doc(resourcesDoc()) {}

  Dict *resources() { return doc->getCatalog()->getPage(1)->getResourceDict(); }

  // Runs `content` as the page's content; returns the device's calls. The
  // error messages (without positions) are left in `errors`.
  Lines run(const std::string &content, GBool drawChars = gTrue,
            const PageSetup &setup = PageSetup()) {
    // The stream is created and released here; runObject() leaves its argument to the caller,
    // which is why tests that build arrays free them themselves.
    Object obj = mkStream(mkDict({}), content);
    Lines calls = runObject(&obj, drawChars, setup);
    obj.free();
    return calls;
  }

  Lines runObject(Object *obj, GBool drawChars = gTrue, const PageSetup &setup = PageSetup()) {
    // The device and the log are set up before the interpreter, so they catch what its constructor
    // sends and reports, and the device outlives it.
    RecordingOutputDev dev(drawChars);
    ErrorCapture log;
    Gfx *gfx =
        new Gfx(&dev, 1, setup.noResources ? nullptr : resources(), 72, 0, 0, 612, 792, setup.crop,
                setup.crop1, setup.crop2, setup.crop3, setup.crop4, setup.rotate);
    // An index rather than an iterator marks the split, because the calls added by display() may
    // make the vector reallocate.
    size_t setupCalls = dev.calls.size();
    gfx->display(obj);
    // The interpreter is deleted before the log and the calls are read, so anything sent or
    // reported during its destruction is part of the result.
    delete gfx;
    errors = log.messages();
    errorText = log.text();
    // The page set-up calls are checked once; tests see what the content did.
    pageStart.assign(dev.calls.begin(), dev.calls.begin() + setupCalls);
    return Lines(dev.calls.begin() + setupCalls, dev.calls.end());
  }

  // Calls whose first word is `name`.
  static Lines only(const Lines &calls, const std::string &name) {
    Lines out;
    // The name must be a whole word: "drawChar" leaves out "drawChar16 0 0 ...". A call without
    // operands, such as "endPage", matches through the length test.
    for (const std::string &c : calls)
      if (c.compare(0, name.size(), name) == 0 &&
          (c.size() == name.size() || c[name.size()] == ' '))
        out.push_back(c);
    return out;
  }

  TestDoc doc;
  // Each run overwrites this and the two members below, so a test has to check them before it
  // calls run() again.
  Lines errors;
  std::string errorText;
  Lines pageStart;
};

// At 72 dpi one unit is one pixel, and the matrix flips y on the 792-high page: user y 792 lands
// on device y 0. The order of the entries matters, since tests compare the whole list.
const Lines setupCalls = {
    "startPage 1",
    "setDefaultCTM 1 0 0 -1 0 792",
    "updateAll",
    "updateLineDash / 0",
    "updateFlatness 0",
    "updateLineJoin 0",
    "updateLineCap 0",
    "updateMiterLimit 10",
    "updateLineWidth 1",
    "updateFillColor 0 0 0",
    "updateStrokeColor 0 0 0",
    "updateFont 0",
};

// ---------------------------------------------------------------- page frame

TEST_F(GfxTest, PageBeginsAndEndsOnTheDevice) {
  Lines calls = run("");
  EXPECT_EQ(setupCalls, pageStart);
  EXPECT_EQ((Lines{"endPage"}), calls); // an empty stream calls no dump
  EXPECT_TRUE(errors.empty());
}

TEST_F(GfxTest, DumpEvery200Operators) {
  std::string ops200;
  for (int i = 0; i < 200; ++i)
    ops200 += "n\n";
  // A dump follows each full 200 operators, and one more comes at the end only if operators have
  // run since the last. So 200 give one, 201 give two, and a single operator gives one.
  EXPECT_EQ((Lines{"dump", "endPage"}), run(ops200));
  EXPECT_EQ((Lines{"dump", "dump", "endPage"}), run(ops200 + "n"));
  EXPECT_EQ((Lines{"dump", "endPage"}), run("n"));
}

TEST_F(GfxTest, UnknownOperatorsOutsideCompatibilitySections) {
  // The three unknown names between BX and EX pass silently, and so do the operands 1 2 in front
  // of baz: they are neither reported nor left over at the end.
  run("foo BX foo bar 1 2 baz EX foo");
  EXPECT_EQ((Lines{"Unknown operator 'foo'", "Unknown operator 'foo'"}), errors);
  // Nested sections: the inner EX does not end the outer one; a stray EX is harmless.
  run("EX BX BX EX foo EX foo");
  // The nesting depth runs 0, 1, 2, 1 up to the first foo, which stays silent. If the stray EX had
  // taken the depth to -1, that foo would sit at depth 0 and there would be two messages.
  EXPECT_EQ((Lines{"Unknown operator 'foo'"}), errors);
}

TEST_F(GfxTest, EveryTableNameIsFoundAndOthersAreNot) {
  const char *names[] = {
      "\"", "'",  "B",  "B*", "BDC", "BI", "BMC", "BT", "BX",  "CS", "DP", "Do", "EI",  "EMC", "ET",
      "EX", "F",  "G",  "ID", "J",   "K",  "M",   "MP", "Q",   "RG", "S",  "SC", "SCN", "T*",  "TD",
      "TJ", "TL", "Tc", "Td", "Tf",  "Tj", "Tm",  "Tr", "Ts",  "Tw", "Tz", "W",  "W*",  "b",   "b*",
      "c",  "cm", "cs", "d",  "d0",  "d1", "f",   "f*", "g",   "gs", "h",  "i",  "j",   "k",   "l",
      "m",  "n",  "q",  "re", "rg",  "ri", "s",   "sc", "scn", "sh", "v",  "w",  "y"};
  ASSERT_EQ(73u, sizeof(names) / sizeof(names[0]));
  for (const char *name : names) {
    // Nine operands: every operator rejects them or takes them, none is unknown.
    run(std::string("1 2 3 4 5 6 7 8 ") + name);
    for (const std::string &e : errors)
      EXPECT_EQ(std::string::npos, e.find("Unknown operator")) << name << ": " << e;
  }
  // Longer names whose first bytes are an operator must not pack to its key.
  const char *unknown[] = {"A", "BB",  "BDD",  "Ta",   "a",    "cn",   "rh",   "z",     "scm",
                           "!", "Tz*", "BDCx", "scnx", "Tjxy", "EMC0", "d0d0", "TJTJTJ"};
  for (const char *name : unknown) {
    run(name);
    EXPECT_EQ((Lines{std::string("Unknown operator '") + name + "'"}), errors) << name;
  }
}

TEST_F(GfxTest, OperandsPastTheLimitAreDroppedAndCountChecked) {
  std::string operands;
  for (int i = 1; i <= maxArgs + 2; ++i)
    operands += std::to_string(i) + " ";
  Lines calls = run(operands + "m 5 5 l");
  // Each of the two surplus operands gets its own message. The m is then refused for its count and
  // sets no point, so the l, although its own operands are right, has nothing to start from.
  EXPECT_EQ((Lines{"Too many args in content stream", "Too many args in content stream",
                   "Wrong number (" + std::to_string(maxArgs) + ") of args to 'm' operator",
                   "No current point in lineto"}),
            errors);
}

TEST_F(GfxTest, WrongTypeReportsFirstBadOperand) {
  run("/F1 12 Tf");
  EXPECT_TRUE(errors.empty());
  run("12 /F1 Tf");
  // Operands are numbered from 0. Both are wrong here, and checking stops at the first.
  EXPECT_EQ((Lines{"Arg #0 to 'Tf' operator is wrong type (integer)"}), errors);
  run("1 (x) /y 2 3 4 cm");
  EXPECT_EQ((Lines{"Arg #1 to 'cm' operator is wrong type (string)"}), errors);
  run("1.5 J 2 j 0.5 Tr");
  // The 2 j between the two bad operators produces no message: an integer passes where a real such
  // as 1.5 is refused.
  EXPECT_EQ((Lines{"Arg #0 to 'J' operator is wrong type (real)",
                   "Arg #0 to 'Tr' operator is wrong type (real)"}),
            errors);
  // The second operand of BDC and DP may be a name or a dictionary, so both forms pass and only
  // the string given to TJ is reported.
  run("/N /P BDC /N << >> DP [1] 0 d (s) TJ");
  EXPECT_EQ((Lines{"Arg #0 to 'TJ' operator is wrong type (string)"}), errors);
}

TEST_F(GfxTest, AtMostOperatorsTakeZeroToTheirLimit) {
  Lines calls = run("1 0 0 rg 1 2 3 4 5 sc sc");
  // The refused sc leaves the red fill alone and its five operands are thrown away. Otherwise the
  // second sc would not arrive with none.
  EXPECT_EQ((Lines{"Too many (5) args to 'sc' operator"}), errors);
  // sc with no operands reaches its handler and sets zero components.
  EXPECT_EQ((Lines{"updateFillColor 1 0 0", "updateFillColor 0 0 0"}),
            only(calls, "updateFillColor"));
  run("/P1 1 2 3 4 5 scn");
  EXPECT_EQ((Lines{"Too many (6) args to 'scn' operator"}), errors);
}

TEST_F(GfxTest, ErrorsCarryTheContentPosition) {
  // The parser holds two tokens ahead: the position is just past "0".
  run("foo 1 0 m");
  // When foo runs, the tokens 1 and 0 have already been read. The 0 is at offset 6 of the stream,
  // so the reported position is 7.
  EXPECT_EQ("Error (7): Unknown operator 'foo'\n", errorText);
  // At the end of the content no stream is open any more.
  run("1 2 3");
  EXPECT_EQ("Error: Leftover args in content stream\n", errorText);
}

TEST_F(GfxTest, RestoreWithoutSaveStillTellsTheDeviceAndClearsPath) {
  Lines calls = run("0 0 m 10 10 l Q S");
  EXPECT_TRUE(errors.empty());
  // The restore drops the unfinished path, so S finds nothing to stroke and no stroke call
  // appears.
  EXPECT_EQ((Lines{"restoreState", "dump", "endPage"}), calls);
}

TEST_F(GfxTest, UnbalancedSavesAreUnwoundBeforeEndPage) {
  Lines calls = run("q q 2 0 0 2 0 0 cm");
  // The scale is applied in front of the page matrix, which keeps the flip: 1 0 0 -1 0 792 becomes
  // 2 0 0 -2 0 792. The two missing restores come after the final dump and before endPage.
  EXPECT_EQ((Lines{"saveState", "saveState", "updateCTM 2 0 0 2 0 0 -> 2 0 0 -2 0 792", "dump",
                   "restoreState", "restoreState", "endPage"}),
            calls);
}

TEST_F(GfxTest, SaveRestoreKeepsTextPlacementOutsideTheGroup) {
  Lines calls =
      run("q 2 0 0 2 0 0 cm BT /F1 10 Tf 10 10 Td (A) Tj ET Q BT /F1 10 Tf 10 10 Td (A) Tj ET");
  // Both strings get the same user-space origin; the first under the scaled CTM.
  EXPECT_EQ((Lines{"drawChar 10 10 5 0 65", "drawChar 10 10 5 0 65"}), only(calls, "drawChar"));
  Lines ctms = only(calls, "updateFont");
  EXPECT_EQ(2u, ctms.size());
}

TEST_F(GfxTest, DeepSavesStopAtTheLimitAndStayBalanced) {
  std::string content;
  // Three levels beyond the limit, to show that surplus levels share one message and are still
  // paired with their Q.
  int n = Gfx::maxSaveDepth + 3;
  for (int i = 0; i < n; ++i)
    content += "q ";
  content += "2 0 0 2 0 0 cm ";
  for (int i = 0; i < n; ++i)
    content += "Q ";
  content += "BT /F1 10 Tf 10 10 Td (A) Tj ET";
  Lines calls = run(content);
  EXPECT_EQ(Gfx::maxSaveDepth, (int)only(calls, "saveState").size());
  // A Q without a q does reach the device. If the three surplus Q operators were not matched with
  // the ignored q operators, this count would be three higher.
  EXPECT_EQ(Gfx::maxSaveDepth, (int)only(calls, "restoreState").size());
  EXPECT_EQ((Lines{"Too many nested 'q' operators; further levels ignored"}), errors);
  // After all the Q operators the matrix is the page's again.
  Lines fonts = only(calls, "drawChar");
  EXPECT_EQ((Lines{"drawChar 10 10 5 0 65"}), fonts);
}

TEST_F(GfxTest, WeirdContentsInterpretNothingButPageStillRuns) {
  Object arr = mkArr({mkStream(mkDict({}), "0 0 m 1 1 l S"), mkInt(3)});
  Lines calls = runObject(&arr);
  arr.free();
  // One element that is not a stream rejects the whole array: the valid stream in front of it is
  // not run either.
  EXPECT_EQ((Lines{"Weird page contents"}), errors);
  EXPECT_EQ("Error: Weird page contents\n", errorText);
  EXPECT_EQ(setupCalls, pageStart);
  EXPECT_EQ((Lines{"endPage"}), calls);

  Object num = mkInt(1);
  calls = runObject(&num);
  EXPECT_EQ((Lines{"Weird page contents"}), errors);
  EXPECT_EQ((Lines{"endPage"}), calls);
}

TEST_F(GfxTest, ContentArrayRunsAsOneTokenSequence) {
  Object arr = mkArr({mkStream(mkDict({}), "0 0 m 5"), mkStream(mkDict({}), " 0 l S")});
  Lines calls = runObject(&arr);
  arr.free();
  EXPECT_TRUE(errors.empty());
  // The operands of l are split between the streams, 5 in the first and 0 in the second, so
  // operands must survive the change of stream.
  EXPECT_EQ((Lines{"stroke [0,0 5,0]"}), only(calls, "stroke"));
}

TEST_F(GfxTest, CropBoxClipsBeforeContent) {
  PageSetup crop;
  crop.crop = gTrue;
  crop.crop1 = 10;
  crop.crop2 = 20;
  crop.crop3 = 300;
  crop.crop4 = 400;
  Lines calls = run("0 0 m 1 1 l S", gTrue, crop);
  Lines want = setupCalls;
  // The box becomes a closed path and is clipped after all the state updates, still within page
  // set-up. The content then starts without that path.
  want.push_back("clip [10,20 300,20 300,400 10,400 10,20]c");
  EXPECT_EQ(want, pageStart);
  EXPECT_EQ(0, (int)only(calls, "clip").size());
  run("", gTrue, PageSetup());
  EXPECT_EQ(setupCalls, pageStart);
}

TEST_F(GfxTest, RotatedPageAndMissingResources) {
  PageSetup rot;
  rot.rotate = 90;
  rot.noResources = gTrue;
  run("BT /F1 10 Tf (A) Tj ET", gTrue, rot);
  // This matrix swaps the axes, taking user (x, y) to device (y, x). Entry 1 is the matrix call,
  // right after startPage.
  EXPECT_EQ("setDefaultCTM 0 1 1 0 0 0", pageStart[1]);
  EXPECT_EQ((Lines{"unknown font tag 'F1'", "No font in show"}), errors);
}

// ---------------------------------------------------------------- text

TEST_F(GfxTest, TextAdvanceWithCharacterSpacing) {
  // Width 0.5 at size 10 plus Tc 1: 6 per glyph.
  Lines calls = run("BT /F1 10 Tf 1 Tc (AA) Tj ET");
  // Tf stands before Tc in the content, yet updateFont comes after updateCharSpace: the font is
  // sent to the device when text is first shown, not when it is selected.
  EXPECT_EQ((Lines{"updateTextMat 1 0 0 1 0 0", "updateTextPos 0 0", "updateCharSpace 1",
                   "updateFont 10", "beginString AA", "drawChar 0 0 6 0 65", "drawChar 6 0 6 0 65",
                   "endString", "dump", "endPage"}),
            calls);
}

TEST_F(GfxTest, WordSpacingOnlyOnByte32) {
  Lines calls = run("BT /F1 10 Tf 3 Tw (A A) Tj ET");
  // The space is 0.25 * 10 + 3 = 5.5 wide, while each A stays at 5.
  EXPECT_EQ((Lines{"drawChar 0 0 5 0 65", "drawChar 5 0 5.5 0 32", "drawChar 10.5 0 5 0 65"}),
            only(calls, "drawChar"));
}

TEST_F(GfxTest, SixteenBitTextAdvance) {
  // A glyph line reads: x, y, advance in x and y, code in hex / bytes used, CID. In the first case
  // the one-byte 20 advances 5 + 1 + 3 = 9 and the two-byte 8020 only 5 + 1 = 6. In the vertical
  // case, CID 3 moves -10 + 1 = -9 from -15 to -24, and the 500 takes off 5 more, giving -29.
  const struct {
    const char *content;
    Lines glyphs;
  } cases[] = {
      // Word spacing for the one-byte code 32 only, not for 0x8020.
      {"BT /F3 10 Tf 1 Tc 3 Tw <41208020 42> Tj ET",
       {"drawChar16 0 0 6 0 41/1 65", "drawChar16 6 0 9 0 20/1 32", "drawChar16 15 0 6 0 8020/2 32",
        "drawChar16 21 0 11 0 42/1 66"}},
      {"BT /F3 10 Tf 50 Tz [<41> -500 <8041>] TJ ET",
       {"drawChar16 0 0 2.5 0 41/1 65", "drawChar16 7.5 0 2.5 0 8041/2 65"}},
      // A last byte without its pair: the shortest codespace length, CID 0.
      {"BT /F3 10 Tf <4180> Tj ET", {"drawChar16 0 0 5 0 41/1 65", "drawChar16 5 0 5 0 80/1 0"}},
      // Vertical: DW2 -1000 downwards, W2 for CID 2; Tc adds to the
      // displacement, horizontal scaling does not touch it; TJ moves down.
      {"BT /F4 10 Tf 50 Tz <00010002> Tj 1 Tc 2 Tw [<0003> 500 <0020>] TJ ET",
       {"drawChar16 0 0 0 -10 1/2 1", "drawChar16 0 -10 0 -5 2/2 2", "drawChar16 0 -15 0 -9 3/2 3",
        "drawChar16 0 -29 0 -9 20/2 32"}},
  };
  for (auto &c : cases) {
    Lines calls = run(c.content);
    EXPECT_EQ(c.glyphs, only(calls, "drawChar16")) << c.content;
    EXPECT_EQ(Lines{}, errors) << c.content;
  }
}

TEST_F(GfxTest, HorizontalScalingSparesSpacing) {
  Lines calls = run("BT /F1 10 Tf 50 Tz 1 Tc 2 Tw (B A) Tj ET");
  // B: 10*0.5*1 + 1 = 6; space: 10*0.5*0.25 + 1 + 2 = 4.25; A: 2.5 + 1.
  EXPECT_EQ((Lines{"drawChar 0 0 6 0 66", "drawChar 6 0 4.25 0 32", "drawChar 10.25 0 3.5 0 65"}),
            only(calls, "drawChar"));
  EXPECT_EQ((Lines{"updateHorizScaling 0.5"}), only(calls, "updateHorizScaling"));
}

TEST_F(GfxTest, ShowSpaceTextShiftsByThousandthsOfFontSize) {
  Lines calls = run("BT /F1 10 Tf 50 Tz [(A) -500 (B) 250 /x] TJ ET");
  EXPECT_EQ((Lines{"drawChar 0 0 2.5 0 65", "drawChar 7.5 0 5 0 66"}), only(calls, "drawChar"));
  // A ends at 2.5 and -500 adds 5, giving 7.5; B ends at 12.5 and 250 takes 2.5 back, giving 10.
  // The position reported is the one after the shift. The name /x is reported and skipped.
  EXPECT_EQ((Lines{"updateTextShift -500 at 7.5 0", "updateTextShift 250 at 10 0"}),
            only(calls, "updateTextShift"));
  EXPECT_EQ((Lines{"Element of show/space array must be number or string"}), errors);
}

TEST_F(GfxTest, RiseMovesGlyphOriginsNotThePosition) {
  Lines calls = run("BT /F1 10 Tf 2 0 0 2 100 100 Tm 2 Ts (AA) Tj ET");
  // The text matrix doubles everything: the rise of 2 lifts the origin by 4 and the width of 5
  // becomes 10. Both glyphs sit at 104, so the rise does not add up.
  EXPECT_EQ((Lines{"drawChar 100 104 10 0 65", "drawChar 110 104 10 0 65"}),
            only(calls, "drawChar"));
  EXPECT_EQ((Lines{"updateRise 2"}), only(calls, "updateRise"));
}

TEST_F(GfxTest, LineMovesAndLeading) {
  Lines calls = run("BT /F1 10 Tf 5 100 Td 0 -12 TD T* 20 TL T* (A) ' 1 2 (B) \" ET");
  // TD also sets the leading to 12, so the first T* goes from 88 to 76. After 20 TL, the T*, ' and
  // " operators each go down 20.
  EXPECT_EQ(
      (Lines{"updateTextPos 0 0", "updateTextPos 5 100", "updateTextPos 5 88", "updateTextPos 5 76",
             "updateTextPos 5 56", "updateTextPos 5 36", "updateTextPos 5 16"}),
      only(calls, "updateTextPos"));
  // The operands of " are word spacing, then character spacing: B advances 10 + 2 = 12.
  EXPECT_EQ((Lines{"drawChar 5 36 5 0 65", "drawChar 5 16 12 0 66"}), only(calls, "drawChar"));
  // " sends its spacing before the line move.
  EXPECT_EQ((Lines{"updateWordSpace 1", "updateCharSpace 2", "updateTextPos 5 16", "beginString B",
                   "drawChar 5 16 12 0 66", "endString", "dump", "endPage"}),
            Lines(calls.end() - 8, calls.end()));
}

TEST_F(GfxTest, FontAnnouncedOnceAfterChange) {
  Lines calls = run("BT /F1 10 Tf (A) Tj (B) Tj /F2 12 Tf (A) Tj 1 0 0 1 0 0 cm (A) Tj ET");
  // The second Tj sends no updateFont because nothing changed. The cm forces a new one even though
  // its matrix is the identity. The first two calls, sent by BT, are left out of the comparison.
  EXPECT_EQ((Lines{"updateFont 10", "beginString A", "drawChar 0 0 5 0 65", "endString",
                   "beginString B", "drawChar 5 0 10 0 66", "endString", "updateFont 12",
                   "beginString A", "drawChar 15 0 6 0 65", "endString",
                   "updateCTM 1 0 0 1 0 0 -> 1 0 0 -1 0 792", "updateFont 12", "beginString A",
                   "drawChar 21 0 6 0 65", "endString", "dump", "endPage"}),
            Lines(calls.begin() + 2, calls.end()));
}

TEST_F(GfxTest, EmptyStringStillBracketsAndAnnouncesFont) {
  Lines calls = run("BT /F1 10 Tf () Tj ET");
  EXPECT_EQ((Lines{"updateFont 10", "beginString ", "endString", "dump", "endPage"}),
            Lines(calls.begin() + 2, calls.end()));
}

TEST_F(GfxTest, StringDeviceGetsOneCallAndTheSameAdvance) {
  Lines calls = run("BT /F1 10 Tf 1 Tc 3 Tw 50 Tz (A B) Tj (A) Tj ET", gFalse);
  // The second string starts at the sum of the scaled widths plus spacing: 3.5 for A, 1.25 + 1 + 3
  // = 5.25 for the space and 6 for B, together 14.75.
  EXPECT_EQ((Lines{"drawString A B at 0 0", "drawString A at 14.75 0"}), only(calls, "drawString"));
  EXPECT_EQ(0, (int)only(calls, "beginString").size());
}

TEST_F(GfxTest, TextWithoutFontIsSkipped) {
  Lines calls = run("BT 5 5 Td (A) Tj (A) ' 1 2 (A) \" [(A)] TJ /F9 3 Tf (A) Tj ET");
  EXPECT_EQ((Lines{"No font in show", "No font in move/show", "No font in move/set/show",
                   "No font in show/space", "unknown font tag 'F9'", "No font in show"}),
            errors);
  // Without a font, ' and " do not move to the next line, and " does not set its spacing either;
  // only BT and Td change the position.
  EXPECT_EQ((Lines{"updateTextPos 0 0", "updateTextPos 5 5"}), only(calls, "updateTextPos"));
  EXPECT_EQ(0, (int)only(calls, "updateWordSpace").size());
  EXPECT_EQ(0, (int)only(calls, "beginString").size());
}

TEST_F(GfxTest, TextStateOperatorsReachTheDevice) {
  Lines calls = run("BT 3 Tr 4 Tw 5 Tc 6 TL ET");
  // The leading set by TL is kept by the interpreter and not sent. No updateFont appears because
  // no text is shown.
  EXPECT_EQ((Lines{"updateTextMat 1 0 0 1 0 0", "updateTextPos 0 0", "updateRender 3",
                   "updateWordSpace 4", "updateCharSpace 5", "dump", "endPage"}),
            calls);
}

// ---------------------------------------------------------------- paths and paint

TEST_F(GfxTest, ConcatComposesAndReportsOperands) {
  Lines calls = run("2 0 0 2 0 0 cm 2 0 0 2 0 0 cm 1 0 0 1 10 0 cm");
  // A new matrix is applied in front of the current one, so the translation by 10 is scaled by 4
  // and arrives as 40.
  EXPECT_EQ(
      (Lines{"updateCTM 2 0 0 2 0 0 -> 2 0 0 -2 0 792", "updateCTM 2 0 0 2 0 0 -> 4 0 0 -4 0 792",
             "updateCTM 1 0 0 1 10 0 -> 4 0 0 -4 40 792"}),
      only(calls, "updateCTM"));
}

TEST_F(GfxTest, PathPaintingRules) {
  // In the expected calls a trailing c marks a closed path. A pending clip is applied after
  // painting and is dropped if there is no path, so the W in the fourth case does not affect the
  // second stroke. v repeats the current point as first control point and y repeats the end point
  // as second. sh, gs and ri give neither calls nor errors, although the names are not in the
  // resources.
  struct Case {
    const char *content;
    Lines want;
  } cases[] = {
      {"0 0 m 10 0 l W n", {"clip [0,0 10,0]"}},
      {"W n", {}},
      {"0 0 m S", {}},
      {"0 0 m W S 1 1 m 2 2 l S", {"stroke [1,1 2,2]"}},
      {"10 10 5 5 re h f", {"fill [10,10 15,10 15,15 10,15 10,10]c"}},
      {"0 0 m 4 0 l 4 4 l s", {"stroke [0,0 4,0 4,4 0,0]c"}},
      {"0 0 m 4 0 l W* B", {"fill [0,0 4,0]", "stroke [0,0 4,0]", "eoClip [0,0 4,0]"}},
      {"0 0 m 4 0 l B*", {"eoFill [0,0 4,0]", "stroke [0,0 4,0]"}},
      {"0 0 m 4 0 l b", {"fill [0,0 4,0 0,0]c", "stroke [0,0 4,0 0,0]c"}},
      {"0 0 m 4 0 l b*", {"eoFill [0,0 4,0 0,0]c", "stroke [0,0 4,0 0,0]c"}},
      {"0 0 m 4 0 l F 0 0 m 1 0 l f*", {"fill [0,0 4,0]", "eoFill [0,0 1,0]"}},
      {"0 0 m 1 2 3 4 5 6 c 7 8 9 10 v 11 12 13 14 y S",
       {"stroke [0,0 1,2 3,4 5,6 5,6 7,8 9,10 11,12 13,14 13,14]"}},
      {"0 0 m 1 1 l 5 5 m h S", {"stroke [0,0 1,1 0,0]c"}},
      {"0 0 m 1 1 l h 2 2 l S", {"stroke [0,0 1,1 0,0 2,2]c"}},
      {"/Sh sh 0 0 m 1 1 l /GS gs /Perceptual ri S", {"stroke [0,0 1,1]"}},
  };
  for (const Case &c : cases) {
    Lines calls = run(c.content);
    Lines paint;
    for (const std::string &l : calls)
      if (l != "dump" && l != "endPage") paint.push_back(l);
    EXPECT_EQ(c.want, paint) << c.content;
    EXPECT_TRUE(errors.empty()) << c.content;
  }
}

TEST_F(GfxTest, PathOperatorsWithoutCurrentPoint) {
  run("1 1 l 1 2 3 4 5 6 c 1 2 3 4 v 1 2 3 4 y h 0 0 m h");
  // The second closepath message comes from "0 0 m h": a moveto alone is not enough for h.
  EXPECT_EQ((Lines{"No current point in lineto", "No current point in curveto",
                   "No current point in curveto1", "No current point in curveto2",
                   "No current point in closepath", "No current point in closepath"}),
            errors);
}

TEST_F(GfxTest, LineParameters) {
  Lines calls = run("1.9 i -1.9 i 9999999999.0 i 2 j 1 J 4.5 M 0.25 w [3 /x 1.5] 2 d [] 0 d");
  // Flatness is cut towards zero, so 1.9 gives 1 and -1.9 gives -1, and a value too large for an
  // int stops at the largest one. The dash element /x is no number and counts as 0 without
  // shortening the array.
  EXPECT_EQ(
      (Lines{"updateFlatness 1", "updateFlatness -1", "updateFlatness 2147483647",
             "updateLineJoin 2", "updateLineCap 1", "updateMiterLimit 4.5", "updateLineWidth 0.25",
             "updateLineDash 3 0 1.5 / 2", "updateLineDash / 0", "dump", "endPage"}),
      calls);
}

// ---------------------------------------------------------------- colours

TEST_F(GfxTest, ColourOperators) {
  Lines calls = run("0 0 1 rg 0.5 sc 0.25 G 0 1 0 0 K 1 0 0 RG 0.5 0.5 SC 0 0 0 1 k 0.5 g");
  // Components that are not given count as zero: "0.5 sc" in RGB gives 0.5 0 0 and "0.5 0.5 SC"
  // gives 0.5 0.5 0.
  EXPECT_EQ(
      (Lines{"updateFillColor 0 0 1", "updateFillColor 0.5 0 0", "updateStrokeColor 0.25 0.25 0.25",
             "updateStrokeColor 1 0 1", "updateStrokeColor 1 0 0", "updateStrokeColor 0.5 0.5 0",
             "updateFillColor 0 0 0", "updateFillColor 0.5 0.5 0.5", "dump", "endPage"}),
      calls);
}

TEST_F(GfxTest, ColourSpaceOperators) {
  Lines calls = run("/DeviceRGB cs 1 0.5 0 sc /CS1 cs 1 sc /Nope cs 0 sc /Odd CS /DeviceCMYK CS "
                    "1 0 0 0 SC /P1 scn 0.5 /P2 SCN");
  EXPECT_EQ((Lines{"Bad colorspace", "Bad colorspace"}), errors);
  EXPECT_EQ((Lines{"updateFillColor 0 0 0", "updateFillColor 1 0.5 0",
                   // the Indexed resource: palette entry 0 at once, then entry 1
                   "updateFillColor 0 0 1", "updateFillColor 0 1 0",
                   // unknown name: the Indexed space stays, reset to entry 0
                   "updateFillColor 0 0 1", "updateFillColor 0 0 1",
                   // a pattern name alone: zero components
                   "updateFillColor 0 0 1"}),
            only(calls, "updateFillColor"));
  // The failed /Odd resets the initial stroke colour to black. Four zero CMYK components then give
  // white, cyan gives 0 1 1, and "0.5 /P2 SCN" uses its one number and ignores the name.
  EXPECT_EQ((Lines{"updateStrokeColor 0 0 0", "updateStrokeColor 1 1 1", "updateStrokeColor 0 1 1",
                   "updateStrokeColor 0.5 1 1"}),
            only(calls, "updateStrokeColor"));
}

// ---------------------------------------------------------------- others

TEST_F(GfxTest, InlineImageIsSkippedToEI) {
  // The space after \x04 is needed: a hex escape takes in all hex digits that follow, and the E of
  // EI is one.
  Lines calls = run("BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 EI 0 0 m 1 1 l S");
  EXPECT_EQ((Lines{"stroke [0,0 1,1]"}), only(calls, "stroke"));
  EXPECT_TRUE(errors.empty());
}

TEST_F(GfxTest, StrayOperatorsOfImagesAndType3Glyphs) {
  run("ID EI 1 2 d0 1 2 3 4 5 6 d1 /T BMC EMC /T MP");
  // d0 and d1 have the right number of operands, so the messages concern their place in page
  // content. The marked-content operators pass silently.
  EXPECT_EQ((Lines{"Internal: got 'ID' operator", "Internal: got 'EI' operator",
                   "Encountered 'd0' operator in content stream",
                   "Encountered 'd1' operator in content stream"}),
            errors);
}

} // namespace
