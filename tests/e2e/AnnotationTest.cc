// Annotations through the real program: visible annotations other than
// widgets draw their normal appearance (chosen by AS among states) fitted to
// their rectangle; hidden ones, pop-ups and states without AS draw nothing;
// a text field without appearance gives its value, inherited or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "PdfWriter.h"
#include "TestUtil.h"
#include "document/FormWidget.h"

namespace {

// What the program writes after the last line of a page's text. The tests put a newline before it,
// so a page that shows only "Page" comes out as "Page\n\n\f\n\n".
const std::string pageEnd = "\n\f\n\n";

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

// A page that shows "Page" at (72, 700) with the annotations that annots
// makes (given the writer and the font's reference).
std::string annotPdf(std::string (*annots)(PdfWriter &, const std::string &)) {
  // The writer is shared with the callback: annots may add its own objects, such as appearance
  // streams and parent fields, and returns only the text that goes into the Annots array. It is a
  // plain function pointer, so the lambdas below can't capture and get the font's reference as an
  // argument.
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string list = annots(w, ref(font));
  addDocument(w, {"BT /F1 12 Tf 72 700 Td (Page) Tj ET"}, "<< /Font << /F1 " + ref(font) + " >> >>",
              "/Annots [" + list + "]");
  return w.build();
}

// An appearance stream with a 100 x 20 box that shows `word`.
std::string ap(PdfWriter &w, const std::string &font, const std::string &word,
               const std::string &extra = "") {
  // The word starts at (2, 5) in a box the size of annot's Rect, so fitting it is a plain shift:
  // 300 + 2 = 302 and 695 + 5 = 700. That is the baseline of "Page", which is why both come out on
  // one line.
  return ref(
      w.addStream("/BBox [0 0 100 20] /Resources << /Font << /F1 " + font + " >> >> " + extra,
                  "BT /F1 12 Tf 2 5 Td (" + word + ") Tj ET"));
}

std::string annot(const std::string &subtype, const std::string &rest) {
  return "<< /Type /Annot /Subtype /" + subtype + " /Rect [300 695 400 715] " + rest + " >> ";
}

TEST(Annotation, WhatIsDrawn) {
  struct Case {
    const char *what;
    std::string (*annots)(PdfWriter &, const std::string &);
    std::string text;
  } cases[] = {
      {"free text",
       [](PdfWriter &w, const std::string &f) {
         return annot("FreeText", "/AP << /N " + ap(w, f, "Free") + " >>");
       },
       "Page    Free"},
      // The Matrix moves the box away; fitting brings it back onto the Rect.
      {"stamp with a Matrix",
       [](PdfWriter &w, const std::string &f) {
         // The Matrix takes the box to [-500 300 -400 320]. Fitting must add 800 and 395 to reach
         // the Rect's corner (300, 695); without it the word would be drawn at x = -498, off the
         // page.
         return annot("Stamp",
                      "/AP << /N " + ap(w, f, "Stamp", "/Matrix [1 0 0 1 -500 300]") + " >>");
       },
       "Page    Stamp"},
      {"state named by AS",
       [](PdfWriter &w, const std::string &f) {
         // Both states have a stream of their own, so a wrong choice would show as "Off" in the
         // output.
         return annot("Square", "/AS /On /AP << /N << /On " + ap(w, f, "On") + " /Off " +
                                    ap(w, f, "Off") + " >> >>");
       },
       "Page    On"},
      {"states in an indirect dictionary",
       [](PdfWriter &w, const std::string &f) {
         int states = w.add("<< /Off " + ap(w, f, "Off") + " /On " + ap(w, f, "On") + " >>");
         return annot("Circle", "/AS /Off /AP << /N " + ref(states) + " >>");
       },
       "Page    Off"},
      {"states without AS",
       [](PdfWriter &w, const std::string &f) {
         // A single state is still not a default: without AS nothing selects it.
         return annot("Square", "/AP << /N << /On " + ap(w, f, "On") + " >> >>");
       },
       "Page"},
      {"hidden",
       [](PdfWriter &w, const std::string &f) {
         return annot("FreeText", "/F 2 /AP << /N " + ap(w, f, "Hidden") + " >>");
       },
       "Page"},
      {"not for viewing",
       [](PdfWriter &w, const std::string &f) {
         // 36 is 32 (no view) plus 4 (print): the print bit doesn't bring back what is barred from
         // viewing.
         return annot("Stamp", "/F 36 /AP << /N " + ap(w, f, "NoView") + " >>");
       },
       "Page"},
      {"printed",
       [](PdfWriter &w, const std::string &f) {
         return annot("Stamp", "/F 4 /AP << /N " + ap(w, f, "Print") + " >>");
       },
       "Page    Print"},
      {"pop-up",
       [](PdfWriter &w, const std::string &f) {
         // The appearance is a good one, so the subtype alone keeps it from being drawn.
         return annot("Popup", "/AP << /N " + ap(w, f, "Popup") + " >>");
       },
       "Page"},
      {"hidden widget",
       [](PdfWriter &w, const std::string &f) {
         return annot("Widget", "/F 2 /AP << /N " + ap(w, f, "Field") + " >>");
       },
       "Page"},
      {"text field value",
       [](PdfWriter &, const std::string &) { return annot("Widget", "/FT /Tx /V (Typed value)"); },
       "Page    Typed value"},
      {"inherited value",
       [](PdfWriter &w, const std::string &) {
         // Type and value both stand on the parent. The string is UTF-16 with a byte order mark;
         // its one character, U+00E9, is written as the single byte E9 because the run doesn't ask
         // for -utf8.
         int parent = w.add("<< /FT /Tx /V <FEFF00E9> /T (name) >>");
         return annot("Widget", "/Parent " + ref(parent));
       },
       "Page    \xe9"},
      {"a field's own value wins",
       [](PdfWriter &w, const std::string &) {
         // The widget has no FT of its own, so the type is still inherited while the value is not.
         int parent = w.add("<< /FT /Tx /V (Parent's) >>");
         return annot("Widget", "/Parent " + ref(parent) + " /V (Own)");
       },
       "Page    Own"},
      {"choice field",
       [](PdfWriter &, const std::string &) { return annot("Widget", "/FT /Ch /V (Chosen)"); },
       "Page"},
      {"an appearance wins over the value",
       [](PdfWriter &w, const std::string &f) {
         return annot("Widget", "/FT /Tx /V (Value) /AP << /N " + ap(w, f, "Shown") + " >>");
       },
       "Page    Shown"},
      {"parents in a loop",
       [](PdfWriter &w, const std::string &) {
         // The number is reserved first because each of the two dictionaries must name the other.
         int a = w.reserve();
         int b = w.add("<< /Parent " + ref(a) + " >>");
         w.set(a, "<< /Parent " + ref(b) + " >>");
         // No FT exists anywhere on the loop, so the search for the type has to end by itself and
         // the value stays unwritten.
         return annot("Widget", "/Parent " + ref(a) + " /V (Untyped)");
       },
       "Page"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    RunResult r = runQuarlow({dir.write("in.pdf", annotPdf(c.annots)), "-"});
    EXPECT_EQ(r.status, 0) << c.what << r.err;
    EXPECT_EQ(r.out, c.text + "\n" + pageEnd) << c.what;
    // Nothing may be reported either, not even for the looping parents.
    EXPECT_EQ(r.err, "") << c.what;
  }
}

TEST(Annotation, FieldParentsAreFollowedToALimit) {
  // The type stands on the last parent looked at; one more level and it is
  // not found.
  for (int depth : {FormWidget::maxFieldDepth - 1, FormWidget::maxFieldDepth}) {
    PdfWriter w;
    int parent = w.add("<< /FT /Tx >>");
    // Adds depth - 1 untyped parents below the typed one, so the widget has depth ancestors: for a
    // depth of 3, two wrappers and then the one with FT.
    for (int i = 1; i < depth; ++i)
      parent = w.add("<< /Parent " + ref(parent) + " >>");
    int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // The value stands on the widget itself, so only the search for the type depends on the depth.
    addDocument(w, {"BT /F1 12 Tf 72 700 Td (Page) Tj ET"},
                "<< /Font << /F1 " + ref(font) + " >> >>",
                "/Annots [" + annot("Widget", "/Parent " + ref(parent) + " /V (Deep)") + "]");
    TempDir dir;
    RunResult r = runQuarlow({dir.write("in.pdf", w.build()), "-"});
    // One check covers both sides of the limit: the value must appear at maxFieldDepth - 1 parents
    // and be absent at maxFieldDepth.
    EXPECT_EQ(r.out.find("Deep") != std::string::npos, depth < FormWidget::maxFieldDepth)
        << depth << r.out;
  }
}

} // namespace
