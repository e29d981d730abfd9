// Column analysis of one page of many words: two columns of running text
// (cut into columns, then each column into its paragraphs), a table of
// one-word cells (no gutter taken) and words scattered at random (many
// bands and gaps). Run with QUARLOW_BENCH=ON:
//   build/bench/textcolumns_bench
#include <benchmark/benchmark.h>

#include <random>
#include <vector>
#include "text/TextColumns.h"

namespace {

using Word = TextColumns::Word;

// n words of 10-point text, 8 to a line, in two columns of 60-line pages
// stacked down one tall page, a blank line every 8 lines.
std::vector<Word> twoColumns(int n, int *nLines) {
  std::vector<Word> v;
  int line = 0;
  for (int i = 0; i < n; i += 8, ++line) {
    int col = (line / 60) % 2, row = (line / 120) * 60 + line % 60;
    double y = row * 12.0 + (row / 8) * 12.0;
    for (int k = 0; k < 8 && i + k < n; ++k) {
      double x = 72 + col * 250 + k * 28;
      v.push_back({x, x + 25, y, y + 13, line});
    }
  }
  *nLines = line;
  return v;
}

std::vector<Word> table(int n, int *nLines) {
  std::vector<Word> v;
  for (int i = 0; i < n; ++i) {
    double x = 72 + (i % 6) * 80, y = (i / 6) * 12.0;
    v.push_back({x, x + 30, y, y + 13, i});
  }
  *nLines = n;
  return v;
}

std::vector<Word> scattered(int n, int *nLines) {
  std::mt19937 rng(27);
  std::vector<Word> v;
  for (int i = 0; i < n; ++i) {
    double x = rng() % 5000, y = rng() % 50000;
    v.push_back({x, x + 20, y, y + 13, i / 4});
  }
  *nLines = n / 4 + 1;
  return v;
}

template <std::vector<Word> (*Make)(int, int *)> void BM_Columns(benchmark::State &state) {
  int nLines = 0;
  std::vector<Word> words = Make((int)state.range(0), &nLines);
  for (auto _ : state) {
    TextColumns c(words, nLines);
    benchmark::DoNotOptimize(c.getNumBlocks());
  }
  state.counters["words/s"] =
      benchmark::Counter((double)state.iterations() * words.size(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK_TEMPLATE(BM_Columns, twoColumns)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Columns, table)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Columns, scattered)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
