// Documents opened one after another in one process through the library:
// each from a file and from memory, every page's text, the first page's
// words, Info and XMP, then closed. Prints the resident set after the first
// tenth of the runs and at the end; a leak shows as growth (and, in the
// sanitizer build, as LeakSanitizer's report at exit).
// Usage: open_many_bench [COUNT] PDF...   (default 1000 of samples/sample.pdf)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <unistd.h>
#include "quarlow/quarlow.h"

static long residentKiB() {
  FILE *f = fopen("/proc/self/statm", "r");
  long pages = 0, rss = 0;
  if (f) {
    if (fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
    fclose(f);
  }
  return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

static std::string readFile(const std::string &path) {
  std::string data;
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return data;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
    data.append(buf, n);
  fclose(f);
  return data;
}

int main(int argc, char **argv) {
  int count = 1000;
  int first = 1;
  if (argc > 1 && atoi(argv[1]) > 0) {
    count = atoi(argv[1]);
    first = 2;
  }
  std::vector<std::string> pdfs(argv + first, argv + argc);
  if (pdfs.empty()) pdfs.push_back(QUARLOW_SAMPLE);
  std::vector<std::string> data;
  for (const std::string &p : pdfs)
    data.push_back(readFile(p));
  long atTenth = 0;
  size_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    size_t k = (size_t)i % pdfs.size();
    try {
      quarlow::Document doc =
          i % 2 ? quarlow::Document::openMemory(data[k]) : quarlow::Document::open(pdfs[k]);
      for (int n = 1; n <= doc.pageCount(); ++n)
        bytes += doc.page(n).text().size();
      if (doc.pageCount() > 0) bytes += doc.page(1).words().size();
      bytes += doc.info().size() + doc.xmp().size() + doc.messages().size();
    } catch (const quarlow::Error &e) {
      bytes += 1;
    }
    if (i + 1 == count / 10) atTenth = residentKiB();
  }
  long atEnd = residentKiB();
  printf("%d documents: resident %ld KiB after %d, %ld KiB after %d (%+.1f%%); %zu bytes of "
         "text\n",
         count, atTenth, count / 10, atEnd, count,
         atTenth ? 100.0 * (atEnd - atTenth) / atTenth : 0.0, bytes);
  return 0;
}
