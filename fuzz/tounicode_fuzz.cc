// Arbitrary bytes as a ToUnicode CMap stream, read into a map whose every
// one- and two-byte code is then looked up.
#include "support/Error.h"
#include "FuzzUtil.h"
#include "font/ToUnicodeMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  errQuiet = 1;
  FILE *f = fuzzFile(data, size);
  if (!f) return 0;
  Object dict, obj;
  dict.initNull();
  obj.initStream(new FileStream(f, 0, (int)size, &dict));
  ToUnicodeMap *map = ToUnicodeMap::parse(&obj);
  if (map) {
    Unicode u[ToUnicodeMap::maxDestChars];
    unsigned sum = 0;
    for (Guint code = 0; code < 0x10000; ++code) {
      int n = map->mapCode(code, u, ToUnicodeMap::maxDestChars);
      for (int i = 0; i < n; ++i)
        sum += u[i];
    }
    Guchar s[4] = {data[0], size > 1 ? data[1] : (Guchar)0, 0, 0};
    sum += map->getCodeLen(s, 4);
    (void)sum;
    delete map;
  }
  obj.free();
  fclose(f);
  return 0;
}
