// The generators of the crafted hostile cases.
#include "HostileDocs.h"

#include "PdfWriter.h"

namespace hostile {

namespace {

const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const std::string showNext = "BT /F1 12 Tf 72 700 Td (Next) Tj ET";

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

std::string fontRes(int font) { return "/Font << /F1 " + ref(font) + " >>"; }

// Pages big enough for text that runs millions of points across or down: the
// strings are what those documents test, not the crop box.
const std::string hugeBox = "[0 -2000000 3000000 800]";

// A document whose pages have the given contents values ("[3 0 R 3 0 R]")
// and resource dictionaries.
std::string pages(PdfWriter &w, const std::vector<std::string> &contents,
                  const std::vector<std::string> &resources,
                  const std::string &mediaBox = "[0 0 612 792]") {
  int parent = w.reserve();
  std::string kids;
  for (size_t i = 0; i < contents.size(); ++i) {
    int page = w.add("<< /Type /Page /Parent " + ref(parent) + " /MediaBox " + mediaBox +
                     " /Contents " + contents[i] + " /Resources " + resources[i] + " >>");
    kids += ref(page) + " ";
  }
  w.set(parent,
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + ref(parent) + " >>"));
  return w.build();
}

std::string repeatRefs(int stream, int times) {
  std::string s = "[";
  for (int i = 0; i < times; ++i)
    s += ref(stream) + " ";
  return s + "]";
}

} // namespace

std::string formFanOut(int fanOut, int depth) {
  PdfWriter w;
  int font = w.add(helvetica);
  int next = w.addStream(
      "/Type /XObject /Subtype /Form /FormType 1 /Matrix [1 0 0 1 0 0] /BBox [0 0 612 792]",
      "0 0 m");
  for (int i = 1; i < depth; ++i) {
    std::string draws;
    for (int k = 0; k < fanOut; ++k)
      draws += "/Fx Do ";
    next = w.addStream("/Type /XObject /Subtype /Form /FormType 1 /Matrix [1 0 0 1 0 0] /BBox [0 0 "
                       "612 792] /Resources << "
                       "/XObject << /Fx " +
                           ref(next) + " >> >>",
                       draws);
  }
  int c1 = w.addStream("", "BT /F1 12 Tf 72 700 Td (Fan) Tj ET /Fx Do");
  int c2 = w.addStream("", showNext);
  std::string res = "<< " + fontRes(font) + " /XObject << /Fx " + ref(next) + " >> >>";
  return pages(w, {ref(c1), ref(c2)}, {res, res});
}

std::string formChainFanOut(int depth, int fanOut) {
  PdfWriter w;
  int font = w.add(helvetica);
  const std::string dict = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
  int next = w.addStream(dict, "0 0 m");
  std::string draws;
  for (int k = 0; k < fanOut; ++k)
    draws += "/Fx Do\n";
  for (int i = 0; i < depth; ++i) {
    std::string d = dict + " /Resources << /XObject << /Fx " + ref(next) + " >> >>";
    next = i ? w.addStream(d, "/Fx Do") : w.addFlateStream(d, draws);
  }
  int c1 = w.addStream("", "BT /F1 12 Tf 72 700 Td (Chain) Tj ET /Fx Do");
  int c2 = w.addStream("", showNext);
  std::string res = "<< " + fontRes(font) + " /XObject << /Fx " + ref(next) + " >> >>";
  return pages(w, {ref(c1), ref(c2)}, {res, res});
}

std::string formCycle(int n) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::vector<int> forms;
  for (int i = 0; i < n; ++i)
    forms.push_back(w.reserve());
  for (int i = 0; i < n; ++i) {
    w.setStream(forms[i],
                "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Matrix [1 0 0 1 0 -14] "
                "/Resources << " +
                    fontRes(font) + " /XObject << /Fx " + ref(forms[(i + 1) % n]) + " >> >>",
                "BT /F1 12 Tf 72 700 Td (C" + std::to_string(i + 1) + ") Tj ET /Fx Do");
  }
  int c1 = w.addStream("", "/Fx Do");
  int c2 = w.addStream("", showNext);
  std::string res = "<< " + fontRes(font) + " /XObject << /Fx " + ref(forms[0]) + " >> >>";
  return pages(w, {ref(c1), ref(c2)}, {res, res});
}

std::string leftAlignedLines(int n) {
  static const char *words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};
  PdfWriter w;
  int font = w.add(helvetica);
  std::string content = "BT /F1 10 Tf 12 TL 72 780 Td\n";
  unsigned seed = 1;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    int nWords = 1 + (seed >> 16) % 12;
    content += "(";
    for (int k = 0; k < nWords; ++k)
      content += std::string(k ? " " : "") + words[(seed >> (k % 8)) % 6];
    content += ") Tj T*\n";
  }
  content += "ET";
  int c = w.addStream("", content);
  return pages(w, {ref(c)}, {"<< " + fontRes(font) + " >>"}, hugeBox);
}

std::string stackedAtOneX(int n) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string content = "BT /F1 10 Tf 0.01 TL 72 780 Td\n";
  for (int i = 0; i < n; ++i)
    content += "(word) Tj T*\n";
  content += "ET";
  int c = w.addStream("", content);
  return pages(w, {ref(c)}, {"<< " + fontRes(font) + " >>"}, hugeBox);
}

std::string repeatedShows(int perStream, int times) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string content;
  for (int i = 0; i < perStream; ++i)
    content += "(a) Tj\n";
  int first = w.addStream("", "BT /F1 12 Tf 72 700 Td\n");
  int c = w.addStream("", content);
  int c2 = w.addStream("", showNext);
  std::string res = "<< " + fontRes(font) + " >>";
  std::string contents = repeatRefs(c, times);
  contents.insert(1, ref(first) + " ");
  return pages(w, {contents, ref(c2)}, {res, res}, hugeBox);
}

std::string repeatedStream(const std::string &prefix, const std::string &unit, int bytes,
                           int times) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string content;
  while ((int)content.size() < bytes)
    content += unit;
  int first = w.addStream("", prefix);
  int c = w.addFlateStream("", content);
  int c2 = w.addStream("", showNext);
  std::string res = "<< " + fontRes(font) + " >>";
  std::string contents = repeatRefs(c, times);
  contents.insert(1, ref(first) + " ");
  return pages(w, {contents, ref(c2)}, {res, res});
}

std::string longFilterChain(int n) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string filters = "[", data = "BT /F1 12 Tf 72 600 Td (B) Tj ET";
  // Stored deflate blocks grow the data by a few bytes per filter; a chain
  // too long to be read needs no real data.
  for (int i = 0; i < n; ++i) {
    filters += "/Fl ";
    if (n <= 64) data = zlibStore(data);
  }
  filters += "]";
  int a = w.addStream("", "BT /F1 12 Tf 72 700 Td (A) Tj ET");
  int b = w.addStream("/Filter " + filters, data);
  return pages(w, {"[" + ref(a) + " " + ref(b) + "]"}, {"<< " + fontRes(font) + " >>"});
}

std::string manyFontNames(int n) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string names;
  for (int i = 0; i < n; ++i)
    names += "/F" + std::to_string(i) + " " + ref(font) + " ";
  int c = w.addStream("", "BT /F" + std::to_string(n - 1) + " 12 Tf 72 700 Td (A) Tj ET");
  return pages(w, {ref(c)}, {"<< /Font << " + names + ">> >>"});
}

std::string manyFontObjects(int n) {
  PdfWriter w;
  std::string names;
  for (int i = 0; i < n; ++i)
    names += "/F" + std::to_string(i) + " " + ref(w.add(helvetica)) + " ";
  int c = w.addStream("", "BT /F0 12 Tf 72 700 Td (A) Tj /F" + std::to_string(n - 1) +
                              " 12 Tf (B) Tj ET");
  return pages(w, {ref(c)}, {"<< /Font << " + names + ">> >>"});
}

std::string messageFlood(int n) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string content = "BT /F1 12 Tf 72 700 Td (A) Tj ET\n";
  for (int i = 0; i < n; ++i)
    content += "/Nope 12 Tf\n";
  int c = w.addStream("", content);
  return pages(w, {ref(c)}, {"<< " + fontRes(font) + " >>"});
}

std::string junkBetween(const std::string &unit, int bytes) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string junk;
  while ((int)junk.size() < bytes)
    junk += unit;
  int a = w.addStream("", "BT /F1 12 Tf 72 700 Td (A) Tj ET");
  int j = w.addFlateStream("", junk);
  int b = w.addStream("", "BT /F1 12 Tf 72 600 Td (B) Tj ET");
  return pages(w, {"[" + ref(a) + " " + ref(j) + " " + ref(b) + "]"},
               {"<< " + fontRes(font) + " >>"});
}

std::string junkBytes(int n) {
  std::string s;
  unsigned seed = 7;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    char c = (char)(seed >> 16);
    if (c == '(' || c == '<' || c == ')' || c == '>') c = ' ';
    s += i % 64 == 63 ? '\n' : c;
  }
  return s;
}

std::string bigArray(int n) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string content = "BT /F1 12 Tf 72 700 Td [(A)";
  for (int i = 0; i < n; ++i)
    content += " 0";
  content += "] TJ ET";
  int c = w.addStream("", content);
  return pages(w, {ref(c)}, {"<< " + fontRes(font) + " >>"});
}

std::vector<HostileCase> allCases() {
  return {
      {"fan-out-2x22", [] { return formFanOut(2, 22); }},
      {"fan-out-10x8", [] { return formFanOut(10, 8); }},
      {"form-refusals-1m", [] { return formChainFanOut(32, 1000000); }},
      {"form-cycle-3", [] { return formCycle(3); }},
      {"lines-100k", [] { return leftAlignedLines(100000); }},
      {"stacked-100k", [] { return stackedAtOneX(100000); }},
      {"lines-1m", [] { return leftAlignedLines(1000000); }},
      {"shows-10m", [] { return repeatedShows(100000, 100); }},
      {"content-6mb-x100", [] { return repeatedStream("", "0 0 m 1 1 l S\n", 6 << 20, 100); }},
      {"comments-1mb-x300",
       [] { return repeatedStream("", "%" + std::string(1000, 'x') + "\n", 1 << 20, 300); }},
      {"glyphs-5m",
       [] {
         return repeatedStream("BT /F1 1 Tf", "(" + std::string(1000, 'a') + ") Tj\n", 1 << 20, 5);
       }},
      {"filters-30k", [] { return longFilterChain(30000); }},
      {"font-names-100k", [] { return manyFontNames(100000); }},
      {"font-objects-100k", [] { return manyFontObjects(100000); }},
      {"messages-1m", [] { return messageFlood(1000000); }},
      {"array-1m", [] { return bigArray(1000000); }},
      {"junk-stream-4mb", [] { return junkBetween(junkBytes(1 << 16), 4 << 20); }},
  };
}

} // namespace hostile
