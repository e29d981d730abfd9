// Lexer and parser over arbitrary bytes: every object until end of input.
#include "FuzzUtil.h"
#include "syntax/Parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *f = fuzzFile(data, size);
  if (!f) return 0;
  Object dict;
  dict.initNull();
  Parser *parser = new Parser(new Lexer(new FileStream(f, 0, (int)size, &dict)));
  Object obj;
  for (int i = 0; i < 100000; ++i) {
    parser->getObj(&obj);
    bool done = obj.isEOF();
    obj.free();
    if (done) break;
  }
  delete parser;
  fclose(f);
  return 0;
}
