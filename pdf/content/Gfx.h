// The content-stream interpreter: reads a page's (or form's) content as
// operands and operators through the parser, checks each operator against a
// fixed table, and carries it out on the graphics state, telling the output
// device what it finds. One Gfx lives for one page.
#ifndef GFX_H
#define GFX_H

#include <unordered_map>
#include "support/gtypes.h"
#include "syntax/Object.h"

class GString;
class Array;
class Dict;
class Stream;
class EmbedStream;
class Parser;
class OutputDev;
class GfxFont;
class GfxFontDict;
class GfxState;
class GfxColorSpace;
class Gfx;

//------------------------------------------------------------------------
// operator table
//------------------------------------------------------------------------

enum GfxClipType { clipNone = 0, clipNormal = 1, clipEO = 2 };

enum TchkType {
  tchkBool = 0,   // boolean
  tchkInt = 1,    // integer
  tchkNum = 2,    // number (integer or real)
  tchkString = 3, // string
  tchkName = 4,   // name
  tchkArray = 5,  // array
  tchkProps = 6,  // properties (dictionary or name)
  tchkSCN = 7,    // scn/SCN operand (number or name)
  tchkNone = 8    // used to avoid empty initialiser lists
};

// Operands an operator can take; also the size of the interpreter's operand stack.
const int maxArgs = 8;

struct Operator {
  char name[4];
  int numArgs; // n >= 0: exactly n; n < 0: at most -n
  TchkType tchk[maxArgs];
  void (Gfx::*func)(Object args[], int numArgs);
};

//------------------------------------------------------------------------
// GfxResources: one level of resources (the page's, or a running form's)
//------------------------------------------------------------------------

class GfxResources {
public:
  GfxResources(GfxResources *next1);
  ~GfxResources();

  GfxFontDict *fonts; // owned; null without a Font dictionary
  Object xObjDict;
  Object colorSpaceDict;
  Object propertiesDict;
  GfxResources *next; // the enclosing level; not owned
};

//------------------------------------------------------------------------
// Gfx
//------------------------------------------------------------------------

class OptionalContent;

class Gfx {
public:
  // Nested q levels kept on the state stack; deeper saves are counted but not
  // copied, so that a stream of q operators cannot exhaust memory.
  static const int maxSaveDepth = 4096;
  // Forms running inside one another. A form that draws itself, directly or
  // through others, is found on the stack of running forms and not drawn again.
  static const int maxFormDepth = 32;
  // Objects that XObject draws fetch (the XObject and the entries of a form's
  // dictionary) kept for the page by reference, so that a form drawn many
  // times is parsed once. Only fetches that printed nothing are kept: a draw
  // prints what a fresh fetch would.
  static const int maxPageCachedObjects = 256;
  // Work one page may take: form draws, operators run, operands read and
  // glyphs shown, and decoded bytes read from its content streams and forms. Forms drawing
  // forms fan out exponentially within the nesting limit, and one content
  // stream may be listed any number of times; these bound both, far above
  // what real pages need. When one is spent the rest of the page is skipped.
  static const int maxPageFormDraws = 100000;
  static const int maxPageOps = 20000000;
  // Operands cost as much to read as operators; a stream of numbers alone
  // must not escape the budget.
  static const int maxPageOperands = 20000000;
  static const int maxPageGlyphs = 4000000;
  static const long long maxPageContentBytes = 256LL * 1024 * 1024;
  // Marked-content sections open inside one another whose properties are
  // looked at for a replacement text; deeper sections are only counted.
  static const int maxMarkedDepth = 256;
  // Characters kept of one replacement text (ActualText); the rest are dropped.
  static const int maxActualTextChars = 65536;
  // Syntax errors (bad tokens, unknown operators, operands that do not fit)
  // after which a content stream is taken for something else, such as
  // damaged or wrongly decrypted data, and the rest of it is skipped.
  static const int maxStreamSyntaxErrors = 100;

  Gfx(OutputDev *out1, int pageNum, Dict *resDict, int dpi, double x1, double y1, double x2,
      double y2, GBool crop, double cropX1, double cropY1, double cropX2, double cropY2,
      int rotate);
  ~Gfx();

  // Interprets a content stream or an array of content streams.
  void display(Object *obj);

  // Draws a form-field appearance stream with its origin at (x, y).
  void doWidgetForm(Object *str, double x, double y);
  // Draws an annotation's appearance stream fitted to its rectangle.
  void doAnnotForm(Object *str, double x1, double y1, double x2, double y2);
  // Writes a text field's value (a text string) in its rectangle.
  void drawFieldValue(GString *value, double x1, double y1, double x2, double y2);
  // The document's layers: content in a hidden one is not drawn (none:
  // everything is drawn). The caller keeps it.
  void setOptionalContent(OptionalContent *oc) { optContent = oc; }

private:
  // Runs the parser's content; syntaxErrors were found in reading ahead.
  void go(int syntaxErrors);
  // False when the operator is unknown or its operands do not fit.
  GBool execOp(Object *cmd, Object args[], int numArgs);
  const Operator *findOp(const char *name);
  GBool checkArg(Object *arg, TchkType type);
  FileOffset getPos();
  GfxFont *lookupFont(const char *name);
  // The named XObject; *ref is its reference, or num -1 when given directly.
  GBool lookupXObject(const char *name, Object *obj, Ref *ref);
  // obj resolved through the page's object cache.
  Object *fetchCached(Object *nf, Object *obj);
  Object *lookupCached(Dict *dict, const char *key, Object *obj);
  void lookupColorSpace(const char *name, Object *obj);
  // Fills a resource level from a resource dictionary.
  void initResources(GfxResources *level, Dict *resDict);

  // graphics state operators
  void opSave(Object args[], int numArgs);
  void opRestore(Object args[], int numArgs);
  void opConcat(Object args[], int numArgs);
  void opSetDash(Object args[], int numArgs);
  void opSetFlat(Object args[], int numArgs);
  void opSetLineJoin(Object args[], int numArgs);
  void opSetLineCap(Object args[], int numArgs);
  void opSetMiterLimit(Object args[], int numArgs);
  void opSetLineWidth(Object args[], int numArgs);
  void opSetExtGState(Object args[], int numArgs);
  void opSetRenderingIntent(Object args[], int numArgs);

  // colour operators
  void opSetFillGray(Object args[], int numArgs);
  void opSetStrokeGray(Object args[], int numArgs);
  void opSetFillCMYKColor(Object args[], int numArgs);
  void opSetStrokeCMYKColor(Object args[], int numArgs);
  void opSetFillRGBColor(Object args[], int numArgs);
  void opSetStrokeRGBColor(Object args[], int numArgs);
  void opSetFillColorSpace(Object args[], int numArgs);
  void opSetStrokeColorSpace(Object args[], int numArgs);
  void opSetFillColor(Object args[], int numArgs);
  void opSetStrokeColor(Object args[], int numArgs);
  void opSetFillColorN(Object args[], int numArgs);
  void opSetStrokeColorN(Object args[], int numArgs);
  GfxColorSpace *lookupNewColorSpace(Object *arg);

  // path segment operators
  void opMoveTo(Object args[], int numArgs);
  void opLineTo(Object args[], int numArgs);
  void opCurveTo(Object args[], int numArgs);
  void opCurveTo1(Object args[], int numArgs);
  void opCurveTo2(Object args[], int numArgs);
  void opRectangle(Object args[], int numArgs);
  void opClosePath(Object args[], int numArgs);

  // path painting operators
  void opEndPath(Object args[], int numArgs);
  void opStroke(Object args[], int numArgs);
  void opCloseStroke(Object args[], int numArgs);
  void opFill(Object args[], int numArgs);
  void opEOFill(Object args[], int numArgs);
  void opFillStroke(Object args[], int numArgs);
  void opCloseFillStroke(Object args[], int numArgs);
  void opEOFillStroke(Object args[], int numArgs);
  void opCloseEOFillStroke(Object args[], int numArgs);
  void opShFill(Object args[], int numArgs);
  void doPaint(GBool closeFirst, int fillRule, GBool strokeAfter);
  void doEndPath();

  // path clipping operators
  void opClip(Object args[], int numArgs);
  void opEOClip(Object args[], int numArgs);

  // text object operators
  void opBeginText(Object args[], int numArgs);
  void opEndText(Object args[], int numArgs);

  // text state operators
  void opSetCharSpacing(Object args[], int numArgs);
  void opSetFont(Object args[], int numArgs);
  void opSetTextLeading(Object args[], int numArgs);
  void opSetTextRender(Object args[], int numArgs);
  void opSetTextRise(Object args[], int numArgs);
  void opSetWordSpacing(Object args[], int numArgs);
  void opSetHorizScaling(Object args[], int numArgs);

  // text positioning operators
  void opTextMove(Object args[], int numArgs);
  void opTextMoveSet(Object args[], int numArgs);
  void opSetTextMatrix(Object args[], int numArgs);
  void opTextNextLine(Object args[], int numArgs);

  // text string operators
  void opShowText(Object args[], int numArgs);
  void opMoveShowText(Object args[], int numArgs);
  void opMoveSetShowText(Object args[], int numArgs);
  void opShowSpaceText(Object args[], int numArgs);
  void doShowText(GString *s);

  // XObject, image and form operators (GfxXObject.cc)
  void opXObject(Object args[], int numArgs);
  void doImage(Stream *str, GBool inlineImg);
  void doForm(Object *str, Ref ref);
  void doForm1(Object *str, Ref ref, Dict *resDict, Object *matrix, Object *bbox);
  void doFormAt(Object *str, Dict *dict, const double m[6], Object *bbox);
  void opBeginImage(Object args[], int numArgs);
  Stream *buildImageStream(EmbedStream **embed);
  void opImageData(Object args[], int numArgs);
  void opEndImage(Object args[], int numArgs);

  // Type 3 font operators (GfxXObject.cc)
  void opSetCharWidth(Object args[], int numArgs);
  void opSetCacheDevice(Object args[], int numArgs);

  // compatibility operators (GfxXObject.cc)
  void opBeginIgnoreUndef(Object args[], int numArgs);
  void opEndIgnoreUndef(Object args[], int numArgs);

  // marked content operators (GfxXObject.cc)
  void opBeginMarkedContent(Object args[], int numArgs);
  void opEndMarkedContent(Object args[], int numArgs);
  void opMarkPoint(Object args[], int numArgs);
  // Ends the marked-content sections opened above depth (those a form or
  // page content left open).
  void closeMarkedContent(int depth);

  OutputDev *out;
  GfxResources *res; // innermost level; owns the chain
  // The last font tag found and its font, valid while res stays the
  // innermost level: most content sets the same font before every string.
  GfxResources *fontHitRes;
  char fontHitTag[16];
  GfxFont *fontHitFont;
  void forgetFontHit() { fontHitRes = nullptr; }
  GfxState *state; // top of the save stack; owns the stack
  GBool fontChanged;
  GfxClipType clip;
  int ignoreUndef; // BX/EX nesting
  Parser *parser;  // null outside display()
  int saveDepth;   // q levels on the state stack
  int lostSaves;   // q levels beyond maxSaveDepth still to be matched by Q
  int formDepth;   // forms currently running
  // Marked content: sections open, those that were open when the running
  // form started (its EMCs cannot close them), and the depth of the section
  // whose ActualText is in force (0: none; an inner one has no effect).
  int markedDepth;
  int markedBase;
  int actualTextDepth;
  // The depth of the section of a hidden layer in force (0: none): nothing
  // inside it is drawn.
  int hiddenDepth;
  OptionalContent *optContent;
  Ref formStack[maxFormDepth]; // their references, outermost first (num -1: direct)
  GBool cycleReported;
  std::unordered_map<long long, Object> pageObjects; // see maxPageCachedObjects
  // Work done on the page so far (see maxPage...).
  int formDraws;
  int opsRun;
  int operandsRead;
  int glyphsShown;
  long long contentBytesLeft;
  GBool workSpent; // a budget ran out: the rest of the page is skipped
  void spendWork(const char *what, long long limit);

  static const Operator opTab[];
  static const int numOps;
};

#endif
