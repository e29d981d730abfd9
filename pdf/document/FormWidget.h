// The annotations of a page that show text: form-field widgets with the
// normal appearance stream that shows the field's value, other visible
// annotations (free text, stamps, shapes, ...) with their normal appearance,
// and text fields that have no appearance but a value. Each keeps the
// rectangle it is drawn at, after the page contents.
#ifndef FORMWIDGET_H
#define FORMWIDGET_H

#include "support/gtypes.h"
#include "syntax/Object.h"

class Dict;
class Gfx;
class GString;

class FormWidget {
public:
  // Parents of a field looked through for its inherited type and value.
  static const int maxFieldDepth = 32;

  // Reads one annotation dictionary: a widget (isWidget) or another kind.
  FormWidget(Dict *dict, GBool isWidget = gTrue);
  ~FormWidget();
  FormWidget(const FormWidget &) = delete;
  FormWidget &operator=(const FormWidget &) = delete;

  // Something to draw: a normal appearance given by reference, or a text
  // field's value.
  GBool isOk() { return ok; }

  // The appearance, resolved, into the caller's object.
  Object *getAppearance(Object *obj) { return appearance.fetch(obj); }
  // The value of a text field without appearance (null otherwise); borrowed.
  GString *getValue() { return value; }

  double getXMin() { return xMin; }
  double getYMin() { return yMin; }
  double getXMax() { return xMax; }
  double getYMax() { return yMax; }

  // Draws the appearance: a widget's with its origin at the first corner of
  // the Rect, another annotation's with its transformed box fitted to the
  // Rect; or the value, in the Rect.
  void draw(Gfx *gfx);

private:
  void readAppearance(Dict *dict, GBool useState);
  void readValue(Dict *dict);

  Object appearance;
  GString *value;
  GBool fitted; // the appearance's box is fitted to the Rect
  double xMin, yMin, xMax, yMax;
  GBool ok;
};

class OptionalContent;

class FormWidgets {
public:
  // Collects the annotations to draw from a page's resolved Annots object,
  // in their order, leaving out those in a layer that oc hides.
  FormWidgets(Object *annots, OptionalContent *oc = nullptr);
  ~FormWidgets();
  FormWidgets(const FormWidgets &) = delete;
  FormWidgets &operator=(const FormWidgets &) = delete;

  int getNumWidgets() { return nWidgets; }
  FormWidget *getWidget(int i) { return widgets[i]; }

private:
  FormWidget **widgets;
  int nWidgets;
};

#endif
