// Optional content: the default configuration's group states, and the
// visibility of membership dictionaries (PDF 1.7 8.11.2 and 8.11.4).
#include "document/OptionalContent.h"

#include <algorithm>

// Reduces the default configuration to a base state plus a sorted list of the groups that depart
// from it, which the later queries only read. A query tells a group from a membership dictionary
// by the dictionary's type. A membership dictionary is settled by its expression, evaluated
// recursively, or else by counting its groups that are on; either way single groups are looked up
// in the list.
const int OptionalContent::maxExpressionDepth;
const int OptionalContent::maxExpressionTerms;

// The sort and the binary search must share this order, or lookups would miss listed groups.
static inline bool refLess(const Ref &a, const Ref &b) {
  return a.num < b.num || (a.num == b.num && a.gen < b.gen);
}

OptionalContent::OptionalContent(Object *ocProperties) {
  baseOn = gTrue;
  if (!ocProperties->isDict()) {
    return;
  }
  Object config, obj;
  if (ocProperties->dictLookup("D", &config)->isDict()) {
    if (config.dictLookup("BaseState", &obj)->isName("OFF")) {
      baseOn = gFalse;
    }
    obj.free();
    // Only the list opposite to the base state can change a group, so the other is not read.
    if (config.dictLookup(baseOn ? "OFF" : "ON", &obj)->isArray()) {
      for (int i = 0; i < obj.arrayGetLength(); ++i) {
        Object group;
        // Fetched without resolving, since the reference is what identifies a group.
        if (obj.arrayGetNF(i, &group)->isRef()) {
          flipped.push_back(group.getRef());
        }
        group.free();
      }
    }
    obj.free();
  }
  config.free();
  std::sort(flipped.begin(), flipped.end(), refLess);
}

GBool OptionalContent::groupOn(Ref ref) {
  GBool listed = std::binary_search(flipped.begin(), flipped.end(), ref, refLess);
  return listed ? !baseOn : baseOn;
}

GBool OptionalContent::isHidden(Object *oc) {
  if (baseOn && flipped.empty()) {
    return gFalse;
  }
  GBool on = gTrue;
  if (oc->isRef()) {
    Object obj;
    if (oc->fetch(&obj)->isDict("OCMD")) {
      on = membershipOn(&obj);
    } else if (obj.isDict()) {
      on = groupOn(oc->getRef());
    }
    obj.free();
  } else if (oc->isDict("OCMD")) {
    on = membershipOn(oc);
  }
  return !on;
}

GBool OptionalContent::membershipOn(Object *dict) {
  Object obj;
  if (dict->dictLookup("VE", &obj)->isArray()) {
    int budget = maxExpressionTerms;
    GBool on = expressionOn(&obj, 0, &budget);
    obj.free();
    return on;
  }
  obj.free();
  int groups = 0, on = 0;
  dict->dictLookupNF("OCGs", &obj);
  if (obj.isRef()) {
    groups = 1;
    on = groupOn(obj.getRef()) ? 1 : 0;
  } else if (obj.isArray()) {
    for (int i = 0; i < obj.arrayGetLength(); ++i) {
      Object group;
      if (obj.arrayGetNF(i, &group)->isRef()) {
        ++groups;
        on += groupOn(group.getRef()) ? 1 : 0;
      }
      group.free();
    }
  }
  obj.free();
  // Must precede the policies: with no groups, AnyOff would test 0 < 0 and hide the content.
  if (groups == 0) {
    return gTrue;
  }
  GBool result = on > 0; // AnyOn, the default
  // With 2 of 3 groups on, AnyOn and AnyOff show the content, AllOn and AllOff hide it.
  if (dict->dictLookup("P", &obj)->isName("AllOn")) {
    result = on == groups;
  } else if (obj.isName("AnyOff")) {
    result = on < groups;
  } else if (obj.isName("AllOff")) {
    result = on == 0;
  }
  obj.free();
  return result;
}

// An operand is a group (by reference) or an expression, direct or not.
GBool OptionalContent::expressionOn(Object *expr, int depth, int *budget) {
  // The budget is shared by the whole recursion, so it bounds wide expressions as the depth bounds
  // nested or self-referencing ones.
  if (depth >= maxExpressionDepth || --*budget < 0 || !expr->isArray() ||
      expr->arrayGetLength() < 2) {
    return gTrue;
  }
  Object op;
  expr->arrayGet(0, &op);
  int kind = op.isName("And") ? 0 : op.isName("Or") ? 1 : op.isName("Not") ? 2 : -1;
  op.free();
  if (kind < 0) {
    return gTrue;
  }
  // Not reads one operand, so all ends up as that operand's state and !all negates it.
  int n = kind == 2 ? 2 : expr->arrayGetLength();
  GBool all = gTrue, any = gFalse;
  for (int i = 1; i < n; ++i) {
    Object nf, obj;
    GBool on;
    expr->arrayGetNF(i, &nf);
    if (nf.isRef() && !nf.fetch(&obj)->isArray()) {
      on = groupOn(nf.getRef());
    } else {
      on = expressionOn(nf.isRef() ? &obj : &nf, depth + 1, budget);
    }
    obj.free();
    nf.free();
    all = all && on;
    any = any || on;
  }
  return kind == 0 ? all : kind == 1 ? any : !all;
}
