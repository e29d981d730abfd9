// Helpers for the document-layer tests.
#include "DocTestUtil.h"

#include <gtest/gtest.h>

#include "support/Error.h"
#include "support/GString.h"
#include "syntax/Object.h"
#include "stream/Stream.h"
#include "document/PDFDoc.h"
#include "TestUtil.h"

// Copies the bytes into a temporary file that stays open as long as the document reading from it.
// If tmpfile fails, the test is marked failed and doc stays null, so get() returns null.
TestDoc::TestDoc(const std::string &bytes, const char *password, const char *ownerPassword) {
  f = tmpfile();
  doc = nullptr;
  if (!f) {
    ADD_FAILURE() << "tmpfile failed";
    return;
  }
  fwrite(bytes.data(), 1, bytes.size(), f);
  fflush(f);
  // C stdio needs a flush or a seek between writing and reading the same stream.
  rewind(f);
  Object nullObj;
  nullObj.initNull();
  GString *pw = password ? new GString(password) : nullptr;
  GString *opw = ownerPassword ? new GString(ownerPassword) : nullptr;
  doc = new PDFDoc(new FileStream(f, 0, -1, &nullObj), pw, opw);
  delete opw;
  delete pw;
}

TestDoc::~TestDoc() {
  // The document goes first, since its stream was built on f.
  delete doc;
  if (f) fclose(f);
}

std::string testDataFile(const std::string &relPath) {
  std::string bytes;
  // A failed read marks the test failed but doesn't stop it; the caller still gets a string back.
  if (!readWholeFile(std::string(QUARLOW_SOURCE_DIR) + "/tests/data/" + relPath, &bytes))
    ADD_FAILURE() << "missing test data " << relPath;
  return bytes;
}

int fetchedValue(PDFDoc *doc, int num, int gen) {
  Object obj, v;
  doc->getXRef()->fetch(num, gen, &obj);
  // Stays -1 if the object is no dictionary or /V is no integer, so a stored /V of -1 looks the
  // same.
  int r = -1;
  if (obj.isDict()) {
    obj.dictLookup("V", &v);
    if (v.isInt()) r = v.getInt();
    v.free();
  }
  obj.free();
  return r;
}
