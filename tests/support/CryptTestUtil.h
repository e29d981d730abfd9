// Helpers for the encryption tests: hex conversions, and the encrypting side
// of the ciphers, so that fixtures can hold strings and streams encrypted
// the way a PDF writer stores them.
#ifndef CRYPTTESTUTIL_H
#define CRYPTTESTUTIL_H

#include <string>
#include <vector>

#include "TestUtil.h"
#include "stream/Decrypt.h"

inline std::string hex(const Guchar *p, int n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

inline std::string hex(const std::string &bytes) {
  return hex((const Guchar *)bytes.data(), (int)bytes.size());
}

inline std::string unhex(const std::string &h) {
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    s += (char)std::stoi(h.substr(i, 2), nullptr, 16);
  return s;
}

// A PDF hex string holding `bytes`.
inline std::string hexString(const std::string &bytes) { return "<" + hex(bytes) + ">"; }

// RC4 with `key`: encrypting and decrypting are the same.
inline std::string rc4(const Guchar *key, int keyLen, const std::string &data) {
  Guchar state[256];
  Guchar x = 0, y = 0;
  rc4InitKey(key, keyLen, state);
  std::string out = data;
  for (char &c : out)
    c = (char)rc4DecryptByte(state, &x, &y, (Guchar)c);
  return out;
}

// IV || AES-CBC(data with PKCS#7 padding), as an AESV2/AESV3 string or stream.
inline std::string aesEncrypt(const Guchar *key, int keyLen, const std::string &data,
                              const std::string &iv = "0123456789abcdef") {
  std::string padded = data;
  padded.append(16 - data.size() % 16, (char)(16 - data.size() % 16));
  AESKey k;
  aesSetKey(&k, key, keyLen);
  std::string out(padded.size(), '\0');
  aesEncryptCBC(&k, (const Guchar *)iv.data(), (const Guchar *)padded.data(), (int)padded.size(),
                (Guchar *)&out[0]);
  return iv + out;
}

// `plain` encrypted as object num/gen's string or stream data.
inline std::string encryptFor(const CryptFilters &crypt, CryptAlgorithm alg,
                              const std::string &plain, int num, int gen = 0) {
  Decrypt d(&crypt, alg, num, gen);
  if (alg == cryptRC4) return rc4(d.getKey(), d.getKeyLength(), plain);
  if (alg == cryptAES || alg == cryptAES256) return aesEncrypt(d.getKey(), d.getKeyLength(), plain);
  return plain;
}

// The encryptions qpdf writes, one per revision and method.
struct QpdfEncryption {
  const char *name;
  std::vector<std::string> before; // options before --encrypt
  const char *bits;
  std::vector<std::string> after; // encryption options after the key length
};

inline std::vector<QpdfEncryption> qpdfEncryptions() {
  return {
      {"R2 RC4-40", {"--allow-weak-crypto"}, "40", {}},
      {"R3 RC4-128", {"--allow-weak-crypto"}, "128", {}},
      {"R4 RC4-128 crypt filters", {"--allow-weak-crypto"}, "128", {"--force-V4"}},
      {"R4 AES-128", {}, "128", {"--use-aes=y"}},
      {"R4 AES-128 cleartext metadata", {}, "128", {"--use-aes=y", "--cleartext-metadata"}},
      {"R5 AES-256", {}, "256", {"--force-R5"}},
      {"R6 AES-256", {}, "256", {}},
      {"R6 AES-256 cleartext metadata", {}, "256", {"--cleartext-metadata"}},
  };
}

inline const char *qpdfProgram() { return "/usr/bin/qpdf"; }

// `pdf` encrypted by qpdf with user and owner passwords (extra: more qpdf
// options, e.g. for object streams); empty when qpdf fails.
inline std::string qpdfEncrypt(const std::string &pdf, const QpdfEncryption &e,
                               const std::string &user, const std::string &owner,
                               const std::vector<std::string> &extra = {}) {
  TempDir dir;
  std::string in = dir.write("in.pdf", pdf), out = dir.file("out.pdf");
  std::vector<std::string> args = e.before;
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {"--encrypt", user, owner, e.bits});
  args.insert(args.end(), e.after.begin(), e.after.end());
  args.insert(args.end(), {"--", in, out});
  RunResult r = runProgram(qpdfProgram(), args);
  std::string bytes;
  // Status 3 is success with warnings.
  if ((r.status == 0 || r.status == 3) && readWholeFile(out, &bytes)) return bytes;
  return "";
}

#endif
