#!/bin/sh
# Lists the tests of the last `make test` run in BUILD that skipped, each with
# the reason it printed, so that a skip is never silent (a clone without
# ../shared, a missing qpdf, groff or dpkg-dev). Reads the JUnit report that
# the Makefile has ctest write. Usage: tests/report_skips.sh BUILD
report="${1:?usage: $0 BUILD}/junit.xml"
[ -f "$report" ] || exit 0
awk '
  /<testcase / {
    match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7)
    skipped = 0; reason = ""; after = 0
  }
  # Tests that did not run because a fixture failed are failures, listed by
  # ctest already.
  /<skipped message="SKIP_/ { skipped = 1 }
  # GoogleTest prints "FILE:LINE: Skipped" and the reason on the next line;
  # the Python tests print "skipped: REASON" or "...: skipped".
  after { reason = $0; after = 0 }
  /: Skipped$/ { after = 1 }
  reason == "" && /[Ss]kipped/ && !/^\[/ && !/<skipped/ && !/: Skipped$/ {
    reason = $0; sub(/.*<system-out>/, "", reason)
  }
  /<\/testcase>/ && skipped {
    n++
    lines[n] = sprintf("  %-50s %s", name, reason == "" ? "(no reason printed)" : reason)
  }
  END {
    if (n == 0) exit
    printf "%d tests skipped:\n", n
    for (i = 1; i <= n; i++) print lines[i]
  }' "$report"
