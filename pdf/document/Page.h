// Pages of the page tree: the attributes a page inherits from the Pages
// nodes above it (boxes, rotation, resources), its contents and annotations,
// and its display through the content interpreter.
#ifndef PAGE_H
#define PAGE_H

#include "support/gtypes.h"
#include "syntax/Object.h"

class Dict;
class OutputDev;
class Links;
class Catalog;

class PageAttrs {
public:
  // The attributes of node dict, whose parent has attrs (null at the root);
  // node is the dict's object, when it has one.
  PageAttrs(PageAttrs *attrs, Dict *dict, Ref node = {-1, -1});
  ~PageAttrs();
  PageAttrs(const PageAttrs &) = delete;
  PageAttrs &operator=(const PageAttrs &) = delete;

  // The page box: the crop box when it is significant, else the media box.
  double getX1() { return limitToCropBox ? cropX1 : x1; }
  double getY1() { return limitToCropBox ? cropY1 : y1; }
  double getX2() { return limitToCropBox ? cropX2 : x2; }
  double getY2() { return limitToCropBox ? cropY2 : y2; }
  GBool isCropped() { return cropX2 > cropX1; }
  double getCropX1() { return cropX1; }
  double getCropY1() { return cropY1; }
  double getCropX2() { return cropX2; }
  double getCropY2() { return cropY2; }
  int getRotate() { return rotate; }
  // The resource dictionary (borrowed), fetched on first use.
  Dict *getResourceDict();
  // What a viewer shows: the crop box clipped to the media box (corners in
  // either order); the media box when there is no crop box or they do not
  // overlap.
  void getVisibleBox(double *bx1, double *by1, double *bx2, double *by2);

private:
  // Replaces the coordinates given as numbers in a four-element box array.
  static void readBox(Dict *dict, const char *key, double *box[4]);

  double x1, y1, x2, y2;
  double cropX1, cropY1, cropX2, cropY2;
  GBool limitToCropBox;
  int rotate;
  Object resources;      // a dictionary, a reference to one, or null
  GBool resourcesInNode; // resources refers to the node whose Resources they are
  Object resolved;       // what a reference in resources gave
};

class Page {
public:
  // Takes ownership of attrs.
  Page(int num, Dict *pageDict, PageAttrs *attrs);
  ~Page();
  Page(const Page &) = delete;
  Page &operator=(const Page &) = delete;

  GBool isOk() { return ok; }
  int getNum() { return num; }

  double getX1() { return attrs->getX1(); }
  double getY1() { return attrs->getY1(); }
  double getX2() { return attrs->getX2(); }
  double getY2() { return attrs->getY2(); }
  GBool isCropped() { return attrs->isCropped(); }
  double getCropX1() { return attrs->getCropX1(); }
  double getCropY1() { return attrs->getCropY1(); }
  double getCropX2() { return attrs->getCropX2(); }
  double getCropY2() { return attrs->getCropY2(); }
  double getWidth() { return getX2() - getX1(); }
  double getHeight() { return getY2() - getY1(); }
  int getRotate() { return attrs->getRotate(); }
  Dict *getResourceDict() { return attrs->getResourceDict(); }
  void getVisibleBox(double *bx1, double *by1, double *bx2, double *by2) {
    attrs->getVisibleBox(bx1, by1, bx2, by2);
  }

  // The Annots and Contents entries, resolved, into the caller's object.
  Object *getAnnots(Object *obj) { return annots.fetch(obj); }
  Object *getContents(Object *obj) { return contents.fetch(obj); }

  // Runs the page's contents through a content interpreter into out, at
  // dpi and with rotate added to the page's rotation; draws the links (may
  // be null) and the form fields' appearances.
  void display(OutputDev *out, int dpi, int rotate, Links *links, Catalog *catalog);

private:
  int num;
  PageAttrs *attrs;
  Object annots;
  Object contents;
  GBool ok;
};

#endif
