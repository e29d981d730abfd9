// Named destinations of the catalog: the Dests dictionary, then the Dests
// name tree of the Names dictionary, resolved to explicit destinations.
#include <cstring>
#include "document/Catalog.h"
#include "support/Error.h"
#include "document/Link.h"

// Looks up a named destination and turns its value into a new LinkDest. findDest asks the dests
// dictionary first and goes to the name tree only when that gives nothing; the Catalog constructor
// has loaded both. The tree search follows at most one kid per level, chosen by its Limits, until
// it meets a node with Names, and hands the value back through the caller's object, which stays
// null on a miss.
const int Catalog::maxNameTreeDepth;

// A key and limit compare: strcmp of the two zero-terminated buffers.
static int cmpName(GString *name, Object *key) {
  return strcmp(name->getCString(), key->getString()->getCString());
}

static Object *searchNameTree(Object *tree, GString *name, Object *obj, int depth) {
  obj->initNull();
  if (!tree->isDict() || depth > Catalog::maxNameTreeDepth) return obj;
  Object names, kids, kid, limits, key;
  if (tree->dictLookup("Names", &names)->isArray()) {
    // Keys are sorted, so the first key above the name ends the search.
    for (int i = 0; i < names.arrayGetLength(); i += 2) {
      // Keys and values alternate, so a key that is not a string is skipped together with its
      // value.
      if (!names.arrayGet(i, &key)->isString()) {
        key.free();
        continue;
      }
      int c = cmpName(name, &key);
      key.free();
      if (c == 0) {
        if (i + 1 < names.arrayGetLength()) names.arrayGet(i + 1, obj);
        break;
      }
      if (c < 0) break;
    }
    names.free();
    return obj;
  }
  names.free();
  if (tree->dictLookup("Kids", &kids)->isArray()) {
    for (int i = 0; i < kids.arrayGetLength(); ++i) {
      GBool inside = gFalse;
      Object lo, hi;
      if (kids.arrayGet(i, &kid)->isDict() && kid.dictLookup("Limits", &limits)->isArray() &&
          limits.arrayGetLength() >= 2) {
        // Both limits are inclusive. The first kid whose range holds the name is the only one
        // searched; later kids are not tried after a miss there.
        if (limits.arrayGet(0, &lo)->isString() && cmpName(name, &lo) >= 0 &&
            limits.arrayGet(1, &hi)->isString() && cmpName(name, &hi) <= 0)
          inside = gTrue;
        lo.free();
        hi.free();
      }
      if (kid.isDict()) limits.free();
      if (inside) {
        searchNameTree(&kid, name, obj, depth + 1);
        kid.free();
        break;
      }
      kid.free();
    }
  }
  kids.free();
  return obj;
}

Object *Catalog::findDestInTree(Object *tree, GString *name, Object *obj) {
  return searchNameTree(tree, name, obj, 0);
}

LinkDest *Catalog::findDest(GString *name) {
  Object obj1, obj2;
  GBool found = gFalse;
  if (dests.isDict()) {
    if (!dests.dictLookup(name->getCString(), &obj1)->isNull())
      found = gTrue;
    else
      obj1.free();
  }
  if (!found && nameTree.isDict()) {
    if (!findDestInTree(&nameTree, name, &obj1)->isNull())
      found = gTrue;
    else
      obj1.free();
  }
  if (!found) return nullptr;

  LinkDest *dest = nullptr;
  if (obj1.isArray()) {
    dest = new LinkDest(obj1.getArray(), gTrue);
  } else if (obj1.isDict()) {
    if (obj1.dictLookup("D", &obj2)->isArray())
      dest = new LinkDest(obj2.getArray(), gTrue);
    else
      error(-1, "Bad named destination value");
    obj2.free();
  } else {
    error(-1, "Bad named destination value");
  }
  // LinkDest has taken its numbers and page reference out of the array by now, so the array can
  // go.
  obj1.free();
  return dest;
}
