// Decryption of strings and streams: the ciphers and digests of the
// standard security handler (RC4, MD5, AES, SHA-2), the crypt filters a
// document's security handler sets up, the per-object keys derived from
// them, and the stream that decrypts an encrypted stream's raw bytes as
// they come from the file.
#ifndef DECRYPT_H
#define DECRYPT_H

#include <string>
#include <vector>
#include "support/gtypes.h"
#include "support/GString.h"
#include "stream/Stream.h"

// Bytes of the file key that revision 2 uses (40 bits).
static const int fileKeyLength = 5;
// Longest file key: AES-256.
static const int maxFileKeyLength = 32;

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

// FIPS 180-4 digests (32, 48 and 64 bytes) of msgLen bytes (negative: 0).
void sha256(const Guchar *msg, int msgLen, Guchar *digest);
void sha384(const Guchar *msg, int msgLen, Guchar *digest);
void sha512(const Guchar *msg, int msgLen, Guchar *digest);

// FIPS 197 key schedule for a 16- or 32-byte key.
struct AESKey {
  Guint w[60]; // round keys, 4 words per round
  int rounds;  // 10 or 14
};
void aesSetKey(AESKey *key, const Guchar *keyBytes, int keyLen);
void aesEncryptBlock(const AESKey *key, const Guchar *in, Guchar *out);
void aesDecryptBlock(const AESKey *key, const Guchar *in, Guchar *out);
// CBC over len bytes (a multiple of 16) from iv, no padding; in and out may
// be the same buffer.
void aesEncryptCBC(const AESKey *key, const Guchar *iv, const Guchar *in, int len, Guchar *out);
void aesDecryptCBC(const AESKey *key, const Guchar *iv, const Guchar *in, int len, Guchar *out);

enum CryptAlgorithm {
  cryptNone,    // Identity: the data is stored as it is
  cryptRC4,     // V2
  cryptAES,     // AESV2, 128-bit
  cryptAES256,  // AESV3
  cryptUnusable // a crypt filter this reader cannot apply: the data reads as empty
};

// What a document's security handler found: the file key and the crypt
// filter of strings, of streams, of embedded files, and of each named filter
// a stream may ask for through its own Crypt filter.
class CryptFilters {
public:
  CryptFilters();

  Guchar fileKey[maxFileKeyLength];
  int keyLength; // bytes of fileKey in use
  CryptAlgorithm strAlg, stmAlg, effAlg;
  GBool encryptMetadata; // false: Metadata streams are stored unencrypted

  void addFilter(const char *name, CryptAlgorithm alg);
  // The named filter's algorithm ("Identity" is built in); false if none.
  GBool lookupFilter(const char *name, CryptAlgorithm *alg) const;

  // The algorithm for the stream with dictionary dict: none for
  // cross-reference streams and cleartext metadata, the stream's own Crypt
  // filter if it names one, else the document's stream filter.
  CryptAlgorithm getStreamAlgorithm(Object *dict) const;

private:
  std::vector<std::pair<std::string, CryptAlgorithm>> named;
};

// The key of one indirect object, objNum/objGen, for one algorithm.
class Decrypt {
public:
  Decrypt(const CryptFilters *filters, CryptAlgorithm alg, int objNum, int objGen);

  CryptAlgorithm getAlgorithm() { return alg; }
  const Guchar *getKey() { return objKey; }
  int getKeyLength() { return objKeyLength; }

  // Decrypts s in place: RC4, or AES with the IV in the first 16 bytes and
  // PKCS#7 padding; a damaged AES string keeps what its whole blocks give.
  void decryptString(GString *s);

private:
  CryptAlgorithm alg;
  Guchar objKey[maxFileKeyLength];
  int objKeyLength;
};

// Bytes of decrypted data held between refills.
static const int decryptBufSize = 4096;

// Decrypts its input, the raw bytes of one encrypted stream; sits directly
// above the stream's file window, below every decoder.
class DecryptStream : public FilterStream {
public:
  DecryptStream(Stream *strA, const Decrypt &decryptA);
  ~DecryptStream() override;

  StreamKind getKind() override { return strCrypt; }
  void reset() override;
  int getChar() override { return (bufPtr >= bufEnd && !fillBuf()) ? EOF : *bufPtr++; }
  int lookChar() override { return (bufPtr >= bufEnd && !fillBuf()) ? EOF : *bufPtr; }
  int getBlock(Guchar *dst, int size) override;
  GBool isBinary(GBool last = gTrue) override { return str->isBinary(last); }

private:
  GBool fillBuf();
  GBool fillAES();

  Decrypt decrypt;
  AESKey aesKey;
  Guchar rc4State[256];
  Guchar rc4X, rc4Y;
  Guchar cbcPrev[16]; // the ciphertext block before the next one
  Guchar held[32];    // ciphertext read but not yet decrypted
  int heldLen;
  GBool atEnd;    // the input is exhausted
  GBool reported; // a damaged AES stream is reported once per pass
  Guchar buf[decryptBufSize + 16];
  Guchar *bufPtr, *bufEnd;
};

#endif
