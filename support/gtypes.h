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

#endif
