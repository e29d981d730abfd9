// Pages and their inherited attributes. The input is a page (or Pages node)
// dictionary from the page tree walk, with its parent's attributes.
#include "document/Page.h"

#include "support/Error.h"
#include "syntax/Object.h"
#include "syntax/Dict.h"
#include "syntax/Array.h"
#include "document/FormWidget.h"
#include "document/Link.h"
#include "document/XRef.h"

PageAttrs::PageAttrs(PageAttrs *attrs, Dict *dict, Ref node) {
  resourcesInNode = gFalse;
  if (attrs) {
    x1 = attrs->x1;
    y1 = attrs->y1;
    x2 = attrs->x2;
    y2 = attrs->y2;
    cropX1 = attrs->cropX1;
    cropY1 = attrs->cropY1;
    cropX2 = attrs->cropX2;
    cropY2 = attrs->cropY2;
    rotate = attrs->rotate;
    attrs->resources.copy(&resources);
    resourcesInNode = attrs->resourcesInNode;
  } else {
    x1 = 0;
    y1 = 0;
    x2 = 612;
    y2 = 792;
    cropX1 = cropY1 = cropX2 = cropY2 = 0;
    rotate = 0;
    resources.initNull();
  }

  double *mediaBox[4] = {&x1, &y1, &x2, &y2};
  readBox(dict, "MediaBox", mediaBox);
  double *cropBox[4] = {&cropX1, &cropY1, &cropX2, &cropY2};
  readBox(dict, "CropBox", cropBox);

  // The crop box replaces the media box only when it trims more than a
  // quarter of its own width or height; small margins are kept.
  limitToCropBox = gFalse;
  if (cropX2 > cropX1 && ((cropX1 - x1) + (x2 - cropX2) > 0.25 * (cropX2 - cropX1) ||
                          (cropY1 - y1) + (y2 - cropY2) > 0.25 * (cropY2 - cropY1))) {
    limitToCropBox = gTrue;
  }

  Object obj;
  dict->lookup("Rotate", &obj);
  if (obj.isInt()) rotate = obj.getInt();
  obj.free();
  // Modulo rather than repeated steps: an absurd Rotate must not loop for long.
  rotate %= 360;
  if (rotate < 0) rotate += 360;

  // Objects of object streams are kept by number and fetched again when a
  // page's contents are drawn: Pages nodes live as long as the document,
  // and the parsed streams they came from should not. Fetching them again
  // costs little while their stream stays parsed, and prints nothing.
  // (Resources stored directly in such a node are kept by the node's number.)
  dict->lookupNF("Resources", &obj);
  XRef *xref = dict->getXRef();
  Object res;
  obj.fetch(&res);
  if (res.isDict()) {
    resources.free();
    resourcesInNode = gFalse;
    if (obj.isRef() && xref && xref->isCompressed(obj.getRefNum())) {
      obj.copy(&resources);
    } else if (obj.isDict() && xref && xref->isCompressed(node.num)) {
      resources.initRef(node.num, node.gen, xref);
      resourcesInNode = gTrue;
    } else {
      res.copy(&resources);
    }
  }
  res.free();
  obj.free();
  resolved.initNull();
}

PageAttrs::~PageAttrs() {
  resources.free();
  resolved.free();
}

Dict *PageAttrs::getResourceDict() {
  if (resources.isRef()) {
    if (resolved.isNull()) {
      resources.fetch(&resolved);
      if (resourcesInNode) {
        Object node = resolved;
        if (node.isDict())
          node.dictLookup("Resources", &resolved);
        else
          resolved.initNull();
        node.free();
      }
    }
    return resolved.isDict() ? resolved.getDict() : (Dict *)NULL;
  }
  return resources.isDict() ? resources.getDict() : (Dict *)NULL;
}

void PageAttrs::getVisibleBox(double *bx1, double *by1, double *bx2, double *by2) {
  *bx1 = x1 < x2 ? x1 : x2;
  *bx2 = x1 < x2 ? x2 : x1;
  *by1 = y1 < y2 ? y1 : y2;
  *by2 = y1 < y2 ? y2 : y1;
  if (!isCropped()) return;
  double cx1 = cropX1, cx2 = cropX2;
  double cy1 = cropY1 < cropY2 ? cropY1 : cropY2, cy2 = cropY1 < cropY2 ? cropY2 : cropY1;
  if (cx1 < *bx1) cx1 = *bx1;
  if (cx2 > *bx2) cx2 = *bx2;
  if (cy1 < *by1) cy1 = *by1;
  if (cy2 > *by2) cy2 = *by2;
  if (cx1 < cx2 && cy1 < cy2) {
    *bx1 = cx1;
    *by1 = cy1;
    *bx2 = cx2;
    *by2 = cy2;
  }
}

void PageAttrs::readBox(Dict *dict, const char *key, double *box[4]) {
  Object obj;
  dict->lookup(key, &obj);
  if (obj.isArray() && obj.arrayGetLength() == 4) {
    for (int i = 0; i < 4; ++i) {
      Object elem;
      obj.arrayGet(i, &elem);
      if (elem.isNum()) *box[i] = elem.getNum();
      elem.free();
    }
  }
  obj.free();
}

Page::Page(int numA, Dict *pageDict, PageAttrs *attrsA) {
  ok = gTrue;
  num = numA;
  attrs = attrsA;

  pageDict->lookupNF("Annots", &annots);
  if (!(annots.isRef() || annots.isArray() || annots.isNull())) {
    error(-1, "Page annotations object (page %d) is wrong type (%s)", num, annots.getTypeName());
    annots.free();
    annots.initNull();
    contents.initNull();
    ok = gFalse;
    return;
  }

  pageDict->lookupNF("Contents", &contents);
  if (!(contents.isRef() || contents.isArray() || contents.isNull())) {
    error(-1, "Page contents object (page %d) is wrong type (%s)", num, contents.getTypeName());
    contents.free();
    contents.initNull();
    ok = gFalse;
  }
}

Page::~Page() {
  delete attrs;
  annots.free();
  contents.free();
}
