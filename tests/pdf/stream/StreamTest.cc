// The stream framework: file windows over one shared file, the line reader,
// inline-data streams, the empty filter and the filter chain's dictionary rules.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <limits>
#include "syntax/Lexer.h"
#include "syntax/Parser.h"
#include "PdfWriter.h"
#include "SyntaxTestUtil.h"

namespace {

// Checks the stream layer from the bottom up: windows over a file, line reading, memory,
// inline-data and empty streams, filter chains built from a dictionary, and the block cache that
// file reads go through. A typical test puts literal bytes in a file, takes a stream from it,
// resets it, and compares the drained bytes, positions and captured messages with a table. Message
// capture has to start before the call whose messages are compared. Streams are deleted by hand
// while the file under them still exists.
typedef std::vector<std::string> Strs;

// A dictionary object parsed from text.
void parseDict(const std::string &text, Object *obj) {
  // The file and the parser end with this call while obj lives on, so the text should be a plain
  // value such as a dictionary, which needs nothing more from the file.
  MemStream file(text);
  Parser parser(new Lexer(file.stream()));
  parser.getObj(obj);
}

} // namespace

TEST(FileStream, Windows) {
  std::string data = pattern(1000);
  MemStream file(data);
  // A length of -1 runs to the end of the file. Windows reaching past the end are cut: 990+50 over
  // 1000 bytes gives the last 10, and one starting at 1200 gives none.
  const struct {
    int start, length;
    std::string want;
  } cases[] = {
      {0, -1, data},
      {0, 0, ""},
      {2, 3, data.substr(2, 3)},
      {100, 600, data.substr(100, 600)},
      {990, 50, data.substr(990)},
      {1200, 10, ""},
      {999, -1, data.substr(999)},
  };
  for (auto &c : cases) {
    FileStream *str = file.stream(c.start, c.length);
    str->reset();
    // Positions are offsets in the file, not in the window, and a start past the end is reported
    // as it was given.
    EXPECT_EQ(str->getPos(), c.start);
    EXPECT_EQ(streamBytes(str), c.want) << c.start << "+" << c.length;
    // The end has to hold: once the window is drained, both reading and peeking go on giving EOF.
    EXPECT_EQ(str->getChar(), EOF);
    EXPECT_EQ(str->lookChar(), EOF);
    EXPECT_EQ(str->getStart(), c.start);
    EXPECT_EQ(str->getKind(), strFile);
    delete str;
  }
}

TEST(FileStream, LookCharDoesNotConsumeAndPositionsAdvance) {
  MemStream file("abc");
  FileStream *str = file.stream();
  str->reset();
  EXPECT_EQ(str->lookChar(), 'a');
  EXPECT_EQ(str->lookChar(), 'a');
  // Peeking may fill a buffer, but the reported position counts only the bytes handed out.
  EXPECT_EQ(str->getPos(), 0);
  EXPECT_EQ(str->getChar(), 'a');
  EXPECT_EQ(str->getPos(), 1);
  EXPECT_EQ(str->getChar(), 'b');
  EXPECT_EQ(str->getChar(), 'c');
  EXPECT_EQ(str->getPos(), 3);
  // a second reset starts the data again
  str->reset();
  EXPECT_EQ(streamBytes(str), "abc");
  delete str;
}

TEST(FileStream, BytesAboveSevenBitsAreNotNegative) {
  // As a signed char 0xff would be -1, the usual value of EOF, and a data byte would look like the
  // end of the stream.
  MemStream file("\xff\x80");
  FileStream *str = file.stream();
  str->reset();
  EXPECT_EQ(str->lookChar(), 0xff);
  EXPECT_EQ(str->getChar(), 0xff);
  EXPECT_EQ(str->getChar(), 0x80);
  delete str;
}

TEST(FileStream, InterleavedWindowsEachDeliverTheirOwnBytes) {
  std::string data = pattern(5000);
  MemStream file(data);
  FileStream *whole = file.stream();
  whole->reset();
  Object none;
  none.initNull();
  Stream *a = whole->makeSubStream(1000, 1500, &none);
  none.initNull();
  Stream *b = whole->makeSubStream(3000, -1, &none);
  a->reset();
  b->reset();
  std::string gotWhole, gotA, gotB;
  // In 2000 rounds a gives its 1500 bytes and then EOF 500 times, b gives exactly the 2000 bytes
  // from 3000 to 5000, and whole, read every third round, gives 667. Each refill therefore happens
  // after another window has moved elsewhere in the file.
  for (int i = 0; i < 2000; ++i) {
    int c;
    if ((c = a->getChar()) != EOF) gotA += (char)c;
    if (i % 3 == 0 && (c = whole->getChar()) != EOF) gotWhole += (char)c;
    if ((c = b->getChar()) != EOF) gotB += (char)c;
  }
  // One window goes away while the other two are still in use, so deleting it must not close or
  // disturb what they share.
  delete a;
  gotB += streamBytes(b);
  delete b;
  gotWhole += streamBytes(whole);
  EXPECT_EQ(gotA, data.substr(1000, 1500));
  EXPECT_EQ(gotB, data.substr(3000));
  EXPECT_EQ(gotWhole, data);
  delete whole;
}

TEST(FileStream, SetPos) {
  std::string data = pattern(600);
  MemStream file(data);
  FileStream *str = file.stream();
  str->reset();
  str->setPos(-1024); // longer than the file: from its first byte
  EXPECT_EQ(str->getPos(), 0);
  EXPECT_EQ(str->getChar(), (unsigned char)data[0]);
  // Negative positions count back from the end: 600 - 10 = 590.
  str->setPos(-10);
  EXPECT_EQ(str->getPos(), 590);
  EXPECT_EQ(streamBytes(str), data.substr(590));
  // The stream has just been read to its end, so this also shows that moving back makes it
  // readable again.
  str->setPos(300);
  EXPECT_EQ(str->getPos(), 300);
  EXPECT_EQ(str->getChar(), (unsigned char)data[300]);
  delete str;
}

// A sparse file in dir (null: tmpfile()) with `text` written at each
// offset; null when the file system cannot hold it.
static FILE *sparseFile(const char *dir,
                        const std::vector<std::pair<long long, std::string>> &parts) {
  // The caller owns the returned file and closes it. Gaps between the parts are never written and
  // read as zeros, which is how a file of several GB takes little room.
  FILE *f = nullptr;
  if (!dir) {
    f = tmpfile();
  } else {
    std::string path = std::string(dir) + "/quarlowSparseXXXXXX";
    // mkstemp writes the chosen name over the XXXXXX, so it needs the string's own writable
    // storage.
    int fd = mkstemp(&path[0]);
    if (fd >= 0) {
      // With its name removed at once, the file disappears when it is closed, even if the test
      // stops early.
      unlink(path.c_str());
      f = fdopen(fd, "w+b");
    }
  }
  if (!f) return nullptr;
  for (auto &p : parts) {
    // Flushing after each part brings a full disk or an offset that is too large to light here,
    // where it leads to a skipped test. It also makes the bytes visible to readers that use the
    // descriptor instead of the FILE buffer.
    if (fseeko(f, (off_t)p.first, SEEK_SET) != 0 ||
        fwrite(p.second.data(), 1, p.second.size(), f) != p.second.size() || fflush(f) != 0) {
      fclose(f);
      return nullptr;
    }
  }
  return f;
}

TEST(FileStream, PositionsPastTwoAndFourGiB) {
  const long long two = 1LL << 31, four = 1LL << 32, size = 5000000003LL;
  // The first two texts straddle 2^31 and 2^32, where a 32-bit offset would wrap. The third ends
  // at exactly size, so it fixes the length of the file.
  FILE *f = sparseFile(nullptr, {{two - 4, "abcdefgh"}, {four - 3, "ABCDEF"}, {size - 3, "end"}});
  if (!f) GTEST_SKIP() << "no room for a sparse file of 5 GB in TMPDIR";
  ErrorCapture errs;
  Object dict;
  FileStream *whole = new FileStream(f, 0, -1, dict.initNull());
  whole->reset();
  whole->setPos(-3); // from the end
  EXPECT_EQ(whole->getPos(), size - 3);
  EXPECT_EQ(streamBytes(whole), "end");
  EXPECT_EQ(whole->getPos(), size);
  // Across 2^31, which is also a boundary of the cache's blocks.
  whole->setPos(two - 4);
  Guchar buf[8];
  ASSERT_EQ(whole->getBlock(buf, 8), 8);
  EXPECT_EQ(std::string((char *)buf, 8), "abcdefgh");
  EXPECT_EQ(whole->getPos(), two + 4);
  // A window across 2^32 ends where its length says.
  Stream *sub = whole->makeSubStream(four - 3, 5, dict.initNull());
  // The start of the window must come through whole; cut to 32 bits, 2^32 - 3 would read as -3 or
  // as another offset.
  EXPECT_EQ(sub->getBaseStream()->getStart(), four - 3);
  sub->reset();
  EXPECT_EQ(sub->getPos(), four - 3);
  // Five of the six bytes written there: F lies just past the window, so the position ends at 2^32
  // - 3 + 5 = 2^32 + 2.
  EXPECT_EQ(streamBytes(sub), "ABCDE");
  EXPECT_EQ(sub->getPos(), four + 2);
  delete sub;
  // A file of 5 GB is within the limit, so no message about its length may appear.
  EXPECT_EQ(errs.text(), "");
  delete whole;
  fclose(f);
}

TEST(FileStream, FilesPastTheLargestOffsetEndThere) {
  // tmpfs holds files of up to 2^63 bytes; most disk file systems do not.
  FILE *f = sparseFile("/dev/shm", {{maxFileOffset - 4, "abcdefgh"}, {maxFileOffset + 20, "z"}});
  if (!f) GTEST_SKIP() << "/dev/shm cannot hold a sparse file past 2^53 bytes";
  ErrorCapture errs;
  Object dict;
  FileStream *str = new FileStream(f, 0, -1, dict.initNull());
  str->reset();
  str->setPos(-3); // from where reading ends
  // Counting back starts at the limit and not at the true end of the file, so -3 lands on b.
  EXPECT_EQ(str->getPos(), maxFileOffset - 3);
  EXPECT_EQ(streamBytes(str), "bcd");
  // The message is expected exactly once, although the stream has been reset, moved and read by
  // now.
  EXPECT_EQ(errs.count("File is longer than " + std::to_string(maxFileOffset) +
                       " bytes; only its first " + std::to_string(maxFileOffset) +
                       " bytes are read"),
            1)
      << errs.text();
  // Nor does a window, wherever it would end.
  Stream *sub = str->makeSubStream(maxFileOffset - 2, maxFileOffset, dict.initNull());
  sub->reset();
  EXPECT_EQ(streamBytes(sub), "cd");
  delete sub;
  // There is a "z" in the file at this offset, so EOF here comes from the limit and not from a
  // lack of data.
  str->setPos(maxFileOffset + 20);
  EXPECT_EQ(str->getChar(), EOF);
  delete str;
  fclose(f);
}

TEST(FileStream, MoveStart) {
  MemStream file("junk%PDF-1.3");
  FileStream *str = file.stream();
  // Drops the four bytes of "junk". Later positions are still file offsets, so a reset goes to 4
  // and not to 0.
  str->moveStart(4);
  EXPECT_EQ(str->getStart(), 4);
  str->reset();
  EXPECT_EQ(str->getPos(), 4);
  EXPECT_EQ(streamBytes(str), "%PDF-1.3");
  delete str;
}

TEST(FileStream, DictionaryIsHeldAndReleased) {
  MemStream file("xyz");
  Object dict, v;
  dict.initDict();
  dict.dictAdd(copyString("Type"), v.initName("XObject"));
  FileStream str(file.getFile(), 0, 3, &dict); // takes the dictionary over
  ASSERT_NE(str.getDict(), nullptr);
  // The name is compared with the dictionary's Type entry added above.
  EXPECT_TRUE(str.getDict()->is("XObject"));
  EXPECT_EQ(str.getBaseStream(), &str);
  // A file stream adds no encoding of its own, so it hands back the answer it was given.
  EXPECT_TRUE(str.isBinary(gTrue));
  EXPECT_FALSE(str.isBinary(gFalse));
  MemStream other("1");
  FileStream *plain = other.stream();
  // Without a dictionary the result is null, not an empty dictionary, so callers have to test for
  // it.
  EXPECT_EQ(plain->getDict(), nullptr);
  delete plain;
}

TEST(Stream, GetLine) {
  // The size includes the terminating zero: with room for 3, "abcd\n" comes as "ab", "cd" and then
  // "", because the newline is still unread after the second piece. CR LF counts as one line end
  // but CR CR as two. Text without a line end is still a line, while empty input gives null at
  // once.
  const struct {
    std::string input;
    int size;
    Strs lines;
  } cases[] = {
      {"ab\r\ncd\n", 100, {"ab", "cd"}},     {"ab\r\r", 100, {"ab", ""}},
      {"abcd\n", 3, {"ab", "cd", ""}},       {"ab", 100, {"ab"}},
      {"\n\nx\ry", 100, {"", "", "x", "y"}}, {"", 100, {}},
  };
  for (auto &c : cases) {
    MemStream file(c.input);
    FileStream *str = file.stream();
    str->reset();
    Strs lines;
    char buf[100];
    char *line;
    while ((line = str->getLine(buf, c.size)) != nullptr) {
      lines.push_back(line);
      // Stops the test if getLine never returns null; no case has more than four lines.
      ASSERT_LT(lines.size(), 10u);
    }
    EXPECT_EQ(lines, c.lines) << c.input << " size " << c.size;
    delete str;
  }
}

// Lines and the position after each, as a stream's getLine gives them.
static std::vector<std::pair<std::string, FileOffset>> linesOf(Stream *str, int size) {
  std::vector<std::pair<std::string, FileOffset>> lines;
  std::vector<char> buf(size > 0 ? size : 1);
  str->reset();
  char *line;
  // The cap matters for a room of 1, which holds only the terminator: a call that takes no input
  // would otherwise repeat forever. The text is kept up to its first NUL, so what follows a NUL in
  // a line is checked only through the position stored with it.
  while ((line = str->getLine(buf.data(), size)) != nullptr && lines.size() < 100000)
    lines.push_back({std::string(line, strlen(line)), str->getPos()});
  return lines;
}

TEST(Stream, FileLinesAreThoseOfTheByteReader) {
  // The file stream reads a buffer at a time: line ends on either side of
  // its refills, lines longer than the room, NUL bytes. The memory stream
  // reads them a byte at a time.
  std::string data;
  for (int i = 0; i < 3 * fileStreamBufSize; ++i) {
    // 7919 leaves 41 when divided by 101, so any 101 bytes in a row take each value of k once: 3
    // CR, 3 LF, 14 NUL and 81 letters. Line ends thus fall at many different offsets within the
    // buffer.
    int k = (i * 7919) % 101;
    data += k < 3 ? '\r' : k < 6 ? '\n' : k < 20 ? '\0' : (char)('a' + k % 26);
  }
  // In the second input CR is the last byte of the first fileStreamBufSize bytes and LF the first
  // byte after them, so the pair is split. In the third, CR is also the last byte of the file,
  // with no LF to look for.
  std::vector<std::string> inputs = {data, std::string(fileStreamBufSize - 1, 'x') + "\r\ny",
                                     std::string(fileStreamBufSize - 1, 'x') + "\r",
                                     std::string(2 * fileStreamBufSize + 5, '\0') + "\n1 0 obj"};
  for (const std::string &in : inputs) {
    for (int size : {1, 2, 3, 100, 256, fileStreamBufSize + 10}) {
      MemStream file(in);
      FileStream *str = file.stream();
      Object dict;
      BufferStream mem(in.data(), 0, (FileOffset)in.size(), dict.initNull());
      auto got = linesOf(str, size), want = linesOf(&mem, size);
      EXPECT_EQ(got, want) << "input of " << in.size() << " bytes, room " << size;
      // Two readers that both gave nothing would compare equal, so this makes sure there was
      // something to compare.
      EXPECT_FALSE(want.empty());
      delete str;
    }
  }
}

TEST(BufferStream, WindowsPositionsAndMovesStayInside) {
  const std::string data = "0123456789";
  Object dict;
  BufferStream whole(data.data(), 2, 6, dict.initNull()); // "234567"
  whole.reset();
  EXPECT_EQ(streamBytes(&whole), "234567");
  const FileOffset most = std::numeric_limits<FileOffset>::max();
  const FileOffset least = std::numeric_limits<FileOffset>::min();
  // Positions are offsets in the data and are held to the window, 2 to 8. Thus 0 becomes 2, 100
  // becomes 8, and -3 counts from the end: 8 - 3 = 5. The extreme values would overflow if they
  // were added or negated before being clamped.
  const struct {
    FileOffset pos, want;
  } positions[] = {{0, 2}, {5, 5}, {100, 8}, {-3, 5}, {-100, 2}, {least, 2}, {most, 8}};
  for (const auto &p : positions) {
    whole.setPos(p.pos);
    EXPECT_EQ(whole.getPos(), p.want) << p.pos;
  }
  // Windows are cut to the one they come from, however far they reach.
  Stream *sub = whole.makeSubStream(4, most, dict.initNull());
  sub->reset();
  EXPECT_EQ(streamBytes(sub), "4567");
  delete sub;
  // The start is clamped to 2 first and the length counted from there, which gives "234".
  sub = whole.makeSubStream(least, 3, dict.initNull());
  sub->reset();
  EXPECT_EQ(streamBytes(sub), "234");
  delete sub;
  // A move of any size stops at either end.
  const struct {
    FileOffset delta;
    std::string rest;
  } moves[] = {{1, "34567"}, {most, ""}, {least, "01234567"}, {3, "34567"}};
  for (const auto &m : moves) {
    // Each move starts from where the last one ended: 2 + 1 = 3, then the end at 8, then back to
    // 0, then 3. The third goes below the original start of 2, down to the first byte of the data,
    // while the end stays at 8.
    whole.moveStart(m.delta);
    whole.reset();
    EXPECT_EQ(streamBytes(&whole), m.rest) << m.delta;
  }
}

TEST(Stream, DefaultsOfTheBaseInterface) {
  MemStream file("a");
  ErrorCapture log;
  FileStream *str = file.stream();
  str->reset();
  EXPECT_EQ(str->getRawChar(), EOF);
  // The base gives an empty string, not null, and the caller deletes it. The empty filter below
  // gives null instead.
  GString *ps = str->getPSFilter("  ");
  ASSERT_NE(ps, nullptr);
  EXPECT_EQ(ps->getLength(), 0);
  delete ps;
  EXPECT_FALSE(str->isEncoder());
  // The count starts at 1 for whoever made the stream. The two calls cancel out, and the delete
  // below does not go through the count.
  EXPECT_EQ(str->incRef(), 2);
  EXPECT_EQ(str->decRef(), 1);
  delete str;
  EXPECT_EQ(log.text(), "Error: Internal: called getRawChar() on non-predictor stream\n");
}

TEST(EmbedStream, ReadsThroughWithoutOwning) {
  MemStream file("outer data");
  FileStream *outer = file.stream();
  outer->reset();
  EXPECT_EQ(outer->getChar(), 'o');
  Object dict;
  dict.initDict();
  ErrorCapture log;
  // The embedded reader is created after one byte of the outer stream has been read, so it must go
  // on from "u".
  EmbedStream *embed = new EmbedStream(outer, &dict);
  embed->reset(); // must not move the outer stream
  EXPECT_EQ(embed->getKind(), strFile);
  // The position is that of the outer stream, which has already given one byte.
  EXPECT_EQ(embed->getPos(), 1);
  EXPECT_EQ(embed->lookChar(), 'u');
  EXPECT_EQ(embed->getChar(), 'u');
  EXPECT_NE(embed->getDict(), nullptr);
  // Asking for the base stops at the embedded reader and does not lead to the stream beneath it.
  EXPECT_EQ(embed->getBaseStream(), embed);
  Object none;
  none.initNull();
  // This call and the three that follow are refused with a message each and leave the outer stream
  // where it is; the remaining "ter data" shows that nothing moved.
  EXPECT_EQ(embed->makeSubStream(0, 1, &none), nullptr);
  EXPECT_EQ(embed->getStart(), 0);
  embed->moveStart(3);
  embed->setPos(0);
  delete embed;
  // the outer stream lives on where the embedded reader left it
  EXPECT_EQ(streamBytes(outer), "ter data");
  delete outer;
  EXPECT_EQ(log.messages(), Strs({"Internal: called makeSubStream() on EmbedStream",
                                  "Internal: called getStart() on EmbedStream",
                                  "Internal: called moveStart() on EmbedStream",
                                  "Internal: called setPos() on EmbedStream"}));
}

// Block reads of inline image data must see what byte reads see: the same
// bytes, count, end and first EI with white space around it.
TEST(EmbedStream, BlocksReadLikeBytes) {
  // Besides true markers there are near misses: EI joined to other letters, a doubled EI, an extra
  // E before it, and a marker at the very start or end of the data.
  const std::string datas[] = {
      "abc EI x",       "aEI z",        "ab EIEI z EI",     "EI at the start", "xx\nEI",
      "a EIb EI\rmore", "EEI  E I EI ", "none at all here", " E\tEI\n EI x",   "",
  };
  for (const std::string &data : datas) {
    for (long long limit : {-1LL, 0LL, 3LL, 7LL}) {
      // Blocks of 1, 2, 3 and 5 bytes can end inside a marker, so the search has to carry over
      // from call to call. 64 is more than any of the inputs holds and is also the size of buf.
      for (int block : {1, 2, 3, 5, 64}) {
        MemStream f1(data), f2(data);
        FileStream *o1 = f1.stream(), *o2 = f2.stream();
        o1->reset();
        o2->reset();
        Object d1, d2;
        d1.initDict();
        d2.initDict();
        // Each reader has an outer stream and a file of its own, because reading through one moves
        // its outer stream.
        EmbedStream bytes(o1, &d1, limit), blocks(o2, &d2, limit);
        std::string got1, got2;
        for (int c; (c = bytes.getChar()) != EOF;)
          got1 += (char)c;
        Guchar buf[64];
        for (int n; (n = blocks.getBlock(buf, block)) > 0;)
          got2.append((const char *)buf, n);
        std::string what =
            "'" + data + "' limit " + std::to_string(limit) + " block " + std::to_string(block);
        EXPECT_EQ(got2, got1) << what;
        EXPECT_EQ(blocks.getBytesRead(), bytes.getBytesRead()) << what;
        EXPECT_EQ(blocks.atEnd(), bytes.atEnd()) << what;
        EXPECT_EQ(blocks.getEIEnd(), bytes.getEIEnd()) << what;
        // The embedded readers go out of scope only after this, so their destructors must not
        // touch the outer streams.
        delete o1;
        delete o2;
      }
    }
  }
}

TEST(EOFStream, YieldsNothingAndOwnsItsInput) {
  MemStream file("data");
  ErrorCapture log;
  FileStream *base = file.stream();
  EOFStream *eof = new EOFStream(base);
  eof->reset();
  EXPECT_EQ(eof->getChar(), EOF);
  EXPECT_EQ(eof->lookChar(), EOF);
  EXPECT_EQ(eof->getKind(), strWeird);
  // Null, unlike the empty string of a file stream, says that there is no PostScript form.
  EXPECT_EQ(eof->getPSFilter(""), nullptr);
  EXPECT_FALSE(eof->isBinary(gTrue));
  EXPECT_EQ(eof->getBaseStream(), base);
  EXPECT_EQ(eof->getPos(), 0);
  eof->setPos(3);
  EXPECT_EQ(log.messages(), Strs({"Internal: called setPos() on FilterStream"}));
  delete eof; // deletes base too: the sanitizer build sees a leak otherwise
}

namespace {

struct Chain {
  // Everything here is copied out before the chain is deleted, so a result does not depend on its
  // streams.
  Strs errors;
  StreamKind kind;
  bool same; // the unfiltered stream itself came back
};

Chain buildChain(const std::string &dictText) {
  MemStream file("0123456789");
  Object dict;
  // Parsing comes before the capture starts, so the log holds only what addFilters reports.
  parseDict(dictText, &dict);
  ErrorCapture log;
  FileStream *base = file.stream(4, 3);
  Stream *top = base->addFilters(&dict);
  Chain c;
  c.errors = log.messages();
  c.kind = top->getKind();
  c.same = top == base;
  EXPECT_EQ(top->getBaseStream(), base);
  // Deleting the top also deletes what it wraps, down to base, which is why base has no delete of
  // its own. When no filter was added, top is base itself.
  delete top;
  // The dictionary still belongs to the caller after addFilters.
  dict.free();
  return c;
}

} // namespace

TEST(Stream, AddFiltersDictionaryRules) {
  // A Filter value of the wrong type is reported and leaves the stream unfiltered, while an
  // unknown name puts the empty filter on top. A bad array element does not end the walk: [/Foo 7
  // /Baz] reports all three, in order.
  const struct {
    const char *dict;
    bool same;
    StreamKind kind;
    Strs errors;
  } cases[] = {
      {"<< /Length 3 >>", true, strFile, {}},
      {"<< /Filter null /DecodeParms null >>", true, strFile, {}},
      {"<< /Filter /Foo >>", false, strWeird, {"Unknown filter 'Foo'"}},
      {"<< /F /Bar >>", false, strWeird, {"Unknown filter 'Bar'"}},
      // F only when Filter is absent
      {"<< /Filter /Foo /F /Bar >>", false, strWeird, {"Unknown filter 'Foo'"}},
      {"<< /F /Bar /Filter /Foo >>", false, strWeird, {"Unknown filter 'Foo'"}},
      // names are compared exactly
      {"<< /Filter /flatedecode >>", false, strWeird, {"Unknown filter 'flatedecode'"}},
      {"<< /Filter 5 >>", true, strFile, {"Bad 'Filter' attribute in stream"}},
      {"<< /Filter (FlateDecode) >>", true, strFile, {"Bad 'Filter' attribute in stream"}},
      {"<< /Filter [] >>", true, strFile, {}},
      {"<< /Filter [/Foo 7 /Baz] /DecodeParms << /Predictor 12 >> >>",
       false,
       strWeird,
       {"Unknown filter 'Foo'", "Bad filter name", "Unknown filter 'Baz'"}},
      {"<< /Filter [/Foo] /DecodeParms [null] /DP 3 >>", false, strWeird, {"Unknown filter 'Foo'"}},
  };
  for (auto &c : cases) {
    Chain got = buildChain(c.dict);
    EXPECT_EQ(got.same, c.same) << c.dict;
    EXPECT_EQ(got.kind, c.kind) << c.dict;
    EXPECT_EQ(got.errors, c.errors) << c.dict;
  }
}

TEST(Stream, AddFiltersReportsAtTheStreamPosition) {
  MemStream file("0123456789");
  Object dict;
  parseDict("<< /Filter [/Foo 1] >>", &dict);
  ErrorCapture log;
  // The window starts at 4, and that is the number in both messages.
  FileStream *base = file.stream(4, 3);
  Stream *top = base->addFilters(&dict);
  EXPECT_EQ(log.text(), "Error (4): Unknown filter 'Foo'\nError (4): Bad filter name\n");
  top->reset();
  // The window holds three bytes, but an unknown filter yields none of them instead of passing
  // them on undecoded.
  EXPECT_EQ(top->getChar(), EOF);
  delete top;
  dict.free();
}

TEST(Stream, EveryFilterNameAndAbbreviation) {
  const struct {
    const char *name;
    StreamKind kind;
  } cases[] = {
      {"ASCIIHexDecode", strASCIIHex},
      {"AHx", strASCIIHex},
      {"ASCII85Decode", strASCII85},
      {"A85", strASCII85},
      {"LZWDecode", strLZW},
      {"LZW", strLZW},
      {"RunLengthDecode", strRunLength},
      {"RL", strRunLength},
      {"CCITTFaxDecode", strCCITTFax},
      {"CCF", strCCITTFax},
      {"DCTDecode", strDCT},
      {"DCT", strDCT},
      {"FlateDecode", strFlate},
      {"Fl", strFlate},
  };
  for (auto &c : cases) {
    // The chain is built but never reset or read, so it does not matter that the data is not valid
    // for these filters.
    Chain got = buildChain(std::string("<< /Filter /") + c.name + " >>");
    EXPECT_EQ(got.kind, c.kind) << c.name;
    EXPECT_FALSE(got.same);
    EXPECT_EQ(got.errors, Strs()) << c.name;
  }
}

namespace {

// Two 4-byte rows, each tagged PNG Up: decoded 01 02 03 04 02 03 04 05.
const std::string upRows("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10);
const std::string predicted("\x01\x02\x03\x04\x02\x03\x04\x05", 8);

// The bytes a stream object with this dictionary and data decodes to.
std::string decode(const std::string &dictEntries, const std::string &data, Strs *errors) {
  // Length comes from the real size of the data, so the parser need not search for the end of
  // binary bytes.
  std::string text = "<< /Length " + std::to_string(data.size()) + " " + dictEntries +
                     " >>\nstream\n" + data + "\nendstream";
  MemStream file(text);
  ErrorCapture log;
  Parser parser(new Lexer(file.stream()));
  Object obj;
  std::string out;
  // The parser builds the filter chain from the dictionary by itself. Anything that is not a
  // stream leaves the result empty, and the comparison then fails.
  if (parser.getObj(&obj)->isStream()) {
    obj.streamReset();
    out = streamBytes(obj.getStream());
  }
  // The stream still reads from the local file, so the object is released before that file goes
  // away.
  obj.free();
  if (errors) *errors = log.messages();
  return out;
}

} // namespace

TEST(Stream, DecodeParmsAndTheirAbbreviation) {
  std::string flate = zlibStore(upRows);
  const std::string params = "<< /Predictor 15 /Columns 4 >>";
  // The result shows which parameters were used: with a predictor the tags disappear and 8 bytes
  // remain, and without one all 10 come through. Unusable parameters, such as the real number 15.0
  // or an array beside a single name, are ignored without a message.
  const struct {
    std::string entries;
    std::string want;
  } cases[] = {
      {"/Filter /FlateDecode", upRows},
      {"/Filter /FlateDecode /DecodeParms " + params, predicted},
      {"/F /Fl /DP " + params, predicted},
      {"/Filter /FlateDecode /DP " + params, predicted},
      // DP only when DecodeParms is absent
      {"/Filter /FlateDecode /DecodeParms << >> /DP " + params, upRows},
      {"/Filter /FlateDecode /DP << >> /DecodeParms " + params, predicted},
      // a parameter of another type keeps its default
      {"/Filter /FlateDecode /DecodeParms << /Predictor 15.0 /Columns 4 >>", upRows},
      {"/Filter /FlateDecode /DecodeParms [" + params + "]", upRows},
      {"/Filter [/FlateDecode] /DecodeParms [" + params + "]", predicted},
  };
  for (auto &c : cases) {
    Strs errors;
    EXPECT_EQ(decode(c.entries, flate, &errors), c.want) << c.entries;
    EXPECT_EQ(errors, Strs()) << c.entries;
  }
}

TEST(Stream, FilterArraysApplyInOrderWithTheirOwnParameters) {
  // Deflated first and hex encoded second, so decoding runs the other way. Filter arrays list the
  // filters in decoding order, AHx and then Fl.
  std::string data = asciiHexEncode(zlibStore(upRows));
  const std::string params = "<< /Predictor 15 /Columns 4 >>";
  // Parameters go with filters by index: null belongs to AHx and the dictionary to Fl. With [null]
  // alone, Fl has no entry and the tags stay in the output.
  const struct {
    std::string entries;
    std::string want;
  } cases[] = {
      {"/Filter [/AHx /Fl]", upRows},
      {"/Filter [/AHx /Fl] /DecodeParms [null " + params + "]", predicted},
      // a single dictionary for an array of filters: every filter gets defaults
      {"/Filter [/AHx /Fl] /DecodeParms " + params, upRows},
      // a parameter array shorter than the filter array
      {"/Filter [/AHx /Fl] /DecodeParms [null]", upRows},
  };
  for (auto &c : cases) {
    Strs errors;
    EXPECT_EQ(decode(c.entries, data, &errors), c.want) << c.entries;
    EXPECT_EQ(errors, Strs()) << c.entries;
  }
  // the wrong order decodes nothing useful
  Strs errors;
  EXPECT_NE(decode("/Filter [/Fl /AHx]", data, &errors), upRows);
  EXPECT_FALSE(errors.empty());
}

// The read cache shared by the windows over one file.
namespace {

// A file of n patterned bytes read through a cache of its own.
struct CachedFile {
  // Members are initialized in the order they are declared, and each needs the one before it: the
  // file is written from data and the cache takes the file's descriptor. On destruction the cache
  // goes first, while the file is still open.
  explicit CachedFile(int n) : data(pattern(n)), file(data), cache(fileno(file.getFile())) {}
  std::string read(int pos, int n) {
    std::string got(n > 0 ? n : 0, '\0');
    // The string is cut to the count returned, so a short read shows up as a shorter result and
    // not as trailing zeros.
    got.resize(cache.read(pos, (Guchar *)&got[0], n));
    return got;
  }
  std::string data;
  MemStream file;
  FileCache cache;
};

} // namespace

TEST(FileCache, ReadsAcrossBlocksAndStopsAtTheEnd) {
  const int bs = FileCache::blockSize;
  CachedFile f(2 * bs + 100);
  const struct {
    int pos, n;
  } cases[] = {
      {0, 10},           {bs - 3, 6},     {bs - 1, bs + 2}, {0, 2 * bs + 100}, {2 * bs + 90, 50},
      {2 * bs + 100, 5}, {3 * bs + 7, 5}, {5, 0},           {-5, 10},
  };
  for (auto &c : cases) {
    // substr stops at the end of the data, so 50 bytes from 2 * bs + 90 are expected as 10.
    // Positions before the start or past the end expect nothing.
    std::string want = c.pos >= 0 && c.pos < (int)f.data.size() ? f.data.substr(c.pos, c.n) : "";
    EXPECT_EQ(f.read(c.pos, c.n), want) << c.pos << "+" << c.n;
  }
  // three blocks of data and the empty one past the end, each read once
  EXPECT_EQ(f.cache.getNumReads(), 4);
}

TEST(FileCache, FileShorterThanABlock) {
  CachedFile f(100);
  // Asks for a full block and gets the 100 bytes there are. The short block is remembered, so even
  // the read at the end, position 100, goes back to the cache and not to the file.
  EXPECT_EQ(f.read(0, FileCache::blockSize), f.data);
  EXPECT_EQ(f.read(40, 10), f.data.substr(40, 10));
  EXPECT_EQ(f.read(100, 1), "");
  EXPECT_EQ(f.cache.getNumReads(), 1);
}

TEST(FileCache, EvictsTheLeastRecentlyUsedBlock) {
  const int bs = FileCache::blockSize, nb = FileCache::maxBlocks;
  // Two blocks more than the cache can hold, so that block nb exists and can push another one out.
  CachedFile f((nb + 2) * bs);
  for (int i = 0; i < nb; ++i)
    ASSERT_EQ(f.read(i * bs, 1), f.data.substr(i * bs, 1));
  EXPECT_EQ(f.cache.getNumReads(), nb);
  f.read(0, 1);       // block 0 used again: block 1 is now the oldest
  f.read(nb * bs, 1); // a block more than fit replaces block 1
  EXPECT_EQ(f.cache.getNumReads(), nb + 1);
  // Block 0 is still held and the count stays at nb + 1. Block 1, read next, has to be fetched
  // again, which makes nb + 2.
  EXPECT_EQ(f.read(0, 1), f.data.substr(0, 1));
  EXPECT_EQ(f.cache.getNumReads(), nb + 1);
  EXPECT_EQ(f.read(bs + 5, 3), f.data.substr(bs + 5, 3));
  EXPECT_EQ(f.cache.getNumReads(), nb + 2);
}

TEST(FileStream, WindowsOverOneFileShareItsCache) {
  // Windows made from one stream interleave their refills over the blocks
  // they share; each must still see its own bytes at its own positions.
  std::string data = pattern(3 * FileCache::blockSize + 123);
  MemStream file(data);
  Object none;
  FileStream *whole = new FileStream(file.getFile(), 0, -1, none.initNull());
  whole->reset();
  // The second window starts 50 bytes before a block boundary, so it needs two blocks. Each window
  // is longer than one stream buffer and therefore refills at least once.
  const int starts[] = {7, FileCache::blockSize - 50, 2 * FileCache::blockSize + 1};
  Stream *subs[3];
  std::string got[3];
  for (int i = 0; i < 3; ++i) {
    subs[i] = whole->makeSubStream(starts[i], fileStreamBufSize + 300, none.initNull());
    subs[i]->reset();
  }
  // The last 100 rounds run past the end of every window, where only EOF may come back.
  for (int k = 0; k < fileStreamBufSize + 400; ++k) {
    for (int i = 0; i < 3; ++i) {
      int c = subs[i]->getChar();
      if (c != EOF) got[i] += (char)c;
    }
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i], data.substr(starts[i], fileStreamBufSize + 300)) << starts[i];
    EXPECT_EQ(subs[i]->getPos(), starts[i] + fileStreamBufSize + 300);
  }
  delete whole; // the windows keep the cache alive
  for (int i = 0; i < 3; ++i) {
    // Going back to the start after a full read makes the window fetch its bytes again, now that
    // the stream it was made from is gone.
    subs[i]->setPos(starts[i]);
    EXPECT_EQ(subs[i]->getChar(), (unsigned char)data[starts[i]]);
    delete subs[i];
  }
}

TEST(FileStream, FileWithoutDescriptorIsReadThroughTheFile) {
  std::string data = pattern(2 * fileStreamBufSize + 10);
  // The file reads straight from the string's memory and has no descriptor, so data must outlive
  // it and reads have to go through the FILE itself.
  FILE *f = fmemopen(&data[0], data.size(), "rb");
  ASSERT_NE(f, nullptr);
  ASSERT_LT(fileno(f), 0);
  Object none;
  FileStream *whole = new FileStream(f, 0, -1, none.initNull());
  Stream *sub = whole->makeSubStream(fileStreamBufSize - 5, 20, none.initNull());
  whole->reset();
  sub->reset();
  // Both streams share one FILE position. Reading sub between two reads of whole moves it, so each
  // refill has to seek to its own place first. The 20 bytes of sub also lie across the first
  // buffer boundary, 5 before it and 15 after.
  EXPECT_EQ(whole->getChar(), (unsigned char)data[0]);
  EXPECT_EQ(streamBytes(sub), data.substr(fileStreamBufSize - 5, 20));
  EXPECT_EQ(streamBytes(whole), data.substr(1));
  whole->setPos(-8);
  EXPECT_EQ(streamBytes(whole), data.substr(data.size() - 8));
  delete sub;
  delete whole;
  // The streams do not close the file they were given, so it is closed here, after both are
  // deleted.
  fclose(f);
}
