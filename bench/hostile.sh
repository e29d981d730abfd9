#!/usr/bin/env bash
# Builds a release quarlow and the hostile-case generator, then prints wall
# time, peak memory and exit status of every crafted case; each should end
# well under 5 s and 256 MB with status 0. Usage: bench/hostile.sh [DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build="$top/build-release"
dir=${1:-$(mktemp -d)}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARLOW_TESTS=OFF -DQUARLOW_BENCH=ON >/dev/null
cmake --build "$build" -j 4 --target quarlow hostile_bench >/dev/null
printf '%-20s %10s %8s %12s %7s\n' case "size(KB)" "wall(s)" "maxRSS(KB)" status
for name in $("$build/bench/hostile_bench" "$dir"); do
  pdf="$dir/$name.pdf"
  stats=$( { /usr/bin/time -f '%e %M %x' "$build/quarlow" -q "$pdf" "$dir/$name.txt" \
            >/dev/null || true; } 2>&1 | tail -1)
  read -r wall rss status <<<"$stats"
  printf '%-20s %10d %8s %12s %7s\n' "$name" $(( $(stat -c %s "$pdf") / 1024 )) "$wall" "$rss" "$status"
  rm -f "$dir/$name.txt"
done
