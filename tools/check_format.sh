#!/usr/bin/env bash
# Checks that every C++ source of the project is formatted as the committed
# .clang-format says; prints the files that are not and exits 1 if any.
# Usage: tools/check_format.sh [CLANG_FORMAT]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
format=${1:-clang-format}
cd "$top"
git ls-files -- '*.cc' '*.h' | xargs -r "$format" --dry-run -Werror
