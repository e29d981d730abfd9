#!/usr/bin/env bash
# Builds a release quarlow and the hostile-case generator, then prints wall
# time, peak memory, exit status and the bytes of text and of messages of
# every crafted case (status 124: timed out); each should end under 2 s and 256 MB with status 0,
# under 50 MB of text and 1 MB of messages. Usage: bench/hostile.sh [DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build="$top/build-release"
dir=${1:-$(mktemp -d)}
# QUARLOW=BIN times another build (an older one, say) over the same cases;
# HOSTILE_TIMEOUT (seconds, default 300) ends a run that takes longer.
quarlow=${QUARLOW:-$build/quarlow}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARLOW_TESTS=OFF -DQUARLOW_BENCH=ON >/dev/null
cmake --build "$build" -j 4 --target quarlow hostile_bench >/dev/null
printf '%-28s %9s %8s %11s %7s %12s %12s\n' case "size(KB)" "wall(s)" "maxRSS(KB)" status \
  "text(bytes)" "msgs(bytes)"
for name in $("$build/bench/hostile_bench" "$dir"); do
  pdf="$dir/$name.pdf"
  # Text and messages are counted, not kept: before their bounds some cases
  # wrote gigabytes.
  ( /usr/bin/time -o "$dir/$name.time" -f '%e %M %x' \
      timeout "${HOSTILE_TIMEOUT:-300}" "$quarlow" "$pdf" - |
      wc -c >"$dir/$name.textbytes" ) 2>&1 | wc -c >"$dir/$name.msgbytes" || true
  # time puts a line about a failed status before its own.
  read -r wall rss status < <(tail -1 "$dir/$name.time")
  printf '%-28s %9d %8s %11s %7s %12s %12s\n' "$name" $(( $(stat -c %s "$pdf") / 1024 )) "$wall" \
    "$rss" "$status" "$(cat "$dir/$name.textbytes")" "$(cat "$dir/$name.msgbytes")"
  rm -f "$dir/$name.time" "$dir/$name.textbytes" "$dir/$name.msgbytes"
done
