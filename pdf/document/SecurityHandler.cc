// The standard security handler. Its input is the Encrypt dictionary (V, R,
// O, U, P, Length, CF/StmF/StrF/EFF, EncryptMetadata, OE, UE, Perms) and the
// first string of the trailer's ID; a password from the command line.
#include "document/SecurityHandler.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "support/gmem.h"
#include "support/Error.h"
#include "support/SASLprep.h"
#include "stream/DecryptPad.h"

const int SecurityHandler::maxPasswordLength;
const int SecurityHandler::maxFileIDLength;

// Bytes of the password that revisions 2 to 4 pad or cut to.
static const int paddedPasswordLength = 32;
// Key lengths of revisions 3 and 4, in bits.
static const int minKeyBits = 40;
static const int maxKeyBits = 128;

// The password's bytes, cut to maxLen.
static int passwordBytes(GString *password, int maxLen, const Guchar **bytes) {
  if (!password) {
    *bytes = (const Guchar *)"";
    return 0;
  }
  *bytes = (const Guchar *)password->getCString();
  return password->getLength() < maxLen ? password->getLength() : maxLen;
}

static GBool getString(Object *dict, const char *key, int minLen, Object *obj) {
  dict->dictLookup(key, obj);
  return obj->isString() && obj->getString()->getLength() >= minLen;
}

GBool SecurityHandler::makeFileKey(int revision, int keyLength, GString *ownerKey, GString *userKey,
                                   int permissions, GString *fileID, GBool encryptMetadata,
                                   const Guchar *pw, int pwLen, Guchar *fileKey) {
  int idLen = fileID ? fileID->getLength() : 0;
  if (idLen > maxFileIDLength) idLen = maxFileIDLength;
  Guchar *buf = (Guchar *)gmalloc(72 + idLen);

  if (pwLen > paddedPasswordLength) pwLen = paddedPasswordLength;
  if (pwLen < 0) pwLen = 0;
  if (pwLen > 0) memcpy(buf, pw, pwLen);
  memcpy(buf + pwLen, passwordPad, paddedPasswordLength - pwLen);
  memcpy(buf + 32, ownerKey->getCString(), 32);
  Guint p = (Guint)permissions;
  buf[64] = (Guchar)p;
  buf[65] = (Guchar)(p >> 8);
  buf[66] = (Guchar)(p >> 16);
  buf[67] = (Guchar)(p >> 24);
  if (idLen > 0) memcpy(buf + 68, fileID->getCString(), idLen);
  int len = 68 + idLen;
  if (revision >= 4 && !encryptMetadata) {
    memset(buf + len, 0xff, 4);
    len += 4;
  }
  Guchar digest[16];
  md5(buf, len, digest);
  // The buffer held the padded password; leave no copy of it behind.
  memset(buf, 0, len);
  gfree(buf);
  if (revision >= 3) {
    for (int i = 0; i < 50; ++i)
      md5(digest, keyLength, digest);
  }
  memcpy(fileKey, digest, keyLength);

  Guchar state[256];
  Guchar x = 0, y = 0;
  if (revision == 2) {
    rc4InitKey(fileKey, keyLength, state);
    GBool ok = gTrue;
    for (int i = 0; i < 32; ++i) {
      Guchar c = rc4DecryptByte(state, &x, &y, (Guchar)userKey->getChar(i));
      if (c != passwordPad[i]) ok = gFalse;
    }
    return ok;
  }

  // Revisions 3 and 4: MD5(pad || ID) encrypted 20 times with the key XOR
  // the pass number gives the first 16 bytes of U.
  Guchar *idBuf = (Guchar *)gmalloc(32 + idLen);
  memcpy(idBuf, passwordPad, 32);
  if (idLen > 0) memcpy(idBuf + 32, fileID->getCString(), idLen);
  Guchar check[16];
  md5(idBuf, 32 + idLen, check);
  gfree(idBuf);
  Guchar key[16];
  for (int pass = 0; pass < 20; ++pass) {
    for (int i = 0; i < keyLength; ++i)
      key[i] = fileKey[i] ^ (Guchar)pass;
    rc4InitKey(key, keyLength, state);
    x = y = 0;
    for (int i = 0; i < 16; ++i)
      check[i] = rc4DecryptByte(state, &x, &y, check[i]);
  }
  return memcmp(check, userKey->getCString(), 16) == 0;
}

// Revisions 2-4: the user password that the owner password opens O to.
static void ownerToUserPassword(int revision, int keyLength, const Guchar *pw, int pwLen,
                                GString *ownerKey, Guchar *userPw) {
  Guchar buf[32];
  if (pwLen > paddedPasswordLength) pwLen = paddedPasswordLength;
  if (pwLen > 0) memcpy(buf, pw, pwLen);
  memcpy(buf + pwLen, passwordPad, paddedPasswordLength - pwLen);
  Guchar digest[16];
  md5(buf, 32, digest);
  memset(buf, 0, sizeof(buf));
  if (revision >= 3) {
    for (int i = 0; i < 50; ++i)
      md5(digest, 16, digest);
  }
  memcpy(userPw, ownerKey->getCString(), 32);
  Guchar state[256], key[16];
  // Revision 2 decrypts once with the key; 3 and 4 twenty times with the
  // key XOR 19 down to 0.
  int passes = revision == 2 ? 1 : 20;
  for (int pass = passes - 1; pass >= 0; --pass) {
    for (int i = 0; i < keyLength; ++i)
      key[i] = digest[i] ^ (Guchar)(revision == 2 ? 0 : pass);
    rc4InitKey(key, keyLength, state);
    Guchar x = 0, y = 0;
    for (int i = 0; i < 32; ++i)
      userPw[i] = rc4DecryptByte(state, &x, &y, userPw[i]);
  }
}

void SecurityHandler::hashR6(const Guchar *pw, int pwLen, const Guchar *salt, const Guchar *udata,
                             int udataLen, Guchar *hash) {
  if (pwLen > maxPasswordLength) pwLen = maxPasswordLength;
  Guchar k[64];
  int kLen = 32;
  {
    Guchar first[maxPasswordLength + 8 + 48];
    if (pwLen > 0) memcpy(first, pw, pwLen);
    memcpy(first + pwLen, salt, 8);
    if (udataLen > 0) memcpy(first + pwLen + 8, udata, udataLen);
    sha256(first, pwLen + 8 + udataLen, k);
  }
  // 64 copies of password || K || udata, then encrypted as they are.
  std::vector<Guchar> k1(64 * (maxPasswordLength + 64 + 48));
  std::vector<Guchar> e(k1.size());
  // At least 64 rounds, then until E's last byte is at most round - 32: the
  // byte is below 256, so the loop ends by round 288.
  for (int round = 0;; ++round) {
    int seqLen = pwLen + kLen + udataLen;
    for (int i = 0; i < 64; ++i) {
      Guchar *q = k1.data() + i * seqLen;
      if (pwLen > 0) memcpy(q, pw, pwLen);
      memcpy(q + pwLen, k, kLen);
      if (udataLen > 0) memcpy(q + pwLen + kLen, udata, udataLen);
    }
    int len = 64 * seqLen;
    AESKey key;
    aesSetKey(&key, k, 16);
    aesEncryptCBC(&key, k + 16, k1.data(), len, e.data());
    int sum = 0;
    for (int i = 0; i < 16; ++i)
      sum += e[i];
    // The first 16 bytes as a big number mod 3 equal their sum mod 3.
    switch (sum % 3) {
    case 0:
      sha256(e.data(), len, k);
      kLen = 32;
      break;
    case 1:
      sha384(e.data(), len, k);
      kLen = 48;
      break;
    default:
      sha512(e.data(), len, k);
      kLen = 64;
      break;
    }
    if (round >= 63 && e[len - 1] <= round + 1 - 32) break;
  }
  memcpy(hash, k, 32);
  memset(k, 0, sizeof(k));
}

// Revisions 5 and 6: the hash of password || salt || udata.
static void hashAES256(int revision, const Guchar *pw, int pwLen, const Guchar *salt,
                       const Guchar *udata, int udataLen, Guchar *hash) {
  if (revision == 6) {
    SecurityHandler::hashR6(pw, pwLen, salt, udata, udataLen, hash);
    return;
  }
  Guchar buf[SecurityHandler::maxPasswordLength + 8 + 48];
  if (pwLen > 0) memcpy(buf, pw, pwLen);
  memcpy(buf + pwLen, salt, 8);
  if (udataLen > 0) memcpy(buf + pwLen + 8, udata, udataLen);
  sha256(buf, pwLen + 8 + udataLen, hash);
  memset(buf, 0, sizeof(buf));
}

// The crypt filters of V 4 and 5: every CF entry, then StmF, StrF and EFF.
static GBool readCryptFilters(Object *encrypt, int v, CryptFilters *crypt) {
  Object cf;
  encrypt->dictLookup("CF", &cf);
  if (cf.isDict()) {
    for (int i = 0; i < cf.dictGetLength(); ++i) {
      Object f, cfm;
      cf.dictGetVal(i, &f);
      CryptAlgorithm alg = cryptUnusable;
      if (f.isDict()) f.dictLookup("CFM", &cfm);
      if (!f.isDict()) {
        error(-1, "Crypt filter '%s' is not a dictionary", cf.dictGetKey(i));
      } else if (cfm.isNull() || cfm.isName("None")) {
        alg = cryptNone;
      } else if (cfm.isName("V2") && v == 4) {
        alg = cryptRC4;
      } else if (cfm.isName("AESV2") && v == 4) {
        alg = cryptAES;
      } else if (cfm.isName("AESV3") && v == 5) {
        alg = cryptAES256;
      } else if (cfm.isName()) {
        error(-1, "Unknown crypt filter method '%s' (in crypt filter '%s', V %d)", cfm.getName(),
              cf.dictGetKey(i), v);
      } else {
        error(-1, "Crypt filter '%s' has a CFM that is not a name", cf.dictGetKey(i));
      }
      crypt->addFilter(cf.dictGetKey(i), alg);
      cfm.free();
      f.free();
    }
  } else if (!cf.isNull()) {
    error(-1, "Encryption dictionary's CF is not a dictionary");
  }
  cf.free();

  static const char *const keys[3] = {"StmF", "StrF", "EFF"};
  CryptAlgorithm *algs[3] = {&crypt->stmAlg, &crypt->strAlg, &crypt->effAlg};
  GBool ok = gTrue;
  for (int k = 0; k < 3; ++k) {
    Object name;
    encrypt->dictLookup(keys[k], &name);
    if (k == 2 && !name.isName()) {
      crypt->effAlg = crypt->stmAlg;
    } else if (!name.isName()) {
      *algs[k] = cryptNone;
    } else if (!crypt->lookupFilter(name.getName(), algs[k])) {
      error(-1, "Crypt filter '%s' (%s) is missing from the encryption dictionary's CF",
            name.getName(), keys[k]);
      ok = gFalse;
    } else if (*algs[k] == cryptUnusable) {
      error(-1, "Crypt filter '%s' (%s) cannot be used", name.getName(), keys[k]);
      ok = gFalse;
    }
    name.free();
  }
  return ok;
}

// The P entry as the 32-bit field it is; writers that store it unsigned
// (4294967252 for -44) overflow a 32-bit integer token, which then arrives
// as a real.
static GBool getPermissions(Object *encrypt, int *perm) {
  Object obj;
  encrypt->dictLookup("P", &obj);
  GBool ok = gFalse;
  if (obj.isInt()) {
    *perm = obj.getInt();
    ok = gTrue;
  } else if (obj.isReal()) {
    double r = obj.getReal();
    if (r == (double)(long long)r && r >= -2147483648.0 && r < 4294967296.0) {
      *perm = (int)(Guint)(long long)r;
      ok = gTrue;
    }
  }
  obj.free();
  return ok;
}

// Revisions 5 and 6: O, U (48 bytes each: hash, validation salt, key salt)
// and the file key wrapped in OE or UE.
static SecurityStatus authorizeAES256(Object *encrypt, int revision, int perm, GString *password,
                                      GBool asOwner, CryptFilters *crypt) {
  Object o, u, wrapped, perms;
  SecurityStatus status = secDamaged;
  const char *wrappedKey = asOwner ? "OE" : "UE";
  if (!getString(encrypt, "O", 48, &o) || !getString(encrypt, "U", 48, &u)) {
    error(-1, "Encryption dictionary's O or U is not a string of 48 bytes");
  } else if (!encrypt->dictLookup(wrappedKey, &wrapped)->isString() ||
             wrapped.getString()->getLength() != 32) {
    if (wrapped.isString())
      error(-1, "Encryption dictionary's %s is %d bytes, not 32", wrappedKey,
            wrapped.getString()->getLength());
    else
      error(-1, "Encryption dictionary has no %s string", wrappedKey);
  } else {
    const Guchar *pw;
    int pwLen = passwordBytes(password, SecurityHandler::maxPasswordLength, &pw);
    const Guchar *ob = (const Guchar *)o.getString()->getCString();
    const Guchar *ub = (const Guchar *)u.getString()->getCString();
    const Guchar *own = asOwner ? ob : ub;
    const Guchar *udata = asOwner ? ub : nullptr;
    int udataLen = asOwner ? 48 : 0;
    Guchar hash[32];
    hashAES256(revision, pw, pwLen, own + 32, udata, udataLen, hash);
    if (memcmp(hash, own, 32) != 0) {
      status = secBadPassword;
    } else {
      hashAES256(revision, pw, pwLen, own + 40, udata, udataLen, hash);
      AESKey key;
      aesSetKey(&key, hash, 32);
      Guchar iv[16] = {0};
      aesDecryptCBC(&key, iv, (const Guchar *)wrapped.getString()->getCString(), 32,
                    crypt->fileKey);
      crypt->keyLength = 32;
      memset(hash, 0, sizeof(hash));
      status = secOk;

      // Perms repeats P and EncryptMetadata under the file key; a mismatch
      // means the dictionary was altered, which changes nothing here.
      if (encrypt->dictLookup("Perms", &perms)->isString() &&
          perms.getString()->getLength() >= 16) {
        Guchar p[16];
        aesSetKey(&key, crypt->fileKey, 32);
        aesDecryptBlock(&key, (const Guchar *)perms.getString()->getCString(), p);
        Guint pv = (Guint)perm;
        GBool match = p[0] == (Guchar)pv && p[1] == (Guchar)(pv >> 8) &&
                      p[2] == (Guchar)(pv >> 16) && p[3] == (Guchar)(pv >> 24) &&
                      !memcmp(p + 9, "adb", 3) && p[8] == (crypt->encryptMetadata ? 'T' : 'F');
        if (!match) error(-1, "Encryption dictionary's Perms does not match its P");
      } else if (!perms.isNull()) {
        error(-1, "Encryption dictionary's Perms is not a string of 16 bytes");
      }
    }
  }
  perms.free();
  wrapped.free();
  u.free();
  o.free();
  return status;
}

// Revisions 2 to 4: the password (padded or cut to 32 bytes) against O and U.
static SecurityStatus authorizeRC4(Object *encrypt, int r, int keyLength, int perm, GBool permOk,
                                   GString *fileID, GString *password, GBool asOwner,
                                   CryptFilters *crypt) {
  Object o, u;
  o.initNull();
  u.initNull();
  SecurityStatus status = secDamaged;
  // Revision 2 needs exactly 32 bytes, as it always did; later ones are
  // read from writers that add trailing bytes.
  GBool keysOk = getString(encrypt, "O", 32, &o) && getString(encrypt, "U", 32, &u) &&
                 (r > 2 || (o.getString()->getLength() == 32 && u.getString()->getLength() == 32));
  // A file without an ID is hashed with an empty one, as its writer did.
  if (keysOk && permOk) {
    const Guchar *pw;
    int pwLen = passwordBytes(password, paddedPasswordLength, &pw);
    Guchar userPw[32];
    if (asOwner) {
      ownerToUserPassword(r, keyLength, pw, pwLen, o.getString(), userPw);
      pw = userPw;
      pwLen = 32;
    }
    if (SecurityHandler::makeFileKey(r, keyLength, o.getString(), u.getString(), perm, fileID,
                                     crypt->encryptMetadata, pw, pwLen, crypt->fileKey)) {
      crypt->keyLength = keyLength;
      status = secOk;
    } else {
      status = secBadPassword;
    }
    memset(userPw, 0, sizeof(userPw));
  } else {
    error(-1, "Weird encryption info");
  }
  u.free();
  o.free();
  return status;
}

// The PDFDocEncoding bytes of a UTF-8 password, when it is valid UTF-8 with
// a character other than ASCII and every character is one that
// PDFDocEncoding shares with ISO Latin-1 (U+00A1-U+00FF without the soft
// hyphen); else false.
static GBool utf8ToPDFDoc(GString *password, std::string *out) {
  const Guchar *p = (const Guchar *)password->getCString();
  int n = password->getLength();
  GBool changed = gFalse;
  out->clear();
  for (int i = 0; i < n;) {
    Guint c = p[i];
    if (c < 0x80) {
      out->push_back((char)c);
      ++i;
      continue;
    }
    // Two-byte sequences reach U+07FF; the shared characters need no more.
    if ((c & 0xe0) != 0xc0 || i + 1 >= n || (p[i + 1] & 0xc0) != 0x80) return gFalse;
    c = ((c & 0x1f) << 6) | (p[i + 1] & 0x3f);
    if (c < 0xa1 || c > 0xff || c == 0xad) return gFalse;
    out->push_back((char)c);
    changed = gTrue;
    i += 2;
  }
  return changed;
}

SecurityStatus SecurityHandler::authorize(Object *encrypt, GString *fileID, GString *password,
                                          GBool asOwner, CryptFilters *crypt) {
  Object obj;
  int v = encrypt->dictLookup("V", &obj)->isInt() ? obj.getInt() : 0;
  obj.free();
  int r = encrypt->dictLookup("R", &obj)->isInt() ? obj.getInt() : 2;
  obj.free();
  GBool encryptMetadata = gTrue;
  if (encrypt->dictLookup("EncryptMetadata", &obj)->isBool()) encryptMetadata = obj.getBool();
  obj.free();
  crypt->encryptMetadata = encryptMetadata;

  if (!(v >= 0 && v <= 2) && v != 4 && v != 5) {
    error(-1, "Unsupported encryption algorithm (V %d)", v);
    return secDamaged;
  }
  if (r < 2 || r > 6 || (v == 5) != (r >= 5)) {
    error(-1, "Unsupported security handler revision (R %d, V %d)", r, v);
    return secDamaged;
  }

  // Key length: 40 bits for V 1, Length for V 2 and 4 (128 bits by default
  // for crypt filters, whose AESV2 always takes 16 bytes), 256 for V 5.
  int keyLength = fileKeyLength;
  if (v == 2 || v == 4) {
    int bits = v == 4 ? maxKeyBits : minKeyBits;
    if (encrypt->dictLookup("Length", &obj)->isInt()) {
      bits = obj.getInt();
    } else if (!obj.isNull()) {
      bits = -1;
    }
    obj.free();
    // Some writers give the length in bytes (5 or 16): below 40, a bit
    // count cannot be meant.
    if (bits > 0 && bits < minKeyBits && bits * 8 >= minKeyBits && bits * 8 <= maxKeyBits) {
      error(-1, "Encryption key length %d read as bytes (%d bits)", bits, bits * 8);
      bits *= 8;
    }
    if (bits < minKeyBits || bits > maxKeyBits || bits % 8 != 0) {
      error(-1, "Bad encryption key length %d (40 to 128 bits in steps of 8)", bits);
      return secDamaged;
    }
    keyLength = bits / 8;
  }

  if (v >= 4) {
    if (!readCryptFilters(encrypt, v, crypt)) return secDamaged;
    if (crypt->stmAlg == cryptAES || crypt->strAlg == cryptAES || crypt->effAlg == cryptAES)
      keyLength = 16;
  } else {
    crypt->stmAlg = crypt->strAlg = crypt->effAlg = cryptRC4;
  }

  int perm = 0;
  GBool permOk = getPermissions(encrypt, &perm);
  if (r >= 5) {
    if (!permOk) {
      error(-1, "Weird encryption info");
      return secDamaged;
    }
    // The password is prepared with SASLprep; a writer that hashed it as
    // typed (not prepared) is met with the bytes as given.
    std::string prepared;
    if (password && saslprep(password->getCString(), password->getLength(), &prepared) &&
        prepared != std::string(password->getCString(), password->getLength())) {
      GString p(prepared.data(), (int)prepared.size());
      std::fill(prepared.begin(), prepared.end(), '\0');
      SecurityStatus status = authorizeAES256(encrypt, r, perm, &p, asOwner, crypt);
      if (status != secBadPassword) return status;
    }
    return authorizeAES256(encrypt, r, perm, password, asOwner, crypt);
  }

  SecurityStatus status =
      authorizeRC4(encrypt, r, keyLength, perm, permOk, fileID, password, asOwner, crypt);
  // A password typed on a UTF-8 terminal is UTF-8; these revisions take
  // its PDFDocEncoding bytes.
  std::string docBytes;
  if (status == secBadPassword && password && utf8ToPDFDoc(password, &docBytes)) {
    GString converted(docBytes.data(), (int)docBytes.size());
    status = authorizeRC4(encrypt, r, keyLength, perm, permOk, fileID, &converted, asOwner, crypt);
    std::fill(docBytes.begin(), docBytes.end(), '\0');
  }
  return status;
}
