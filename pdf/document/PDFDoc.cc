// The document. Its input is the PDF file named on the command line (or a
// base stream handed over by the caller): the header, then everything the
// cross-reference table and the catalog read through the whole-file stream.
#include "document/PDFDoc.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include "support/Error.h"
#include "stream/Stream.h"
#include "syntax/Lexer.h"
#include "syntax/Parser.h"
#include "document/Link.h"

static const char *headerSignature = "%PDF-";
// The highest version read without a warning, as printed and as compared
// (with a tolerance for the decimal conversion).
static const char *supportedVersionStr = "2.0";
static const double supportedVersionNum = 2.0001;

PDFDoc::PDFDoc(GString *fileNameA, GString *userPassword, GString *ownerPassword,
               ErrorSink *errSinkA, const Params *params)
    : errSink(errSinkA ? errSinkA : &ownErrSink) {
  ErrorScope scope(errSink);
  errorResetCounts();
  fileName = fileNameA;
  file = NULL;
  str = NULL;
  pdfVersion = 0;
  xref = NULL;
  catalog = NULL;
  links = NULL;
  ok = gFalse;

  file = fopen(fileName->getCString(), "rb");
  // The reason for the name as given, unless only a case variant exists.
  int reason = errno;
  if (!file) {
    // Only the last component changes case: the directories named before it
    // exist as they were written.
    GString *fileName2 = fileName->copy();
    int base = 0;
    for (int i = 0; i < fileName2->getLength(); ++i) {
      if (fileName2->getChar(i) == '/') base = i + 1;
    }
    for (int i = base; i < fileName2->getLength(); ++i) {
      char c = fileName2->getChar(i);
      if (c >= 'A' && c <= 'Z') fileName2->setChar(i, (char)(c - 'A' + 'a'));
    }
    file = fopen(fileName2->getCString(), "rb");
    if (!file && reason == ENOENT) reason = errno;
    if (!file) {
      for (int i = base; i < fileName2->getLength(); ++i) {
        char c = fileName2->getChar(i);
        if (c >= 'a' && c <= 'z') fileName2->setChar(i, (char)(c - 'a' + 'A'));
      }
      file = fopen(fileName2->getCString(), "rb");
      if (!file && reason == ENOENT) reason = errno;
    }
    delete fileName2;
  }
  // A directory opens for reading but reads nothing: it is no damaged file.
  struct stat st;
  if (file && fstat(fileno(file), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(file);
    file = NULL;
    reason = EISDIR;
  }
  if (!file) {
    error(-1, "Couldn't open file '%s': %s", fileName->getCString(), strerror(reason));
    return;
  }

  Object nullObj;
  nullObj.initNull();
  str = new FileStream(file, 0, -1, &nullObj);
  ok = setup(userPassword, ownerPassword, params);
}

PDFDoc::PDFDoc(BaseStream *strA, GString *userPassword, GString *ownerPassword, ErrorSink *errSinkA,
               const Params *params)
    : errSink(errSinkA ? errSinkA : &ownErrSink) {
  ErrorScope scope(errSink);
  errorResetCounts();
  fileName = NULL;
  file = NULL;
  str = strA;
  pdfVersion = 0;
  xref = NULL;
  catalog = NULL;
  links = NULL;
  ok = setup(userPassword, ownerPassword, params);
}

GBool PDFDoc::setup(GString *userPassword, GString *ownerPassword, const Params *params) {
  checkHeader();

  xref = new XRef(str, userPassword, ownerPassword);
  xref->setParams(params);
  if (!xref->isOk()) {
    error(-1, "Couldn't read xref table");
    return gFalse;
  }

  Object catObj;
  catalog = new Catalog(xref->getCatalog(&catObj));
  catObj.free();
  if (!catalog->isOk()) {
    error(-1, "Couldn't read page catalog");
    return gFalse;
  }
  return gTrue;
}

PDFDoc::~PDFDoc() {
  ErrorScope scope(errSink);
  delete catalog;
  delete xref;
  delete str;
  if (file) fclose(file);
  delete fileName;
  delete links;
}

void PDFDoc::displayPages(OutputDev *out, int firstPage, int lastPage, int zoom, int rotate,
                          GBool doLinks) {
  ErrorScope scope(errSink);
  if (lastPage > getNumPages()) lastPage = getNumPages();
  for (int page = firstPage; page <= lastPage; ++page)
    displayPage(out, page, zoom, rotate, doLinks);
}

void PDFDoc::displayPage(OutputDev *out, int page, int zoom, int rotate, GBool doLinks) {
  ErrorScope scope(errSink);
  // Callers pass numbers in range; a number outside it displays nothing
  // rather than reading past the page array.
  if (page < 1 || page > catalog->getNumPages()) return;
  Page *p = catalog->getPage(page);
  if (doLinks) getLinks(p);
  p->display(out, zoom, rotate, doLinks ? links : (Links *)NULL, catalog);
}

void PDFDoc::getLinks(Page *page) {
  ErrorScope scope(errSink);
  Object obj;
  delete links;
  links = new Links(page->getAnnots(&obj), catalog->getBaseURI());
  obj.free();
}

LinkAction *PDFDoc::findLink(double x, double y) { return links ? links->find(x, y) : NULL; }

GBool PDFDoc::onLink(double x, double y) { return links ? links->onLink(x, y) : gFalse; }

void PDFDoc::checkHeader() {
  pdfVersion = 0;
  char hdrBuf[headerSearchSize + 1];
  str->reset();
  int n;
  for (n = 0; n < headerSearchSize; ++n) {
    int c = str->getChar();
    if (c == EOF) break;
    hdrBuf[n] = (char)c;
  }
  // End the text where the data ends, so that a short file's version token
  // stops there.
  memset(hdrBuf + n, 0, headerSearchSize + 1 - n);

  const int sigLen = (int)strlen(headerSignature);
  int i;
  for (i = 0; i <= headerSearchSize - sigLen - 1; ++i) {
    if (!strncmp(&hdrBuf[i], headerSignature, sigLen)) break;
  }
  if (i > headerSearchSize - sigLen - 1) {
    error(-1, "May not be a PDF file (continuing anyway)");
    return;
  }
  str->moveStart(i);

  const char *p = &hdrBuf[i + sigLen];
  int len = 0;
  while (p[len] && p[len] != ' ' && p[len] != '\t' && p[len] != '\r' && p[len] != '\n')
    ++len;
  GString token(p, len);
  pdfVersion = atof(token.getCString());
  if (!(*p >= '0' && *p <= '9') || pdfVersion > supportedVersionNum) {
    error(-1, "PDF version %s -- tamsel supports version %s (continuing anyway)",
          token.getCString(), supportedVersionStr);
  }
}

GBool PDFDoc::isLinearized() {
  ErrorScope scope(errSink);
  Object nullObj;
  nullObj.initNull();
  Parser *parser = new Parser(new Lexer(str->makeSubStream(str->getStart(), -1, &nullObj)), xref);
  Object obj1, obj2, obj3, obj4, obj5;
  GBool lin = gFalse;
  parser->getObj(&obj1, NULL, 0, 0);
  parser->getObj(&obj2, NULL, 0, 0);
  parser->getObj(&obj3, NULL, 0, 0);
  parser->getObj(&obj4, NULL, 0, 0);
  if (obj1.isInt() && obj2.isInt() && obj3.isCmd("obj") && obj4.isDict()) {
    obj4.dictLookup("Linearized", &obj5);
    if (obj5.isNum() && obj5.getNum() > 0) lin = gTrue;
    obj5.free();
  }
  obj4.free();
  obj3.free();
  obj2.free();
  obj1.free();
  delete parser;
  return lin;
}

GBool PDFDoc::saveAs(GString *name) {
  ErrorScope scope(errSink);
  FILE *f = fopen(name->getCString(), "wb");
  if (!f) {
    error(-1, "Couldn't open file '%s'", name->getCString());
    return gFalse;
  }
  str->reset();
  int c;
  while ((c = str->getChar()) != EOF)
    fputc(c, f);
  fclose(f);
  return gTrue;
}
