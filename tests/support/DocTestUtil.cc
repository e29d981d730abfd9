// Helpers for the document-layer tests.
#include "DocTestUtil.h"

#include <gtest/gtest.h>

#include "support/Error.h"
#include "support/GString.h"
#include "syntax/Object.h"
#include "stream/Stream.h"
#include "document/PDFDoc.h"
#include "TestUtil.h"

ErrorCapture::ErrorCapture() {
  tmp = tmpfile();
  savedFile = errFile;
  savedQuiet = errQuiet;
  errFile = tmp;
  errQuiet = gFalse;
}

ErrorCapture::~ErrorCapture() {
  errFile = savedFile;
  errQuiet = savedQuiet;
  if (tmp) fclose(tmp);
}

std::string ErrorCapture::text() {
  std::string s;
  if (!tmp) return s;
  fflush(tmp);
  long end = ftell(tmp);
  rewind(tmp);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), tmp)) > 0)
    s.append(buf, n);
  fseek(tmp, end, SEEK_SET);
  return s;
}

int ErrorCapture::count(const std::string &msg) {
  std::string s = text();
  int n = 0;
  size_t b = 0;
  while (b < s.size()) {
    size_t e = s.find('\n', b);
    if (e == std::string::npos) e = s.size();
    if (s.substr(b, e - b).find(msg) != std::string::npos) ++n;
    b = e + 1;
  }
  return n;
}

TestDoc::TestDoc(const std::string &bytes, const char *password, const char *ownerPassword) {
  f = tmpfile();
  doc = nullptr;
  if (!f) {
    ADD_FAILURE() << "tmpfile failed";
    return;
  }
  fwrite(bytes.data(), 1, bytes.size(), f);
  fflush(f);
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
  delete doc;
  if (f) fclose(f);
}

std::string testDataFile(const std::string &relPath) {
  std::string bytes;
  if (!readWholeFile(std::string(QUARLOW_SOURCE_DIR) + "/tests/data/" + relPath, &bytes))
    ADD_FAILURE() << "missing test data " << relPath;
  return bytes;
}
