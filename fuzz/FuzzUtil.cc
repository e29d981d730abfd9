// Shared pieces of the fuzz targets.
#include "FuzzUtil.h"

#include "Error.h"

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
  int n = 0;
  str->reset();
  while (n < fuzzMaxOutput && str->getChar() != EOF)
    ++n;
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
