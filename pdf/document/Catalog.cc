// The catalog and the page tree walk. The input is the object that the
// cross-reference table returns for the trailer's Root.
#include "document/Catalog.h"
#include "document/OptionalContent.h"

#include "support/gmem.h"
#include "support/Error.h"
#include "syntax/Object.h"
#include "syntax/Array.h"
#include "syntax/Dict.h"
#include "document/XRef.h"
#include "document/Page.h"

// Capacity added when the declared Count proves too small (at least this,
// or the current capacity, so that a huge Kids array grows geometrically).
static const int pagesGrowStep = 32;

// The value stands in the header; this definition gives the constant storage, needed where it is
// bound to a reference or has its address taken.
const int Catalog::maxPageTreeDepth;

Catalog::Catalog(Object *catDict) {
  ok = gTrue;
  optContent = nullptr;
  pages = NULL;
  pageRefs = NULL;
  pageParents = NULL;
  lastPage = NULL;
  lastPageNum = 0;
  docXRef = catDict->isDict() ? catDict->getDict()->getXRef() : nullptr;
  numPages = pagesSize = 0;
  baseURI = NULL;
  dests.initNull();
  nameTree.initNull();

  Object pagesDict, obj;
  if (!catDict->isDict()) {
    error(-1, "Catalog object is wrong type (%s)", catDict->getTypeName());
    goto fail;
  }

  catDict->dictLookup("Pages", &pagesDict);
  if (!pagesDict.isDict()) {
    error(-1, "Top-level pages object is wrong type (%s)", pagesDict.getTypeName());
    pagesDict.free();
    goto fail;
  }
  pagesDict.dictLookup("Count", &obj);
  if (!obj.isInt()) {
    error(-1, "Page count in top-level pages object is wrong type (%s)", obj.getTypeName());
    obj.free();
    pagesDict.free();
    goto fail;
  }
  {
    // Count only sizes the first allocation; a forged one must not cost
    // memory, and no document has more pages than objects.
    int count = obj.getInt();
    obj.free();
    int initial = count < 0 ? 0 : count;
    int bound = docXRef ? docXRef->getNumObjects() : 0;
    if (initial > bound) initial = bound;
    growPages(initial);

    Ref root = {-1, -1};
    {
      // The root is not a kid: mark it so that a kid leading back to it is caught.
      Object rootRef;
      catDict->dictLookupNF("Pages", &rootRef);
      if (rootRef.isRef()) {
        visitedNodes.insert({rootRef.getRefNum(), rootRef.getRefGen()});
        root = rootRef.getRef();
      }
      rootRef.free();
    }
    numPages = readPageTree(pagesDict.getDict(), NULL, 0, 0, root);
    visitedNodes.clear();
    pagesDict.free();
    if (numPages != count) error(-1, "Page count in top-level pages object is incorrect");
    if (numPages < 0) {
      numPages = 0;
      goto fail;
    }
  }

  catDict->dictLookup("Dests", &dests);
  catDict->dictLookup("Names", &obj);
  if (obj.isDict()) {
    obj.dictLookup("Dests", &nameTree);
  } else {
    nameTree.initNull();
  }
  obj.free();

  catDict->dictLookup("OCProperties", &obj);
  optContent = new OptionalContent(&obj);
  obj.free();

  catDict->dictLookup("URI", &obj);
  if (obj.isDict()) {
    Object base;
    obj.dictLookup("Base", &base);
    if (base.isString()) baseURI = base.getString()->copy();
    base.free();
  }
  obj.free();
  return;

fail:
  dests.free();
  dests.initNull();
  nameTree.free();
  nameTree.initNull();
  ok = gFalse;
}

Catalog::~Catalog() {
  if (pages) {
    for (int i = 0; i < pagesSize; ++i)
      delete pages[i];
    gfree(pages);
  }
  gfree(pageRefs);
  gfree(pageParents);
  delete lastPage;
  delete optContent;
  for (PageAttrs *attrs : nodeAttrs)
    delete attrs;
  dests.free();
  nameTree.free();
  delete baseURI;
}

void Catalog::growPages(int n) {
  if (n <= pagesSize) return;
  pages = (Page **)grealloc(pages, gmulSize(n, (int)sizeof(Page *)));
  pageRefs = (Ref *)grealloc(pageRefs, gmulSize(n, (int)sizeof(Ref)));
  pageParents = (PageAttrs **)grealloc(pageParents, gmulSize(n, (int)sizeof(PageAttrs *)));
  for (int i = pagesSize; i < n; ++i) {
    pages[i] = NULL;
    pageParents[i] = NULL;
    pageRefs[i].num = -1;
    pageRefs[i].gen = -1;
  }
  pagesSize = n;
}

Page *Catalog::getPage(int i) {
  if (pages[i - 1]) return pages[i - 1];
  if (lastPageNum == i) return lastPage;
  delete lastPage;
  lastPage = NULL;
  lastPageNum = i;
  // The walk built this page from the same objects without a message, so
  // building it again prints none either.
  Object obj;
  if (docXRef)
    docXRef->fetch(pageRefs[i - 1].num, pageRefs[i - 1].gen, &obj);
  else
    obj.initNull();
  if (obj.isDict()) {
    lastPage = new Page(i, obj.getDict(), new PageAttrs(pageParents[i - 1], obj.getDict()));
  } else {
    // Unreachable while the table stays as the walk saw it; an empty page
    // keeps callers safe regardless.
    Object empty;
    empty.initDict();
    lastPage = new Page(i, empty.getDict(), new PageAttrs(pageParents[i - 1], empty.getDict()));
    empty.free();
  }
  obj.free();
  return lastPage;
}

int Catalog::findPage(int num, int gen) {
  for (int i = 0; i < numPages; ++i) {
    if (pageRefs[i].num == num && pageRefs[i].gen == gen) return i + 1;
  }
  return 0;
}

int Catalog::readPageTree(Dict *pagesDict, PageAttrs *attrs, int start, int depth, Ref node) {
  PageAttrs *attrs1 = new PageAttrs(attrs, pagesDict, node);
  nodeAttrs.push_back(attrs1);
  Object kids;
  pagesDict->lookup("Kids", &kids);
  if (!kids.isArray()) {
    error(-1, "Kids object (page %d) is wrong type (%s)", start + 1, kids.getTypeName());
    goto fail;
  }

  for (int i = 0; i < kids.arrayGetLength(); ++i) {
    Object kid, kidRef;
    int errsBefore = errorCount();
    kids.arrayGet(i, &kid);
    if (kid.isDict("Page")) {
      // Built here for its messages, in the order the walk meets them.
      PageAttrs *attrs2 = new PageAttrs(attrs1, kid.getDict());
      Page *page = new Page(start + 1, kid.getDict(), attrs2);
      if (!page->isOk()) {
        delete page;
        kid.free();
        goto fail;
      }
      if (start >= pagesSize) {
        int more = pagesSize > pagesGrowStep ? pagesSize : pagesGrowStep;
        growPages(pagesSize + more);
      }
      kids.arrayGetNF(i, &kidRef);
      if (kidRef.isRef()) {
        pageRefs[start].num = kidRef.getRefNum();
        pageRefs[start].gen = kidRef.getRefGen();
      }
      pageParents[start] = attrs1;
      if (kidRef.isRef() && errorCount() == errsBefore) {
        delete page;
      } else {
        pages[start] = page;
      }
      kidRef.free();
      ++start;
    } else if (kid.isDict()) {
      kids.arrayGetNF(i, &kidRef);
      GBool revisit =
          kidRef.isRef() && !visitedNodes.insert({kidRef.getRefNum(), kidRef.getRefGen()}).second;
      Ref kidNode = {-1, -1};
      if (kidRef.isRef()) kidNode = kidRef.getRef();
      kidRef.free();
      if (revisit) {
        error(-1, "Page tree node (page %d) is reached twice", start + 1);
        kid.free();
        goto fail;
      }
      if (depth + 1 >= maxPageTreeDepth) {
        error(-1, "Page tree nested too deeply (page %d)", start + 1);
        kid.free();
        goto fail;
      }
      start = readPageTree(kid.getDict(), attrs1, start, depth + 1, kidNode);
      if (start < 0) {
        kid.free();
        goto fail;
      }
    } else {
      error(-1, "Kid object (page %d) is wrong type (%s)", start + 1, kid.getTypeName());
      kid.free();
      goto fail;
    }
    kid.free();
  }
  kids.free();
  return start;

fail:
  kids.free();
  ok = gFalse;
  return -1;
}
