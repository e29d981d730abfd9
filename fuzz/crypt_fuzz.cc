// Decryption of strings and streams; the first byte chooses the algorithm,
// the next 32 give the file key, the rest is the encrypted data.
#include <cstring>

#include "FuzzUtil.h"
#include "stream/Decrypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes in = {data, size};
  static const CryptAlgorithm algs[3] = {cryptRC4, cryptAES, cryptAES256};
  int choice = in.next();
  CryptFilters crypt;
  crypt.strAlg = crypt.stmAlg = algs[choice % 3];
  crypt.keyLength = crypt.stmAlg == cryptAES256 ? 32 : 5 + (choice >> 2) % 12;
  for (int i = 0; i < maxFileKeyLength; ++i)
    crypt.fileKey[i] = (Guchar)in.next();

  GString s((const char *)in.data, (int)in.size);
  Decrypt(&crypt, crypt.strAlg, 1, 0).decryptString(&s);

  FILE *f = fuzzFile(in.data, in.size);
  if (!f) return 0;
  Object dict;
  dict.initNull();
  Stream *str = new DecryptStream(new FileStream(f, 0, (int)in.size, &dict),
                                  Decrypt(&crypt, crypt.stmAlg, 3, 1));
  fuzzDrain(str);
  str->reset();
  fuzzDrain(str);
  delete str;
  fclose(f);
  return 0;
}
