// AES (FIPS 197) with 128- and 256-bit keys, and CBC over whole blocks: the
// cipher of AESV2 and AESV3 data and of the revision-6 password hash. Its
// input is a key and blocks of a string or stream being decrypted.
#include "stream/Decrypt.h"

#include <cstring>
#include "stream/DecryptTables.h"

// Expands a 16- or 32-byte key into round keys, then runs single blocks or CBC chains of blocks
// through the cipher. aesSetKey must fill an AESKey before the other functions use it; after that
// the key is only read, so one schedule serves many calls. The two CBC functions carry a chaining
// block from one call of the block function to the next, and the block functions work on a local
// copy of the state. xtime, doubling in GF(2^8), is the base of the key constants and both column
// mixes: 0x57 gives 0xae and 0x80 gives 0x1b.
static inline Guchar xtime(Guchar b) { return (Guchar)((b << 1) ^ ((b & 0x80) ? 0x1b : 0)); }

void aesSetKey(AESKey *key, const Guchar *keyBytes, int keyLen) {
  // A length other than 32 is treated as 16 bytes. The schedule then has 4 * 11 = 44 words or 4 *
  // 15 = 60, which fills w.
  int nk = keyLen == 32 ? 8 : 4;
  key->rounds = nk + 6;
  int total = 4 * (key->rounds + 1);
  for (int i = 0; i < nk; ++i)
    key->w[i] = ((Guint)keyBytes[4 * i] << 24) | ((Guint)keyBytes[4 * i + 1] << 16) |
                ((Guint)keyBytes[4 * i + 2] << 8) | keyBytes[4 * i + 3];
  Guchar rcon = 1;
  for (int i = nk; i < total; ++i) {
    Guint t = key->w[i - 1];
    // Each nk-th word is rotated by a byte, substituted and mixed with rcon, which doubles each
    // time: 1, 2, 4 up to 0x80, then 0x1b.
    if (i % nk == 0) {
      t = (t << 8) | (t >> 24);
      t = ((Guint)aesSbox[t >> 24] << 24) | ((Guint)aesSbox[(t >> 16) & 0xff] << 16) |
          ((Guint)aesSbox[(t >> 8) & 0xff] << 8) | aesSbox[t & 0xff];
      t ^= (Guint)rcon << 24;
      rcon = xtime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      t = ((Guint)aesSbox[t >> 24] << 24) | ((Guint)aesSbox[(t >> 16) & 0xff] << 16) |
          ((Guint)aesSbox[(t >> 8) & 0xff] << 8) | aesSbox[t & 0xff];
    }
    key->w[i] = key->w[i - nk] ^ t;
  }
}

// The state is column-major: byte r of column c at s[4 * c + r].
static void addRoundKey(Guchar *s, const Guint *w) {
  for (int c = 0; c < 4; ++c) {
    s[4 * c] ^= (Guchar)(w[c] >> 24);
    s[4 * c + 1] ^= (Guchar)(w[c] >> 16);
    s[4 * c + 2] ^= (Guchar)(w[c] >> 8);
    s[4 * c + 3] ^= (Guchar)w[c];
  }
}

void aesEncryptBlock(const AESKey *key, const Guchar *in, Guchar *out) {
  Guchar s[16], t[16];
  memcpy(s, in, 16);
  addRoundKey(s, key->w);
  for (int round = 1; round <= key->rounds; ++round) {
    // SubBytes and ShiftRows: row r moves left by r columns.
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        t[4 * c + r] = aesSbox[s[4 * ((c + r) & 3) + r]];
    // The last round leaves out the column mix, as the standard requires; aesDecryptBlock mirrors
    // this by skipping the inverse mix at round 0.
    if (round < key->rounds) {
      for (int c = 0; c < 4; ++c) {
        Guchar *a = t + 4 * c;
        Guchar a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
        s[4 * c] = (Guchar)(xtime(a0) ^ xtime(a1) ^ a1 ^ a2 ^ a3);
        s[4 * c + 1] = (Guchar)(a0 ^ xtime(a1) ^ xtime(a2) ^ a2 ^ a3);
        s[4 * c + 2] = (Guchar)(a0 ^ a1 ^ xtime(a2) ^ xtime(a3) ^ a3);
        s[4 * c + 3] = (Guchar)(xtime(a0) ^ a0 ^ a1 ^ a2 ^ xtime(a3));
      }
    } else {
      memcpy(s, t, 16);
    }
    addRoundKey(s, key->w + 4 * round);
  }
  memcpy(out, s, 16);
}

void aesDecryptBlock(const AESKey *key, const Guchar *in, Guchar *out) {
  Guchar s[16], t[16];
  memcpy(s, in, 16);
  addRoundKey(s, key->w + 4 * key->rounds);
  for (int round = key->rounds - 1; round >= 0; --round) {
    // InvShiftRows and InvSubBytes: row r moves right by r columns.
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        t[4 * ((c + r) & 3) + r] = aesInvSbox[s[4 * c + r]];
    // The key is added before the inverse column mix, so the encryption round keys serve
    // unchanged; swapping the two steps would call for transformed keys.
    addRoundKey(t, key->w + 4 * round);
    if (round > 0) {
      // InvMixColumns: each byte times 14, 11, 13 and 9, from its doublings.
      for (int c = 0; c < 4; ++c) {
        Guchar m9[4], m11[4], m13[4], m14[4];
        for (int r = 0; r < 4; ++r) {
          Guchar a = t[4 * c + r], a2 = xtime(a), a4 = xtime(a2), a8 = xtime(a4);
          m9[r] = a8 ^ a;
          m11[r] = a8 ^ a2 ^ a;
          m13[r] = a8 ^ a4 ^ a;
          m14[r] = a8 ^ a4 ^ a2;
        }
        s[4 * c] = (Guchar)(m14[0] ^ m11[1] ^ m13[2] ^ m9[3]);
        s[4 * c + 1] = (Guchar)(m9[0] ^ m14[1] ^ m11[2] ^ m13[3]);
        s[4 * c + 2] = (Guchar)(m13[0] ^ m9[1] ^ m14[2] ^ m11[3]);
        s[4 * c + 3] = (Guchar)(m11[0] ^ m13[1] ^ m9[2] ^ m14[3]);
      }
    } else {
      memcpy(s, t, 16);
    }
  }
  memcpy(out, s, 16);
}

void aesEncryptCBC(const AESKey *key, const Guchar *iv, const Guchar *in, int len, Guchar *out) {
  Guchar prev[16];
  memcpy(prev, iv, 16);
  for (int i = 0; i + 16 <= len; i += 16) {
    Guchar block[16];
    for (int k = 0; k < 16; ++k)
      block[k] = in[i + k] ^ prev[k];
    aesEncryptBlock(key, block, out + i);
    memcpy(prev, out + i, 16);
  }
}

void aesDecryptCBC(const AESKey *key, const Guchar *iv, const Guchar *in, int len, Guchar *out) {
  Guchar prev[16], cipher[16];
  memcpy(prev, iv, 16);
  for (int i = 0; i + 16 <= len; i += 16) {
    // out may be the same buffer as in, so the ciphertext block is saved before it is overwritten;
    // the next block's output is XORed with it.
    memcpy(cipher, in + i, 16);
    aesDecryptBlock(key, cipher, out + i);
    for (int k = 0; k < 16; ++k)
      out[i + k] ^= prev[k];
    memcpy(prev, cipher, 16);
  }
}
