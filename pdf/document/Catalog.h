// The document catalog: walks the page tree once into the list of pages
// (each page's reference and the attributes of its parent node), and keeps
// the named destinations and the base URI. A page is built when asked for.
#ifndef CATALOG_H
#define CATALOG_H

#include <set>
#include <vector>
#include <utility>
#include "support/gtypes.h"
#include "support/GString.h"
#include "syntax/Object.h"

class Dict;
class Page;
class PageAttrs;
class LinkDest;
class XRef;

class OptionalContent;
class Catalog {
public:
  // Nesting of Pages nodes accepted, the root counted; real trees are a few
  // levels deep, and the walk recurses once per level.
  static const int maxPageTreeDepth = 256;
  // Deepest name-tree node searched below the root; real trees are a few
  // levels deep, and a tree whose kids lead back to an ancestor stops here.
  static const int maxNameTreeDepth = 64;

  // Builds everything from the catalog object, which the caller keeps; pages
  // are fetched through the table catDict was read from.
  Catalog(Object *catDict);
  ~Catalog();
  Catalog(const Catalog &) = delete;
  Catalog &operator=(const Catalog &) = delete;

  GBool isOk() { return ok; }
  int getNumPages() { return numPages; }
  // Page i, counting from 1 (1 <= i <= getNumPages()). The catalog owns it;
  // it stays valid until a different page is asked for.
  Page *getPage(int i);
  Ref *getPageRef(int i) { return &pageRefs[i - 1]; }
  GString *getBaseURI() { return baseURI; }
  // The number of the page reached through reference (num, gen); 0 if none.
  int findPage(int num, int gen);
  // A new destination for the named destination `name` (caller owns; check
  // isOk()), or null when the name is unknown or its value unusable.
  LinkDest *findDest(GString *name);
  // The layers shown when the file opens; null when the catalog is unusable.
  OptionalContent *getOptionalContent() { return optContent; }

private:
  // The value for `name` in a Dests name tree, or null.
  Object *findDestInTree(Object *tree, GString *name, Object *obj);
  // node is pagesDict's object, when it has one.
  int readPageTree(Dict *pagesDict, PageAttrs *attrs, int start, int depth, Ref node);
  // Makes room for at least n pages.
  void growPages(int n);

  // Pages built at the walk and kept: those reached without a reference,
  // and those whose building printed messages (building them again would
  // print them twice). Null for the pages built on request.
  OptionalContent *optContent;
  Page **pages;
  Ref *pageRefs;
  PageAttrs **pageParents;            // borrowed from nodeAttrs
  std::vector<PageAttrs *> nodeAttrs; // of the Pages nodes walked
  Page *lastPage;                     // the page last built on request
  int lastPageNum;
  XRef *docXRef; // the table the catalog was read from
  int numPages;
  int pagesSize;
  Object dests;
  Object nameTree;
  GString *baseURI;
  GBool ok;
  // Intermediate nodes reached by reference during the walk.
  std::set<std::pair<int, int>> visitedNodes;
};

#endif
