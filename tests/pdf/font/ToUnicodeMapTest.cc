// ToUnicode CMaps read from streams of a real document: the definition
// forms, destinations, overrides, used maps, damage and the limits.
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "DocTestUtil.h"
#include "PdfWriter.h"
#include "document/PDFDoc.h"
#include "document/XRef.h"
#include "font/ToUnicodeMap.h"
#include "support/GString.h"
#include "syntax/Object.h"

namespace {

// CMap text is written between a shared head and tail, stored as a stream of a small PDF built in
// memory, and parsed after being fetched from that document like any other object. MapDoc does the
// building and fetching, and chars turns a lookup into a vector, so that an unmapped code compares
// equal to an empty one. The parsed map belongs to the test, which deletes it. Where messages
// matter, an ErrorCapture is set up before the parse.
const char *cmapHead = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Test-UCS def /CMapType 2 def\n";
const char *cmapTail = "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// Streams 1..n of a document built around the given stream bodies; extra[i]
// goes into stream i's dictionary.
class MapDoc {
public:
  // The bodies go in before the page tree and catalog, so that bodies[0] becomes object 1,
  // bodies[1] object 2 and so on. Both parse(num) and the "/UseCMap 1 0 R" references in the tests
  // rely on this numbering. extra may be shorter than bodies; the streams past its end get an
  // empty addition.
  MapDoc(const std::vector<std::string> &bodies, const std::vector<std::string> &extra = {}) {
    PdfWriter w;
    for (size_t i = 0; i < bodies.size(); ++i)
      w.addStream(i < extra.size() ? extra[i] : "", bodies[i]);
    int pages = w.add("<< /Type /Pages /Kids [] /Count 0 >>");
    w.setRoot(w.add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>"));
    doc = new TestDoc(w.build());
  }
  ~MapDoc() { delete doc; }
  // The map of stream num (1-based), or null.
  ToUnicodeMap *parse(int num) {
    Object obj;
    (*doc)->getXRef()->fetch(num, 0, &obj);
    ToUnicodeMap *map = ToUnicodeMap::parse(&obj);
    // The object is freed while the map lives on, so the map must hold everything its lookups
    // need.
    obj.free();
    return map;
  }
  TestDoc *doc;
};

// The characters of code as a vector (empty for none).
std::vector<Unicode> chars(ToUnicodeMap *map, Guint code) {
  // The buffer has the size of the longest destination, the same limit that is passed to mapCode.
  // The returned count bounds the copy, so a count of 0 gives an empty vector.
  Unicode u[ToUnicodeMap::maxDestChars];
  int n = map->mapCode(code, u, ToUnicodeMap::maxDestChars);
  return std::vector<Unicode>(u, u + n);
}

using U = std::vector<Unicode>;

TEST(ToUnicodeMap, DefinitionForms) {
  std::string body = std::string(cmapHead) +
                     "1 begincodespacerange <00> <ff> endcodespacerange\n"
                     "% a comment <41> <0042> is not an entry\n"
                     "4 beginbfchar\n<41> <0041>\n<01> <006600660069>\n"
                     "<02> <D83DDE00>\n<03> <D840DC0B>\nendbfchar\n"
                     "2 beginbfrange\n<10> <12> <03B1>\n<20> <22> [<0410> <0411> <00410301>]\n"
                     "endbfrange\n" +
                     cmapTail;
  MapDoc d({body});
  ErrorCapture errs;
  ToUnicodeMap *map = d.parse(1);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(errs.text(), "");
  // Codes inside, at the end of and just past the definitions. The range <10> <12> starts at
  // 0x3b1, so 0x12 gives 0x3b1 + 2 = 0x3b3 and 0x13 gives nothing. The pair D83D DE00 combines to
  // 0x10000 + (0x3d << 10) + 0x200 = 0x1f600. In the array form the third element <00410301>
  // belongs to 0x22 and holds two characters.
  const struct {
    Guint code;
    U want;
  } cases[] = {
      {0x41, {0x41}},        {0x01, {'f', 'f', 'i'}}, // ligature: several characters
      {0x02, {0x1f600}},                              // surrogate pair
      {0x03, {0x2000b}},                              // CJK extension B
      {0x10, {0x3b1}},                                // range counting up
      {0x12, {0x3b3}},       {0x13, {}},
      {0x20, {0x410}},                   // array destination
      {0x22, {0x41, 0x301}}, {0x42, {}}, // the commented entry
      {0x4141, {}},
  };
  for (auto &c : cases)
    EXPECT_EQ(chars(map, c.code), c.want) << std::hex << c.code;
  Guchar s[] = {0x41, 0x42};
  // The codespace <00> <ff> makes a code one byte long, so the second byte offered is left alone.
  EXPECT_EQ(map->getCodeLen(s, 2), 1);
  delete map;
}

TEST(ToUnicodeMap, TwoByteCodesAndLaterEntriesWin) {
  // Three overlapping definitions: an identity range, a single code inside it, and a range that
  // starts inside it at 0x1f0 and runs past its end.
  std::string body = std::string(cmapHead) +
                     "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                     "1 beginbfrange <0100> <01FF> <0100> endbfrange\n"
                     "1 beginbfchar <0150> <00DF> endbfchar\n"
                     "1 beginbfrange <01F0> <0210> <0041> endbfrange\n" +
                     cmapTail;
  MapDoc d({body});
  ToUnicodeMap *map = d.parse(1);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(chars(map, 0x14f), U{0x14f});
  EXPECT_EQ(chars(map, 0x150), U{0xdf});
  EXPECT_EQ(chars(map, 0x151), U{0x151}); // the range goes on after the split
  EXPECT_EQ(chars(map, 0x1ef), U{0x1ef});
  EXPECT_EQ(chars(map, 0x1f0), U{0x41});
  // The last code of the second range: 0x41 + (0x210 - 0x1f0) = 0x61.
  EXPECT_EQ(chars(map, 0x210), U{0x61});
  Guchar s[] = {0x01, 0x50};
  EXPECT_EQ(map->getCodeLen(s, 2), 2);
  // With one byte left, no two-byte code can be complete, and the length is 0.
  EXPECT_EQ(map->getCodeLen(s, 1), 0);
  delete map;
}

TEST(ToUnicodeMap, UsedMapIsOverriddenByTheMapItself) {
  std::string base =
      std::string(cmapHead) + "2 beginbfchar <41> <0041> <42> <0042> endbfchar\n" + cmapTail;
  std::string top = std::string(cmapHead) + "/Base-UCS usecmap\n" +
                    "1 beginbfchar <42> <0062> endbfchar\n" + cmapTail;
  // Code 0x41 is defined in stream 1 alone, so finding it through stream 2 shows that /UseCMap was
  // followed. Code 0x42 is in both, and the entry of the using map must win.
  MapDoc d({base, top}, {"", "/UseCMap 1 0 R"});
  ToUnicodeMap *map = d.parse(2);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(chars(map, 0x41), U{0x41});
  EXPECT_EQ(chars(map, 0x42), U{0x62});
  delete map;
}

TEST(ToUnicodeMap, UseCMapLoopStopsAtTheDepthLimit) {
  std::string body = std::string(cmapHead) + "1 beginbfchar <41> <0041> endbfchar\n" + cmapTail;
  // The stream names itself as its used map, so following the reference would never end without a
  // limit. The entry of the map must survive, and the message must appear once rather than at each
  // level.
  MapDoc d({body}, {"/UseCMap 1 0 R"});
  ErrorCapture errs;
  ToUnicodeMap *map = d.parse(1);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(chars(map, 0x41), U{0x41});
  EXPECT_EQ(errs.count("ToUnicode CMap too large"), 1);
  delete map;
}

TEST(ToUnicodeMap, UseCMapChainOfTheLimitIsReadAndOneMoreIsNot) {
  // Stream i uses stream i + 1 and maps code i; the chain has n maps.
  for (int n : {ToUnicodeMap::maxUseDepth, ToUnicodeMap::maxUseDepth + 1}) {
    std::vector<std::string> bodies, extra;
    for (int i = 1; i <= n; ++i) {
      char def[64];
      // Two digits keep the code to one byte: stream 1 holds <01> <0041>, stream 2 holds <02>
      // <0042>. Since no two streams share a code, a lookup of i tells whether stream i was read.
      snprintf(def, sizeof(def), "1 beginbfchar <%02X> <%04X> endbfchar\n", i, 0x40 + i);
      bodies.push_back(std::string(cmapHead) + def + cmapTail);
      // The last stream has no /UseCMap, so the chain ends by itself and only its length is
      // tested.
      extra.push_back(i < n ? "/UseCMap " + std::to_string(i + 1) + " 0 R" : "");
    }
    MapDoc d(bodies, extra);
    ErrorCapture errs;
    ToUnicodeMap *map = d.parse(1);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(chars(map, 1), U{0x41});
    // At the limit, code n from the last stream is found and nothing is reported. With one more
    // stream, that last map is left out and a single message is given, while code 1 of the first
    // map still works.
    bool deepest = n == ToUnicodeMap::maxUseDepth;
    EXPECT_EQ(chars(map, n), deepest ? U{(Unicode)(0x40 + n)} : U{}) << n;
    EXPECT_EQ(errs.count("ToUnicode CMap too large"), deepest ? 0 : 1) << n;
    delete map;
  }
}

TEST(ToUnicodeMap, IdentityByName) {
  // A name object takes the place of a stream here, so no document is needed.
  Object name;
  name.initName("Identity-H");
  ToUnicodeMap *map = ToUnicodeMap::parse(&name);
  name.free();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(chars(map, 0x4e2d), U{0x4e2d});
  EXPECT_EQ(chars(map, 0xd800), U{}); // surrogates are no characters
  EXPECT_EQ(chars(map, 0x10000), U{});
  delete map;

  // This stream has no /UseCMap entry; the operator in its text names the predefined map. The
  // entry for 0x41 replaces the identity value, and 0x42 still falls through to it.
  std::string body = std::string(cmapHead) + "/Identity-H usecmap\n" +
                     "1 beginbfchar <0041> <0061> endbfchar\n" + cmapTail;
  MapDoc d({body});
  map = d.parse(1);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(chars(map, 0x41), U{0x61});
  EXPECT_EQ(chars(map, 0x42), U{0x42});
  delete map;
}

TEST(ToUnicodeMap, DamageIsReportedOnceAndTheRestKept) {
  // The damage, in order: an odd number of digits, a code of five bytes, a range whose end lies
  // before its start, an array without its closing bracket, and letters that are no hex digits.
  // The (q) is a literal string used as a destination, and it must still give 'q'.
  std::string body = std::string(cmapHead) +
                     "3 beginbfchar <41> <0041> <4> <0042> <4243444546> <0043> endbfchar\n"
                     "2 beginbfrange <50> <4F> <0050> <60> <61> [<0061> 7 <0062>\n"
                     "1 beginbfchar <70> <00zz70> <71> (q) endbfchar\n"
                     "1 beginbfchar <72> <0072>\n" + // no end: the stream ends
                     cmapTail;
  MapDoc d({body});
  ErrorCapture errs;
  ToUnicodeMap *map = d.parse(1);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(errs.count("Damaged ToUnicode CMap"), 1);
  // The bad digits in <00zz70> must not bring up a message of their own about a hex string.
  EXPECT_EQ(errs.text().find("hex string"), std::string::npos);
  EXPECT_EQ(chars(map, 0x41), U{0x41});
  EXPECT_EQ(chars(map, 0x40), U{0x42}); // <4> reads as <40>
  EXPECT_EQ(chars(map, 0x50), U{});
  EXPECT_EQ(chars(map, 0x60), U{0x61});
  EXPECT_EQ(chars(map, 0x71), U{'q'});
  EXPECT_EQ(chars(map, 0x72), U{0x72});
  delete map;
}

TEST(ToUnicodeMap, NothingUsable) {
  // Stream 1 holds no CMap operators, and stream 2 is well formed but maps no code. Both give null
  // rather than an empty map.
  MapDoc d({"garbage [ only ]", std::string(cmapHead) + cmapTail});
  ErrorCapture errs;
  EXPECT_EQ(d.parse(1), nullptr);
  EXPECT_EQ(d.parse(2), nullptr);
  Object num;
  num.initInt(3);
  EXPECT_EQ(ToUnicodeMap::parse(&num), nullptr);
  // Counted over all three parses, so the message may come up only once among them.
  EXPECT_EQ(errs.count("not a CMap stream"), 1);
}

TEST(ToUnicodeMap, Limits) {
  // A range wider than the limit is cut to it; a destination is cut to
  // maxDestChars characters.
  std::string longDest;
  for (int i = 0; i < ToUnicodeMap::maxDestChars + 2; ++i)
    longDest += "0041";
  std::string body = std::string(cmapHead) +
                     "1 beginbfrange <00000000> <FFFFFFFF> <0041> endbfrange\n"
                     "1 beginbfchar <FFFFFFFF> <" +
                     longDest + "> endbfchar\n" + cmapTail;
  MapDoc d({body});
  ErrorCapture errs;
  ToUnicodeMap *map = d.parse(1);
  ASSERT_NE(map, nullptr);
  // The range and the destination both exceed their limits, yet the map reports this once.
  EXPECT_EQ(errs.count("ToUnicode CMap too large"), 1);
  // The cut range covers the codes 0 to maxRangeSize - 1, counting up from 0x41, so the next code
  // has no characters.
  EXPECT_EQ(chars(map, ToUnicodeMap::maxRangeSize - 1), U{0x41 + ToUnicodeMap::maxRangeSize - 1});
  EXPECT_EQ(chars(map, ToUnicodeMap::maxRangeSize), U{});
  // The highest 32-bit code lies far beyond the cut range, so its characters come from the bfchar
  // entry alone.
  EXPECT_EQ((int)chars(map, 0xffffffff).size(), ToUnicodeMap::maxDestChars);
  delete map;

  // Entries past maxEntries are ignored.
  std::string many = std::string(cmapHead) + "beginbfchar\n";
  char line[32];
  // The loop runs to maxEntries inclusive and so writes one entry too many. The codes count up
  // from 0, which makes maxEntries itself the first code to be dropped. The section also has no
  // count before beginbfchar, and its entries are read all the same.
  for (int i = 0; i <= ToUnicodeMap::maxEntries; ++i) {
    snprintf(line, sizeof(line), "<%06X> <0041>\n", i);
    many += line;
  }
  many += std::string("endbfchar\n") + cmapTail;
  MapDoc d2({many});
  ErrorCapture errs2;
  map = d2.parse(1);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(errs2.count("ToUnicode CMap too large"), 1);
  EXPECT_EQ(chars(map, ToUnicodeMap::maxEntries - 1), U{0x41});
  EXPECT_EQ(chars(map, ToUnicodeMap::maxEntries), U{});
  delete map;
}

} // namespace
