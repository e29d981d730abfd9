// Content operators for what a page draws besides paths and text: named
// XObjects (images and forms), inline images, form-field appearances, marked
// content (whose ActualText replaces the glyphs it marks), and the operators
// that are accepted without effect (Type 3 metrics, compatibility sections).
// Forms run their own content through this same interpreter with their
// resources pushed in front of the page's.
#include "content/Gfx.h"
#include "document/OptionalContent.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include "syntax/Dict.h"
#include "support/Error.h"
#include "content/GfxState.h"
#include "syntax/Object.h"
#include "content/OutputDev.h"
#include "syntax/Lexer.h"
#include "syntax/Parser.h"
#include "stream/Stream.h"
#include "support/gmem.h"
#include "support/GString.h"

// Element i of an array read as a number; missing or non-numeric elements
// read as 0.
static double arrayNum(Object *arr, int i) {
  double x = 0;
  if (i < arr->arrayGetLength()) {
    Object obj;
    if (arr->arrayGet(i, &obj)->isNum()) {
      x = obj.getNum();
    }
    obj.free();
  }
  return x;
}

// An image key under its full name, or its inline-image abbreviation.
static Object *lookupImageKey(Dict *dict, const char *key, const char *abbrev, Object *obj) {
  if (dict->lookup(key, obj)->isNull()) {
    obj->free();
    dict->lookup(abbrev, obj);
  }
  return obj;
}

//------------------------------------------------------------------------
// XObjects
//------------------------------------------------------------------------

void Gfx::opXObject(Object args[], int /*numArgs*/) {
  Object obj1, obj2;
  Ref ref;

  if (!lookupXObject(args[0].getName(), &obj1, &ref)) {
    return;
  }
  if (!obj1.isStream()) {
    error(getPos(), "XObject '%s' is wrong type", args[0].getName());
    obj1.free();
    return;
  }
  lookupCached(obj1.streamGetDict(), "Subtype", &obj2);
  if (obj2.isName("Image")) {
    doImage(obj1.getStream(), gFalse);
  } else if (obj2.isName("Form")) {
    doForm(&obj1, ref);
  } else if (obj2.isName()) {
    error(getPos(), "Unknown XObject subtype '%s'", obj2.getName());
  } else {
    error(getPos(), "XObject subtype is missing or wrong type");
  }
  obj2.free();
  obj1.free();
}

// Draws an image XObject or inline image; a missing or ill-typed parameter
// draws nothing (an inline image's data is still skipped by the caller).
void Gfx::doImage(Stream *str, GBool inlineImg) {
  Dict *dict = str->getDict();
  Object obj1, obj2;
  GBool ok = dict != nullptr;
  int width = 0, height = 0, bits = 0;
  GBool mask = gFalse;

  if (ok) {
    ok = lookupImageKey(dict, "Width", "W", &obj1)->isInt();
    width = ok ? obj1.getInt() : 0;
    obj1.free();
  }
  if (ok) {
    ok = lookupImageKey(dict, "Height", "H", &obj1)->isInt();
    height = ok ? obj1.getInt() : 0;
    obj1.free();
  }
  if (ok) {
    lookupImageKey(dict, "ImageMask", "IM", &obj1);
    if (obj1.isBool()) {
      mask = obj1.getBool();
    } else if (!obj1.isNull()) {
      ok = gFalse;
    }
    obj1.free();
  }
  if (ok) {
    ok = lookupImageKey(dict, "BitsPerComponent", "BPC", &obj1)->isInt();
    bits = ok ? obj1.getInt() : 0;
    obj1.free();
  }

  if (ok && mask) {
    GBool invert = gFalse;
    ok = bits == 1;
    if (ok) {
      lookupImageKey(dict, "Decode", "D", &obj1);
      if (obj1.isArray()) {
        if (obj1.arrayGetLength() > 0) {
          invert = obj1.arrayGet(0, &obj2)->isInt() && obj2.getInt() == 1;
          obj2.free();
        }
      } else if (!obj1.isNull()) {
        ok = gFalse;
      }
      obj1.free();
    }
    if (ok) {
      out->drawImageMask(state, str, width, height, invert, inlineImg);
    }
  } else if (ok) {
    lookupImageKey(dict, "ColorSpace", "CS", &obj1);
    if (obj1.isName()) {
      lookupColorSpace(obj1.getName(), &obj2);
      if (!obj2.isNull()) {
        obj1.free();
        obj1 = obj2;
      } else {
        obj2.free();
      }
    }
    GfxColorSpace *colorSpace = new GfxColorSpace(&obj1);
    obj1.free();
    if (!colorSpace->isOk()) {
      colorSpace->release();
      ok = gFalse;
    } else {
      lookupImageKey(dict, "Decode", "D", &obj1);
      GfxImageColorMap *colorMap = new GfxImageColorMap(bits, &obj1, colorSpace);
      obj1.free();
      if (colorMap->isOk()) {
        out->drawImage(state, str, width, height, colorMap, inlineImg);
      } else {
        ok = gFalse;
      }
      delete colorMap;
    }
  }

  if (!ok) {
    error(getPos(), "Bad image parameters");
  }
}

void Gfx::doForm(Object *str, Ref ref) {
  Dict *dict = str->streamGetDict();
  Object matrix, bbox, obj1;

  // Both entries are optional: FormType defaults to 1, Matrix to the identity.
  if (!lookupCached(dict, "FormType", &obj1)->isNull() && !(obj1.isInt() && obj1.getInt() == 1)) {
    error(getPos(), "Unknown form type");
  }
  obj1.free();
  if (lookupCached(dict, "Matrix", &matrix)->isNull()) {
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    matrix.initArray();
    for (int i = 0; i < 6; ++i) {
      obj1.initReal(identity[i]);
      matrix.arrayAdd(&obj1);
    }
  } else if (!matrix.isArray()) {
    matrix.free();
    error(getPos(), "Bad form matrix");
    return;
  }
  if (!lookupCached(dict, "BBox", &bbox)->isArray()) {
    bbox.free();
    matrix.free();
    error(getPos(), "Bad form bounding box");
    return;
  }
  doForm1(str, ref, dict, &matrix, &bbox);
  bbox.free();
  matrix.free();
}

void Gfx::doWidgetForm(Object *str, double x, double y) {
  Dict *dict = str->streamGetDict();
  Object bbox;

  if (!dict->lookup("BBox", &bbox)->isArray()) {
    bbox.free();
    error(getPos(), "Bad form bounding box");
    return;
  }
  const double m[6] = {1, 0, 0, 1, x, y};
  doFormAt(str, dict, m, &bbox);
  bbox.free();
}

// An appearance stream drawn with matrix m (widgets and annotations have no
// reference to find a cycle by: they count by depth only).
void Gfx::doFormAt(Object *str, Dict *dict, const double m[6], Object *bbox) {
  Object matrix, obj1;
  matrix.initArray();
  for (int i = 0; i < 6; ++i) {
    obj1.initReal(m[i]);
    matrix.arrayAdd(&obj1);
  }
  Ref none = {-1, -1};
  doForm1(str, none, dict, &matrix, bbox);
  matrix.free();
}

static void decodeTextString(GString *s, std::vector<Unicode> &out, size_t max);

// The appearance's box, transformed by its Matrix, is scaled and moved onto
// the annotation's rectangle.
void Gfx::doAnnotForm(Object *str, double x1, double y1, double x2, double y2) {
  Dict *dict = str->streamGetDict();
  Object matrix, bbox;

  if (!dict->lookup("BBox", &bbox)->isArray()) {
    bbox.free();
    error(getPos(), "Bad form bounding box");
    return;
  }
  double m[6] = {1, 0, 0, 1, 0, 0};
  if (dict->lookup("Matrix", &matrix)->isArray()) {
    for (int i = 0; i < 6; ++i) {
      m[i] = arrayNum(&matrix, i);
    }
  }
  matrix.free();
  double bxMin = HUGE_VAL, byMin = HUGE_VAL, bxMax = -HUGE_VAL, byMax = -HUGE_VAL;
  for (int i = 0; i < 4; ++i) {
    double bx = arrayNum(&bbox, i & 1 ? 2 : 0), by = arrayNum(&bbox, i & 2 ? 3 : 1);
    double tx = m[0] * bx + m[2] * by + m[4], ty = m[1] * bx + m[3] * by + m[5];
    bxMin = std::min(bxMin, tx);
    bxMax = std::max(bxMax, tx);
    byMin = std::min(byMin, ty);
    byMax = std::max(byMax, ty);
  }
  double rxMin = std::min(x1, x2), ryMin = std::min(y1, y2);
  double sx = bxMax > bxMin ? (std::max(x1, x2) - rxMin) / (bxMax - bxMin) : 1;
  double sy = byMax > byMin ? (std::max(y1, y2) - ryMin) / (byMax - byMin) : 1;
  if (!std::isfinite(sx) || !std::isfinite(sy) || sx == 0 || sy == 0) {
    sx = sy = 1;
  }
  const double a[6] = {sx, 0, 0, sy, rxMin - sx * bxMin, ryMin - sy * byMin};
  const double fm[6] = {m[0] * a[0], m[1] * a[3],        m[2] * a[0],
                        m[3] * a[3], m[4] * a[0] + a[4], m[5] * a[3] + a[5]};
  doFormAt(str, dict, fm, &bbox);
  bbox.free();
}

// The value stands in the field as the replacement text of one blank glyph
// as wide as the field, at a size the field's height allows.
void Gfx::drawFieldValue(GString *value, double x1, double y1, double x2, double y2) {
  std::vector<Unicode> u;
  decodeTextString(value, u, maxActualTextChars);
  if (u.empty() || workSpent || hiddenDepth > 0) {
    return;
  }
  double xMin = std::min(x1, x2), yMin = std::min(y1, y2);
  double w = std::max(x1, x2) - xMin, h = std::max(y1, y2) - yMin;
  double size = h > 0 && h < 15 ? 0.8 * h : 12;
  out->saveState(state);
  GfxState *outerState = state;
  state = outerState->copy();
  state->setFont(nullptr, size);
  state->setTextMat(1, 0, 0, 1, 0, 0);
  state->setCharSpace(0);
  state->setRise(0);
  state->textMoveTo(xMin + 2, yMin + 0.5 * (h - size) + 0.25 * size);
  out->beginActualText(state, u.data(), (int)u.size());
  out->beginString(state, value);
  out->drawChar(state, state->getCurX(), state->getCurY(), std::max(w - 4, size), 0, ' ');
  out->endString(state);
  out->endActualText(state);
  delete state;
  state = outerState;
  out->restoreState(state);
}

void Gfx::doForm1(Object *str, Ref ref, Dict *resDict, Object *matrix, Object *bbox) {
  // Refused draws count as draws: forms that fan out at the nesting limit
  // would otherwise be refused without bound.
  if (workSpent) return;
  if (++formDraws > maxPageFormDraws) {
    spendWork("form draws", maxPageFormDraws);
    return;
  }
  // A form in a hidden layer, or drawn inside one, shows nothing.
  if (hiddenDepth > 0) return;
  if (optContent) {
    Object oc;
    resDict->lookupNF("OC", &oc);
    GBool hidden = optContent->isHidden(&oc);
    oc.free();
    if (hidden) return;
  }
  // A form already running draws itself through others (widget appearances
  // have no reference and count by depth only).
  for (int i = 0; ref.num >= 0 && i < formDepth; ++i) {
    if (formStack[i].num == ref.num && formStack[i].gen == ref.gen) {
      if (!cycleReported) {
        error(getPos(), "Form %d %d R draws itself; such draws are skipped on this page", ref.num,
              ref.gen);
        cycleReported = gTrue;
      }
      return;
    }
  }
  if (formDepth >= maxFormDepth) {
    error(getPos(), "Forms nested more than %d deep; form not drawn", maxFormDepth);
    return;
  }
  formStack[formDepth++] = ref;

  // The form's resources hide the enclosing ones while it runs.
  res = new GfxResources(res);
  forgetFontHit();
  Object obj1;
  if (lookupCached(resDict, "Resources", &obj1)->isDict()) {
    initResources(res, obj1.getDict());
  }
  obj1.free();

  // The form runs on a state stack of its own, over a copy of the current
  // state: its Q operators cannot reach the states below, and whatever it
  // leaves saved goes when it ends. Otherwise a state below could keep a font
  // of the form's resources, which are freed with the form.
  out->saveState(state);
  GfxState *outerState = state;
  int outerSaveDepth = saveDepth, outerLostSaves = lostSaves;
  state = outerState->copy();
  Parser *oldParser = parser;
  int outerMarkedBase = markedBase;
  markedBase = markedDepth;

  double m[6];
  for (int i = 0; i < 6; ++i) {
    m[i] = arrayNum(matrix, i);
  }
  state->concatCTM(m[0], m[1], m[2], m[3], m[4], m[5]);
  out->updateCTM(state, m[0], m[1], m[2], m[3], m[4], m[5]);

  double b[4];
  for (int i = 0; i < 4; ++i) {
    b[i] = arrayNum(bbox, i);
  }
  state->moveTo(b[0], b[1]);
  state->lineTo(b[2], b[1]);
  state->lineTo(b[2], b[3]);
  state->lineTo(b[0], b[3]);
  state->closePath();
  out->clip(state);
  state->clearPath();

  display(str);

  parser = oldParser;
  markedBase = outerMarkedBase;
  while (state->hasSaves()) {
    state = state->restore();
    out->restoreState(state);
  }
  delete state;
  state = outerState;
  saveDepth = outerSaveDepth;
  lostSaves = outerLostSaves;
  out->restoreState(state);
  // The device may have heard of a font of the form's last.
  fontChanged = gTrue;

  GfxResources *next = res->next;
  delete res;
  res = next;
  forgetFontHit();
  --formDepth;
}

//------------------------------------------------------------------------
// inline images
//------------------------------------------------------------------------

void Gfx::opBeginImage(Object /*args*/[], int /*numArgs*/) {
  Lexer *lexer = parser->getLexer();
  EmbedStream *embed = nullptr;
  Stream *str = buildImageStream(&embed);
  long long dataStart = lexer->getStreamPos();
  doImage(str, gTrue);

  // Skip what the device left of the data, up to and including EI; read
  // below any filters so that encoded data is skipped byte by byte.
  Stream *base = str->getBaseStream();
  int c1 = base->getChar();
  int c2 = base->getChar();
  while (!(c1 == 'E' && c2 == 'I') && c2 != EOF) {
    c1 = c2;
    c2 = base->getChar();
  }

  // Data that ran into the end of the content passed an EI that ended it:
  // the image claimed more than it holds, and the content goes on there.
  // (Read again from the start of the stream: counted as work again.)
  long long eiEnd = embed->getEIEnd();
  lexer->addStreamBytes(embed->getBytesRead());
  if (embed->atEnd() && eiEnd >= 0 && eiEnd < embed->getBytesRead() && contentBytesLeft > 0) {
    lexer->rewindStream(dataStart + eiEnd);
    error(getPos(), "Inline image data is shorter than its dictionary claims; resuming after EI");
  }
  delete str;
}

// Returns the image's stream (the data with the dictionary's filters on it);
// *embed is the unfiltered data below them.
Stream *Gfx::buildImageStream(EmbedStream **embed) {
  Object dict, obj;

  dict.initDict();
  parser->getObj(&obj);
  while (!obj.isCmd("ID") && !obj.isEOF()) {
    if (!obj.isName()) {
      error(getPos(), "Inline image dictionary key must be a name object");
      obj.free();
      // Skip the would-be value too, but never the data marker or the end.
      parser->getObj(&obj);
      if (obj.isCmd("ID") || obj.isEOF()) {
        break;
      }
      obj.free();
    } else {
      char *key = copyString(obj.getName());
      obj.free();
      parser->getObj(&obj);
      if (obj.isEOF() || obj.isError() || obj.isCmd("ID")) {
        gfree(key);
        break;
      }
      dict.dictAdd(key, &obj);
    }
    parser->getObj(&obj);
  }
  if (obj.isEOF()) {
    error(getPos(), "End of file in inline image");
  }
  obj.free();

  // When the content ended, the dictionary read so far still describes an
  // image, whose data is empty.
  *embed = new EmbedStream(parser->getStream(), &dict, contentBytesLeft);
  return (*embed)->addFilters(&dict);
}

void Gfx::opImageData(Object /*args*/[], int /*numArgs*/) {
  error(getPos(), "Internal: got 'ID' operator");
}

void Gfx::opEndImage(Object /*args*/[], int /*numArgs*/) {
  error(getPos(), "Internal: got 'EI' operator");
}

//------------------------------------------------------------------------
// operators without effect
//------------------------------------------------------------------------

// Type 3 glyph procedures are never run, so these only appear where they do
// not belong.
void Gfx::opSetCharWidth(Object /*args*/[], int /*numArgs*/) {
  error(getPos(), "Encountered 'd0' operator in content stream");
}

void Gfx::opSetCacheDevice(Object /*args*/[], int /*numArgs*/) {
  error(getPos(), "Encountered 'd1' operator in content stream");
}

void Gfx::opBeginIgnoreUndef(Object /*args*/[], int /*numArgs*/) { ++ignoreUndef; }

void Gfx::opEndIgnoreUndef(Object /*args*/[], int /*numArgs*/) {
  if (ignoreUndef > 0) {
    --ignoreUndef;
  }
}

//------------------------------------------------------------------------
// marked content
//------------------------------------------------------------------------

// A text string's characters: UTF-16BE or UTF-8 after their byte-order
// marks, else PDFDocEncoding, read here only where it agrees with Latin-1
// (its other bytes read as spaces). At most max characters are kept.
static void decodeTextString(GString *s, std::vector<Unicode> &out, size_t max) {
  const Guchar *p = (const Guchar *)s->getCString();
  size_t n = (size_t)s->getLength();
  if (n >= 2 && p[0] == 0xfe && p[1] == 0xff) {
    for (size_t i = 2; i + 1 < n && out.size() < max; i += 2) {
      Unicode u = (Unicode)(p[i] << 8 | p[i + 1]);
      if (u >= 0xd800 && u < 0xdc00 && i + 3 < n) {
        Unicode lo = (Unicode)(p[i + 2] << 8 | p[i + 3]);
        if (lo >= 0xdc00 && lo < 0xe000) {
          u = 0x10000 + ((u - 0xd800) << 10) + (lo - 0xdc00);
          i += 2;
        }
      }
      out.push_back(u);
    }
    return;
  }
  if (n >= 3 && p[0] == 0xef && p[1] == 0xbb && p[2] == 0xbf) {
    for (size_t i = 3; i < n && out.size() < max;) {
      Guchar c = p[i];
      int len = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
      Unicode u = len == 1 ? c : len == 2 ? c & 0x1f : len == 3 ? c & 0x0f : c & 0x07;
      size_t j = 1;
      for (; len > 1 && (int)j < len && i + j < n && (p[i + j] & 0xc0) == 0x80; ++j) {
        u = u << 6 | (p[i + j] & 0x3f);
      }
      if (len == 0 || (int)j < len || u > 0x10ffff) {
        u = 0xfffd; // a broken sequence is one replacement character
      }
      out.push_back(u);
      i += j;
    }
    return;
  }
  for (size_t i = 0; i < n && out.size() < max; ++i) {
    Guchar c = p[i];
    out.push_back((c >= 0x20 && c < 0x7f) || (c > 0xa0 && c != 0xad) ? c : ' ');
  }
}

// A BDC's property list: given directly, or named in the resources'
// Properties (as the entry is there when not resolved).
static void lookupProperties(GfxResources *res, Object *arg, Object *props, GBool resolve) {
  if (!arg->isName()) {
    arg->copy(props);
    return;
  }
  for (GfxResources *r = res; r; r = r->next) {
    if (r->propertiesDict.isDict()) {
      Object *found = resolve ? r->propertiesDict.dictLookup(arg->getName(), props)
                              : r->propertiesDict.dictLookupNF(arg->getName(), props);
      if (!found->isNull()) return;
      props->free();
    }
  }
  props->initNull();
}

// Only the outermost ActualText counts: it replaces all the glyphs inside,
// those of nested sections included.
void Gfx::opBeginMarkedContent(Object args[], int numArgs) {
  ++markedDepth;
  if (numArgs < 2 || hiddenDepth > 0) {
    return;
  }
  if (markedDepth > maxMarkedDepth) {
    if (markedDepth == maxMarkedDepth + 1) {
      error(getPos(), "Marked content nested more than %d deep; its properties are not read",
            maxMarkedDepth);
    }
    return;
  }
  Object props, text;
  if (args[0].isName("OC")) {
    lookupProperties(res, &args[1], &props, gFalse);
    if (optContent && optContent->isHidden(&props)) {
      hiddenDepth = markedDepth;
    }
    props.free();
    return;
  }
  if (actualTextDepth > 0) {
    return;
  }
  lookupProperties(res, &args[1], &props, gTrue);
  if (props.isDict() && props.dictLookup("ActualText", &text)->isString()) {
    std::vector<Unicode> u;
    decodeTextString(text.getString(), u, maxActualTextChars);
    out->beginActualText(state, u.data(), (int)u.size());
    actualTextDepth = markedDepth;
  }
  text.free();
  props.free();
}

// An EMC without its BDC (in this content stream or form) is ignored.
void Gfx::opEndMarkedContent(Object /*args*/[], int /*numArgs*/) {
  if (markedDepth > markedBase) {
    closeMarkedContent(markedDepth - 1);
  }
}

void Gfx::closeMarkedContent(int depth) {
  for (; markedDepth > depth; --markedDepth) {
    if (markedDepth == hiddenDepth) {
      hiddenDepth = 0;
    }
    if (markedDepth == actualTextDepth) {
      out->endActualText(state);
      actualTextDepth = 0;
    }
  }
}

void Gfx::opMarkPoint(Object /*args*/[], int /*numArgs*/) {}
