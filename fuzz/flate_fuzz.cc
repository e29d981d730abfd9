// Flate decoder with and without predictors; the first four bytes choose the
// predictor parameters.
#include "FuzzUtil.h"

// Builds a decode parameter dictionary from the leading bytes and hands the remaining input to
// fuzzFilter; the dictionary stays empty unless the top bit of the first byte is set.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes in = {data, size};
  static const int predictors[] = {1, 2, 10, 11, 12, 13, 14, 15};
  static const int bits[] = {1, 2, 4, 8, 16, 3, 0, 32};
  int p = in.next(), c = in.next(), b = in.next(), w = in.next();
  Object params, obj;
  params.initDict();
  if (p & 0x80) {
    params.dictAdd(copyString("Predictor"), obj.initInt(predictors[p & 7]));
    params.dictAdd(copyString("Colors"), obj.initInt(c % 6));
    params.dictAdd(copyString("BitsPerComponent"), obj.initInt(bits[b & 7]));
    // Subtracting 8 also yields zero and negative widths: 3 gives -5.
    params.dictAdd(copyString("Columns"), obj.initInt(w - 8));
  }
  fuzzFilter("FlateDecode", &params, in.data, in.size);
  return 0;
}
