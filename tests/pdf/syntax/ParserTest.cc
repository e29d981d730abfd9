// Composite objects: references against integers, arrays, dictionaries and
// their recovery, stream objects, inline-image data, and nesting bounds.
#include <gtest/gtest.h>

#include <cstring>

#include "CryptTestUtil.h"
#include "stream/Decrypt.h"
#include "syntax/Parser.h"
#include "PdfWriter.h"
#include "SyntaxTestUtil.h"
#include "document/XRef.h"

namespace {

typedef std::vector<std::string> Strs;

struct Parsed {
  // An entry is the text describe() gives for one top-level object, so a whole array or dictionary
  // counts once: "[1 2 R 3]" yields the single string "[ref 1 2 int 3]".
  Strs objects; // up to, not including, the end of input
  Strs errors;
};

// Drains the input one top-level object at a time and keeps their descriptions beside the reported
// errors. The log is created before the parser, so messages raised from the parser's construction
// onward are caught.
Parsed parseAll(const std::string &bytes) {
  Parsed out;
  MemStream file(bytes);
  ErrorCapture log;
  Parser parser(new Lexer(file.stream()));
  // The bound turns a parser that stops advancing into a failed comparison instead of a hang.
  // Input that runs into it leaves exactly 100000 objects, the number RandomBytesTerminate checks
  // against.
  for (int i = 0; i < 100000; ++i) {
    Object obj;
    parser.getObj(&obj);
    if (obj.isEOF()) break;
    out.objects.push_back(describe(&obj));
    obj.free();
  }
  // Taken after the loop, so errors reported while reaching the end of input are included.
  out.errors = log.messages();
  return out;
}

struct Case {
  // Converted to std::string through a C string, so a zero byte would cut the input short;
  // InlineImageData builds its own string for that reason.
  const char *input;
  Strs objects;
  Strs errors;
};

// Both lists are compared whole and in order. An empty error list therefore asserts that nothing
// was reported, and a failing row does not stop the ones after it.
void checkCases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    Parsed p = parseAll(c.input);
    EXPECT_EQ(p.objects, c.objects) << "input: " << c.input;
    EXPECT_EQ(p.errors, c.errors) << "input: " << c.input;
  }
}

// n must not be negative: the product is computed as size_t and would ask reserve for an enormous
// size. Reserving first avoids regrowing the text for the million-fold inputs below.
std::string repeat(const std::string &s, int n) {
  std::string out;
  out.reserve(s.size() * n);
  for (int i = 0; i < n; ++i)
    out += s;
  return out;
}

} // namespace

// An integer can be handed out only once the two tokens after it are known not to complete a
// reference. In "1 2 3 R" the token after 2 is 3, not R, so 1 comes out alone and the next call
// joins 2 3 R. A real in second place rules out a reference as well.
TEST(Parser, ReferencesAndIntegers) {
  checkCases({
      {"1 0 R", {"ref 1 0"}, {}},
      {"1 0 obj", {"int 1", "int 0", "cmd obj"}, {}},
      {"[1 2 R 3]", {"[ref 1 2 int 3]"}, {}},
      {"1 2 3 R", {"int 1", "ref 2 3"}, {}},
      {"1 2.0 R", {"int 1", "real 2", "cmd R"}, {}},
      {"1 R", {"int 1", "cmd R"}, {}},
      {"5", {"int 5"}, {}},
      // Negative numbers name no object.
      {"-7 0 R", {"null"}, {"Bad object reference (-7 0 R)"}},
      {"[7 -1 R 8]", {"[null int 8]"}, {"Bad object reference (7 -1 R)"}},
      {"0 0 R", {"ref 0 0"}, {}},
  });
}

// Damage does not discard what was already parsed: an unclosed array keeps its elements, and an
// illegal character becomes an error element between its neighbours. A closing bracket with no
// array open comes out as a plain command.
TEST(Parser, Arrays) {
  checkCases({
      {"[]", {"[]"}, {}},
      {"[1 [/A (s)] true null]", {"[int 1 [name A str (s)] bool 1 null]"}, {}},
      {"[1 2", {"[int 1 int 2]"}, {"End of file inside array"}},
      {"[1 ) 2]", {"[int 1 error int 2]"}, {"Illegal character ')'"}},
      {"] 3", {"cmd ]", "int 3"}, {}},
  });
}

// Entries are taken as key and value pairs. In "/A 1 2 /B 3" the 2 stands where a key is due, so
// it is reported and skipped. In "<< /A >>" the closing mark is taken as the value of A, which
// leaves the dictionary open until the end of the file. A key with no value before the end is
// dropped, and repeated keys are both kept in file order.
TEST(Parser, Dictionaries) {
  checkCases({
      {"<< /A 1 /B [2] /C << /D /E >> >>", {"<<A int 1 B [int 2] C <<D name E>>>>"}, {}},
      {"<< /A 1 2 /B 3 >>", {"<<A int 1 B int 3>>"}, {"Dictionary key must be a name object"}},
      {"<< /A 1 /A 2 >>", {"<<A int 1 A int 2>>"}, {}},
      {"<< /A >>", {"<<A cmd >>>>"}, {"End of file inside dictionary"}},
      {"<< /A", {"<<>>"}, {"End of file inside dictionary"}},
      {"<< /A 1", {"<<A int 1>>"}, {"End of file inside dictionary"}},
      // an error token after a key ends the dictionary and is consumed with it
      {"<< /A ) /B 1 >> 9",
       {"<<>>", "name B", "int 1", "cmd >>", "int 9"},
       {"Illegal character ')'"}},
  });
}

TEST(Parser, StreamObject) {
  MemStream file("<< /Length 5 >>\nstream\nabcde\nendstream 7 8");
  ErrorCapture log;
  Parser parser(new Lexer(file.stream()));
  Object obj;
  ASSERT_TRUE(parser.getObj(&obj)->isStream());
  // Borrowed from the stream object, so it is used before obj.free() and not released separately.
  Dict *dict = obj.streamGetDict();
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->getLength(), 1);
  obj.streamReset();
  std::string data = streamBytes(obj.getStream());
  EXPECT_EQ(data, "abcde");
  // the lookahead stands after endstream, even though the data was read in between
  Object next;
  EXPECT_EQ(parser.getObj(&next)->getInt(), 7);
  EXPECT_EQ(parser.getObj(&next)->getInt(), 8);
  EXPECT_TRUE(parser.getObj(&next)->isEOF());
  // Freed only after the later tokens were read, so the parser is seen to go on while the stream
  // object is still alive.
  obj.free();
  EXPECT_EQ(log.text(), "");
}

// The data begins with a letter, so a line-end byte left over would show up as the first
// character. With "\r\n", stopping after the carriage return would give '\n' instead of 'z'.
TEST(Parser, StreamDataStartsAfterOneEndOfLine) {
  for (const char *eol : {"\r\n", "\n", "\r"}) {
    MemStream file(std::string("<</Length 3>>stream") + eol + "zxyendstream");
    ErrorCapture log;
    Parser parser(new Lexer(file.stream()));
    Object obj;
    ASSERT_TRUE(parser.getObj(&obj)->isStream());
    obj.streamReset();
    EXPECT_EQ(obj.streamGetChar(), 'z');
    EXPECT_EQ(obj.streamGetChar(), 'x');
    EXPECT_EQ(obj.streamGetChar(), 'y');
    // The keyword follows the data directly, so it is Length that ends the stream after three
    // bytes here.
    EXPECT_EQ(obj.streamGetChar(), EOF);
    obj.free();
    EXPECT_EQ(log.text(), "");
  }
}

// A rejected Length turns the dictionary into an error object while its closing mark is still
// unread, so the mark, the keywords and the data come out as ordinary tokens. Where a stream is
// accepted, parsing resumes behind it: after endstream if there is one, otherwise behind the
// Length bytes, which is why "abcd" with Length 2 leaves "cd". An unknown filter is reported but
// still leaves a stream object.
TEST(Parser, StreamErrors) {
  checkCases({
      {"<< /Length 4.0 >>\nstream\nabcd\nendstream",
       {"error", "cmd >>", "cmd stream", "cmd abcd", "cmd endstream"},
       {"Bad 'Length' attribute in stream"}},
      {"<< >>\nstream\nabcd\nendstream",
       {"error", "cmd >>", "cmd stream", "cmd abcd", "cmd endstream"},
       {"Bad 'Length' attribute in stream"}},
      // a negative length cannot describe a window of the file
      {"<< /Length -2 >>\nstream\nab\nendstream",
       {"error", "cmd >>", "cmd stream", "cmd ab", "cmd endstream"},
       {"Bad 'Length' attribute in stream"}},
      // nor one that would end past the largest offset (2^53 - 1)
      {"<< /Length 9007199254740954 >>\nstream\nab\nendstream",
       {"error", "cmd >>", "cmd stream", "cmd ab", "cmd endstream"},
       {"Bad 'Length' attribute in stream"}},
      {"<< /Length 9007199254740992 >>\nstream\nab\nendstream",
       {"error", "cmd >>", "cmd stream", "cmd ab", "cmd endstream"},
       {"Bad 'Length' attribute in stream"}},
      // too short: measured again to its endstream
      {"<< /Length 2 >>\nstream\nabcd\nendstream",
       {"stream"},
       {"Stream's Length 2 stops short of 'endstream'; 4 bytes read"}},
      // no endstream at all: Length holds
      {"<< /Length 2 >>\nstream\nabcd\nendobj",
       {"stream", "cmd cd", "cmd endobj"},
       {"Missing 'endstream'"}},
      {"<< /Length 2 /Filter /Foo >>\nstream\nab\nendstream 1",
       {"stream", "int 1"},
       {"Unknown filter 'Foo'"}},
  });
}

// In the longest case the data starts at offset 38: 31 bytes for the dictionary line and 7 for the
// keyword line. 38 + 9007199254740953 is 9007199254740991, exactly 2^53 - 1; one more is the
// length StreamErrors expects to be refused.
TEST(Parser, StreamPastEndOfFileYieldsItsBytes) {
  // Lengths past 2^31 are reals to the lexer; the one that ends at the
  // largest offset still makes a window.
  for (const char *length : {"100", "3000000000", "9007199254740953"}) {
    MemStream file(std::string("<< /Length ") + length + " >>\nstream\nabc");
    ErrorCapture log;
    Parser parser(new Lexer(file.stream()));
    Object obj;
    ASSERT_TRUE(parser.getObj(&obj)->isStream()) << length;
    obj.streamReset();
    std::string data = streamBytes(obj.getStream());
    EXPECT_EQ(data, "abc") << length;
    obj.free();
    // The missing keyword is the one complaint; a Length reaching beyond the end of the file is
    // not reported separately.
    EXPECT_EQ(log.messages(), Strs({"Missing 'endstream'"})) << length;
  }
}

// A Length that stops short of the data: the stream is read to the first
// endstream after it, without the end of line before the keyword; the data
// is what the stream then gives.
TEST(Parser, ShortLengthIsMeasuredToEndstream) {
  const std::string big(5000, 'x');
  const struct {
    std::string file, data;
    // The byte count named in the message. In the third row "abendstreax" is 11 characters and one
    // of the two newlines belongs to the data, giving 12. That row also holds a near miss:
    // "endstrea" matches before the x, and the search has to go on from there.
    int length;
  } cases[] = {
      {"<< /Length 2 >>\nstream\nabcd\r\nendstream", "abcd", 4},
      {"<< /Length 2 >>\nstream\nabcd\rendstream", "abcd", 4},
      {"<< /Length 0 >>\nstream\nabendstreax\n\nendstream", "abendstreax\n", 12},
      // the keyword across the reader's blocks
      {"<< /Length 1 >>\nstream\n" + big + "\nendstream", big, 5000},
      {"<< /Length 1 >>\nstream\n" + big.substr(0, 4094) + "\nendstream", big.substr(0, 4094),
       4094},
  };
  for (const auto &c : cases) {
    MemStream file(c.file);
    ErrorCapture log;
    Parser parser(new Lexer(file.stream()));
    Object obj;
    ASSERT_TRUE(parser.getObj(&obj)->isStream()) << c.file.substr(0, 40);
    obj.streamReset();
    EXPECT_EQ(streamBytes(obj.getStream()), c.data) << c.file.substr(0, 40);
    obj.free();
    EXPECT_EQ(log.messages().size(), 1u);
    // The leading "; " anchors the number, so that an expected 4 cannot match the tail of 14.
    EXPECT_NE(log.messages()[0].find("; " + std::to_string(c.length) + " bytes read"),
              std::string::npos)
        << log.messages()[0];
  }
  // A right Length with white space before endstream reads as before.
  MemStream file("<< /Length 2 >>\nstream\nab \r\n\t endstream");
  ErrorCapture log;
  Parser parser(new Lexer(file.stream()));
  Object obj;
  ASSERT_TRUE(parser.getObj(&obj)->isStream());
  obj.streamReset();
  EXPECT_EQ(streamBytes(obj.getStream()), "ab");
  obj.free();
  EXPECT_TRUE(log.messages().empty());
}

TEST(Parser, InlineImageData) {
  // The explicit length keeps the zero byte, where a plain C string would end: 11 characters up to
  // the space after ID, 3 data bytes and 5 for " EI Q" make 19.
  const std::string content = std::string("BI /W 1 ID \x00\xff\x01 EI Q", 19);
  MemStream file(content);
  Parser parser(new Lexer(file.stream()));
  Object obj;
  EXPECT_TRUE(parser.getObj(&obj)->isCmd("BI"));
  obj.free();
  EXPECT_TRUE(parser.getObj(&obj)->isName("W"));
  obj.free();
  EXPECT_EQ(parser.getObj(&obj)->getInt(), 1);
  EXPECT_TRUE(parser.getObj(&obj)->isCmd("ID"));
  obj.free();
  // Lookahead must stop at ID, because the bytes after it are image data and not tokens. The space
  // after the keyword is already consumed, so the first read gives the zero byte.
  Stream *str = parser.getStream();
  ASSERT_NE(str, nullptr);
  EXPECT_EQ(str->getChar(), 0x00);
  EXPECT_EQ(str->getChar(), 0xff);
  EXPECT_EQ(str->getChar(), 0x01);
  // the caller reads past the end marker itself
  EXPECT_EQ(str->getChar(), ' ');
  EXPECT_EQ(str->getChar(), 'E');
  EXPECT_EQ(str->getChar(), 'I');
  // The parser takes up its tokens where the direct reads left the stream, so Q follows and
  // neither data nor EI is seen as a token.
  EXPECT_TRUE(parser.getObj(&obj)->isCmd("Q"));
  obj.free();
  EXPECT_TRUE(parser.getObj(&obj)->isEOF());
}

TEST(Parser, IdInsideCompositesDoesNotStall) {
  // no caller can take image data here, so parsing goes on after the keyword
  Parsed p = parseAll("<< /K ID 1 2 >> [ID 3] 4");
  // Guards back(), which is undefined on an empty vector.
  ASSERT_FALSE(p.objects.empty());
  EXPECT_EQ(p.objects.back(), "int 4");
}

// Arrays and dictionaries count towards the same depth. Exactly maxNesting brackets parse without
// an error, and the object after them is still found.
TEST(Parser, NestingUpToTheLimit) {
  std::string ok = repeat("[", maxNesting) + "1" + repeat("]", maxNesting) + " 2";
  Parsed p = parseAll(ok);
  ASSERT_EQ(p.objects.size(), 2u);
  EXPECT_EQ(p.objects[0], repeat("[", maxNesting) + "int 1" + repeat("]", maxNesting));
  EXPECT_TRUE(p.errors.empty());

  // one level deeper: that composite becomes an error object, the rest goes on
  std::string deep = "[" + repeat("<</A ", maxNesting) + "1" + repeat(">>", maxNesting) + " 5] 6";
  p = parseAll(deep);
  ASSERT_EQ(p.objects.size(), 2u);
  // The outer array uses one level, so of the maxNesting dictionaries inside it the last is one
  // too deep and becomes the error. With a limit of 3 the result would be "[<<A <<A error>>>> int
  // 5]".
  EXPECT_EQ(p.objects[0], "[" + repeat("<<A ", maxNesting - 1) + "error" +
                              repeat(">>", maxNesting - 1) + " int 5]");
  EXPECT_EQ(p.objects[1], "int 6");
  EXPECT_EQ(p.errors, Strs({"Too deeply nested array or dictionary"}));
}

// Depth has to be bounded without losing track of the input: everything past the limit is consumed
// within the one outermost object. Just the first message is compared, since unclosed composites
// can add others.
TEST(Parser, MillionOpenBracketsTerminate) {
  for (const char *open : {"[", "<</K ", "[<</A "}) {
    Parsed p = parseAll(repeat(open, 1000000));
    ASSERT_EQ(p.objects.size(), 1u) << open;
    ASSERT_FALSE(p.errors.empty());
    EXPECT_EQ(p.errors[0], "Too deeply nested array or dictionary");
  }
}

TEST(Parser, RandomBytesTerminate) {
  const char *alphabet[] = {"[",    "]",  "<<",  ">>",        "/K ",        "1 ",
                            "0 ",   "R ", "(s)", "stream\n",  "endstream ", "ID ",
                            "<41>", ")",  "%\n", "/Length 3 "};
  // A fixed seed makes a failing round repeatable.
  unsigned state = 777;
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    for (int i = 0; i < 300; ++i) {
      // Unsigned arithmetic wraps by definition. The index below comes from the upper half of the
      // state because the low bits of such a generator repeat after short periods.
      state = state * 1103515245 + 12345;
      bytes += alphabet[(state >> 16) % (sizeof(alphabet) / sizeof(alphabet[0]))];
    }
    Parsed p = parseAll(bytes);
    // 300 pieces of at most 10 characters are 3000 bytes at most, far too few for 100000 objects,
    // so reaching the bound means the parser stood still.
    EXPECT_LT(p.objects.size(), 100000u);
  }
}

namespace {

// Crypt filters of one algorithm with a 40-bit file key (16 bytes for AES).
CryptFilters filtersFor(const Guchar *key, CryptAlgorithm alg = cryptRC4) {
  CryptFilters c;
  c.keyLength = alg == cryptAES ? 16 : 5;
  // The caller's array must hold at least keyLength bytes: 16 for AES, otherwise 5, with anything
  // beyond ignored.
  memcpy(c.fileKey, key, c.keyLength);
  c.strAlg = c.stmAlg = c.effAlg = alg;
  return c;
}

// Encrypts with the same filters the tests hand to the parser. The text comes back only if getObj
// is given the same object and generation numbers.
std::string crypt(const Guchar *key, int num, int gen, const std::string &s,
                  CryptAlgorithm alg = cryptRC4) {
  return encryptFor(filtersFor(key, alg), alg, s, num, gen);
}

} // namespace

// The same encrypted bytes stand in a nested dictionary, in the array around it and at top level.
// Were the key stream carried on from one string to the next, the second would come out garbled.
// The name /secret is not a string and must stay untouched.
TEST(Parser, StringsAreDecryptedWithAFreshKeyStream) {
  Guchar key[16] = {0x11, 0x22, 0x33, 0x44, 0x55};
  // Written as hex because encrypted bytes may include parentheses or backslashes, which mean
  // something inside a literal string.
  std::string enc = hexString(crypt(key, 7, 0, "secret"));
  MemStream file("<< /Type /Annot /A [ << /S " + enc + " >> " + enc + " ] /N /secret >> " + enc);
  Parser parser(new Lexer(file.stream()));
  Object obj;
  CryptFilters c = filtersFor(key);
  parser.getObj(&obj, &c, 7, 0);
  EXPECT_EQ(describe(&obj),
            "<<Type name Annot A [<<S str (secret)>> str (secret)] N name secret>>");
  obj.free();
  // without a key the same bytes stay as they are
  parser.getObj(&obj);
  ASSERT_TRUE(obj.isString());
  EXPECT_NE(describe(&obj), "str (secret)");
  obj.free();
}

// The object number takes part in the key, so identical bytes read as object 3 give the text and
// as object 4 do not.
TEST(Parser, StringsOfAnotherObjectDecryptDifferently) {
  Guchar key[16] = {1, 2, 3, 4, 5};
  std::string enc = hexString(crypt(key, 3, 0, "plain text"));
  MemStream file(enc + " " + enc);
  Parser parser(new Lexer(file.stream()));
  Object a, b;
  CryptFilters c = filtersFor(key);
  parser.getObj(&a, &c, 3, 0);
  parser.getObj(&b, &c, 4, 0);
  EXPECT_EQ(describe(&a), "str (plain text)");
  EXPECT_NE(describe(&b), "str (plain text)");
  a.free();
  b.free();
}

TEST(Parser, StreamDataIsDecryptedAsItIsRead) {
  Guchar key[16] = {9, 8, 7, 6, 5};
  std::string plain = pattern(700); // crosses the file stream's refills
  std::string enc = crypt(key, 12, 0, plain);
  MemStream file("<< /Length " + std::to_string(enc.size()) + " /K " +
                 hexString(crypt(key, 12, 0, "k")) + " >>\nstream\n" + enc + "\nendstream");
  Parser parser(new Lexer(file.stream()));
  Object obj;
  CryptFilters c = filtersFor(key);
  ASSERT_TRUE(parser.getObj(&obj, &c, 12, 0)->isStream());
  Object k;
  // the stream's dictionary strings are decrypted too, its data only as read
  EXPECT_EQ(describe(obj.getStream()->getDict()->lookup("K", &k)), "str (k)");
  k.free();
  // The second pass shows that a reset restarts the decryption along with the file position; a
  // cipher left running would garble it.
  for (int pass = 0; pass < 2; ++pass) {
    obj.streamReset();
    std::string got = streamBytes(obj.getStream());
    EXPECT_EQ(got, plain) << "pass " << pass;
  }
  obj.free();
}

TEST(Parser, StreamsThatAreNeverEncryptedStayAsTheyAre) {
  Guchar key[16] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};
  std::string data = "raw bytes of the stream";
  std::string aes = crypt(key, 5, 0, data, cryptAES);
  // All rows expect the same plain data. Those storing aes prove that decryption is active under
  // these filters; those storing data must pass through unchanged.
  struct Case {
    const char *what;
    std::string dict, bytes;
    GBool encryptMetadata;
  } cases[] = {
      {"an AES stream", "", aes, gTrue},
      {"a cross-reference stream", "/Type /XRef", data, gTrue},
      {"encrypted metadata", "/Type /Metadata", aes, gTrue},
      {"cleartext metadata", "/Type /Metadata", data, gFalse},
      {"an Identity crypt filter", "/Filter /Crypt /DecodeParms << /Name /Identity >>", data,
       gTrue},
  };
  for (const Case &k : cases) {
    // Length counts the stored bytes, which for AES exceed the plain ones: 23 characters become a
    // 16-byte initialization vector and 32 bytes of padded blocks, 48 in all.
    MemStream file("<< /Length " + std::to_string(k.bytes.size()) + " " + k.dict + " >>\nstream\n" +
                   k.bytes + "\nendstream");
    Parser parser(new Lexer(file.stream()));
    CryptFilters c = filtersFor(key, cryptAES);
    c.encryptMetadata = k.encryptMetadata;
    Object obj;
    ASSERT_TRUE(parser.getObj(&obj, &c, 5, 0)->isStream()) << k.what;
    obj.streamReset();
    EXPECT_EQ(streamBytes(obj.getStream()), data) << k.what;
    obj.free();
  }
}

TEST(Parser, IndirectLengthIsResolvedThroughTheTable) {
  PdfWriter w;
  // The number is reserved first, so that the stream can refer to its length before that object
  // has a value.
  int len = w.reserve();
  int strm = w.add("<< /Length " + std::to_string(len) + " 0 R >>\nstream\nabcdefg\nendstream");
  w.set(len, "7");
  w.setRoot(w.add("<< /Type /Catalog >>"));
  MemStream file(w.build());
  ErrorCapture log;
  // Deleted by this test, and only after the block below has ended, because the table and the
  // stream objects read from it until then.
  FileStream *whole = file.stream();
  {
    XRef table(whole, nullptr);
    ASSERT_TRUE(table.isOk());
    Object obj;
    ASSERT_TRUE(table.fetch(strm, 0, &obj)->isStream());
    obj.streamReset();
    std::string got = streamBytes(obj.getStream());
    EXPECT_EQ(got, "abcdefg");
    obj.free();
    // a reference to the integer resolves through the table as well
    Object ref, val;
    ref.initRef(len, 0, &table);
    EXPECT_EQ(ref.fetch(&val)->getInt(), 7);
    Object arr;
    arr.initArray();
    arr.arrayAdd(&ref);
    EXPECT_EQ(arr.arrayGet(0, &val)->getInt(), 7);
    // arrayGet follows the reference to the 7, while arrayGetNF hands back the reference itself.
    EXPECT_TRUE(arr.arrayGetNF(0, &val)->isRef());
    arr.free();
  }
  delete whole;
  EXPECT_EQ(log.text(), "");
}
