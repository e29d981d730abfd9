#!/usr/bin/env bash
# The program's time on the largest files of the shared corpus against the
# floor: reading the file and inflating all its Flate streams with our own
# decoder (floor_bench). Prints the best of RUNS runs of each and the ratio.
# Usage: bench/floor.sh [RUNS [COUNT]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
runs=${1:-5}
count=${2:-5}
build="$top/build-release"
corpus="$top/../shared/corpus"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARLOW_TESTS=OFF -DQUARLOW_BENCH=ON >/dev/null
cmake --build "$build" -j 4 --target quarlow floor_bench >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%10s %10s %7s  %s\n' "quarlow" "floor" ratio file
find "$corpus" -type f -iname '*.pdf' -printf '%s %p\n' | sort -rn | head -n "$count" |
  while read -r _ pdf; do
    best=""
    for _ in $(seq "$runs"); do
      rm -f "$out/t.txt"
      t0=$(date +%s%N)
      "$build/quarlow" -q "$pdf" "$out/t.txt" || true
      t1=$(date +%s%N)
      t=$(( (t1 - t0) / 1000 ))
      if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    done
    floor=$("$build/bench/floor_bench" "$runs" "$pdf" | awk '{ print $1 }')
    awk -v q="$best" -v f="$floor" -v p="${pdf#"$corpus"/}" \
      'BEGIN { printf "%8.1fms %8.1fms %7.2f  %s\n", q / 1000, f, (q / 1000) / f, p }'
  done
