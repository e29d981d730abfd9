#!/usr/bin/env bash
# Builds a release quarlow, writes the benchmark documents and prints, for each,
# wall time (minimum of RUNS runs), pages per second, peak RSS and the instruction
# count under callgrind; then the peak RSS of text-20000 against text-200, which
# shows whether memory grows with the page count.
# Usage: bench/run.sh [--no-callgrind] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
callgrind=1
if [ "${1:-}" = "--no-callgrind" ]; then callgrind=0; shift; fi
runs=${1:-5}
build="$top/build-release"
data="$here/data"

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUARLOW_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target quarlow >/dev/null
python3 "$here/gen_docs.py" "$data"
bin="$build/quarlow"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# Real files of the shared corpus that stress one path each (when it is
# there): a pdfLaTeX book with many fonts, a form-heavy file, a file of
# inline images, a long government report with many fonts.
corpus="$top/../shared/corpus/real-normalized"
corpusDocs=(py-pdf/009-pdflatex-geotopo__GeoTopo-komprimiert.pdf
            pdfminer/nonfree__i1040nr.pdf
            pdfminer/contrib__issue-1008-inline-ascii85.pdf
            format-corpus/govdocs1-error-pdfs__error_set_2__027613.pdf)

rows=()
# Each entry: document[:option]; columns.pdf runs in reading order and with
# -columns; corpus/PATH is a file of the shared corpus.
entries=(text-200 text-2000 fonts images kerning cjk columns columns:-columns)
for doc in "${corpusDocs[@]}"; do
  if [ -f "$corpus/$doc" ]; then entries+=("corpus/$doc"); fi
done
for entry in "${entries[@]}"; do
  pdf="$data/${entry%%:*}.pdf"
  opt=""
  case "$entry" in *:*) opt=${entry#*:} ;; esac
  name=${entry%%:*}$opt
  case "$entry" in
    corpus/*)
      pdf="$corpus/${entry#corpus/}"
      name=$(basename "$entry" .pdf | sed 's/.*__//' | cut -c1-17)
      ;;
  esac
  best=""
  for _ in $(seq "$runs"); do
    t0=$(date +%s.%N)
    "$bin" -q $opt "$pdf" "$out/$name.txt" || true
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v m="$best" 'BEGIN { t = b - a; if (m == "" || t < m) m = t; print m }')
  done
  pages=$(tr -cd '\f' < "$out/$name.txt" | wc -c)
  rss=$( { /usr/bin/time -f %M "$bin" -q $opt "$pdf" "$out/$name.txt" >/dev/null; } 2>&1 | tail -1)
  instr="-"
  if [ "$callgrind" = 1 ]; then
    instr=$(valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" "$bin" -q $opt "$pdf" \
            "$out/$name.txt" 2>&1 | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' | tail -1)
  fi
  pps=$(awk -v p="$pages" -v t="$best" 'BEGIN { print (t > 0 ? p / t : 0) }')
  rows+=("$(printf '%-17s %7d %10.3f %10.1f %10d %16s' "$name" "$pages" "$best" "$pps" "$rss" "$instr")")
done

printf '%-17s %7s %10s %10s %10s %16s\n' document pages "wall(s)" pages/s "maxRSS(KB)" instructions
printf '%s\n' "${rows[@]}"

# Peak memory at 20,000 pages against 200 (the aim: at most twice).
rss200=$( { /usr/bin/time -f %M "$bin" -q "$data/text-200.pdf" "$out/t.txt" >/dev/null; } 2>&1 | tail -1)
rss20k=$( { /usr/bin/time -f %M "$bin" -q "$data/text-20000.pdf" "$out/t.txt" >/dev/null; } 2>&1 | tail -1)
printf '\npeak RSS: text-200 %d KB, text-20000 %d KB, ratio %s\n' "$rss200" "$rss20k" \
  "$(awk -v a="$rss20k" -v b="$rss200" 'BEGIN { printf "%.2f", a / b }')"
