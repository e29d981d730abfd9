#!/usr/bin/env bash
# Runs quarlow over every real-world PDF of the shared corpus: each run must end
# with status 0 or 2, within the time limit, and without a sanitizer report.
# Usage: tests/corpus/run_corpus.sh QUARLOW_BINARY [CORPUS_DIR]
set -uo pipefail
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
corpus=${2:-$here/../../../shared/corpus}
limit=${CORPUS_TIMEOUT:-60}
if [ ! -d "$corpus" ]; then
  echo "corpus not found at $corpus; skipped"
  exit 0
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export bin work limit
check() {
  f=$1
  id=$(printf '%s' "$f" | md5sum | cut -c1-12)
  timeout "$limit" "$bin" -q "$f" "$work/$id.txt" 2>"$work/$id.err" >/dev/null
  rc=$?
  rm -f "$work/$id.txt"
  if [ $rc -ne 0 ] && [ $rc -ne 2 ]; then
    echo "FAIL status $rc: $f"
    head -c 2000 "$work/$id.err"
  elif grep -q -E 'Sanitizer|runtime error:' "$work/$id.err"; then
    echo "FAIL sanitizer: $f"
    head -c 2000 "$work/$id.err"
  fi
  rm -f "$work/$id.err"
}
export -f check
find "$corpus" -type f -iname '*.pdf' -print0 | sort -z |
  xargs -0 -n 1 -P "${CORPUS_JOBS:-$(nproc)}" bash -c 'check "$0"' >"$work/log" 2>&1
total=$(find "$corpus" -type f -iname '*.pdf' | wc -l)
failed=$(grep -c '^FAIL' "$work/log" || true)
cat "$work/log"
echo "corpus: $((total - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
