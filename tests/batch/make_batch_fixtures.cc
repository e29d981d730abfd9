// Writes the documents the batch-converter tests and benchmark run over,
// built with the shared fixture writer:
//   make_batch_fixtures small DIR N   N one-page documents DIR/docNNNN.pdf
//   make_batch_fixtures slow FILE     a small file whose every page draws one
//                                     form many times: seconds of work
//   make_batch_fixtures hungry FILE   one page that draws the same form so often
//                                     that its text needs hundreds of megabytes
//   make_batch_fixtures damaged FILE  a document whose table is not where the
//                                     trailer says: read by reconstruction
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "PdfWriter.h"

namespace {

// Pages and form uses per page of the slow document: far more work than any
// time limit the tests set, in a file of about a megabyte.
const int slowPages = 20000;
const int slowFormUses = 200;
// One page of hungryFormUses forms of 40 strings: millions of glyphs to hold.
const int hungryFormUses = 100000;

std::string onePage(int n) {
  return simplePdf({"BT /F1 12 Tf 72 700 Td (document " + std::to_string(n) +
                    ") Tj 0 -14 Td (the second line of it) Tj ET"});
}

std::string formPdf(int numPages, int formUses) {
  PdfWriter w;
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "BT /F1 10 Tf 72 " + std::to_string(700 - 15 * i) + " Td (a line of words) Tj ET\n";
  int form = w.addStream("/Type /XObject /Subtype /Form /FormType 1 /Matrix [1 0 0 1 0 0] /BBox [0 "
                         "0 612 792] /Resources << /Font "
                         "<< /F1 " +
                             std::to_string(font) + " 0 R >> >>",
                         text);
  std::string uses;
  for (int i = 0; i < formUses; ++i)
    uses += "/X Do\n";
  int content = w.addStream("", uses);
  int catalog = w.reserve(), pages = w.reserve();
  std::string kids;
  for (int i = 0; i < numPages; ++i) {
    int page = w.add("<< /Type /Page /Parent " + std::to_string(pages) +
                     " 0 R /Resources << /XObject << /X " + std::to_string(form) +
                     " 0 R >> >> /Contents " + std::to_string(content) + " 0 R >>");
    kids += std::to_string(page) + " 0 R ";
  }
  w.set(pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(numPages) +
                   " /MediaBox [0 0 612 792] >>");
  w.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  w.setRoot(catalog);
  return w.build();
}

std::string damagedPdf() {
  PdfWriter w;
  addSimpleDocument(w, {"BT /F1 12 Tf 72 700 Td (damaged but readable) Tj ET"});
  w.damage().startxrefDelta = 7;
  return w.build();
}

bool writeFile(const std::string &path, const std::string &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char *argv[]) {
  if (argc == 4 && !strcmp(argv[1], "small")) {
    int n = atoi(argv[3]);
    for (int i = 0; i < n; ++i) {
      char name[32];
      snprintf(name, sizeof(name), "/doc%04d.pdf", i);
      if (!writeFile(argv[2] + std::string(name), onePage(i))) return 1;
    }
    return 0;
  }
  if (argc == 3 && !strcmp(argv[1], "slow"))
    return writeFile(argv[2], formPdf(slowPages, slowFormUses)) ? 0 : 1;
  if (argc == 3 && !strcmp(argv[1], "hungry"))
    return writeFile(argv[2], formPdf(1, hungryFormUses)) ? 0 : 1;
  if (argc == 3 && !strcmp(argv[1], "damaged")) return writeFile(argv[2], damagedPdf()) ? 0 : 1;
  fprintf(stderr,
          "usage: make_batch_fixtures small DIR N | slow FILE | hungry FILE | damaged FILE\n");
  return 1;
}
