// Table-driven command-line option parser: a program lists its options in a
// static ArgDesc array, the parser stores values straight into the listed
// variables, leaves only positional words in argv and prints the usage text.
#ifndef PARSEARGS_H
#define PARSEARGS_H

#include <stdio.h>

#include "support/gtypes.h"

#ifdef __cplusplus
extern "C" {
#endif

enum ArgKind {
  argFlag,      // GBool set to true
  argInt,       // int, one value word passing isInt
  argFP,        // double, one value word passing isFP
  argString,    // char array of `size` bytes, value cut to size - 1 characters
  argFlagDummy, // the Dummy kinds appear in the usage text only
  argIntDummy,
  argFPDummy,
  argStringDummy
};

struct ArgDesc {
  const char *arg; // option word with its "-"; null ends the table
  ArgKind kind;
  void *val;         // destination variable
  int size;          // destination bytes for argString, else 0
  const char *usage; // one-line description, may be null
};

// Removes every recognised option and its value from argv; false when some
// option lacked a valid value (the rest is still parsed).
GBool parseArgs(ArgDesc *args, int *argc, char *argv[]);
// As parseArgs, and also takes out every word before "--" that begins with
// '-', is not "-" itself and names no option: they go to unknown (room for
// *argc words) in order, their count to *numUnknown.
GBool parseArgsUnknown(ArgDesc *args, int *argc, char *argv[], char *unknown[], int *numUnknown);
// Usage listing on standard error, or on f; otherArgs may be null.
void printUsage(const char *program, const char *otherArgs, ArgDesc *args);
void printUsageTo(FILE *f, const char *program, const char *otherArgs, ArgDesc *args);

// Number grammars: [+-]digits*, and [+-]digits*[.digits*][(e|E)[+-]digits+]
// where the exponent needs a mantissa digit before it.
GBool isInt(const char *s);
GBool isFP(const char *s);

#ifdef __cplusplus
}
#endif

#endif
