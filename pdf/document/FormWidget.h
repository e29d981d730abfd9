// Form-field widgets of a page: the widget annotations of its Annots array,
// each with the normal appearance stream that shows the field's value and the
// rectangle it is drawn at, after the page contents.
#ifndef FORMWIDGET_H
#define FORMWIDGET_H

#include "support/gtypes.h"
#include "syntax/Object.h"

class Dict;
class Gfx;

class FormWidget {
public:
  // Reads one widget annotation dictionary.
  FormWidget(Dict *dict);
  ~FormWidget();
  FormWidget(const FormWidget &) = delete;
  FormWidget &operator=(const FormWidget &) = delete;

  // A normal appearance given by reference.
  GBool isOk() { return ok; }

  // The appearance, resolved, into the caller's object.
  Object *getAppearance(Object *obj) { return appearance.fetch(obj); }

  double getXMin() { return xMin; }
  double getYMin() { return yMin; }
  double getXMax() { return xMax; }
  double getYMax() { return yMax; }

  // Draws the appearance with its origin at the first corner of the Rect.
  void draw(Gfx *gfx);

private:
  Object appearance;
  double xMin, yMin, xMax, yMax;
  GBool ok;
};

class FormWidgets {
public:
  // Collects the widgets of a page from its resolved Annots object.
  FormWidgets(Object *annots);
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
