// Colours and colour spaces parsed from PDF colour-space objects, and the
// colour maps of images. The content interpreter fills them; the output
// devices read them.
#include <cstring>
#include "support/gmem.h"
#include "syntax/Object.h"
#include "stream/Stream.h"
#include "content/GfxState.h"

// Definitions of the limits, for callers that take their address.
const int GfxColorSpace::maxIndexHigh;
const int GfxImageColorMap::maxBits;

static inline double clip01(double x) { return (x < 0) ? 0 : (x > 1) ? 1 : x; }

// Element i of an array, or null past its end.
static Object *arrayGetSafe(Object *arr, int i, Object *obj) {
  if (i < 0 || i >= arr->arrayGetLength()) return obj->initNull();
  return arr->arrayGet(i, obj);
}

// Rounds a component to a table index within 0..high; NaN and infinities
// from the file end up at an edge instead of in an undefined conversion.
static inline int clampIndex(double v, int high) {
  // The test is negated because every comparison with NaN is false: v < 0 would let NaN through to
  // the cast, while !(v >= 0) sends it to 0.
  if (!(v >= 0)) return 0;
  if (v >= high) return high;
  return (int)v;
}

//------------------------------------------------------------------------
// GfxColor
//------------------------------------------------------------------------

void GfxColor::setGray(double gray) { r = g = b = clip01(gray); }

// Black is added to each ink before the subtraction, and the clip absorbs sums above 1: c 0.2 with
// k 0.3 gives red 0.5, c 0.8 with k 0.5 gives -0.3 and so 0.
void GfxColor::setCMYK(double c, double m, double y, double k) {
  r = clip01(1 - (c + k));
  g = clip01(1 - (m + k));
  b = clip01(1 - (y + k));
}

void GfxColor::setRGB(double r1, double g1, double b1) {
  r = clip01(r1);
  g = clip01(g1);
  b = clip01(b1);
}

// CIE L*a*b* inverse, relative to a unit white.
static double labInverse(double t) {
  // The cube and the straight line meet at t = 6/29, where both give 216/24389, about 0.00886, so
  // there is no jump at the switch.
  if (t >= 6.0 / 29.0) return t * t * t;
  return (108.0 / 841.0) * (t - 4.0 / 29.0);
}

void GfxColor::setLab(double L, double a, double bb, LabParams *) {
  double fy = (L + 16) / 116;
  double fx = fy + a / 500;
  double fz = fy - bb / 200;
  double X = labInverse(fx);
  double Y = labInverse(fy);
  double Z = labInverse(fz);
  // Linear sRGB (D65) primaries; no gamma curve.
  r = clip01(3.240479 * X - 1.53715 * Y - 0.498535 * Z);
  g = clip01(-0.969256 * X + 1.875992 * Y + 0.041556 * Z);
  b = clip01(0.055648 * X - 0.204043 * Y + 1.057311 * Z);
}

//------------------------------------------------------------------------
// GfxColorSpace
//------------------------------------------------------------------------

GfxColorSpace::GfxColorSpace(GfxColorMode mode1) {
  sepFunc = nullptr;
  mode = mode1;
  indexed = gFalse;
  numComps = (mode == colorGray) ? 1 : (mode == colorCMYK) ? 4 : 3;
  indexHigh = 0;
  lookup = nullptr;
  initLabParams();
  ok = gTrue;
}

// Every member gets a usable value before parsing starts, so an object that ends with ok false can
// still be destroyed. Parsing then runs in three steps: wrapper spaces are replaced by the space
// beneath them, setMode picks the family, and an Indexed space reads its palette last, since that
// needs indexHigh and the numComps of the base.
GfxColorSpace::GfxColorSpace(Object *colorSpace) {
  Object csObj, obj1, obj2;

  sepFunc = nullptr;
  mode = colorGray;
  indexed = gFalse;
  numComps = 1;
  indexHigh = 0;
  lookup = nullptr;
  initLabParams();
  ok = gTrue;

  colorSpace->copy(&csObj);

  // Spaces that stand on another one: pick the space that gives the components.
  if (csObj.isArray() && csObj.arrayGetLength() > 0) {
    csObj.arrayGet(0, &obj1);
    if (obj1.isName("Separation") || obj1.isName("DeviceN")) {
      Object funcObj;
      arrayGetSafe(&csObj, 2, &obj2);
      arrayGetSafe(&csObj, 3, &funcObj);
      // A broken tint transform leaves the tint to the alternate space as it is.
      sepFunc = new Function(&funcObj);
      if (!sepFunc->isOk()) {
        delete sepFunc;
        sepFunc = nullptr;
      }
      funcObj.free();
      csObj.free();
      // Ownership of obj2 moves to csObj here, so obj2 is not freed in this branch; the old csObj
      // had to be freed first.
      csObj = obj2;
    } else if (obj1.isName("ICCBased")) {
      arrayGetSafe(&csObj, 1, &obj2);
      // When the profile is no stream, or names neither Alternate nor N, csObj stays the ICCBased
      // array, which setMode rejects, so ok ends false.
      if (obj2.isStream() && obj2.streamGetDict()) {
        Dict *dict = obj2.streamGetDict();
        Object alt;
        if (!dict->lookup("Alternate", &alt)->isNull()) {
          csObj.free();
          csObj = alt;
        } else {
          alt.free();
          if (!dict->lookup("N", &alt)->isNull()) {
            int nComps = alt.isInt() ? alt.getInt() : 0;
            csObj.free();
            csObj.initName(nComps == 4 ? "DeviceCMYK" : nComps == 3 ? "DeviceRGB" : "DeviceGray");
          }
          alt.free();
        }
      }
      obj2.free();
    } else if (obj1.isName("Pattern")) {
      arrayGetSafe(&csObj, 1, &obj2);
      csObj.free();
      csObj = obj2;
    }
    obj1.free();
  }

  if (csObj.isName()) {
    ok = setMode(&csObj);
  } else if (csObj.isArray()) {
    // The left operand of || fills obj1, which the right one then tests; the length check keeps an
    // empty array from reaching either.
    if (csObj.arrayGetLength() > 0 &&
        (csObj.arrayGet(0, &obj1)->isName("Indexed") || obj1.isName("I"))) {
      indexed = gTrue;
      arrayGetSafe(&csObj, 1, &obj2);
      ok = setMode(&obj2);
      obj2.free();
    } else {
      ok = setMode(&csObj);
    }
    obj1.free();
  } else {
    ok = gFalse;
  }

  if (ok && indexed) {
    arrayGetSafe(&csObj, 2, &obj1);
    if (!obj1.isInt() || obj1.getInt() < 0 || obj1.getInt() > maxIndexHigh) {
      ok = gFalse;
    } else {
      indexHigh = obj1.getInt();
      arrayGetSafe(&csObj, 3, &obj2);
      ok = readPalette(&obj2);
      obj2.free();
    }
    obj1.free();
  }

  csObj.free();
}

// The count starts at 1 for whoever made the space, so each copy() needs one release() and the
// maker's own hold needs one more.
void GfxColorSpace::release() {
  if (--refs == 0) delete this;
}

GfxColorSpace::~GfxColorSpace() {
  delete sepFunc;
  gfree(lookup);
}

void GfxColorSpace::initLabParams() {
  labParams.whiteX = 0.9505;
  labParams.whiteY = 1;
  labParams.whiteZ = 1.089;
  labParams.aMin = labParams.bMin = -100;
  labParams.aMax = labParams.bMax = 100;
}

// Entries that are absent, of the wrong length or not numeric leave the defaults in place, so
// initLabParams has to run first.
void GfxColorSpace::readLab(Object *arr) {
  Object dict, obj1, obj2;
  arrayGetSafe(arr, 1, &dict);
  if (dict.isDict()) {
    if (dict.dictLookup("WhitePoint", &obj1)->isArray() && obj1.arrayGetLength() == 3) {
      double *white[3] = {&labParams.whiteX, &labParams.whiteY, &labParams.whiteZ};
      for (int i = 0; i < 3; ++i) {
        if (obj1.arrayGet(i, &obj2)->isNum()) *white[i] = obj2.getNum();
        obj2.free();
      }
    }
    obj1.free();
    if (dict.dictLookup("Range", &obj1)->isArray() && obj1.arrayGetLength() == 4) {
      double *rng[4] = {&labParams.aMin, &labParams.aMax, &labParams.bMin, &labParams.bMax};
      for (int i = 0; i < 4; ++i) {
        if (obj1.arrayGet(i, &obj2)->isNum()) *rng[i] = obj2.getNum();
        obj2.free();
      }
    }
    obj1.free();
  }
  dict.free();
}

// Sets the family from a device name, an abbreviation or a CIE-based array.
GBool GfxColorSpace::setMode(Object *colorSpace) {
  if (colorSpace->isName("DeviceGray") || colorSpace->isName("G")) {
    mode = colorGray;
    numComps = 1;
  } else if (colorSpace->isName("DeviceRGB") || colorSpace->isName("RGB")) {
    mode = colorRGB;
    numComps = 3;
  } else if (colorSpace->isName("DeviceCMYK") || colorSpace->isName("CMYK")) {
    mode = colorCMYK;
    numComps = 4;
  } else if (colorSpace->isArray() && colorSpace->arrayGetLength() > 0) {
    Object obj;
    GBool good = gTrue;
    colorSpace->arrayGet(0, &obj);
    if (obj.isName("CalGray")) {
      mode = colorGray;
      numComps = 1;
    } else if (obj.isName("CalRGB")) {
      mode = colorRGB;
      numComps = 3;
    } else if (obj.isName("CalCMYK")) {
      mode = colorCMYK;
      numComps = 4;
    } else if (obj.isName("Lab")) {
      mode = colorLab;
      numComps = 3;
      readLab(colorSpace);
    } else {
      good = gFalse;
    }
    obj.free();
    return good;
  } else {
    return gFalse;
  }
  return gTrue;
}

// Palette rows from a stream or a string. A short string leaves its missing
// bytes 0; a short stream makes the space unusable.
GBool GfxColorSpace::readPalette(Object *obj) {
  int nBytes = gmulSize(indexHigh + 1, numComps);
  // Rows are four bytes wide whatever numComps is, so a row can be indexed without knowing the
  // family; the largest table is 65536 * 4 bytes, which fits an int.
  lookup = (Guchar(*)[4])gmalloc((indexHigh + 1) * 4);
  memset(lookup, 0, (indexHigh + 1) * 4);
  if (obj->isStream()) {
    obj->streamReset();
    for (int i = 0; i <= indexHigh; ++i) {
      for (int j = 0; j < numComps; ++j) {
        int c = obj->streamGetChar();
        if (c == EOF) return gFalse;
        lookup[i][j] = (Guchar)c;
      }
    }
  } else if (obj->isString()) {
    GString *s = obj->getString();
    int len = s->getLength() < nBytes ? s->getLength() : nBytes;
    // Bytes run component by component, row after row: with three components, byte 7 goes to row
    // 2, component 1. Bytes beyond nBytes are ignored.
    for (int k = 0; k < len; ++k)
      lookup[k / numComps][k % numComps] = (Guchar)s->getChar(k);
  } else {
    return gFalse;
  }
  return gTrue;
}

Guchar *GfxColorSpace::getLookupVal(int i) {
  if (!lookup) return nullptr;
  if (i < 0) i = 0;
  if (i > indexHigh) i = indexHigh;
  return lookup[i];
}

// The second array receives the width of each range, not its upper end. With an 8-bit Indexed
// image the pair is 0 and 255, so low + i * range / maxPixel gives i back; for Lab with a from
// -100 to 100 the pair is -100 and 200, and sample 51 decodes to -60.
void GfxColorSpace::getDefaultRanges(double *decodeLow, double *decodeRange, int maxPixel) {
  if (indexed) {
    decodeLow[0] = 0;
    decodeRange[0] = maxPixel;
  } else if (mode == colorLab) {
    decodeLow[0] = 0;
    decodeRange[0] = 100;
    decodeLow[1] = labParams.aMin;
    decodeRange[1] = labParams.aMax - labParams.aMin;
    decodeLow[2] = labParams.bMin;
    decodeRange[2] = labParams.bMax - labParams.bMin;
  } else {
    for (int i = 0; i < numComps; ++i) {
      decodeLow[i] = 0;
      decodeRange[i] = 1;
    }
  }
}

// Without a tint function four values are copied whatever the family, so x must point to at least
// four doubles.
void GfxColorSpace::getColor(double *x, GfxColor *color) {
  double y[4] = {0, 0, 0, 0};
  if (sepFunc) {
    sepFunc->transform(x, y);
  } else {
    for (int i = 0; i < 4; ++i)
      y[i] = x[i];
  }
  if (indexed) {
    // Round half up, then keep the index inside the palette.
    Guchar *p = lookup[clampIndex(y[0] + 0.5, indexHigh)];
    switch (mode) {
    case colorGray:
      color->setGray(p[0] / 255.0);
      break;
    case colorCMYK:
      color->setCMYK(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0);
      break;
    case colorRGB:
      color->setRGB(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0);
      break;
    case colorLab:
      color->setLab(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, &labParams);
      break;
    }
  } else {
    switch (mode) {
    case colorGray:
      color->setGray(y[0]);
      break;
    case colorCMYK:
      color->setCMYK(y[0], y[1], y[2], y[3]);
      break;
    case colorRGB:
      color->setRGB(y[0], y[1], y[2]);
      break;
    case colorLab:
      color->setLab(y[0], y[1], y[2], &labParams);
      break;
    }
  }
}

//------------------------------------------------------------------------
// GfxImageColorMap
//------------------------------------------------------------------------

GfxImageColorMap::GfxImageColorMap(int bits1, Object *decode, GfxColorSpace *colorSpace1) {
  Object obj;

  // The map takes over one hold on colorSpace1, which the destructor releases even when the map is
  // not ok. Every early return leaves lookupRows at 0, and that is how getColor recognises a map
  // without a table to build.
  ok = gTrue;
  colorSpace = colorSpace1;
  bits = bits1;
  numComps = 0;
  lookup = nullptr;
  lookupRows = 0;
  mode = colorSpace->getMode();
  indexed = colorSpace->isIndexed();
  sep = colorSpace->isSeparation();
  for (int i = 0; i < 4; ++i)
    decodeLow[i] = decodeRange[i] = 0;

  if (bits < 1 || bits > maxBits) {
    ok = gFalse;
    return;
  }
  int maxPixel = (1 << bits) - 1;

  if (decode->isNull()) {
    numComps = colorSpace->getNumPixelComps();
    colorSpace->getDefaultRanges(decodeLow, decodeRange, maxPixel);
  } else if (decode->isArray()) {
    numComps = decode->arrayGetLength() / 2;
    // Besides catching a wrong Decode array, this test bounds the loop: getNumPixelComps is at
    // most 4, the size of decodeLow and decodeRange.
    if (numComps != colorSpace->getNumPixelComps()) {
      ok = gFalse;
      return;
    }
    for (int i = 0; i < numComps; ++i) {
      double lo, hi;
      if (!decode->arrayGet(2 * i, &obj)->isNum()) {
        obj.free();
        ok = gFalse;
        return;
      }
      lo = obj.getNum();
      obj.free();
      if (!decode->arrayGet(2 * i + 1, &obj)->isNum()) {
        obj.free();
        ok = gFalse;
        return;
      }
      hi = obj.getNum();
      obj.free();
      // A reversed pair gives a negative range and so inverts a gray image: [1 0] becomes low 1
      // and range -1, and the top sample decodes to 0.
      decodeLow[i] = lo;
      decodeRange[i] = hi - lo;
    }
  } else {
    ok = gFalse;
    return;
  }

  // Only as many rows as the palette has are kept: an 8-bit image with indexHigh 15 gets 16 rows,
  // not 256.
  if (indexed && colorSpace->getIndexHigh() < maxPixel) maxPixel = colorSpace->getIndexHigh();

  // The lookup is built when a colour is first asked for: a text device
  // only skips the samples, and most images are never looked at.
  lookupRows = maxPixel + 1;
}

// The table has two layouts. For separation and Indexed spaces a row is the finished red, green
// and blue of one sample value; for the others, column k is component k decoded from that sample
// value, and getColor converts the combination later, because it depends on several samples.
void GfxImageColorMap::buildLookup() {
  int maxPixel = lookupRows - 1;
  lookup = (double(*)[4])gmalloc(gmulSize(lookupRows, (int)sizeof(double[4])));
  for (int i = 0; i < lookupRows; ++i) {
    GfxColor color;
    double x[4] = {0, 0, 0, 0};
    lookup[i][0] = lookup[i][1] = lookup[i][2] = lookup[i][3] = 0;
    if (sep) {
      x[0] = maxPixel > 0 ? (double)i / maxPixel : 0;
      colorSpace->getColor(x, &color);
    } else if (indexed) {
      x[0] = i;
      colorSpace->getColor(x, &color);
    } else {
      // maxPixel can't be 0 here: only an Indexed palette cuts the row count, so a space on this
      // branch has at least 2 rows.
      for (int k = 0; k < numComps; ++k)
        lookup[i][k] = decodeLow[k] + (i * decodeRange[k]) / maxPixel;
      continue;
    }
    lookup[i][0] = color.getR();
    lookup[i][1] = color.getG();
    lookup[i][2] = color.getB();
  }
}

GfxImageColorMap::~GfxImageColorMap() {
  colorSpace->release();
  gfree(lookup);
}

void GfxImageColorMap::getColor(Guchar *x, GfxColor *color) {
  int last = lookupRows - 1;
  if (!lookup && lookupRows > 0) buildLookup();
  if (!lookup) {
    color->setGray(0);
    return;
  }
  // With 16 rows, sample 200 reads row 15. x needs one sample per component, since row(k) looks at
  // x[k].
  auto row = [&](int k) { return lookup[x[k] > last ? last : x[k]]; };
  if (sep || indexed) {
    color->setRGB(row(0)[0], row(0)[1], row(0)[2]);
    return;
  }
  // Each component looks up its own row and takes its own column. An 8-bit RGB pixel of 255, 0, 51
  // with the default decode gives 1, 0 and 0.2.
  switch (mode) {
  case colorGray:
    color->setGray(row(0)[0]);
    break;
  case colorCMYK:
    color->setCMYK(row(0)[0], row(1)[1], row(2)[2], row(3)[3]);
    break;
  case colorRGB:
    color->setRGB(row(0)[0], row(1)[1], row(2)[2]);
    break;
  case colorLab:
    color->setLab(row(0)[0], row(1)[1], row(2)[2], colorSpace->getLabParams());
    break;
  }
}
