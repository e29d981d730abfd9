#!/usr/bin/python3
"""Threads of the Python package: N documents converted one after another in
one thread, then by N threads at once (one document each; the package
releases the GIL while a page converts). Prints both wall times (best of
RUNS) and the speed-up, and checks that every thread got its document's text.

Usage: bench/python_threads.py [--build DIR] [--threads N] [--runs R] [PDF...]
(default: the N largest files of the shared corpus' real-normalized/ that
convert, each at least a few pages).
"""

import argparse
import os
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("pdfs", nargs="*")
    args = ap.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import quarlow

    pdfs = args.pdfs
    if not pdfs:
        folder = os.path.join(TOP, "..", "shared", "corpus", "real-normalized")
        files = sorted((os.path.join(d, f) for d, _, fs in os.walk(folder) for f in fs
                        if f.lower().endswith(".pdf")), key=os.path.getsize, reverse=True)
        for path in files:
            try:
                with quarlow.open(path) as doc:
                    if len(doc) >= 5 and len(doc.text()) > 20000:
                        pdfs.append(path)
            except quarlow.Error:
                pass
            if len(pdfs) == args.threads:
                break
    n = len(pdfs)

    def convert(path):
        with quarlow.open(path) as doc:
            return doc.text()
    want = [convert(p) for p in pdfs]

    def serial():
        return [convert(p) for p in pdfs]

    def threaded():
        out = [None] * n

        def work(i):
            out[i] = convert(pdfs[i])
        ts = [threading.Thread(target=work, args=(i,)) for i in range(n)]
        for t in ts:
            t.start()
        for t in ts:
            t.join()
        return out

    def best(fn):
        times = []
        for _ in range(args.runs):
            t0 = time.perf_counter()
            got = fn()
            times.append(time.perf_counter() - t0)
            if got != want:
                sys.exit("a thread got another text than its document's")
        return min(times)

    one = best(serial)
    many = best(threaded)
    for p in pdfs:
        print("  " + p)
    print("%d documents: one thread %.3f s, %d threads %.3f s: %.2fx" %
          (n, one, n, many, one / many))


if __name__ == "__main__":
    main()
