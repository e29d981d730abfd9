// Sampled functions (type 0) read from function streams: the tint transforms
// of Separation and DeviceN colour spaces and the like.
#include <cmath>
#include <cstring>
#include "support/gmem.h"
#include "support/Error.h"
#include "syntax/Object.h"
#include "stream/Stream.h"
#include "content/GfxState.h"

const int Function::maxSamples;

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

// An array of number pairs under `key` that must be there: at most maxPairs
// pairs into `pairs`. The count, or -1 after reporting what was wrong.
static int readRequiredPairs(Dict *dict, const char *key, int maxPairs, double (*pairs)[2],
                             const char *missing, const char *tooMany, const char *illegal) {
  Object obj;
  if (!dict->lookup(key, &obj)->isArray()) {
    error(-1, "%s", missing);
    obj.free();
    return -1;
  }
  int count = obj.arrayGetLength() / 2;
  if (count > maxPairs) {
    error(-1, "%s", tooMany);
    obj.free();
    return -1;
  }
  if (!readPairs(&obj, count, pairs)) {
    error(-1, "%s", illegal);
    obj.free();
    return -1;
  }
  obj.free();
  return count;
}

// An optional array of `count` number pairs under `key`: left as it is when
// absent or of another length; false after reporting a non-number.
static GBool readOptionalPairs(Dict *dict, const char *key, int count, double (*pairs)[2],
                               const char *illegal) {
  Object obj;
  if (dict->lookup(key, &obj)->isArray() && obj.arrayGetLength() == 2 * count) {
    if (!readPairs(&obj, count, pairs)) {
      error(-1, "%s", illegal);
      obj.free();
      return gFalse;
    }
  }
  obj.free();
  return gTrue;
}

Function::Function(Object *funcObj) {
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
  Dict *dict = funcObj->streamGetDict();
  Object obj;
  if (!dict->lookup("FunctionType", &obj)->isInt() || obj.getInt() != 0) {
    error(-1, "Unknown function type");
    obj.free();
    return;
  }
  obj.free();

  int bitsPerSample;
  if (!readShape(dict, &bitsPerSample) || !readCoding(dict)) return;

  int nSamples = n;
  for (int i = 0; i < m; ++i)
    nSamples = gmulSize(nSamples, sampleSize[i]);
  if (nSamples < 0 || nSamples > maxSamples) {
    error(-1, "Function has missing or invalid size array");
    return;
  }
  samples = (double *)gmalloc(gmulSize(nSamples, (int)sizeof(double)));
  readSamples(funcObj->getStream(), nSamples, bitsPerSample);
  ok = gTrue;
}

// Domain, Range, Size and BitsPerSample: the function's inputs and outputs
// and the layout of its table.
GBool Function::readShape(Dict *dict, int *bitsPerSample) {
  m = readRequiredPairs(dict, "Domain", 1, domain, "Function is missing domain",
                        "Functions with more than 1 input are unsupported",
                        "Illegal value in function domain array");
  if (m < 0) {
    m = 0;
    return gFalse;
  }
  n = readRequiredPairs(dict, "Range", 4, range, "Function is missing range",
                        "Functions with more than 4 outputs are unsupported",
                        "Illegal value in function range array");
  if (n < 0) {
    n = 0;
    return gFalse;
  }

  Object obj1, obj2;
  if (!dict->lookup("Size", &obj1)->isArray() || obj1.arrayGetLength() != m) {
    error(-1, "Function has missing or invalid size array");
    obj1.free();
    return gFalse;
  }
  for (int i = 0; i < m; ++i) {
    obj1.arrayGet(i, &obj2);
    // A size below 1 leaves no sample to interpolate; refuse it as damage.
    if (!obj2.isInt() || obj2.getInt() < 1) {
      error(-1, "Illegal value in function size array");
      obj2.free();
      obj1.free();
      return gFalse;
    }
    sampleSize[i] = obj2.getInt();
    obj2.free();
  }
  obj1.free();

  // Widths outside 1..32 cannot be scaled to 0..1; refused rather than guessed.
  if (!dict->lookup("BitsPerSample", &obj1)->isInt() || obj1.getInt() < 1 || obj1.getInt() > 32) {
    error(-1, "Function has missing or invalid BitsPerSample");
    obj1.free();
    return gFalse;
  }
  *bitsPerSample = obj1.getInt();
  obj1.free();
  return gTrue;
}

// Encode and Decode, defaulting to the whole table and to Range.
GBool Function::readCoding(Dict *dict) {
  for (int i = 0; i < m; ++i) {
    encode[i][0] = 0;
    encode[i][1] = sampleSize[i] - 1;
  }
  if (!readOptionalPairs(dict, "Encode", m, encode, "Illegal value in function encode array"))
    return gFalse;
  for (int j = 0; j < n; ++j) {
    decode[j][0] = range[j][0];
    decode[j][1] = range[j][1];
  }
  return readOptionalPairs(dict, "Decode", n, decode, "Illegal value in function decode array");
}

// The table, scaled to 0..1; missing data reads as zero bytes.
void Function::readSamples(Stream *str, int nSamples, int bitsPerSample) {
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
