// Annotations that show text: the widgets and other annotations of a page's
// Annots array are read into their appearance reference and rectangle (or,
// for a text field without appearance, its value), then drawn through the
// page's content interpreter like a form XObject placed at the annotation.
#include "document/FormWidget.h"

#include "document/OptionalContent.h"
#include "syntax/Dict.h"
#include "support/GString.h"
#include "support/gmem.h"

// Annotation flags under which a viewer shows nothing.
static const int annotFlagHidden = 1 << 1;
static const int annotFlagNoView = 1 << 5;

FormWidget::FormWidget(Dict *dict, GBool isWidget) {
  Object obj1;

  ok = gFalse;
  value = nullptr;
  fitted = !isWidget;
  appearance.initNull();
  int flags = dict->lookup("F", &obj1)->isInt() ? obj1.getInt() : 0;
  obj1.free();
  if (flags & (annotFlagHidden | annotFlagNoView)) {
    return;
  }
  readAppearance(dict, !isWidget);
  if (!ok && isWidget) {
    readValue(dict);
  }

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

// A reference in N is the appearance. A dictionary in N holds appearance
// states: with useState, the one AS names is drawn; widgets (check boxes,
// radio buttons) draw none of them.
void FormWidget::readAppearance(Dict *dict, GBool useState) {
  Object apObj, obj1, states, as;
  if (dict->lookup("AP", &apObj)->isDict()) {
    if (apObj.dictLookupNF("N", &obj1)->isRef()) {
      if (useState && obj1.fetch(&states)->isDict()) {
        obj1.free();
        obj1.initNull();
      } else {
        states.free();
        states.initNull();
      }
    } else if (useState && obj1.isDict()) {
      obj1.copy(&states);
      obj1.free();
      obj1.initNull();
    }
    if (states.isDict()) {
      if (dict->lookup("AS", &as)->isName()) {
        states.dictLookupNF(as.getName(), &obj1);
      }
      as.free();
    }
    if (obj1.isRef()) {
      appearance.free();
      obj1.copy(&appearance);
      ok = gTrue;
    }
    obj1.free();
    states.free();
  }
  apObj.free();
}

// A text field's value (FT and V are inherited from its parents), for the
// fields whose writer left the appearance to the viewer.
void FormWidget::readValue(Dict *dict) {
  Object node, parent, obj1;
  GBool isText = gFalse, typeFound = gFalse;
  Dict *d = dict;
  for (int depth = 0; d && depth < maxFieldDepth; ++depth) {
    if (!typeFound && !d->lookup("FT", &obj1)->isNull()) {
      typeFound = gTrue;
      isText = obj1.isName("Tx");
    }
    obj1.free();
    if (!value && d->lookup("V", &obj1)->isString()) {
      value = obj1.getString()->copy();
    }
    obj1.free();
    if (typeFound && value) {
      break;
    }
    d->lookup("Parent", &parent);
    node.free();
    node = parent; // moved
    d = node.isDict() ? node.getDict() : nullptr;
  }
  node.free();
  if (!isText || !value || value->getLength() == 0) {
    delete value;
    value = nullptr;
    return;
  }
  ok = gTrue;
}

FormWidget::~FormWidget() {
  appearance.free();
  delete value;
}

static GBool inHiddenLayer(Dict *annot, OptionalContent *oc) {
  Object obj;
  GBool hidden = oc->isHidden(annot->lookupNF("OC", &obj));
  obj.free();
  return hidden;
}

FormWidgets::FormWidgets(Object *annots, OptionalContent *oc) {
  widgets = nullptr;
  nWidgets = 0;
  if (!annots->isArray()) {
    return;
  }
  int size = 0;
  for (int i = 0; i < annots->arrayGetLength(); ++i) {
    Object annot, subtype;
    // Pop-up notes show only when opened.
    if (annots->arrayGet(i, &annot)->isDict() && annot.dictLookup("Subtype", &subtype)->isName() &&
        !subtype.isName("Popup") && !(oc && inHiddenLayer(annot.getDict(), oc))) {
      FormWidget *widget = new FormWidget(annot.getDict(), subtype.isName("Widget"));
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
