#!/usr/bin/env bash
# Converts every PDF under the given folders with two builds of quarlow and
# lists the files whose text, messages or exit status differ.
# Usage: tools/compare_builds.sh OLD_BINARY NEW_BINARY DIR...
# OLD_FILTER: a sed script applied to the old build's messages first, for a
# message the change meant to drop (e.g. '/PDF version 1\.[4-7] --/d').
set -uo pipefail
old=$1
new=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export old new work OLD_FILTER
one() {
  f=$1
  id=$(printf '%s' "$f" | md5sum | cut -c1-12)
  timeout 60 "$old" "$f" "$work/$id.o.txt" 2>"$work/$id.o.err" >/dev/null
  echo "status $?" >>"$work/$id.o.err"
  [ -n "${OLD_FILTER:-}" ] && sed -i -e "$OLD_FILTER" "$work/$id.o.err"
  timeout 60 "$new" "$f" "$work/$id.n.txt" 2>"$work/$id.n.err" >/dev/null
  echo "status $?" >>"$work/$id.n.err"
  what=""
  if [ -e "$work/$id.o.txt" ] || [ -e "$work/$id.n.txt" ]; then
    cmp -s "$work/$id.o.txt" "$work/$id.n.txt" || what="text"
  fi
  cmp -s "$work/$id.o.err" "$work/$id.n.err" || what="$what messages"
  [ -n "$what" ] && echo "DIFF ($what): $f"
  rm -f "$work/$id".*
}
export -f one
find "$@" -type f -iname '*.pdf' -print0 | sort -z |
  xargs -0 -n 1 -P 4 bash -c 'one "$0"' | sort
