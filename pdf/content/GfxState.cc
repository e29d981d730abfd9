// The graphics state and its parts: colours, colour spaces parsed from PDF
// colour-space objects, sampled functions read from function streams, image
// colour maps, and the paths that the path operators build. Everything here
// is filled by the content interpreter and read by the output devices.
#include <cmath>
#include <cstring>
#include "support/gmem.h"
#include "support/Error.h"
#include "syntax/Object.h"
#include "stream/Stream.h"
#include "content/GfxState.h"

// Definitions of the limits, for callers that take their address.
const int Function::maxSamples;
const int GfxColorSpace::maxIndexHigh;
const int GfxImageColorMap::maxBits;
const int GfxSubpath::maxPoints;
const int GfxPath::maxSubpaths;

static inline double clip01(double x) { return (x < 0) ? 0 : (x > 1) ? 1 : x; }

// Element i of an array, or null past its end.
static Object *arrayGetSafe(Object *arr, int i, Object *obj) {
  if (i < 0 || i >= arr->arrayGetLength()) return obj->initNull();
  return arr->arrayGet(i, obj);
}

// Rounds a component to a table index within 0..high; NaN and infinities
// from the file end up at an edge instead of in an undefined conversion.
static inline int clampIndex(double v, int high) {
  if (!(v >= 0)) return 0;
  if (v >= high) return high;
  return (int)v;
}

//------------------------------------------------------------------------
// GfxColor
//------------------------------------------------------------------------

void GfxColor::setGray(double gray) { r = g = b = clip01(gray); }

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
// Function
//------------------------------------------------------------------------

// Reads n numbers in pairs from arr into pairs[i][0..1]; false on a non-number.
static GBool readPairs(Object *arr, int n, double (*pairs)[2]) {
  Object obj;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < 2; ++j) {
      arr->arrayGet(2 * i + j, &obj);
      if (!obj.isNum()) {
        obj.free();
        return gFalse;
      }
      pairs[i][j] = obj.getNum();
      obj.free();
    }
  }
  return gTrue;
}

Function::Function(Object *funcObj) {
  Object obj1, obj2;
  Dict *dict;
  int nSamples, bitsPerSample;

  ok = gFalse;
  samples = nullptr;
  m = n = 0;
  sampleSize[0] = 1;
  domain[0][0] = 0;
  domain[0][1] = 1;
  encode[0][0] = encode[0][1] = 0;
  for (int j = 0; j < 4; ++j) {
    range[j][0] = decode[j][0] = 0;
    range[j][1] = decode[j][1] = 1;
  }

  if (!funcObj->isStream()) {
    error(-1, "Expected function dictionary");
    return;
  }
  dict = funcObj->streamGetDict();

  if (!dict->lookup("FunctionType", &obj1)->isInt() || obj1.getInt() != 0) {
    error(-1, "Unknown function type");
    obj1.free();
    return;
  }
  obj1.free();

  if (!dict->lookup("Domain", &obj1)->isArray()) {
    error(-1, "Function is missing domain");
    obj1.free();
    return;
  }
  m = obj1.arrayGetLength() / 2;
  if (m > 1) {
    error(-1, "Functions with more than 1 input are unsupported");
    obj1.free();
    return;
  }
  if (!readPairs(&obj1, m, domain)) {
    error(-1, "Illegal value in function domain array");
    obj1.free();
    return;
  }
  obj1.free();

  if (!dict->lookup("Range", &obj1)->isArray()) {
    error(-1, "Function is missing range");
    obj1.free();
    return;
  }
  n = obj1.arrayGetLength() / 2;
  if (n > 4) {
    error(-1, "Functions with more than 4 outputs are unsupported");
    obj1.free();
    return;
  }
  if (!readPairs(&obj1, n, range)) {
    error(-1, "Illegal value in function range array");
    obj1.free();
    return;
  }
  obj1.free();

  if (!dict->lookup("Size", &obj1)->isArray() || obj1.arrayGetLength() != m) {
    error(-1, "Function has missing or invalid size array");
    obj1.free();
    return;
  }
  for (int i = 0; i < m; ++i) {
    obj1.arrayGet(i, &obj2);
    // A size below 1 leaves no sample to interpolate; refuse it as damage.
    if (!obj2.isInt() || obj2.getInt() < 1) {
      error(-1, "Illegal value in function size array");
      obj2.free();
      obj1.free();
      return;
    }
    sampleSize[i] = obj2.getInt();
    obj2.free();
  }
  obj1.free();

  // Widths outside 1..32 cannot be scaled to 0..1; refused rather than guessed.
  if (!dict->lookup("BitsPerSample", &obj1)->isInt() || obj1.getInt() < 1 || obj1.getInt() > 32) {
    error(-1, "Function has missing or invalid BitsPerSample");
    obj1.free();
    return;
  }
  bitsPerSample = obj1.getInt();
  obj1.free();

  for (int i = 0; i < m; ++i) {
    encode[i][0] = 0;
    encode[i][1] = sampleSize[i] - 1;
  }
  if (dict->lookup("Encode", &obj1)->isArray() && obj1.arrayGetLength() == 2 * m) {
    if (!readPairs(&obj1, m, encode)) {
      error(-1, "Illegal value in function encode array");
      obj1.free();
      return;
    }
  }
  obj1.free();

  for (int j = 0; j < n; ++j) {
    decode[j][0] = range[j][0];
    decode[j][1] = range[j][1];
  }
  if (dict->lookup("Decode", &obj1)->isArray() && obj1.arrayGetLength() == 2 * n) {
    if (!readPairs(&obj1, n, decode)) {
      error(-1, "Illegal value in function decode array");
      obj1.free();
      return;
    }
  }
  obj1.free();

  nSamples = n;
  for (int i = 0; i < m; ++i)
    nSamples = gmulSize(nSamples, sampleSize[i]);
  if (nSamples < 0 || nSamples > maxSamples) {
    error(-1, "Function has missing or invalid size array");
    return;
  }
  samples = (double *)gmalloc(gmulSize(nSamples, (int)sizeof(double)));

  // Missing data reads as zero bytes.
  Stream *str = funcObj->getStream();
  str->reset();
  double scale = 1.0 / (double)((1ULL << bitsPerSample) - 1);
  unsigned long long buf = 0;
  int bufBits = 0;
  for (int i = 0; i < nSamples; ++i) {
    unsigned long long s;
    if (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 32) {
      s = 0;
      for (int k = 0; k < bitsPerSample / 8; ++k) {
        int c = str->getChar();
        s = (s << 8) | (unsigned)(c == EOF ? 0 : c);
      }
    } else {
      while (bufBits < bitsPerSample) {
        int c = str->getChar();
        buf = (buf << 8) | (unsigned)(c == EOF ? 0 : c);
        bufBits += 8;
      }
      s = (buf >> (bufBits - bitsPerSample)) & ((1ULL << bitsPerSample) - 1);
      bufBits -= bitsPerSample;
      buf &= (1ULL << bufBits) - 1;
    }
    samples[i] = (double)s * scale;
  }

  ok = gTrue;
}

Function::Function(Function *func) {
  *this = *func;
  int nSamples = n;
  for (int i = 0; i < m; ++i)
    nSamples *= sampleSize[i];
  if (func->samples && nSamples > 0) {
    samples = (double *)gmalloc(nSamples * (int)sizeof(double));
    memcpy(samples, func->samples, nSamples * sizeof(double));
  } else {
    samples = nullptr;
  }
}

Function::~Function() { gfree(samples); }

void Function::transform(double *in, double *out) {
  double e = 0;
  int last = sampleSize[0] - 1;

  if (m == 1) {
    double width = domain[0][1] - domain[0][0];
    // A zero-width domain maps every input to the start of the encoding.
    e = encode[0][0];
    if (width != 0) e += (in[0] - domain[0][0]) / width * (encode[0][1] - encode[0][0]);
    if (!(e >= 0)) e = 0;
    if (e > last) e = last;
  }
  int e0 = (int)floor(e);
  int e1 = (int)ceil(e);
  double f = e - e0;
  for (int j = 0; j < n; ++j) {
    double v = samples ? (1 - f) * samples[e0 * n + j] + f * samples[e1 * n + j] : 0;
    double x = decode[j][0] + v * (decode[j][1] - decode[j][0]);
    if (x < range[j][0]) x = range[j][0];
    if (x > range[j][1]) x = range[j][1];
    out[j] = x;
  }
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
      csObj = obj2;
    } else if (obj1.isName("ICCBased")) {
      arrayGetSafe(&csObj, 1, &obj2);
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

GfxColorSpace::GfxColorSpace(GfxColorSpace *colorSpace) {
  sepFunc = colorSpace->sepFunc ? colorSpace->sepFunc->copy() : nullptr;
  mode = colorSpace->mode;
  indexed = colorSpace->indexed;
  numComps = colorSpace->numComps;
  indexHigh = colorSpace->indexHigh;
  lookup = nullptr;
  if (colorSpace->lookup) {
    lookup = (Guchar(*)[4])gmalloc((indexHigh + 1) * 4);
    memcpy(lookup, colorSpace->lookup, (indexHigh + 1) * 4);
  }
  labParams = colorSpace->labParams;
  ok = colorSpace->ok;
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
      decodeLow[i] = lo;
      decodeRange[i] = hi - lo;
    }
  } else {
    ok = gFalse;
    return;
  }

  if (indexed && colorSpace->getIndexHigh() < maxPixel) maxPixel = colorSpace->getIndexHigh();

  lookupRows = maxPixel + 1;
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
  delete colorSpace;
  gfree(lookup);
}

void GfxImageColorMap::getColor(Guchar *x, GfxColor *color) {
  int last = lookupRows - 1;
  if (!lookup) {
    color->setGray(0);
    return;
  }
  auto row = [&](int k) { return lookup[x[k] > last ? last : x[k]]; };
  if (sep || indexed) {
    color->setRGB(row(0)[0], row(0)[1], row(0)[2]);
    return;
  }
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

//------------------------------------------------------------------------
// paths
//------------------------------------------------------------------------

GfxSubpath::GfxSubpath(double x1, double y1) {
  size = 16;
  x = (double *)gmalloc(size * sizeof(double));
  y = (double *)gmalloc(size * sizeof(double));
  curve = (GBool *)gmalloc(size * sizeof(GBool));
  n = 1;
  x[0] = x1;
  y[0] = y1;
  curve[0] = gFalse;
  closed = gFalse;
}

GfxSubpath::GfxSubpath(GfxSubpath *subpath) {
  size = subpath->size;
  n = subpath->n;
  x = (double *)gmalloc(size * sizeof(double));
  y = (double *)gmalloc(size * sizeof(double));
  curve = (GBool *)gmalloc(size * sizeof(GBool));
  memcpy(x, subpath->x, n * sizeof(double));
  memcpy(y, subpath->y, n * sizeof(double));
  memcpy(curve, subpath->curve, n * sizeof(GBool));
  closed = subpath->closed;
}

GfxSubpath::~GfxSubpath() {
  gfree(x);
  gfree(y);
  gfree(curve);
}

// Doubling keeps long paths linear; growing by a fixed step copied them
// quadratically.
void GfxSubpath::grow() {
  size *= 2;
  x = (double *)grealloc(x, size * sizeof(double));
  y = (double *)grealloc(y, size * sizeof(double));
  curve = (GBool *)grealloc(curve, size * sizeof(GBool));
}

void GfxSubpath::lineTo(double x1, double y1) {
  if (n >= maxPoints) return;
  if (n >= size) grow();
  x[n] = x1;
  y[n] = y1;
  curve[n] = gFalse;
  ++n;
}

void GfxSubpath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (n + 3 > maxPoints) return;
  if (size < n + 3) grow();
  x[n] = x1;
  y[n] = y1;
  x[n + 1] = x2;
  y[n + 1] = y2;
  x[n + 2] = x3;
  y[n + 2] = y3;
  curve[n] = curve[n + 1] = gTrue;
  curve[n + 2] = gFalse;
  n += 3;
}

void GfxSubpath::close() {
  if (x[n - 1] != x[0] || y[n - 1] != y[0]) lineTo(x[0], y[0]);
  closed = gTrue;
}

GfxPath::GfxPath() {
  justMoved = gFalse;
  firstX = firstY = 0;
  size = 16;
  n = 0;
  subpaths = (GfxSubpath **)gmalloc(size * sizeof(GfxSubpath *));
}

GfxPath::GfxPath(GfxPath *path) {
  justMoved = path->justMoved;
  firstX = path->firstX;
  firstY = path->firstY;
  size = path->size;
  n = path->n;
  subpaths = (GfxSubpath **)gmalloc(size * sizeof(GfxSubpath *));
  for (int i = 0; i < n; ++i)
    subpaths[i] = path->subpaths[i]->copy();
}

GfxPath::~GfxPath() {
  for (int i = 0; i < n; ++i)
    delete subpaths[i];
  gfree(subpaths);
}

void GfxPath::moveTo(double x, double y) {
  justMoved = gTrue;
  firstX = x;
  firstY = y;
}

GBool GfxPath::startSegment() {
  if (justMoved) {
    if (n >= maxSubpaths) return gFalse;
    if (n >= size) {
      size *= 2;
      subpaths = (GfxSubpath **)grealloc(subpaths, size * sizeof(GfxSubpath *));
    }
    subpaths[n++] = new GfxSubpath(firstX, firstY);
    justMoved = gFalse;
  }
  return n > 0;
}

void GfxPath::lineTo(double x, double y) {
  if (startSegment()) subpaths[n - 1]->lineTo(x, y);
}

void GfxPath::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  if (startSegment()) subpaths[n - 1]->curveTo(x1, y1, x2, y2, x3, y3);
}

void GfxPath::close() {
  if (n > 0) subpaths[n - 1]->close();
}

//------------------------------------------------------------------------
// GfxState
//------------------------------------------------------------------------

GfxState::GfxState(int dpi, double px1a, double py1a, double px2a, double py2a, int rotate,
                   GBool upsideDown) {
  double k = dpi / 72.0;

  px1 = px1a;
  py1 = py1a;
  px2 = px2a;
  py2 = py2a;
  if (rotate == 90 || rotate == 270) {
    pageWidth = k * (py2 - py1);
    pageHeight = k * (px2 - px1);
  } else {
    pageWidth = k * (px2 - px1);
    pageHeight = k * (py2 - py1);
  }
  if (rotate == 90) {
    if (upsideDown)
      setCTM(0, k, k, 0, -k * py1, -k * px1);
    else
      setCTM(0, -k, k, 0, -k * py1, k * px2);
  } else if (rotate == 180) {
    if (upsideDown)
      setCTM(-k, 0, 0, k, k * px2, -k * py1);
    else
      setCTM(-k, 0, 0, -k, k * px2, k * py2);
  } else if (rotate == 270) {
    if (upsideDown)
      setCTM(0, -k, -k, 0, k * py2, k * px2);
    else
      setCTM(0, k, -k, 0, k * py2, -k * px1);
  } else {
    if (upsideDown)
      setCTM(k, 0, 0, -k, -k * px1, k * py2);
    else
      setCTM(k, 0, 0, k, -k * px1, -k * py1);
  }

  fillColorSpace = new GfxColorSpace(colorGray);
  strokeColorSpace = new GfxColorSpace(colorGray);
  fillColor.setGray(0);
  strokeColor.setGray(0);

  lineWidth = 1;
  lineDash = nullptr;
  lineDashLength = 0;
  lineDashStart = 0;
  flatness = 0;
  lineJoin = 0;
  lineCap = 0;
  miterLimit = 10;

  font = nullptr;
  fontSize = 0;
  setTextMat(1, 0, 0, 1, 0, 0);
  charSpace = 0;
  wordSpace = 0;
  horizScaling = 1;
  leading = 0;
  rise = 0;
  render = 0;

  path = new GfxPath();
  curX = curY = 0;
  lineX = lineY = 0;

  saved = nullptr;
}

GfxState::GfxState(GfxState *state) {
  *this = *state;
  if (fillColorSpace) fillColorSpace = state->fillColorSpace->copy();
  if (strokeColorSpace) strokeColorSpace = state->strokeColorSpace->copy();
  if (lineDashLength > 0) {
    lineDash = (double *)gmalloc(gmulSize(lineDashLength, (int)sizeof(double)));
    memcpy(lineDash, state->lineDash, lineDashLength * sizeof(double));
  } else {
    lineDash = nullptr;
  }
  path = state->path->copy();
  saved = nullptr;
}

GfxState::~GfxState() {
  delete fillColorSpace;
  delete strokeColorSpace;
  gfree(lineDash);
  delete path;
  // The save stack can be deep; unlink it level by level instead of recursing.
  GfxState *below = saved;
  while (below) {
    GfxState *next = below->saved;
    below->saved = nullptr;
    delete below;
    below = next;
  }
}

double GfxState::transformWidth(double w) {
  double x = ctm[0] + ctm[2];
  double y = ctm[1] + ctm[3];
  return w * sqrt(0.5 * (x * x + y * y));
}

double GfxState::getTransformedFontSize() {
  double x1 = textMat[2] * fontSize;
  double y1 = textMat[3] * fontSize;
  double x2 = ctm[0] * x1 + ctm[2] * y1;
  double y2 = ctm[1] * x1 + ctm[3] * y1;
  return sqrt(x2 * x2 + y2 * y2);
}

void GfxState::getFontTransMat(double *m11, double *m12, double *m21, double *m22) {
  *m11 = (textMat[0] * ctm[0] + textMat[1] * ctm[2]) * fontSize;
  *m12 = (textMat[0] * ctm[1] + textMat[1] * ctm[3]) * fontSize;
  *m21 = (textMat[2] * ctm[0] + textMat[3] * ctm[2]) * fontSize;
  *m22 = (textMat[2] * ctm[1] + textMat[3] * ctm[3]) * fontSize;
}

void GfxState::setCTM(double a, double b, double c, double d, double e, double f) {
  ctm[0] = a;
  ctm[1] = b;
  ctm[2] = c;
  ctm[3] = d;
  ctm[4] = e;
  ctm[5] = f;
}

void GfxState::concatCTM(double a, double b, double c, double d, double e, double f) {
  double a1 = ctm[0], b1 = ctm[1], c1 = ctm[2], d1 = ctm[3];
  ctm[0] = a * a1 + b * c1;
  ctm[1] = a * b1 + b * d1;
  ctm[2] = c * a1 + d * c1;
  ctm[3] = c * b1 + d * d1;
  ctm[4] = e * a1 + f * c1 + ctm[4];
  ctm[5] = e * b1 + f * d1 + ctm[5];
}

void GfxState::setFillColorSpace(GfxColorSpace *colorSpace) {
  delete fillColorSpace;
  fillColorSpace = colorSpace;
}

void GfxState::setStrokeColorSpace(GfxColorSpace *colorSpace) {
  delete strokeColorSpace;
  strokeColorSpace = colorSpace;
}

void GfxState::setLineDash(double *dash, int length, double start) {
  gfree(lineDash);
  lineDash = dash;
  lineDashLength = length;
  lineDashStart = start;
}

void GfxState::closePath() {
  path->close();
  if (path->isPath()) {
    curX = path->getLastX();
    curY = path->getLastY();
  }
}

void GfxState::clearPath() {
  delete path;
  path = new GfxPath();
}

GfxState *GfxState::save() {
  GfxState *newState = copy();
  newState->saved = this;
  return newState;
}

GfxState *GfxState::restore() {
  if (!saved) return this;
  GfxState *oldState = saved;
  saved = nullptr;
  delete this;
  return oldState;
}
