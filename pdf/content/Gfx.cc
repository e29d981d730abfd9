// The content-stream interpreter: page set-up and tear-down, the operator
// table and main loop, resource lookups, and the handlers of the state, path,
// paint, colour and text operators. Content comes from the page's streams
// through the parser; results go to the output device.
#include <cmath>
#include <cstring>
#include "support/gmem.h"
#include "support/GString.h"
#include "support/Error.h"
#include "syntax/Object.h"
#include "syntax/Array.h"
#include "syntax/Dict.h"
#include "stream/Stream.h"
#include "syntax/Lexer.h"
#include "syntax/Parser.h"
#include "font/GfxFont.h"
#include "content/GfxState.h"
#include "content/OutputDev.h"
#include "content/Gfx.h"

// Operators between two dump() calls, so that a device can flush as it goes.
static const int dumpInterval = 200;

// Fill rules of doPaint.
enum { fillNone, fillNonZero, fillEvenOdd };

//------------------------------------------------------------------------
// operator table
//------------------------------------------------------------------------

const Operator Gfx::opTab[] = {
    {"\"", 3, {tchkNum, tchkNum, tchkString}, &Gfx::opMoveSetShowText},
    {"'", 1, {tchkString}, &Gfx::opMoveShowText},
    {"B", 0, {tchkNone}, &Gfx::opFillStroke},
    {"B*", 0, {tchkNone}, &Gfx::opEOFillStroke},
    {"BDC", 2, {tchkName, tchkProps}, &Gfx::opBeginMarkedContent},
    {"BI", 0, {tchkNone}, &Gfx::opBeginImage},
    {"BMC", 1, {tchkName}, &Gfx::opBeginMarkedContent},
    {"BT", 0, {tchkNone}, &Gfx::opBeginText},
    {"BX", 0, {tchkNone}, &Gfx::opBeginIgnoreUndef},
    {"CS", 1, {tchkName}, &Gfx::opSetStrokeColorSpace},
    {"DP", 2, {tchkName, tchkProps}, &Gfx::opMarkPoint},
    {"Do", 1, {tchkName}, &Gfx::opXObject},
    {"EI", 0, {tchkNone}, &Gfx::opEndImage},
    {"EMC", 0, {tchkNone}, &Gfx::opEndMarkedContent},
    {"ET", 0, {tchkNone}, &Gfx::opEndText},
    {"EX", 0, {tchkNone}, &Gfx::opEndIgnoreUndef},
    {"F", 0, {tchkNone}, &Gfx::opFill},
    {"G", 1, {tchkNum}, &Gfx::opSetStrokeGray},
    {"ID", 0, {tchkNone}, &Gfx::opImageData},
    {"J", 1, {tchkInt}, &Gfx::opSetLineCap},
    {"K", 4, {tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opSetStrokeCMYKColor},
    {"M", 1, {tchkNum}, &Gfx::opSetMiterLimit},
    {"MP", 1, {tchkName}, &Gfx::opMarkPoint},
    {"Q", 0, {tchkNone}, &Gfx::opRestore},
    {"RG", 3, {tchkNum, tchkNum, tchkNum}, &Gfx::opSetStrokeRGBColor},
    {"S", 0, {tchkNone}, &Gfx::opStroke},
    {"SC", -4, {tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opSetStrokeColor},
    {"SCN", -5, {tchkSCN, tchkSCN, tchkSCN, tchkSCN, tchkSCN}, &Gfx::opSetStrokeColorN},
    {"T*", 0, {tchkNone}, &Gfx::opTextNextLine},
    {"TD", 2, {tchkNum, tchkNum}, &Gfx::opTextMoveSet},
    {"TJ", 1, {tchkArray}, &Gfx::opShowSpaceText},
    {"TL", 1, {tchkNum}, &Gfx::opSetTextLeading},
    {"Tc", 1, {tchkNum}, &Gfx::opSetCharSpacing},
    {"Td", 2, {tchkNum, tchkNum}, &Gfx::opTextMove},
    {"Tf", 2, {tchkName, tchkNum}, &Gfx::opSetFont},
    {"Tj", 1, {tchkString}, &Gfx::opShowText},
    {"Tm", 6, {tchkNum, tchkNum, tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opSetTextMatrix},
    {"Tr", 1, {tchkInt}, &Gfx::opSetTextRender},
    {"Ts", 1, {tchkNum}, &Gfx::opSetTextRise},
    {"Tw", 1, {tchkNum}, &Gfx::opSetWordSpacing},
    {"Tz", 1, {tchkNum}, &Gfx::opSetHorizScaling},
    {"W", 0, {tchkNone}, &Gfx::opClip},
    {"W*", 0, {tchkNone}, &Gfx::opEOClip},
    {"b", 0, {tchkNone}, &Gfx::opCloseFillStroke},
    {"b*", 0, {tchkNone}, &Gfx::opCloseEOFillStroke},
    {"c", 6, {tchkNum, tchkNum, tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opCurveTo},
    {"cm", 6, {tchkNum, tchkNum, tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opConcat},
    {"cs", 1, {tchkName}, &Gfx::opSetFillColorSpace},
    {"d", 2, {tchkArray, tchkNum}, &Gfx::opSetDash},
    {"d0", 2, {tchkNum, tchkNum}, &Gfx::opSetCharWidth},
    {"d1", 6, {tchkNum, tchkNum, tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opSetCacheDevice},
    {"f", 0, {tchkNone}, &Gfx::opFill},
    {"f*", 0, {tchkNone}, &Gfx::opEOFill},
    {"g", 1, {tchkNum}, &Gfx::opSetFillGray},
    {"gs", 1, {tchkName}, &Gfx::opSetExtGState},
    {"h", 0, {tchkNone}, &Gfx::opClosePath},
    {"i", 1, {tchkNum}, &Gfx::opSetFlat},
    {"j", 1, {tchkInt}, &Gfx::opSetLineJoin},
    {"k", 4, {tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opSetFillCMYKColor},
    {"l", 2, {tchkNum, tchkNum}, &Gfx::opLineTo},
    {"m", 2, {tchkNum, tchkNum}, &Gfx::opMoveTo},
    {"n", 0, {tchkNone}, &Gfx::opEndPath},
    {"q", 0, {tchkNone}, &Gfx::opSave},
    {"re", 4, {tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opRectangle},
    {"rg", 3, {tchkNum, tchkNum, tchkNum}, &Gfx::opSetFillRGBColor},
    {"ri", 1, {tchkName}, &Gfx::opSetRenderingIntent},
    {"s", 0, {tchkNone}, &Gfx::opCloseStroke},
    {"sc", -4, {tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opSetFillColor},
    {"scn", -5, {tchkSCN, tchkSCN, tchkSCN, tchkSCN, tchkSCN}, &Gfx::opSetFillColorN},
    {"sh", 1, {tchkName}, &Gfx::opShFill},
    {"v", 4, {tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opCurveTo1},
    {"w", 1, {tchkNum}, &Gfx::opSetLineWidth},
    {"y", 4, {tchkNum, tchkNum, tchkNum, tchkNum}, &Gfx::opCurveTo2},
};

// The count follows the table, so adding a row needs no second edit. findOp() works out the same
// quotient for itself.
const int Gfx::numOps = sizeof(opTab) / sizeof(Operator);
// These lines only give storage to constants whose values are set in the class, which a use by
// reference or address needs. To change a limit, change it there.
const int Gfx::maxSaveDepth;
const int Gfx::maxFormDepth;
const int Gfx::maxMarkedDepth;
const int Gfx::maxActualTextChars;
const int Gfx::maxPageFormDraws;
const int Gfx::maxPageOps;
const int Gfx::maxPageGlyphs;
const long long Gfx::maxPageContentBytes;
const int Gfx::maxStreamSyntaxErrors;

//------------------------------------------------------------------------
// GfxResources
//------------------------------------------------------------------------

GfxResources::GfxResources(GfxResources *next1) {
  // Stays null when the resource dictionary has no Font dictionary; lookupFont() then passes over
  // this level.
  fonts = nullptr;
  next = next1;
}

// Frees what this level holds but not the level behind next; ~Gfx() walks the chain and deletes
// the levels one by one.
GfxResources::~GfxResources() {
  delete fonts;
  xObjDict.free();
  colorSpaceDict.free();
  propertiesDict.free();
}

//------------------------------------------------------------------------
// Gfx
//------------------------------------------------------------------------

Gfx::Gfx(OutputDev *out1, int pageNum, Dict *resDict, int dpi, double x1, double y1, double x2,
         double y2, GBool crop, double cropX1, double cropY1, double cropX2, double cropY2,
         int rotate) {
  res = new GfxResources(nullptr);
  forgetFontHit();
  if (resDict) {
    initResources(res, resDict);
  } else {
    // Null objects fail the isDict() tests of the lookups, so a page without resources finds
    // nothing at this level, and the level's destructor can free them as usual.
    res->xObjDict.initNull();
    res->colorSpaceDict.initNull();
    res->propertiesDict.initNull();
  }

  out = out1;
  state = new GfxState(dpi, x1, y1, x2, y2, rotate, out->upsideDown());
  fontChanged = gFalse;
  clip = clipNone;
  ignoreUndef = 0;
  // Null outside display(); getPos() then answers -1 in place of a stream position.
  parser = nullptr;
  saveDepth = 0;
  lostSaves = 0;
  formDepth = 0;
  markedDepth = 0;
  markedBase = 0;
  actualTextDepth = 0;
  hiddenDepth = 0;
  optContent = nullptr;
  cycleReported = gFalse;
  formDraws = 0;
  opsRun = 0;
  operandsRead = 0;
  glyphsShown = 0;
  // The work counters start here and not in display(), so all content run through one Gfx draws on
  // the same limits.
  contentBytesLeft = maxPageContentBytes;
  workSpent = gFalse;

  // The device hears of the page before it gets any state: startPage() first, then the default
  // matrix, then the full set of state values, and only after that the crop clip.
  out->startPage(pageNum, state);
  out->setDefaultCTM(state->getCTM());
  out->updateAll(state);

  // The crop box becomes an ordinary path in the state, serves once as the clip, and is cleared
  // again. Without clearPath() its edges would be part of the first path the page paints.
  if (crop) {
    state->moveTo(cropX1, cropY1);
    state->lineTo(cropX2, cropY1);
    state->lineTo(cropX2, cropY2);
    state->lineTo(cropX1, cropY2);
    state->closePath();
    out->clip(state);
    state->clearPath();
  }
}

// Content may end with more q than Q. Each state still saved is restored with its own
// restoreState() call, so the device's save and restore calls balance before endPage(). The
// resource levels, the last state and the cached page objects go after that.
Gfx::~Gfx() {
  while (state->hasSaves()) {
    state = state->restore();
    out->restoreState(state);
  }
  out->endPage();
  while (res) {
    GfxResources *next = res->next;
    delete res;
    res = next;
  }
  delete state;
  for (auto &entry : pageObjects)
    entry.second.free();
}

// Fonts are built into a GfxFontDict at once, while the other three entries are stored as looked
// up, whatever their type. Code that reads them must therefore test isDict() first, as the lookups
// below do.
void Gfx::initResources(GfxResources *level, Dict *resDict) {
  Object obj;
  if (resDict->lookup("Font", &obj)->isDict()) level->fonts = new GfxFontDict(obj.getDict());
  obj.free();
  resDict->lookup("XObject", &level->xObjDict);
  resDict->lookup("ColorSpace", &level->colorSpaceDict);
  resDict->lookup("Properties", &level->propertiesDict);
}

// Checks the whole contents before running any of it: in an array of three entries where the last
// is no stream, the first two are not run either. The entries fetched for this check are freed
// again, and the lexer is given the original object.
void Gfx::display(Object *obj) {
  Object obj2;

  if (obj->isArray()) {
    for (int i = 0; i < obj->arrayGetLength(); ++i) {
      obj->arrayGet(i, &obj2);
      if (!obj2.isStream()) {
        error(-1, "Weird page contents");
        obj2.free();
        return;
      }
      obj2.free();
    }
  } else if (!obj->isStream()) {
    error(-1, "Weird page contents");
    return;
  }
  // An earlier call may have used up a limit; the flag is not cleared again here, so later
  // contents are not started.
  if (workSpent) return;
  // Operands resolve through the table of the document the contents came from.
  Dict *strDict = obj->isStream() ? obj->streamGetDict() : nullptr;
  XRef *docXRef = obj->isArray() ? obj->getArray()->getXRef()
                  : strDict      ? strDict->getXRef()
                                 : nullptr;
  Lexer *lexer = new Lexer(obj);
  // Must come before the Parser is made, because its constructor already reads tokens and those
  // bytes count too.
  lexer->setByteBudget(&contentBytesLeft);
  // The parser's first two tokens may already raise messages. Their number is handed to go() as
  // its starting count, since go() can only measure what happens after it begins.
  int errCountBefore = errorCount();
  parser = new Parser(lexer, docXRef); // reads two tokens ahead
  go(errorCount() - errCountBefore);
  closeMarkedContent(markedBase);
  // go() does not look at the byte budget itself, so a budget that ran out is turned into a report
  // here. The parser is deleted only afterwards, as getPos() needs it for the message.
  if (contentBytesLeft <= 0) spendWork("decoded content bytes", maxPageContentBytes);
  delete parser;
  parser = nullptr;
}

// Reports the first budget of the page that runs out; the page ends there.
void Gfx::spendWork(const char *what, long long limit) {
  // Only the first limit reached is reported; later calls do nothing. The flag also ends the loop
  // in go(), stops doShowText() and makes further display() calls return early.
  if (!workSpent) {
    error(getPos(), "Page needs more than %lld %s; rest of page skipped", limit, what);
    workSpent = gTrue;
  }
}

// Operands collect in args until a command arrives, which takes them all: for "1 0 0 RG" three
// numbers are stored, then execOp() runs RG with numArgs 3, and the slots are freed and the count
// returns to 0. syntaxErrors carries in what the parser's first reads reported.
void Gfx::go(int syntaxErrors) {
  Object obj;
  Object args[maxArgs];
  int numArgs = 0;
  int numCmds = 0;
  Lexer *lexer = parser->getLexer();
  // Syntax errors are counted per content stream. The index tells when the lexer has moved on to
  // the next stream of an array, where the count starts again.
  int stream = lexer->getStreamIndex();

  // Messages of the lexer and parser are syntax errors, as are those of
  // operators that cannot be run.
  int errCountBefore = errorCount();
  parser->getObj(&obj);
  syntaxErrors += errorCount() - errCountBefore;
  while (!obj.isEOF() && !workSpent) {
    if (obj.isCmd()) {
      // Counted before the operator runs, so exactly maxPageOps operators are let through and the
      // next one ends the page. Unknown and refused operators count as well.
      if (++opsRun > maxPageOps) {
        spendWork("operators", maxPageOps);
      } else if (!execOp(&obj, args, numArgs)) {
        ++syntaxErrors;
      }
      obj.free();
      // The operands are freed whether or not the operator ran, so a handler must not keep a bare
      // pointer into args after it returns.
      for (int i = 0; i < numArgs; ++i)
        args[i].free();
      numArgs = 0;
      if (++numCmds == dumpInterval) {
        out->dump();
        numCmds = 0;
      }
    } else if (++operandsRead > maxPageOperands) {
      // This operand never reached a slot, so it is freed here; operands already stored are freed
      // after the loop.
      spendWork("operands", maxPageOperands);
      obj.free();
    } else if (numArgs < maxArgs) {
      args[numArgs++] = obj; // moved: the slot owns it now
    } else {
      // The surplus operand is dropped and the first maxArgs stay, so the next operator still sees
      // a full list and is judged on that.
      error(getPos(), "Too many args in content stream");
      ++syntaxErrors;
      obj.free();
    }
    // Gives up on a badly damaged stream but not on the page: pending operands are dropped, the
    // rest of the stream is skipped, and the loop goes on with whatever follows, counting from
    // zero.
    if (syntaxErrors >= maxStreamSyntaxErrors && !workSpent) {
      error(getPos(), "%d syntax errors in one content stream; rest of the stream skipped",
            maxStreamSyntaxErrors);
      for (int i = 0; i < numArgs; ++i)
        args[i].free();
      numArgs = 0;
      parser->skipStream();
      stream = lexer->getStreamIndex();
      syntaxErrors = 0;
    }
    // The snapshot is taken after the operator has run, so messages from a handler, such as a
    // lineto without a current point, are not counted as syntax errors. Operators that cannot be
    // run were counted through the result of execOp().
    errCountBefore = errorCount();
    parser->getObj(&obj);
    // The reset comes before the new messages are added, so errors raised while reading the first
    // token of a new stream are charged to that stream.
    if (lexer->getStreamIndex() != stream) {
      stream = lexer->getStreamIndex();
      syntaxErrors = 0;
    }
    syntaxErrors += errorCount() - errCountBefore;
  }
  // Holds either the end-of-input object or, when a limit ended the loop, the object read last,
  // which nobody else would free.
  obj.free();

  // Stored operands are expected when a limit cut the page short, so they are reported only when
  // the input really ended.
  if (numArgs > 0 && !workSpent) error(getPos(), "Leftover args in content stream");
  for (int i = 0; i < numArgs; ++i)
    args[i].free();
  // Passes on the last, incomplete group of fewer than dumpInterval operators.
  if (numCmds > 0) out->dump();
}

// False means the operator could not be run, and go() counts that as a syntax error. A handler
// that reports a problem of its own still gives true, and so does an unknown operator while
// ignoreUndef is above zero.
GBool Gfx::execOp(Object *cmd, Object args[], int numArgs) {
  const char *name = cmd->getCmd();
  const Operator *op = findOp(name);

  if (!op) {
    if (ignoreUndef > 0) return gTrue;
    error(getPos(), "Unknown operator '%s'", name);
    return gFalse;
  }
  // A count of zero or more in the table must be met exactly, while a negative one is an upper
  // bound. RG has 3 and takes exactly three operands; SC has -4 and takes none to four, so a fifth
  // is refused.
  if (op->numArgs >= 0) {
    if (numArgs != op->numArgs) {
      error(getPos(), "Wrong number (%d) of args to '%s' operator", numArgs, name);
      return gFalse;
    }
  } else if (numArgs > -op->numArgs) {
    error(getPos(), "Too many (%d) args to '%s' operator", numArgs, name);
    return gFalse;
  }
  for (int i = 0; i < numArgs; ++i) {
    if (!checkArg(&args[i], op->tchk[i])) {
      error(getPos(), "Arg #%d to '%s' operator is wrong type (%s)", i, name,
            args[i].getTypeName());
      return gFalse;
    }
  }
  (this->*op->func)(args, numArgs);
  return gTrue;
}

// Operator names are at most three bytes: packed into a word they index an
// open-addressed table, built once (thread-safe static) and read-only after.
static inline Guint opKey(const char *name) {
  // The first byte goes into the lowest eight bits: "BT" is 0x42 and 0x54 and gives 0x5442. The
  // result is 0 for the empty name and for names of four bytes or more, so 0 can stand for "no
  // operator".
  Guint key = 0;
  for (int i = 0; i < 4; ++i) {
    if (!name[i]) return key;
    key |= (Guint)(Guchar)name[i] << (8 * i);
  }
  return 0; // longer than any operator
}

// Unsigned multiplication wraps round by definition, and the top eight of the 32 bits give a slot
// from 0 to 255, the size of the table in findOp().
static inline int opSlot(Guint key) { return (int)((key * 0x9E3779B1u) >> 24); }

// A collision moves on to the next slot, wrapping from 255 to 0, both when the table is filled and
// when it is searched; the two must use the same steps. Fewer than 128 of the 256 slots are taken,
// so both loops meet an empty slot and end.
const Operator *Gfx::findOp(const char *name) {
  struct Index {
    Guint keys[256];
    signed char ops[256];
    Index() {
      static_assert(sizeof(opTab) / sizeof(Operator) < 128, "ops fit a signed char");
      // -1 marks an empty slot. An entry of keys means something only where ops is not negative,
      // which is why the search tests ops first.
      for (int i = 0; i < 256; ++i)
        ops[i] = -1;
      for (int i = 0; i < (int)(sizeof(opTab) / sizeof(Operator)); ++i) {
        Guint key = opKey(opTab[i].name);
        int s = opSlot(key);
        while (ops[s] >= 0)
          s = (s + 1) & 255;
        keys[s] = key;
        ops[s] = (signed char)i;
      }
    }
  };
  static const Index index;
  Guint key = opKey(name);
  // Empty and overlong names have no usable key and are turned away before probing.
  if (!key) return nullptr;
  for (int s = opSlot(key);; s = (s + 1) & 255) {
    if (index.ops[s] < 0) return nullptr;
    if (index.keys[s] == key) return &opTab[index.ops[s]];
  }
}

// Checks the type of an operand only, not its range. tchkInt refuses a real number even when it is
// whole, so "1.0 J" is reported as a wrong type.
GBool Gfx::checkArg(Object *arg, TchkType type) {
  switch (type) {
  case tchkBool:
    return arg->isBool();
  case tchkInt:
    return arg->isInt();
  case tchkNum:
    return arg->isNum();
  case tchkString:
    return arg->isString();
  case tchkName:
    return arg->isName();
  case tchkArray:
    return arg->isArray();
  // The properties of BDC and DP may be written in place as a dictionary or given as a name.
  case tchkProps:
    return arg->isDict() || arg->isName();
  case tchkSCN:
    return arg->isNum() || arg->isName();
  // Stands in the rows of operators without operands. execOp() has already insisted on zero
  // operands there, so its loop does not get this far for them.
  case tchkNone:
    return gFalse;
  }
  return gFalse;
}

FileOffset Gfx::getPos() { return parser ? parser->getPos() : -1; }

// Remembers the last font found, since content tends to select the same few fonts again and again.
// The remembered answer holds only while res is the same level; otherwise the levels are searched
// from the innermost outwards and the first match wins.
GfxFont *Gfx::lookupFont(const char *name) {
  if (fontHitRes == res && !strcmp(name, fontHitTag)) return fontHitFont;
  for (GfxResources *r = res; r; r = r->next) {
    if (r->fonts) {
      GfxFont *font = r->fonts->lookup(name);
      if (font) {
        size_t n = strlen(name);
        // The strict comparison leaves room for the terminating zero. A longer tag is still found,
        // only not remembered.
        if (n < sizeof(fontHitTag)) {
          memcpy(fontHitTag, name, n + 1);
          fontHitFont = font;
          // Stores the level where the search began, not the one that had the font, because the
          // answer depends on the starting point: an inner level may define the same tag
          // differently.
          fontHitRes = res;
        }
        return font;
      }
    }
  }
  error(getPos(), "unknown font tag '%s'", name);
  return nullptr;
}

// Besides the object, the caller learns where it came from: ref is the object's reference, or
// -1/-1 when it stands directly in the dictionary. An entry that resolves to null counts as absent
// and the next level is tried.
GBool Gfx::lookupXObject(const char *name, Object *obj, Ref *ref) {
  for (GfxResources *r = res; r; r = r->next) {
    if (r->xObjDict.isDict()) {
      Object nf;
      r->xObjDict.dictLookupNF(name, &nf);
      if (nf.isRef()) {
        *ref = nf.getRef();
      } else {
        ref->num = ref->gen = -1;
      }
      fetchCached(&nf, obj);
      nf.free();
      if (!obj->isNull()) return gTrue;
      obj->free();
    }
  }
  error(getPos(), "XObject '%s' is unknown", name);
  return gFalse;
}

// Hands out a copy that the caller must free, while the cache keeps its own until ~Gfx(). Direct
// objects are copied without touching the cache.
Object *Gfx::fetchCached(Object *nf, Object *obj) {
  if (!nf->isRef()) return nf->copy(obj);
  Ref r = nf->getRef();
  // The object number fills the upper 32 bits and the generation the lower: 5 0 R gives 5 * 2^32 =
  // 21474836480. The unsigned cast stops a negative generation from spreading its sign bits over
  // the object number.
  long long key = ((long long)r.num << 32) | (unsigned int)r.gen;
  auto it = pageObjects.find(key);
  if (it != pageObjects.end()) return it->second.copy(obj);
  int errCountBefore = errorCount();
  nf->fetch(obj);
  // An object whose fetch reported something is not stored, so its next use fetches it again. Once
  // the cache is full, further objects are simply fetched every time.
  if (errorCount() == errCountBefore && (int)pageObjects.size() < maxPageCachedObjects)
    obj->copy(&pageObjects[key]);
  return obj;
}

Object *Gfx::lookupCached(Dict *dict, const char *key, Object *obj) {
  Object nf;
  dict->lookupNF(key, &nf);
  fetchCached(&nf, obj);
  nf.free();
  return obj;
}

// Leaves a null object when no level knows the name and reports nothing, because the name may
// still be that of a colour space family; lookupNewColorSpace() decides that.
void Gfx::lookupColorSpace(const char *name, Object *obj) {
  for (GfxResources *r = res; r; r = r->next) {
    if (r->colorSpaceDict.isDict()) {
      if (!r->colorSpaceDict.dictLookup(name, obj)->isNull()) return;
      obj->free();
    }
  }
  obj->initNull();
}

//------------------------------------------------------------------------
// graphics state operators
//------------------------------------------------------------------------

void Gfx::opSave(Object[], int) {
  // Levels past the limit are only counted. With the limit reached, three more q set lostSaves to
  // 3, and the next three Q just count it down; the fourth Q restores a real state. The message
  // appears when the count leaves zero, not for each q.
  if (saveDepth >= maxSaveDepth) {
    if (lostSaves == 0) error(getPos(), "Too many nested 'q' operators; further levels ignored");
    ++lostSaves;
    return;
  }
  out->saveState(state);
  state = state->save();
  ++saveDepth;
}

void Gfx::opRestore(Object[], int) {
  // A Q that matches an ignored q has nothing to restore.
  if (lostSaves > 0) {
    --lostSaves;
    state->clearPath();
    return;
  }
  // Lowered only if a state was really saved, so the depth does not fall below zero on a surplus
  // Q.
  if (state->hasSaves() && saveDepth > 0) --saveDepth;
  state = state->restore();
  out->restoreState(state);
  state->clearPath();
}

void Gfx::opConcat(Object args[], int) {
  double m[6];
  for (int i = 0; i < 6; ++i)
    m[i] = args[i].getNum();
  state->concatCTM(m[0], m[1], m[2], m[3], m[4], m[5]);
  out->updateCTM(state, m[0], m[1], m[2], m[3], m[4], m[5]);
  // A new matrix changes how the font appears on the page. The device is told by doShowText() just
  // before the next string, so several changes in a row cost one updateFont() call.
  fontChanged = gTrue;
}

void Gfx::opSetDash(Object args[], int) {
  // An empty array is a solid line and reaches the state as a null pointer with length 0. The
  // allocated array is not freed here; it is left to the state.
  Array *a = args[0].getArray();
  int length = a->getLength();
  double *dash = nullptr;
  if (length > 0) {
    dash = (double *)gmalloc(gmulSize(length, (int)sizeof(double)));
    for (int i = 0; i < length; ++i) {
      Object obj;
      // A non-number in the dash array reads as 0.
      dash[i] = a->get(i, &obj)->isNum() ? obj.getNum() : 0;
      obj.free();
    }
  }
  state->setLineDash(dash, length, args[1].getNum());
  out->updateLineDash(state);
}

void Gfx::opSetFlat(Object args[], int) {
  state->setFlatness(truncToInt(args[0].getNum()));
  out->updateFlatness(state);
}

void Gfx::opSetLineJoin(Object args[], int) {
  state->setLineJoin(args[0].getInt());
  out->updateLineJoin(state);
}

void Gfx::opSetLineCap(Object args[], int) {
  state->setLineCap(args[0].getInt());
  out->updateLineCap(state);
}

void Gfx::opSetMiterLimit(Object args[], int) {
  state->setMiterLimit(args[0].getNum());
  out->updateMiterLimit(state);
}

void Gfx::opSetLineWidth(Object args[], int) {
  state->setLineWidth(args[0].getNum());
  out->updateLineWidth(state);
}

// Parameter dictionaries and rendering intents change nothing a text device sees.
void Gfx::opSetExtGState(Object[], int) {}

void Gfx::opSetRenderingIntent(Object[], int) {}

//------------------------------------------------------------------------
// colour operators
//------------------------------------------------------------------------

void Gfx::opSetFillGray(Object args[], int) {
  // The operator selects the colour space together with the value, so components set later by sc
  // are read in this space until another operator changes it. The other gray, CMYK and RGB
  // handlers follow the same order.
  state->setFillColorSpace(new GfxColorSpace(colorGray));
  state->setFillGray(args[0].getNum());
  out->updateFillColor(state);
}

void Gfx::opSetStrokeGray(Object args[], int) {
  state->setStrokeColorSpace(new GfxColorSpace(colorGray));
  state->setStrokeGray(args[0].getNum());
  out->updateStrokeColor(state);
}

void Gfx::opSetFillCMYKColor(Object args[], int) {
  state->setFillColorSpace(new GfxColorSpace(colorCMYK));
  state->setFillCMYK(args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum());
  out->updateFillColor(state);
}

void Gfx::opSetStrokeCMYKColor(Object args[], int) {
  state->setStrokeColorSpace(new GfxColorSpace(colorCMYK));
  state->setStrokeCMYK(args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum());
  out->updateStrokeColor(state);
}

void Gfx::opSetFillRGBColor(Object args[], int) {
  state->setFillColorSpace(new GfxColorSpace(colorRGB));
  state->setFillRGB(args[0].getNum(), args[1].getNum(), args[2].getNum());
  out->updateFillColor(state);
}

void Gfx::opSetStrokeRGBColor(Object args[], int) {
  state->setStrokeColorSpace(new GfxColorSpace(colorRGB));
  state->setStrokeRGB(args[0].getNum(), args[1].getNum(), args[2].getNum());
  out->updateStrokeColor(state);
}

// The space named by a cs/CS operand, or null (reported) when it cannot be
// built. A name that is no resource may still be a family name (DeviceRGB).
GfxColorSpace *Gfx::lookupNewColorSpace(Object *arg) {
  Object obj;
  lookupColorSpace(arg->getName(), &obj);
  // When no resource has the name, the operand itself is passed on, so a plain "/DeviceRGB cs"
  // works without a ColorSpace entry.
  GfxColorSpace *colorSpace = new GfxColorSpace(obj.isNull() ? arg : &obj);
  obj.free();
  if (!colorSpace->isOk()) {
    colorSpace->release();
    error(getPos(), "Bad colorspace");
    return nullptr;
  }
  return colorSpace;
}

// After a space that cannot be built, the previous one stays in force, but the colour is still
// reset to zeros and the device is still told.
void Gfx::opSetFillColorSpace(Object args[], int) {
  double x[4] = {0, 0, 0, 0};
  GfxColorSpace *colorSpace = lookupNewColorSpace(&args[0]);
  if (colorSpace) state->setFillColorSpace(colorSpace);
  state->setFillColor(x);
  out->updateFillColor(state);
}

void Gfx::opSetStrokeColorSpace(Object args[], int) {
  double x[4] = {0, 0, 0, 0};
  GfxColorSpace *colorSpace = lookupNewColorSpace(&args[0]);
  if (colorSpace) state->setStrokeColorSpace(colorSpace);
  state->setStrokeColor(x);
  out->updateStrokeColor(state);
}

// Components not given stay 0: "0.5 sc" passes 0.5, 0, 0, 0. The number of operands is not
// compared with the colour space.
void Gfx::opSetFillColor(Object args[], int numArgs) {
  double x[4] = {0, 0, 0, 0};
  for (int i = 0; i < numArgs && i < 4; ++i)
    x[i] = args[i].getNum();
  state->setFillColor(x);
  out->updateFillColor(state);
}

void Gfx::opSetStrokeColor(Object args[], int numArgs) {
  double x[4] = {0, 0, 0, 0};
  for (int i = 0; i < numArgs && i < 4; ++i)
    x[i] = args[i].getNum();
  state->setStrokeColor(x);
  out->updateStrokeColor(state);
}

// Components are the leading numbers; a pattern name ends them.
static void getSCNComps(Object args[], int numArgs, double *x) {
  // "0.2 0.4 /P1 scn" leaves 0.2, 0.4, 0, 0 in x, and "/P1 scn" leaves the caller's zeros. The
  // table admits five operands so that a name can follow four numbers.
  for (int i = 0; i < numArgs && i < 4 && args[i].isNum(); ++i)
    x[i] = args[i].getNum();
}

void Gfx::opSetFillColorN(Object args[], int numArgs) {
  double x[4] = {0, 0, 0, 0};
  getSCNComps(args, numArgs, x);
  state->setFillColor(x);
  out->updateFillColor(state);
}

void Gfx::opSetStrokeColorN(Object args[], int numArgs) {
  double x[4] = {0, 0, 0, 0};
  getSCNComps(args, numArgs, x);
  state->setStrokeColor(x);
  out->updateStrokeColor(state);
}

//------------------------------------------------------------------------
// path segment operators
//------------------------------------------------------------------------

void Gfx::opMoveTo(Object args[], int) { state->moveTo(args[0].getNum(), args[1].getNum()); }

void Gfx::opLineTo(Object args[], int) {
  if (!state->isCurPt()) {
    error(getPos(), "No current point in lineto");
    return;
  }
  state->lineTo(args[0].getNum(), args[1].getNum());
}

void Gfx::opCurveTo(Object args[], int) {
  if (!state->isCurPt()) {
    error(getPos(), "No current point in curveto");
    return;
  }
  state->curveTo(args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum(),
                 args[4].getNum(), args[5].getNum());
}

// The v operator has no first control point of its own; the current point takes that place, so it
// must exist before its coordinates are read.
void Gfx::opCurveTo1(Object args[], int) {
  if (!state->isCurPt()) {
    error(getPos(), "No current point in curveto1");
    return;
  }
  state->curveTo(state->getCurX(), state->getCurY(), args[0].getNum(), args[1].getNum(),
                 args[2].getNum(), args[3].getNum());
}

// The y operator gives its end point once, and it serves as the second control point too.
void Gfx::opCurveTo2(Object args[], int) {
  if (!state->isCurPt()) {
    error(getPos(), "No current point in curveto2");
    return;
  }
  double x3 = args[2].getNum(), y3 = args[3].getNum();
  state->curveTo(args[0].getNum(), args[1].getNum(), x3, y3, x3, y3);
}

// Starts a subpath of its own and so needs no current point. "10 20 30 40 re" goes through
// (10,20), (40,20), (40,60) and (10,60) and closes; a negative width or height only turns the
// direction round.
void Gfx::opRectangle(Object args[], int) {
  double x = args[0].getNum(), y = args[1].getNum();
  double w = args[2].getNum(), h = args[3].getNum();
  state->moveTo(x, y);
  state->lineTo(x + w, y);
  state->lineTo(x + w, y + h);
  state->lineTo(x, y + h);
  state->closePath();
}

void Gfx::opClosePath(Object[], int) {
  if (!state->isPath()) {
    error(getPos(), "No current point in closepath");
    return;
  }
  state->closePath();
}

//------------------------------------------------------------------------
// path painting operators
//------------------------------------------------------------------------

void Gfx::opEndPath(Object[], int) { doEndPath(); }

// The painting handlers differ only in what they give doPaint(): whether to close the path first,
// the fill rule, and whether to stroke. For instance, b* closes, fills by the even-odd rule and
// strokes.
void Gfx::opStroke(Object[], int) { doPaint(gFalse, fillNone, gTrue); }

void Gfx::opCloseStroke(Object[], int) { doPaint(gTrue, fillNone, gTrue); }

void Gfx::opFill(Object[], int) { doPaint(gFalse, fillNonZero, gFalse); }

void Gfx::opEOFill(Object[], int) { doPaint(gFalse, fillEvenOdd, gFalse); }

void Gfx::opFillStroke(Object[], int) { doPaint(gFalse, fillNonZero, gTrue); }

void Gfx::opCloseFillStroke(Object[], int) { doPaint(gTrue, fillNonZero, gTrue); }

void Gfx::opEOFillStroke(Object[], int) { doPaint(gFalse, fillEvenOdd, gTrue); }

void Gfx::opCloseEOFillStroke(Object[], int) { doPaint(gTrue, fillEvenOdd, gTrue); }

// Without a current point a painting operator does nothing at all, and a
// pending clip stays pending.
void Gfx::doPaint(GBool closeFirst, int fillRule, GBool strokeAfter) {
  if (!state->isCurPt()) return;
  if (state->isPath()) {
    // The order matters: closing adds the last edge to both fill and stroke, and the stroke goes
    // over the fill.
    if (closeFirst) state->closePath();
    if (fillRule == fillNonZero)
      out->fill(state);
    else if (fillRule == fillEvenOdd)
      out->eoFill(state);
    if (strokeAfter) out->stroke(state);
  }
  doEndPath();
}

// Shadings are not drawn.
void Gfx::opShFill(Object[], int) {}

// W and W* merely note a clip; it is applied here, after painting, so the path itself is still
// painted under the old clip. In "W n" nothing is painted and the path only clips. Resetting clip
// keeps the next path from clipping as well.
void Gfx::doEndPath() {
  if (state->isPath()) {
    if (clip == clipNormal)
      out->clip(state);
    else if (clip == clipEO)
      out->eoClip(state);
  }
  clip = clipNone;
  state->clearPath();
}

//------------------------------------------------------------------------
// path clipping operators
//------------------------------------------------------------------------

void Gfx::opClip(Object[], int) { clip = clipNormal; }

void Gfx::opEOClip(Object[], int) { clip = clipEO; }

//------------------------------------------------------------------------
// text object operators
//------------------------------------------------------------------------

void Gfx::opBeginText(Object[], int) {
  // Every BT starts again from the identity matrix with the line at the origin; font, spacing and
  // leading are left as they were. The font is marked as changed because its size on the page
  // depends on the text matrix.
  state->setTextMat(1, 0, 0, 1, 0, 0);
  state->textMoveTo(0, 0);
  out->updateTextMat(state);
  out->updateTextPos(state);
  fontChanged = gTrue;
}

void Gfx::opEndText(Object[], int) {}

//------------------------------------------------------------------------
// text state operators
//------------------------------------------------------------------------

void Gfx::opSetCharSpacing(Object args[], int) {
  state->setCharSpace(args[0].getNum());
  out->updateCharSpace(state);
}

// With an unknown tag the earlier font and size stay in force; lookupFont() has already reported
// it.
void Gfx::opSetFont(Object args[], int) {
  GfxFont *font = lookupFont(args[0].getName());
  if (!font) return;
  state->setFont(font, args[1].getNum());
  fontChanged = gTrue;
}

// The device is not told, since leading has no effect until T*, ' or " moves to the next line.
void Gfx::opSetTextLeading(Object args[], int) { state->setLeading(args[0].getNum()); }

void Gfx::opSetTextRender(Object args[], int) {
  state->setRender(args[0].getInt());
  out->updateRender(state);
}

void Gfx::opSetTextRise(Object args[], int) {
  state->setRise(args[0].getNum());
  out->updateRise(state);
}

void Gfx::opSetWordSpacing(Object args[], int) {
  state->setWordSpace(args[0].getNum());
  out->updateWordSpace(state);
}

void Gfx::opSetHorizScaling(Object args[], int) {
  state->setHorizScaling(args[0].getNum());
  out->updateHorizScaling(state);
}

//------------------------------------------------------------------------
// text positioning operators
//------------------------------------------------------------------------

void Gfx::opTextMove(Object args[], int) {
  // Moves from the start of the current line, not from where the last glyph ended: with the line
  // at (100,700), "0 -12 Td" leads to (100,688) however much text was shown.
  state->textMoveTo(state->getLineX() + args[0].getNum(), state->getLineY() + args[1].getNum());
  out->updateTextPos(state);
}

void Gfx::opTextMoveSet(Object args[], int) {
  double ty = args[1].getNum();
  // The sign is turned because leading counts downwards: "0 -12 TD" sets it to 12, and a following
  // T* goes down another 12.
  state->setLeading(-ty);
  state->textMoveTo(state->getLineX() + args[0].getNum(), state->getLineY() + ty);
  out->updateTextPos(state);
}

void Gfx::opSetTextMatrix(Object args[], int) {
  state->setTextMat(args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum(),
                    args[4].getNum(), args[5].getNum());
  // The new matrix already holds the position, so the line offset kept from earlier moves has to
  // go back to zero or it would be added on top.
  state->textMoveTo(0, 0);
  out->updateTextMat(state);
  out->updateTextPos(state);
  fontChanged = gTrue;
}

void Gfx::opTextNextLine(Object[], int) {
  state->textMoveTo(state->getLineX(), state->getLineY() - state->getLeading());
  out->updateTextPos(state);
}

//------------------------------------------------------------------------
// text string operators
//------------------------------------------------------------------------

void Gfx::opShowText(Object args[], int) {
  if (!state->getFont()) {
    error(getPos(), "No font in show");
    return;
  }
  doShowText(args[0].getString());
}

// Does what T* and Tj do together. The font is checked first, so without one the line does not
// move either.
void Gfx::opMoveShowText(Object args[], int) {
  if (!state->getFont()) {
    error(getPos(), "No font in move/show");
    return;
  }
  state->textMoveTo(state->getLineX(), state->getLineY() - state->getLeading());
  out->updateTextPos(state);
  doShowText(args[0].getString());
}

void Gfx::opMoveSetShowText(Object args[], int) {
  if (!state->getFont()) {
    error(getPos(), "No font in move/set/show");
    return;
  }
  // The first operand is the word spacing and the second the character spacing. Both stay in force
  // for later strings.
  state->setWordSpace(args[0].getNum());
  state->setCharSpace(args[1].getNum());
  state->textMoveTo(state->getLineX(), state->getLineY() - state->getLeading());
  out->updateWordSpace(state);
  out->updateCharSpace(state);
  out->updateTextPos(state);
  doShowText(args[2].getString());
}

void Gfx::opShowSpaceText(Object args[], int) {
  Array *a;
  Object obj;

  if (!state->getFont()) {
    error(getPos(), "No font in show/space");
    return;
  }
  a = args[0].getArray();
  for (int i = 0; i < a->getLength(); ++i) {
    // Direct elements are read in place: copying each string cost a heap
    // allocation per element, which in kerned text is per glyph.
    Object *elem = a->peekNF(i);
    // An indirect element is fetched into obj, which must be freed at the end of the round; a
    // direct one belongs to the array and must not be. Comparing elem with &obj tells the two
    // apart.
    if (elem->isRef()) elem = a->get(i, &obj);
    if (elem->isNum()) {
      // Thousandths of the font size, against the text direction; not scaled
      // by the horizontal scaling.
      double shift = -elem->getNum() * 0.001 * state->getFontSize();
      // With a font size of 12, the element -250 gives 250 * 0.001 * 12 = 3 units forward. The
      // shift goes along y when the font writes vertically and along x otherwise; the device gets
      // the unscaled number.
      if (state->getFont()->getWMode16() == 1)
        state->textShift(0, shift);
      else
        state->textShift(shift);
      out->updateTextShift(state, elem->getNum());
    } else if (elem->isString()) {
      doShowText(elem->getString());
    } else {
      error(getPos(), "Element of show/space array must be number or string");
    }
    if (elem == &obj) obj.free();
  }
}

// Draws one string and moves the text position past it. Two-byte fonts go code by code with their
// CID; other fonts go glyph by glyph or as a whole string, as the device prefers. All three ways
// must advance the position by the same rules, or the text after the string would be misplaced.
void Gfx::doShowText(GString *s) {
  GfxFont *font = state->getFont();
  double riseX, riseY;

  if (workSpent) return;
  // Hidden text still moves the text position.
  GBool show = hiddenDepth == 0;
  // Bytes are counted, not glyphs, so ten bytes of two-byte codes use up ten although they draw
  // five. Comparing with what is left, and not with a sum, keeps the counter from overflowing. A
  // string that does not fit is not shown at all.
  if (s->getLength() > maxPageGlyphs - glyphsShown) {
    spendWork("glyphs", maxPageGlyphs);
    return;
  }
  glyphsShown += s->getLength();

  // Font, matrix and BT changes are gathered until here. Hidden text passes this point too, so the
  // device knows the font when visible text follows.
  if (fontChanged) {
    out->updateFont(state);
    fontChanged = gFalse;
  }
  // The rise is turned into a page offset once and added only to the drawing positions. The text
  // position itself stays on the baseline.
  state->textTransformDelta(0, state->getRise(), &riseX, &riseY);

  const Guchar *p = (const Guchar *)s->getCString();
  int len = s->getLength();
  double fontSize = state->getFontSize();
  double horizScaling = state->getHorizScaling();
  double charSpace = state->getCharSpace();
  double wordSpace = state->getWordSpace();

  // Spacing is added after the horizontal scaling and is not scaled by it.
  if (font->is16Bit()) {
    // Word spacing applies to the one-byte code 32 only (PDF 1.7 9.3.3); in
    // vertical writing glyphs advance by their vertical displacement, which
    // the horizontal scaling does not touch.
    GBool vert = font->getWMode16() == 1;
    if (show) out->beginString(state, s);
    while (len > 0) {
      Guint code;
      int n;
      // Gives the CID and also the code and the number of bytes it took. The loop moves on by n,
      // so it relies on n being at least 1 and no more than len.
      int cid = font->getCID16(p, len, &code, &n);
      double tdx = 0, tdy = 0;
      // A two-byte code of value 32 gets the character spacing but no word spacing, as n is 2.
      double space = charSpace + (n == 1 && code == 32 ? wordSpace : 0);
      if (vert)
        tdy = fontSize * font->getHeight16(cid) + space;
      else
        tdx = fontSize * horizScaling * font->getWidth16(cid) + space;
      double dx, dy;
      // tdx and tdy are in text space, which textShift() expects; the device gets the same advance
      // transformed into dx and dy.
      state->textTransformDelta(tdx, tdy, &dx, &dy);
      if (show)
        out->drawChar16(state, state->getCurX() + riseX, state->getCurY() + riseY, dx, dy, code, n,
                        cid);
      // Comes after drawing, because getCurX() and getCurY() have to give the glyph's origin when
      // it is drawn.
      state->textShift(tdx, tdy);
      p += n;
      len -= n;
    }
    if (show) out->endString(state);
  } else if (out->useDrawChar()) {
    if (show) out->beginString(state, s);
    for (int i = 0; i < len; ++i) {
      Guchar c = p[i];
      // With size 12, scaling 1, a glyph width of 0.5 and character spacing 0.2, the advance is 12
      // * 0.5 + 0.2 = 6.2. A space with word spacing 1 would advance by 7.2.
      double w = fontSize * horizScaling * font->getWidth(c) + charSpace;
      if (c == ' ') w += wordSpace;
      double dx, dy;
      state->textTransformDelta(w, 0, &dx, &dy);
      if (show) out->drawChar(state, state->getCurX() + riseX, state->getCurY() + riseY, dx, dy, c);
      state->textShift(w);
    }
    if (show) out->endString(state);
  } else {
    if (show) out->drawString(state, s);
    // The device has drawn the whole string, so the position moves once by the total: the width of
    // all glyphs, the character spacing once per byte, and the word spacing for each space.
    double w = fontSize * horizScaling * font->getWidth(s) + charSpace * len;
    for (int i = 0; i < len; ++i) {
      if (p[i] == ' ') w += wordSpace;
    }
    state->textShift(w);
  }
}
