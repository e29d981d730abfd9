// The standard security handler: the 40-bit RC4 file key derived with MD5
// from the user password, and the per-object decryptor that the parser
// applies to strings and the file stream to stream data as it is read.
#ifndef DECRYPT_H
#define DECRYPT_H

#include "support/gtypes.h"
#include "support/GString.h"

// Bytes of the file key that revision 2 uses (40 bits).
static const int fileKeyLength = 5;

void rc4InitKey(const Guchar *key, int keyLen, Guchar *state);

// One RC4 output step applied to c; encrypting and decrypting are the same.
inline Guchar rc4DecryptByte(Guchar *state, Guchar *x, Guchar *y, Guchar c) {
  Guchar x1 = *x = (Guchar)(*x + 1);
  Guchar tx = state[x1];
  Guchar y1 = *y = (Guchar)(*y + tx);
  Guchar ty = state[y1];
  state[x1] = ty;
  state[y1] = tx;
  return c ^ state[(Guchar)(tx + ty)];
}

// RFC 1321 digest of msgLen bytes (a negative length counts as 0).
void md5(const Guchar *msg, int msgLen, Guchar *digest);

class Decrypt {
public:
  // The decryptor of object objNum, generation objGen, at the start of its key stream.
  Decrypt(const Guchar *fileKey, int objNum, int objGen);

  // Computes the file key into fileKey (16 bytes written, the first
  // fileKeyLength used) and returns whether userPassword (null: none) is the
  // user password. ownerKey and userKey must hold 32 bytes.
  static GBool makeFileKey(GString *ownerKey, GString *userKey, int permissions, GString *fileID,
                           GString *userPassword, Guchar *fileKey);

  // Restarts the key stream from its first byte.
  void reset();

  Guchar decryptByte(Guchar c) { return rc4DecryptByte(state, &x, &y, c); }

private:
  Guchar objKey[16];
  Guchar state[256];
  Guchar x, y;
};

#endif
