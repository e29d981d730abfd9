#!/usr/bin/env bash
# Runs two builds of quarlow over the same documents and compares, byte for
# byte, the text each writes, its messages (standard error) and its exit
# status, in the default and the -raw order. Meant for refactorings, which must
# change none of them.
# Documents: the benchmark documents (bench/gen_docs.py), every PDF of the
# shared corpus (default ../shared/corpus, or --corpus DIR) and every PDF under
# tests/data.
# Usage: tools/compare_builds.sh OLD_BIN NEW_BIN [--corpus DIR] [--jobs N]
# Prints each differing document and what differs; exits 1 on any difference.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
usage="usage: tools/compare_builds.sh OLD_BIN NEW_BIN [--corpus DIR] [--jobs N]"
old=${1:?$usage}
new=${2:?$usage}
shift 2
corpus="$top/../shared/corpus"
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case $1 in
    --corpus) corpus=${2:?$usage}; shift 2 ;;
    --jobs) jobs=${2:?$usage}; shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
for b in "$old" "$new"; do
  [ -x "$b" ] || { echo "not an executable: $b" >&2; exit 2; }
done
old=$(cd "$(dirname "$old")" && pwd)/$(basename "$old")
new=$(cd "$(dirname "$new")" && pwd)/$(basename "$new")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$top/bench/gen_docs.py" "$work/bench" >/dev/null

list="$work/list"
{
  find "$work/bench" -type f -name '*.pdf'
  [ -d "$corpus" ] && find "$corpus" -type f -iname '*.pdf'
  find "$top/tests/data" -type f -iname '*.pdf'
} | sort >"$list"
if [ ! -d "$corpus" ]; then echo "corpus not found at $corpus; compared without it"; fi

export old new work
compare() {
  f=$1
  id=$(printf '%s' "$f" | md5sum | cut -c1-16)
  for mode in default raw; do
    args=()
    [ "$mode" = raw ] && args=(-raw)
    for side in old new; do
      bin=${!side}
      # Run from the scratch folder so that relative paths in messages agree.
      status=0
      (cd "$work" && timeout 120 "$bin" "${args[@]}" "$f" "$work/$id.$side.txt" \
         >"$work/$id.$side.out" 2>"$work/$id.$side.err") || status=$?
      echo "$status" >"$work/$id.$side.status"
    done
    what=""
    for part in txt out err status; do
      if [ -e "$work/$id.old.$part" ] || [ -e "$work/$id.new.$part" ]; then
        cmp -s "$work/$id.old.$part" "$work/$id.new.$part" 2>/dev/null || what="$what $part"
      fi
    done
    [ -n "$what" ] && echo "DIFF ($mode:$what): $f"
    rm -f "$work/$id".*
  done
  return 0
}
export -f compare
tr '\n' '\0' <"$list" | xargs -0 -n 1 -P "$jobs" bash -c 'compare "$0"' >"$work/log" 2>&1
total=$(wc -l <"$list")
differ=$(grep -c '^DIFF' "$work/log" || true)
sort "$work/log"
echo "compared $total documents: $differ differ"
[ "$differ" -eq 0 ] && ! grep -qv '^DIFF' "$work/log"
