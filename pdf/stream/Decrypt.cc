// The standard security handler: RC4, MD5 (RFC 1321), the revision-2 file
// key and object keys. Its input is the trailer's encryption dictionary and
// ID, read by the cross-reference table, and the bytes of strings and streams.
#include "stream/Decrypt.h"

#include <cstring>
#include "support/gmem.h"
#include "stream/DecryptPad.h"

// Longest file ID hashed; IDs are 16 bytes in practice, and the bound keeps
// the buffer size from overflowing on a forged one.
static const int maxFileIDLength = 1 << 20;

// RFC 1321 per-round shift amounts and the sine-derived constants T[1..64].
static const int md5Shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

static const Guint md5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

static void md5Block(Guint *abcd, const Guchar *block) {
  Guint m[16];
  for (int i = 0; i < 16; ++i) {
    m[i] = (Guint)block[4 * i] | ((Guint)block[4 * i + 1] << 8) | ((Guint)block[4 * i + 2] << 16) |
           ((Guint)block[4 * i + 3] << 24);
  }
  Guint a = abcd[0], b = abcd[1], c = abcd[2], d = abcd[3];
  for (int i = 0; i < 64; ++i) {
    Guint f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (b & d) | (c & ~d);
      g = (5 * i + 1) & 15;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) & 15;
    }
    Guint t = a + f + md5Sines[i] + m[g];
    a = d;
    d = c;
    c = b;
    b = b + ((t << md5Shifts[i]) | (t >> (32 - md5Shifts[i])));
  }
  abcd[0] += a;
  abcd[1] += b;
  abcd[2] += c;
  abcd[3] += d;
}

void md5(const Guchar *msg, int msgLen, Guchar *digest) {
  Guint abcd[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  if (msgLen < 0) msgLen = 0;
  int i = 0;
  for (; i + 64 <= msgLen; i += 64)
    md5Block(abcd, msg + i);

  // RFC 1321 3.1-3.2: a 1 bit, zeros to 56 mod 64, then the bit length.
  Guchar tail[128];
  int rest = msgLen - i;
  memcpy(tail, msg + i, rest);
  tail[rest] = 0x80;
  int tailLen = rest + 1 <= 56 ? 64 : 128;
  memset(tail + rest + 1, 0, tailLen - rest - 1);
  unsigned long long bits = (unsigned long long)msgLen * 8;
  for (int k = 0; k < 8; ++k)
    tail[tailLen - 8 + k] = (Guchar)(bits >> (8 * k));
  md5Block(abcd, tail);
  if (tailLen == 128) md5Block(abcd, tail + 64);

  for (int k = 0; k < 4; ++k) {
    digest[4 * k] = (Guchar)abcd[k];
    digest[4 * k + 1] = (Guchar)(abcd[k] >> 8);
    digest[4 * k + 2] = (Guchar)(abcd[k] >> 16);
    digest[4 * k + 3] = (Guchar)(abcd[k] >> 24);
  }
}

void rc4InitKey(const Guchar *key, int keyLen, Guchar *state) {
  for (int i = 0; i < 256; ++i)
    state[i] = (Guchar)i;
  if (keyLen <= 0) return;
  Guchar j = 0;
  for (int i = 0, k = 0; i < 256; ++i) {
    j = (Guchar)(j + state[i] + key[k]);
    Guchar t = state[i];
    state[i] = state[j];
    state[j] = t;
    if (++k == keyLen) k = 0;
  }
}

Decrypt::Decrypt(const Guchar *fileKey, int objNum, int objGen) {
  Guchar buf[fileKeyLength + 5];
  memcpy(buf, fileKey, fileKeyLength);
  buf[fileKeyLength] = (Guchar)objNum;
  buf[fileKeyLength + 1] = (Guchar)(objNum >> 8);
  buf[fileKeyLength + 2] = (Guchar)(objNum >> 16);
  buf[fileKeyLength + 3] = (Guchar)objGen;
  buf[fileKeyLength + 4] = (Guchar)(objGen >> 8);
  md5(buf, fileKeyLength + 5, objKey);
  reset();
}

void Decrypt::reset() {
  rc4InitKey(objKey, fileKeyLength + 5, state);
  x = y = 0;
}

GBool Decrypt::makeFileKey(GString *ownerKey, GString *userKey, int permissions, GString *fileID,
                           GString *userPassword, Guchar *fileKey) {
  int idLen = fileID ? fileID->getLength() : 0;
  if (idLen > maxFileIDLength) idLen = maxFileIDLength;
  Guchar *buf = (Guchar *)gmalloc(68 + idLen);

  int pwLen = 0;
  if (userPassword) {
    pwLen = userPassword->getLength() < 32 ? userPassword->getLength() : 32;
    memcpy(buf, userPassword->getCString(), pwLen);
  }
  memcpy(buf + pwLen, passwordPad, 32 - pwLen);
  memcpy(buf + 32, ownerKey->getCString(), 32);
  Guint p = (Guint)permissions;
  buf[64] = (Guchar)p;
  buf[65] = (Guchar)(p >> 8);
  buf[66] = (Guchar)(p >> 16);
  buf[67] = (Guchar)(p >> 24);
  if (idLen > 0) memcpy(buf + 68, fileID->getCString(), idLen);
  md5(buf, 68 + idLen, fileKey);
  // The buffer held the padded password; leave no copy of it behind.
  memset(buf, 0, 68 + idLen);
  gfree(buf);

  Guchar state[256];
  Guchar x = 0, y = 0;
  rc4InitKey(fileKey, fileKeyLength, state);
  GBool ok = gTrue;
  for (int i = 0; i < 32; ++i) {
    Guchar c = rc4DecryptByte(state, &x, &y, (Guchar)userKey->getChar(i));
    if (c != passwordPad[i]) ok = gFalse;
  }
  return ok;
}
