// The security handler's primitives and key derivation, checked against the
// RFC 1321 test suite, a published RC4 vector and files that another PDF
// writer encrypted (known answers in the shared data directory).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stream/Decrypt.h"
#include "stream/DecryptPad.h"

namespace {

std::string hex(const Guchar *p, int n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

std::string unhex(const std::string &h) {
  std::string s;
  for (size_t i = 0; i + 1 < h.size(); i += 2)
    s += (char)std::stoi(h.substr(i, 2), nullptr, 16);
  return s;
}

std::string md5Hex(const std::string &msg) {
  Guchar digest[16];
  md5((const Guchar *)msg.data(), (int)msg.size(), digest);
  return hex(digest, 16);
}

TEST(Md5, Rfc1321TestSuite) {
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
  md5((const Guchar *)"abc", -5, digest);
  EXPECT_EQ(hex(digest, 16), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Rc4, PublishedVector) {
  // Key "Key", plaintext "Plaintext" -> BBF316E8D940AF0AD3 (the classic test vector).
  Guchar state[256];
  Guchar x = 0, y = 0;
  rc4InitKey((const Guchar *)"Key", 3, state);
  const char *plain = "Plaintext";
  Guchar out[9];
  for (int i = 0; i < 9; ++i)
    out[i] = rc4DecryptByte(state, &x, &y, (Guchar)plain[i]);
  EXPECT_EQ(hex(out, 9), "bbf316e8d940af0ad3");

  // Decrypting is the same operation.
  rc4InitKey((const Guchar *)"Key", 3, state);
  x = y = 0;
  std::string back;
  for (int i = 0; i < 9; ++i)
    back += (char)rc4DecryptByte(state, &x, &y, out[i]);
  EXPECT_EQ(back, plain);
}

TEST(PasswordPad, MatchesPublishedTable) {
  EXPECT_EQ(passwordPad[0], 0x28);
  EXPECT_EQ(passwordPad[1], 0xbf);
  EXPECT_EQ(passwordPad[2], 0x4e);
  EXPECT_EQ(passwordPad[3], 0x5e);
  std::ifstream in(std::string(QUARLOW_SHARED_DIR) + "/data/pdf/PasswordPadding.txt");
  if (!in) GTEST_SKIP() << "shared data directory not present";
  std::string line, bytes;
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

// Known answers: files that ghostscript encrypted (revision 2, 40 bits).
struct KeySample {
  std::string user, owner, o, u, id;
  long long p;
  std::string key;
};

std::vector<KeySample> readSamples() {
  std::vector<KeySample> v;
  std::ifstream in(std::string(QUARLOW_SHARED_DIR) + "/data/pdf/verify/samples.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    size_t b = 0;
    for (;;) {
      size_t e = line.find('\t', b);
      f.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
      if (e == std::string::npos) break;
      b = e + 1;
    }
    if (f.size() != 7) continue;
    v.push_back({f[0], f[1], unhex(f[2]), unhex(f[3]), unhex(f[4]), std::stoll(f[5]), f[6]});
  }
  return v;
}

TEST(MakeFileKey, KnownAnswersFromEncryptedFiles) {
  std::vector<KeySample> samples = readSamples();
  if (samples.empty()) GTEST_SKIP() << "shared data directory not present";
  for (const KeySample &s : samples) {
    GString o(s.o.data(), (int)s.o.size()), u(s.u.data(), (int)s.u.size());
    GString id(s.id.data(), (int)s.id.size());
    GString pw(s.user.data(), (int)s.user.size());
    Guchar key[16];
    EXPECT_TRUE(
        Decrypt::makeFileKey(&o, &u, (int)(unsigned)s.p, &id, s.user.empty() ? nullptr : &pw, key))
        << s.user;
    EXPECT_EQ(hex(key, fileKeyLength), s.key) << s.user;

    GString wrong("not-the-password");
    EXPECT_FALSE(Decrypt::makeFileKey(&o, &u, (int)(unsigned)s.p, &id, &wrong, key));
  }
}

TEST(MakeFileKey, EmptyPasswordEqualsNoPassword) {
  std::vector<KeySample> samples = readSamples();
  if (samples.empty()) GTEST_SKIP() << "shared data directory not present";
  const KeySample &s = samples[0];
  ASSERT_TRUE(s.user.empty());
  GString o(s.o.data(), 32), u(s.u.data(), 32), id(s.id.data(), (int)s.id.size()), empty("");
  Guchar k1[16], k2[16];
  EXPECT_TRUE(Decrypt::makeFileKey(&o, &u, (int)(unsigned)s.p, &id, nullptr, k1));
  EXPECT_TRUE(Decrypt::makeFileKey(&o, &u, (int)(unsigned)s.p, &id, &empty, k2));
  EXPECT_EQ(hex(k1, 16), hex(k2, 16));
}

TEST(MakeFileKey, LongPasswordUsesFirst32Bytes) {
  std::vector<KeySample> samples = readSamples();
  const KeySample *forty = nullptr;
  for (const KeySample &s : samples)
    if (s.user.size() == 40) forty = &s;
  if (!forty) GTEST_SKIP() << "shared data directory not present";
  GString o(forty->o.data(), 32), u(forty->u.data(), 32);
  GString id(forty->id.data(), (int)forty->id.size());
  Guchar key[16];
  GString first32(forty->user.substr(0, 32).c_str());
  GString other8((forty->user.substr(0, 32) + "zzzzzzzz").c_str());
  GString first31(forty->user.substr(0, 31).c_str());
  EXPECT_TRUE(Decrypt::makeFileKey(&o, &u, (int)(unsigned)forty->p, &id, &first32, key));
  EXPECT_TRUE(Decrypt::makeFileKey(&o, &u, (int)(unsigned)forty->p, &id, &other8, key));
  EXPECT_FALSE(Decrypt::makeFileKey(&o, &u, (int)(unsigned)forty->p, &id, &first31, key));
}

TEST(MakeFileKey, PermissionsHashedLeastSignificantByteFirst) {
  // The key input is pad || O || P (LSB first) || ID; rebuild it by hand.
  std::string o(32, 'O');
  std::string id = "0123456789abcdef";
  std::string buf((const char *)passwordPad, 32);
  buf += o;
  buf += std::string("\xd4\xff\xff\xff", 4); // -44
  buf += id;
  Guchar expect[16];
  md5((const Guchar *)buf.data(), (int)buf.size(), expect);

  GString go(o.data(), 32), gu(std::string(32, 'U').c_str()), gid(id.c_str());
  Guchar key[16];
  Decrypt::makeFileKey(&go, &gu, -44, &gid, nullptr, key);
  EXPECT_EQ(hex(key, 16), hex(expect, 16));
}

TEST(Decrypt, ObjectKeyTakesLowBytesOfNumberAndGeneration) {
  const Guchar fileKey[16] = {1, 2, 3, 4, 5};
  // Object 70000 = 0x011170, generation 1: the key input ends 70 11 01 01 00.
  const Guchar input[10] = {1, 2, 3, 4, 5, 0x70, 0x11, 0x01, 0x01, 0x00};
  Guchar objKey[16];
  md5(input, 10, objKey);
  Guchar state[256];
  Guchar x = 0, y = 0;
  rc4InitKey(objKey, 10, state);

  Decrypt d(fileKey, 70000, 1);
  // High bytes beyond those taken are ignored: 0x7f011170 gives the same key.
  Decrypt high(fileKey, 0x7f011170, 0x30001);
  for (int i = 0; i < 64; ++i) {
    Guchar expect = rc4DecryptByte(state, &x, &y, (Guchar)i);
    EXPECT_EQ(d.decryptByte((Guchar)i), expect) << i;
    EXPECT_EQ(high.decryptByte((Guchar)i), expect) << i;
  }
}

TEST(Decrypt, ResetRestartsKeyStreamAndObjectsDiffer) {
  const Guchar fileKey[16] = {9, 8, 7, 6, 5};
  Decrypt a(fileKey, 12, 0);
  std::string first;
  for (int i = 0; i < 16; ++i)
    first += (char)a.decryptByte('A');
  a.reset();
  std::string again;
  for (int i = 0; i < 16; ++i)
    again += (char)a.decryptByte('A');
  EXPECT_EQ(first, again);

  Decrypt b(fileKey, 13, 0);
  std::string other;
  for (int i = 0; i < 16; ++i)
    other += (char)b.decryptByte('A');
  EXPECT_NE(first, other);
}

} // namespace

// Documents: files that qpdf encrypted, and fixtures encrypted here.
#include "DocTestUtil.h"
#include "PdfWriter.h"
#include "syntax/Object.h"
#include "stream/Stream.h"
#include "document/XRef.h"
#include "document/Catalog.h"
#include "document/Page.h"
#include "document/PDFDoc.h"

namespace {

// The bytes of page i's content stream (unfiltered streams only).
std::string pageContents(PDFDoc *doc, int i) {
  Object obj;
  doc->getCatalog()->getPage(i)->getContents(&obj);
  std::string s;
  if (obj.isStream()) {
    obj.streamReset();
    int c;
    while ((c = obj.streamGetChar()) != EOF)
      s += (char)c;
  }
  obj.free();
  return s;
}

std::string producer(PDFDoc *doc) {
  Object info, p;
  std::string s;
  if (doc->getDocInfo(&info)->isDict() && info.dictLookup("Producer", &p)->isString())
    s.assign(p.getString()->getCString(), p.getString()->getLength());
  p.free();
  info.free();
  return s;
}

struct EncCase {
  const char *file;
  const char *password; // null: none given
  bool ok;
};

TEST(EncryptedDocument, QpdfFilesDecryptToTheOriginal) {
  TestDoc plain(testDataFile("document/qpdf13.pdf"));
  ASSERT_TRUE(plain->isOk());
  ASSERT_FALSE(plain->isEncrypted());
  std::vector<std::string> original;
  for (int i = 1; i <= 3; ++i)
    original.push_back(pageContents(plain.get(), i));
  ASSERT_NE(original[0].find("Tj"), std::string::npos);
  std::string prod = producer(plain.get());
  ASSERT_FALSE(prod.empty());

  const std::string forty = "a-forty-character-user-password-is-cut!!";
  EncCase cases[] = {
      {"document/enc-empty.pdf", nullptr, true},
      {"document/enc-empty.pdf", "", true},
      {"document/enc-user.pdf", "user-secret", true},
      {"document/enc-long.pdf", "a-forty-character-user-password-is-cut!!", true},
      {"document/enc-long.pdf", "a-forty-character-user-password-", true}, // first 32
      {"document/enc-long.pdf", "a-forty-character-user-password-XXXXXXXX", true},
  };
  for (const EncCase &c : cases) {
    std::string why = std::string(c.file) + " / " + (c.password ? c.password : "(none)");
    ErrorCapture errs;
    TestDoc doc(testDataFile(c.file), c.password);
    ASSERT_TRUE(doc->isOk()) << why << "\n" << errs.text();
    EXPECT_EQ(errs.text(), "") << why;
    EXPECT_TRUE(doc->isEncrypted());
    ASSERT_EQ(doc->getNumPages(), 3) << why;
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(pageContents(doc.get(), i), original[i - 1]) << why;
    EXPECT_EQ(producer(doc.get()), prod) << why;
  }
}

TEST(EncryptedDocument, WrongPasswordRefusesAndNeverEchoes) {
  EncCase cases[] = {
      {"document/enc-user.pdf", nullptr, false},
      {"document/enc-user.pdf", "user-secreT", false},
      {"document/enc-user.pdf", "owner-secret", false}, // owner passwords are not supported
      {"document/enc-long.pdf", "a-forty-character-user-password", false}, // 31 bytes
  };
  for (const EncCase &c : cases) {
    ErrorCapture errs;
    TestDoc doc(testDataFile(c.file), c.password);
    EXPECT_FALSE(doc->isOk()) << c.file;
    EXPECT_EQ(errs.text(), "Error: Incorrect user password\nError: Couldn't read xref table\n")
        << c.file;
    if (c.password) {
      EXPECT_EQ(errs.text().find(c.password), std::string::npos);
    }
  }
}

// A fixture encrypted here: O is arbitrary, U is made to match the empty
// user password, and strings and streams are encrypted with object keys.
struct EncryptedFixture {
  std::string o = std::string(32, '\x5a');
  std::string id = "fixture-file-id!";
  int p = -4;
  Guchar fileKey[16];
  std::string u;

  EncryptedFixture() {
    GString go(o.data(), 32), gu(std::string(32, 'u').c_str()), gid(id.c_str());
    Decrypt::makeFileKey(&go, &gu, p, &gid, nullptr, fileKey);
    Guchar state[256];
    Guchar x = 0, y = 0;
    rc4InitKey(fileKey, fileKeyLength, state);
    for (int i = 0; i < 32; ++i)
      u += (char)rc4DecryptByte(state, &x, &y, passwordPad[i]);
  }
  std::string encrypt(const std::string &plain, int num, int gen = 0) {
    Decrypt d(fileKey, num, gen);
    std::string s;
    for (char c : plain)
      s += (char)d.decryptByte((Guchar)c);
    return s;
  }
  static std::string hexString(const std::string &bytes) {
    return "<" + hex((const Guchar *)bytes.data(), (int)bytes.size()) + ">";
  }
  void apply(PdfWriter &w, const std::string &uValue = "") {
    w.setEncrypt("<< /Filter /Standard /V 1 /R 2 /O " + hexString(o) + " /U " +
                 (uValue.empty() ? hexString(u) : uValue) + " /P " + std::to_string(p) + " >>");
    w.setId("[" + hexString(id) + hexString(id) + "]");
  }
};

TEST(EncryptedDocument, StringsGetAFreshKeyStreamEach) {
  EncryptedFixture fx;
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  int a = w.reserve(), b = w.reserve();
  std::string secret = "same words";
  std::string inA = EncryptedFixture::hexString(fx.encrypt(secret, a));
  w.set(a, "<< /Name /Plain /S [" + inA + " << /T " + inA + " >>] >>");
  w.set(b, "<< /S " + inA + " >>"); // ciphertext of object a stored in object b
  fx.apply(w);
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();

  Object obj, s, t, name;
  doc->getXRef()->fetch(a, 0, &obj);
  ASSERT_TRUE(obj.isDict());
  EXPECT_TRUE(obj.dictLookup("Name", &name)->isName("Plain"));
  name.free();
  obj.dictLookup("S", &s);
  ASSERT_TRUE(s.isArray());
  Object s0, dict;
  ASSERT_TRUE(s.arrayGet(0, &s0)->isString());
  EXPECT_EQ(std::string(s0.getString()->getCString(), s0.getString()->getLength()), secret);
  ASSERT_TRUE(s.arrayGet(1, &dict)->isDict());
  ASSERT_TRUE(dict.dictLookup("T", &t)->isString());
  EXPECT_EQ(std::string(t.getString()->getCString(), t.getString()->getLength()), secret);
  t.free();
  dict.free();
  s0.free();
  s.free();
  obj.free();

  doc->getXRef()->fetch(b, 0, &obj);
  ASSERT_TRUE(obj.dictLookup("S", &s)->isString());
  EXPECT_NE(std::string(s.getString()->getCString(), s.getString()->getLength()), secret);
  s.free();
  obj.free();
}

TEST(EncryptedDocument, StreamsDecryptAsRead) {
  EncryptedFixture fx;
  PdfWriter w;
  SimpleDoc d = addSimpleDocument(w, {"placeholder"});
  std::string content = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET";
  w.setStream(d.contentObjs[0], "", fx.encrypt(content, d.contentObjs[0]));
  int raw = w.reserve();
  std::string big(3000, 'q'); // spans many refills of the file buffer
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = (char)('a' + i % 26);
  w.setStream(raw, "", fx.encrypt(big, raw));
  fx.apply(w);
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  Object obj;
  doc->getXRef()->fetch(raw, 0, &obj);
  ASSERT_TRUE(obj.isStream());
  std::string got;
  for (int pass = 0; pass < 2; ++pass) { // reset restarts the key stream
    got.clear();
    obj.streamReset();
    int c;
    while ((c = obj.streamGetChar()) != EOF)
      got += (char)c;
    EXPECT_EQ(got, big) << pass;
  }
  obj.free();
  EXPECT_EQ(pageContents(doc.get(), 1), content);
}

TEST(EncryptedDocument, WeirdEncryptionInfo) {
  EncryptedFixture fx;
  struct Case {
    const char *what;
    std::string encrypt, id;
  } cases[] = {
      {"16-byte U",
       "<< /O " + EncryptedFixture::hexString(fx.o) + " /U <" + std::string(32, 'a') + "> /P -4 >>",
       "[<00><00>]"},
      {"no ID",
       "<< /O " + EncryptedFixture::hexString(fx.o) + " /U " + EncryptedFixture::hexString(fx.u) +
           " /P -4 >>",
       ""},
      {"empty ID",
       "<< /O " + EncryptedFixture::hexString(fx.o) + " /U " + EncryptedFixture::hexString(fx.u) +
           " /P -4 >>",
       "[]"},
      {"ID of names",
       "<< /O " + EncryptedFixture::hexString(fx.o) + " /U " + EncryptedFixture::hexString(fx.u) +
           " /P -4 >>",
       "[/a /b]"},
      {"P a string",
       "<< /O " + EncryptedFixture::hexString(fx.o) + " /U " + EncryptedFixture::hexString(fx.u) +
           " /P (x) >>",
       "[<00><00>]"},
      {"O missing", "<< /U " + EncryptedFixture::hexString(fx.u) + " /P -4 >>", "[<00><00>]"},
  };
  for (const Case &c : cases) {
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    w.setEncrypt(c.encrypt);
    if (!c.id.empty()) w.setId(c.id);
    ErrorCapture errs;
    TestDoc doc(w.build());
    EXPECT_FALSE(doc->isOk()) << c.what;
    EXPECT_EQ(errs.text(), "Error: Weird encryption info\nError: Couldn't read xref table\n")
        << c.what;
  }
}

TEST(EncryptedDocument, EncryptDictionaryByReferenceAndUnsignedP) {
  // Writers that store P unsigned (4294967292 for -4) give a token that does
  // not fit 32 bits; the bits are what counts.
  EncryptedFixture fx;
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  int enc = w.add("<< /Filter /Standard /V 1 /R 2 /O " + EncryptedFixture::hexString(fx.o) +
                  " /U " + EncryptedFixture::hexString(fx.u) + " /P 4294967292 >>");
  w.setEncrypt(std::to_string(enc) + " 0 R");
  w.setId("[" + EncryptedFixture::hexString(fx.id) + EncryptedFixture::hexString(fx.id) + "]");
  ErrorCapture errs;
  TestDoc doc(w.build());
  EXPECT_TRUE(doc->isOk()) << errs.text();
  EXPECT_TRUE(doc->isEncrypted());
}

TEST(EncryptedDocument, NotADictionaryMeansNotEncrypted) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  w.setEncrypt("(no)");
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  EXPECT_FALSE(doc->isEncrypted());
}

} // namespace
