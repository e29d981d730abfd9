// SASLprep (RFC 4013): the preparation of a Unicode password before it is
// hashed, as AES-256 encryption asks of the passwords given on the command
// line. The tables (RFC 3454 and Unicode 3.2 normalisation data) are
// generated into SASLprepTables.cc.
#ifndef SASLPREP_H
#define SASLPREP_H

#include <string>
#include "support/gtypes.h"

// Characters of input prepared at most; a longer password is used as given.
const int maxSASLprepChars = 1024;

// The prepared form of the UTF-8 string s (len bytes) into out, UTF-8:
// B.1 characters removed, non-ASCII spaces made spaces, NFKC, and the
// prohibited characters and the bidirectional rule checked (unassigned code
// points are allowed, as for a query). False when s is not UTF-8, is longer
// than maxSASLprepChars characters or fails a check; out is then unchanged.
bool saslprep(const char *s, int len, std::string *out);

struct SASLprepRange {
  Unicode first, last;
};
struct SASLprepClass {
  Unicode first, last;
  Guchar cls;
};
struct SASLprepDecomp {
  Unicode u;
  Gushort offset; // in saslprepDecompChars
  Guchar len;
};
struct SASLprepComposition {
  Unicode first, second, composite;
};

// The generated tables, each sorted.
extern const SASLprepRange saslprepMappedToNothing[];
extern const int saslprepMappedToNothingSize;
extern const SASLprepRange saslprepNonASCIISpace[];
extern const int saslprepNonASCIISpaceSize;
extern const SASLprepRange saslprepProhibited[];
extern const int saslprepProhibitedSize;
extern const SASLprepRange saslprepRandAL[];
extern const int saslprepRandALSize;
extern const SASLprepRange saslprepL[];
extern const int saslprepLSize;
extern const SASLprepClass saslprepClasses[];
extern const int saslprepClassesSize;
extern const Unicode saslprepDecompChars[];
extern const SASLprepDecomp saslprepDecomps[];
extern const int saslprepDecompsSize;
extern const SASLprepComposition saslprepCompositions[];
extern const int saslprepCompositionsSize;

#endif
