// Lexer throughput: tokens per second over content-stream text read from a
// file window, plain and Flate-compressed (the common path of page contents:
// file window, inflate, lexer). zlib only writes the compressed sample. Run
// with QUARLOW_BENCH=ON: build/bench/lexer_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <zlib.h>
#include "syntax/Lexer.h"
#include "syntax/Object.h"
#include "stream/Stream.h"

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

struct Sample {
  FILE *f = nullptr;
  size_t size = 0;  // bytes in the file
  size_t plain = 0; // bytes of text they hold
};

// kind 0: the text as it is; 1: compressed at level 6.
Sample &sample(int kind) {
  static Sample samples[2];
  Sample &s = samples[kind];
  if (!s.f) {
    std::string text = contentText(4 << 20);
    std::string data = text;
    if (kind == 1) {
      uLongf n = compressBound(text.size());
      data.assign(n, '\0');
      compress2((Bytef *)&data[0], &n, (const Bytef *)text.data(), text.size(), 6);
      data.resize(n);
    }
    s.plain = text.size();
    s.size = data.size();
    s.f = tmpfile();
    fwrite(data.data(), 1, data.size(), s.f);
    fflush(s.f);
  }
  return s;
}

void BM_LexerTokens(benchmark::State &state) {
  int kind = (int)state.range(0);
  Sample &s = sample(kind);
  int64_t tokens = 0;
  for (auto _ : state) {
    Object dict;
    dict.initNull();
    Stream *str = new FileStream(s.f, 0, (int)s.size, &dict);
    if (kind == 1) str = new FlateStream(str, 1, 1, 1, 8);
    Lexer *lexer = new Lexer(str);
    Object obj;
    while (!lexer->getObj(&obj)->isEOF()) {
      ++tokens;
      obj.free();
    }
    obj.free();
    delete lexer;
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)s.plain);
  state.counters["tokens/s"] = benchmark::Counter((double)tokens, benchmark::Counter::kIsRate);
  state.SetLabel(kind == 0 ? "plain" : "flate");
}

} // namespace

BENCHMARK(BM_LexerTokens)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
