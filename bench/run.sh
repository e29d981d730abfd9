#!/usr/bin/env bash
# Builds a release quarlow, writes the benchmark documents and prints, for each,
# wall time (minimum of RUNS runs), pages per second, peak RSS and the instruction
# count under callgrind, and where MuPDF's mutool is installed its time and the
# ratio; then the peak RSS of text-20000 against text-200, which shows whether
# memory grows with the page count, the start-up time against /bin/true, the
# time against the floor of reading and inflating the largest corpus files
# (bench/floor.sh) and, with mutool, the ratio over the whole shared corpus
# (bench/vs_mupdf.py).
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
entries=(text-200 text-2000 fonts images kerning cjk strings-10000 columns columns:-columns)
mutool=$(command -v mutool || true)
# Best of RUNS wall times of a command, in seconds.
best_of() {
  local best="" t0 t1
  for _ in $(seq "$runs"); do
    rm -f "$out/best.txt"
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s.%N)
    best=$(awk -v a="$t0" -v b="$t1" -v m="$best" 'BEGIN { t = b - a; if (m == "" || t < m) m = t; print m }')
  done
  echo "$best"
}
sumq=0
summ=0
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
  best=$(best_of "$bin" -q $opt "$pdf" "$out/best.txt")
  "$bin" -q $opt "$pdf" "$out/$name.txt" || true
  mu="-"
  ratio="-"
  if [ -n "$mutool" ] && [ "$opt" = "" ]; then
    mu=$(best_of "$mutool" draw -q -D -F txt -o "$out/best.txt" "$pdf")
    ratio=$(awk -v q="$best" -v m="$mu" 'BEGIN { printf "%.2f", q / m }')
    sumq=$(awk -v a="$sumq" -v b="$best" 'BEGIN { print a + b }')
    summ=$(awk -v a="$summ" -v b="$mu" 'BEGIN { print a + b }')
    mu=$(awk -v m="$mu" 'BEGIN { printf "%.3f", m }')
  fi
  pages=$(tr -cd '\f' < "$out/$name.txt" | wc -c)
  rss=$( { /usr/bin/time -f %M "$bin" -q $opt "$pdf" "$out/$name.txt" >/dev/null; } 2>&1 | tail -1)
  instr="-"
  if [ "$callgrind" = 1 ]; then
    instr=$(valgrind --tool=callgrind --callgrind-out-file="$out/cg.out" "$bin" -q $opt "$pdf" \
            "$out/$name.txt" 2>&1 | sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' | tail -1)
  fi
  pps=$(awk -v p="$pages" -v t="$best" 'BEGIN { print (t > 0 ? p / t : 0) }')
  rows+=("$(printf '%-17s %7d %10.3f %10.1f %10d %16s %9s %6s' "$name" "$pages" "$best" "$pps" "$rss" "$instr" "$mu" "$ratio")")
done

printf '%-17s %7s %10s %10s %10s %16s %9s %6s\n' document pages "wall(s)" pages/s "maxRSS(KB)" \
  instructions "MuPDF(s)" ratio
printf '%s\n' "${rows[@]}"
if [ -n "$mutool" ]; then
  printf 'total against MuPDF: %s\n' "$(awk -v q="$sumq" -v m="$summ" 'BEGIN { printf "%.3f", q / m }')"
fi

# Peak memory at 20,000 pages against 200 (the aim: at most twice).
rss200=$( { /usr/bin/time -f %M "$bin" -q "$data/text-200.pdf" "$out/t.txt" >/dev/null; } 2>&1 | tail -1)
rss20k=$( { /usr/bin/time -f %M "$bin" -q "$data/text-20000.pdf" "$out/t.txt" >/dev/null; } 2>&1 | tail -1)
printf '\npeak RSS: text-200 %d KB, text-20000 %d KB, ratio %s\n' "$rss200" "$rss20k" \
  "$(awk -v a="$rss20k" -v b="$rss200" 'BEGIN { printf "%.2f", a / b }')"

# Start-up: a run that only prints the version, against /bin/true.
printf 'start-up: quarlow -v %.2f ms, /bin/true %.2f ms\n' \
  "$(awk -v t="$(best_of "$bin" -v)" 'BEGIN { print t * 1000 }')" \
  "$(awk -v t="$(best_of /bin/true)" 'BEGIN { print t * 1000 }')"

echo
"$here/floor.sh" "$runs"
if [ -n "$mutool" ] && [ -d "$top/../shared/corpus" ]; then
  echo
  python3 "$here/vs_mupdf.py" "$bin" "$top/../shared/corpus/real" \
    "$top/../shared/corpus/real-normalized" --runs "$runs"
fi
