#!/usr/bin/python3
"""The Python package against pdfminer.six's extract_text and pypdf's
extract_text over a folder of PDF files (default: the shared corpus'
real-normalized/), and its text against the command line's.

For every file: the package's text must be the command line's (quarlow -utf8)
byte for byte after decoding, or both must refuse the file; any difference is
listed and the exit status is 1. Times are the sum over the files each
library converts (CPU time of this process, each file once, one after another);
a file that a peer fails on or takes longer than --peer-limit seconds is left
out of that peer's ratio, and the files a peer converts are the ones compared.

Usage: bench/python.py [--build DIR] [--peer-limit S] [--no-peers] [FOLDER]
(run with Debian's /usr/bin/python3, which sees python3-pdfminer and
python3-pypdf; the package is imported from DIR/python, default build/).
"""

import argparse
import io
import os
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)


class Timeout(Exception):
    pass


def _alarm(signum, frame):
    raise Timeout()


def timed(fn, limit=None):
    """(seconds, result or exception) of fn(), under a wall-clock alarm."""
    if limit:
        signal.signal(signal.SIGALRM, _alarm)
        signal.setitimer(signal.ITIMER_REAL, limit)
    t0 = time.process_time()
    try:
        r = fn()
    except Exception as e:  # the peers raise all sorts
        r = e
    finally:
        if limit:
            signal.setitimer(signal.ITIMER_REAL, 0)
    return time.process_time() - t0, r


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(TOP, "build"))
    ap.add_argument("--peer-limit", type=float, default=60)
    ap.add_argument("--no-peers", action="store_true")
    ap.add_argument("folder", nargs="?",
                    default=os.path.join(TOP, "..", "shared", "corpus", "real-normalized"))
    args = ap.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import quarlow
    cli = os.path.join(args.build, "quarlow")
    peers = {}
    if not args.no_peers:
        import logging
        logging.disable(logging.CRITICAL)
        import warnings
        warnings.filterwarnings("ignore")
        from pdfminer.high_level import extract_text as pdfminer_text
        import pypdf

        def pypdf_text(path):
            return "".join(p.extract_text() for p in pypdf.PdfReader(path).pages)
        peers = {"pdfminer.six": pdfminer_text, "pypdf": pypdf_text}

    files = sorted(os.path.join(d, f) for d, _, fs in os.walk(args.folder) for f in fs
                   if f.lower().endswith(".pdf"))
    differ = []
    ours = 0.0
    converted = 0
    peer_time = {n: 0.0 for n in peers}
    ours_on = {n: 0.0 for n in peers}
    peer_files = {n: 0 for n in peers}
    for path in files:
        r = subprocess.run([cli, "-q", "-utf8", path, "-"], capture_output=True)
        want = r.stdout.decode("utf-8", errors="replace") if r.returncode == 0 else None

        def convert():
            with quarlow.open(path) as doc:
                return doc.text()
        t, got = timed(convert)
        if isinstance(got, quarlow.Error):
            got = None
        elif isinstance(got, Exception):
            raise got
        if got != want:
            differ.append(path)
        if got is None:
            continue
        ours += t
        converted += 1
        for name, fn in peers.items():
            # The peers print to stderr at will.
            saved = sys.stderr
            sys.stderr = io.StringIO()
            try:
                pt, res = timed(lambda: fn(path), args.peer_limit)
            finally:
                sys.stderr = saved
            if isinstance(res, (Exception, Timeout)):
                continue
            peer_time[name] += pt
            ours_on[name] += t
            peer_files[name] += 1

    print("%d files, %d converted by quarlow in %.2f s" % (len(files), converted, ours))
    for name in peers:
        if ours_on[name] > 0:
            print("%-13s %3d files: %8.2f s, quarlow %.2f s on them: %.1fx faster" %
                  (name, peer_files[name], peer_time[name], ours_on[name],
                   peer_time[name] / ours_on[name]))
    if differ:
        print("%d files whose text differs from the command line's:" % len(differ))
        for p in differ:
            print("  " + p)
        return 1
    print("text equal to the command line's on every file")
    return 0


if __name__ == "__main__":
    sys.exit(main())
