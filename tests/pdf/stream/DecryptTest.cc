// The ciphers and digests against their published test vectors (RFC 1321,
// FIPS 197, FIPS 180-4, a classic RC4 vector), object keys, and decryption of
// strings and streams, damaged ones included.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CodecTestUtil.h"
#include "CryptTestUtil.h"
#include "TestUtil.h"
#include "stream/Decrypt.h"
#include "stream/DecryptPad.h"

namespace {

// Digests and ciphers are compared with known vectors as lower-case hex text, and the later tests
// build on them. Object keys are recomputed with md5, and strings and streams are encrypted with
// encryptFor and must decrypt to the plaintext. filtersWithKey supplies the file key, from which
// Decrypt makes the key for one object number and generation, so both directions must be given the
// same pair. ErrorCapture shows that sound input stays silent and that damaged input is reported
// the expected number of times.
std::string md5Hex(const std::string &msg) {
  Guchar digest[16];
  md5((const Guchar *)msg.data(), (int)msg.size(), digest);
  return hex(digest, 16);
}

TEST(Md5, Rfc1321TestSuite) {
  // The last two messages have 62 and 80 bytes. With the padding byte and the 8-byte length they
  // need 71 and 89 bytes, so both take two 64-byte blocks; the shorter ones fit in one.
  struct Case {
    const char *msg, *digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890"
       "123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(md5Hex(c.msg), c.digest) << '"' << c.msg << '"';
}

TEST(Md5, PaddingBoundaries) {
  // Lengths around the 56-byte boundary where the length field spills into a
  // second block; each digest must differ from its neighbours' and be stable.
  std::string prev;
  // A message of 55 bytes is the longest that fits one block: 55 + 1 + 8 = 64. At 56 the length
  // moves to a second block. The same step comes one block later, between 119 (119 + 9 = 128) and
  // 120.
  for (int len : {55, 56, 57, 63, 64, 65, 119, 120}) {
    std::string msg(len, 'x');
    std::string d = md5Hex(msg);
    EXPECT_EQ(d.size(), 32u);
    EXPECT_NE(d, prev);
    EXPECT_EQ(d, md5Hex(msg));
    prev = d;
  }
  // 64 x's: a known value, crossing exactly one block.
  EXPECT_EQ(md5Hex(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
}

TEST(Md5, NegativeLengthIsEmpty) {
  Guchar digest[16];
  // A negative length counts as 0, so the result is the digest of the empty message and the bytes
  // of "abc" play no part.
  md5((const Guchar *)"abc", -5, digest);
  EXPECT_EQ(hex(digest, 16), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Rc4, PublishedVector) {
  // Key "Key", plaintext "Plaintext" -> BBF316E8D940AF0AD3 (the classic test vector).
  Guchar state[256];
  // The two indices live with the caller and are passed by address, because each byte moves them
  // on. They start at 0 together with a freshly keyed state.
  Guchar x = 0, y = 0;
  rc4InitKey((const Guchar *)"Key", 3, state);
  const char *plain = "Plaintext";
  Guchar out[9];
  for (int i = 0; i < 9; ++i)
    out[i] = rc4DecryptByte(state, &x, &y, (Guchar)plain[i]);
  EXPECT_EQ(hex(out, 9), "bbf316e8d940af0ad3");

  // Decrypting is the same operation.
  rc4InitKey((const Guchar *)"Key", 3, state);
  // Producing bytes also changes the state table, so both the table and the indices must be set
  // back. Otherwise decryption would go on with the tenth keystream byte instead of the first.
  x = y = 0;
  std::string back;
  for (int i = 0; i < 9; ++i)
    back += (char)rc4DecryptByte(state, &x, &y, out[i]);
  EXPECT_EQ(back, plain);
}

TEST(PasswordPad, MatchesPublishedTable) {
  // These four bytes are checked before the data file is opened, so the test still covers
  // something when the file is absent and the rest is skipped.
  EXPECT_EQ(passwordPad[0], 0x28);
  EXPECT_EQ(passwordPad[1], 0xbf);
  EXPECT_EQ(passwordPad[2], 0x4e);
  EXPECT_EQ(passwordPad[3], 0x5e);
  std::ifstream in(std::string(QUARLOW_SHARED_DIR) + "/data/pdf/PasswordPadding.txt");
  if (!in) GTEST_SKIP() << "shared data directory not present";
  std::string line, bytes;
  // Empty lines and lines starting with # are passed over. The other tokens are lower-cased and
  // joined, since hex() writes lower-case digits without spaces, and the result must match all 32
  // bytes.
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream toks(line);
    std::string tok;
    while (toks >> tok)
      for (char c : tok)
        bytes += (char)tolower((unsigned char)c);
  }
  EXPECT_EQ(hex(passwordPad, 32), bytes);
}

TEST(Aes, Fips197Vectors) {
  struct Case {
    const char *key, *plain, *cipher;
  } cases[] = {
      // Appendix B, and C.1 and C.3 (AES-128, AES-256).
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const Case &c : cases) {
    std::string key = unhex(c.key), plain = unhex(c.plain);
    AESKey k;
    // The key length in bytes selects the variant: 16 for AES-128, 32 for AES-256.
    aesSetKey(&k, (const Guchar *)key.data(), (int)key.size());
    Guchar out[16], back[16];
    aesEncryptBlock(&k, (const Guchar *)plain.data(), out);
    EXPECT_EQ(hex(out, 16), c.cipher) << c.key;
    // Decryption uses the same AESKey as encryption, so a single aesSetKey call has to prepare
    // both directions.
    aesDecryptBlock(&k, out, back);
    EXPECT_EQ(hex(back, 16), c.plain) << c.key;
  }
}

TEST(Aes, CbcChainsBlocksInPlace) {
  // CBC of two equal blocks: the second ciphertext is E(P xor C1), not C1.
  std::string key = unhex("000102030405060708090a0b0c0d0e0f");
  std::string iv(16, '\x42'), plain(32, 'p');
  AESKey k;
  aesSetKey(&k, (const Guchar *)key.data(), 16);
  Guchar buf[32];
  memcpy(buf, plain.data(), 32);
  // Input and output are the same buffer, here and in the decryption below.
  aesEncryptCBC(&k, (const Guchar *)iv.data(), buf, 32, buf);
  Guchar first[16], block[16];
  for (int i = 0; i < 16; ++i)
    block[i] = (Guchar)(plain[i] ^ iv[i]);
  // CBC mixes the IV into the first plaintext block, so the first ciphertext block must equal a
  // plain block encryption of P xor IV.
  aesEncryptBlock(&k, block, first);
  EXPECT_EQ(hex(buf, 16), hex(first, 16));
  EXPECT_NE(hex(buf, 16), hex(buf + 16, 16));
  // Decrypting in place needs care in the cipher: each ciphertext block is still needed to unmask
  // the next one, so it must be kept before the plaintext overwrites it.
  aesDecryptCBC(&k, (const Guchar *)iv.data(), buf, 32, buf);
  EXPECT_EQ(std::string((const char *)buf, 32), plain);
}

TEST(Sha2, Fips180Examples) {
  // This message has 56 bytes (448 bits), where SHA-256 padding needs a second 64-byte block: 56 +
  // 1 + 8 = 65. The next has 112 bytes (896 bits) and does the same for the 128-byte blocks of
  // SHA-384 and SHA-512: 112 + 1 + 16 = 129.
  std::string m448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  std::string m896 =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmn"
      "opqrlmnopqrsmnopqrstnopqrstu";
  Guchar d[64];
  // The three digests share one signature, so run takes the function and the digest length n. The
  // buffer d has 64 bytes, enough for SHA-512, the longest.
  auto run = [&](void (*f)(const Guchar *, int, Guchar *), const std::string &m, int n) {
    f((const Guchar *)m.data(), (int)m.size(), d);
    return hex(d, n);
  };
  EXPECT_EQ(run(sha256, "abc", 32),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(run(sha256, m448, 32),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(run(sha384, "abc", 48), "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5"
                                    "bed8086072ba1e7cc2358baeca134c825a7");
  EXPECT_EQ(run(sha384, m896, 48), "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f"
                                   "712fcc7c71a557e2db966c3e9fa91746039");
  EXPECT_EQ(
      run(sha512, "abc", 64),
      "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c2"
      "3a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  EXPECT_EQ(
      run(sha512, m896, 64),
      "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99d"
      "ec4b5433ac7d329eeb6dd26545e96e55b874be909");
  // One million 'a': many blocks.
  EXPECT_EQ(run(sha256, std::string(1000000, 'a'), 32),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha2, EveryLengthAroundTheBlockBoundariesMatchesCoreutils) {
  // Lengths 0..300 cross both padding boundaries of both block sizes; the
  // coreutils programs are an independent implementation.
  TempDir dir;
  std::vector<std::string> files;
  std::vector<std::string> msgs;
  // For 64-byte blocks the padding spills over after 55, 119, 183 and 247 bytes, and for 128-byte
  // blocks after 111 and 239.
  for (int len = 0; len <= 300; ++len) {
    std::string m;
    // The bytes depend on both position and length, so one message is not just the start of the
    // next. For length 3 they are 3, 10 and 17.
    for (int i = 0; i < len; ++i)
      m += (char)(i * 7 + len);
    msgs.push_back(m);
    // files and msgs are filled in step, because the output lines are later matched to the
    // messages by position alone.
    files.push_back(dir.write("m" + std::to_string(len), m));
  }
  struct Algo {
    const char *program;
    void (*f)(const Guchar *, int, Guchar *);
    int n;
  } algos[] = {{"/usr/bin/sha256sum", sha256, 32},
               {"/usr/bin/sha384sum", sha384, 48},
               {"/usr/bin/sha512sum", sha512, 64}};
  for (const Algo &a : algos) {
    // A skip leaves the whole test, so the algorithms after a missing program are not compared
    // either.
    if (!fileExists(a.program)) GTEST_SKIP() << a.program << " missing";
    RunResult r = runProgram(a.program, files);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    for (size_t i = 0; i < msgs.size(); ++i) {
      std::string line;
      // This stops the test if the program printed fewer lines than there are messages, before an
      // empty line could be compared.
      ASSERT_TRUE((bool)std::getline(lines, line));
      Guchar d[64];
      a.f((const Guchar *)msgs[i].data(), (int)msgs[i].size(), d);
      // A line starts with the digest as two hex digits per byte, followed by the file name, so
      // only the first 2 * n characters are taken.
      EXPECT_EQ(line.substr(0, 2 * a.n), hex(d, a.n)) << a.program << " length " << i;
    }
  }
}

// The key is copied to the start of fileKey and its length kept beside it, so it must fit that
// array; the tests use 5, 16 and 32 bytes. The algorithm fields are set to RC4, but the tests
// below hand Decrypt its algorithm directly and can use AES with the same filters.
CryptFilters filtersWithKey(const std::string &key) {
  CryptFilters c;
  memcpy(c.fileKey, key.data(), key.size());
  c.keyLength = (int)key.size();
  c.strAlg = c.stmAlg = c.effAlg = cryptRC4;
  return c;
}

TEST(Decrypt, ObjectKeyTakesLowBytesOfNumberAndGeneration) {
  CryptFilters c = filtersWithKey(std::string("\1\2\3\4\5", 5));
  // Object 70000 = 0x011170, generation 1: the key input ends 70 11 01 01 00.
  const Guchar input[14] = {1, 2, 3, 4, 5, 0x70, 0x11, 0x01, 0x01, 0x00, 's', 'A', 'l', 'T'};
  Guchar digest[16];
  // The first 10 bytes are the 5-byte file key, three bytes of the object number and two of the
  // generation, low byte first. The last four bytes of input are left for the AES case.
  md5(input, 10, digest);
  Decrypt d(&c, cryptRC4, 70000, 1);
  // High bytes beyond those taken are ignored: 0x7f011170 gives the same key.
  Decrypt high(&c, cryptRC4, 0x7f011170, 0x30001);
  ASSERT_EQ(d.getKeyLength(), 10); // n + 5 bytes
  EXPECT_EQ(hex(d.getKey(), 10), hex(digest, 10));
  EXPECT_EQ(hex(high.getKey(), 10), hex(digest, 10));

  // AES adds "sAlT"; a 16-byte file key gives a 16-byte object key.
  md5(input, 14, digest);
  Decrypt aes(&c, cryptAES, 70000, 1);
  // The salt changes the digest but not the key length: a 5-byte file key still gives 5 + 5 = 10
  // bytes.
  EXPECT_EQ(hex(aes.getKey(), aes.getKeyLength()), hex(digest, 10));
  CryptFilters c16 = filtersWithKey(std::string(16, 'k'));
  // 16 + 5 would be 21, but an MD5 digest has only 16 bytes, so the length stops there.
  EXPECT_EQ(Decrypt(&c16, cryptRC4, 1, 0).getKeyLength(), 16);
  // AES-256 uses the file key itself for every object.
  CryptFilters c32 = filtersWithKey(std::string(32, 'K'));
  Decrypt a256(&c32, cryptAES256, 9, 0);
  EXPECT_EQ(std::string((const char *)a256.getKey(), a256.getKeyLength()), std::string(32, 'K'));
}

// decryptString replaces the contents of the string it is given, so the cipher text is first
// copied into a GString. Lengths are passed explicitly both ways, because the data may contain
// zero bytes.
std::string decryptedString(Decrypt &d, const std::string &cipher) {
  GString s(cipher.data(), (int)cipher.size());
  d.decryptString(&s);
  return std::string(s.getCString(), s.getLength());
}

TEST(Decrypt, StringsOfEveryAlgorithm) {
  CryptFilters c = filtersWithKey(std::string(16, '\x11'));
  CryptFilters c32 = filtersWithKey(std::string(32, '\x22'));
  // The lengths surround the AES block size: 15 bytes leave room for one byte of padding, 16 need
  // a whole extra block of it, and the empty string is nothing but padding.
  for (const std::string &plain : {std::string(), std::string("x"), std::string(15, 'a'),
                                   std::string(16, 'b'), std::string(100, 'c')}) {
    for (CryptAlgorithm alg : {cryptRC4, cryptAES, cryptAES256}) {
      // AES-256 takes the file key as it is and so needs the 32-byte one; RC4 and AES-128 derive
      // their object key from the 16-byte one.
      const CryptFilters &f = alg == cryptAES256 ? c32 : c;
      ErrorCapture errs;
      Decrypt d(&f, alg, 7, 0);
      EXPECT_EQ(decryptedString(d, encryptFor(f, alg, plain, 7)), plain) << alg << " " << plain;
      EXPECT_EQ(errs.text(), "");
    }
  }
}

TEST(Decrypt, DamagedAesStringsKeepWhatTheirBlocksGive) {
  CryptFilters c = filtersWithKey(std::string(16, '\x11'));
  std::string good = encryptFor(c, cryptAES, "twenty bytes of text", 3); // IV + 2 blocks
  ASSERT_EQ(good.size(), 48u);
  // One block whose last byte looks like padding but the bytes before it do not.
  std::string flipped = aesEncrypt(Decrypt(&c, cryptAES, 3, 0).getKey(), 16,
                                   std::string(15, 'z') + std::string(1, '\x05'));
  // After the cut, 0x05 is the last byte of the text. It claims five bytes of padding, but the
  // four before it are 'z', so the claim is refused and the block is kept whole, the 0x05
  // included.
  flipped = flipped.substr(0, 32); // IV + one block whose "padding" is 0x05 once
  // Whole blocks are always worth keeping. Adding "abc" to the good text loses only those three
  // bytes. Cutting it to 32 bytes leaves the IV and one block, "twenty bytes of ", whose last
  // byte, a space (0x20), is too large for a padding count, so nothing is stripped. Empty input
  // counts as an empty string, not as damage.
  struct Case {
    const char *what;
    std::string cipher, plain;
    int messages;
  } cases[] = {
      {"empty", "", "", 0},
      {"shorter than the IV", good.substr(0, 9), "", 1},
      {"the IV alone", good.substr(0, 16), "", 1},
      {"a partial block after whole ones", good + "abc", "twenty bytes of text", 1},
      {"padding cut off", good.substr(0, 32), "twenty bytes of ", 1},
      {"bad padding byte", flipped, std::string(15, 'z') + "\x05", 1},
  };
  for (const Case &k : cases) {
    ErrorCapture errs;
    Decrypt d(&c, cryptAES, 3, 0);
    EXPECT_EQ(decryptedString(d, k.cipher), k.plain) << k.what;
    EXPECT_EQ(errs.count("Damaged AES-encrypted string"), k.messages) << k.what;
  }
}

// Reads str to its end through getChar, or through getBlock in chunks of `chunk`.
std::string drain(Stream *str, int chunk) {
  std::string out;
  // The reset at the start lets a test drain the same stream more than once.
  str->reset();
  if (chunk <= 0) {
    int c;
    while ((c = str->getChar()) != EOF)
      out += (char)c;
    return out;
  }
  std::vector<Guchar> buf(chunk);
  int n;
  // A block may come back shorter than asked for, so only a count of 0 ends the loop.
  while ((n = str->getBlock(buf.data(), chunk)) > 0)
    out.append((const char *)buf.data(), n);
  return out;
}

TEST(DecryptStream, LongStreamsOfEachAlgorithmReadBackTwice) {
  CryptFilters c = filtersWithKey(std::string(16, '\x33'));
  CryptFilters c32 = filtersWithKey(std::string(32, '\x44'));
  // Sizes around the buffer and block sizes, where the held-back block and
  // the padding block meet a refill.
  for (int size : {0, 1, 15, 16, 17, decryptBufSize - 16, decryptBufSize - 1, decryptBufSize,
                   decryptBufSize + 1, 3 * decryptBufSize + 5}) {
    std::string plain;
    // The letters repeat every 26 bytes, which is no multiple of 16, so neighbouring cipher blocks
    // differ and a lost or doubled block shows up.
    for (int i = 0; i < size; ++i)
      plain += (char)('a' + i % 26);
    for (CryptAlgorithm alg : {cryptRC4, cryptAES, cryptAES256}) {
      const CryptFilters &f = alg == cryptAES256 ? c32 : c;
      ErrorCapture errs;
      // Object 12, generation 3 must match the Decrypt below, since RC4 and AES-128 mix both
      // numbers into the key.
      MemStream *mem = new MemStream(encryptFor(f, alg, plain, 12, 3));
      DecryptStream str(mem, Decrypt(&f, alg, 12, 3));
      EXPECT_EQ(drain(&str, 0), plain) << size << " " << alg;
      // A chunk of 1000 bytes is 62.5 AES blocks, so reads also begin and end in the middle of a
      // block.
      EXPECT_EQ(drain(&str, 1000), plain) << size << " " << alg; // reset restarts
      EXPECT_EQ(errs.text(), "");
    }
  }
}

TEST(DecryptStream, DamagedAesStreamsReportOncePerPass) {
  CryptFilters c = filtersWithKey(std::string(16, '\x55'));
  // 5000 bytes are 312 blocks (4992 bytes) and 8 more. Padding fills the last block to 5008, and
  // the IV makes the cipher text 5024 bytes long.
  std::string plain(5000, 'q');
  std::string good = encryptFor(c, cryptAES, plain, 4);
  // Results are given as a range of lengths. Cutting 5 bytes leaves a partial last block, and the
  // stream may also withhold the whole block before it, hence 4992 - 16 as the minimum. Without
  // the final block exactly 4992 bytes must come out: they end in 'q' (0x71), which is no valid
  // padding count, so nothing is removed.
  struct Case {
    const char *what;
    std::string cipher;
    size_t minLen, maxLen;
    int messages;
  } cases[] = {
      {"empty", "", 0, 0, 0},
      {"shorter than the IV", good.substr(0, 7), 0, 0, 1},
      {"the IV alone", good.substr(0, 16), 0, 0, 1},
      {"length not a multiple of 16", good.substr(0, good.size() - 5), 4992 - 16, 5000, 1},
      {"padding block missing", good.substr(0, good.size() - 16), 4992, 4992, 1},
  };
  for (const Case &k : cases) {
    ErrorCapture errs;
    DecryptStream str(new MemStream(k.cipher), Decrypt(&c, cryptAES, 4, 0));
    std::string got = drain(&str, 0);
    EXPECT_GE(got.size(), k.minLen) << k.what;
    EXPECT_LE(got.size(), k.maxLen) << k.what;
    // Whatever the length, the bytes delivered must be an unaltered start of the plaintext.
    EXPECT_EQ(got, plain.substr(0, got.size())) << k.what;
    // Reading on after the end adds nothing and says nothing more.
    EXPECT_EQ(str.getChar(), EOF);
    EXPECT_EQ(errs.count("Damaged AES-encrypted stream"), k.messages) << k.what;
  }
}

} // namespace
