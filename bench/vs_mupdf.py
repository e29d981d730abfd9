#!/usr/bin/env python3
"""Times quarlow against MuPDF's text device over a set of PDF files.

For every file both convert (exit 0), runs each program RUNS times,
interleaved, with the output file removed before each run, and keeps the
minimum wall time of each (or, with --cpu, the minimum CPU time, steadier
on a loaded machine). Prints the total ratio (quarlow / MuPDF), the
median ratio per file, and the files with the highest ratios.

Usage: bench/vs_mupdf.py QUARLOW DIR|FILE... [--runs N] [--top N] [--jobs N]
       [--tsv OUT] [--cpu]
Needs `mutool` (Debian's mupdf-tools) on PATH; prints a note and exits 0
without it.
"""
import argparse
import concurrent.futures
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


CPU = False


def pdfs(paths):
    for p in paths:
        if os.path.isdir(p):
            for root, _, files in os.walk(p):
                for f in sorted(files):
                    if f.lower().endswith(".pdf"):
                        yield os.path.join(root, f)
        else:
            yield p


def timed(cmd, out):
    try:
        os.unlink(out)
    except FileNotFoundError:
        pass
    # A blocking wait: Popen.wait with a timeout polls, which rounds the times.
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    p.returncode = os.waitstatus_to_exitcode(status)
    return (ru.ru_utime + ru.ru_stime if CPU else wall), p.returncode


def measure(args, pdf, work):
    base = os.path.join(work, str(abs(hash(pdf))))
    q_out, m_out = base + ".q.txt", base + ".m.txt"
    q_cmd = [args.quarlow, "-q", pdf, q_out]
    m_cmd = ["mutool", "draw", "-q", "-D", "-F", "txt", "-o", m_out, pdf]
    qs, ms = [], []
    try:
        for _ in range(args.runs):
            t, rc = timed(q_cmd, q_out)
            if rc != 0:
                return None
            qs.append(t)
            t, rc = timed(m_cmd, m_out)
            if rc != 0:
                return None
            ms.append(t)
    finally:
        for f in (q_out, m_out):
            if os.path.exists(f):
                os.unlink(f)
    return pdf, min(qs), min(ms)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("quarlow")
    ap.add_argument("paths", nargs="+")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--top", type=int, default=15)
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--tsv")
    ap.add_argument("--cpu", action="store_true",
                    help="compare CPU time (user + system) instead of wall time")
    args = ap.parse_args()
    global CPU
    CPU = args.cpu
    if not shutil.which("mutool"):
        print("mutool not found: install mupdf-tools to compare with MuPDF")
        return 0
    files = list(pdfs(args.paths))
    rows = []
    with tempfile.TemporaryDirectory() as work:
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as ex:
            for r in ex.map(lambda p: measure(args, p, work), files):
                if r:
                    rows.append(r)
    if not rows:
        print("no file converted by both")
        return 1
    tq = sum(r[1] for r in rows)
    tm = sum(r[2] for r in rows)
    ratios = sorted(((q / m, p, q, m) for p, q, m in rows), reverse=True)
    print("files both convert: %d" % len(rows))
    print("total: quarlow %.3f s, MuPDF %.3f s, ratio %.3f" % (tq, tm, tq / tm))
    print("median ratio per file: %.3f" % statistics.median(r[0] for r in ratios))
    print("files above 0.5x: %d" % sum(1 for r in ratios if r[0] > 0.5))
    print("highest ratios:")
    for ratio, p, q, m in ratios[: args.top]:
        print("  %6.3f  %8.1f ms  %8.1f ms  %s" % (ratio, q * 1000, m * 1000, p))
    if args.tsv:
        with open(args.tsv, "w") as f:
            f.write("file\tquarlow_s\tmupdf_s\tratio\n")
            for ratio, p, q, m in ratios:
                f.write("%s\t%.6f\t%.6f\t%.4f\n" % (p, q, m, ratio))
    return 0


if __name__ == "__main__":
    sys.exit(main())
