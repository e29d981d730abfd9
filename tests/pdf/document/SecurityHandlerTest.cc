// The standard security handler: key derivation against files that other
// writers encrypted (known answers, and qpdf run over our own fixtures for
// every revision), owner and user passwords, crypt filters chosen per stream,
// cleartext metadata, and damaged encryption dictionaries.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CryptTestUtil.h"
#include "DocTestUtil.h"
#include "PdfWriter.h"
#include "TestUtil.h"
#include "syntax/Object.h"
#include "stream/Stream.h"
#include "stream/Decrypt.h"
#include "stream/DecryptPad.h"
#include "document/SecurityHandler.h"
#include "document/XRef.h"
#include "document/Catalog.h"
#include "document/Page.h"
#include "document/PDFDoc.h"

namespace {

// Revision 2 as the old interface had it: password null for none.
GBool makeKeyR2(GString *o, GString *u, int p, GString *id, GString *pw, Guchar *key) {
  // The metadata flag is fixed to gTrue because it plays no part below revision 4. A null password
  // is passed on with length 0. The return value says whether the password fits U.
  return SecurityHandler::makeFileKey(2, fileKeyLength, o, u, p, id, gTrue,
                                      pw ? (const Guchar *)pw->getCString() : nullptr,
                                      pw ? pw->getLength() : 0, key);
}

// o, u and id hold raw bytes that may include zeros, while key stays as hex text for comparison. p
// is wider than an int because a file may write it unsigned.
struct KeySample {
  std::string user, owner, o, u, id;
  long long p;
  std::string key;
};

// A file that cannot be opened gives an empty list and no failure; the tests below take that as
// the sign to skip.
std::vector<KeySample> readSamples() {
  std::vector<KeySample> v;
  std::ifstream in(std::string(QUARLOW_SHARED_DIR) + "/data/pdf/verify/samples.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    size_t b = 0;
    // Split by hand so that empty fields survive, also at the end of a line. An empty user
    // password is an empty first field, and losing it would shift the other six.
    for (;;) {
      size_t e = line.find('\t', b);
      f.push_back(line.substr(b, e == std::string::npos ? std::string::npos : e - b));
      if (e == std::string::npos) break;
      b = e + 1;
    }
    // Lines without exactly seven fields are passed over, so f[6] is there to be read below.
    if (f.size() != 7) continue;
    v.push_back({f[0], f[1], unhex(f[2]), unhex(f[3]), unhex(f[4]), std::stoll(f[5]), f[6]});
  }
  return v;
}

TEST(MakeFileKey, KnownAnswersFromEncryptedFiles) {
  std::vector<KeySample> samples = readSamples();
  if (samples.empty()) GTEST_SKIP() << "shared data directory not present";
  for (const KeySample &s : samples) {
    // Lengths are passed explicitly because these are binary strings, and a zero byte would cut
    // them short otherwise.
    GString o(s.o.data(), (int)s.o.size()), u(s.u.data(), (int)s.u.size());
    GString id(s.id.data(), (int)s.id.size());
    GString pw(s.user.data(), (int)s.user.size());
    Guchar key[16];
    // Going through unsigned keeps the low 32 bits whichever way P was written: 4294967292 becomes
    // -4.
    EXPECT_TRUE(makeKeyR2(&o, &u, (int)(unsigned)s.p, &id, s.user.empty() ? nullptr : &pw, key))
        << s.user;
    EXPECT_EQ(hex(key, fileKeyLength), s.key) << s.user;

    GString wrong("not-the-password");
    // The refusal matters as much as the key above: it shows that U is really compared and that
    // success is not reported for whatever comes in.
    EXPECT_FALSE(makeKeyR2(&o, &u, (int)(unsigned)s.p, &id, &wrong, key));
  }
}

TEST(MakeFileKey, EmptyPasswordEqualsNoPassword) {
  std::vector<KeySample> samples = readSamples();
  if (samples.empty()) GTEST_SKIP() << "shared data directory not present";
  const KeySample &s = samples[0];
  // The test depends on the order of the samples: the first one has to be a file with an empty
  // user password.
  ASSERT_TRUE(s.user.empty());
  GString o(s.o.data(), 32), u(s.u.data(), 32), id(s.id.data(), (int)s.id.size()), empty("");
  Guchar k1[16], k2[16];
  EXPECT_TRUE(makeKeyR2(&o, &u, (int)(unsigned)s.p, &id, nullptr, k1));
  EXPECT_TRUE(makeKeyR2(&o, &u, (int)(unsigned)s.p, &id, &empty, k2));
  EXPECT_EQ(hex(k1, fileKeyLength), hex(k2, fileKeyLength));
}

TEST(MakeFileKey, LongPasswordUsesFirst32Bytes) {
  std::vector<KeySample> samples = readSamples();
  // Points into the samples vector, which therefore has to stay unchanged for as long as this is
  // used.
  const KeySample *forty = nullptr;
  for (const KeySample &s : samples)
    if (s.user.size() == 40) forty = &s;
  if (!forty) GTEST_SKIP() << "shared data directory not present";
  GString o(forty->o.data(), 32), u(forty->u.data(), 32);
  GString id(forty->id.data(), (int)forty->id.size());
  Guchar key[16];
  GString first32(forty->user.substr(0, 32).c_str());
  // Same first 32 bytes but another tail, so it must fit U just as the real password of 40 bytes
  // does.
  GString other8((forty->user.substr(0, 32) + "zzzzzzzz").c_str());
  // One byte short of the cut. The 32nd byte is then taken from the padding and not from the
  // password, so the key changes and U no longer fits.
  GString first31(forty->user.substr(0, 31).c_str());
  EXPECT_TRUE(makeKeyR2(&o, &u, (int)(unsigned)forty->p, &id, &first32, key));
  EXPECT_TRUE(makeKeyR2(&o, &u, (int)(unsigned)forty->p, &id, &other8, key));
  EXPECT_FALSE(makeKeyR2(&o, &u, (int)(unsigned)forty->p, &id, &first31, key));
}

TEST(MakeFileKey, ForgedLongIdIsHashedUpToTheLimit) {
  std::string o(32, 'O'), u(32, 'U');
  std::string id(SecurityHandler::maxFileIDLength + 10, 'i');
  GString go(o.data(), 32), gu(u.data(), 32);
  GString longId(id.data(), (int)id.size());
  GString cutId(id.data(), SecurityHandler::maxFileIDLength);
  GString shorterId(id.data(), SecurityHandler::maxFileIDLength - 1);
  Guchar k1[16], k2[16], k3[16];
  // The results of these calls are ignored: O and U are filler, so no password can be expected to
  // fit. The key is written all the same, and it is what gets compared.
  makeKeyR2(&go, &gu, -4, &longId, nullptr, k1);
  makeKeyR2(&go, &gu, -4, &cutId, nullptr, k2);
  makeKeyR2(&go, &gu, -4, &shorterId, nullptr, k3);
  EXPECT_EQ(hex(k1, fileKeyLength), hex(k2, fileKeyLength));
  // Without this the equality above would also hold if the ID were not hashed at all. One byte
  // less than the limit must change the key.
  EXPECT_NE(hex(k1, fileKeyLength), hex(k3, fileKeyLength));
}

TEST(MakeFileKey, PermissionsHashedLeastSignificantByteFirst) {
  // The key input is pad || O || P (LSB first) || ID; rebuild it by hand.
  std::string o(32, 'O');
  std::string id = "0123456789abcdef";
  std::string buf((const char *)passwordPad, 32);
  buf += o;
  // -44 is FFFFFFD4 in 32 bits, so its bytes from the lowest up are D4 FF FF FF.
  buf += std::string("\xd4\xff\xff\xff", 4); // -44
  buf += id;
  Guchar expect[16];
  // Revision 2 uses the start of a single digest. The repeated rounds of the later revisions are
  // tested further down.
  md5((const Guchar *)buf.data(), (int)buf.size(), expect);

  GString go(o.data(), 32), gu(std::string(32, 'U').c_str()), gid(id.c_str());
  Guchar key[16];
  makeKeyR2(&go, &gu, -44, &gid, nullptr, key);
  EXPECT_EQ(hex(key, fileKeyLength), hex(expect, fileKeyLength));
}

// The bytes of page i's content stream (unfiltered streams only).
std::string pageContents(PDFDoc *doc, int i) {
  Object obj;
  doc->getCatalog()->getPage(i)->getContents(&obj);
  std::string s;
  // Contents that are not one stream, such as an array or a null object, give an empty string, so
  // a caller that compares texts should first make sure its reference text is not empty.
  if (obj.isStream()) {
    // Reading starts with a reset, which also puts the decryption back to its first byte.
    obj.streamReset();
    // An int and not a char, so that the byte FF can be told from EOF.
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
  // The lookup runs only if Info is a dictionary. Otherwise p keeps its initial state, which the
  // free below has to accept.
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
  // The plain texts are copied out before another document is opened, because object fetches go
  // through the table of the current document.
  std::vector<std::string> original;
  for (int i = 1; i <= 3; ++i)
    original.push_back(pageContents(plain.get(), i));
  // Makes sure there is real text to compare. Two empty strings would be equal and prove nothing.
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
    // No message at all means that the table was read as written and the encryption dictionary was
    // accepted without complaint.
    EXPECT_EQ(errs.text(), "") << why;
    EXPECT_TRUE(doc->isEncrypted());
    ASSERT_EQ(doc->getNumPages(), 3) << why;
    for (int i = 1; i <= 3; ++i)
      EXPECT_EQ(pageContents(doc.get(), i), original[i - 1]) << why;
    // Page contents test the decryption of streams; this one tests that of strings, which are
    // decrypted when their object is read.
    EXPECT_EQ(producer(doc.get()), prod) << why;
  }
}

TEST(EncryptedDocument, WrongPasswordRefusesAndNeverEchoes) {
  EncCase cases[] = {
      {"document/enc-user.pdf", nullptr, false},
      {"document/enc-user.pdf", "user-secreT", false},
      {"document/enc-user.pdf", "owner-secret", false}, // the owner's, given as the user's
      {"document/enc-long.pdf", "a-forty-character-user-password", false}, // 31 bytes
  };
  for (const EncCase &c : cases) {
    ErrorCapture errs;
    TestDoc doc(testDataFile(c.file), c.password);
    EXPECT_FALSE(doc->isOk()) << c.file;
    // The refusal makes loading the table fail, so the second message follows from the first.
    // Comparing the whole text also rules out a further one about the catalog.
    EXPECT_EQ(errs.text(), "Error: Incorrect user password\nError: Couldn't read xref table\n")
        << c.file;
    if (c.password) {
      // The password tried must not turn up in the messages. With none given there is nothing to
      // look for, hence the condition.
      EXPECT_EQ(errs.text().find(c.password), std::string::npos);
    }
  }
}

// A fixture encrypted here: O is arbitrary, U is made to match the empty
// user password, and strings and streams are encrypted with object keys.
struct EncryptedFixture {
  // The members are set in this order before the constructor body runs, and the key is derived
  // from o, p and id together. Changing one of them later would leave the key and U out of step.
  std::string o = std::string(32, '\x5a');
  std::string id;
  int p = -4;
  CryptFilters crypt;
  std::string u;

  explicit EncryptedFixture(const std::string &idA = "fixture-file-id!") : id(idA) {
    GString go(o.data(), 32), gu(std::string(32, 'u').c_str()), gid(id.data(), (int)id.size());
    // The U passed in is filler, so the result is ignored. The key is still written, and the real
    // U is computed from it two lines down.
    makeKeyR2(&go, &gu, p, &gid, nullptr, crypt.fileKey);
    crypt.keyLength = fileKeyLength;
    // Under revision 2, U is the 32 bytes of padding encrypted with the file key, so the empty
    // password will be found to fit.
    u = rc4(crypt.fileKey, fileKeyLength, std::string((const char *)passwordPad, 32));
  }
  // The key is made from the file key and the object's number and generation, so the result can be
  // decrypted only when it is stored in that very object.
  std::string encrypt(const std::string &plain, int num, int gen = 0) {
    return encryptFor(crypt, cryptRC4, plain, num, gen);
  }
  // The leading :: selects the free function. Without it the name would mean this member, and the
  // call would go on forever.
  static std::string hexString(const std::string &bytes) { return ::hexString(bytes); }
  // uValue, when given, replaces U as ready PDF text. O, P and the ID written here have to be
  // those the key came from.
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
  // The same ciphertext stands twice in one object, once in an array and once in a dictionary
  // inside it. If the cipher ran on from the first string to the second, the second would come out
  // as garbage.
  w.set(a, "<< /Name /Plain /S [" + inA + " << /T " + inA + " >>] >>");
  w.set(b, "<< /S " + inA + " >>"); // ciphertext of object a stored in object b
  fx.apply(w);
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();

  Object obj, s, t, name;
  doc->getXRef()->fetch(a, 0, &obj);
  ASSERT_TRUE(obj.isDict());
  // Names are stored in clear text, so this one must come through unchanged.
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
  // Object b has another key, so ciphertext made for object a must not turn into the secret there.
  EXPECT_NE(std::string(s.getString()->getCString(), s.getString()->getLength()), secret);
  s.free();
  obj.free();
}

TEST(EncryptedDocument, StreamsDecryptAsRead) {
  EncryptedFixture fx;
  PdfWriter w;
  // The placeholder is there to get an object number. The real content can be encrypted only once
  // that number is known, and replaces it below.
  SimpleDoc d = addSimpleDocument(w, {"placeholder"});
  std::string content = "BT /F1 12 Tf 72 700 Td (Hello) Tj ET";
  w.setStream(d.contentObjs[0], "", fx.encrypt(content, d.contentObjs[0]));
  int raw = w.reserve();
  std::string big(3000, 'q'); // spans many refills of the file buffer
  // A running alphabet shows lost, repeated or shifted bytes, which a row of equal letters would
  // hide.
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
  // The same decryption reached through the catalog and the page, and with another object's key.
  EXPECT_EQ(pageContents(doc.get(), 1), content);
}

TEST(EncryptedDocument, WeirdEncryptionInfo) {
  EncryptedFixture fx;
  struct Case {
    const char *what;
    // These dictionaries have neither V nor R and still get as far as the check of O, U and P. In
    // the first one 32 hex digits make a U of 16 bytes, half of what is needed.
    std::string encrypt, id;
  } cases[] = {
      {"16-byte U",
       "<< /O " + EncryptedFixture::hexString(fx.o) + " /U <" + std::string(32, 'a') + "> /P -4 >>",
       "[<00><00>]"},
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
    // There is no word about a password: the entries are judged before one is tried.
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
  // The fixture's apply would write the dictionary in place. Here it has to be an object of its
  // own, so dictionary and ID are set by hand.
  w.setEncrypt(std::to_string(enc) + " 0 R");
  w.setId("[" + EncryptedFixture::hexString(fx.id) + EncryptedFixture::hexString(fx.id) + "]");
  ErrorCapture errs;
  TestDoc doc(w.build());
  EXPECT_TRUE(doc->isOk()) << errs.text();
  EXPECT_TRUE(doc->isEncrypted());
  // Its own strings are never encrypted: fetched again, O is as written.
  Object obj, o;
  // Decrypting this string like the others would scramble O. Fetching the object afresh, after the
  // handler has been set up, would show that.
  ASSERT_TRUE(doc->getXRef()->fetch(enc, 0, &obj)->isDict());
  ASSERT_TRUE(obj.dictLookup("O", &o)->isString());
  EXPECT_EQ(std::string(o.getString()->getCString(), o.getString()->getLength()), fx.o);
  o.free();
  obj.free();
}

TEST(EncryptedDocument, NotADictionaryMeansNotEncrypted) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  w.setEncrypt("(no)");
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  // A value of the wrong type is taken as no encryption, not as a damaged file.
  EXPECT_FALSE(doc->isEncrypted());
}

TEST(EncryptedDocument, MissingIdIsHashedAsAnEmptyOne) {
  EncryptedFixture withId, noId("");
  // Three ways to have no usable ID: no text for it, an empty array, and an array whose elements
  // are names.
  for (const char *id : {"", "[]", "[/a /b]"}) {
    for (bool empty : {true, false}) {
      EncryptedFixture &fx = empty ? noId : withId;
      PdfWriter w;
      addSimpleDocument(w, {"BT ET"});
      fx.apply(w);
      // This has to follow apply, which sets the fixture's own ID; in the other order that one
      // would win and nothing would be missing.
      w.setId(id);
      ErrorCapture errs;
      TestDoc doc(w.build());
      // U made with an empty ID opens; U made with the real one cannot.
      EXPECT_EQ((bool)doc->isOk(), empty) << id << " " << errs.text();
      if (!empty) {
        // The file fails at the password check and not earlier: a missing ID is no error in
        // itself, it just leads to another key.
        EXPECT_EQ(errs.count("Incorrect user password"), 1) << id;
      }
    }
  }
}

// A document with text, an Info string and an XMP metadata stream.
std::string richDocument(int pages) {
  PdfWriter w;
  std::vector<std::string> contents;
  for (int i = 1; i <= pages; ++i)
    contents.push_back("BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i) +
                       " says \\(hello\\) to everyone) Tj 0 -20 Td (second line) Tj ET");
  // Reserved first because the catalog's text names the metadata stream before the stream is
  // written.
  int meta = w.reserve();
  addSimpleDocument(w, contents, "", "/Metadata " + std::to_string(meta) + " 0 R");
  w.setStream(meta, "/Type /Metadata /Subtype /XML",
              "<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'/><?xpacket end='r'?>");
  // The escaped parentheses in the title check that the literal is still parsed correctly after
  // decryption, as their bytes would be changed by a wrong key.
  w.setInfo(w.add("<< /Title (A title \\(with parentheses\\)) /Producer <48656c6c6f> >>"));
  return w.build();
}

std::string infoTitle(PDFDoc *doc) {
  Object info, t;
  std::string s;
  // Same pattern as for the producer: an Info or Title of another type gives an empty string.
  if (doc->getDocInfo(&info)->isDict() && info.dictLookup("Title", &t)->isString())
    s.assign(t.getString()->getCString(), t.getString()->getLength());
  t.free();
  info.free();
  return s;
}

std::string metadataBytes(PDFDoc *doc) {
  Object cat, meta;
  std::string s;
  doc->getXRef()->getCatalog(&cat);
  // The stream is read through the document's own decryption, so the result is plain text whether
  // or not the file stores it encrypted.
  if (cat.isDict() && cat.dictLookup("Metadata", &meta)->isStream()) {
    meta.streamReset();
    int c;
    while ((c = meta.streamGetChar()) != EOF)
      s += (char)c;
  }
  meta.free();
  cat.free();
  return s;
}

TEST(SecurityHandler, EveryRevisionThatQpdfWritesOpensWithEitherPassword) {
  if (!fileExists(qpdfProgram())) GTEST_SKIP() << "qpdf not installed";
  std::string plainPdf = richDocument(2);
  TestDoc plain(plainPdf);
  ASSERT_TRUE(plain->isOk());
  // Taken from the unencrypted file before the encrypted ones are opened, and checked below for
  // real content so that the later comparisons mean something.
  std::string title = infoTitle(plain.get()), meta = metadataBytes(plain.get());
  ASSERT_EQ(title, "A title (with parentheses)");
  ASSERT_NE(meta.find("xmpmeta"), std::string::npos);
  std::string page1 = pageContents(plain.get(), 1);

  for (const QpdfEncryption &e : qpdfEncryptions()) {
    for (bool emptyUser : {false, true}) {
      std::string user = emptyUser ? "" : "user-pw";
      std::string pdf = qpdfEncrypt(plainPdf, e, user, "owner-pw");
      ASSERT_FALSE(pdf.empty()) << e.name;
      struct Try {
        // These point into user, which lives as long as the array. For the empty user password the
        // first row holds an empty string and the last row two null pointers, so both amount to
        // opening with no password.
        const char *user, *owner;
        const char *message; // null: opens
      } tries[] = {
          {user.c_str(), nullptr, nullptr},
          {nullptr, "owner-pw", nullptr},
          {"wrong", "owner-pw", nullptr}, // the owner's wins
          {"wrong", nullptr, "Incorrect user password"},
          {nullptr, "wrong", "Incorrect owner password"},
          {emptyUser ? nullptr : "owner-pw", nullptr,
           emptyUser ? nullptr : "Incorrect user password"},
      };
      for (const Try &t : tries) {
        std::string why = std::string(e.name) + (emptyUser ? " (empty user)" : "") +
                          " upw=" + (t.user ? t.user : "-") + " opw=" + (t.owner ? t.owner : "-");
        ErrorCapture errs;
        // An empty user password is turned into null, so that this test goes down the path for
        // "none given".
        TestDoc doc(pdf, t.user && *t.user ? t.user : nullptr, t.owner);
        if (t.message) {
          EXPECT_FALSE(doc->isOk()) << why;
          // A wrong owner password is refused even where the user password is empty, although the
          // file would have opened with none given.
          EXPECT_EQ(errs.count(t.message), 1) << why << "\n" << errs.text();
          // The owner password must not appear in a message, also not when it was tried as the
          // user's.
          EXPECT_EQ(errs.text().find("owner-pw"), std::string::npos) << why;
          continue;
        }
        ASSERT_TRUE(doc->isOk()) << why << "\n" << errs.text();
        EXPECT_EQ(errs.text(), "") << why;
        EXPECT_TRUE(doc->isEncrypted());
        EXPECT_EQ(infoTitle(doc.get()), title) << why;
        EXPECT_EQ(pageContents(doc.get(), 1), page1) << why;
        // For the variants that leave metadata in clear text this checks the opposite of
        // decryption: the bytes must be passed through untouched.
        EXPECT_EQ(metadataBytes(doc.get()), meta) << why;
      }
    }
  }
}

TEST(SecurityHandler, ObjectsInObjectStreamsAreDecryptedOnceWithTheirStream) {
  if (!fileExists(qpdfProgram())) GTEST_SKIP() << "qpdf not installed";
  std::string plainPdf = richDocument(2);
  std::string title, page1, meta;
  {
    // Read before the other documents open: fetches go through the current table.
    TestDoc plain(plainPdf);
    ASSERT_TRUE(plain->isOk());
    title = infoTitle(plain.get());
    page1 = pageContents(plain.get(), 1);
    meta = metadataBytes(plain.get());
  }
  ASSERT_FALSE(title.empty());
  for (const QpdfEncryption &e : qpdfEncryptions()) {
    std::string pdf = qpdfEncrypt(plainPdf, e, "", "owner-pw", {"--object-streams=generate"});
    // Confirms that qpdf really made object streams; without them the test would repeat the
    // previous one.
    ASSERT_NE(pdf.find("/ObjStm"), std::string::npos) << e.name;
    // The cast gives both elements of the list the same type, which the loop needs to deduce it.
    for (const char *owner : {(const char *)nullptr, "owner-pw"}) {
      ErrorCapture errs;
      TestDoc doc(pdf, nullptr, owner);
      ASSERT_TRUE(doc->isOk()) << e.name << "\n" << errs.text();
      // A second decryption of a string from an object stream would garble the title without a
      // message, so the comparison below is needed next to this one.
      EXPECT_EQ(errs.text(), "") << e.name;
      // The Info dictionary and its string sit inside an object stream.
      EXPECT_EQ(infoTitle(doc.get()), title) << e.name;
      EXPECT_EQ(pageContents(doc.get(), 1), page1) << e.name;
      EXPECT_EQ(metadataBytes(doc.get()), meta) << e.name;
    }
  }
}

TEST(SecurityHandler, CleartextMetadataIsStoredAsItIs) {
  if (!fileExists(qpdfProgram())) GTEST_SKIP() << "qpdf not installed";
  std::string plainPdf = richDocument(1);
  for (const QpdfEncryption &e : qpdfEncryptions()) {
    std::string pdf = qpdfEncrypt(plainPdf, e, "", "o");
    // The expectation is taken from the variant's name, so a new variant with readable metadata
    // has to carry this word.
    bool clear = std::string(e.name).find("cleartext") != std::string::npos;
    // The XMP text is readable in the file exactly when it is not encrypted.
    EXPECT_EQ(pdf.find("xmpmeta") != std::string::npos, clear) << e.name;
  }
}

// A revision-4 dictionary for the empty user password, with crypt filters
// given as text; the file key comes from the handler itself, whose
// derivation the qpdf files check.
struct R4Fixture {
  // O is arbitrary because just the empty user password is tried. The ID is 16 characters of text
  // without zero bytes, so it can be passed by pointer alone later on.
  std::string o = std::string(32, '\x3c');
  std::string id = "r4-fixture-id...";
  std::string u;
  int revision, keyBytes;
  CryptFilters crypt;

  // Revision 3 (V 2) or 4 (V 4) with a key of keyBytes bytes.
  explicit R4Fixture(GBool encryptMetadata = gTrue, int revisionA = 4, int keyBytesA = 16)
      : revision(revisionA), keyBytes(keyBytesA) {
    GString go(o.data(), 32), gu(std::string(32, '\0').data(), 32), gid(id.c_str());
    // No password, and a blank U that is not expected to fit, so the result is ignored.
    // encryptMetadata has to agree with what the dictionary will say, or under revision 4 the
    // reader derives another key.
    SecurityHandler::makeFileKey(revision, keyBytes, &go, &gu, -4, &gid, encryptMetadata, nullptr,
                                 0, crypt.fileKey);
    crypt.keyLength = keyBytes;
    // U: MD5(pad || ID) through 20 RC4 passes with the key XOR the pass.
    std::string check((const char *)passwordPad, 32);
    check += id;
    Guchar digest[16];
    md5((const Guchar *)check.data(), (int)check.size(), digest);
    std::string c((const char *)digest, 16);
    // Pass 0 uses the key as it is and pass 19 the key XOR 19. Each pass encrypts the output of
    // the one before, so their order matters.
    for (int pass = 0; pass < 20; ++pass) {
      Guchar key[16];
      for (int i = 0; i < keyBytes; ++i)
        key[i] = crypt.fileKey[i] ^ (Guchar)pass;
      c = rc4(key, keyBytes, c);
    }
    // The 20 passes give 16 bytes, but U has to be 32 long; the rest is filled with zeros.
    u = c + std::string(16, '\0');
  }
  // V follows the revision, 2 for 3 and 4 otherwise, and Length is in bits: 16 bytes give 128. The
  // filters text goes in as it is, so callers can write damaged entries too.
  std::string dict(const std::string &filters) const {
    return "<< /Filter /Standard /V " + std::string(revision == 3 ? "2" : "4") + " /R " +
           std::to_string(revision) + " /Length " + std::to_string(8 * keyBytes) + " /O " +
           hexString(o) + " /U " + hexString(u) + " /P -4 " + filters + " >>";
  }
  void apply(PdfWriter &w, const std::string &filters) {
    w.setEncrypt(dict(filters));
    w.setId("[" + hexString(id) + hexString(id) + "]");
  }
};

TEST(MakeFileKey, Revisions3And4KnownAnswers) {
  // Computed independently (Python's hashlib): MD5 of pad || O || P || ID
  // (|| FF FF FF FF for revision 4 with cleartext metadata), then 50 MD5
  // rounds over the first n bytes.
  struct Case {
    int revision, n;
    GBool encryptMetadata;
    const char *key;
  } cases[] = {
      {3, 5, gTrue, "223a2f8d5f"},
      {3, 7, gTrue, "ac5ebe59f49718"},
      {3, 16, gTrue, "f29106e6ed8977ee9479bb922d86df7d"},
      {3, 16, gFalse, "f29106e6ed8977ee9479bb922d86df7d"}, // revision 3 ignores it
      {4, 16, gTrue, "f29106e6ed8977ee9479bb922d86df7d"},
      {4, 16, gFalse, "0e4757fe4392ab1e60b1d143b723b212"},
      {4, 7, gFalse, "be443ba17b81b7"},
  };
  std::string o(32, '\x3c'), id = "r4-fixture-id...";
  GString go(o.data(), 32), gu(std::string(32, '\0').data(), 32), gid(id.c_str());
  for (const Case &c : cases) {
    Guchar key[16];
    // The result is ignored, since U is blank here and just the derived key is under test.
    SecurityHandler::makeFileKey(c.revision, c.n, &go, &gu, -4, &gid, c.encryptMetadata, nullptr, 0,
                                 key);
    // A shorter key is not the start of a longer one, because the extra rounds hash only the first
    // n bytes: 5 bytes give 223a2f8d5f, while the 16-byte key starts with f29106e6ed.
    EXPECT_EQ(hex(key, c.n), c.key) << c.revision << " " << c.n;
  }
}

TEST(SecurityHandler, Revision3KeysOf40To128Bits) {
  // Twelve lengths, from 5 to 16 bytes. Sizes between the two common ones, 40 and 128, show that
  // Length is really used.
  for (int bits = 40; bits <= 128; bits += 8) {
    R4Fixture fx(gTrue, 3, bits / 8);
    PdfWriter w;
    SimpleDoc d = addSimpleDocument(w, {"placeholder"});
    std::string content = "BT /F1 12 Tf 72 700 Td (" + std::to_string(bits) + " bits) Tj ET";
    w.setStream(d.contentObjs[0], "", encryptFor(fx.crypt, cryptRC4, content, d.contentObjs[0]));
    // No crypt filters: under V 2 there is nothing to choose, and streams are decrypted with RC4.
    fx.apply(w, "");
    ErrorCapture errs;
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk()) << bits << errs.text();
    EXPECT_EQ(pageContents(doc.get(), 1), content) << bits;
    EXPECT_EQ(errs.text(), "") << bits;
  }
}

std::string streamBytes(PDFDoc *doc, int num) {
  Object obj;
  std::string s;
  // An object that is no stream gives an empty string, just like a stream that cannot be decoded,
  // so tests that expect one should check the messages as well.
  if (doc->getXRef()->fetch(num, 0, &obj)->isStream()) {
    obj.streamReset();
    int c;
    while ((c = obj.streamGetChar()) != EOF)
      s += (char)c;
  }
  obj.free();
  return s;
}

TEST(SecurityHandler, StreamsChooseTheirCryptFilterByName) {
  R4Fixture fx;
  PdfWriter w;
  SimpleDoc d = addSimpleDocument(w, {"placeholder"});
  std::string content = "BT /F1 12 Tf 72 700 Td (Filtered) Tj ET";
  // A stream without a Crypt filter of its own follows StmF, which is AES here.
  w.setStream(d.contentObjs[0], "", encryptFor(fx.crypt, cryptAES, content, d.contentObjs[0]));
  // Numbers come first because encryption depends on them. The variable rc4 hides the function of
  // that name for the rest of this test.
  int rc4 = w.reserve(), identity = w.reserve(), plainName = w.reserve(), flate = w.reserve(),
      unknown = w.reserve(), str = w.reserve();
  std::string text = "stream text of some length, more than one block";
  // The stream's own Crypt filter overrides StmF: Legacy means RC4, and reading it as AES would
  // not give the text back.
  w.setStream(rc4, "/Filter /Crypt /DecodeParms << /Name /Legacy >>",
              encryptFor(fx.crypt, cryptRC4, text, rc4));
  w.setStream(identity, "/Filter [/Crypt] /DecodeParms [<< /Name /Identity >>]", text);
  w.setStream(plainName, "/Filter /Crypt", text); // no Name: Identity
  // The data was compressed first and encrypted after that, so Crypt comes first in the list to be
  // undone first. The null keeps the parameters in step with the two filters.
  w.setStream(flate, "/Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Legacy >> null]",
              encryptFor(fx.crypt, cryptRC4, zlibStore(text), flate));
  w.setStream(unknown, "/Filter /Crypt /DecodeParms << /Name /Nowhere >>", text);
  // Strings cannot name a filter, so this one depends on StrF.
  w.set(str, "<< /S " + hexString(encryptFor(fx.crypt, cryptAES, "a string", str)) + " >>");
  fx.apply(w, "/CF << /StdCF << /CFM /AESV2 /Length 16 >> /Legacy << /CFM /V2 >> >> "
              "/StmF /StdCF /StrF /StdCF");
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(pageContents(doc.get(), 1), content);
  EXPECT_EQ(streamBytes(doc.get(), rc4), text);
  EXPECT_EQ(streamBytes(doc.get(), identity), text);
  EXPECT_EQ(streamBytes(doc.get(), plainName), text);
  EXPECT_EQ(streamBytes(doc.get(), flate), text);
  // Still silent: the unknown filter is not reported on opening, but when its stream is read
  // below.
  EXPECT_EQ(errs.text(), "");
  // A stream with an unknown filter gives no bytes at all, and its stored text is not passed off
  // as content.
  EXPECT_EQ(streamBytes(doc.get(), unknown), "");
  EXPECT_EQ(errs.text(), "Error: Unknown crypt filter 'Nowhere'\n");
  Object obj, s;
  doc->getXRef()->fetch(str, 0, &obj);
  ASSERT_TRUE(obj.dictLookup("S", &s)->isString());
  EXPECT_EQ(std::string(s.getString()->getCString(), s.getString()->getLength()), "a string");
  s.free();
  obj.free();
}

TEST(SecurityHandler, IdentityStringsAndCleartextMetadataInCryptFilters) {
  for (GBool encryptMetadata : {gFalse, gTrue}) {
    // The key with EncryptMetadata false hashes four more bytes: U is made
    // for the one the dictionary says.
    R4Fixture fx(encryptMetadata);
    PdfWriter w;
    int meta = w.reserve();
    SimpleDoc d =
        addSimpleDocument(w, {"placeholder"}, "", "/Metadata " + std::to_string(meta) + " 0 R");
    std::string content = "BT /F1 12 Tf 72 700 Td (Hi) Tj ET";
    // The page is encrypted in both rounds, so a reader that took the metadata flag to cover other
    // streams would fail here.
    w.setStream(d.contentObjs[0], "", encryptFor(fx.crypt, cryptRC4, content, d.contentObjs[0]));
    std::string xmp = "<xmp>metadata</xmp>";
    // Stored in clear text exactly when the dictionary will say so. The check below expects the
    // same text in both rounds, once after decryption and once without it.
    w.setStream(meta, "/Type /Metadata /Subtype /XML",
                encryptMetadata ? encryptFor(fx.crypt, cryptRC4, xmp, meta) : xmp);
    int str = w.add("<< /S (stored as it is) >>");
    // StrF absent: strings are Identity.
    fx.apply(w, std::string("/CF << /StdCF << /CFM /V2 >> >> /StmF /StdCF") +
                    (encryptMetadata ? "" : " /EncryptMetadata false"));
    ErrorCapture errs;
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk()) << encryptMetadata << errs.text();
    EXPECT_EQ(pageContents(doc.get(), 1), content);
    EXPECT_EQ(metadataBytes(doc.get()), xmp) << encryptMetadata;
    Object obj, s;
    doc->getXRef()->fetch(str, 0, &obj);
    // With strings under Identity the text must come back unchanged; decrypting it with the stream
    // filter would turn it into garbage.
    ASSERT_TRUE(obj.dictLookup("S", &s)->isString());
    EXPECT_EQ(std::string(s.getString()->getCString(), s.getString()->getLength()),
              "stored as it is");
    s.free();
    obj.free();
    EXPECT_EQ(errs.text(), "");
  }
}

TEST(SecurityHandler, DamagedDictionariesSayWhatIsWrong) {
  R4Fixture fx;
  std::string o48 = hexString(std::string(48, 'o')), u48 = hexString(std::string(48, 'u'));
  std::string k32 = hexString(std::string(32, 'k'));
  struct Case {
    const char *what;
    std::string encrypt;
    const char *message;
  } cases[] = {
      {"missing CF", fx.dict("/StmF /StdCF /StrF /StdCF"),
       "Crypt filter 'StdCF' (StmF) is missing from the encryption dictionary's CF"},
      {"CF not a dictionary", fx.dict("/CF 5 /StmF /StdCF"), "CF is not a dictionary"},
      {"unknown CFM", fx.dict("/CF << /StdCF << /CFM /Rot13 >> >> /StmF /StdCF /StrF /StdCF"),
       "Unknown crypt filter method 'Rot13' (in crypt filter 'StdCF', V 4)"},
      {"AESV3 under V 4", fx.dict("/CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF"),
       "Unknown crypt filter method 'AESV3'"},
      {"filter not a dictionary", fx.dict("/CF << /StdCF 7 >> /StrF /StdCF"),
       "Crypt filter 'StdCF' is not a dictionary"},
      // 4 is too short in bytes as in bits (5 to 16 are read as bytes).
      {"Length 4",
       "<< /Filter /Standard /V 2 /R 3 /Length 4 /O " + hexString(fx.o) + " /U " + hexString(fx.u) +
           " /P -4 >>",
       "Bad encryption key length 4 (40 to 128 bits in steps of 8)"},
      {"Length 136",
       "<< /V 2 /R 3 /Length 136 /O " + hexString(fx.o) + " /U " + hexString(fx.u) + " /P -4 >>",
       "Bad encryption key length 136"},
      {"Length a name",
       "<< /V 2 /R 3 /Length /L /O " + hexString(fx.o) + " /U " + hexString(fx.u) + " /P -4 >>",
       "Bad encryption key length -1"},
      {"V 3", "<< /V 3 /R 3 /O <00> /U <00> /P -4 >>", "Unsupported encryption algorithm (V 3)"},
      {"V 5 with R 4", "<< /V 5 /R 4 /O <00> /U <00> /P -4 >>",
       "Unsupported security handler revision (R 4, V 5)"},
      {"R 7", "<< /V 5 /R 7 /O <00> /U <00> /P -4 >>",
       "Unsupported security handler revision (R 7, V 5)"},
      {"UE of 31 bytes",
       "<< /V 5 /R 6 /O " + o48 + " /U " + u48 + " /OE " + k32 + " /UE " +
           hexString(std::string(31, 'k')) +
           " /P -4 /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF /StrF /StdCF >>",
       "Encryption dictionary's UE is 31 bytes, not 32"},
      {"UE missing",
       "<< /V 5 /R 6 /O " + o48 + " /U " + u48 + " /OE " + k32 +
           " /P -4 /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF /StrF /StdCF >>",
       "Encryption dictionary has no UE string"},
      {"U of 32 bytes under R 6",
       "<< /V 5 /R 6 /O " + o48 + " /U " + k32 + " /OE " + k32 + " /UE " + k32 +
           " /P -4 /CF << /StdCF << /CFM /AESV3 >> >> /StmF /StdCF /StrF /StdCF >>",
       "Encryption dictionary's O or U is not a string of 48 bytes"},
  };
  for (const Case &c : cases) {
    PdfWriter w;
    addSimpleDocument(w, {"BT ET"});
    w.setEncrypt(c.encrypt);
    w.setId("[" + hexString(fx.id) + hexString(fx.id) + "]");
    ErrorCapture errs;
    TestDoc doc(w.build());
    EXPECT_FALSE(doc->isOk()) << c.what;
    EXPECT_EQ(errs.count(c.message), 1) << c.what << "\n" << errs.text();
    EXPECT_EQ(errs.count("Incorrect"), 0) << c.what;
  }
}

TEST(SecurityHandler, PermsMismatchIsReportedAndReadingGoesOn) {
  if (!fileExists(qpdfProgram())) GTEST_SKIP() << "qpdf not installed";
  std::string plainPdf = richDocument(1);
  // Picked by position, so the name is asserted next: a new entry ahead of it in the list would
  // otherwise switch the test to another revision.
  QpdfEncryption r6 = qpdfEncryptions()[6];
  ASSERT_STREQ(r6.name, "R6 AES-256");
  // With this option qpdf writes a file that can be searched and edited as text.
  std::string pdf = qpdfEncrypt(plainPdf, r6, "", "o", {"--qdf"});
  ASSERT_FALSE(pdf.empty());
  size_t at = pdf.find("/Perms <");
  ASSERT_NE(at, std::string::npos);
  // Same length, other bytes: the offsets stay right.
  char &digit = pdf[at + 8];
  // "/Perms <" is 8 characters, so this is the first hex digit. A 0 becomes 1 and another digit
  // becomes 0, which is a change in either case.
  digit = digit == '0' ? '1' : '0';
  ErrorCapture errs;
  TestDoc doc(pdf);
  ASSERT_TRUE(doc->isOk()) << errs.text();
  // This is the only message, and the document is open: a mismatch is a warning and does not
  // refuse the file.
  EXPECT_EQ(errs.text(), "Error: Encryption dictionary's Perms does not match its P\n");
  EXPECT_EQ(infoTitle(doc.get()), "A title (with parentheses)");
}

TEST(SecurityHandler, LongPasswordsOfAes256AreCutAt127Bytes) {
  if (!fileExists(qpdfProgram())) GTEST_SKIP() << "qpdf not installed";
  std::string pw127(127, 'p');
  std::string pdf = qpdfEncrypt(richDocument(1), qpdfEncryptions()[6], pw127, "o");
  ASSERT_FALSE(pdf.empty());
  // The second password is 132 bytes long and must be cut to the same 127 that qpdf was given.
  for (const std::string &pw : {pw127, pw127 + "extra"}) {
    ErrorCapture errs;
    TestDoc doc(pdf, pw.c_str());
    EXPECT_TRUE(doc->isOk()) << pw.size() << errs.text();
  }
  ErrorCapture errs;
  // One byte less must fail. This shows that the cut is not made earlier, which the two successes
  // above would not reveal.
  TestDoc shorter(pdf, pw127.substr(0, 126).c_str());
  EXPECT_FALSE(shorter->isOk());
  // Ties the constant to the lengths used above, so that changing it calls for another look at
  // this test.
  EXPECT_EQ(SecurityHandler::maxPasswordLength, 127);
}

} // namespace
