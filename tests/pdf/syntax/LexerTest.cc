// Token rules: numbers, strings, names, keywords, delimiters, comments, and
// input that continues across the streams of a content array.
#include <gtest/gtest.h>

#include "syntax/Lexer.h"
#include "SyntaxTestUtil.h"

namespace {

// Tokens and messages go into two lists, so a case checks the order within each, but not which
// token a message came with.
struct Lexed {
  std::vector<std::string> tokens; // up to, not including, the end of input
  std::vector<std::string> errors;
};

// Turns each token into text with describe, so that cases compare plain strings. The ErrorCapture
// is in place before the lexer is built, and the lexer, declared last, is destroyed before the
// MemStream it reads.
Lexed lexAll(const std::string &bytes) {
  Lexed out;
  MemStream file(bytes);
  ErrorCapture log;
  Lexer lexer(file.stream());
  // The bound keeps a lexer that never reports the end of input from hanging the tests.
  for (int i = 0; i < 100000; ++i) {
    Object obj;
    lexer.getObj(&obj);
    if (obj.isEOF()) break;
    out.tokens.push_back(describe(&obj));
    obj.free();
  }
  out.errors = log.messages();
  return out;
}

typedef std::vector<std::string> Strs;

struct Case {
  const char *input;
  Strs tokens;
  Strs errors;
};

// An unexpected message fails a case just as a wrong token does. The input is a C string and ends
// at its first NUL, so bytes after a NUL need lexAll with an explicit length.
void checkCases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    Lexed l = lexAll(c.input);
    EXPECT_EQ(l.tokens, c.tokens) << "input: " << c.input;
    EXPECT_EQ(l.errors, c.errors) << "input: " << c.input;
  }
}

} // namespace

TEST(Lexer, Numbers) {
  // A sign or point without digits still gives a number: "-" is int 0 and "." is real 0, while
  // "+7" is a command. A second point starts a new number, so 1.2.3 splits into 1.2 and .3.
  checkCases({
      {"12 -3 4.5 -.25 . - +7",
       {"int 12", "int -3", "real 4.5", "real -0.25", "real 0", "int 0", "cmd +7"},
       {}},
      {"3. 0.5 007 -0", {"real 3", "real 0.5", "int 7", "int 0"}, {}},
      {"1e5", {"int 1", "cmd e5"}, {}},
      {"1.2.3", {"real 1.2", "real 0.3"}, {}},
      {"12(x)", {"int 12", "str (x)"}, {}},
      // beyond 32 bits: the value of the digits as a real, never wrapped
      {"2147483647 -2147483648 2147483648 -2147483649",
       {"int 2147483647", "int -2147483648", "real 2.14748e+09", "real -2.14748e+09"},
       {}},
      {"99999999999999999999", {"real 1e+20"}, {}},
      {"12345678901.5", {"real 1.23457e+10"}, {}},
  });
  // the exact value of a long token, not just its printed form
  MemStream file("4294967296 -9999999999.25");
  Lexer lexer(file.stream());
  Object obj;
  ASSERT_TRUE(lexer.getObj(&obj)->isReal());
  // The printed form has six digits, too few to tell near values apart. 4294967296 is 2^32, which
  // would wrap to 0 in 32 bits; the .25 below is exact in binary, so plain equality works.
  EXPECT_EQ(obj.getReal(), 4294967296.0);
  ASSERT_TRUE(lexer.getObj(&obj)->isReal());
  EXPECT_EQ(obj.getReal(), -9999999999.25);
}

TEST(Lexer, LiteralStrings) {
  // Octal escapes take at most three digits: \0063 is byte 6, then the character 3. Only the low
  // eight bits are kept, so \777 (511) gives 0xff and \400 (256) gives 0. A backslash before a
  // line end joins the lines, CR LF counting as one end; a bare line end stays in the string as
  // written.
  checkCases({
      {"(a(b)c)", {"str (a(b)c)"}, {}},
      {"(a\\)b)", {"str (a)b)"}, {}},
      {"(x\\\\y)", {"str (x\\y)"}, {}},
      {"(\\101\\7\\0063)", {"str (A\\x07\\x063)"}, {}},
      {"(\\n\\r\\t\\b\\f\\q\\()", {"str (\\x0a\\x0d\\x09\\x08\\x0cq()"}, {}},
      {"(\\777\\400)", {"str (\\xff\\x00)"}, {}},
      {"(ab\\\ncd)", {"str (abcd)"}, {}},
      {"(ab\\\r\ncd)", {"str (abcd)"}, {}},
      {"(ab\\\rcd)", {"str (abcd)"}, {}},
      {"(ab\ncd)", {"str (ab\\x0acd)"}, {}},
      {"(ab\r\ncd)", {"str (ab\\x0d\\x0acd)"}, {}},
      {"()", {"str ()"}, {}},
      {"(abc", {"str (abc)"}, {"Unterminated string"}},
      {"(abc\\", {"str (abc)"}, {"Unterminated string"}},
      {"(a(b)", {"str (a(b))"}, {"Unterminated string"}},
  });
}

TEST(Lexer, LongStringsCrossTheTokenBuffer) {
  // The 8 MB case once took minutes: the string was regrown in 128-byte steps.
  for (int len : {tokBufSize - 1, tokBufSize, tokBufSize + 1, 2 * tokBufSize, 1000, 1 << 23}) {
    std::string body;
    for (int i = 0; i < len; ++i)
      body += (char)('a' + i % 26);
    MemStream file("(" + body + ")<" + std::string(2 * len, '4') + ">");
    Lexer lexer(file.stream());
    Object obj;
    ASSERT_TRUE(lexer.getObj(&obj)->isString());
    EXPECT_EQ(std::string(obj.getString()->getCString(), obj.getString()->getLength()), body);
    obj.free();
    ASSERT_TRUE(lexer.getObj(&obj)->isString());
    EXPECT_EQ(std::string(obj.getString()->getCString(), obj.getString()->getLength()),
              std::string(len, '\x44'));
    obj.free();
    EXPECT_TRUE(lexer.getObj(&obj)->isEOF());
  }
}

TEST(Lexer, StringsAreCutAtTheirBound) {
  // Literal and hex strings just within and just past the bound: the rest
  // is read and dropped with one message, and the next token follows.
  for (int extra : {0, 1, 1000}) {
    // With extra 0 the string just fits and no message is due; with 1 the hex string has two
    // digits, or one byte, too many.
    int len = Lexer::maxStringSize + extra;
    MemStream file("(" + std::string(len, 'a') + ") <" + std::string(2 * len, '4') + "> /Next");
    ErrorCapture log;
    Lexer lexer(file.stream());
    for (int i = 0; i < 2; ++i) {
      Object obj;
      ASSERT_TRUE(lexer.getObj(&obj)->isString());
      EXPECT_EQ(obj.getString()->getLength(), Lexer::maxStringSize) << extra;
      EXPECT_EQ(obj.getString()->getChar(Lexer::maxStringSize - 1), i ? 0x44 : 'a');
      obj.free();
    }
    Object obj;
    EXPECT_TRUE(lexer.getObj(&obj)->isName("Next"));
    obj.free();
    // One message per string, however much is dropped: 1 and 1000 extra bytes both give 2 for the
    // two strings.
    EXPECT_EQ(log.count("String longer than " + std::to_string(Lexer::maxStringSize) +
                        " bytes; the rest is dropped"),
              extra ? 2 : 0)
        << log.text();
  }
}

TEST(Lexer, HexStrings) {
  // A missing last digit counts as 0: 123 becomes 0x12 and 0x30, which prints as the character 0.
  // An illegal character is reported and also stands for a digit 0, so <4x41> reads as 40 41,
  // "@A".
  checkCases({
      {"<48 65 6c6C 6f>", {"str (Hello)"}, {}},
      {"<123>", {"str (\\x120)"}, {}},
      {"<>", {"str ()"}, {}},
      {"<4\n1\t41>", {"str (AA)"}, {}},
      {"<4x41>", {"str (@A)"}, {"Illegal character <78> in hex string"}},
      {"<41", {"str (A)"}, {"Unterminated hex string"}},
      {"<414", {"str (A@)"}, {"Unterminated hex string"}},
  });
}

TEST(Lexer, Names) {
  std::string n200(200, 'x');
  for (int i = 0; i < 200; ++i)
    n200[i] = (char)('a' + i % 26);
  // The c_str() pointer below belongs to a temporary that lives until this whole call ends; a Case
  // stored beforehand would be left with a dangling pointer. An overlong name keeps tokBufSize - 1
  // characters, the next one is lost, and the rest comes back as a command. #00 puts a NUL into
  // the name, where its text ends.
  checkCases({
      {"/A#42C", {"name ABC"}, {}},
      {"/A#G1", {"name A#G1"}, {}},
      {"/#4 /B", {"name @", "name B"}, {"Illegal digit in hex char in name"}},
      {"/Type/Page", {"name Type", "name Page"}, {}},
      {"/ 1", {"name ", "int 1"}, {}},
      {"/a\x0c"
       "b",
       {"name a\x0c"
        "b"},
       {}},
      {"/a%c\n", {"name a"}, {}},
      {"/A#00B", {"name A"}, {}},
      {"/\xe9t\xe9", {"name \xe9t\xe9"}, {}},
      {("/" + n200).c_str(),
       {"name " + n200.substr(0, tokBufSize - 1), "cmd " + n200.substr(tokBufSize)},
       {"Name token too long"}},
  });
}

TEST(Lexer, CommandsAndKeywords) {
  std::string c200(200, 'q');
  // Keywords match only as whole tokens in their exact case. Vertical tab and form feed do not end
  // a command, although a form feed between tokens is skipped as white space.
  checkCases({
      {"true false null True trueX", {"bool 1", "bool 0", "null", "cmd True", "cmd trueX"}, {}},
      {"BT/F1 12 Tf", {"cmd BT", "name F1", "int 12", "cmd Tf"}, {}},
      {"[1 2]", {"cmd [", "int 1", "int 2", "cmd ]"}, {}},
      {"<<>>", {"cmd <<", "cmd >>"}, {}},
      {"<</A 1>>", {"cmd <<", "name A", "int 1", "cmd >>"}, {}},
      {"a\x0b"
       "b\x0c"
       "c(",
       {"cmd a\x0b"
        "b\x0c"
        "c",
        "str ()"},
       {"Unterminated string"}},
      {"\x80\xff/", {"cmd \x80\xff", "name "}, {}},
      {(c200).c_str(),
       {"cmd " + c200.substr(0, tokBufSize - 1), "cmd " + c200.substr(tokBufSize)},
       {"Command token too long"}},
  });
  // NUL starts a command of its own but cannot be shown in a C string
  Lexed l = lexAll(std::string("\0 x", 3));
  EXPECT_EQ(l.tokens, Strs({"cmd ", "cmd x"}));
}

TEST(Lexer, IllegalCharacters) {
  // A stray delimiter gives one error object and one message, and lexing goes on behind it, so the
  // 1 after a lone ">" is still read.
  checkCases({
      {"> 1", {"error", "int 1"}, {"Illegal character '>'"}},
      {") { }",
       {"error", "error", "error"},
       {"Illegal character ')'", "Illegal character '{'", "Illegal character '}'"}},
  });
}

TEST(Lexer, CommentsAndWhiteSpace) {
  checkCases({
      {"% comment\n5", {"int 5"}, {}},
      {"% comment\r5%x", {"int 5"}, {}},
      {"1%x\r\n2", {"int 1", "int 2"}, {}},
      {"  \t\r\n\x0c %only comments\n% more", {}, {}},
      {"", {}, {}},
  });
}

TEST(Lexer, ErrorPositionIsTheStreamPosition) {
  MemStream file("abc )");
  ErrorCapture log;
  Lexer lexer(file.stream());
  Object obj;
  lexer.getObj(&obj)->free();
  EXPECT_TRUE(lexer.getObj(&obj)->isError());
  // The ")" is at offset 4; the position is taken after the byte was read, hence 5.
  EXPECT_EQ(log.text(), "Error (5): Illegal character ')'\n");
}

namespace {

// A lexer over an array of stream objects made from the given parts.
struct MultiLexer {
  std::vector<MemStream *> files;
  Object array;
  Lexer *lexer;
  explicit MultiLexer(const std::vector<std::string> &parts) {
    array.initArray();
    for (const std::string &p : parts) {
      files.push_back(new MemStream(p));
      Object s;
      // The array takes over the element, so s is not freed here.
      array.arrayAdd(s.initStream(files.back()->stream()));
    }
    lexer = new Lexer(&array);
  }
  // Goes in reverse of the constructor: the lexer, then the array with its stream objects, and
  // last the MemStreams those streams came from.
  ~MultiLexer() {
    delete lexer;
    array.free();
    for (MemStream *f : files)
      delete f;
  }
  Strs all() {
    Strs out;
    Object obj;
    while (!lexer->getObj(&obj)->isEOF()) {
      out.push_back(describe(&obj));
      obj.free();
    }
    return out;
  }
};

} // namespace

TEST(Lexer, TokensAcrossStreams) {
  // Strings, hex strings and comments run on into the next stream, while numbers, names and
  // commands end at the boundary: "12" and "34" are two integers, not 1234. Empty streams are
  // passed over.
  EXPECT_EQ(MultiLexer({"(ab", "c)"}).all(), Strs({"str (abc)"}));
  EXPECT_EQ(MultiLexer({"12", "34"}).all(), Strs({"int 12", "int 34"}));
  EXPECT_EQ(MultiLexer({"/Ab", "cd"}).all(), Strs({"name Ab", "cmd cd"}));
  EXPECT_EQ(MultiLexer({"<41", "42>"}).all(), Strs({"str (AB)"}));
  EXPECT_EQ(MultiLexer({"1 %com", "ment\n2"}).all(), Strs({"int 1", "int 2"}));
  EXPECT_EQ(MultiLexer({"", "x", "", "y"}).all(), Strs({"cmd x", "cmd y"}));
}

TEST(Lexer, EmptyArrayIsAtEndAtOnce) {
  MultiLexer m({});
  Object obj;
  EXPECT_TRUE(m.lexer->getObj(&obj)->isEOF());
  // With no current stream the position is -1 and the stream pointer null, so callers must test
  // the pointer before using it.
  EXPECT_EQ(m.lexer->getPos(), -1);
  EXPECT_EQ(m.lexer->getStream(), nullptr);
  m.lexer->setPos(5); // harmless at end of input
  m.lexer->skipToNextLine();
}

TEST(Lexer, InputThatIsNeitherStreamNorArrayIsEmpty) {
  Object obj;
  obj.initDict();
  {
    Lexer lexer(&obj);
    Object tok;
    EXPECT_TRUE(lexer.getObj(&tok)->isEOF());
  }
  obj.free();
}

TEST(Lexer, ArrayElementsThatAreNotStreamsAreSkipped) {
  MemStream file("7");
  Object array, obj;
  array.initArray();
  array.arrayAdd(obj.initInt(3));
  array.arrayAdd(obj.initStream(file.stream()));
  array.arrayAdd(obj.initNull());
  {
    Lexer lexer(&array);
    EXPECT_EQ(lexer.getObj(&obj)->getInt(), 7);
    EXPECT_TRUE(lexer.getObj(&obj)->isEOF());
  }
  array.free();
}

TEST(Lexer, StreamObjectIsCopied) {
  MemStream file("1 2");
  Object s, obj;
  s.initStream(file.stream());
  {
    Lexer lexer(&s);
    EXPECT_EQ(lexer.getObj(&obj)->getInt(), 1);
  }
  // the caller's object still holds the stream
  s.streamReset();
  // The lexer has already read from this same stream through its own copy of the object, so only
  // the reset brings back the first byte.
  EXPECT_EQ(s.streamGetChar(), '1');
  EXPECT_STREQ(s.getTypeName(), "stream");
  s.free();
}

TEST(Lexer, SkipToNextLine) {
  const struct {
    const char *input;
    int next;
  } cases[] = {{"abc def\ny", 'y'},    {"abc def\ry", 'y'},    {"abc def\r\ny", 'y'},
               {"abc def\n\ny", '\n'}, {"abc def\r\ry", '\r'}, {"abc", EOF}};
  for (auto &c : cases) {
    MemStream file(c.input);
    Lexer lexer(file.stream());
    lexer.skipToNextLine();
    Stream *str = lexer.getStream();
    // Reading straight from the stream shows that the lexer took no byte beyond the line end;
    // after a CR it has to look at the next byte and leave it there unless it is LF. At the end of
    // input the stream pointer may be null, which counts as EOF.
    EXPECT_EQ(str ? str->getChar() : EOF, c.next) << c.input;
  }
}

TEST(Lexer, RandomBytesTerminate) {
  unsigned state = 12345;
  for (int round = 0; round < 50; ++round) {
    std::string bytes;
    for (int i = 0; i < 2000; ++i) {
      state = state * 1103515245 + 12345;
      // The low bits of such a generator repeat after a few steps, so bits 16 to 23 are used. The
      // fixed start value gives the same bytes on each run.
      bytes += (char)(state >> 16);
    }
    MemStream file(bytes);
    ErrorCapture log;
    Lexer lexer(file.stream());
    Object obj;
    int n = 0;
    while (!lexer.getObj(&obj)->isEOF()) {
      obj.free();
      // If each token takes at least one byte, 2000 bytes cannot give more than 2000 tokens, so
      // reaching 3000 means the lexer is stuck.
      ASSERT_LT(++n, 3000);
    }
  }
}

namespace {

// Bytes handed out in runs of runSize bytes, the way decoders with a buffer
// of their own offer them (runSize 0: no run, every byte through getChar).
class RunStream : public BaseStream {
public:
  RunStream(const std::string &bytesA, int runSizeA)
      : BaseStream(nullObject()), bytes(bytesA), runSize(runSizeA) {}
  Stream *makeSubStream(FileOffset, FileOffset, Object *) override { return nullptr; }
  StreamKind getKind() override { return strWeird; }
  // Clearing runPtr is needed: lookChar would otherwise work out pos from the old run and undo the
  // return to 0.
  void reset() override {
    pos = 0;
    runPtr = runEnd = nullptr;
  }
  int getChar() override {
    int c = lookChar();
    if (c != EOF) {
      if (runSize > 0)
        ++runPtr;
      else
        ++pos;
    }
    return c;
  }
  // With runs, pos is brought up to date only when a run is used up, from how far runPtr has
  // moved. Seven bytes with runSize 3 are offered as bytes 0-2, 3-5 and 6; then pos becomes 7 and
  // further calls return EOF. Guchar keeps byte 0xff from looking like EOF.
  int lookChar() override {
    if (runSize == 0) return pos < (int)bytes.size() ? (Guchar)bytes[pos] : EOF;
    if (runPtr < runEnd) return *runPtr;
    if (runPtr) pos = (int)(runPtr - data());
    if (pos >= (int)bytes.size()) return EOF;
    runPtr = data() + pos;
    runEnd = runPtr + std::min(runSize, (int)bytes.size() - pos);
    return *runPtr;
  }
  FileOffset getPos() override { return runPtr ? runPtr - data() : pos; }
  void setPos(FileOffset) override {}
  GBool isBinary(GBool last = gTrue) override { return last; }
  FileOffset getStart() override { return 0; }
  void moveStart(FileOffset) override {}

private:
  static Object *nullObject() {
    static Object obj;
    return obj.initNull();
  }
  Guchar *data() { return (Guchar *)&bytes[0]; }
  // Run pointers point into this string, so it must not change once reading has begun.
  std::string bytes;
  int runSize;
  int pos = 0;
};

// Every token, and the lexer's count of bytes taken after it, until the end
// of input (or of the budget).
Strs lexInRuns(const std::string &input, int runSize, long long budget) {
  Strs out;
  ErrorCapture log;
  Lexer lexer(new RunStream(input, runSize));
  long long left = budget;
  // A negative budget sets no limit. Otherwise the lexer counts left down through the pointer, and
  // the remainder joins the result, so reading in runs must use up exactly as many bytes as
  // reading singly.
  if (budget >= 0) lexer.setByteBudget(&left);
  Object obj;
  while (!lexer.getObj(&obj)->isEOF()) {
    out.push_back(describe(&obj) + " @" + std::to_string(lexer.getStreamPos()));
    obj.free();
  }
  for (const std::string &m : log.messages())
    out.push_back("error " + m);
  if (budget >= 0) out.push_back("left " + std::to_string(left));
  return out;
}

} // namespace

// Tokens read in place from a stream's runs are the ones read byte by byte,
// wherever the runs and the byte budget end: inside numbers, names, commands
// and comments, at an escape, at the length limit of a name.
TEST(Lexer, RunsAndBudgetsCutTokensAnywhere) {
  const std::string input = "12 -3.25 .5 4294967296.75 /Na#41me /" + std::string(130, 'n') +
                            " BT %comment\r\n q" + std::string(130, 'c') +
                            " (str) <41 42> [1 2] << /K true >> null 0.000123 Tj\n  ";
  // The budgets end inside tokens: 1 after the first digit of 12, 7 within -3.25, 20 within
  // 4294967296.75, 41 and 150 within the long name, 190 and 300 within the long command. -1 reads
  // everything.
  for (long long budget : {-1LL, 0LL, 1LL, 7LL, 20LL, 41LL, 150LL, 190LL, 300LL}) {
    const Strs bytewise = lexInRuns(input, 0, budget);
    ASSERT_GT(bytewise.size(), budget < 0 ? 20u : 0u);
    // Size 1 starts a new run at every byte, while 1000 holds the whole input in one run.
    for (int runSize : {1, 2, 3, 5, 8, 64, 1000})
      EXPECT_EQ(lexInRuns(input, runSize, budget), bytewise)
          << "runs of " << runSize << ", budget " << budget;
  }
}
