// Text-page filing: strings of a page handed to the text page, filed in
// reading order (or kept in content order), merged and written out. The
// strings come in the order a page's content would give them: line by line,
// with some lines set out of order. Run with QUARLOW_BENCH=ON:
//   build/bench/textpage_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <vector>
#include "content/GfxState.h"
#include "text/TextOutputDev.h"

namespace {

struct Placed {
  double x, y;
};

// n strings of 8 glyphs on a US Letter page: 60 lines, in a few columns.
std::vector<Placed> layout(int n) {
  std::mt19937 rng(6);
  std::vector<Placed> v;
  for (int i = 0; i < n; ++i) {
    int line = (i / 6) % 60;
    if (rng() % 8 == 0) line = (int)(rng() % 60);
    v.push_back({36 + (double)(i % 6) * 90 + (double)(rng() % 5), 40 + line * 12.0});
  }
  return v;
}

void fileStrings(benchmark::State &state, GBool rawOrder) {
  const int n = (int)state.range(0);
  std::vector<Placed> strs = layout(n);
  GfxState gstate(72, 0, 0, 612, 792, 0, gTrue);
  gstate.setFont(nullptr, 10);
  FILE *sink = fopen("/dev/null", "w");
  TextPage page(textOutLatin1, rawOrder);
  for (auto _ : state) {
    for (const Placed &p : strs) {
      gstate.textMoveTo(p.x, p.y);
      page.beginString(&gstate, nullptr, gFalse);
      for (int k = 0; k < 8; ++k)
        page.addChar(&gstate, p.x + k * 6, p.y, 6, 0, (Guchar)('a' + k));
      page.endString();
    }
    page.coalesce();
    page.dump(sink);
    page.clear();
  }
  fclose(sink);
  state.counters["strings/s"] =
      benchmark::Counter((double)state.iterations() * n, benchmark::Counter::kIsRate);
}

void BM_TextPageReadingOrder(benchmark::State &state) { fileStrings(state, gFalse); }
void BM_TextPageRawOrder(benchmark::State &state) { fileStrings(state, gTrue); }

} // namespace

BENCHMARK(BM_TextPageReadingOrder)->Arg(500)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextPageRawOrder)->Arg(500)->Arg(4000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
