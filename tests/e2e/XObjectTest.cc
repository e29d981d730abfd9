// Forms, form-field widgets and images through the real program: text inside
// forms and widget appearances comes out where it is drawn, form resources
// are scoped to the form, image data (inline or not) is skipped without
// disturbing the text around it, and self-drawing forms stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>
#include "PdfWriter.h"
#include "content/Gfx.h"
#include "TestUtil.h"

namespace {

const std::string pageEnd = "\n\f\n\n";
const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

// A one-page document with F1 Helvetica: forms and other objects are added to
// `w` first; build() then writes the page, `res` going into its resources
// after the font and `pageExtra` into the page dictionary.
struct OnePage {
  PdfWriter w;
  int font;
  OnePage() { font = w.add(helvetica); }
  std::string fontRef() { return std::to_string(font) + " 0 R"; }
  int form(const std::string &dict, const std::string &content) {
    return w.addStream("/Type /XObject /Subtype /Form " + dict, content);
  }
  std::string build(const std::string &content, const std::string &res,
                    const std::string &pageExtra = "") {
    addDocument(w, {content}, "<< /Font << /F1 " + fontRef() + " >> " + res + " >>", pageExtra);
    return w.build();
  }
};

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

RunResult convert(const std::string &pdf, std::string *text) {
  TempDir dir;
  std::string in = dir.write("in.pdf", pdf);
  RunResult r = runQuarlow({in, dir.file("out.txt")});
  EXPECT_FALSE(r.signaled) << r.err;
  EXPECT_EQ(r.status, 0) << r.err;
  *text = readWholeFile(dir.file("out.txt"));
  return r;
}

const std::string showA = "BT /F1 12 Tf 72 700 Td (A) Tj ET ";

TEST(XObject, FormTextComesOutWhereItIsDrawn) {
  OnePage p;
  int fm = p.form("/FormType 1 /BBox [0 0 612 792] /Matrix [1 0 0 1 200 0]",
                  "BT /F1 12 Tf 72 700 Td (Form) Tj ET");
  std::string text;
  RunResult r = convert(
      p.build("BT /F1 12 Tf 72 700 Td (Page) Tj ET /Fm1 Do", "/XObject << /Fm1 " + ref(fm) + " >>"),
      &text);
  EXPECT_EQ(text, "Page    Form\n" + pageEnd);
  EXPECT_EQ(r.err, "");
}

TEST(XObject, NestedFormsAndScopedFonts) {
  OnePage p;
  int courier = p.w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  // Fm2 uses the page's F1 from inside two forms; Fm1 brings its own F2.
  int fm2 = p.form("/FormType 1 /BBox [0 0 612 792] /Matrix [1 0 0 1 100 0]",
                   "BT /F1 12 Tf 72 700 Td (C) Tj ET");
  int fm1 = p.form("/FormType 1 /BBox [0 0 612 792] /Matrix [1 0 0 1 100 0] /Resources << "
                   "/Font << /F2 " +
                       ref(courier) + " >> /XObject << /Fm2 " + ref(fm2) + " >> >>",
                   "BT /F2 12 Tf 72 700 Td (B) Tj ET /Fm2 Do");
  std::string text;
  RunResult r = convert(
      p.build(showA + "/Fm1 Do /F2 12 Tf /Fm2 Do", "/XObject << /Fm1 " + ref(fm1) + " >>"), &text);
  EXPECT_EQ(text, "A    B    C\n" + pageEnd);
  // After the form neither its font nor its forms are known.
  EXPECT_NE(r.err.find("unknown font tag 'F2'"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("XObject 'Fm2' is unknown"), std::string::npos) << r.err;
}

// The same tag names another font in each form that brings its own: the
// font of a tag must come from the innermost resources every time, also
// when the page set that tag just before and when one form follows another.
TEST(XObject, ATagNamesTheFontOfTheInnermostResources) {
  OnePage p;
  auto remapped = [&](const char *glyph) {
    return p.w.add(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                               "/Encoding << /Differences [65 /") +
                   glyph + "] >> >>");
  };
  int toB = remapped("B"), toC = remapped("C");
  auto formWith = [&](int font, int dx) {
    return p.form("/FormType 1 /BBox [0 0 612 792] /Matrix [1 0 0 1 " + std::to_string(dx) +
                      " 0] /Resources << /Font << /F1 " + ref(font) + " >> >>",
                  "BT /F1 12 Tf 72 700 Td (A) Tj ET");
  };
  int fm1 = formWith(toB, 100), fm2 = formWith(toC, 200);
  std::string text;
  RunResult r = convert(p.build(showA + "/Fm1 Do /Fm2 Do BT /F1 12 Tf 372 700 Td (A) Tj ET",
                                "/XObject << /Fm1 " + ref(fm1) + " /Fm2 " + ref(fm2) + " >>"),
                        &text);
  EXPECT_EQ(text, "A    B    C    A\n" + pageEnd);
  EXPECT_EQ(r.err, "");
}

TEST(XObject, FormDictionaryProblems) {
  struct Case {
    std::string dict;
    std::string text, message;
  } cases[] = {
      // FormType is 1 and Matrix the identity when absent.
      {"/BBox [0 0 612 792] /Matrix [1 0 0 1 100 0]", "A    B", ""},
      {"/FormType 2 /BBox [0 0 612 792] /Matrix [1 0 0 1 100 0]", "A    B", "Unknown form type"},
      {"/FormType /One /BBox [0 0 612 792] /Matrix [1 0 0 1 100 0]", "A    B", "Unknown form type"},
      {"/FormType 1 /BBox [0 0 612 792]", "AB", ""},
      {"/BBox [0 0 612 792]", "AB", ""},
      {"/FormType 1 /BBox [0 0 612 792] /Matrix 5", "A", "Bad form matrix"},
      {"/FormType 1 /BBox [0 0 612 792] /Matrix << >>", "A", "Bad form matrix"},
      {"/FormType 1 /Matrix [1 0 0 1 100 0]", "A", "Bad form bounding box"},
      {"/FormType 1 /BBox 5 /Matrix [1 0 0 1 100 0]", "A", "Bad form bounding box"},
      // Short or non-numeric arrays read as 0 where they fall short.
      {"/FormType 1 /BBox [0 0] /Matrix [1 0 0 1]", "AB", ""},
      {"/FormType 1 /BBox [] /Matrix [1 /x 0 1 (y) 0]", "AB", ""},
  };
  for (const Case &c : cases) {
    OnePage p;
    int fm = p.form(c.dict, "BT /F1 12 Tf 80 700 Td (B) Tj ET");
    std::string text;
    RunResult r = convert(p.build(showA + "/Fm1 Do", "/XObject << /Fm1 " + ref(fm) + " >>"), &text);
    EXPECT_EQ(text, c.text + "\n" + pageEnd) << c.dict;
    if (c.message.empty()) {
      EXPECT_EQ(r.err, "") << c.dict;
    } else {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.dict << ": " << r.err;
    }
  }
}

TEST(XObject, UnbalancedSavesInsideFormsStayInside) {
  // Forms that restore more than they save, or save without restoring, while
  // selecting a font of their own: after the form the page's own state (and
  // font) is back, and the form's font, freed with the form, is never used.
  const char *contents[] = {"Q /F2 12 Tf", "q /F2 12 Tf q", "Q Q q /F2 12 Tf",
                            "/F2 12 Tf q 5 0 0 5 0 0 cm"};
  for (const char *content : contents) {
    OnePage p;
    int courier = p.w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    int fm =
        p.form("/FormType 1 /BBox [0 0 612 792] /Matrix [1 0 0 1 0 0] /Resources << /Font << /F2 " +
                   ref(courier) + " >> >>",
               content);
    std::string text;
    RunResult r = convert(p.build("BT /F1 12 Tf ET q BT 72 700 Td (A) Tj /Fm1 Do (B) Tj ET Q "
                                  "BT 72 600 Td (C) Tj ET",
                                  "/XObject << /Fm1 " + ref(fm) + " >>"),
                          &text);
    // B follows A in Helvetica at size 12 on the same line.
    EXPECT_EQ(text.substr(0, 3), "AB\n") << content;
    EXPECT_NE(text.find("C\n"), std::string::npos) << content << "\n" << text;
  }
}

TEST(XObject, WrongXObjects) {
  OnePage p;
  int notStream = p.w.add("<< /Subtype /Form >>");
  int odd = p.w.addStream("/Subtype /PS", "");
  int none = p.w.addStream("", "");
  std::string text;
  RunResult r = convert(
      p.build(showA + "/X1 Do /X2 Do /X3 Do /X4 Do", "/XObject << /X1 " + ref(notStream) + " /X2 " +
                                                         ref(odd) + " /X3 " + ref(none) + " >>"),
      &text);
  EXPECT_EQ(text, "A\n" + pageEnd);
  for (const char *m : {"XObject 'X1' is wrong type", "Unknown XObject subtype 'PS'",
                        "XObject subtype is missing or wrong type", "XObject 'X4' is unknown"}) {
    EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;
  }
}

TEST(XObject, SelfDrawingFormsAreDrawnOnce) {
  // Each level moves 14 points down and shows one word; a form found among
  // the running ones is not drawn again, with one message for the page.
  for (int pair = 0; pair < 2; ++pair) {
    OnePage p;
    int fa = p.w.reserve();
    int fb = pair ? p.w.reserve() : fa;
    std::string dict = "/Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 612 792] "
                       "/Matrix [1 0 0 1 0 -14] /Resources << /XObject << /Fx " +
                       ref(fb) + " >> >>";
    p.w.setStream(fa, dict, "BT /F1 12 Tf 72 700 Td (Loop) Tj ET /Fx Do /Fx Do");
    if (pair) {
      std::string dictB = "/Type /XObject /Subtype /Form /FormType 1 /BBox [0 0 612 792] "
                          "/Matrix [1 0 0 1 0 -14] /Resources << /XObject << /Fx " +
                          ref(fa) + " >> >>";
      p.w.setStream(fb, dictB, "BT /F1 12 Tf 72 700 Td (Loop) Tj ET /Fx Do");
    }
    std::string text;
    RunResult r = convert(p.build("/Fx Do /Fx Do BT /F1 12 Tf 72 50 Td (End) Tj ET",
                                  "/XObject << /Fx " + ref(fa) + " >>"),
                          &text);
    size_t loops = 0;
    for (size_t at = text.find("Loop"); at != std::string::npos; at = text.find("Loop", at + 1))
      ++loops;
    // Drawn twice from the page; of the pair, the first draws the second twice.
    EXPECT_EQ(loops, pair ? 6u : 2u) << pair << "\n" << text;
    EXPECT_NE(text.find("End\n"), std::string::npos) << pair;
    const std::string msg =
        "Form " + std::to_string(fa) + " 0 R draws itself; such draws are skipped on this page\n";
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    ASSERT_GT(r.err.size(), msg.size());
    EXPECT_EQ(r.err.substr(r.err.size() - msg.size()), msg) << r.err;
  }
}

TEST(XObject, FormsNestedTooDeepAreNotDrawn) {
  // A chain of distinct forms deeper than forms may nest.
  OnePage p;
  std::vector<int> forms;
  for (int i = 0; i <= Gfx::maxFormDepth; ++i)
    forms.push_back(p.w.reserve());
  for (int i = 0; i <= Gfx::maxFormDepth; ++i) {
    std::string next = i < Gfx::maxFormDepth ? ref(forms[i + 1]) : ref(forms[0]);
    p.w.setStream(forms[i],
                  "/Subtype /Form /BBox [0 0 612 792] /Matrix [1 0 0 1 0 -14] /Resources << "
                  "/XObject << /Fx " +
                      next + " >> >>",
                  "BT /F1 12 Tf 72 700 Td (L" + std::to_string(i) + ") Tj ET /Fx Do");
  }
  std::string text;
  RunResult r = convert(p.build("/Fx Do", "/XObject << /Fx " + ref(forms[0]) + " >>"), &text);
  EXPECT_NE(text.find("L" + std::to_string(Gfx::maxFormDepth - 1) + "\n"), std::string::npos);
  EXPECT_EQ(text.find("L" + std::to_string(Gfx::maxFormDepth) + "\n"), std::string::npos);
  EXPECT_EQ(r.err, "Error: Forms nested more than " + std::to_string(Gfx::maxFormDepth) +
                       " deep; form not drawn\n");
}

TEST(XObject, WidgetAppearances) {
  OnePage p;
  int ap1 = p.w.addStream("/BBox [0 0 100 20] /Resources << /Font << /F1 " + p.fontRef() + " >> >>",
                          "BT /F1 12 Tf 2 5 Td (Field) Tj ET");
  // The stream's own Matrix is not used for widgets.
  int ap2 = p.w.addStream("/BBox [0 0 100 20] /Matrix [1 0 0 1 500 500]",
                          "BT /F1 12 Tf 0 0 Td (Second) Tj ET");
  int notStream = p.w.add("<< /BBox [0 0 1 1] >>");
  int ap3 = p.w.addStream("/BBox [0 0 100 20]", "BT /F1 12 Tf 0 0 Td (Hidden) Tj ET");
  int noBBox = p.w.addStream("", "BT /F1 12 Tf 0 0 Td (NoBox) Tj ET");
  std::string annots = "/Annots [ << /Type /Annot /Subtype /Link /Rect [0 0 10 10] >> "
                       "<< /Type /Annot /Subtype /Widget /Rect [300 600 400 620] /AP << /N " +
                       ref(ap1) +
                       " >> >> "
                       "<< /Type /Annot /Subtype /Widget /Rect [400 520 300 500] /AP << /N " +
                       ref(ap2) +
                       " >> >> "
                       "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /AP << /N " +
                       ref(notStream) +
                       " >> >> "
                       "<< /Type /Annot /Subtype /Widget /Rect [72 400 90 420] /AP << /N << /On " +
                       ref(ap3) +
                       " >> >> >> "
                       "<< /Type /Annot /Subtype /Widget /Rect [72 300 90 320] /AP << /N " +
                       ref(noBBox) +
                       " >> >> "
                       "<< /Type /Annot /Subtype /Widget /Rect [72 /x 1 2] /AP << /N " +
                       ref(ap2) + " >> >> ]";
  std::string text;
  RunResult r = convert(p.build("BT /F1 12 Tf 72 700 Td (Page) Tj ET", "", annots), &text);
  // Field at (302, 605); Second at (400, 520); the widget with a bad Rect
  // element draws Second at (72, 0).
  std::vector<std::string> order = {"Page", "Field", "Second", "Second"};
  size_t pos = 0;
  for (const std::string &w : order) {
    size_t at = text.find(w, pos);
    ASSERT_NE(at, std::string::npos) << w << "\n" << text;
    pos = at + w.size();
  }
  EXPECT_EQ(text.find("Hidden"), std::string::npos);
  EXPECT_EQ(text.find("NoBox"), std::string::npos);
  EXPECT_NE(r.err.find("Bad form bounding box"), std::string::npos) << r.err;
  // Field's line: five blank lines below Page, at column 10 (after the
  // Second that the last widget draws at x 72).
  EXPECT_EQ(text.substr(0, 25), "Page\n\n\n\n\n\n          Field");
}

TEST(XObject, ImageXObjectsAreSkipped) {
  OnePage p;
  int img = p.w.addStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 "
                          "/BitsPerComponent 8 /ColorSpace /DeviceGray",
                          std::string("\0\xff\x45\x49", 4));
  int bad = p.w.addStream("/Subtype /Image /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                          "abcd");
  int mask = p.w.addStream("/Subtype /Image /Width 9 /Height 3 /ImageMask true "
                           "/BitsPerComponent 1 /Decode [1 0]",
                           "123456");
  std::string text;
  RunResult r = convert(
      p.build(showA + "/Im1 Do /Im2 Do /Im3 Do BT /F1 12 Tf 80 700 Td (B) Tj ET",
              "/XObject << /Im1 " + ref(img) + " /Im2 " + ref(bad) + " /Im3 " + ref(mask) + " >>"),
      &text);
  EXPECT_EQ(text, "AB\n" + pageEnd);
  EXPECT_NE(r.err.find("Bad image parameters"), std::string::npos) << r.err;
}

TEST(XObject, InlineImagesAreSkipped) {
  struct Case {
    std::string image;
    const char *message;
  } cases[] = {
      // Binary data holding EI, Q, ET and a string opener: the device reads
      // exactly W x H bytes, then the rest up to EI is skipped.
      {"BI /W 4 /H 2 /BPC 8 /CS /G ID " + std::string("EI Q ET(\xff\0", 9).substr(0, 8) + "\nEI",
       nullptr},
      {"BI /Width 3 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB ID EI EI EI EI", nullptr},
      {"BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 45492051>\nEI", nullptr},
      {"BI /W 9 /H 3 /IM true /BPC 1 ID 12EI34\nEI", nullptr},
      // Without W: nothing drawn, the data still skipped up to EI.
      {"BI /H 2 /BPC 8 /CS /G ID abcd\nEI", "Bad image parameters"},
      {"BI /W 2 /H 2 /BPC 8 /CS /Nope ID abcd\nEI", "Bad image parameters"},
      {"BI /W 2 /H 2 /BPC 8 /IM true ID abcd\nEI", "Bad image parameters"},
      {"BI 5 /W /W 2 /H 2 /BPC 8 /CS /G ID abcd\nEI",
       "Inline image dictionary key must be a name object"},
      // The data marker ends the dictionary even where a value was due, so
      // the data is never read as content.
      {"BI /W 2 /H 2 /BPC 8 /CS /G 5 ID (\xff\x01\x02\nEI",
       "Inline image dictionary key must be a name object"},
      {"BI /H 2 /BPC 8 /CS /G /W ID (\xff\x01\x02\nEI", "Bad image parameters"},
  };
  for (const Case &c : cases) {
    OnePage p;
    std::string text;
    RunResult r =
        convert(p.build(showA + c.image + " BT /F1 12 Tf 80 700 Td (B) Tj ET", ""), &text);
    EXPECT_EQ(text, "AB\n" + pageEnd) << c.image;
    if (c.message) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << c.image << ": " << r.err;
    } else {
      EXPECT_EQ(r.err, "") << c.image;
    }
  }
}

TEST(XObject, StrayOperators) {
  OnePage p;
  std::string text;
  RunResult r = convert(
      p.build(showA + "ID EI 1 2 d0 1 2 3 4 5 6 d1 BX foo EX foo /Tag BMC /Tag << >> BDC EMC "
                      "/P MP /P /Q DP BT /F1 12 Tf 80 700 Td (B) Tj ET",
              ""),
      &text);
  EXPECT_EQ(text, "AB\n" + pageEnd);
  for (const char *m : {"Internal: got 'ID' operator", "Internal: got 'EI' operator",
                        "Encountered 'd0' operator in content stream",
                        "Encountered 'd1' operator in content stream"}) {
    EXPECT_NE(r.err.find(m), std::string::npos) << m << "\n" << r.err;
  }
  // Only the foo outside BX/EX is reported.
  size_t first = r.err.find("Unknown operator 'foo'");
  ASSERT_NE(first, std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Unknown operator 'foo'", first + 1), std::string::npos) << r.err;
}

TEST(XObject, ContentEndingInsideAnInlineImageDictionary) {
  // The dictionary read so far (without H) is used: both messages, in order.
  for (const char *tail : {"BI /W 2", "BI /W 2 /BPC", "BI"}) {
    OnePage p;
    std::string text;
    RunResult r = convert(p.build(showA + tail, ""), &text);
    EXPECT_EQ(text, "A\n" + pageEnd) << tail;
    size_t eof = r.err.find("End of file in inline image");
    ASSERT_NE(eof, std::string::npos) << tail << ": " << r.err;
    EXPECT_NE(r.err.find("Bad image parameters", eof), std::string::npos) << tail << ": " << r.err;
  }
  // A complete dictionary with no data left draws an empty image, silently
  // but for the end of file.
  OnePage p;
  std::string text;
  RunResult r = convert(p.build(showA + "BI /W 2 /H 2 /BPC 8 /CS /G", ""), &text);
  EXPECT_EQ(text, "A\n" + pageEnd);
  EXPECT_NE(r.err.find("End of file in inline image"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Bad image parameters"), std::string::npos) << r.err;
}

TEST(XObject, InlineImageClaimingMoreDataThanItHas) {
  struct Case {
    std::string image;
    const char *message; // null: no message at all
  } cases[] = {
      // 4 bytes of data where a million are claimed: resume after EI.
      {"BI /W 1000 /H 1000 /BPC 8 /CS /G ID abcd EI", "shorter than its dictionary claims"},
      // The first EI with white space around it ends the data; "xEI" and
      // "EIx" inside the data do not.
      {"BI /W 1000 /H 1000 /BPC 8 /CS /G ID xEI EIx\nEI\n", "shorter than its dictionary claims"},
      // Filtered data that runs into the end of the content, too.
      {"BI /W 1000 /H 1000 /BPC 8 /CS /G /F /AHx ID 4142 EI", "shorter than its dictionary claims"},
      // Data exactly as long as claimed: skipped as always, no message.
      {"BI /W 4 /H 1 /BPC 8 /CS /G ID EI E\nEI", nullptr},
  };
  for (const Case &c : cases) {
    OnePage p;
    std::string text;
    RunResult r = convert(
        p.build(showA + c.image + " BT /F1 12 Tf 80 700 Td (B) Tj ET BT 72 600 Td (Later) Tj ET",
                ""),
        &text);
    EXPECT_EQ(text.substr(0, 3), "AB\n") << c.image;
    EXPECT_NE(text.find("\nLater\n"), std::string::npos) << c.image << "\n" << text;
    if (c.message) {
      // One message, and unfiltered data nothing else: the content goes on
      // exactly after EI. (The hex decoder reports what it reads past EI.)
      size_t at = r.err.find(c.message);
      ASSERT_NE(at, std::string::npos) << c.image << ": " << r.err;
      EXPECT_EQ(r.err.find(c.message, at + 1), std::string::npos) << r.err;
      if (c.image.find("/AHx") == std::string::npos) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.image << ": " << r.err;
      }
    } else {
      EXPECT_EQ(r.err, "") << c.image;
    }
  }
}

} // namespace
