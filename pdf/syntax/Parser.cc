// Composite objects from tokens: arrays, dictionaries, num gen R references,
// streams (which are only located, never read here), and the hand-over of
// raw inline-image bytes after the ID keyword.
#include "syntax/Parser.h"

#include <cstring>
#include "stream/Decrypt.h"
#include "support/Error.h"

Parser::Parser(Lexer *lexerA, XRef *xrefA)
    : lexer(lexerA), xref(xrefA), inlineImg(0), objBudget(nullptr) {
  lexer->getObj(&buf1);
  lexer->getObj(&buf2);
}

Parser::~Parser() {
  buf1.free();
  buf2.free();
  delete lexer;
}

Object *Parser::getObj(Object *obj, const CryptFilters *crypt, int objNum, int objGen, int depth) {
  // the caller has read the inline image's data: resume after it
  if (inlineImg == 2) refill();

  if (objBudget) {
    if (*objBudget <= 0) return obj->initError();
    --*objBudget;
  }

  if ((buf1.isCmd("[") || buf1.isCmd("<<")) && depth >= maxNesting) {
    error(getPos(), "Too deeply nested array or dictionary");
    skipComposite();
    return obj->initError();
  }

  // array
  if (buf1.isCmd("[")) {
    shift();
    obj->initArray(xref);
    while (!buf1.isCmd("]") && !buf1.isEOF() && !(objBudget && *objBudget <= 0)) {
      Object obj2;
      getObj(&obj2, crypt, objNum, objGen, depth + 1);
      obj->arrayAdd(&obj2);
    }
    if (buf1.isEOF()) error(getPos(), "End of file inside array");
    shift();

    // dictionary or stream
  } else if (buf1.isCmd("<<")) {
    shift();
    obj->initDict(xref);
    while (!buf1.isCmd(">>") && !buf1.isEOF() && !(objBudget && *objBudget <= 0)) {
      if (!buf1.isName()) {
        error(getPos(), "Dictionary key must be a name object");
        shift();
      } else {
        char *key = copyString(buf1.getName());
        shift();
        if (buf1.isEOF() || buf1.isError()) {
          gfree(key);
          break;
        }
        Object obj2;
        getObj(&obj2, crypt, objNum, objGen, depth + 1);
        obj->dictAdd(key, &obj2);
      }
    }
    if (buf1.isEOF()) error(getPos(), "End of file inside dictionary");
    if (buf2.isCmd("stream")) {
      Stream *str = makeStream(obj, crypt, objNum, objGen);
      if (str) {
        obj->initStream(str);
      } else {
        obj->free();
        obj->initError();
      }
    } else {
      shift();
    }

    // indirect reference or integer
  } else if (buf1.isInt()) {
    int num = buf1.getInt();
    shift();
    if (buf1.isInt() && buf2.isCmd("R")) {
      // Object numbers and generations are never negative: such a
      // reference names nothing, and no table or cache has to key on it.
      if (num < 0 || buf1.getInt() < 0) {
        error(getPos(), "Bad object reference (%d %d R)", num, buf1.getInt());
        obj->initNull();
      } else {
        obj->initRef(num, buf1.getInt(), xref);
      }
      shift();
      shift();
    } else {
      obj->initInt(num);
    }

    // string, decrypted on its own
  } else if (buf1.isString() && crypt && crypt->strAlg != cryptNone) {
    takeToken(obj);
    Decrypt decrypt(crypt, crypt->strAlg, objNum, objGen);
    decrypt.decryptString(obj->getString());
    shift();

    // simple object
  } else {
    takeToken(obj);
    shift();
  }

  return obj;
}

// Consumes the composite that starts in buf1, however deep, without recursion.
void Parser::skipComposite() {
  int depth = 0;
  do {
    if (buf1.isCmd("[") || buf1.isCmd("<<"))
      ++depth;
    else if (buf1.isCmd("]") || buf1.isCmd(">>"))
      --depth;
    shift();
  } while (depth > 0 && !buf1.isEOF());
}

namespace {

inline bool isStreamSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\0';
}

const char endstreamKeyword[] = "endstream";
const int endstreamLen = 9;

// Whether white space and then "endstream" follow at pos in s.
bool endstreamAt(Stream *s, FileOffset pos) {
  s->setPos(pos);
  int c;
  do {
    c = s->getChar();
  } while (isStreamSpace(c));
  for (int i = 0; i < endstreamLen; ++i) {
    if (c != endstreamKeyword[i]) return false;
    c = s->getChar();
  }
  return true;
}

// Where the stream data ends before the first "endstream" at or after from
// in s (the end of line before the keyword not counted), or -1.
FileOffset findEndstream(Stream *s, FileOffset from) {
  s->setPos(from);
  Guchar buf[4096 + endstreamLen];
  int kept = 0;         // bytes of the previous block kept in front, which a keyword may start in
  FileOffset at = from; // offset of buf[0]
  for (;;) {
    int n = s->getBlock(buf + kept, 4096);
    if (n <= 0) return -1;
    int len = kept + n;
    for (int i = 0; i + endstreamLen <= len; ++i) {
      if (buf[i] != 'e' || memcmp(buf + i, endstreamKeyword, endstreamLen)) continue;
      FileOffset end = at + i;
      // The end of line before it: CR LF, LF or CR (read again, as the
      // block may not hold it).
      if (end > from) {
        s->setPos(end - 1);
        int c1 = s->getChar();
        if (c1 == '\n' && end - 1 > from) {
          s->setPos(end - 2);
          end -= s->getChar() == '\r' ? 2 : 1;
        } else if (c1 == '\n' || c1 == '\r') {
          end -= 1;
        }
      }
      return end;
    }
    kept = len < endstreamLen - 1 ? len : endstreamLen - 1;
    memmove(buf, buf + len - kept, kept);
    at += len - kept;
  }
}

} // namespace

Stream *Parser::makeStream(Object *dict, const CryptFilters *crypt, int objNum, int objGen) {
  lexer->skipToNextLine();
  FileOffset pos = lexer->getPos();

  Object obj;
  dict->dictLookup("Length", &obj);
  // A negative length, or one that runs past the largest offset, cannot
  // describe a window of the file.
  FileOffset length = 0;
  if (!obj.getFileOffset(&length) || length > maxFileOffset - pos) {
    error(getPos(), "Bad 'Length' attribute in stream");
    obj.free();
    return nullptr;
  }
  obj.free();

  Stream *cur = lexer->getStream();
  if (!cur) return nullptr;
  // A Length that stops short of the data is measured again up to the next
  // endstream (within the object, whose stream ends where the next object
  // starts, or the file).
  if (!endstreamAt(cur, pos + length)) {
    FileOffset end = findEndstream(cur, pos + length);
    if (end >= 0) {
      error(getPos(), "Stream's Length %lld stops short of 'endstream'; %lld bytes read", length,
            end - pos);
      length = end - pos;
    }
  }
  Stream *str = cur->getBaseStream()->makeSubStream(pos, length, dict);
  if (!str) return nullptr;
  if (crypt) {
    CryptAlgorithm alg = crypt->getStreamAlgorithm(dict);
    if (alg == cryptUnusable)
      str = new EOFStream(str);
    else if (alg != cryptNone)
      str = new DecryptStream(str, Decrypt(crypt, alg, objNum, objGen));
  }
  str = str->addFilters(dict);

  lexer->setPos(pos + length);
  shift();
  shift();
  if (buf1.isCmd("endstream"))
    shift();
  else
    error(getPos(), "Missing 'endstream'");
  return str;
}

void Parser::refill() {
  buf1.free();
  buf2.free();
  lexer->getObj(&buf1);
  lexer->getObj(&buf2);
  inlineImg = 0;
}

void Parser::shift() {
  // ID was returned inside an array or dictionary, where no caller can take
  // the image data: go on with the tokens that follow instead of stalling.
  if (inlineImg == 2) {
    refill();
    return;
  }
  if (inlineImg > 0) {
    ++inlineImg;
  } else if (buf2.isCmd("ID")) {
    lexer->skipChar(); // the white-space byte after ID
    inlineImg = 1;
  }
  buf1.free();
  buf1 = buf2;
  if (inlineImg > 0)
    buf2.initNull();
  else
    lexer->getObj(&buf2);
}
