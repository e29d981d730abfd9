// CCITT fax decoder; the first bytes choose K, the flags, the width and rows.
#include "FuzzUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes in = {data, size};
  int k = in.next(), flags = in.next(), w = in.next() | (in.next() << 8), rows = in.next();
  Object params, obj;
  params.initDict();
  // The cast to signed char lets the input reach negative K: byte 255 becomes -1, byte 127 stays
  // 127.
  params.dictAdd(copyString("K"), obj.initInt((signed char)k));
  params.dictAdd(copyString("EncodedByteAlign"), obj.initBool(flags & 1));
  params.dictAdd(copyString("EndOfLine"), obj.initBool((flags >> 1) & 1));
  params.dictAdd(copyString("EndOfBlock"), obj.initBool((flags >> 2) & 1));
  params.dictAdd(copyString("BlackIs1"), obj.initBool((flags >> 3) & 1));
  // Bit 4 forces 1728 columns; otherwise w is reduced to 0 to 4999, so a w of 5000 asks for width
  // 0.
  params.dictAdd(copyString("Columns"), obj.initInt(flags & 0x10 ? 1728 : w % 5000));
  params.dictAdd(copyString("Rows"), obj.initInt(rows));
  fuzzFilter("CCITTFaxDecode", &params, in.data, in.size);
  return 0;
}
