// Helpers for the document-layer tests: open PDF bytes as a document over a
// temporary file, and read committed test data.
#ifndef DOCTESTUTIL_H
#define DOCTESTUTIL_H

#include <cstdio>
#include <string>

#include "TestUtil.h" // ErrorCapture, MemStream

class PDFDoc;

// A document read from bytes through an unnamed temporary file.
class TestDoc {
public:
  // Passwords: null for none.
  explicit TestDoc(const std::string &bytes, const char *password = nullptr,
                   const char *ownerPassword = nullptr);
  ~TestDoc();
  TestDoc(const TestDoc &) = delete;
  TestDoc &operator=(const TestDoc &) = delete;

  PDFDoc *operator->() { return doc; }
  PDFDoc *get() { return doc; }

private:
  FILE *f;
  PDFDoc *doc;
};

// The integer /V of object num/gen of doc, or -1 when the object cannot be
// fetched or has no such entry.
int fetchedValue(PDFDoc *doc, int num, int gen = 0);

// Bytes of a file under the test data directory (tests/data/...).
std::string testDataFile(const std::string &relPath);

#endif
