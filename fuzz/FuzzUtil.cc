// Shared pieces of the fuzz targets.
#include "FuzzUtil.h"

#include "support/Error.h"

FILE *fuzzFile(const uint8_t *data, size_t size) {
  errQuiet = 1;
  errorInit();
  // fmemopen refuses an empty buffer; give it one byte it will not show.
  static const uint8_t empty[1] = {0};
  FILE *f = fmemopen((void *)(size ? data : empty), size ? size : 1, "rb");
  if (f && !size) fseek(f, 1, SEEK_SET);
  return f;
}

int fuzzDrain(Stream *str) {
  // Bulk reads of changing sizes between single bytes, so both ways of
  // reading a decoder are exercised on the same data.
  static Guchar buf[1024];
  int n = 0, turn = 0;
  str->reset();
  while (n < fuzzMaxOutput) {
    if (++turn & 1) {
      if (str->getChar() == EOF) break;
      ++n;
    } else {
      int got = str->getBlock(buf, 1 + (turn * 37) % (int)sizeof(buf));
      if (got <= 0) break;
      n += got;
    }
  }
  return n;
}

void fuzzFilter(const char *name, Object *params, const uint8_t *data, size_t size) {
  FILE *f = fuzzFile(data, size);
  if (!f) {
    params->free();
    return;
  }
  Object dict, obj;
  dict.initDict();
  dict.dictAdd(copyString("Filter"), obj.initName(name));
  dict.dictAdd(copyString("DecodeParms"), params);
  Object dict2;
  dict.copy(&dict2);
  Stream *base = new FileStream(f, 0, (int)size, &dict2);
  Stream *str = base->addFilters(&dict);
  fuzzDrain(str);
  delete str;
  dict.free();
  fclose(f);
}
