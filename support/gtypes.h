// Basic shorthands shared by every layer of the reader.
#ifndef GTYPES_H
#define GTYPES_H

typedef int GBool;
#define gTrue 1
#define gFalse 0

typedef unsigned char Guchar;
typedef unsigned short Gushort;
typedef unsigned int Guint;
typedef unsigned long Gulong;

// A Unicode code point.
typedef unsigned int Unicode;

// A position or length in a file (or in the copy of standard input): files
// may be larger than 2 GiB. Printed with %lld.
typedef long long FileOffset;
// The largest offset or length taken from a file, and the most of a file
// read: 2^53 - 1, the largest whole number a PDF real keeps exactly (numbers
// past 2^31 are reals). Sums of a few such values cannot overflow.
const FileOffset maxFileOffset = (1LL << 53) - 1;

#endif
