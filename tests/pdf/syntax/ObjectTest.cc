// Object values: copies, sharing by count, release, and the type names.
#include <gtest/gtest.h>

#include <string>

#include "syntax/Lexer.h"
#include "syntax/Object.h"
#include "TestUtil.h"

// initString takes over the GString, and free releases it and leaves the object as none, ready to
// be filled again.
TEST(Object, DefaultIsNoneAndFreeReturnsToNone) {
  Object obj;
  EXPECT_TRUE(obj.isNone());
  obj.initString(new GString("abc"));
  EXPECT_TRUE(obj.isString());
  obj.free();
  EXPECT_TRUE(obj.isNone());
}

// A string is copied in full, unlike an array, which is shared: the two objects hold different
// GStrings, and freeing the first must leave the second readable.
TEST(Object, CopyOfStringIsDistinct) {
  Object a, b;
  a.initString(new GString("hello", 5));
  a.copy(&b);
  ASSERT_TRUE(b.isString());
  EXPECT_NE(a.getString(), b.getString());
  EXPECT_EQ(b.getString()->cmp("hello"), 0);
  a.free();
  EXPECT_EQ(b.getString()->cmp("hello"), 0);
  b.free();
}

TEST(Object, CopyOfNameAndCmdDuplicatesText) {
  Object a, b, c, d;
  a.initName("Type");
  a.copy(&b);
  // The type and the whole text must both match: "Typ" is refused although it is a prefix, and a
  // name is never equal to a command with the same text.
  EXPECT_NE(a.getName(), b.getName());
  EXPECT_TRUE(b.isName("Type"));
  EXPECT_FALSE(b.isName("Typ"));
  c.initCmd("BT");
  c.copy(&d);
  EXPECT_TRUE(d.isCmd("BT"));
  EXPECT_FALSE(d.isCmd("ET"));
  EXPECT_FALSE(b.isCmd("Type"));
  a.free();
  b.free();
  c.free();
  d.free();
}

// Short texts are held in the object, longer ones on the heap: each length
// around the payload's size must compare, copy and free the same way.
TEST(Object, NamesAndCmdsOfEveryLengthNearTheInlineLimit) {
  for (int len : {0, 1, 14, 15, 16, 17, 40, 127}) {
    std::string text(len, 'n');
    // The different last character shows a copy that loses or overwrites its end. Length 0 has no
    // last character to mark.
    if (len) text[len - 1] = 'z';
    std::string other = text + "x";
    Object a, b, c;
    a.initName(text.c_str());
    c.initCmd(text.c_str());
    a.copy(&b);
    EXPECT_EQ(std::string(b.getName()), text) << len;
    EXPECT_TRUE(b.isName(text.c_str())) << len;
    EXPECT_FALSE(b.isName(other.c_str())) << len;
    EXPECT_FALSE(b.isCmd(text.c_str())) << len;
    EXPECT_TRUE(c.isCmd(text.c_str())) << len;
    EXPECT_FALSE(c.isCmd(other.c_str())) << len;
    // For length 0, len - 1 would turn into npos, substr would return the whole text, and the
    // command would rightly match it.
    if (len) {
      EXPECT_FALSE(c.isCmd(text.substr(0, len - 1).c_str())) << len;
    }
    a.free();
    EXPECT_EQ(std::string(b.getName()), text) << len; // the copy owns its text
    b.free();
    c.free();
  }
}

TEST(Object, ArrayIsSharedByCount) {
  Object a, b, elem;
  a.initArray();
  // arrayAdd takes over the element, so elem can be filled again at once without a free.
  a.arrayAdd(elem.initString(new GString("x")));
  a.arrayAdd(elem.initInt(7));
  a.copy(&b);
  EXPECT_EQ(a.getArray(), b.getArray());
  EXPECT_EQ(a.getArray()->incRef(), 3); // the copy made the count 2
  // Takes back the count added by the check above; otherwise the array would outlive both holders
  // and leak.
  a.getArray()->decRef();
  b.arrayAdd(elem.initReal(1.5)); // visible through both holders
  EXPECT_EQ(a.arrayGetLength(), 3);
  // Lowers the count from 2 to 1 and leaves the array in place for the other holder.
  b.free();
  ASSERT_TRUE(a.isArray());
  Object e;
  EXPECT_EQ(a.arrayGetNF(0, &e)->getString()->cmp("x"), 0);
  e.free();
  EXPECT_EQ(a.arrayGet(1, &e)->getInt(), 7);
  e.free();
  a.free(); // last reference: the sanitizer build sees any leak of the elements
}

TEST(Object, ArrayGrowsPastManySteps) {
  Object a, elem;
  a.initArray();
  for (int i = 0; i < 1000; ++i)
    a.arrayAdd(elem.initInt(i));
  EXPECT_EQ(a.arrayGetLength(), 1000);
  // Steps of 97 sample eleven elements from 0 to 970, spread over the whole array, to show that
  // growing it kept the earlier values in their places.
  for (int i = 0; i < 1000; i += 97)
    EXPECT_EQ(a.arrayGetNF(i, &elem)->getInt(), i);
  a.free();
}

// Repeated keys are all stored, so the length is 3 and the second "A" can still be reached by its
// index, 1; only lookup by key stops at the first. A missing key gives a null object, not an
// error. Each result is freed before v is used again.
TEST(Object, DictFirstKeyWinsAndAbsentIsNull) {
  Object d, v;
  d.initDict();
  d.dictAdd(copyString("A"), v.initInt(1));
  d.dictAdd(copyString("A"), v.initInt(2));
  d.dictAdd(copyString("B"), v.initName("Z"));
  EXPECT_EQ(d.dictGetLength(), 3);
  EXPECT_EQ(d.dictLookup("A", &v)->getInt(), 1);
  v.free();
  EXPECT_TRUE(d.dictLookup("C", &v)->isNull());
  v.free();
  EXPECT_TRUE(d.dictLookupNF("C", &v)->isNull());
  v.free();
  EXPECT_STREQ(d.dictGetKey(2), "B");
  EXPECT_TRUE(d.dictGetVal(2, &v)->isName("Z"));
  v.free();
  EXPECT_EQ(d.dictGetValNF(1, &v)->getInt(), 2);
  v.free();
  d.free();
}

// Long dictionaries are looked up through an index: the first of repeated
// keys still wins, and entries added after the index was built are found.
TEST(Object, LongDictsFindEveryKeyAndKeepTheFirst) {
  Object d, v;
  d.initDict();
  for (int i = 0; i < 300; ++i) {
    d.dictAdd(copyString(("Im" + std::to_string(i)).c_str()), v.initInt(i));
    // Adds later, negative values for keys already present. Im5 gets 5 when i is 5, then -10 and
    // -11 when i is 10 and 11, and lookup must still give 5.
    d.dictAdd(copyString(("Im" + std::to_string(i / 2)).c_str()), v.initInt(-i));
    if (i % 7 == 0) {
      // Lookups while the dictionary grows, across index rebuilds.
      for (int k = 0; k <= i; k += 5) {
        EXPECT_EQ(d.dictLookup(("Im" + std::to_string(k)).c_str(), &v)->getInt(), k) << i;
        v.free();
      }
      // Im(i + 1) is added only in the next round, so it must be absent now, even though an index
      // may already have been built.
      EXPECT_TRUE(d.dictLookup(("Im" + std::to_string(i + 1)).c_str(), &v)->isNull()) << i;
      v.free();
    }
  }
  EXPECT_EQ(d.dictGetLength(), 600);
  for (int k = 0; k < 300; ++k) {
    EXPECT_EQ(d.dictLookup(("Im" + std::to_string(k)).c_str(), &v)->getInt(), k);
    v.free();
  }
  EXPECT_TRUE(d.dictLookup("Im300", &v)->isNull());
  v.free();
  EXPECT_TRUE(d.dictLookup("", &v)->isNull());
  v.free();
  d.free();
}

TEST(Object, DictTypeTestDoesNotResolve) {
  Object d, v;
  d.initDict();
  d.dictAdd(copyString("Type"), v.initRef(4, 0, nullptr));
  // The type entry is a reference, and the test answers no without trying to follow it.
  EXPECT_FALSE(d.isDict("Page"));
  d.free();
  d.initDict();
  d.dictAdd(copyString("Type"), v.initName("Page"));
  EXPECT_TRUE(d.isDict("Page"));
  EXPECT_FALSE(d.isDict("Pages"));
  EXPECT_TRUE(d.dictIs("Page"));
  // An object that is not a dictionary at all must also give false. The dictionary took over the
  // earlier name, so v can be overwritten.
  v.initInt(1);
  EXPECT_FALSE(v.isDict("Page"));
  d.free();
}

TEST(Object, FileOffsets) {
  // Numbers past 2^31 lex as reals; the integers' own range holds only
  // integers (a real there was written with a fraction).
  const struct {
    const char *text;
    bool ok;
    // Not used for refused inputs, where the 0 is just a filler.
    FileOffset want;
  } cases[] = {
      {"0", true, 0},
      {"2147483647", true, 2147483647LL},
      {"2147483648", true, 2147483648LL},
      {"5000000000", true, 5000000000LL},
      {"9007199254740991", true, maxFileOffset},
      {"-1", false, 0},
      {"-5000000000", false, 0},
      {"12.0", false, 0},
      {"5000000000.5", false, 0},
      {"9007199254740992", false, 0},
      {"(12)", false, 0},
      {"/Twelve", false, 0},
  };
  for (const auto &c : cases) {
    MemStream file(c.text);
    Lexer lexer(file.stream());
    Object obj;
    lexer.getObj(&obj);
    // The -99 shows that a refused number leaves the caller's variable untouched. The largest
    // accepted value is 2^53 - 1: from 2^53 on, a double no longer tells neighbouring integers
    // apart, as 2^53 + 1 reads as 2^53.
    FileOffset off = -99;
    EXPECT_EQ((bool)obj.getFileOffset(&off), c.ok) << c.text;
    EXPECT_EQ(off, c.ok ? c.want : -99) << c.text;
    obj.free();
  }
}

TEST(Object, FetchWithoutTableYieldsTheReference) {
  Object r, out;
  r.initRef(3, 0, nullptr);
  // With a null table there is nothing to look the object up in, so fetch hands back the reference
  // itself, number and generation included.
  r.fetch(&out);
  ASSERT_TRUE(out.isRef());
  EXPECT_EQ(out.getRefNum(), 3);
  EXPECT_EQ(out.getRefGen(), 0);
  EXPECT_EQ(out.getRef().num, 3);
  out.free();
  r.free();
}

TEST(Object, NumbersAndTypeNames) {
  Object o;
  // getNum gives integers and reals alike as a double. Neither holds memory, so o is filled again
  // without a free; the string below does need one.
  EXPECT_EQ(o.initInt(7)->getNum(), 7.0);
  EXPECT_TRUE(o.isNum());
  EXPECT_EQ(o.initReal(-2.5)->getNum(), -2.5);
  EXPECT_TRUE(o.isNum());
  o.initString(new GString("7"));
  EXPECT_FALSE(o.isNum());
  o.free();
  // objTypeNames is indexed by the ObjType value, so its order must follow the enum; each type is
  // paired with its name here to catch a change to only one of them.
  const struct {
    ObjType type;
    const char *name;
  } names[] = {{objBool, "boolean"},  {objInt, "integer"},     {objReal, "real"},
               {objString, "string"}, {objName, "name"},       {objNull, "null"},
               {objArray, "array"},   {objDict, "dictionary"}, {objStream, "stream"},
               {objRef, "ref"},       {objCmd, "cmd"},         {objError, "error"},
               {objEOF, "eof"},       {objNone, "none"}};
  for (auto &n : names)
    EXPECT_STREQ(objTypeNames[n.type], n.name);
  EXPECT_STREQ(o.initRef(1, 0, nullptr)->getTypeName(), "ref");
  EXPECT_STREQ(o.initBool(gTrue)->getTypeName(), "boolean");
  EXPECT_TRUE(o.getBool());
  EXPECT_STREQ(o.initError()->getTypeName(), "error");
  EXPECT_STREQ(o.initEOF()->getTypeName(), "eof");
  EXPECT_STREQ(o.initNull()->getTypeName(), "null");
}

TEST(Object, StreamObjectsShareTheStreamByCount) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  fputs("xy", f);
  Object dict, v, s, t;
  dict.initDict();
  dict.dictAdd(copyString("Type"), v.initName("XObject"));
  // The stream takes over the dictionary, which is why dict is not freed in this test.
  s.initStream(new FileStream(f, 0, -1, &dict));
  EXPECT_TRUE(s.isStream("XObject"));
  EXPECT_FALSE(s.isStream("Page"));
  EXPECT_TRUE(s.streamIs("XObject"));
  EXPECT_STREQ(s.getTypeName(), "stream");
  s.copy(&t);
  EXPECT_EQ(s.getStream(), t.getStream());
  s.free(); // the copy keeps the stream alive
  // Writing left the file at its end, so the stream is reset before the first read. Looking at a
  // byte does not consume it: the "x" is seen twice, and the line read after it holds only "y".
  t.streamReset();
  EXPECT_EQ(t.streamGetPos(), 0);
  EXPECT_EQ(t.streamLookChar(), 'x');
  EXPECT_EQ(t.streamGetChar(), 'x');
  char buf[8];
  EXPECT_STREQ(t.streamGetLine(buf, sizeof(buf)), "y");
  t.streamSetPos(0);
  EXPECT_EQ(t.streamGetChar(), 'x');
  ASSERT_NE(t.streamGetDict(), nullptr);
  EXPECT_TRUE(t.streamGetDict()->is("XObject"));
  t.free();
  // The test closes the file itself, and only after the last holder of the stream that reads it is
  // gone.
  fclose(f);
  v.initInt(3);
  EXPECT_FALSE(v.isStream("XObject"));
}
