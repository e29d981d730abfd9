// Decryption of strings and streams: RC4, MD5 (RFC 1321), the crypt
// filters, object keys and the decrypting stream. Its input is the key that
// the document's security handler found and the bytes of strings and
// streams as the parser reads them.
#include "stream/Decrypt.h"

#include <cstring>
#include "support/Error.h"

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

// Mixes one 64-byte block into the running state abcd, so the blocks of a message must be passed
// in order. Bytes are read low byte first, and the casts to Guint come before the shifts so that a
// byte of 0x80 or more is not moved into the sign bit of an int.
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
      // Each round of 16 steps visits all sixteen words in another order; here i = 16, 17, 18
      // picks words 1, 6, 11.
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
  // The 0x80 byte and the 8 length bytes must fit after the rest: 55 left-over bytes fill one
  // block exactly (55 + 1 + 8 = 64), while 56 need a second one.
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

// Builds the 256-byte permutation that rc4DecryptByte then steps through. That function changes
// the state, so a new string or pass needs a fresh call here, with x and y back at 0. An empty key
// leaves the identity permutation.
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

//------------------------------------------------------------------------
// CryptFilters
//------------------------------------------------------------------------

CryptFilters::CryptFilters()
    : keyLength(0), strAlg(cryptNone), stmAlg(cryptNone), effAlg(cryptNone),
      encryptMetadata(gTrue) {
  memset(fileKey, 0, sizeof(fileKey));
}

void CryptFilters::addFilter(const char *name, CryptAlgorithm alg) {
  named.push_back(std::make_pair(std::string(name), alg));
}

// Identity is answered before the list is searched, so an added filter of that name has no effect.
// Of two entries with the same name the earlier one wins. On failure *alg keeps its old value.
GBool CryptFilters::lookupFilter(const char *name, CryptAlgorithm *alg) const {
  if (!strcmp(name, "Identity")) {
    *alg = cryptNone;
    return gTrue;
  }
  for (const auto &f : named) {
    if (f.first == name) {
      *alg = f.second;
      return gTrue;
    }
  }
  return gFalse;
}

CryptAlgorithm CryptFilters::getStreamAlgorithm(Object *dict) const {
  Object type, filter, first, params, name;
  CryptAlgorithm alg = stmAlg;
  dict->dictLookup("Type", &type);
  if (type.isName("XRef") || (type.isName("Metadata") && !encryptMetadata)) {
    type.free();
    return cryptNone;
  }
  if (type.isName("EmbeddedFile")) alg = effAlg;
  type.free();

  // A Crypt filter may only come first, and then decides for the stream.
  dict->dictLookup("Filter", &filter);
  // Filter may be one name or an array of them; either way first ends up as the object to test. An
  // empty array is copied whole and so matches no name.
  if (filter.isArray() && filter.arrayGetLength() > 0) {
    filter.arrayGet(0, &first);
  } else {
    filter.copy(&first);
  }
  if (first.isName("Crypt")) {
    dict->dictLookup("DecodeParms", &params);
    // DecodeParms given as an array runs parallel to Filter, so its element 0 belongs to the Crypt
    // filter. The array is freed before params takes over p0, and the free at the end then
    // releases that element.
    if (params.isArray()) {
      Object p0;
      if (params.arrayGetLength() > 0)
        params.arrayGet(0, &p0);
      else
        p0.initNull();
      params.free();
      params = p0;
    }
    if (params.isDict()) params.dictLookup("Name", &name);
    // Crypt without a Name means Identity, as the PDF standard has it; this overrides even the
    // document's own stream filter.
    if (!name.isName()) {
      alg = cryptNone;
    } else if (!lookupFilter(name.getName(), &alg)) {
      // An unknown name must not fall back to stmAlg, which could decrypt with the wrong method
      // and yield noise.
      error(-1, "Unknown crypt filter '%s'", name.getName());
      alg = cryptUnusable;
    }
    name.free();
    params.free();
  }
  first.free();
  filter.free();
  return alg;
}

//------------------------------------------------------------------------
// Decrypt
//------------------------------------------------------------------------

Decrypt::Decrypt(const CryptFilters *filters, CryptAlgorithm algA, int objNum, int objGen)
    : alg(algA) {
  int n = filters->keyLength;
  if (alg == cryptAES256) {
    memcpy(objKey, filters->fileKey, n);
    objKeyLength = n;
    return;
  }
  // Key || low 3 bytes of the number || low 2 of the generation (|| "sAlT" for AES).
  Guchar buf[maxFileKeyLength + 9];
  memcpy(buf, filters->fileKey, n);
  // Low bytes first: object 300, generation 0 adds 2c 01 00 00 00.
  buf[n] = (Guchar)objNum;
  buf[n + 1] = (Guchar)(objNum >> 8);
  buf[n + 2] = (Guchar)(objNum >> 16);
  buf[n + 3] = (Guchar)objGen;
  buf[n + 4] = (Guchar)(objGen >> 8);
  int len = n + 5;
  if (alg == cryptAES) {
    memcpy(buf + len, "sAlT", 4);
    len += 4;
  }
  Guchar digest[16];
  md5(buf, len, digest);
  // The key is five bytes longer than the file key but at most the 16 bytes of the digest: a
  // 5-byte file key gives 10, a 16-byte one gives 16.
  objKeyLength = n + 5 < 16 ? n + 5 : 16;
  memcpy(objKey, digest, objKeyLength);
}

// The length of the data that PKCS#7 padding leaves of the len decrypted
// bytes at p, or -1 when the padding is damaged.
static int unpaddedLength(const Guchar *p, int len) {
  if (len < 16) return -1;
  // The last byte is the pad count, and that many bytes at the end must all equal it: 16 bytes
  // ending in 03 03 03 leave 13, and a full block of 0x10 leaves 0.
  int pad = p[len - 1];
  if (pad < 1 || pad > 16) return -1;
  for (int i = len - pad; i < len; ++i)
    if (p[i] != pad) return -1;
  return len - pad;
}

void Decrypt::decryptString(GString *s) {
  int len = s->getLength();
  Guchar *p = (Guchar *)s->getCString();
  if (alg == cryptRC4) {
    Guchar state[256];
    Guchar x = 0, y = 0;
    rc4InitKey(objKey, objKeyLength, state);
    for (int i = 0; i < len; ++i)
      p[i] = rc4DecryptByte(state, &x, &y, p[i]);
    return;
  }
  if ((alg != cryptAES && alg != cryptAES256) || len == 0) return;
  if (len < 16) {
    error(-1, "Damaged AES-encrypted string (%d bytes)", len);
    s->clear();
    return;
  }

  // IV, then whole blocks; a partial block at the end is dropped.
  int whole = (len - 16) / 16 * 16;
  AESKey key;
  aesSetKey(&key, objKey, objKeyLength);
  aesDecryptCBC(&key, p, p + 16, whole, p + 16);
  // With len 50, whole is 32 and 2 bytes are left over; if the plain text ends in five bytes of
  // 05, keep is 27 and the string ends up with 27 bytes, though the odd length is still reported.
  // Bad padding keeps all 32.
  int keep = unpaddedLength(p + 16, whole);
  if (keep < 0 || len != 16 + whole) {
    error(-1, "Damaged AES-encrypted string (%d bytes)", len);
    if (keep < 0) keep = whole;
  }
  // The tail goes before the IV: removing the first 16 bytes first would shift the offsets used
  // for the tail.
  s->del(16 + keep, len - 16 - keep);
  s->del(0, 16);
}

//------------------------------------------------------------------------
// DecryptStream
//------------------------------------------------------------------------

DecryptStream::DecryptStream(Stream *strA, const Decrypt &decryptA)
    : FilterStream(strA), decrypt(decryptA), rc4X(0), rc4Y(0), heldLen(0), atEnd(gTrue),
      reported(gFalse), bufPtr(buf), bufEnd(buf) {
  // The AES schedule is fixed for the object, so it is set once here, while reset rebuilds the RC4
  // state, which decrypting uses up. atEnd starts true, so reads give EOF until reset is called.
  if (decrypt.getAlgorithm() == cryptAES || decrypt.getAlgorithm() == cryptAES256)
    aesSetKey(&aesKey, decrypt.getKey(), decrypt.getKeyLength());
}

DecryptStream::~DecryptStream() { delete str; }

void DecryptStream::reset() {
  str->reset();
  bufPtr = bufEnd = buf;
  heldLen = 0;
  atEnd = gFalse;
  reported = gFalse;
  if (decrypt.getAlgorithm() == cryptRC4) {
    rc4InitKey(decrypt.getKey(), decrypt.getKeyLength(), rc4State);
    rc4X = rc4Y = 0;
  } else {
    // The first 16 bytes are the IV, which acts as the ciphertext block before the first one. An
    // input without a single byte is taken as empty, without a message.
    int n = str->getBlock(cbcPrev, 16);
    if (n < 16) {
      if (n > 0) error(getPos(), "Damaged AES-encrypted stream (shorter than its IV)");
      atEnd = gTrue;
    }
  }
}

GBool DecryptStream::fillBuf() {
  if (atEnd) return gFalse;
  if (decrypt.getAlgorithm() != cryptRC4) return fillAES();
  int n = str->getBlock(buf, decryptBufSize);
  for (int i = 0; i < n; ++i)
    buf[i] = rc4DecryptByte(rc4State, &rc4X, &rc4Y, buf[i]);
  bufPtr = buf;
  bufEnd = buf + n;
  // A short block means the input has ended; the bytes already read are still handed out.
  if (n < decryptBufSize) atEnd = gTrue;
  return n > 0;
}

// The last whole block is held back until more data follows it: only the
// block at the end of the data carries the padding.
GBool DecryptStream::fillAES() {
  // Held ciphertext goes in front of the new data, which is why buf has 16 bytes more than
  // decryptBufSize. For 4112 bytes after the IV, the first call decrypts 4080 and holds 16; the
  // second reads 16 more, decrypts 32 and strips the padding.
  memcpy(buf, held, heldLen);
  int n = str->getBlock(buf + heldLen, decryptBufSize);
  int total = heldLen + n;
  int out;
  if (n == decryptBufSize) {
    out = total - 16;
    memcpy(held, buf + out, 16);
    heldLen = 16;
  } else {
    atEnd = gTrue;
    out = total / 16 * 16;
    heldLen = 0;
  }
  Guchar iv[16];
  // Decryption below overwrites buf, so the last ciphertext block must be saved for the next call
  // first, and the present chaining block copied to iv before that.
  memcpy(iv, cbcPrev, 16);
  if (out > 0) memcpy(cbcPrev, buf + out - 16, 16);
  aesDecryptCBC(&aesKey, iv, buf, out, buf);
  if (atEnd) {
    int keep = unpaddedLength(buf, out);
    if ((keep < 0 || out != total) && !reported) {
      error(getPos(), "Damaged AES-encrypted stream (padding or length)");
      reported = gTrue;
    }
    if (keep >= 0) out = keep;
  }
  bufPtr = buf;
  bufEnd = buf + out;
  return out > 0;
}

int DecryptStream::getBlock(Guchar *dst, int size) {
  return copyBuffered(bufPtr, bufEnd, dst, size, [this] { return fillBuf(); });
}
