// Opening a document whose objects sit in one object stream: open the file,
// then fetch every object, for 2,500 to 20,000 objects. The cost must grow
// linearly with the object count (the stream is parsed once, not once per
// object); the same document with a classic table is the yardstick. The
// documents are written by the shared fixture writer. Run with
// QUARLOW_BENCH=ON: build/bench/xref_bench
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include "PdfWriter.h"
#include "support/GString.h"
#include "syntax/Object.h"
#include "document/PDFDoc.h"
#include "document/XRef.h"

namespace {

// A one-page document plus n small dictionaries, in one object stream
// (packed) or as direct objects with a classic table.
std::string writeDoc(int n, bool packed) {
  PdfWriter w(packed ? "1.5" : "1.3");
  addSimpleDocument(w, {"BT /F1 12 Tf 72 700 Td (bench) Tj ET"});
  int stm = 0;
  if (packed) {
    w.setXRefForm(PdfWriter::XRefForm::stream);
    stm = w.addObjectStream();
  }
  for (int i = 0; i < n; ++i) {
    std::string body = "<< /Type /Annot /V " + std::to_string(i) + " /Rect [0 0 10 10] >>";
    if (packed)
      w.addInStream(body, stm);
    else
      w.add(body);
  }
  char name[64];
  snprintf(name, sizeof(name), "/tmp/quarlow-xref-bench-%d-%d.pdf", n, packed ? 1 : 0);
  w.writeTo(name);
  return name;
}

void openAndFetchAll(benchmark::State &state, bool packed) {
  const int n = (int)state.range(0);
  std::string path = writeDoc(n, packed);
  for (auto _ : state) {
    PDFDoc doc(new GString(path.c_str()), nullptr);
    if (!doc.isOk()) state.SkipWithError("document did not open");
    XRef *x = doc.getXRef();
    int found = 0;
    for (int num = 0; num < x->getNumObjects(); ++num) {
      Object obj;
      if (!x->fetch(num, 0, &obj)->isNull()) ++found;
      obj.free();
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetComplexityN(n);
  state.SetItemsProcessed(state.iterations() * n);
  remove(path.c_str());
}

void BM_ObjectStream(benchmark::State &state) { openAndFetchAll(state, true); }
void BM_ClassicTable(benchmark::State &state) { openAndFetchAll(state, false); }

BENCHMARK(BM_ObjectStream)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ClassicTable)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
