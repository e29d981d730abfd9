// Lexer throughput: tokens per second over content-stream text read from a
// file window, the way page contents reach the lexer once decoded. Run with
// QUARLOW_BENCH=ON: build/bench/lexer_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include "Lexer.h"
#include "Object.h"
#include "Stream.h"

namespace {

// Text operators, numbers, names, strings and kerning arrays in the mix
// that real pages have.
std::string contentText(size_t n) {
  static const char *ops[] = {"BT\n",
                              "ET\n",
                              "/F1 12 Tf\n",
                              "72.5 700 Td\n",
                              "(Hello, world) Tj\n",
                              "0 -14 TD\n",
                              "[(W)80(orld)-250(again)] TJ\n",
                              "q 1 0 0 1 36.25 -12 cm\n",
                              "Q\n",
                              "0.5 0.25 0 rg\n",
                              "<48656c6c6f> Tj\n",
                              "T*\n",
                              "(a\\(b\\)c) '\n",
                              "%comment line\n",
                              "/GS1 gs\n"};
  std::mt19937 rng(5);
  std::string s;
  while (s.size() < n)
    s += ops[rng() % (sizeof(ops) / sizeof(ops[0]))];
  return s;
}

FILE *sampleFile(size_t *size) {
  static FILE *f = nullptr;
  static size_t n = 0;
  if (!f) {
    std::string s = contentText(4 << 20);
    n = s.size();
    f = tmpfile();
    fwrite(s.data(), 1, s.size(), f);
    fflush(f);
  }
  *size = n;
  return f;
}

void BM_LexerTokens(benchmark::State &state) {
  size_t size;
  FILE *f = sampleFile(&size);
  int64_t tokens = 0;
  for (auto _ : state) {
    Object dict;
    dict.initNull();
    Lexer *lexer = new Lexer(new FileStream(f, 0, (int)size, &dict));
    Object obj;
    while (!lexer->getObj(&obj)->isEOF()) {
      ++tokens;
      obj.free();
    }
    obj.free();
    delete lexer;
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)size);
  state.counters["tokens/s"] = benchmark::Counter((double)tokens, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_LexerTokens)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
