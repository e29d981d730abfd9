// The open document: owns the input file, the whole-file stream, the
// cross-reference table and the catalog; checks the header and version and
// displays page ranges into an output device.
#ifndef PDFDOC_H
#define PDFDOC_H

#include <cstdio>
#include "support/gtypes.h"
#include "support/GString.h"
#include "support/Error.h"
#include "syntax/Object.h"
#include "document/XRef.h"
#include "document/Catalog.h"
#include "document/Page.h"

class BaseStream;
class Params;
class OutputDev;
class Links;
class LinkAction;
class LinkDest;

class PDFDoc {
public:
  // The header is searched for in the first bytes of the file only.
  static constexpr int headerSearchSize = 1024;

  // Opens fileName (as given, then in lower, then in upper case) and takes
  // ownership of it; the passwords (may be null) are only read. Diagnostics
  // go to errSink (borrowed; it must outlive the document and serve no other
  // document open at the same time), or, when it is null, to a sink of the
  // document's own that prints where errFile and errQuiet say. The
  // configuration (borrowed, only read, may be shared; null: no font
  // directories) must outlive the document as well.
  PDFDoc(GString *fileName, GString *userPassword, GString *ownerPassword = nullptr,
         ErrorSink *errSink = nullptr, const Params *params = nullptr);
  // Reads the document from str, which it then owns.
  PDFDoc(BaseStream *str, GString *userPassword, GString *ownerPassword = nullptr,
         ErrorSink *errSink = nullptr, const Params *params = nullptr);
  ~PDFDoc();
  PDFDoc(const PDFDoc &) = delete;
  PDFDoc &operator=(const PDFDoc &) = delete;

  // The document's diagnostics. The methods below report to it; a caller
  // that works on the document's objects directly (its table, catalog or
  // pages) opens an ErrorScope on it for as long.
  ErrorSink *getErrorSink() { return errSink; }

  // The file opened and its table and catalog were read.
  GBool isOk() { return ok; }

  GString *getFileName() { return fileName; }
  Catalog *getCatalog() { return catalog; }
  BaseStream *getBaseStream() { return str; }
  XRef *getXRef() { return xref; }

  // 0 for a document that did not open.
  int getNumPages() { return catalog ? catalog->getNumPages() : 0; }
  double getPageWidth(int page) { return getPage(page)->getWidth(); }
  double getPageHeight(int page) { return getPage(page)->getHeight(); }
  int getPageRotate(int page) { return getPage(page)->getRotate(); }
  // Page number `page` (1 to getNumPages()), built in the document's scope.
  Page *getPage(int page) {
    ErrorScope scope(errSink);
    return catalog->getPage(page);
  }
  int findPage(int num, int gen) { return catalog->findPage(num, gen); }
  // A new destination for a named destination (the caller owns it), or null.
  LinkDest *findDest(GString *name) {
    ErrorScope scope(errSink);
    return catalog->findDest(name);
  }

  // Displays pages firstPage to lastPage (none when first > last) at zoom
  // dpi, with rotate added to each page's rotation; doLinks also reads and
  // draws each page's links.
  void displayPages(OutputDev *out, int firstPage, int lastPage, int zoom, int rotate,
                    GBool doLinks);
  // Displays page number `page` (1 to getNumPages()).
  void displayPage(OutputDev *out, int page, int zoom, int rotate, GBool doLinks);

  // Replaces the links by those of page; displayPage does this when asked.
  void getLinks(Page *page);
  // The links of the page last displayed with links (null before that).
  Links *getLinks() { return links; }
  // The action of the link at a point of that page, and whether there is one.
  LinkAction *findLink(double x, double y);
  GBool onLink(double x, double y);

  GBool isEncrypted() { return xref->isEncrypted(); }
  Object *getDocInfo(Object *obj) {
    ErrorScope scope(errSink);
    return xref->getDocInfo(obj);
  }
  double getPDFVersion() { return pdfVersion; }

  // The first object of the file is a linearization dictionary.
  GBool isLinearized();
  // Copies the document's bytes, from its header on, to a new file.
  GBool saveAs(GString *name);

private:
  GBool setup(GString *userPassword, GString *ownerPassword, const Params *params);
  void checkHeader();

  ErrorSink ownErrSink; // used when the caller gives none
  ErrorSink *errSink;
  GString *fileName;
  FILE *file;
  BaseStream *str;
  double pdfVersion;
  XRef *xref;
  Catalog *catalog;
  Links *links;
  GBool ok;
};

#endif
