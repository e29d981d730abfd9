// The decoders over every stream of the shared real-world corpus: each chain
// ends; Flate streams decode as zlib decodes them (where zlib gives up, its
// bytes are a prefix of ours); LZW streams decode as the compress-format
// route does. Skips when the corpus is not there.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string>
#include <vector>
#include "support/Error.h"
#include "FilterTestUtil.h"
#include "support/GString.h"
#include "document/PDFDoc.h"
#include "document/XRef.h"

namespace {

// Looks exactly one directory level below the root. A missing root gives an empty list, on which
// the test skips.
std::vector<std::string> corpusFiles() {
  std::vector<std::string> files;
  std::string root = std::string(QUARLOW_SHARED_DIR) + "/corpus/real-normalized";
  DIR *top = opendir(root.c_str());
  if (!top) return files;
  while (dirent *d = readdir(top)) {
    if (d->d_name[0] == '.') continue;
    std::string sub = root + "/" + d->d_name;
    DIR *dir = opendir(sub.c_str());
    if (!dir) continue;
    while (dirent *e = readdir(dir)) {
      std::string name = e->d_name;
      // The length test has to come first: for a shorter name size() - 4 would wrap around and
      // compare would throw.
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0)
        files.push_back(sub + "/" + name);
    }
    closedir(dir);
  }
  closedir(top);
  return files;
}

// Resets first, so a base stream that a decoder has already read is read again from its start.
// Past 256 MiB it records a failure and returns what it has, so that an endless decoder cannot
// hang the test.
std::string drain(Stream *s) {
  std::string out;
  s->reset();
  int c;
  while ((c = s->getChar()) != EOF) {
    out += (char)c;
    if (out.size() > (256u << 20)) {
      ADD_FAILURE() << "stream does not end";
      break;
    }
  }
  return out;
}

// The single filter name of a stream without parameters, or "".
std::string onlyFilter(Dict *dict) {
  Object f, p;
  std::string name;
  dict->lookup("Filter", &f);
  dict->lookup("DecodeParms", &p);
  // Parameters such as a predictor change the bytes after decompression, so the output would not
  // match a plain decompression of the raw data.
  if (p.isNull()) {
    if (f.isName()) {
      name = f.getName();
    } else if (f.isArray() && f.arrayGetLength() == 1) {
      Object e;
      if (f.arrayGet(0, &e)->isName()) name = e.getName();
      e.free();
    }
  }
  f.free();
  p.free();
  return name;
}

TEST(StreamCorpus, EveryStreamOfTheCorpus) {
  std::vector<std::string> files = corpusFiles();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  // The flag is global and is put back after the loop. The checks in the loop are all EXPECTs,
  // which do not return; an ASSERT there could skip the restore.
  GBool savedQuiet = errQuiet;
  errQuiet = gTrue;
  long streams = 0, flate = 0, flateSame = 0, lzw = 0;
  for (const std::string &file : files) {
    PDFDoc doc(new GString(file.c_str()), nullptr);
    if (!doc.isOk()) continue;
    XRef *xref = doc.getXRef();
    for (int num = 1; num < xref->getNumObjects(); ++num) {
      Object obj;
      if (!xref->fetch(num, 0, &obj)->isStream()) {
        obj.free();
        continue;
      }
      ++streams;
      Stream *top = obj.getStream();
      // Streams that are not compared below are drained too, to show that their chains end. The
      // decoder reads through the base stream, so its output is taken completely before the raw
      // bytes are.
      std::string mine = drain(top);
      std::string filter = onlyFilter(obj.streamGetDict());
      if (filter == "FlateDecode" || filter == "LZWDecode") {
        std::string raw = drain(top->getBaseStream());
        if (filter == "FlateDecode") {
#ifdef QUARLOW_HAVE_ZLIB
          bool ok;
          std::string ref = zinflate(raw, &ok);
          ++flate;
          if (ok) {
            EXPECT_TRUE(mine == ref) << file << " object " << num;
            if (mine == ref) ++flateSame;
          } else {
            EXPECT_EQ(mine.compare(0, ref.size(), ref), 0) << file << " object " << num;
          }
#endif
        } else if (gzipPath()) {
          ++lzw;
          EXPECT_TRUE(mine == viaCompress(raw, 1)) << file << " object " << num;
        }
      }
      obj.free();
    }
  }
  errQuiet = savedQuiet;
  EXPECT_GT(streams, 1000);
#ifdef QUARLOW_HAVE_ZLIB
  // Streams that zlib gives up on count in flate but not in flateSame, so a reference that fails
  // too often fails the test: of 1000 streams at least 901 must match.
  EXPECT_GT(flateSame, flate * 9 / 10);
#endif
  printf("%ld streams, %ld Flate (%ld as zlib), %ld LZW\n", streams, flate, flateSame, lzw);
}

} // namespace
