// Link annotations: reads Rect, Border and the Dest or A entry of each Link
// annotation of a page, and the destination arrays they point at.
#include "document/Link.h"

#include <climits>

#include "support/Error.h"
#include "support/GString.h"
#include "support/gmem.h"

// The list grows by this many slots at a time.
static const int linksGrowStep = 16;

// Returns a new string that the caller owns, or null after reporting an error. In a dictionary a
// Unix string takes precedence, and F is read only when Unix is missing or not a string.
GString *getFileSpecName(Object *fileSpecObj) {
  GString *name = nullptr;
  if (fileSpecObj->isString()) {
    name = fileSpecObj->getString()->copy();
  } else if (fileSpecObj->isDict()) {
    Object obj1;
    if (!fileSpecObj->dictLookup("Unix", &obj1)->isString()) {
      obj1.free();
      fileSpecObj->dictLookup("F", &obj1);
    }
    if (obj1.isString()) name = obj1.getString()->copy();
    obj1.free();
  }
  if (!name) error(-1, "Illegal file spec in link");
  return name;
}

//------------------------------------------------------------------------
// LinkDest
//------------------------------------------------------------------------

static const struct {
  const char *name;
  LinkDestKind kind;
  int numParams; // numbers that must follow the kind name
} destKinds[] = {{"XYZ", destXYZ, 3},     {"Fit", destFit, 0},    {"FitH", destFitH, 1},
                 {"FitV", destFitV, 1},   {"FitR", destFitR, 4},  {"FitB", destFitB, 0},
                 {"FitBH", destFitBH, 1}, {"FitBV", destFitBV, 1}};

// Sets ok only at the very end, so each early return leaves a destination that fails isOk(). For
// example, [ref /XYZ 100 null 0] has length 5, just enough for three parameters, and gives left
// 100 with changeLeft set, top 0 with changeTop clear, and zoom 0 with changeZoom set.
LinkDest::LinkDest(Array *a, GBool pageIsRefA) {
  kind = destFit;
  pageIsRef = pageIsRefA;
  pageRef.num = pageRef.gen = 0;
  pageNum = 0;
  left = bottom = right = top = zoom = 0;
  changeLeft = changeTop = changeZoom = gFalse;
  ok = gFalse;

  Object obj1;
  int len = a->getLength();

  // Page: a reference here, or a 0-based number in another document.
  if (len < 1) {
    error(-1, "Bad annotation destination");
    return;
  }
  if (pageIsRef) {
    // getNF returns the entry unresolved; a plain get would follow the reference and deliver the
    // page dictionary instead of its number.
    if (!a->getNF(0, &obj1)->isRef()) {
      obj1.free();
      error(-1, "Bad annotation destination");
      return;
    }
    pageRef = obj1.getRef();
  } else {
    // INT_MAX has no next page number.
    if (!a->get(0, &obj1)->isInt() || obj1.getInt() == INT_MAX) {
      obj1.free();
      error(-1, "Bad annotation destination");
      return;
    }
    // Page numbers are kept from 1 here, so a stored 0 becomes page 1.
    pageNum = obj1.getInt() + 1;
  }
  obj1.free();

  // Stays -1 when the second element is missing, is not a name or is not in the table; all three
  // end in the same error.
  int k = -1;
  if (len >= 2) {
    if (a->get(1, &obj1)->isName()) {
      for (int i = 0; i < (int)(sizeof(destKinds) / sizeof(destKinds[0])); ++i) {
        if (obj1.isName(destKinds[i].name)) {
          k = i;
          break;
        }
      }
    }
    obj1.free();
  }
  if (k < 0) {
    error(-1, "Unknown annotation destination type");
    return;
  }
  kind = destKinds[k].kind;
  // Too few elements reject the destination, while extra ones are ignored. FitR with four
  // parameters needs a length of at least 6.
  if (len < 2 + destKinds[k].numParams) {
    error(-1, "Bad annotation destination position");
    return;
  }

  // Parameters, in the order the kind lists them.
  double vals[4] = {0, 0, 0, 0};
  // Tells a null parameter from a real 0, since both leave 0 in vals. Only XYZ accepts null; for
  // the other kinds it is an error.
  GBool given[4] = {gFalse, gFalse, gFalse, gFalse};
  for (int i = 0; i < destKinds[k].numParams; ++i) {
    a->get(2 + i, &obj1);
    if (obj1.isNum()) {
      vals[i] = obj1.getNum();
      given[i] = gTrue;
    } else if (!(kind == destXYZ && obj1.isNull())) {
      obj1.free();
      error(-1, "Bad annotation destination position");
      return;
    }
    obj1.free();
  }
  // The change flags are set for XYZ alone. The other kinds fill in just the coordinates they use
  // and leave the rest at 0.
  switch (kind) {
  case destXYZ:
    left = vals[0];
    changeLeft = given[0];
    top = vals[1];
    changeTop = given[1];
    zoom = vals[2];
    changeZoom = given[2];
    break;
  case destFitH:
  case destFitBH:
    top = vals[0];
    break;
  case destFitV:
  case destFitBV:
    left = vals[0];
    break;
  case destFitR:
    left = vals[0];
    bottom = vals[1];
    right = vals[2];
    top = vals[3];
    break;
  case destFit:
  case destFitB:
    break;
  }
  ok = gTrue;
}

// Copies plain values only, so the two objects can be deleted independently. Expects a destination
// that passed isOk(), as the copy is marked ok without a test.
LinkDest::LinkDest(LinkDest *dest) {
  kind = dest->kind;
  pageIsRef = dest->pageIsRef;
  pageRef = dest->pageRef;
  pageNum = dest->pageNum;
  left = dest->left;
  bottom = dest->bottom;
  right = dest->right;
  top = dest->top;
  zoom = dest->zoom;
  changeLeft = dest->changeLeft;
  changeTop = dest->changeTop;
  changeZoom = dest->changeZoom;
  ok = gTrue;
}

//------------------------------------------------------------------------
// Actions
//------------------------------------------------------------------------

// Shared by the two go-to actions: a name or string is a named
// destination, an array an explicit one.
static void readGoToDest(Object *destObj, GBool pageIsRef, LinkDest **dest, GString **namedDest) {
  *dest = nullptr;
  *namedDest = nullptr;
  // At most one of the two results is set, and the caller owns it; after an error both are null.
  if (destObj->isName()) {
    *namedDest = new GString(destObj->getName());
  } else if (destObj->isString()) {
    *namedDest = destObj->getString()->copy();
  } else if (destObj->isArray()) {
    *dest = new LinkDest(destObj->getArray(), pageIsRef);
    // An array that does not parse is dropped here, so a non-null *dest has passed isOk().
    if (!(*dest)->isOk()) {
      delete *dest;
      *dest = nullptr;
    }
  } else {
    error(-1, "Illegal annotation destination");
  }
}

LinkGoTo::LinkGoTo(Object *destObj) { readGoToDest(destObj, gTrue, &dest, &namedDest); }

LinkGoTo::~LinkGoTo() {
  // At least one of the two is null, which delete ignores.
  delete dest;
  delete namedDest;
}

// Passes gFalse because the target page lies in another file, where it is given by number and not
// by a reference of this document.
LinkGoToR::LinkGoToR(Object *fileSpecObj, Object *destObj) {
  fileName = getFileSpecName(fileSpecObj);
  readGoToDest(destObj, gFalse, &dest, &namedDest);
}

LinkGoToR::~LinkGoToR() {
  delete fileName;
  delete dest;
  delete namedDest;
}

// F in the action itself comes first, and the Unix dictionary is consulted only when F is absent.
// An F that is present but unusable leaves fileName null without trying Unix. Parameters are read
// only from the Unix dictionary.
LinkLaunch::LinkLaunch(Object *actionObj) {
  fileName = nullptr;
  params = nullptr;
  if (!actionObj->isDict()) {
    error(-1, "Bad launch-type link action");
    return;
  }
  Object obj1, obj2;
  if (!actionObj->dictLookup("F", &obj1)->isNull()) {
    fileName = getFileSpecName(&obj1);
  } else {
    // obj1 is about to be reused for the Unix lookup, so the null result is freed first; the free
    // at the end then serves both branches.
    obj1.free();
    if (actionObj->dictLookup("Unix", &obj1)->isDict()) {
      obj1.dictLookup("F", &obj2);
      fileName = getFileSpecName(&obj2);
      obj2.free();
      if (obj1.dictLookup("P", &obj2)->isString()) params = obj2.getString()->copy();
      obj2.free();
    } else {
      error(-1, "Bad launch-type link action");
    }
  }
  obj1.free();
}

LinkLaunch::~LinkLaunch() {
  delete fileName;
  delete params;
}

// Keeps an absolute URI as it is and joins a relative one to the base with a single slash between
// them. Without a base the string is copied unchanged.
LinkURI::LinkURI(Object *uriObj, GString *baseURI) {
  uri = nullptr;
  if (!uriObj->isString()) {
    error(-1, "Illegal URI-type link");
    return;
  }
  GString *s = uriObj->getString();
  // Absolute when a ':' comes before any '/'.
  GBool absolute = gFalse;
  // In "mailto:x" the colon comes first, so it is absolute; in "a/b:c" the slash ends the scan and
  // it stays relative.
  for (int i = 0; i < s->getLength(); ++i) {
    char c = s->getChar(i);
    if (c == ':') {
      absolute = gTrue;
      break;
    }
    if (c == '/') break;
  }
  if (!baseURI || absolute) {
    uri = s->copy();
    return;
  }
  uri = baseURI->copy();
  int n = uri->getLength();
  // An empty base has no last character; the '\0' sends it to the branch that puts a slash in
  // front.
  char last = n > 0 ? uri->getChar(n - 1) : '\0';
  GBool leadingSlash = s->getLength() > 0 && s->getChar(0) == '/';
  // "base/" with "/a" drops one slash and gives "base/a", while "base?" with "x=1" gives
  // "base?x=1". In the other branch "base" with "a" gains a slash and also becomes "base/a".
  if (last == '/' || last == '?') {
    if (leadingSlash)
      uri->append(s->getCString() + 1, s->getLength() - 1);
    else
      uri->append(s);
  } else {
    if (!leadingSlash) uri->append('/');
    uri->append(s);
  }
}

LinkURI::~LinkURI() { delete uri; }

LinkUnknown::LinkUnknown(const char *actionA) { action = new GString(actionA); }

LinkUnknown::~LinkUnknown() { delete action; }

//------------------------------------------------------------------------
// Link, Links
//------------------------------------------------------------------------

Link::Link(Dict *dict, GString *baseURI) {
  // Set before any check, so a link abandoned early fails isOk() and can still be deleted.
  x1 = y1 = x2 = y2 = 0;
  borderW = 0;
  action = nullptr;
  ok = gFalse;

  Object obj1, obj2, obj3;
  if (!dict->lookup("Rect", &obj1)->isArray()) {
    obj1.free();
    error(-1, "Annotation rectangle is wrong type");
    return;
  }
  double r[4];
  for (int i = 0; i < 4; ++i) {
    if (i >= obj1.arrayGetLength() || !obj1.arrayGet(i, &obj2)->isNum()) {
      // obj2 holds a fetched value only if the index was within the array, so only then is it
      // freed.
      if (i < obj1.arrayGetLength()) obj2.free();
      obj1.free();
      error(-1, "Bad annotation rectangle");
      return;
    }
    r[i] = obj2.getNum();
    obj2.free();
  }
  obj1.free();
  // The corners may come in any order; sorting them makes x1 <= x2 and y1 <= y2. A Rect of [300 50
  // 100 20] becomes x 100 to 300 and y 20 to 50.
  x1 = r[0] <= r[2] ? r[0] : r[2];
  x2 = r[0] <= r[2] ? r[2] : r[0];
  y1 = r[1] <= r[3] ? r[1] : r[3];
  y2 = r[1] <= r[3] ? r[3] : r[1];

  // The third element is the width. A malformed Border is reported but does not reject the link,
  // which then keeps width 0, as it does without a Border.
  if (!dict->lookup("Border", &obj1)->isNull()) {
    GBool good = gFalse;
    if (obj1.isArray() && obj1.arrayGetLength() > 2) {
      if (obj1.arrayGet(2, &obj2)->isNum()) {
        borderW = obj2.getNum();
        good = gTrue;
      }
      obj2.free();
    }
    if (!good) error(-1, "Bad annotation border");
  }
  obj1.free();

  // Dest wins over A: the action dictionary is looked at only when there is no Dest.
  if (!dict->lookup("Dest", &obj1)->isNull()) {
    action = new LinkGoTo(&obj1);
  } else {
    obj1.free();
    if (dict->lookup("A", &obj1)->isDict()) {
      obj1.dictLookup("S", &obj2);
      if (obj2.isName("GoTo")) {
        obj1.dictLookup("D", &obj3);
        action = new LinkGoTo(&obj3);
        obj3.free();
      } else if (obj2.isName("GoToR")) {
        Object fileSpec;
        obj1.dictLookup("F", &fileSpec);
        obj1.dictLookup("D", &obj3);
        action = new LinkGoToR(&fileSpec, &obj3);
        obj3.free();
        fileSpec.free();
      } else if (obj2.isName("Launch")) {
        action = new LinkLaunch(&obj1);
      } else if (obj2.isName("URI")) {
        obj1.dictLookup("URI", &obj3);
        action = new LinkURI(&obj3, baseURI);
        obj3.free();
      } else if (obj2.isName()) {
        // Other action names are kept by name, without reading their entries.
        action = new LinkUnknown(obj2.getName());
      } else {
        error(-1, "Bad annotation action");
      }
      obj2.free();
    } else {
      error(-1, "Missing annotation destination/action");
    }
  }
  obj1.free();

  // This verdict decides whether Links keeps the link or deletes it.
  ok = action && action->isOk();
}

Link::~Link() { delete action; }

// Keeps the usable Link annotations in array order and takes ownership of them. Other subtypes,
// entries that are not dictionaries and links that fail isOk() are passed over.
Links::Links(Object *annots, GString *baseURI) {
  links = nullptr;
  numLinks = 0;
  if (!annots->isArray()) return;
  int size = 0;
  Object obj1, obj2;
  for (int i = 0; i < annots->arrayGetLength(); ++i) {
    if (annots->arrayGet(i, &obj1)->isDict()) {
      if (obj1.dictLookup("Subtype", &obj2)->isName("Link")) {
        Link *link = new Link(obj1.getDict(), baseURI);
        if (link->isOk()) {
          if (numLinks >= size) {
            // size moves on only when gmulSize gives a positive byte count. Otherwise the array
            // stays as it is, and the check below deletes the link instead of writing past the
            // end.
            int bytes = gmulSize(size + linksGrowStep, (int)sizeof(Link *));
            if (bytes > 0) {
              size += linksGrowStep;
              links = (Link **)grealloc(links, bytes);
            }
          }
          if (numLinks < size)
            links[numLinks++] = link;
          else
            delete link;
        } else {
          delete link;
        }
      }
      obj2.free();
    }
    obj1.free();
  }
}

Links::~Links() {
  for (int i = 0; i < numLinks; ++i)
    delete links[i];
  gfree(links);
}

// Where links overlap, the one earliest in the Annots array wins. The returned action still
// belongs to its link, so it must not be deleted or used after this list is gone.
LinkAction *Links::find(double x, double y) {
  for (int i = 0; i < numLinks; ++i) {
    if (links[i]->inRect(x, y)) return links[i]->getAction();
  }
  return nullptr;
}

GBool Links::onLink(double x, double y) {
  for (int i = 0; i < numLinks; ++i) {
    if (links[i]->inRect(x, y)) return gTrue;
  }
  return gFalse;
}
