// Documents opened one after another in one process through the library:
// each from a file and from memory, every page's text, the first page's
// words, Info and XMP, then closed. Prints the resident set after the first
// tenth of the runs and at the end; a leak shows as growth (and, in the
// sanitizer build, as LeakSanitizer's report at exit). With --threads N, N
// threads do the same at once, each on documents of its own (for
// ThreadSanitizer builds: documents share nothing mutable).
// Usage: open_many_bench [--threads N] [COUNT] PDF...   (default 1000 of
// samples/sample.pdf)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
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

// Opens count documents, cycling through pdfs (and their bytes); returns
// the bytes of text seen. Records the resident set after a tenth.
static size_t openMany(int count, const std::vector<std::string> &pdfs,
                       const std::vector<std::string> &data, long *atTenth) {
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
    } catch (const quarlow::Error &) {
      bytes += 1;
    }
    if (atTenth && i + 1 == count / 10) *atTenth = residentKiB();
  }
  return bytes;
}

int main(int argc, char **argv) {
  int count = 1000, threads = 0, first = 1;
  if (argc > 2 && std::string(argv[1]) == "--threads") {
    threads = atoi(argv[2]);
    first = 3;
  }
  if (argc > first && atoi(argv[first]) > 0) count = atoi(argv[first++]);
  std::vector<std::string> pdfs(argv + first, argv + argc);
  if (pdfs.empty()) pdfs.push_back(QUARLOW_SAMPLE);
  std::vector<std::string> data;
  for (const std::string &p : pdfs)
    data.push_back(readFile(p));
  if (threads > 0) {
    std::vector<size_t> got(threads);
    std::vector<std::thread> ts;
    for (int t = 0; t < threads; ++t)
      ts.emplace_back([&, t] { got[t] = openMany(count, pdfs, data, nullptr); });
    for (std::thread &t : ts)
      t.join();
    for (int t = 1; t < threads; ++t) {
      if (got[t] != got[0]) {
        printf("thread %d saw %zu bytes, thread 0 %zu\n", t, got[t], got[0]);
        return 1;
      }
    }
    printf("%d threads, %d documents each: %zu bytes of text each\n", threads, count, got[0]);
    return 0;
  }
  long atTenth = 0;
  size_t bytes = openMany(count, pdfs, data, &atTenth);
  long atEnd = residentKiB();
  printf("%d documents: resident %ld KiB after %d, %ld KiB after %d (%+.1f%%); %zu bytes of "
         "text\n",
         count, atTenth, count / 10, atEnd, count,
         atTenth ? 100.0 * (atEnd - atTenth) / atTenth : 0.0, bytes);
  return 0;
}
