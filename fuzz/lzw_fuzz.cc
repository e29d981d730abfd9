// LZW decoder; the first bytes choose EarlyChange and a predictor.
#include "FuzzUtil.h"

// Turns the leading bytes into decode parameters and runs the remaining input through fuzzFilter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes in = {data, size};
  int e = in.next(), p = in.next(), w = in.next();
  Object params, obj;
  params.initDict();
  params.dictAdd(copyString("EarlyChange"), obj.initInt(e & 1));
  if (p & 0x80) {
    // An odd p gives predictor 2; otherwise 0x86 gives 10 + 67 % 6 = 11.
    params.dictAdd(copyString("Predictor"), obj.initInt(p & 1 ? 2 : 10 + (p >> 1) % 6));
    params.dictAdd(copyString("Columns"), obj.initInt(w));
  }
  fuzzFilter("LZWDecode", &params, in.data, in.size);
  return 0;
}
