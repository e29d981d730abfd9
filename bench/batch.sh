#!/usr/bin/env bash
# Throughput of quarlow-batch on a local cluster against xargs -P running the
# same quarlow over the same folder with the same number of processes.
# Usage: bench/batch.sh [DOCUMENTS [PROCESSES]]   (default 2000, one per core)
# Needs python3-distributed and python3-tqdm for /usr/bin/python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
docs=${1:-2000}
procs=${2:-$(nproc)}
build="$top/build-release"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARLOW_TESTS=ON >/dev/null
cmake --build "$build" -j 4 --target quarlow quarlow-batch-run make_batch_fixtures >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The build tree's quarlow-batch finds quarlow and its runner beside it.
bin="$build"

# The documents, a hundred to a folder, as a tree would hold them.
mkdir -p "$work/in"
for ((i = 0; i < docs; i += 100)); do
  d="$work/in/part$((i / 100))"
  mkdir -p "$d"
  n=$((docs - i < 100 ? docs - i : 100))
  "$build/tests/make_batch_fixtures" small "$d" "$n"
done
cp -r "$work/in" "$work/xargs"

now() { date +%s.%N; }
# User plus system seconds of every child this shell has waited for: on a
# loaded machine far steadier than the wall clock.
# (times runs in this shell; its second line is the children's.)
cpu() { tail -1 "$1" | awk '{ t = 0; for (i = 1; i <= 2; i++) { split($i, a, /[ms]/); t += a[1] * 60 + a[2] } print t }'; }
t0=$(now)
times > "$work/c0"
find "$work/xargs" -name '*.pdf' -print0 | xargs -0 -n 1 -P "$procs" "$bin/quarlow" -q
t1=$(now)
times > "$work/c1"
"$bin/quarlow-batch" --workers "$procs" "$work/in" -o "$work/out" > "$work/summary" 2>/dev/null
t2=$(now)
times > "$work/c2"
c0=$(cpu "$work/c0")
c1=$(cpu "$work/c1")
c2=$(cpu "$work/c2")
cat "$work/summary" | head -1
converted=$(sed -n 's/.* \([0-9]*\) converted in \([0-9.]*\) s.*/\1 \2/p' "$work/summary")
ok=$(grep -c '"status": "ok"' "$work/out/manifest.jsonl")
awk -v n="$docs" -v p="$procs" -v x0="$t0" -v x1="$t1" -v b1="$t2" -v conv="$converted" -v ok="$ok" \
    -v c0="$c0" -v c1="$c1" -v c2="$c2" 'BEGIN {
  split(conv, c, " "); tx = x1 - x0; tb = b1 - x1; tc = c[2]
  printf "%d documents, %d processes (%d converted by the batch tool)\n", n, p, ok
  printf "%-34s %8.2f s %8.0f documents/s\n", "xargs -P", tx, n / tx
  printf "%-34s %8.2f s %8.0f documents/s\n", "quarlow-batch, conversion", tc, n / tc
  printf "%-34s %8.2f s %8.0f documents/s\n", "quarlow-batch, end to end", tb, n / tb
  printf "end to end against xargs: %.2fx wall, %.2fx CPU (%.2f s against %.2f s)\n",
         tx / tb, (c1 - c0) / (c2 - c1), c2 - c1, c1 - c0
  printf "overhead per document: %.2f ms wall, %.2f ms of worker time (conversion only)\n",
         (tc - tx) * 1000 / n, (tc - tx) * 1000 * p / n
}'
