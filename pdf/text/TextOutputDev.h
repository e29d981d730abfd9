// The text device: the interpreter hands it every glyph of a page with its
// position; it gives each glyph its characters in the output character set
// (by the font's characters of the code, or by glyph name), groups glyphs
// into strings, sorts them into reading order and writes the page as lines.
#ifndef TEXTOUTPUTDEV_H
#define TEXTOUTPUTDEV_H

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>
#include "support/gtypes.h"
#include "font/GfxFont.h"
#include "content/OutputDev.h"
#include "text/TextColumns.h"
#include "text/TextBidi.h"

class FontEncoding;
class GfxState;
class GString;

enum TextOutputCharSet {
  textOutASCII7 = 0,
  textOutLatin1 = 1,
  textOutLatin2 = 2,
  textOutLatin5 = 3,
  textOutUTF8 = 4
};

// The characters of a string: Unicode for UTF-8 output; for an 8-bit set the
// set's codes, as each glyph's rules chose them (by glyph name, or by
// character for glyphs whose characters came from the font). They become
// bytes only when the text is written.
class TextChars {
public:
  // Characters (and right edges, in TextString) held without a heap
  // allocation: most words fit, so a page's text costs one allocation a string.
  static constexpr int localLen = 8;

  TextChars() : chars(local), length(0), size(localLen) {}
  ~TextChars();
  TextChars(const TextChars &) = delete;
  TextChars &operator=(const TextChars &) = delete;

  int getLength() const { return length; }
  Unicode getChar(int i) const { return chars[i]; }
  const Unicode *getChars() const { return chars; }
  void append(const Unicode *u, int n);
  void append(const TextChars *t) { append(t->chars, t->length); }
  void append(Unicode u) {
    if (length == size) grow(1);
    chars[length++] = u;
  }
  void clear() { length = 0; }
  void reverse();
  void reverseRightToLeftRuns();
  // The characters as bytes of charSet: all of them to f, or from..to-1
  // appended to s.
  void write(FILE *f, TextOutputCharSet charSet) const;
  void appendTo(GString *s, int from, int to, TextOutputCharSet charSet) const;
  void appendTo(std::string &s, int from, int to, TextOutputCharSet charSet) const;

private:
  // Room for n more characters.
  void grow(int n);
  Unicode *chars; // local, or a heap array once it outgrows it
  int length, size;
  Unicode local[localLen];
};

// Memory for a page's strings, kept from page to page: a page of one
// string a glyph makes and drops them by the hundred thousand. Each block
// records its pool, so that `delete` gives a string back to it.
class TextStringPool {
public:
  TextStringPool() {}
  ~TextStringPool();
  TextStringPool(const TextStringPool &) = delete;
  TextStringPool &operator=(const TextStringPool &) = delete;

  // Room for an object of size bytes after a header; returns the object's
  // place.
  void *take(size_t size);
  // Takes back the object at p, made by take or by heap (null pool).
  static void give(void *p);
  static void *heap(size_t size);

  static constexpr size_t header = alignof(std::max_align_t);
  static constexpr int slotsPerChunk = 256;

private:
  struct Free {
    Free *next;
  };
  Free *free = nullptr;
  size_t slotSize = 0; // of the first take; every string is one size
  std::vector<void *> chunks;
};

// A run of output characters on one baseline, with the right edge of each.
class TextString {
public:
  // From a page's pool, or from the heap; `delete` suits both.
  static void *operator new(size_t size, TextStringPool &pool) { return pool.take(size); }
  static void *operator new(size_t size) { return TextStringPool::heap(size); }
  static void operator delete(void *p) { TextStringPool::give(p); }
  static void operator delete(void *p, TextStringPool &) { TextStringPool::give(p); }

  // Starts at the state's current point; the extent comes from the font size.
  TextString(GfxState *state, GBool hexCodes);
  ~TextString();
  TextString(const TextString &) = delete;
  TextString &operator=(const TextString &) = delete;

  // One glyph, origin and advance in device space.
  void addChar(GfxState *state, double x, double y, double dx, double dy, Guchar c,
               TextOutputCharSet charSet);

  // The bytes (1 to maxGlyphBytes, cut there) that a glyph name becomes in
  // an 8-bit charSet; a null name or one that stands for no character
  // becomes a space.
  static int mapGlyph(const char *name, GBool hexCodes, TextOutputCharSet charSet, char *out);
  static constexpr int maxGlyphBytes = 3;

  // The characters (at most maxGlyphChars) that the glyph of code in font
  // becomes in charSet; a glyph without any becomes a space. Sets
  // *unrepresentable when a character of the font had no place in charSet.
  static int glyphChars(GfxFont *font, int code, GBool hexCodes, TextOutputCharSet charSet,
                        Unicode *out, GBool *unrepresentable);
  static constexpr int maxGlyphChars = 16;

  double getXMin() const { return xMin; }
  double getXMax() const { return xMax; }
  // The extent without the spaces at either end (all of it for a string of
  // spaces): where the string stands when its place among others is decided.
  double getInkXMin() const { return inkXMin; }
  double getInkXMax() const { return inkXMax; }
  // Only spaces (as the last findInk saw it).
  GBool isBlank() const { return blank; }
  double getYMin() const { return yMin; }
  double getYMax() const { return yMax; }
  TextChars *getText() { return &text; }
  double getXRight(int i) const { return xRight[i]; }
  // The next string in reading order.
  TextString *getNext() { return yxNext; }
  // The output column the last dump gave it.
  int getCol() const { return col; }

  // The font of the characters from start on (kept only when the page
  // keeps words): an index into the page's font names, the size on the page
  // and the direction the glyphs advance in.
  struct FontRun {
    int start;
    int font;
    double size;
    int dir;
  };

private:
  // Bytes [first, end) of src, for writing a string in pieces (TextColumns.cc).
  TextString(const TextString *src, int first, int end);
  void appendChars(const Unicode *p, int m, double x, double dx);
  // Most glyphs are one character: its right edge is the string's end.
  void appendChar(Unicode u, double x, double dx) {
    int n = text.getLength();
    if (n == rightCap) {
      reserveRight(n, 1);
    }
    text.append(u);
    if (n == 0) {
      xMin = x;
    }
    xMax = x + dx;
    xRight[n] = xMax;
  }
  void reserveRight(int n, int m);
  // Sets inkXMin and inkXMax from the characters and edges; returns the
  // number of spaces at the start, and in *trail those at the end.
  int findInk(int *trail);
  // str's runs, its characters now from `at` on in this string.
  void appendRuns(const TextString *str, int at);
  const FontRun *runAt(int i) const;

  double xMin, xMax;
  double inkXMin, inkXMax;
  GBool blank;
  double yMin, yMax;
  int col;
  TextChars text;
  double *xRight; // rightEdges, or a heap array once it outgrows it
  int rightCap;
  double rightEdges[TextChars::localLen];
  TextString *yxNext;
  TextString *xyNext;
  GBool hexCodes;
  // The font its first and its last characters were drawn in.
  const GfxFont *fontFirst, *fontLast;
  std::vector<FontRun> runs;

  friend class TextPage;
};

// Directions glyphs advance in on the page as shown.
enum TextDirection { textDirLTR = 0, textDirRTL = 1, textDirTTB = 2, textDirBTT = 3 };

// A word of a page: a run of characters without a space in one of its
// strings, with the string's box (device space, y downward), its characters
// as bytes of the page's set and the font of its first character.
struct TextWord {
  double xMin, yMin, xMax, yMax;
  std::string text;
  int font; // index into the page's font names
  double fontSize;
  TextDirection dir;
};

// The strings of one page: filed in reading order (or content order), merged
// by line and written out.
// The characters of each code of a font, worked out once and kept with the
// font for the whole document: all 256 codes of an 8-bit font (len 0: not
// worked out yet), the codes of a 16-bit font that were shown.
struct TextFontData final : public GfxFontDeviceData {
  struct GlyphChars {
    signed char len;
    GBool unrepresentable;
    Unicode chars[TextString::maxGlyphChars];
  };
  // A code of a 16-bit font with its CID (a code's value may stand for
  // other CIDs at other lengths); len 0: a free slot.
  struct Glyph16 {
    static constexpr int maxChars = 4;
    Guint code;
    int cid;
    signed char len;
    bool unrepresentable;
    Unicode chars[maxChars];
  };
  // Codes of a 16-bit font kept (about 56 bytes each with the free slots);
  // the characters of later ones, and of glyphs of more than
  // Glyph16::maxChars characters, are worked out each time they are shown.
  static constexpr int maxGlyphs16 = 1 << 13;

  // The glyph names look like hex codes (B12, C3F, G0A): see hexCodeNames.
  GBool hexCodes;
  // What the glyphs below were worked out for.
  TextOutputCharSet charSet;
  GBool glyphsHex;
  GlyphChars glyphs[256];
  TextOutputCharSet charSet16;

  explicit TextFontData(GfxFont *font);
  // The data kept with font, made on first use.
  static TextFontData *of(GfxFont *font);
  // The kept characters of code as cid of a 16-bit font, or null.
  const Glyph16 *findGlyph16(Guint code, int cid) const;
  // Keeps the characters of code as cid unless there are too many of them
  // or too many codes kept; whether it did.
  GBool keepGlyph16(Guint code, int cid, const Unicode *u, int n, GBool unrepresentable);
  // Forgets the codes kept (for another output set).
  void clearGlyphs16();

private:
  // Open addressing, linear probing; the size a power of two (or 0), at
  // most half full.
  std::vector<Glyph16> glyphs16;
  int numGlyphs16 = 0;
  size_t slot16(Guint code, int cid) const {
    Guint h = (code ^ ((Guint)cid << 16)) * 0x9e3779b1u;
    return (h ^ (h >> 15)) & (glyphs16.size() - 1);
  }
};

class TextPage {
public:
  // Longest string kept as one (bytes): a glyph beyond it starts a new string
  // and strings are not merged past it, which keeps the cost of growing a
  // string and its offsets bounded whatever the content stream shows.
  static const int maxStringLen = 1 << 16;
  // Most blank lines written between two lines of a page; a string of almost
  // zero height would otherwise turn an ordinary gap into millions of lines.
  static const int maxBlankLines = 1000;
  // Strings kept per page, about 200 bytes each (and their characters):
  // bounds the memory of a page that shows one glyph millions of times.
  // Later text of the page is dropped.
  static const int maxStrings = 300000;
  // Strings of one glyph filed last that a new one is compared with for a
  // copy drawn a little aside (a halo or shadow drawn a glyph at a time):
  // a copy further back in the content is kept.
  static const int maxShadowGlyphs = 64;
  // Glyphs of vertical writing kept per page; later ones are dropped (and
  // reported once per page).
  static constexpr int maxVertGlyphs = 1 << 18;
  // Codes of 16-bit fonts whose characters the text of one direction keeps
  // with the fonts (TextFontData::Glyph16, about 56 bytes each), on all
  // pages and whatever the number of fonts; further codes are worked out
  // each time they are shown.
  static constexpr int maxKeptGlyphs16 = 1 << 16;
  // Characters a page's text may take (vertical writing's lines apart):
  // this many per glyph, plus textCharsPerPage. Strings that overlap in a staircase would otherwise
  // pad every line out to the column of the one before (quadratic output);
  // beyond the bound padding is dropped (one blank between strings of a
  // line stays), reported once per document.
  static const int textCharsPerGlyph = 64;
  static const int textCharsPerPage = 65536;

  TextPage(TextOutputCharSet charSet, GBool rawOrder);
  ~TextPage();
  TextPage(const TextPage &) = delete;
  TextPage &operator=(const TextPage &) = delete;

  void beginString(GfxState *state, GString *s, GBool hexCodes);
  // A glyph of an 8-bit font (characters cached per code of the font) or of
  // a 16-bit font (c is the whole code; characters from GfxFont::getUnicode).
  void addChar(GfxState *state, double x, double y, double dx, double dy, Guchar c);
  // A glyph of a 16-bit font by its whole code and the CID the font gave
  // it when it split the string last.
  void addChar16(GfxState *state, double x, double y, double dx, double dy, int code, int cid);
  void endString();
  void dropNext(TextString *str1, TextString *str2);
  void coalesce();

  // Replacement text for the glyphs drawn until endActualText: the first of
  // them is given all of it (none hides them all), the others are dropped,
  // and the string that holds it grows over those on its line.
  void beginActualText(const Unicode *u, int n);
  void endActualText();

  GBool findText(const char *s, GBool top, GBool bottom, double *xMin, double *yMin, double *xMax,
                 double *yMax);
  GString *getText(double xMin, double yMin, double xMax, double yMax);

  void dump(FILE *f);
  void clear();

  // Writes columns one after another (not in raw order; TextColumns.cc).
  void setColumnOrder(GBool on) { columnOrder = on; }

  // Glyphs whose centre lies outside this box (device space) are dropped,
  // until the page is cleared.
  void setCropBox(double xMin, double yMin, double xMax, double yMax);
  GBool hasCropBox() const { return cropping; }

  // The page holds glyphs of one writing direction only, turned upright
  // (their device space turned by a quarter turns): words say so.
  void setFrameDir(TextDirection d) { frameDir = d; }
  // Characters of the page's strings and vertical glyphs (after coalesce).
  long countChars() const;
  GBool inActualText() const { return actualOpen; }

  // The filed strings in reading order (for callers that walk the page).
  TextString *getStrings() {
    fileWaiting();
    return yxStrings;
  }

  // Keeps each string's fonts, for getWords.
  void setKeepWords(GBool on) { keepWords = on; }
  // The words of the coalesced page in the order its text is written in
  // (reading, content or column order), then those of vertical writing.
  void getWords(std::vector<TextWord> &words);
  // Names of the fonts words refer to (the font's base name, or its resource
  // name when it has none); valid until the page is cleared.
  const std::vector<std::string> &getFontNames() const { return fontNames; }

  // Forgets which font the last glyph was in; called when the font changes
  // (a font that is gone may leave its address to a new one).
  void dropGlyphCache();

  // Whether a glyph's characters had no place in the output set since the
  // last call.
  GBool takeUnrepresentable() {
    GBool u = unrepresentable;
    unrepresentable = gFalse;
    return u;
  }

private:
  // A glyph inside a replacement-text section, in place of its own characters.
  void addActualChar(GfxState *state, double x, double y, double dx, double dy, GBool vert);
  // Spreads the replacement text evenly over the extent it grew to.
  void spreadActualText();
  // A glyph's origin and advance in device space, the advance without the
  // character spacing (so that letter-spaced text stays one string).
  struct DeviceGlyph {
    double x, y, w, h;
  };
  // Places a glyph in device space; false when its centre lies outside the
  // crop box.
  GBool toDevice(GfxState *state, double x, double y, double dx, double dy, GBool vert,
                 DeviceGlyph *g) const;
  // Closes the open string and opens a new one when the glyph starts right
  // of a gap; false when no string is open after it.
  GBool breakAtGap(GfxState *state, const DeviceGlyph &g);
  GBool repeatsLastGlyph(const DeviceGlyph &g, double fontSize, const Unicode *u, int n);
  void appendGlyph(const Unicode *u, int n, double x, double dx);
  GBool joinsOnLeft(TextString *str);
  GBool hasRightToLeft(TextString *str);
  GBool marksOnly(TextString *str);
  void fileHeld();
  void fileString(TextString *str);
  GBool dropsOver(TextString *str, const TextString *prev);
  // Whether str, of one character, copies one of the recent glyphs (else it
  // becomes one of them).
  GBool copiesRecentGlyph(TextString *str);
  struct RecentGlyph {
    Unicode c;
    double xMin, yMin, w, h;
  };
  RecentGlyph recentGlyphs[maxShadowGlyphs];
  int numRecentGlyphs, nextRecentGlyph;
  // The recent glyphs of a character are chained by the character's low
  // bits, so that a glyph is compared with those alone, not with every one.
  static const int recentGlyphBuckets = 64;
  static_assert(maxShadowGlyphs < 128, "glyph slots fit a signed char");
  signed char recentHead[recentGlyphBuckets];
  signed char recentNext[maxShadowGlyphs], recentPrev[maxShadowGlyphs];
  void forgetRecentGlyphs();
  // Files the held string and the waiting strings of spaces.
  void fileWaiting();
  void fileInOrder(TextString *str, GBool apart = gFalse);
  // Strings of spaces only that wait to be filed after the others, in the
  // order they came, and the last one, which waits for the next string.
  std::vector<TextString *> blankStrs;
  TextString *heldBlank;
  // The string ended last, not yet filed (UTF-8 only), and the characters and right
  // edges of the strings that joined it on its left, in the order they came
  // (heldBlocks: their lengths), the left edge they reach.
  TextString *heldStr;
  std::vector<Unicode> heldChars;
  std::vector<double> heldRight;
  std::vector<int> heldBlocks;
  double heldXMin;
  GBool heldRTL; // right-to-left letters in the held string or those that joined it
  void dumpLines(TextString *strings, FILE *f);
  GBool endsLeftOf(const TextString *a, const TextString *b) const;
  // Writing one output line: its strings and the blanks between them, then
  // its end. UTF-8 lines are gathered first, and those with right-to-left
  // letters reordered after their leading blanks.
  void putBlanks(FILE *f, int n);
  void putText(FILE *f, const TextChars *text);
  void endLine(FILE *f);
  std::vector<Unicode> lineChars;
  int lineLead;  // leading blanks of the line gathered
  GBool lineRTL; // it has a right-to-left letter
  TextBidi bidi;
  void dumpColumns(FILE *f);
  // The words of strs (runs without a space), each with the line (string)
  // it is on; bytes[w] are word w's characters in its string and the words
  // of string i are firstWord[i] .. firstWord[i + 1] - 1.
  void cutWords(const std::vector<TextString *> &strs, std::vector<TextColumns::Word> &words,
                std::vector<std::pair<int, int>> &bytes, std::vector<int> &firstWord);
  // The same over the page's strings in reading order, collected into strs.
  void cutPageWords(std::vector<TextString *> &strs, std::vector<TextColumns::Word> &words,
                    std::vector<std::pair<int, int>> &bytes, std::vector<int> &firstWord);
  // Vertical columns: order holds glyph numbers in writing order, column c
  // from colStart[c] to colStart[c + 1] - 1.
  void verticalColumns(std::vector<int> &order, std::vector<int> &colStart);
  // Opens str's font run with the state's font, size and direction.
  void addRun(TextString *str, GfxState *state);
  void sortByX(TextString *strings, std::vector<TextString *> &strs);
  // Vertical writing: glyphs are kept apart from the strings and written
  // after them, one output line per column, the columns right to left.
  void addVertChar(GfxState *state, double x, double y, double dx, double dy, const Unicode *u,
                   int n);
  void dumpVertical(FILE *f);
  void clearVertical();
  struct VertGlyph {
    double x, yMin, yMax, size; // device space: column centre, extent, font size
    int first, len;             // characters in vertChars
    int font;                   // in fontNames, when the page keeps words
  };
  // A gap of more than half a glyph within a column separates words.
  static bool vertGap(const VertGlyph &g, double prevMax) {
    return g.yMin - prevMax > 0.5 * g.size;
  }
  int fontIndex(GfxState *state);
  std::vector<VertGlyph> vertGlyphs;
  TextChars vertChars;
  GBool vertDropped;
  // Characters the page's text may still take (see textCharsPerGlyph).
  long long charsLeft;
  GBool paddingDropped; // reported for the document
  // Blanks or line ends of padding allowed of the n wanted; keep are kept whatever.
  int allowPadding(int n, int keep);
  void sortByX(std::vector<TextString *> &strs);
  void assignColumns(std::vector<TextString *> &strs);

  // Consecutive strings of the reading-order list with what decides whether a
  // new string goes before one of them: the largest top, and the corners of
  // the (bottom, left edge) pairs that no other pair exceeds in both. Finding
  // a new string's place then looks only into the block that holds it.
  struct YXCorner {
    double yMax, xMin;
  };
  struct YXBlock {
    TextString *first, *last;
    int count;
    double maxYMin, maxYMax, maxXMin;
    int corners; // offset in yxCorners; bottoms fall, left edges rise
    int nCorners;
  };
  GBool blockHolds(const YXBlock &blk, double y1, double y2, double xMax) const;
  void addToBounds(YXBlock &blk, TextString *str);
  void boundBlock(YXBlock &blk);
  int newCorners();
  YXBlock emptyBlock(TextString *str);
  int addToBlock(int b, TextString *str);
  void buildBlocks();
  // Runs of consecutive blocks with the largest of their blocks' bounds: a
  // run of which no block may hold what a new string goes before is passed
  // over whole.
  struct YXGroup {
    int first, count; // blocks
    double maxYMin, maxYMax, maxXMin;
  };
  int groupOf(int b) const;
  static void growGroup(YXGroup &grp, const YXBlock &blk);
  // Puts blk in the index at b (at the end when b is the number of blocks).
  void insertBlock(int b, const YXBlock &blk);
  void buildGroups();

  std::vector<YXBlock> yxBlocks;
  std::vector<YXGroup> yxGroups;
  std::vector<YXCorner> yxCorners;
  GBool yxBlocksOk; // false once the list changed other than by filing
  int yxCur1Block;  // the block holding yxCur1

  TextStringPool pool; // where the strings live
  TextOutputCharSet charSet;
  GBool rawOrder;
  GBool columnOrder;
  GBool cropping;
  double cropXMin, cropYMin, cropXMax, cropYMax;
  TextDirection frameDir;
  // The glyph added last (device origin and advance), against which the
  // next is checked for being the same glyph drawn again.
  struct LastGlyph {
    double x, y, dx, dy, fontSize;
    int len; // 0: none yet on the page
    Unicode chars[TextString::maxGlyphChars];
  };
  LastGlyph lastGlyph;
  TextString *curStr;
  TextString *yxStrings;
  TextString *xyStrings;
  TextString *yxCur1, *yxCur2;
  int nest;
  int numStrings; // filed on the page

  // The open replacement text in the output set, whether a glyph took it,
  // and the string that holds it from character actualFrom.
  GBool actualOpen;
  GBool actualPlaced;
  TextChars actualChars;
  TextString *actualStr;
  int actualFrom;

  GfxFont *cacheFont;      // the font of the last glyph (null after a font switch)
  TextFontData *cacheData; // its characters per code
  GfxFont *cacheFont16;    // the same for 16-bit fonts
  TextFontData *cacheData16;
  int keptGlyphs16; // codes this page kept with 16-bit fonts, on all pages
  GBool unrepresentable;

  GBool keepWords;
  std::vector<std::string> fontNames;
  GfxFont *namedFont; // the font fontNames[namedIndex] was last found for
  int namedIndex;
};

class TextOutputDev : public OutputDev {
public:
  // A null name collects text without writing it; "-" writes to standard output.
  TextOutputDev(const char *fileName, TextOutputCharSet charSet, GBool rawOrder);
  // Writes to f, which stays the caller's.
  TextOutputDev(TextOutputCharSet charSet, GBool rawOrder, FILE *f);
  ~TextOutputDev() override;
  TextOutputDev(const TextOutputDev &) = delete;
  TextOutputDev &operator=(const TextOutputDev &) = delete;

  GBool upsideDown() override { return gTrue; }
  GBool useDrawChar() override { return gTrue; }

  void startPage(int pageNum, GfxState *state) override;
  void setVisibleBox(double x1, double y1, double x2, double y2) override;
  void endPage() override;
  void updateFont(GfxState *state) override;
  void beginString(GfxState *state, GString *s) override;
  void endString(GfxState *state) override;
  void drawChar(GfxState *state, double x, double y, double dx, double dy, Guchar c) override;
  void drawChar16(GfxState *state, double x, double y, double dx, double dy, Guint code, int nBytes,
                  int cid) override;
  void beginActualText(GfxState *state, const Unicode *u, int len) override;
  void endActualText(GfxState *state) override;

  virtual GBool isOk() { return ok; }

  GBool findText(const char *s, GBool top, GBool bottom, double *xMin, double *yMin, double *xMax,
                 double *yMax);

  // The page's text of upright writing (all of it in content order).
  TextPage *getTextPage() { return text; }
  // Keeps the text outside the page's visible box too.
  void setKeepOutside(GBool on) { keepOutside = on; }
  // Keeps the words of each page until the next one starts (getWords).
  void setKeepWords(GBool on) {
    for (TextPage *p : dirPages) {
      if (p) {
        p->setKeepWords(on);
      }
    }
    keepWords = on;
  }
  const std::vector<TextWord> &getWords() const { return words; }
  const std::vector<std::string> &getFontNames() const { return text->getFontNames(); }
  // The page's transformation from user to device space, as at its start.
  const double *getPageCTM() const { return pageCTM; }
  // Columns one after another; content order (raw) has none.
  void setColumnOrder(GBool on) {
    columnOrder = on && !rawOrder;
    for (TextPage *p : dirPages) {
      if (p) {
        p->setColumnOrder(columnOrder);
      }
    }
  }

private:
  // Other writing directions than upright (reading order only) go to pages
  // of their own, in device space turned so that they read upright; they
  // are written after the page's main direction.
  TextPage *dirPage(int dir);
  TextPage *routeString(GfxState *state);
  void turnCTM(GfxState *state, int dir, double *saved);
  static void turnPoint(int dir, double *x, double *y);

  FILE *f;
  GBool needClose;
  TextPage *text;
  TextPage *dirPages[4]; // by TextDirection; [textDirLTR] is text
  TextOutputCharSet charSet;
  GBool columnOrder;
  int curDir;      // of the open string
  int stringDepth; // strings open (nested in Type 3 glyphs)
  GBool cropSet;
  double crop[4]; // device box of the page's visible box
  GBool rawOrder;
  GBool hexCodes;
  GBool ok;
  GBool hinted; // the unrepresentable-characters hint was given
  GBool keepOutside;
  GBool keepWords;
  std::vector<TextWord> words;
  double pageCTM[6];
};

#endif
