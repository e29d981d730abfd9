// Inflate throughput: our FlateStream read byte by byte through a file
// window (the way the lexer reads content streams), next to zlib decoding
// the same data from memory. Run with QUARLOW_BENCH=ON:
//   build/bench/inflate_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <zlib.h>
#include "Object.h"
#include "Stream.h"

namespace {

// Content-stream-like text: operators, numbers and words.
std::string textData(size_t n) {
  static const char *words[] = {"BT",      "/F1",    "12", "Tf", "72.5",        "700", "Td",
                                "(Hello,", "world)", "Tj", "ET", "q",           "0.5", "g",
                                "re",      "f",      "Q",  "TJ", "[(Ab)-20(c)]"};
  std::mt19937 rng(1);
  std::string s;
  while (s.size() < n) {
    s += words[rng() % (sizeof(words) / sizeof(words[0]))];
    s += (rng() % 7 == 0) ? '\n' : ' ';
  }
  s.resize(n);
  return s;
}

// Image-like bytes: smooth rows with noise, compressing to about half.
std::string binaryData(size_t n) {
  std::mt19937 rng(2);
  std::string s(n, '\0');
  int v = 128;
  for (size_t i = 0; i < n; ++i) {
    v += (int)(rng() % 9) - 4;
    s[i] = (char)(v + (int)(rng() % 16));
  }
  return s;
}

std::string compress(const std::string &data, int level) {
  uLongf size = compressBound(data.size());
  std::string out(size, '\0');
  compress2((Bytef *)&out[0], &size, (const Bytef *)data.data(), data.size(), level);
  out.resize(size);
  return out;
}

struct Sample {
  std::string plain, packed;
  FILE *f = nullptr;
};

// Built once per data kind: 4 MB, compressed at level 6, kept in a file.
Sample &sample(int kind) {
  static Sample samples[2];
  Sample &s = samples[kind];
  if (!s.f) {
    s.plain = kind == 0 ? textData(4 << 20) : binaryData(4 << 20);
    s.packed = compress(s.plain, 6);
    s.f = tmpfile();
    fwrite(s.packed.data(), 1, s.packed.size(), s.f);
    fflush(s.f);
  }
  return s;
}

const char *kindName(int kind) { return kind == 0 ? "text" : "binary"; }

void BM_QuarlowInflate(benchmark::State &state) {
  Sample &s = sample((int)state.range(0));
  size_t total = 0;
  for (auto _ : state) {
    Object dict;
    dict.initNull();
    // Through the base class, as the lexer calls it.
    Stream *str = new FlateStream(new FileStream(s.f, 0, (int)s.packed.size(), &dict), 1, 1, 1, 8);
    benchmark::DoNotOptimize(str);
    str->reset();
    size_t n = 0;
    unsigned sum = 0;
    int c;
    while ((c = str->getChar()) != EOF) {
      sum += (unsigned)c;
      ++n;
    }
    delete str;
    benchmark::DoNotOptimize(sum);
    if (n != s.plain.size()) state.SkipWithError("decoded size differs");
    total += n;
  }
  state.SetBytesProcessed((int64_t)total);
  state.SetLabel(kindName((int)state.range(0)));
}

void BM_ZlibInflate(benchmark::State &state) {
  Sample &s = sample((int)state.range(0));
  std::string out(s.plain.size(), '\0');
  size_t total = 0;
  for (auto _ : state) {
    uLongf size = out.size();
    uncompress((Bytef *)&out[0], &size, (const Bytef *)s.packed.data(), s.packed.size());
    benchmark::DoNotOptimize(out.data());
    if (size != s.plain.size()) state.SkipWithError("decoded size differs");
    total += size;
  }
  state.SetBytesProcessed((int64_t)total);
  state.SetLabel(kindName((int)state.range(0)));
}

} // namespace

BENCHMARK(BM_QuarlowInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
