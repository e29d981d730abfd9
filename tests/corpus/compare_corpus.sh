#!/usr/bin/env bash
# Converts every file of the shared corpus with two builds and reports each
# file whose text, messages or exit status differ, with the word counts of
# both texts (words: runs of letters and digits).
# Usage: tests/corpus/compare_corpus.sh OLD_BINARY NEW_BINARY [CORPUS_DIR]
set -uo pipefail
old=$1
new=$2
here=$(cd "$(dirname "$0")" && pwd)
corpus=${3:-$here/../../../shared/corpus}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export old new work
one() {
  f=$1
  id=$(printf '%s' "$f" | md5sum | cut -c1-12)
  timeout 120 "$old" "$f" "$work/$id.a.txt" 2>"$work/$id.a.err" >/dev/null
  echo $? >>"$work/$id.a.err"
  timeout 120 "$new" "$f" "$work/$id.b.txt" 2>"$work/$id.b.err" >/dev/null
  echo $? >>"$work/$id.b.err"
  touch "$work/$id.a.txt" "$work/$id.b.txt"
  if ! cmp -s "$work/$id.a.txt" "$work/$id.b.txt" || ! cmp -s "$work/$id.a.err" "$work/$id.b.err"; then
    wa=$(grep -aoE '[[:alnum:]]+' "$work/$id.a.txt" | wc -l)
    wb=$(grep -aoE '[[:alnum:]]+' "$work/$id.b.txt" | wc -l)
    same=text
    cmp -s "$work/$id.a.txt" "$work/$id.b.txt" || same=
    printf 'DIFF\t%s\twords %s -> %s\t%s\n' "$f" "$wa" "$wb" "${same:+messages only}"
  fi
  rm -f "$work/$id".*
}
export -f one
find "$corpus" -type f -iname '*.pdf' -print0 | sort -z |
  xargs -0 -n 1 -P "${CORPUS_JOBS:-4}" bash -c 'one "$0"' | sort
