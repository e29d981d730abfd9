/*
 * Builds fonts from short pieces of PDF dictionary text and checks what the finished font answers
 * about names, encodings, widths, CIDs, Unicode and external programs. Text goes through the real
 * lexer and parser, the resulting dictionary goes to the GfxFont constructor, and the test then
 * queries the font. Damage is reported while the font is being constructed, so an ErrorCapture has
 * to exist before the font whose messages it is to collect. Configuration reaches the constructor
 * through one file-level pointer, which a test sets before building its fonts and puts back
 * afterwards. Many tests are tables of dictionary fragments and expected answers, with the
 * fragment printed on failure.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "support/Error.h"
#include "font/FontEncoding.h"
#include "font/GfxFont.h"
#include "syntax/Lexer.h"
#include "syntax/Object.h"
#include "font/Params.h"
#include "syntax/Parser.h"
#include "stream/Stream.h"
#include "DocTestUtil.h"
#include "SyntaxTestUtil.h"
#include "TestUtil.h"

namespace {

// The object written as PDF text, parsed by the real parser.
void parseObj(const std::string &text, Object *obj) {
  // The stream reads from file, so the parser is deleted while file is still in scope. The parsed
  // object belongs to the caller, who has to free it.
  MemStream file(text);
  // ASSERT returns from this helper only. The caller carries on with whatever obj held before, so
  // it has to check the type itself.
  ASSERT_NE(file.getFile(), nullptr);
  Parser *parser = new Parser(new Lexer(file.stream()));
  parser->getObj(obj);
  delete parser;
}

// A font built from dictionary text with id 7 0 and tag F1.
// The configuration fonts built by FontFromText are given (null: none).
const Params *testParams = nullptr;

// Keeps the parsed dictionary and the font made from it together for one scope. The object stays
// alive for as long as the font does, so the font can go on looking things up in it.
class FontFromText {
public:
  explicit FontFromText(const std::string &text) {
    parseObj(text, &obj);
    EXPECT_TRUE(obj.isDict()) << text;
    Ref id = {7, 0};
    // Text that is not a dictionary fails the expectation above and leaves a null font. The arrow
    // operator does not check for that; get() lets a test assert on the pointer first.
    font = obj.isDict() ? new GfxFont("F1", id, obj.getDict(), testParams) : nullptr;
  }
  ~FontFromText() {
    // The font goes before the object its dictionary came from, the reverse of the order in which
    // they were made.
    delete font;
    obj.free();
  }
  GfxFont *operator->() { return font; }
  GfxFont *get() { return font; }

private:
  Object obj;
  GfxFont *font;
};

// Constructing a std::string from a null pointer is undefined, so a missing glyph name is turned
// into text that a table row can spell out and compare.
std::string nameOrNull(const char *s) { return s ? s : "(null)"; }

// AFM widths by font and glyph name, read from the shared reference data.
std::map<std::string, std::map<std::string, int>> readAfmWidths() {
  // An entry for a font is created only when its first metrics line is stored. A file that is
  // absent or has no such lines therefore leaves no entry, and the caller can tell complete data
  // by a map size of 14.
  std::map<std::string, std::map<std::string, int>> out;
  const char *fonts[] = {
      "Courier",     "Courier-Bold",   "Courier-BoldOblique",   "Courier-Oblique",
      "Helvetica",   "Helvetica-Bold", "Helvetica-BoldOblique", "Helvetica-Oblique",
      "Symbol",      "Times-Bold",     "Times-BoldItalic",      "Times-Italic",
      "Times-Roman", "ZapfDingbats"};
  for (const char *font : fonts) {
    std::ifstream in(std::string(QUARLOW_SHARED_DIR) + "/data/afm/" + font + ".afm");
    std::string line;
    while (std::getline(in, line)) {
      // Character metrics lines look like "C 32 ; WX 278 ; N space ; B ...". The blank after C is
      // part of the test, so header lines such as "Comment" or "CapHeight" are passed over.
      if (line.compare(0, 2, "C ") != 0) continue;
      std::string name;
      int wx = -1;
      std::istringstream ss(line);
      std::string w;
      // Splitting at blanks makes WX and N tokens of their own, each followed by its value.
      // Semicolons and the bounding box numbers match neither key and are dropped. A line without
      // WX would keep the width -1.
      while (ss >> w) {
        if (w == "WX")
          ss >> wx;
        else if (w == "N")
          ss >> name;
      }
      out[font][name] = wx;
    }
  }
  return out;
}

} // namespace

TEST(GfxFont, HelveticaWidthsByName) {
  FontFromText f("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  EXPECT_STREQ(f->getName()->getCString(), "Helvetica");
  EXPECT_EQ(f->getType(), fontType1);
  EXPECT_FALSE(f->is16Bit());
  // Widths come back as fractions of the font size: the metrics value 278 reads as 0.278. The cast
  // selects the overload for one character code, since getWidth also takes a whole GString, as
  // used below.
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)' '), 0.278);
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)'A'), 0.667);
  EXPECT_STREQ(f->getCharName(39), "quoteright"); // the built-in (standard) encoding
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)128), 0);  // no name, no width
  GString s("A A");
  EXPECT_DOUBLE_EQ(f->getWidth(&s), 0.667 + 0.278 + 0.667);
  GString empty("");
  EXPECT_DOUBLE_EQ(f->getWidth(&empty), 0);
  EXPECT_STREQ(f->getTag()->getCString(), "F1");
  EXPECT_TRUE(f->matches("F1"));
  // The tag has to be equal as a whole; a mere prefix of F1 is no match.
  EXPECT_FALSE(f->matches("F"));
  EXPECT_EQ(f->getID().num, 7);
  Ref emb;
  EXPECT_FALSE(f->getEmbeddedFontID(&emb));
  EXPECT_EQ(f->getEmbeddedFontName(), nullptr);
  EXPECT_EQ(f->getExtFontFile(), nullptr);
  EXPECT_TRUE(f->isSerif()); // no descriptor: flags 2
}

TEST(GfxFont, BuiltinWidthsMatchTheMetricsForEveryGlyph) {
  auto afm = readAfmWidths();
  // Without the reference files the loops below would compare nothing, so the test is skipped
  // instead of failing on the final count.
  if (afm.size() != 14) GTEST_SKIP() << "shared reference data not present";
  // Differences put each glyph at code 65 in turn; the font then reports the
  // AFM width (Courier's 32 glyphs without a table slot excepted).
  int checked = 0;
  for (auto &font : afm) {
    for (auto &g : font.second) {
      // Built-in width tables are indexed by a glyph's slot in one encoding per font family, so
      // the lookup has to use the encoding that belongs to the font: Symbol and ZapfDingbats have
      // their own, the other twelve share the standard one.
      FontEncoding *enc = font.first == "Symbol"         ? &symbolEncoding
                          : font.first == "ZapfDingbats" ? &zapfDingbatsEncoding
                                                         : &standardEncoding;
      // A negative code means the glyph has no slot and so no width to compare. That is accepted
      // for the Courier family alone; in another font it fails the test.
      if (enc->getCharCode(g.first.c_str()) < 0) {
        EXPECT_EQ(font.first.compare(0, 7, "Courier"), 0) << font.first << " " << g.first;
        continue;
      }
      FontFromText f("<< /Subtype /Type1 /BaseFont /" + font.first +
                     " /Encoding << /Differences [65 /" + g.first + "] >> >>");
      EXPECT_DOUBLE_EQ(f->getWidth((Guchar)65), g.second * 0.001) << font.first << " " << g.first;
      ++checked;
    }
  }
  // Guards against glyphs being skipped unnoticed. The twelve text fonts give 228 comparisons
  // each, Symbol 189 and ZapfDingbats 202, which makes 3127.
  EXPECT_EQ(checked, 12 * 228 + 189 + 202);
}

TEST(GfxFont, BuiltinFontIgnoresWidthsArray) {
  std::string zeros;
  // Codes 32 to 255 are 224 entries, so the array has a zero for every code in its range. If it
  // were used, both widths below would be 0.
  for (int i = 0; i < 224; ++i)
    zeros += " 0";
  FontFromText f("<< /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 255"
                 " /Widths [" +
                 zeros + "] >>");
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)' '), 0.278);
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)'A'), 0.667);
}

TEST(GfxFont, WidthsArrayWithMissingWidth) {
  // The range promises three codes but the array holds two. Code 33 is at index 33 - 32 = 1 and
  // gets 333 / 1000; code 34 is inside the range yet has no entry, so it gets MissingWidth just
  // like codes outside the range.
  FontFromText f("<< /Subtype /Type1 /BaseFont /MyFont /FirstChar 32 /LastChar 34"
                 " /Widths [250 333] /FontDescriptor << /MissingWidth 100 >> >>");
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)32), 0.25);
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)33), 0.333);
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)34), 0.1); // past the array's end
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)31), 0.1);
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)35), 0.1);

  // These fonts have no descriptor, so a code without a stored width gives 0. The entry at index i
  // belongs to code FirstChar + i: with FirstChar -2, code 0 takes index 2, the value 3. An entry
  // that is not a number still uses up its index. The rows with extreme limits check that this
  // arithmetic copes with the ends of the int range, where code 0 lies far beyond the three
  // entries.
  const struct {
    const char *entries;
    int code;
    double width;
  } cases[] = {
      {"/Widths [500 /x 7.5]", 1, 0},                   // not a number
      {"/Widths [500 /x 7.5]", 2, 0.0075},              // reals count
      {"/FirstChar -2 /Widths [1 2 3 4]", 0, 0.003},    // codes below 0 not stored
      {"/FirstChar -2 /Widths [1 2 3 4]", 1, 0.004},    //
      {"/FirstChar 254 /Widths [1 2 3 4]", 255, 0.002}, // codes above 255 not stored
      {"/FirstChar 10 /LastChar 5 /Widths [1 2]", 10, 0},
      {"/Widths [1 2 3]", 2, 0.003}, // FirstChar defaults to 0
      {"/FirstChar -2147483648 /LastChar 2147483647 /Widths [1 2 3]", 0, 0},
      {"/FirstChar 2147483647 /LastChar -2147483648 /Widths [1 2 3]", 0, 0},
      {"/FirstChar /x /LastChar 1.5 /Widths [1 2 3]", 2, 0.003}, // non-integers: defaults
  };
  for (auto &c : cases) {
    FontFromText g(std::string("<< /Subtype /TrueType /BaseFont /Other ") + c.entries + " >>");
    EXPECT_DOUBLE_EQ(g->getWidth((Guchar)c.code), c.width) << c.entries << " code " << c.code;
  }
}

TEST(GfxFont, DefaultWidthTablesChosenByFlags) {
  // Flags are a sum of bits: 1 fixed pitch, 2 serif, 64 italic, 262144 bold. For example 262209 =
  // 262144 + 64 + 1 selects bold oblique Courier. Fixed pitch outranks serif, so 3 still gives
  // Courier. Flags that are absent or not an integer count as 2, whereas an explicit 0 means sans
  // serif and gives Helvetica.
  const struct {
    const char *flags; // descriptor entry, or empty for no descriptor
    const Gushort *table;
  } cases[] = {
      {"", timesRomanWidths},
      {"/FontDescriptor << >>", timesRomanWidths},
      {"/FontDescriptor << /Flags 0 >>", helveticaWidths},
      {"/FontDescriptor << /Flags 32 >>", helveticaWidths},
      {"/FontDescriptor << /Flags 1 >>", courierWidths},
      {"/FontDescriptor << /Flags 3 >>", courierWidths},
      {"/FontDescriptor << /Flags 65 >>", courierObliqueWidths},
      {"/FontDescriptor << /Flags 262145 >>", courierBoldWidths},
      {"/FontDescriptor << /Flags 262209 >>", courierBoldObliqueWidths},
      {"/FontDescriptor << /Flags 64 >>", helveticaObliqueWidths},
      {"/FontDescriptor << /Flags 262144 >>", helveticaBoldWidths},
      {"/FontDescriptor << /Flags 262208 >>", helveticaBoldObliqueWidths},
      {"/FontDescriptor << /Flags 2 >>", timesRomanWidths},
      {"/FontDescriptor << /Flags 66 >>", timesItalicWidths},
      {"/FontDescriptor << /Flags 262146 >>", timesBoldWidths},
      {"/FontDescriptor << /Flags 262210 >>", timesBoldItalicWidths},
      {"/FontDescriptor << /Flags 1.0 >>", timesRomanWidths}, // not an integer
  };
  for (auto &c : cases) {
    FontFromText f(std::string("<< /Subtype /Type1 /BaseFont /NotBuiltin ") + c.flags +
                   " /Encoding /WinAnsiEncoding >>");
    // The tables are ordered by standard encoding slot, not by the font's own code. Each code is
    // therefore turned into its WinAnsi glyph name first, and the name into a slot.
    for (int code : {97, 87, 105, 0xe9 /* eacute: a slot past 255 */}) {
      int pos = standardEncoding.getCharCode(f->getCharName(code));
      // Stops the test before a negative slot is used as an index into the table.
      ASSERT_GE(pos, 0);
      EXPECT_DOUBLE_EQ(f->getWidth((Guchar)code), c.table[pos] * 0.001) << c.flags << " " << code;
    }
  }
  // 262150 = 262144 + 4 + 2, so bold, symbolic and serif are set while italic and fixed pitch are
  // not. The dictionary has no BaseFont, hence the null name at the end.
  FontFromText b("<< /Subtype /Type1 /FontDescriptor << /Flags 262150 >> >>");
  EXPECT_TRUE(b->isBold());
  EXPECT_TRUE(b->isSerif());
  EXPECT_TRUE(b->isSymbolic());
  EXPECT_FALSE(b->isItalic());
  EXPECT_FALSE(b->isFixedWidth());
  EXPECT_EQ(b->getName(), nullptr);
}

TEST(GfxFont, KindFromSubtype) {
  // "Type1C" names a compact program's stream, not a font dictionary: there
  // it is an unknown kind.
  const struct {
    // The whole entry is given, key included, so a row can also have a value of the wrong type,
    // such as a string where a name belongs, or leave Subtype out.
    const char *subtype;
    GfxFontType type;
  } cases[] = {
      {"/Subtype /Type1", fontType1},        {"/Subtype /Type3", fontType3},
      {"/Subtype /TrueType", fontTrueType},  {"/Subtype /Type0", fontType0},
      {"/Subtype /Type1C", fontUnknownType}, {"/Subtype /MMType1", fontUnknownType},
      {"/Subtype (Type1)", fontUnknownType}, {"", fontUnknownType},
  };
  for (auto &c : cases) {
    // Some kinds report missing parts here, for instance a Type 0 font without Encoding or
    // DescendantFonts. Those messages are collected but not compared, since this test is about the
    // kind alone.
    ErrorCapture errs;
    FontFromText f(std::string("<< ") + c.subtype + " /BaseFont /Foo >>");
    EXPECT_EQ(f->getType(), c.type) << c.subtype;
  }
}

TEST(GfxFont, TrueTypeRenaming) {
  // The style is taken from what follows a comma. A hyphenated suffix such as -BoldMT, or an
  // unrecognised style such as Black, leaves the plain face. Families that are not in the
  // renaming, and fonts that are not TrueType, keep their name unchanged.
  const struct {
    const char *base, *subtype, *name;
  } cases[] = {
      {"ArialMT", "TrueType", "Helvetica"},
      {"Arial", "TrueType", "Helvetica"},
      {"Arial,Bold", "TrueType", "Helvetica-Bold"},
      {"Arial,Italic", "TrueType", "Helvetica-Oblique"},
      {"Arial,BoldItalic", "TrueType", "Helvetica-BoldOblique"},
      {"Arial,Black", "TrueType", "Helvetica"},
      {"Arial-BoldMT", "TrueType", "Helvetica"},
      {"TimesNewRoman", "TrueType", "Times-Roman"},
      {"TimesNewRoman,BoldItalic", "TrueType", "Times-BoldItalic"},
      {"TimesNewRomanPS-BoldMT", "TrueType", "Times-Roman"},
      {"CourierNew", "TrueType", "Courier"},
      {"CourierNew,Italic", "TrueType", "Courier-Oblique"},
      {"Verdana,Bold", "TrueType", "Verdana,Bold"},
      {"Arial,Bold", "Type1", "Arial,Bold"},
  };
  for (auto &c : cases) {
    FontFromText f(std::string("<< /Subtype /") + c.subtype + " /BaseFont /" + c.base + " >>");
    EXPECT_STREQ(f->getName()->getCString(), c.name) << c.base;
  }

  // The built-in search used the name before renaming: Arial,Bold gets the
  // flag-chosen default table (Times-Roman with the default flags), not
  // Helvetica-Bold, and the TrueType default encoding.
  FontFromText f("<< /Subtype /TrueType /BaseFont /Arial,Bold >>");
  // 0.444 is the width of a in Times-Roman; Helvetica-Bold would give 0.556, as the last font of
  // this test does.
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)'a'), 0.444);
  EXPECT_STREQ(f->getCharName(210), "quotedblleft");
  // A TrueType font named exactly like a built-in one gets its metrics.
  FontFromText h("<< /Subtype /TrueType /BaseFont /Helvetica-Bold >>");
  EXPECT_DOUBLE_EQ(h->getWidth((Guchar)'a'), 0.556);
  // Standard encoding has quoteright at 39 where MacRoman has quotesingle, so this shows that the
  // built-in font's own encoding replaced the TrueType default.
  EXPECT_STREQ(h->getCharName(39), "quoteright");
}

TEST(GfxFont, EncodingChoice) {
  // The codes are picked because the encodings disagree on them. Code 39 is quoteright in the
  // standard encoding and quotesingle in WinAnsi; code 210 is quotedblleft in MacRoman and
  // unassigned in the standard one. An encoding named in the dictionary outranks a built-in font's
  // own, which is why Symbol with WinAnsi gives a instead of alpha. An unsupported or malformed
  // Encoding falls back to the default for the kind of font.
  const struct {
    const char *dict;
    int code;
    const char *name;
  } cases[] = {
      {"/Subtype /TrueType /BaseFont /Foo", 210, "quotedblleft"}, // MacRoman
      {"/Subtype /TrueType", 202, "space"},                       //
      {"/Subtype /Type1 /BaseFont /Foo", 39, "quoteright"},       // standard
      {"/Subtype /Type1 /BaseFont /Foo", 210, "(null)"},          //
      {"/BaseFont /Foo", 39, "quoteright"},                       // no Subtype
      {"/Subtype /Type1 /BaseFont /Symbol", 97, "alpha"},         // built-in
      {"/Subtype /Type1 /BaseFont /ZapfDingbats", 33, "a1"},      //
      {"/Subtype /Type1 /BaseFont /Symbol /Encoding /WinAnsiEncoding", 97, "a"},
      {"/Subtype /Type1 /Encoding /MacRomanEncoding", 210, "quotedblleft"},
      {"/Subtype /Type1 /Encoding /StandardEncoding", 39, "quoteright"},
      {"/Subtype /TrueType /Encoding /StandardEncoding", 39, "quoteright"},
      {"/Subtype /TrueType /Encoding /MacExpertEncoding", 210, "quotedblleft"},
      {"/Subtype /Type1 /Encoding << /BaseEncoding /WinAnsiEncoding >>", 39, "quotesingle"},
      {"/Subtype /Type1 /Encoding << /BaseEncoding /Bogus >>", 39, "quoteright"},
      {"/Subtype /Type1 /Encoding 5", 39, "quoteright"},
  };
  for (auto &c : cases) {
    FontFromText f(std::string("<< ") + c.dict + " >>");
    EXPECT_EQ(nameOrNull(f->getCharName(c.code)), c.name) << c.dict;
  }
  FontFromText w("<< /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // A name can sit at several codes, and the reverse lookup answers with the highest. WinAnsi has
  // space at 32 and 160 and hyphen at 45 and 173; bullet also fills unused codes, the last of them
  // 157.
  EXPECT_EQ(w->getCharCode("space"), 160);
  EXPECT_EQ(w->getCharCode("hyphen"), 173);
  EXPECT_EQ(w->getCharCode("bullet"), 157);
  EXPECT_EQ(w->getCharCode("Euro"), 128);
  EXPECT_EQ(w->getCharCode("nosuch"), -1);
  // Widths follow the names: code 39 is quotesingle in Helvetica.
  EXPECT_DOUBLE_EQ(w->getWidth((Guchar)39),
                   helveticaWidths[standardEncoding.getCharCode("quotesingle")] * 0.001);
  EXPECT_DOUBLE_EQ(w->getWidth((Guchar)160), 0.278);
}

TEST(GfxFont, Differences) {
  ErrorCapture errs;
  // A number sets the current code, and each name takes that code and moves it on by one. So y
  // would land on 256 and z on 300, both dropped. After -1, m is dropped too, but the code still
  // advances to 0, where n replaces the earlier space. Elements of a wrong type are reported and
  // do not advance the code, which puts q at 1 and r at 2.
  FontFromText f("<< /Subtype /Type1 /BaseFont /Helvetica /Encoding << /BaseEncoding "
                 "/WinAnsiEncoding /Differences [65 /a /b 0 /space 255 /x /y 300 /z -1 /m "
                 "/n (str) 1.5 /q [1] /r] >> >>");
  const struct {
    int code;
    const char *name;
  } cases[] = {{65, "a"}, {66, "b"}, {67, "C"},           {255, "x"},   {0, "n"},
               {1, "q"},  {2, "r"},  {39, "quotesingle"}, {3, "(null)"}};
  for (auto &c : cases)
    EXPECT_EQ(nameOrNull(f->getCharName(c.code)), c.name) << c.code;
  // Code 65 was the only place for A, and Differences gave it to a.
  EXPECT_EQ(f->getCharCode("A"), -1);
  EXPECT_EQ(f->getCharCode("a"), 97); // the highest code of the name
  EXPECT_EQ(f->getCharCode("space"), 160);
  // The widths follow the new names.
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)65), f->getWidth((Guchar)97));
  // Code 0 ended up as n, so it has to be as wide as code 110, the regular n.
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)0), f->getWidth((Guchar)110));
  std::vector<std::string> expected = {"Wrong type in font encoding resource differences (string)",
                                       "Wrong type in font encoding resource differences (real)",
                                       "Wrong type in font encoding resource differences (array)"};
  // One message for each bad element, in array order. The out-of-range codes 256, 300 and -1 are
  // dropped without a report.
  EXPECT_EQ(errs.messages(), expected);

  // Differences on a font without a base encoding start from the default.
  FontFromText g("<< /Subtype /TrueType /Encoding << /Differences [210 /A] >> >>");
  EXPECT_STREQ(g->getCharName(210), "A");
  EXPECT_STREQ(g->getCharName(211), "quotedblright");
  // A Differences entry that is not an array is ignored.
  FontFromText h("<< /Subtype /Type1 /Encoding << /Differences 65 >> >>");
  EXPECT_STREQ(h->getCharName(65), "A");
  // A long run of names past 255 stays out of range.
  FontFromText k("<< /Subtype /Type1 /Encoding << /Differences [2147483647 /a /b /c] >> >>");
  // The first name already sits at the largest int, so counting on for the next two must not wrap
  // round into the valid codes. The default names have to be untouched.
  EXPECT_STREQ(k->getCharName(97), "a");
}

TEST(GfxFont, Type3WidthsAndCharProcs) {
  // A Type 3 width is the array value times the first element of FontMatrix: 500 * 0.001 = 0.5
  // here, and 500 * 0.01 = 5 for the next font.
  FontFromText f("<< /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FirstChar 65"
                 " /LastChar 65 /Widths [500] /CharProcs << /A 42 >> >>");
  EXPECT_EQ(f->getType(), fontType3);
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)65), 0.5);
  Object proc;
  // The procedure is found through the glyph name: code 65 is A, and A is the key in CharProcs.
  // The value is handed over as it stands, which is why a plain integer serves to identify it. The
  // caller frees the object it passed in.
  EXPECT_TRUE(f->getCharProc(65, &proc)->isInt());
  EXPECT_EQ(proc.getInt(), 42);
  proc.free();
  EXPECT_TRUE(f->getCharProc(66, &proc)->isNull()); // B has no procedure
  EXPECT_TRUE(f->getCharProc(0, &proc)->isNull());  // no name
  proc.free();

  FontFromText g("<< /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 65"
                 " /LastChar 65 /Widths [500] /CharProcs << >> >>");
  EXPECT_DOUBLE_EQ(g->getWidth((Guchar)65), 5);

  ErrorCapture errs;
  // Two kinds of damage in one font: CharProcs is not a dictionary, which is reported, and
  // FontMatrix has only four elements, which is not. The two missing elements keep their defaults
  // of 0.
  FontFromText h("<< /Subtype /Type3 /CharProcs 5 /FontMatrix [0.01 0 0 0.01] >>");
  EXPECT_EQ(errs.messages(),
            std::vector<std::string>{"Missing or invalid CharProcs dictionary in Type 3 font"});
  EXPECT_TRUE(h->getCharProc(65, &proc)->isNull());
  proc.free();
  double *m = h->getFontMatrix();
  const double expected[6] = {0.01, 0, 0, 0.01, 0, 0};
  for (int i = 0; i < 6; ++i)
    EXPECT_DOUBLE_EQ(m[i], expected[i]) << i;

  // Non-numbers keep the default entry; extra elements are ignored.
  FontFromText k("<< /Subtype /Type1 /FontMatrix [2 /x 3.5 (s) 5 6 7] >>");
  // The defaults are the identity matrix 1 0 0 1 0 0. Index 1 therefore stays 0 and index 3 stays
  // 1, while the numbers around them keep their own positions and the seventh element is not used.
  const double expected2[6] = {2, 0, 3.5, 1, 5, 6};
  for (int i = 0; i < 6; ++i)
    EXPECT_DOUBLE_EQ(k->getFontMatrix()[i], expected2[i]) << i;
  // Only Type 3 widths are scaled by the matrix.
  FontFromText t("<< /Subtype /TrueType /FontMatrix [0.01 0 0 0.01 0 0] /Widths [500] >>");
  // With the matrix applied this would be 5, as for the Type 3 font above; other kinds divide by
  // 1000 whatever the matrix says.
  EXPECT_DOUBLE_EQ(t->getWidth((Guchar)0), 0.5);
}

TEST(GfxFont, Type0Reports) {
  // Every Type 0 font is a 16-bit font; damage is reported and the rest of
  // the font (the first descendant, default widths) still used.
  const struct {
    // Each row varies the descendant and its CIDSystemInfo. A registry and ordering given as
    // strings but not recognised yield font16Other and name the pair in the report; where the pair
    // cannot be read, the set stays at font16AdobeIdentity. Adobe-Identity is reported only when
    // there is no ToUnicode to supply characters. Extra descendants are reported and the first is
    // still used.
    const char *dict;
    std::vector<std::string> messages;
    GfxFontCharSet16 charSet;
  } cases[] = {
      {"/DescendantFonts [<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> >>]",
       {},
       font16AdobeJapan12},
      {"/DescendantFonts [<< /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) >> >>]",
       {},
       font16AdobeGB12},
      {"/DescendantFonts [<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Korea1) >> >>]",
       {},
       font16AdobeKorea1},
      {"/DescendantFonts [<< /CIDSystemInfo << /Registry (Foo) /Ordering (Japan1) >> >>]",
       {"Uknown Type 0 character set: Foo-Japan1"},
       font16Other},
      {"/DescendantFonts [<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>]",
       {"Uknown Type 0 character set: Adobe-Identity"},
       font16AdobeIdentity},
      {"/DescendantFonts [<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>]"
       " /ToUnicode /Identity-H",
       {},
       font16AdobeIdentity},
      {"/DescendantFonts [<< /CIDSystemInfo << /Registry /Adobe /Ordering (Japan1) >> >>]",
       {"Unknown Type 0 character set"},
       font16AdobeIdentity},
      {"/DescendantFonts [<< /CIDSystemInfo << /Registry (Adobe) >> >>]",
       {"Unknown Type 0 character set"},
       font16AdobeIdentity},
      {"/DescendantFonts [<< >>]",
       {"Bad CIDSystemInfo in Type 0 font descendant"},
       font16AdobeIdentity},
      {"/DescendantFonts [5]", {"Bad descendant font of Type 0 font"}, font16AdobeIdentity},
      {"/DescendantFonts [<< /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) >> >> << >>]",
       {"Bad DescendantFonts entry for Type 0 font"},
       font16AdobeGB12},
      {"/DescendantFonts []", {"Bad DescendantFonts entry for Type 0 font"}, font16AdobeIdentity},
      {"/DescendantFonts << >>",
       {"Bad DescendantFonts entry for Type 0 font"},
       font16AdobeIdentity},
      {"", {"Bad DescendantFonts entry for Type 0 font"}, font16AdobeIdentity},
  };
  for (auto &c : cases) {
    ErrorCapture errs;
    // The encoding is a valid one in every row, so the messages compared below come from the
    // descendant or its character set alone.
    FontFromText f(std::string("<< /Type /Font /Subtype /Type0 /BaseFont /Foo /Encoding "
                               "/Identity-H ") +
                   c.dict + " >>");
    EXPECT_EQ(errs.messages(), c.messages) << c.dict;
    EXPECT_EQ(f->getType(), fontType0);
    EXPECT_TRUE(f->is16Bit());
    EXPECT_EQ(f->getCharSet16(), c.charSet) << c.dict;
    EXPECT_EQ(f->getWMode16(), 0);
    // CID 1234 has no width in any row, so it gets the default of 1000 units, which is 1.0.
    EXPECT_DOUBLE_EQ(f->getWidth16(1234), 1.0);
    // The names by single byte belong to 8-bit fonts. A Type 0 font has to leave the whole table
    // null, however damaged it is.
    for (int code = 0; code < 256; ++code)
      EXPECT_EQ(f->getCharName(code), nullptr);
  }
}

TEST(GfxFont, Type0EncodingReports) {
  const struct {
    // A usable map whose name ends in V sets vertical writing, mode 1. An unknown, malformed or
    // missing encoding is reported and falls back to horizontal.
    const char *encoding;
    std::vector<std::string> messages;
    int wMode;
  } cases[] = {
      {"/Identity-V", {}, 1},
      {"/UniJIS-UCS2-V", {}, 1},
      {"/90ms-RKSJ-H", {}, 0},
      {"/NoSuchMap-H", {"Unknown CMap 'NoSuchMap-H' for Type 0 font"}, 0},
      {"5", {"Bad Encoding for Type 0 font (integer)"}, 0},
      {"", {"Missing Encoding for Type 0 font"}, 0},
  };
  for (auto &c : cases) {
    ErrorCapture errs;
    // The empty row leaves the key out altogether, which has its own message, distinct from that
    // for a value of the wrong type.
    std::string enc = *c.encoding ? std::string("/Encoding ") + c.encoding : "";
    FontFromText f("<< /Subtype /Type0 " + enc +
                   " /DescendantFonts [<< /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1)"
                   " >> >>] >>");
    EXPECT_EQ(errs.messages(), c.messages) << c.encoding;
    EXPECT_EQ(f->getWMode16(), c.wMode) << c.encoding;
    // Without a usable CMap, codes are two bytes and their own CIDs.
    Guint code;
    int n;
    // The bytes 12 34 hex are read high byte first, giving 0x1234, and n tells how many bytes were
    // used. Only the rows with a report check this, because a map that was found decides lengths
    // and CIDs by its own rules.
    int cid = f->getCID16((const Guchar *)"\x12\x34", 2, &code, &n);
    if (c.messages.size() > 0) {
      EXPECT_EQ(cid, 0x1234);
      EXPECT_EQ(n, 2);
    }
  }
}

TEST(GfxFont, CIDWidths) {
  // W mixes two forms: a first CID with an array of consecutive widths, and a first and last CID
  // with one shared width. So 1 [100 200 300] covers 1 to 3, and 10 20 400 covers 10 to 20
  // inclusive. A reversed range such as 20 10 is reported and skipped, and reading resumes with
  // the next group. In the row starting at 65535, the second width would belong to CID 65536 and
  // is not kept. A row with several bad groups still gives a single message.
  const struct {
    const char *entries;
    std::vector<std::pair<int, double>> widths; // CID, width
    std::vector<std::string> messages;
  } cases[] = {
      {"", {{0, 1.0}, {65535, 1.0}}, {}},
      {"/DW 500", {{0, 0.5}, {7, 0.5}}, {}},
      {"/W [1 [100 200 300] 10 20 400]",
       {{0, 1.0},
        {1, 0.1},
        {2, 0.2},
        {3, 0.3},
        {4, 1.0},
        {9, 1.0},
        {10, 0.4},
        {20, 0.4},
        {21, 1.0}},
       {}},
      {"/DW 250 /W [20 10 400 5 [600]]",
       {{5, 0.6}, {10, 0.25}, {4, 0.25}},
       {"Bad W array in CID font"}},
      {"/W [65535 [100 200] -1 [300] 70000 70001 5]", {{65535, 0.1}}, {"Bad W array in CID font"}},
      {"/W [1 (x) 3]", {{1, 1.0}}, {"Bad W array in CID font"}},
      {"/W [1 [100] 2]", {{1, 0.1}, {2, 1.0}}, {"Bad W array in CID font"}},
  };
  for (auto &c : cases) {
    ErrorCapture errs;
    FontFromText f(std::string("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< "
                               "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) >> ") +
                   c.entries + " >>] >>");
    EXPECT_EQ(errs.messages(), c.messages) << c.entries;
    for (auto &w : c.widths)
      EXPECT_DOUBLE_EQ(f->getWidth16(w.first), w.second) << c.entries << " CID " << w.first;
  }
}

TEST(GfxFont, CIDVerticalMetrics) {
  ErrorCapture errs;
  // W2 lists three numbers per CID: the vertical advance, then the x and y of the origin. The
  // group 5 [-500 300 800] is for one CID, and 10 12 -900 400 850 applies one triple to CIDs 10 to
  // 12. CID 1 is in neither and shows the defaults.
  FontFromText f("<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [<< "
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> /W [5 [600]]"
                 " /W2 [5 [-500 300 800] 10 12 -900 400 850] >>] >>");
  EXPECT_TRUE(errs.messages().empty());
  EXPECT_EQ(f->getWMode16(), 1);
  // Defaults: DW2 [880 -1000], origin at half the width.
  EXPECT_DOUBLE_EQ(f->getHeight16(1), -1.0);
  EXPECT_DOUBLE_EQ(f->getOriginY16(1), 0.88);
  EXPECT_DOUBLE_EQ(f->getOriginX16(1), 0.5);
  // 0.3 is the x given in W2, and it is also half of the width 600 that W sets for this CID.
  EXPECT_DOUBLE_EQ(f->getOriginX16(5), 0.3);
  EXPECT_DOUBLE_EQ(f->getHeight16(5), -0.5);
  EXPECT_DOUBLE_EQ(f->getOriginY16(5), 0.8);
  EXPECT_DOUBLE_EQ(f->getHeight16(11), -0.9);
  EXPECT_DOUBLE_EQ(f->getOriginY16(12), 0.85);
  // The range ends at 12 inclusive, so 13 is back at the default advance.
  EXPECT_DOUBLE_EQ(f->getHeight16(13), -1.0);

  // DW2 gives the origin's y first and the vertical advance second, the other way round from the
  // start of a W2 triple.
  FontFromText g("<< /Subtype /Type0 /Encoding /Identity-V /DescendantFonts [<< "
                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) >> /DW2 [900 -800] >>]"
                 " >>");
  EXPECT_DOUBLE_EQ(g->getHeight16(1), -0.8);
  EXPECT_DOUBLE_EQ(g->getOriginY16(1), 0.9);
}

TEST(GfxFont, WidthArrayBound) {
  // One entry past the limit: the rest are dropped with one message.
  std::string w = "/W [";
  // The bound is inclusive, so CIDs 0 to maxWidthExceps are written, one more than can be stored.
  // Every entry is a separate group, so none of them can be merged with its neighbour.
  for (int i = 0; i <= GfxFont::maxWidthExceps; ++i)
    w += std::to_string(i) + " [500] ";
  w += "]";
  ErrorCapture errs;
  FontFromText f("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< /CIDSystemInfo "
                 "<< /Registry (Adobe) /Ordering (GB1) >> " +
                 w + " >>] >>");
  EXPECT_EQ(errs.messages(), std::vector<std::string>{"Too many entries in W array of CID font"});
  // The last entry within the limit is still in effect. Without it, the default width would make
  // this 1.0.
  EXPECT_DOUBLE_EQ(f->getWidth16(GfxFont::maxWidthExceps - 1), 0.5);
}

TEST(GfxFont, CIDCharacters) {
  // CIDs of the Adobe collections through their CID -> Unicode tables.
  const struct {
    // CID 34 is the letter A in each of the listed Adobe collections that has a table. CID 0 has
    // no character, and Identity and Manga1 have no table to go through, so these give an empty
    // result instead of a guess.
    const char *ordering;
    int cid;
    std::vector<Guint> chars;
  } cases[] = {
      {"Japan1", 34, {'A'}}, {"Japan1", 843, {0x3042}}, {"GB1", 34, {'A'}},
      {"CNS1", 34, {'A'}},   {"Korea1", 34, {'A'}},     {"KR", 34, {'A'}},
      {"Japan1", 0, {}},     {"Identity", 34, {}},      {"Manga1", 34, {}},
  };
  for (auto &c : cases) {
    ErrorCapture errs;
    FontFromText f(std::string("<< /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [<< "
                               "/CIDSystemInfo << /Registry (Adobe) /Ordering (") +
                   c.ordering + ") >> >>] >>");
    Unicode u[8];
    int n = f->getUnicode(c.cid, u, 8);
    // getUnicode returns how many characters it stored, so the vector compares the count as well
    // as the values. The array size passed in is the limit on what may be written.
    EXPECT_EQ(std::vector<Guint>(u, u + n), c.chars) << c.ordering << " " << c.cid;
  }
}

//------------------------------------------------------------------------
// External font files
//------------------------------------------------------------------------

namespace {

// Gives the fonts of the test a configuration whose font path is the given
// directories.
class FontPathSetting {
public:
  explicit FontPathSetting(const std::vector<std::string> &dirs) : saved(testParams) {
    for (auto &d : dirs)
      params.addFontDir(d.c_str());
    // The pointer leads to a member of this object, so the setting has to stay where it was
    // created until its destructor runs. Fonts declared after it in the same scope are destroyed
    // before it.
    testParams = &params;
  }
  // Puts back what was there before, not null, so settings can be nested.
  ~FontPathSetting() { testParams = saved; }

private:
  const Params *saved;
  Params params;
};

// Codes 65 and 66 are swapped against the usual order, so a test can tell this encoding from the
// standard one by a single name. The for loop fills every slot with .notdef first, and 68 and up
// stay that way. The text stops at eexec, because name and encoding are both found in the clear
// part of a Type 1 program.
const char *type1Program = "%!PS-AdobeFont-1.0: Ext-Font 001.000\n"
                           "/FontName /Ext-Font def\n"
                           "/Encoding 256 array\n"
                           "0 1 255 {1 index exch /.notdef put} for\n"
                           "dup 65 /B put\n"
                           "dup 66 /A put\n"
                           "dup 67 /space put\n"
                           "readonly def\n"
                           "currentdict end\ncurrentfile eexec\n";

// One PFB segment is the byte 80 hex, a type (1 for text, 2 for binary), a four-byte length with
// the lowest byte first, and then the data. A length of 300, or 12c hex, is written as 2c 01 00
// 00.
std::string pfbSegment(int type, const std::string &data) {
  std::string s = {(char)0x80, (char)type};
  unsigned long n = data.size();
  for (int i = 0; i < 4; ++i)
    s += (char)((n >> (8 * i)) & 0xff);
  return s + data;
}

} // namespace

TEST(GfxFont, ExternalFontFileSuppliesEncoding) {
  TempDir dir;
  dir.write("Ext-Font.pfa", type1Program);
  FontPathSetting fp({dir.path()});
  // The file is found through BaseFont, while the descriptor gives a different FontName. That lets
  // the check on the embedded name tell the three possible sources apart as far as Other is
  // concerned.
  FontFromText f(
      "<< /Subtype /Type1 /BaseFont /Ext-Font /FontDescriptor << /FontName /Other >> >>");
  ASSERT_NE(f->getExtFontFile(), nullptr);
  EXPECT_EQ(f->getExtFontFile()->getCString(), dir.file("Ext-Font.pfa"));
  EXPECT_STREQ(f->getCharName(65), "B");
  EXPECT_STREQ(f->getCharName(66), "A");
  // The program has .notdef at 68, which is treated as no name at all.
  EXPECT_EQ(f->getCharName(68), nullptr);
  EXPECT_STREQ(f->getEmbeddedFontName(), "Ext-Font"); // the program's name wins
  // No widths in the dictionary: the default table by the program's names.
  EXPECT_DOUBLE_EQ(f->getWidth((Guchar)67), 0.25); // Times-Roman space

  // A base encoding in the dictionary wins over the program's; the name
  // still comes from the program.
  FontFromText g("<< /Subtype /Type1 /BaseFont /Ext-Font /Encoding /WinAnsiEncoding >>");
  // The same code that was B through the program is A through WinAnsi.
  EXPECT_STREQ(g->getCharName(65), "A");
  EXPECT_STREQ(g->getEmbeddedFontName(), "Ext-Font");
  // Differences apply on top of the program's encoding.
  FontFromText h("<< /Subtype /Type1 /BaseFont /Ext-Font /Encoding << /Differences [67 /C] >> >>");
  EXPECT_STREQ(h->getCharName(65), "B");
  EXPECT_STREQ(h->getCharName(67), "C");
  // Only Type 1 fonts are searched.
  FontFromText t("<< /Subtype /TrueType /BaseFont /Ext-Font >>");
  EXPECT_EQ(t->getExtFontFile(), nullptr);
}

TEST(GfxFont, ExternalFontFileSearchOrder) {
  TempDir d1, d2;
  // The contents are not font programs. Only the path chosen matters here, and the search goes by
  // file name, so one byte is enough.
  d2.write("Foo.pfb", "x");
  d2.write("Foo.pfa", "x");
  d1.write("Bar.pfa", "x");
  d2.write("Bar", "x");
  FontPathSetting fp({d1.path(), d2.path()});
  // The directories form the outer order and the name forms the inner one: Bar.pfa in the first
  // directory beats a bare Bar in the second, even though a bare name is tried before the
  // extensions within a directory.
  const struct {
    const char *name;
    std::string path;
  } cases[] = {
      {"Foo", d2.file("Foo.pfb")}, // .pfb before .pfa
      {"Bar", d1.file("Bar.pfa")}, // earlier directory first
      {"Baz", ""},
  };
  for (auto &c : cases) {
    FontFromText f(std::string("<< /Subtype /Type1 /BaseFont /") + c.name + " >>");
    EXPECT_EQ(f->getExtFontFile() ? f->getExtFontFile()->getCString() : "", c.path) << c.name;
  }
  d1.write("Foo", "x"); // the bare name comes first of all
  FontFromText f("<< /Subtype /Type1 /BaseFont /Foo >>");
  ASSERT_NE(f->getExtFontFile(), nullptr);
  EXPECT_EQ(f->getExtFontFile()->getCString(), d1.file("Foo"));

  // A name with a path separator is not looked for.
  std::string sub = d1.file("sub");
  ASSERT_EQ(system(("mkdir " + sub).c_str()), 0);
  // In a PDF name #2F stands for a slash, so the font below is called sub/Qux. The file really
  // exists under that path, so a null result shows that the name was refused and not merely that
  // nothing was found.
  writeWholeFile(sub + "/Qux", "x");
  FontFromText q("<< /Subtype /Type1 /BaseFont /sub#2FQux >>");
  EXPECT_EQ(q->getExtFontFile(), nullptr);
  // These names lead to directories that exist, so a search that only asked whether the path is
  // there would accept them.
  for (const char *dots : {"/.", "/..", "/..#2F.."}) {
    FontFromText r(std::string("<< /Subtype /Type1 /BaseFont ") + dots + " >>");
    EXPECT_EQ(r->getExtFontFile(), nullptr) << dots;
  }
}

TEST(GfxFont, NoFontPathNoExternalFile) {
  FontPathSetting fp({});
  FontFromText f("<< /Subtype /Type1 /BaseFont /Helvetica >>");
  EXPECT_EQ(f->getExtFontFile(), nullptr);
  // The setting above is still in scope, so its pointer is kept and put back once the font without
  // a configuration has been checked.
  const Params *saved = testParams;
  testParams = nullptr; // no configuration at all
  FontFromText g("<< /Subtype /Type1 /BaseFont /Helvetica >>");
  EXPECT_EQ(g->getExtFontFile(), nullptr);
  testParams = saved;
}

TEST(GfxFont, ExternalFontFileThroughConfiguration) {
  TempDir home, fonts;
  fonts.write("Ext-Font", type1Program);
  home.write(".tamselrc", "fontpath " + fonts.path() + "\n");
  const char *oldHome = getenv("HOME");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = oldHome ? oldHome : "";
  setenv("HOME", home.path().c_str(), 1);
  {
    // The block limits the lifetime of params: the font is destroyed first, and testParams is
    // cleared before params goes away, so no later test sees a dangling pointer.
    Params params;
    params.read(".tamselrc");
    testParams = &params;
    FontFromText f("<< /Subtype /Type1 /BaseFont /Ext-Font >>");
    // EXPECT, unlike ASSERT, goes on after a failure, so the lines that clear testParams and
    // restore HOME are still reached.
    EXPECT_STREQ(f->getCharName(65), "B");
    testParams = nullptr;
  }
  // A HOME that was not set before is removed again; setting it to an empty string would be a
  // different state for the tests that follow.
  if (oldHome)
    setenv("HOME", saved.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST(GfxFont, PfbSegmentsAreJoined) {
  // The keyword line is split across two text segments; a binary segment
  // and the end marker follow.
  std::string prog = type1Program;
  // The first segment ends right after "/Encoding " and the second begins with "256 array", so the
  // encoding is recognised only if the header bytes between them are taken out.
  size_t cut = prog.find("256 array");
  std::string pfb = pfbSegment(1, prog.substr(0, cut)) + pfbSegment(1, prog.substr(cut)) +
                    pfbSegment(2, std::string("\x01\x02\x03", 3)) + std::string("\x80\x03", 2);
  TempDir dir;
  dir.write("Ext-Font.pfb", pfb);
  FontPathSetting fp({dir.path()});
  FontFromText f("<< /Subtype /Type1 /BaseFont /Ext-Font >>");
  EXPECT_STREQ(f->getCharName(65), "B");
  EXPECT_STREQ(f->getEmbeddedFontName(), "Ext-Font");

  // A segment length past the end of the file is cut to what is there;
  // every truncation of the file is read without going past it.
  for (size_t n = 0; n <= pfb.size(); n += 7) {
    dir.write("Ext-Font.pfb", pfb.substr(0, n));
    FontFromText g("<< /Subtype /Type1 /BaseFont /Ext-Font >>");
    // Once the file reaches into the line for 66, the line that puts B at 65 is complete and has
    // to be found. For shorter cuts only the reading itself is exercised, with no claim about the
    // encoding.
    if (n > pfb.find("dup 66")) {
      EXPECT_STREQ(g->getCharName(65), "B") << n;
    }
  }
}

TEST(GfxFont, ExternalFontFileProblems) {
  TempDir dir;
  std::string path = dir.write("Ext-Font", type1Program);
  FontPathSetting fp({dir.path()});
  FontFromText f("<< /Subtype /Type1 /BaseFont /Ext-Font >>");
  ASSERT_NE(f->getExtFontFile(), nullptr);
  // The font keeps the path it found when it was constructed, and readExtFontFile opens that path
  // again. Removing the file in between produces a path that was valid once and no longer is.
  remove(path.c_str());
  ErrorCapture errs;
  int len = -1;
  EXPECT_EQ(f->readExtFontFile(&len), nullptr);
  EXPECT_EQ(errs.messages(),
            std::vector<std::string>{"Internal: external font file '" + path + "' vanished"});

  // An empty file gives no program and no report; the standard encoding applies.
  dir.write("Ext-Font", "");
  ErrorCapture errs2;
  // The file is found but has nothing in it, so A at 65 comes from the fallback; the program used
  // above would give B.
  FontFromText g("<< /Subtype /Type1 /BaseFont /Ext-Font >>");
  EXPECT_TRUE(errs2.messages().empty());
  EXPECT_STREQ(g->getCharName(65), "A");
}

TEST(GfxFont, InstalledUrwType1FontSuppliesItsEncoding) {
  // A real Type 1 program with its own encoding array, from fonts-urw-base35.
  // The package names it .t1, an extension the search does not try, so it
  // is copied into a font directory under a name that is found.
  const std::string installed = "/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.t1";
  if (!fileExists(installed)) GTEST_SKIP() << "fonts-urw-base35 not installed";
  TempDir fonts;
  // The file is named after the BaseFont below, with one of the extensions the search does try.
  fonts.write("StandardSymbolsPS.pfa", readWholeFile(installed));
  FontPathSetting fp({fonts.path()});
  FontFromText f("<< /Subtype /Type1 /BaseFont /StandardSymbolsPS >>");
  ASSERT_NE(f->getExtFontFile(), nullptr);
  EXPECT_STREQ(f->getEmbeddedFontName(), "StandardSymbolsPS");
  // Standard encoding has a, p and A at the first three codes, so the Greek names can only have
  // come from the program. Code 1 is not assigned there and gives no name.
  const struct {
    int code;
    const char *name;
  } cases[] = {{97, "alpha"}, {112, "pi"}, {65, "Alpha"}, {32, "space"}, {1, "(null)"}};
  for (auto &c : cases)
    EXPECT_EQ(nameOrNull(f->getCharName(c.code)), c.name) << c.code;
}

// Where a code's characters come from, in order: ToUnicode, the glyph name,
// the TrueType program (none here), nothing.
TEST(GfxFont, UnicodeSources) {
  // 0256 is octal for 174, the fi ligature in the standard encoding, hence U+FB01. Code 1 has no
  // name there, so it yields something only when ToUnicode maps it. A ToUnicode of the wrong type
  // is passed over in favour of the name. For the symbolic TrueType font, 8e hex is eacute in
  // MacRoman, which is U+00E9. The Type 0 code does not fit in a byte, so it has to be looked up
  // whole.
  const struct {
    const char *dict;
    int code;
    std::vector<Unicode> chars;
    GfxCharSource src;
  } cases[] = {
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 'A', {'A'}, charSrcName},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 0256, {0xfb01}, charSrcName},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 1, {}, charSrcNone},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode /Identity-H >>",
       1,
       {1},
       charSrcToUnicode},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode /Identity-H >>",
       'A',
       {'A'},
       charSrcToUnicode},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 >>",
       'A',
       {'A'},
       charSrcName},
      // A symbolic TrueType font's implicit names count when its program has nothing.
      {"<< /Type /Font /Subtype /TrueType /BaseFont /Sym /FontDescriptor << /Flags 4 >> >>",
       0x8e,
       {0xe9},
       charSrcName},
      // Type 0 fonts ask their map by the whole code.
      {"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode /Identity-H"
       " /DescendantFonts [<< /Subtype /CIDFontType2 >>] >>",
       0x4e2d,
       {0x4e2d},
       charSrcToUnicode},
  };
  for (auto &c : cases) {
    ErrorCapture errs;
    FontFromText f(c.dict);
    ASSERT_NE(f.get(), nullptr);
    Unicode u[8];
    GfxCharSource src;
    int n = f->getUnicode(c.code, u, 8, &src);
    EXPECT_EQ(std::vector<Unicode>(u, u + n), c.chars) << c.dict << " " << c.code;
    EXPECT_EQ(src, c.src) << c.dict << " " << c.code;
    // The source argument can be left out, and doing so must not change the number of characters.
    EXPECT_EQ(f->getUnicode(c.code, u, 8), n);
  }
}
