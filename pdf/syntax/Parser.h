// Object parser: builds arrays, dictionaries, references and stream objects
// from a lexer's tokens with two tokens of lookahead, decrypting strings
// and streams when given the document's crypt filters. Used for the trailer and every
// indirect object of the file, and for the operands of content streams.
#ifndef PARSER_H
#define PARSER_H

#include "syntax/Lexer.h"

class CryptFilters;

// Deepest nesting of arrays and dictionaries parsed; a deeper composite is
// skipped as a whole and becomes an error object, so the stack stays bounded.
const int maxNesting = 500;

class Parser {
public:
  // Takes over lexerA. References, arrays and dictionaries it makes belong
  // to the document whose table is xrefA (null: references stay unresolved).
  Parser(Lexer *lexerA, XRef *xrefA = nullptr);

  ~Parser();

  // Next complete object. crypt is null for data read as it is (unencrypted
  // files, objects inside object streams, the encryption dictionary);
  // otherwise objNum/objGen name the indirect object whose strings and
  // streams are decrypted.
  Object *getObj(Object *obj, const CryptFilters *crypt = nullptr, int objNum = 0, int objGen = 0) {
    // Most tokens of a content stream are whole objects by themselves, and
    // are handed over here as the full parser would. An integer followed by
    // an integer may start a reference, and goes the long way.
    if (inlineImg == 0 && !objBudget) {
      switch (buf1.getType()) {
      case objInt:
        if (buf2.isInt()) break;
        obj->initInt(buf1.getInt());
        shift();
        return obj;
      case objReal:
      case objName:
      case objBool:
      case objNull:
        takeToken(obj);
        shift();
        return obj;
      case objCmd:
        if (buf1.isCmd("[") || buf1.isCmd("<<")) break;
        takeToken(obj);
        shift();
        return obj;
      default:
        break;
      }
    }
    return getObj(obj, crypt, objNum, objGen, 0);
  }

  // Objects this parser may still make, arrays' and dictionaries' elements
  // included (null: no bound). Once it reaches 0 the composites being built
  // end where they are and every further object is an error object.
  void setObjectBudget(long long *objectsLeft) { objBudget = objectsLeft; }

  // The lexer's current stream (null at end of input) and its position.
  Stream *getStream() { return lexer->getStream(); }
  Lexer *getLexer() { return lexer; }
  // Drops the rest of the lexer's current stream and the tokens read ahead
  // from it: the next object comes from the stream after it.
  void skipStream() {
    lexer->skipStream();
    refill();
  }
  FileOffset getPos() { return lexer->getPos(); }

private:
  Object *getObj(Object *obj, const CryptFilters *crypt, int objNum, int objGen, int depth);
  Stream *makeStream(Object *dict, const CryptFilters *crypt, int objNum, int objGen);
  void skipComposite();
  void shift();
  void refill();
  // Hands the token in buf1 over to obj, its string or name with it, for the
  // shift that follows: a copy would duplicate what shift frees at once.
  void takeToken(Object *obj) {
    *obj = buf1;
    buf1.initNull();
  }

  Lexer *lexer;  // owned
  XRef *xref;    // the document's table, or null
  Object buf1;   // next token
  Object buf2;   // the token after it
  int inlineImg; // 0 normal; 1 after ID entered buf1; 2 after ID was consumed
  long long *objBudget;
};

#endif
