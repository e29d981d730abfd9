// Drawing a page: its contents, links and annotation appearances run through
// the content interpreter into an output device. Pages and widgets belong to
// the document; drawing them belongs here, above the interpreter.
#include "document/Catalog.h"
#include "document/FormWidget.h"
#include "document/Link.h"
#include "document/Page.h"
#include "content/Gfx.h"
#include "content/OutputDev.h"

void Page::display(OutputDev *out, int dpi, int rotate, Links *links, Catalog *catalog) {
  rotate += attrs->getRotate();
  rotate %= 360;
  if (rotate < 0) rotate += 360;

  Gfx *gfx = new Gfx(out, num, getResourceDict(), dpi, getX1(), getY1(), getX2(), getY2(),
                     isCropped(), getCropX1(), getCropY1(), getCropX2(), getCropY2(), rotate);
  if (catalog) gfx->setOptionalContent(catalog->getOptionalContent());
  double bx1, by1, bx2, by2;
  getVisibleBox(&bx1, &by1, &bx2, &by2);
  out->setVisibleBox(bx1, by1, bx2, by2);
  Object obj;
  contents.fetch(&obj);
  if (!obj.isNull()) gfx->display(&obj);
  obj.free();

  if (links) {
    for (int i = 0; i < links->getNumLinks(); ++i)
      out->drawLink(links->getLink(i), catalog);
    out->dump();
  }

  // Form fields show their values through their widgets' appearances, other
  // annotations their text through theirs.
  FormWidgets *widgets =
      new FormWidgets(annots.fetch(&obj), catalog ? catalog->getOptionalContent() : nullptr);
  obj.free();
  for (int i = 0; i < widgets->getNumWidgets(); ++i)
    widgets->getWidget(i)->draw(gfx);
  delete widgets;

  delete gfx;
}

void FormWidget::draw(Gfx *gfx) {
  if (value) {
    gfx->drawFieldValue(value, xMin, yMin, xMax, yMax);
    return;
  }
  Object obj;
  if (getAppearance(&obj)->isStream()) {
    if (fitted) {
      gfx->doAnnotForm(&obj, xMin, yMin, xMax, yMax);
    } else {
      gfx->doWidgetForm(&obj, xMin, yMin);
    }
  }
  obj.free();
}
