// SHA-256, SHA-384 and SHA-512 (FIPS 180-4): the digests of the AES-256
// password checks. Their input is a password with salts and key material.
#include "stream/Decrypt.h"

#include <cstring>
#include "stream/DecryptTables.h"

// Whole blocks of the message go through a compression function that updates eight chaining words
// in place. The leftover bytes are then padded in a local buffer and compressed as one or two last
// blocks, and the words are written out high byte first. The 32-bit and 64-bit forms have a block
// function each, while sha384 and sha512 share one driver and differ in initial words and output
// length. Nothing is kept between calls, so a message must be passed whole.
typedef unsigned long long Gu64;

// n must lie between 1 and 31: with 0 the left shift would be by the full width, which C++ leaves
// undefined.
static inline Guint ror32(Guint x, int n) { return (x >> n) | (x << (32 - n)); }
static inline Gu64 ror64(Gu64 x, int n) { return (x >> n) | (x << (64 - n)); }

static void sha256Block(Guint *h, const Guchar *block) {
  Guint w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = ((Guint)block[4 * i] << 24) | ((Guint)block[4 * i + 1] << 16) |
           ((Guint)block[4 * i + 2] << 8) | block[4 * i + 3];
  // Starts at 16 because each new word reaches back 16 places; sums wrap modulo 2^32 as the
  // algorithm needs.
  for (int i = 16; i < 64; ++i) {
    Guint s0 = ror32(w[i - 15], 7) ^ ror32(w[i - 15], 18) ^ (w[i - 15] >> 3);
    Guint s1 = ror32(w[i - 2], 17) ^ ror32(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  Guint a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int i = 0; i < 64; ++i) {
    Guint t1 =
        hh + (ror32(e, 6) ^ ror32(e, 11) ^ ror32(e, 25)) + ((e & f) ^ (~e & g)) + sha256K[i] + w[i];
    Guint t2 = (ror32(a, 2) ^ ror32(a, 13) ^ ror32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The shift runs from the last variable up, so each takes its neighbour's old value; e must
    // take d before d is overwritten.
    hh = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += hh;
}

void sha256(const Guchar *msg, int msgLen, Guchar *digest) {
  Guint h[8];
  memcpy(h, sha256Init, sizeof(h));
  // A negative length is hashed as an empty message.
  if (msgLen < 0) msgLen = 0;
  int i = 0;
  for (; i + 64 <= msgLen; i += 64)
    sha256Block(h, msg + i);
  // FIPS 180-4 5.1.1: a 1 bit, zeros to 56 mod 64, the big-endian bit length.
  Guchar tail[128];
  int rest = msgLen - i;
  if (rest > 0) memcpy(tail, msg + i, rest);
  tail[rest] = 0x80;
  // The 0x80 byte and the 8 length bytes must both fit: 55 left over bytes fill one block exactly,
  // 56 need a second.
  int tailLen = rest + 1 <= 56 ? 64 : 128;
  memset(tail + rest + 1, 0, tailLen - rest - 1);
  // Widened before the multiplication, since the bit count of a large message overflows an int.
  Gu64 bits = (Gu64)msgLen * 8;
  for (int k = 0; k < 8; ++k)
    tail[tailLen - 1 - k] = (Guchar)(bits >> (8 * k));
  sha256Block(h, tail);
  if (tailLen == 128) sha256Block(h, tail + 64);
  for (int k = 0; k < 8; ++k) {
    digest[4 * k] = (Guchar)(h[k] >> 24);
    digest[4 * k + 1] = (Guchar)(h[k] >> 16);
    digest[4 * k + 2] = (Guchar)(h[k] >> 8);
    digest[4 * k + 3] = (Guchar)h[k];
  }
}

static void sha512Block(Gu64 *h, const Guchar *block) {
  Gu64 w[80];
  for (int i = 0; i < 16; ++i) {
    // Cleared first because the loop below shifts bytes into the old value.
    w[i] = 0;
    for (int k = 0; k < 8; ++k)
      w[i] = (w[i] << 8) | block[8 * i + k];
  }
  for (int i = 16; i < 80; ++i) {
    Gu64 s0 = ror64(w[i - 15], 1) ^ ror64(w[i - 15], 8) ^ (w[i - 15] >> 7);
    Gu64 s1 = ror64(w[i - 2], 19) ^ ror64(w[i - 2], 61) ^ (w[i - 2] >> 6);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  Gu64 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (int i = 0; i < 80; ++i) {
    Gu64 t1 = hh + (ror64(e, 14) ^ ror64(e, 18) ^ ror64(e, 41)) + ((e & f) ^ (~e & g)) +
              sha512K[i] + w[i];
    Gu64 t2 = (ror64(a, 28) ^ ror64(a, 34) ^ ror64(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
    hh = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += hh;
}

// SHA-512 from the initial value init, giving digestLen bytes of the result.
static void sha512Family(const Gu64 *init, const Guchar *msg, int msgLen, Guchar *digest,
                         int digestLen) {
  Gu64 h[8];
  memcpy(h, init, sizeof(h));
  if (msgLen < 0) msgLen = 0;
  int i = 0;
  for (; i + 128 <= msgLen; i += 128)
    sha512Block(h, msg + i);
  // FIPS 180-4 5.1.2: a 1 bit, zeros to 112 mod 128, a 128-bit bit length.
  Guchar tail[256];
  int rest = msgLen - i;
  if (rest > 0) memcpy(tail, msg + i, rest);
  tail[rest] = 0x80;
  // The length field takes 16 bytes here, so 111 left over bytes still fit one block and 112 need
  // two.
  int tailLen = rest + 1 <= 112 ? 128 : 256;
  memset(tail + rest + 1, 0, tailLen - rest - 1);
  Gu64 bits = (Gu64)msgLen * 8;
  // Only the low 8 bytes of the length field are written; the memset above has zeroed the high 8.
  for (int k = 0; k < 8; ++k)
    tail[tailLen - 1 - k] = (Guchar)(bits >> (8 * k));
  sha512Block(h, tail);
  if (tailLen == 256) sha512Block(h, tail + 128);
  // Byte 9, for example, is h[1] >> 48. A digestLen of 48 stops after the sixth word, which is how
  // SHA-384 is cut short.
  for (int k = 0; k < digestLen; ++k)
    digest[k] = (Guchar)(h[k / 8] >> (56 - 8 * (k % 8)));
}

void sha384(const Guchar *msg, int msgLen, Guchar *digest) {
  sha512Family(sha384Init, msg, msgLen, digest, 48);
}

void sha512(const Guchar *msg, int msgLen, Guchar *digest) {
  sha512Family(sha512Init, msg, msgLen, digest, 64);
}
