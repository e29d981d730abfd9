// The ASCII85Decode filter over arbitrary bytes.
#include "FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Object params;
  params.initNull();
  fuzzFilter("ASCII85Decode", &params, data, size);
  return 0;
}
