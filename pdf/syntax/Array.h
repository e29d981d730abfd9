// Growable vector of objects, shared by reference count between the objects
// that hold it; built by the parser from "[ ... ]" in the file.
// Object.h pulls in this header after defining Object; including it first
// keeps that order whichever header a file names first.
#include "syntax/Object.h"

#ifndef ARRAY_H
#define ARRAY_H

class Array {
public:
  // An empty array with one reference, of the document whose table is
  // xrefA (null for one made in memory).
  Array(XRef *xrefA = nullptr);

  // Frees every element, then the storage.
  ~Array();

  int getLength() { return length; }

  // Takes the object over by value; the caller must not free it.
  void add(Object *elem);

  // Element i resolved through its table / copied as stored; 0 <= i < getLength().
  Object *get(int i, Object *obj);
  Object *getNF(int i, Object *obj);
  // Element i as stored, not copied: valid while the array lives unchanged;
  // for readers on a hot path (the strings of a TJ array).
  Object *peekNF(int i) { return &elems[i]; }

  // The table of the document this came from, or null.
  XRef *getXRef() { return xref; }

  int incRef() { return ++ref; }
  int decRef() { return --ref; }

private:
  Object *elems; // array of elements
  int size;      // size of <elems> array
  int length;    // number of elements in array
  int ref;       // reference count
  XRef *xref;
};

#endif
