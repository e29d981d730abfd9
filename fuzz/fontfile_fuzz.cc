// Type 1 and compact font program readers over arbitrary bytes; the first
// byte picks the reader.
#include "support/Error.h"
#include "FuzzUtil.h"
#include "font/FontEncoding.h"
#include "font/FontFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size) return 0;
  errQuiet = 1;
  FontFile *ff;
  if (data[0] & 1)
    ff = new Type1CFontFile((const char *)data + 1, (int)size - 1);
  else
    ff = new Type1FontFile((const char *)data + 1, (int)size - 1);
  (void)ff->getName();
  FontEncoding *enc = ff->getEncoding(gTrue);
  delete enc;
  delete ff;
  return 0;
}
