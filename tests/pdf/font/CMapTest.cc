/*
 * Checks how character maps turn bytes into CIDs, and how CIDs turn into Unicode. Maps come either
 * from the predefined set by name or from small CMap programs that StreamCMap wraps in a stream
 * object and parses. Byte strings then go through splitAll, which records the CID and length of
 * each code, while getCIDOfCode looks up a code value directly. Tests of stream maps often install
 * an ErrorCapture before parsing, since the messages are part of what they compare. The last test
 * leaves CMap aside and reads the collection tables directly.
 */
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "font/CMap.h"
#include "syntax/Lexer.h"
#include "syntax/Object.h"
#include "syntax/Parser.h"
#include "stream/Stream.h"
#include "SyntaxTestUtil.h"

namespace {

struct Split {
  int cid, nBytes;
  bool operator==(const Split &o) const { return cid == o.cid && nBytes == o.nBytes; }
};

// Lets gtest print readable pairs when two vectors differ. It is found through the namespace of
// Split, so the two must stay in the same namespace.
std::ostream &operator<<(std::ostream &os, const Split &s) {
  return os << "{" << s.cid << ", " << s.nBytes << "}";
}

// Every code of bytes in turn.
std::vector<Split> splitAll(CMap *cmap, const std::string &bytes) {
  std::vector<Split> out;
  const Guchar *p = (const Guchar *)bytes.data();
  int len = (int)bytes.size();
  while (len > 0) {
    Guint code;
    int n;
    int cid = cmap->getCID(p, len, &code, &n);
    // The reported length drives the loop: it must be at least 1, even for bytes that form no
    // code, or the loop would not end. A lone 0x12 under Identity-H is recorded as {0, 1}.
    out.push_back({cid, n});
    p += n;
    len -= n;
  }
  return out;
}

// A CMap stream with the given dictionary entries and body.
class StreamCMap {
public:
  StreamCMap(const std::string &dictText, const std::string &body) : file(body) {
    Object dict;
    // This text is needed only while the dictionary is parsed; the parser is deleted before
    // dictFile goes out of scope.
    MemStream dictFile("<< " + dictText + " >>");
    Parser *parser = new Parser(new Lexer(dictFile.stream()));
    parser->getObj(&dict);
    delete parser;
    // The stream takes the dictionary over.
    strObj.initStream(new FileStream(file.getFile(), 0, -1, &dict));
    cmap = CMap::parse(&strObj);
  }
  ~StreamCMap() {
    // Runs before the members are destroyed, so the bytes in file are still there while the map
    // and the stream object are released.
    delete cmap;
    strObj.free();
  }
  CMap *operator->() { return cmap; }
  CMap *get() { return cmap; }

private:
  // Declared first because strObj's stream is opened on this file: it has to be built before the
  // stream and outlive it.
  MemStream file;
  Object strObj;
  CMap *cmap;
};

} // namespace

TEST(CMap, PredefinedMaps) {
  const struct {
    const char *name;
    // A std::string, since codes may contain zero bytes. A literal with one needs an explicit
    // length, as in the Identity-V case, or it would end at the zero.
    std::string bytes;
    std::vector<Split> codes;
    int wMode;
    const char *collection;
  } cases[] = {
      {"Identity-H", "\x12\x34\xff\xff", {{0x1234, 2}, {0xffff, 2}}, 0, "Adobe-Identity"},
      {"Identity-V", std::string("\x00\x41", 2), {{0x41, 2}}, 1, "Adobe-Identity"},
      // One- and two-byte codes by their first byte.
      {"90ms-RKSJ-H",
       "A\x82\xa0"
       "A",
       {{264, 1}, {843, 2}, {264, 1}},
       0,
       "Adobe-Japan1"},
      // A vertical map overrides some codes and takes the rest from its base.
      {"90ms-RKSJ-V", "\x81\x41\x82\xa0", {{7887, 2}, {843, 2}}, 1, "Adobe-Japan1"},
      {"UniJIS-UCS2-H", "\x30\x42", {{843, 2}}, 0, "Adobe-Japan1"},
      {"UniJIS-UTF8-H",
       "\xe3\x81\x82"
       "A",
       {{843, 3}, {34, 1}},
       0,
       "Adobe-Japan1"},
      {"GBK-EUC-H", "\xb0\xa1", {{940, 2}}, 0, "Adobe-GB1"},
      // Bytes in no codespace range: the shortest codespace length, CID 0
      // (0x81 needs a second byte from 0x40; 0x20 is a code of its own).
      {"90ms-RKSJ-H", "\x81\x20\xfd", {{0, 1}, {231, 1}, {0, 1}}, 0, "Adobe-Japan1"},
      {"Identity-H", "\x12", {{0, 1}}, 0, "Adobe-Identity"},
  };
  for (auto &c : cases) {
    CMap *cmap = CMap::makePredefined(c.name);
    ASSERT_NE(cmap, nullptr) << c.name;
    // Comparing lengths as well as CIDs catches a wrong split even where the CID happens to be
    // right.
    EXPECT_EQ(splitAll(cmap, c.bytes), c.codes) << c.name;
    EXPECT_EQ(cmap->getWMode(), c.wMode) << c.name;
    EXPECT_STREQ(cmap->getCollection()->getCString(), c.collection);
    delete cmap;
  }
  // An unknown name gives null rather than a map without entries, so callers must test the result.
  EXPECT_EQ(CMap::makePredefined("NoSuch-H"), nullptr);
  EXPECT_EQ(CMap::makePredefined(""), nullptr);
}

TEST(CMap, EveryPredefinedMapLoads) {
  for (const PredefinedCMap &p : predefinedCMaps) {
    ErrorCapture errs;
    CMap *cmap = CMap::makePredefined(p.name);
    ASSERT_NE(cmap, nullptr) << p.name;
    // Comparing the list itself, not its size, shows the messages when a map fails.
    EXPECT_EQ(errs.messages(), std::vector<std::string>{}) << p.name;
    delete cmap;
  }
}

TEST(CMap, CodeValueGivesTheCIDOfTheWholeCode) {
  CMap *cmap = CMap::makePredefined("90ms-RKSJ-H");
  EXPECT_EQ(cmap->getCIDOfCode(0x41), 264);
  EXPECT_EQ(cmap->getCIDOfCode(0x82a0), 843);
  // The value is taken as one code: 0x8120 has no CID, whereas the same two bytes read in turn
  // split into {0, 1} and {231, 1}.
  EXPECT_EQ(cmap->getCIDOfCode(0x8120), 0);
  delete cmap;
  cmap = CMap::makePredefined("Identity-H");
  EXPECT_EQ(cmap->getCIDOfCode(0x41), 0x41);
  // Identity-H has two-byte codes, so a value that needs three bytes gets CID 0 and is not cut
  // down to 0x3456.
  EXPECT_EQ(cmap->getCIDOfCode(0x123456), 0);
  delete cmap;
}

TEST(CMap, StreamSections) {
  ErrorCapture errs;
  StreamCMap m("/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>",
               "%!PS-Adobe-3.0 Resource-CMap\n"
               "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
               "/CMapName /Test-H def /WMode 1 def\n"
               "2 begincodespacerange <00> <7f> <8000> <ffff> endcodespacerange\n"
               "1 beginnotdefrange <00> <1f> 1 endnotdefrange\n"
               "2 begincidrange <20> <7e> 1 <8140> <817e> 633 endcidrange\n"
               "2 begincidchar <41> 500 <9000> 9000 endcidchar\n"
               "endcmap CMapName currentdict /CMap defineresource pop end end\n");
  ASSERT_NE(m.get(), nullptr);
  EXPECT_EQ(errs.messages(), std::vector<std::string>{});
  EXPECT_EQ(m->getWMode(), 1);
  // The name joins Registry and Ordering with a hyphen; Supplement is left out.
  EXPECT_STREQ(m->getCollection()->getCString(), "Adobe-Japan1");
  // 0x05 gets 1 because a notdef range gives its one CID to the whole range, where a CID range
  // counts up: 0x8141 is 633 + 1 = 634. The codes 0x9001 and 0x7f lie in the codespace but have no
  // entry, so they get CID 0 and still keep their full length.
  EXPECT_EQ(splitAll(m.get(), std::string("\x05 \x81\x41\x90\x00\x90\x01\x7f", 9)),
            (std::vector<Split>{{1, 1}, {1, 1}, {634, 2}, {9000, 2}, {0, 2}, {0, 1}}));
}

// Two-byte codes that share a slot of the CIDs kept, read in turn and
// again, each get their own CID: the one the whole-code lookup gives.
TEST(CMap, KeptCIDsOfCodesThatShareASlot) {
  ErrorCapture errs;
  StreamCMap m("", "1 begincodespacerange <0000> <ffff> endcodespacerange\n"
                   "2 begincidrange <0000> <03ff> 10 <0400> <07ff> 3000 endcidrange\n"
                   "2 begincidchar <0801> 77 <0c01> 88 endcidchar\n");
  ASSERT_NE(m.get(), nullptr);
  std::string bytes;
  std::vector<Split> want;
  // The first five codes have the same low ten bits, 0x001, and 0x0001 comes back after the other
  // four. The second pass repeats everything with the CIDs kept from the first.
  for (int pass = 0; pass < 2; ++pass) {
    for (Guint code : {0x0001u, 0x0401u, 0x0801u, 0x0c01u, 0x1001u, 0x0001u, 0x03ffu, 0x07ffu}) {
      bytes += (char)(code >> 8);
      bytes += (char)(code & 0xff);
      want.push_back({m->getCIDOfCode(code), 2});
    }
  }
  // The expected values come from getCIDOfCode, so they are pinned to known numbers first: 10 + 1
  // = 11 and 3000 + 1 = 3001. Otherwise both lookups could be wrong in the same way.
  EXPECT_EQ(want[0].cid, 11);
  EXPECT_EQ(want[1].cid, 3001);
  EXPECT_EQ(want[2].cid, 77);
  EXPECT_EQ(want[3].cid, 88);
  EXPECT_EQ(want[4].cid, 0);
  EXPECT_EQ(splitAll(m.get(), bytes), want);
  EXPECT_EQ(errs.messages(), std::vector<std::string>{});
}

TEST(CMap, LaterEntriesWinWhereTheyOverlap) {
  ErrorCapture errs;
  StreamCMap m("", "1 begincodespacerange <0000> <ffff> endcodespacerange\n"
                   "1 begincidrange <0000> <ffff> 0 endcidrange\n"
                   "2 begincidrange <0020> <007e> 100 <0041> <0043> 900 endcidrange\n"
                   "1 begincidchar <0042> 5 endcidchar\n"
                   "1 beginnotdefrange <0000> <00ff> 7 endnotdefrange\n");
  ASSERT_NE(m.get(), nullptr);
  EXPECT_EQ(errs.messages(), std::vector<std::string>{});
  // 0x0040 is 100 + 0x20 = 132. The range at 0x0041 and the single code 0x0042 cut into the wider
  // range without shifting it: 0x0043 is still 900 + 2, and 0x0044 is 100 + 36 = 136. The notdef
  // range comes last but does not win: 0x0000 stays 0 instead of 7, so a code mapped to CID 0
  // counts as mapped.
  const struct {
    Guint code;
    int cid;
  } cases[] = {{0x0000, 0},   {0x001f, 0x1f}, {0x0020, 100},   {0x0040, 132},
               {0x0041, 900}, {0x0042, 5},    {0x0043, 902},   {0x0044, 136},
               {0x007e, 194}, {0x007f, 0x7f}, {0xffff, 0xffff}};
  for (auto &c : cases)
    EXPECT_EQ(m->getCIDOfCode(c.code), c.cid) << std::hex << c.code;
}

TEST(CMap, StreamUsesPredefinedMap) {
  // In the body and as a dictionary entry; entries of the stream come first.
  const char *dicts[] = {"", "/UseCMap /90ms-RKSJ-H"};
  for (const char *dict : dicts) {
    ErrorCapture errs;
    // The base map is named in just one place per round: in the body when the dictionary has no
    // entry for it, else in the dictionary.
    std::string body =
        std::string(*dict ? "" : "/90ms-RKSJ-H usecmap\n") + "1 begincidchar <82a0> 7 endcidchar\n";
    StreamCMap m(dict, body);
    // The stream declares no codespace ranges of its own, yet no message is expected: those of the
    // base map serve.
    EXPECT_EQ(errs.messages(), std::vector<std::string>{}) << dict;
    // 0x82a0 takes the stream's 7, while 0x82a2 and A fall through to the base map. The literal is
    // split because A is a hex digit and would otherwise join the escape before it.
    EXPECT_EQ(splitAll(m.get(), "\x82\xa0\x82\xa2"
                                "A"),
              (std::vector<Split>{{7, 2}, {845, 2}, {264, 1}}))
        << dict;
    EXPECT_STREQ(m->getCollection()->getCString(), "Adobe-Japan1");
  }
}

TEST(CMap, DamagedStreams) {
  // The first range starts at maxCID + 1 and is dropped whole. The second gives maxCID to 0x0105,
  // its sixth code, and nothing to 0x0106. The string must outlive the table below, which holds
  // only a pointer to its characters.
  const std::string cidLimitBody =
      "1 begincodespacerange <0000> <ffff> endcodespacerange\n2 begincidrange <0000> <0010> " +
      std::to_string(CMap::maxCID + 1) + " <0100> <01ff> " + std::to_string(CMap::maxCID - 5) +
      " endcidrange";
  const struct {
    const char *body;
    std::string bytes;
    std::vector<Split> codes;
    // The complete list in order, so an empty one asserts silence: a section cut short is not
    // reported.
    std::vector<std::string> messages;
  } cases[] = {
      // No codespace ranges: the lengths of the entries stand in for them.
      {"1 begincidrange <0000> <00ff> 5 endcidrange",
       std::string("\x00\x01", 2),
       {{6, 2}},
       {"CMap has no codespace ranges"}},
      {"", "ab", {{0, 2}}, {"CMap has no codespace ranges"}},
      {"1 begincodespacerange <00> <ffff> endcodespacerange",
       "a",
       {{0, 1}},
       {"Bad codespace range in CMap", "CMap has no codespace ranges"}},
      // CIDs past the limit are bad; a range running past it stops there.
      {cidLimitBody.c_str(),
       std::string("\x00\x01\x01\x05\x01\x06", 6),
       {{0, 2}, {CMap::maxCID, 2}, {0, 2}},
       {"Bad entry in CMap"}},
      {"1 begincodespacerange <00> <ff> endcodespacerange\n"
       "1 begincidrange <20> <10> 5 endcidrange 1 begincidchar <0041> 3 endcidchar",
       "\x20\x41",
       {{0, 1}, {0, 1}},
       {"Bad entry in CMap"}},
      // A section cut short by another token ends there.
      {"1 begincodespacerange <00> <ff> endcodespacerange\n"
       "2 begincidchar <41> 3 <42> endcidchar 1 begincidchar <43> 4 endcidchar",
       "ABC",
       {{3, 1}, {0, 1}, {4, 1}},
       {}},
      {"/NoSuch-H usecmap 1 begincodespacerange <00> <ff> endcodespacerange",
       "A",
       {{0, 1}},
       {"Unknown CMap 'NoSuch-H' in usecmap"}},
  };
  for (auto &c : cases) {
    ErrorCapture errs;
    StreamCMap m("", c.body);
    // Damage costs entries, not the map: parse still returns one that can be read from.
    ASSERT_NE(m.get(), nullptr) << c.body;
    EXPECT_EQ(errs.messages(), c.messages) << c.body;
    EXPECT_EQ(splitAll(m.get(), c.bytes), c.codes) << c.body;
  }
}

TEST(CMap, Limits) {
  {
    std::string body = std::to_string(CMap::maxCodespaceRanges + 1) + " begincodespacerange\n";
    for (int i = 0; i <= CMap::maxCodespaceRanges; ++i) {
      char buf[32];
      // Two hex digits hold i only up to 0xff; a larger maxCodespaceRanges would make these codes
      // longer than one byte.
      snprintf(buf, sizeof buf, "<%02x> <%02x>\n", i, i);
      body += buf;
    }
    // Code c gets CID c + 1 across all one-byte codes, so a 0 below can only come from the missing
    // codespace range, not from a missing entry.
    body += "endcodespacerange\n1 begincidrange <00> <ff> 1 endcidrange\n";
    ErrorCapture errs;
    StreamCMap m("", body);
    EXPECT_EQ(errs.messages(), std::vector<std::string>{"Too many codespace ranges in CMap"});
    // The last range kept still works; the one past the limit does not.
    EXPECT_EQ(m->getCIDOfCode(CMap::maxCodespaceRanges - 1), CMap::maxCodespaceRanges);
    EXPECT_EQ(m->getCIDOfCode(CMap::maxCodespaceRanges), 0);
  }
  {
    std::string body = "1 begincodespacerange <000000> <ffffff> endcodespacerange\n";
    // No count stands before the operator here; the entries are still read.
    body += "begincidchar\n";
    for (int i = 0; i <= CMap::maxEntries; ++i) {
      char buf[32];
      // The CIDs run from 1 to 60000 and start over, so none is 0 and a result of 0 means the
      // entry was not kept.
      snprintf(buf, sizeof buf, "<%06x> %d\n", i, i % 60000 + 1);
      body += buf;
    }
    body += "endcidchar\n";
    ErrorCapture errs;
    StreamCMap m("", body);
    EXPECT_EQ(errs.messages(), std::vector<std::string>{"Too many entries in CMap"});
    EXPECT_EQ(m->getCIDOfCode(CMap::maxEntries - 1), (CMap::maxEntries - 1) % 60000 + 1);
    // Entries are numbered from 0, so this is the first one past the limit.
    EXPECT_EQ(m->getCIDOfCode(CMap::maxEntries), 0);
  }
}

TEST(CIDToUnicode, CollectionTables) {
  const CIDUnicodeCollection *j = findCIDUnicodeCollection("Adobe-Japan1");
  ASSERT_NE(j, nullptr);
  Unicode u[4];
  EXPECT_EQ(cidToUnicode(j, 843, u, 4), 1);
  EXPECT_EQ(u[0], 0x3042u);
  // The result is the number of characters written; 0 means the CID has no Unicode value.
  EXPECT_EQ(cidToUnicode(j, 65535, u, 4), 0);
  EXPECT_EQ(findCIDUnicodeCollection("Adobe-Manga1"), nullptr);
  EXPECT_EQ(findCIDUnicodeCollection("Adobe-Identity"), nullptr);
  // Entries of several characters (a base with a variation selector).
  const CIDUnicodeSeq &s = cidUnicodeSeqs[j->seqs];
  EXPECT_GT(s.len, 1);
  EXPECT_EQ(cidToUnicode(j, s.cid, u, 4), s.len < 4 ? s.len : 4);
  // With room for one character, the sequence is cut and the count is what was written, not the
  // length of the sequence.
  EXPECT_EQ(cidToUnicode(j, s.cid, u, 1), 1);
}
