// The whole conversion of a file to text: document, interpreter, fonts and the
// text device, in reading order or raw order (chosen by the file's size).
#include "FuzzUtil.h"
#include "document/PDFDoc.h"
#include "text/TextOutputDev.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *f = fuzzFile(data, size);
  if (!f) return 0;
  Object dict;
  dict.initNull();
  PDFDoc *doc = new PDFDoc(new FileStream(f, 0, -1, &dict), nullptr);
  if (doc->isOk()) {
    TextOutputDev *out = new TextOutputDev(nullptr, textOutLatin1, size & 1);
    if (out->isOk()) {
      int n = doc->getNumPages();
      doc->displayPages(out, 1, n < 50 ? n : 50, 72, 0, gFalse);
    }
    delete out;
  }
  delete doc;
  fclose(f);
  return 0;
}
