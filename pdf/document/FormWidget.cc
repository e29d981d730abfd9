// Form-field widgets: the widget annotations of a page's Annots array are read
// into their appearance reference and rectangle, then drawn through the page's
// content interpreter like a form XObject placed at the widget.
#include "document/FormWidget.h"

#include "syntax/Dict.h"
#include "support/gmem.h"

FormWidget::FormWidget(Dict *dict) {
  Object apObj, obj1;

  ok = gFalse;
  appearance.initNull();
  if (dict->lookup("AP", &apObj)->isDict()) {
    // A direct N is a dictionary of appearance states; only a reference to a
    // single appearance stream is drawn.
    if (apObj.dictLookupNF("N", &obj1)->isRef()) {
      appearance.free();
      obj1.copy(&appearance);
      ok = gTrue;
    }
    obj1.free();
  }
  apObj.free();

  xMin = yMin = xMax = yMax = 0;
  Object rectObj;
  if (dict->lookup("Rect", &rectObj)->isArray() && rectObj.arrayGetLength() == 4) {
    double *coords[4] = {&xMin, &yMin, &xMax, &yMax};
    for (int i = 0; i < 4; ++i) {
      // An element that is not a number reads as 0.
      *coords[i] = rectObj.arrayGet(i, &obj1)->isNum() ? obj1.getNum() : 0;
      obj1.free();
    }
  }
  rectObj.free();
}

FormWidget::~FormWidget() { appearance.free(); }

FormWidgets::FormWidgets(Object *annots) {
  widgets = nullptr;
  nWidgets = 0;
  if (!annots->isArray()) {
    return;
  }
  int size = 0;
  for (int i = 0; i < annots->arrayGetLength(); ++i) {
    Object annot, subtype;
    if (annots->arrayGet(i, &annot)->isDict() &&
        annot.dictLookup("Subtype", &subtype)->isName("Widget")) {
      FormWidget *widget = new FormWidget(annot.getDict());
      if (widget->isOk()) {
        if (nWidgets >= size) {
          size += 16;
          widgets = (FormWidget **)grealloc(widgets, gmulSize(size, (int)sizeof(FormWidget *)));
        }
        widgets[nWidgets++] = widget;
      } else {
        delete widget;
      }
    }
    subtype.free();
    annot.free();
  }
}

FormWidgets::~FormWidgets() {
  for (int i = 0; i < nWidgets; ++i) {
    delete widgets[i];
  }
  gfree(widgets);
}
