// The document catalog: walks the page tree once into the list of pages
// with their inherited attributes and object references, and keeps the
// named destinations and the base URI.
#ifndef CATALOG_H
#define CATALOG_H

#include <set>
#include <utility>
#include "support/gtypes.h"
#include "support/GString.h"
#include "syntax/Object.h"

class Dict;
class Page;
class PageAttrs;
class LinkDest;

class Catalog {
public:
  // Nesting of Pages nodes accepted, the root counted; real trees are a few
  // levels deep, and the walk recurses once per level.
  static const int maxPageTreeDepth = 256;
  // Deepest name-tree node searched below the root; real trees are a few
  // levels deep, and a tree whose kids lead back to an ancestor stops here.
  static const int maxNameTreeDepth = 64;

  // Builds everything from the catalog object, which the caller keeps.
  Catalog(Object *catDict);
  ~Catalog();
  Catalog(const Catalog &) = delete;
  Catalog &operator=(const Catalog &) = delete;

  GBool isOk() { return ok; }
  int getNumPages() { return numPages; }
  // Page i, counting from 1 (1 <= i <= getNumPages()).
  Page *getPage(int i) { return pages[i - 1]; }
  Ref *getPageRef(int i) { return &pageRefs[i - 1]; }
  GString *getBaseURI() { return baseURI; }
  // The number of the page reached through reference (num, gen); 0 if none.
  int findPage(int num, int gen);
  // A new destination for the named destination `name` (caller owns; check
  // isOk()), or null when the name is unknown or its value unusable.
  LinkDest *findDest(GString *name);

private:
  // The value for `name` in a Dests name tree, or null.
  Object *findDestInTree(Object *tree, GString *name, Object *obj);
  int readPageTree(Dict *pagesDict, PageAttrs *attrs, int start, int depth);
  // Makes room for at least n pages.
  void growPages(int n);

  Page **pages;
  Ref *pageRefs;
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
