// Type 1, compact and TrueType font program readers over arbitrary bytes;
// the first byte picks the reader.
#include "support/Error.h"
#include "FuzzUtil.h"
#include "font/FontEncoding.h"
#include "font/FontFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!size) return 0;
  errQuiet = 1;
  FontFile *ff;
  if ((data[0] & 3) == 2) {
    TrueTypeFontFile tt((const char *)data + 1, (int)size - 1);
    // Unsigned: 200,000 glyph numbers of up to 65,535 add up past 2^31.
    unsigned sum = 0;
    for (Guint code = 0; code < 0x10100; ++code)
      sum += (unsigned)tt.mapCode(3, 1, code) + (unsigned)tt.mapCode(3, 0, code) +
             (unsigned)tt.mapCode(1, 0, code);
    (void)sum;
    return 0;
  }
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
