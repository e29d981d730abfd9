#!/usr/bin/env bash
# Builds and runs one libFuzzer target, or all in turn.
# Usage: fuzz/run.sh TARGET|all SECONDS [extra libFuzzer flags]
# Seeds come from fuzz/seeds/TARGET and fuzz/regressions/TARGET (committed) and,
# for the whole-file targets, the shared real-world corpus; new inputs go to
# fuzz/work/TARGET (not committed). Inputs that fail land in fuzz/artifacts/TARGET:
# fuzz/regressions/README.md says how to keep them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
target=${1:?usage: fuzz/run.sh TARGET|all SECONDS}
secs=${2:?usage: fuzz/run.sh TARGET|all SECONDS}
shift 2
build="$here/build"
targets=$(sed -n 's/^quarlow_fuzz_target(\([a-z0-9_]*\).*/\1/p' "$here/CMakeLists.txt")

if [ "$target" = all ]; then list=$targets; else list=$target; fi
# FUZZ_NO_BUILD=1 runs what is built, so that several targets can run at once.
if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARLOW_FUZZ=ON -DQUARLOW_TESTS=OFF >/dev/null
  for t in $list; do
    cmake --build "$build" -j "$(nproc)" --target "fuzz_$t" >/dev/null
  done
fi

shared="$top/../shared/corpus"
status=0
for t in $list; do
  work="$here/work/$t"
  mkdir -p "$work" "$here/artifacts/$t"
  dirs=("$work")
  [ -d "$here/seeds/$t" ] && dirs+=("$here/seeds/$t")
  [ -d "$here/regressions/$t" ] && dirs+=("$here/regressions/$t")
  case $t in
    doc|text) [ -d "$shared/real-normalized" ] && dirs+=("$shared/real-normalized" "$shared/real") ;;
  esac
  dict=()
  [ -f "$here/pdf.dict" ] && dict=(-dict="$here/pdf.dict")
  echo "== fuzz_$t for ${secs}s"
  # A unit may take a minute: the committed regressions include hostile
  # cases whose bounded work (512 MB of decoded map data, 8 million table
  # rows) takes up to 16 s in this instrumented build; a real hang still
  # stops the run.
  if ! "$build/fuzz/fuzz_$t" -max_total_time="$secs" -timeout=60 -rss_limit_mb=2560 \
       -max_len=1048576 -print_final_stats=1 -artifact_prefix="$here/artifacts/$t/" \
       "${dict[@]}" "$@" "${dirs[@]}" 2>"$work.log"; then
    echo "fuzz_$t FAILED; see $work.log and $here/artifacts/$t/"
    tail -40 "$work.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$work.log" | tail -2
  fi
done
exit $status
