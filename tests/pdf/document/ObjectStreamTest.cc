// Object streams: objects found through their table entries, damage inside
// a stream (lying N, First past the end, streams stored inside, nesting,
// Extends loops) that reads as null with a message, and the bounded cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocTestUtil.h"
#include "HostileDocs.h"
#include "PdfWriter.h"
#include "syntax/Object.h"
#include "document/XRef.h"
#include "document/PDFDoc.h"
#ifdef QUARLOW_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using Form = PdfWriter::XRefForm;

// A one-page document (its objects direct) in a stream-form section, with
// object stream `stm` holding objects /V 1 .. /V n.
struct Packed {
  int stm = 0;
  std::vector<int> vals;
};

// The document goes in before the stream form is chosen and the object stream added, so only the
// /V dictionaries are packed. vals keeps the order of adding: vals[i] is the number of the object
// whose value is i + 1, so vals[2] reads as 3. The tests compare against that offset of one.
Packed addPacked(PdfWriter &w, int n, const std::string &stmDict = "") {
  addSimpleDocument(w, {"BT ET"});
  w.setXRefForm(Form::stream);
  Packed p;
  p.stm = w.addObjectStream(stmDict);
  for (int i = 1; i <= n; ++i)
    p.vals.push_back(w.addInStream("<< /V " + std::to_string(i) + " >>", p.stm));
  return p;
}

// Each case damages a fresh four-object file and then reads all four objects. The page objects lie
// outside the damaged stream, so the document must open with its one page even where every packed
// object reads as null ("0000").
TEST(ObjectStream, DamageInsideReadsAsNull) {
  struct Case {
    const char *what;
    // A plain function pointer, so the lambdas below cannot capture anything; the writer and the
    // object numbers reach them as arguments.
    void (*damage)(PdfWriter &, const Packed &);
    const char *message;
    const char *readable; // per object: '1' still read, '0' null
  } cases[] = {
      {"N larger than the header",
       [](PdfWriter &w, const Packed &) { w.damage().objStmNDelta = 2; }, "bad header entry",
       "1111"},
      {"N beyond what First leaves room for",
       [](PdfWriter &w, const Packed &) { w.damage().objStmNDelta = 1000000; },
       "more than its header holds", "1111"},
      {"N too large for an integer",
       [](PdfWriter &w, const Packed &) { w.damage().objStmNDelta = 9999999999LL; },
       "more than its header holds", "1111"},
      {"N smaller than the header",
       [](PdfWriter &w, const Packed &) { w.damage().objStmNDelta = -2; }, "is not at index",
       "1100"},
      {"First past the end",
       [](PdfWriter &w, const Packed &) { w.damage().objStmFirstDelta = 100000; },
       "First past the end", "0000"},
      {"object stream inside an object stream",
       [](PdfWriter &w, const Packed &p) {
         // The first number of the pair names the containing stream. The stream's own table entry
         // now places it inside vals[0], which itself lies in stm, so none of the four objects can
         // be reached.
         w.damage().entryInStream[p.stm] = {p.vals[0], 0};
       },
       "lies in another object stream", "0000"},
      {"object in itself",
       [](PdfWriter &w, const Packed &p) {
         // Only the entry of vals[0] is redirected; the other three still lead to stm, hence
         // "0111".
         w.damage().entryInStream[p.vals[0]] = {p.vals[0], 0};
       },
       "lies in itself", "0111"},
  };
  for (const Case &c : cases) {
    PdfWriter w("1.5");
    Packed p = addPacked(w, 4);
    // The damage has to be set before build(), which turns the writer's state into the file's
    // bytes.
    c.damage(w, p);
    ErrorCapture errs;
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk()) << c.what << errs.text();
    EXPECT_EQ(doc->getNumPages(), 1) << c.what;
    // A null object shows up as -1 from fetchedValue. For "1100" the four reads must give 1, 2,
    // -1, -1.
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(fetchedValue(doc.get(), p.vals[i]), c.readable[i] == '1' ? i + 1 : -1)
          << c.what << i;
    // A minimum and not an exact count, because several of the four reads can run into the same
    // damage.
    EXPECT_GE(errs.count(c.message), 1) << c.what << ": " << errs.text();
  }
}

TEST(ObjectStream, StreamsStoredInsideAreRefused) {
  PdfWriter w("1.5");
  Packed p = addPacked(w, 2);
  int inner = w.addInStream("<< /Length 3 >>\nstream\nabc\nendstream", p.stm);
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  Object obj;
  // fetch hands back a pointer to the result, which allows the check in one expression; obj must
  // still be freed afterwards.
  EXPECT_TRUE(doc->getXRef()->fetch(inner, 0, &obj)->isNull());
  obj.free();
  EXPECT_EQ(errs.count("is a stream"), 1) << errs.text();
  // The refusal must stay limited to the one object: its neighbour in the same stream still reads.
  EXPECT_EQ(fetchedValue(doc.get(), p.vals[1]), 2);
}

// A chain of n streams has n - 1 Extends links. So maxExtends + 1 streams use exactly the
// permitted number of links and still read, while one more stream goes over the bound.
TEST(ObjectStream, ExtendsChainsAreBounded) {
  // A chain of streams each extending the one before; `loop` makes the
  // first extend the last.
  struct Case {
    int length;
    bool loop;
    const char *message; // null: readable
  } cases[] = {
      {3, false, nullptr},
      {ObjectStream::maxExtends + 1, false, nullptr},
      {ObjectStream::maxExtends + 2, false, "extends more than"},
      {2, true, "Loop in the Extends chain"},
      {1, true, "Loop in the Extends chain"},
  };
  for (const Case &c : cases) {
    PdfWriter w("1.5");
    addSimpleDocument(w, {"BT ET"});
    w.setXRefForm(Form::stream);
    // Streams take every other number from base on, their objects the rest.
    const int base = w.reserve() + 1;
    // Zero marks the first stream, which has no predecessor to extend.
    int prev = 0;
    std::vector<int> vals;
    for (int i = 0; i < c.length; ++i) {
      std::string dict;
      if (prev)
        dict = "/Extends " + std::to_string(prev) + " 0 R";
      else if (c.loop)
        dict = "/Extends " + std::to_string(base + 2 * (c.length - 1)) + " 0 R";
      prev = w.addObjectStream(dict);
      // The loop case names the last stream before it exists, so its number must be predictable.
      // With length 2 the streams are base and base + 2, and the first extends base + 2 * (2 - 1).
      // With length 1 the stream extends base, which is itself.
      ASSERT_EQ(prev, base + 2 * i);
      vals.push_back(w.addInStream("<< /V " + std::to_string(i + 1) + " >>", prev));
    }
    ErrorCapture errs;
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk()) << errs.text();
    // The last object lies in the last stream, the one from which the links lead back through the
    // whole chain. Its value equals the chain's length.
    int got = fetchedValue(doc.get(), vals.back());
    if (c.message) {
      EXPECT_EQ(got, -1) << c.length;
      EXPECT_GE(errs.count(c.message), 1) << c.length << errs.text();
    } else {
      EXPECT_EQ(got, c.length) << c.length << errs.text();
      EXPECT_EQ(errs.text(), "") << c.length;
    }
  }
}

TEST(ObjectStream, CacheHoldsABoundedNumberOfStreams) {
  PdfWriter w("1.5");
  addSimpleDocument(w, {"BT ET"});
  w.setXRefForm(Form::stream);
  const int numStreams = ObjectStreamCache::maxStreams + 8;
  std::vector<int> vals;
  for (int s = 0; s < numStreams; ++s) {
    int stm = w.addObjectStream();
    // Values run on across streams so that each equals its position in vals: object 1 of stream 2
    // holds 2 * 3 + 1 = 7 and is vals[7].
    for (int i = 0; i < 3; ++i)
      vals.push_back(w.addInStream("<< /V " + std::to_string(s * 3 + i) + " >>", stm));
  }
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  ObjectStreamCache *cache = doc->getXRef()->getObjectStreamCache();
  // After the first pass the cache holds maxStreams of the streams, so at least eight have to be
  // loaded again in the second pass and must give the same values.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < vals.size(); ++i)
      ASSERT_EQ(fetchedValue(doc.get(), vals[i]), (int)i) << pass << " " << i;
    EXPECT_EQ(cache->getNumStreams(), ObjectStreamCache::maxStreams);
  }
  EXPECT_EQ(errs.text(), "");
}

TEST(ObjectStream, OneStreamIsParsedOnceForAllItsObjects) {
  PdfWriter w("1.5");
  Packed p = addPacked(w, 500);
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  ObjectStreamCache *cache = doc->getXRef()->getObjectStreamCache();
  // Borrowed from the cache and not freed here. Comparing the pointers shows whether a later fetch
  // replaced the parsed stream.
  ObjectStream *first = nullptr;
  for (size_t i = 0; i < p.vals.size(); ++i) {
    ASSERT_EQ(fetchedValue(doc.get(), p.vals[i]), (int)i + 1);
    ObjectStream *now = cache->get(doc->getXRef(), p.stm, 0);
    if (!first) first = now;
    ASSERT_EQ(now, first) << i; // the same parsed stream every time
  }
  EXPECT_EQ(first->getNumObjects(), 500);
}

TEST(ObjectStream, EntriesNamingOneOffsetShareOneObject) {
  // Font 1 after an array of zeros that 49 entries (object 2) all name.
  const int zeros = 10000;
  ErrorCapture errs;
  TestDoc doc(hostile::objStmOneOffset(50, zeros));
  ASSERT_TRUE(doc->isOk());
  Object font;
  EXPECT_TRUE(doc->getXRef()->fetch(1, 0, &font)->isDict("Font"));
  font.free();
  ObjectStream *stm = doc->getXRef()->getObjectStreamCache()->get(doc->getXRef(), 3, 0);
  EXPECT_EQ(stm->getNumObjects(), 50);
  Object a, b;
  stm->getObject(1, &a);
  // Indexes 1 and 49 are the first and last of the entries that name the shared array; index 0 is
  // the font.
  stm->getObject(49, &b);
  ASSERT_TRUE(a.isArray());
  EXPECT_EQ(a.getArray(), b.getArray()); // one parse, shared
  a.free();
  b.free();
  // A separate copy for each entry would hold 49 * 10000 elements. The limit of 20000 leaves room
  // for one array and its overhead, but not for two arrays.
  EXPECT_LT(stm->getHeldSize(), 2 * zeros * (long long)sizeof(Object));
  EXPECT_EQ(errs.text(), "");
}

TEST(ObjectStream, ObjectsMadeAreBounded) {
  // An object that alone makes more objects than the bound reads as null;
  // the font after it is still read.
  for (int zeros : {ObjectStream::maxObjects - 100, ObjectStream::maxObjects}) {
    ErrorCapture errs;
    TestDoc doc(hostile::objStmOneOffset(2, zeros));
    ASSERT_TRUE(doc->isOk());
    Object font, array;
    EXPECT_TRUE(doc->getXRef()->fetch(1, 0, &font)->isDict("Font"));
    // Reads the array by its index in the stream, after the font has been fetched through its
    // table entry.
    doc->getXRef()->getObjectStreamCache()->get(doc->getXRef(), 3, 0)->getObject(1, &array);
    EXPECT_EQ(array.isArray(), zeros < ObjectStream::maxObjects) << zeros;
    // The array is one object on top of its zeros, so maxObjects zeros go over the bound and must
    // be reported exactly once; 100 fewer stay under it without a message.
    EXPECT_EQ(errs.count("makes more than " + std::to_string(ObjectStream::maxObjects) +
                         " objects; it reads as null"),
              zeros < ObjectStream::maxObjects ? 0 : 1)
        << errs.text();
    font.free();
    array.free();
  }
}

#ifdef QUARLOW_HAVE_ZLIB
std::string deflateZ(const std::string &s) {
  // compressBound gives the worst-case size, so the buffer is large enough for any input.
  // compress2 takes n as the capacity and sets it to the length written, to which the string is
  // then cut.
  uLongf n = compressBound(s.size());
  std::string out(n, '\0');
  compress2((Bytef *)&out[0], &n, (const Bytef *)s.data(), s.size(), 9);
  out.resize(n);
  return out;
}

// An object followed by white space, so that the data is large but cheap.
std::string padded(int value, size_t pad) {
  return "<< /V " + std::to_string(value) + " >>" + std::string(pad, ' ');
}

TEST(ObjectStream, DecodedDataIsBounded) {
  PdfWriter w("1.5");
  addSimpleDocument(w, {"BT ET"});
  w.setXRefForm(Form::stream);
  int stm = w.addObjectStream();
  w.setObjectStreamEncoder(stm, deflateZ);
  // The padding alone is maxDataSize bytes, so the first object ends well within the bound and the
  // second starts past it.
  int before = w.addInStream(padded(1, ObjectStream::maxDataSize), stm);
  int after = w.addInStream("<< /V 2 >>", stm); // beyond the bytes read
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk());
  EXPECT_EQ(fetchedValue(doc.get(), before), 1);
  EXPECT_EQ(fetchedValue(doc.get(), after), -1);
  EXPECT_EQ(errs.count("bytes; the rest is ignored"), 1) << errs.text();
}

TEST(ObjectStream, CacheHoldsABoundedNumberOfBytes) {
  // Three streams whose objects hold a bit under half the bound each: two
  // fit at once. Three padded streams, each of far more decoded data than
  // the bound, hold little and stay parsed.
  for (bool heavy : {true, false}) {
    PdfWriter w("1.5");
    addSimpleDocument(w, {"BT ET"});
    w.setXRefForm(Form::stream);
    std::vector<int> vals;
    for (int i = 0; i < 3; ++i) {
      int stm = w.addObjectStream();
      w.setObjectStreamEncoder(stm, deflateZ);
      // A string stays in memory once parsed, while white space after an object does not. Two
      // heavy strings take maxBytes - 131072 bytes together, which leaves 131072 for overhead, and
      // a third no longer fits.
      std::string body = heavy ? "<< /V " + std::to_string(i) + " /S (" +
                                     std::string(ObjectStreamCache::maxBytes / 2 - 65536, 'x') +
                                     ") >>"
                               : padded(i, ObjectStreamCache::maxBytes);
      vals.push_back(w.addInStream(body, stm));
    }
    ErrorCapture errs;
    TestDoc doc(w.build());
    ASSERT_TRUE(doc->isOk());
    ObjectStreamCache *cache = doc->getXRef()->getObjectStreamCache();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(fetchedValue(doc.get(), vals[i]), i);
      // The counts run 1, 2, 2 for the heavy streams, as the third pushes one out, and 1, 2, 3 for
      // the padded ones.
      EXPECT_EQ(cache->getNumStreams(), heavy && i == 2 ? 2 : i + 1) << heavy << i;
    }
    // The small limit for padded streams shows that the cache counts what the parsed objects hold,
    // not the size of the decoded data.
    EXPECT_LE(cache->getHeldBytes(), heavy ? ObjectStreamCache::maxBytes : 4096);
    EXPECT_EQ(fetchedValue(doc.get(), vals[0]), 0); // read again when heavy
    EXPECT_EQ(errs.text(), "");
  }
}
#endif

} // namespace
