// A whole file in memory: cross-reference tables and streams (with
// reconstruction), object streams, catalog, page tree and the pages'
// attributes, then every object the table lists.
#include "document/Catalog.h"
#include "FuzzUtil.h"
#include "document/PDFDoc.h"
#include "document/Page.h"
#include "document/XRef.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *f = fuzzFile(data, size);
  if (!f) return 0;
  Object dict;
  dict.initNull();
  PDFDoc *doc = new PDFDoc(new FileStream(f, 0, -1, &dict), nullptr);
  if (doc->isOk()) {
    int n = doc->getNumPages();
    for (int i = 1; i <= n && i <= 1000; ++i) {
      Page *page = doc->getCatalog()->getPage(i);
      if (!page) continue;
      Object contents;
      page->getContents(&contents);
      contents.free();
      (void)doc->getPageWidth(i);
      (void)doc->getPageRotate(i);
    }
    XRef *x = doc->getXRef();
    for (int num = 0; num < x->getNumObjects() && num < 20000; ++num) {
      Object obj;
      x->fetch(num, 0, &obj);
      obj.free();
    }
  }
  delete doc;
  fclose(f);
  return 0;
}
