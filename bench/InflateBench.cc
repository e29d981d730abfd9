// Inflate throughput: our FlateStream over a file window, read byte by byte
// through the virtual getChar (the way the lexer reads content streams) and
// in blocks through getBlock (the decoder's own speed), next to zlib
// decoding the same data from memory. Ends with both ratios to zlib.
// Run with QUARLOW_BENCH=ON:
//   build/bench/inflate_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>
#include "syntax/Object.h"
#include "stream/Stream.h"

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

// Output into one flat buffer, as zlib's below, a chunk per call.
void BM_QuarlowInflateBlock(benchmark::State &state) {
  Sample &s = sample((int)state.range(0));
  std::string out(s.plain.size() + 1, '\0');
  const int chunk = 65536;
  size_t total = 0;
  for (auto _ : state) {
    Object dict;
    dict.initNull();
    Stream *str = new FlateStream(new FileStream(s.f, 0, (int)s.packed.size(), &dict), 1, 1, 1, 8);
    benchmark::DoNotOptimize(str);
    str->reset();
    size_t n = 0;
    int k;
    while (n < out.size() &&
           (k = str->getBlock((Guchar *)&out[n], (int)std::min<size_t>(chunk, out.size() - n))) > 0)
      n += (size_t)k;
    delete str;
    benchmark::DoNotOptimize(out.data());
    if (n != s.plain.size()) state.SkipWithError("decoded size differs");
    total += n;
  }
  if (memcmp(out.data(), s.plain.data(), s.plain.size()) != 0)
    state.SkipWithError("decoded bytes differ");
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

// The console table, then each of ours over zlib's on the same data.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) continue;
      double &best = speed[r.benchmark_name()];
      if (it->second.value > best) best = it->second.value;
    }
  }
  void printRatios() {
    std::printf("\n%-8s %-34s %10s %10s %7s\n", "data", "quarlow path", "MiB/s", "zlib MiB/s",
                "ratio");
    for (int kind = 0; kind < 2; ++kind) {
      std::string arg = "/" + std::to_string(kind);
      double z = speed["BM_ZlibInflate" + arg];
      const char *names[2] = {"BM_QuarlowInflate", "BM_QuarlowInflateBlock"};
      const char *labels[2] = {"pipeline (getChar per byte)", "decoder (getBlock, target 0.7)"};
      for (int i = 0; i < 2; ++i) {
        double q = speed[names[i] + arg];
        if (q <= 0 || z <= 0) continue;
        std::printf("%-8s %-34s %10.1f %10.1f %7.2f\n", kindName(kind), labels[i], q / 1048576,
                    z / 1048576, q / z);
      }
    }
  }

private:
  std::map<std::string, double> speed;
};

BENCHMARK(BM_QuarlowInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuarlowInflateBlock)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
