// The interpreter's handlers for what a page draws besides paths and text:
// named XObjects, inline images, form-field appearances, and the operators
// that are accepted without effect (Type 3 metrics, compatibility sections,
// marked content). Their operands come from the main loop in Gfx.cc.
#include "Error.h"
#include "Object.h"
#include "Dict.h"
#include "Stream.h"
#include "Parser.h"
#include "GfxState.h"
#include "OutputDev.h"
#include "Gfx.h"

//------------------------------------------------------------------------
// XObjects and forms
//------------------------------------------------------------------------

// XObjects are not drawn yet: images carry no text, and forms are skipped.
void Gfx::opXObject(Object[], int) {}

void Gfx::doImage(Stream *, GBool) {}

void Gfx::doForm(Object *) {}

void Gfx::doWidgetForm(Object *, double, double) {}

void Gfx::doForm1(Object *, Dict *, Object *, Object *) {}

//------------------------------------------------------------------------
// inline images
//------------------------------------------------------------------------

void Gfx::opBeginImage(Object[], int) {
  Stream *str = buildImageStream();
  if (!str) return;
  doImage(str, gTrue);

  // Skip whatever the device left of the data, up to the EI marker.
  BaseStream *base = str->getBaseStream();
  int c1 = base->getChar(), c2 = base->getChar();
  while (!(c1 == 'E' && c2 == 'I') && c2 != EOF) {
    c1 = c2;
    c2 = base->getChar();
  }
  delete str;
}

Stream *Gfx::buildImageStream() {
  Object dict, obj;

  dict.initDict();
  parser->getObj(&obj);
  while (!obj.isCmd("ID") && !obj.isEOF()) {
    if (!obj.isName()) {
      error(getPos(), "Inline image dictionary key must be a name object");
      obj.free();
      parser->getObj(&obj); // its would-be value
      if (obj.isEOF()) break;
      obj.free();
    } else {
      char *key = copyString(obj.getName());
      obj.free();
      parser->getObj(&obj);
      if (obj.isEOF() || obj.isError()) {
        gfree(key);
        break;
      }
      dict.dictAdd(key, &obj);
    }
    parser->getObj(&obj);
  }
  if (obj.isEOF()) error(getPos(), "End of file in inline image");
  obj.free();

  Stream *base = parser->getStream();
  if (!base) {
    dict.free();
    return nullptr;
  }
  Stream *str = new EmbedStream(base, &dict);
  return str->addFilters(&dict);
}

void Gfx::opImageData(Object[], int) { error(getPos(), "Internal: got 'ID' operator"); }

void Gfx::opEndImage(Object[], int) { error(getPos(), "Internal: got 'EI' operator"); }

//------------------------------------------------------------------------
// operators accepted without effect
//------------------------------------------------------------------------

void Gfx::opSetCharWidth(Object[], int) {
  error(getPos(), "Encountered 'd0' operator in content stream");
}

void Gfx::opSetCacheDevice(Object[], int) {
  error(getPos(), "Encountered 'd1' operator in content stream");
}

void Gfx::opBeginIgnoreUndef(Object[], int) { ++ignoreUndef; }

void Gfx::opEndIgnoreUndef(Object[], int) {
  if (ignoreUndef > 0) --ignoreUndef;
}

void Gfx::opBeginMarkedContent(Object[], int) {}

void Gfx::opEndMarkedContent(Object[], int) {}

void Gfx::opMarkPoint(Object[], int) {}
