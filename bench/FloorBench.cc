// The physical floor of converting a file: read it and inflate every Flate
// stream in it with our own decoder, nothing more. bench/floor.sh sets the
// program's time against it. Streams are found by their keywords, not by the
// table, so that no parsing is counted. Usage: floor_bench RUNS FILE...
// prints, per file, the best time in milliseconds and the bytes inflated.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "stream/Stream.h"
#include "support/Error.h"
#include "syntax/Object.h"

namespace {

// Looks back from the stream keyword, at most this far, for the filter name.
const size_t dictWindow = 4096;

long long inflateAll(FILE *f, const std::vector<char> &file) {
  Object none;
  none.initNull();
  FileStream root(f, 0, -1, &none);
  static const char kw[] = "stream";
  static const char endKw[] = "endstream";
  long long total = 0;
  size_t pos = 0;
  const char *data = file.data();
  size_t size = file.size();
  while (pos < size) {
    const char *hit = (const char *)memmem(data + pos, size - pos, kw, 6);
    if (!hit) break;
    size_t at = (size_t)(hit - data);
    pos = at + 6;
    if (at >= 3 && memcmp(data + at - 3, "end", 3) == 0) continue;
    size_t start = pos;
    if (start < size && data[start] == '\r') ++start;
    if (start < size && data[start] == '\n') ++start;
    const char *end = (const char *)memmem(data + start, size - start, endKw, 9);
    if (!end) break;
    size_t len = (size_t)(end - data) - start;
    size_t back = at > dictWindow ? at - dictWindow : 0;
    std::string dict(data + back, at - back);
    size_t obj = dict.rfind(" obj");
    if (obj != std::string::npos) dict = dict.substr(obj);
    pos = (size_t)(end - data) + 9;
    if (dict.find("/FlateDecode") == std::string::npos) continue;
    Object sub;
    sub.initNull();
    FlateStream fl(root.makeSubStream((FileOffset)start, (FileOffset)len, &sub), 1, 0, 0, 0);
    fl.reset();
    unsigned char buf[65536];
    int n;
    while ((n = fl.getBlock(buf, sizeof(buf))) > 0)
      total += n;
  }
  return total;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: floor_bench RUNS FILE...\n");
    return 1;
  }
  int runs = atoi(argv[1]);
  // Binary data that happens to hold the keyword decodes as damage: no reports.
  errQuiet = gTrue;
  for (int i = 2; i < argc; ++i) {
    double best = -1;
    long long bytes = 0;
    for (int r = 0; r < runs; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      FILE *f = fopen(argv[i], "rb");
      if (!f) {
        perror(argv[i]);
        return 1;
      }
      std::vector<char> file;
      char buf[65536];
      size_t n;
      while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
        file.insert(file.end(), buf, buf + n);
      bytes = inflateAll(f, file);
      fclose(f);
      double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      if (best < 0 || ms < best) best = ms;
    }
    printf("%.3f %lld %s\n", best, bytes, argv[i]);
  }
  return 0;
}
