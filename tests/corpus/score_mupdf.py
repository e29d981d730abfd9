#!/usr/bin/env python3
"""Scores quarlow's -utf8 text of the shared corpus against MuPDF's.

Usage: tests/corpus/score_mupdf.py QUARLOW [--mupdf DIR] [--corpus DIR]
                                   [--keep DIR] [--jobs N] [--extra ARG]...

MuPDF's texts are read from --mupdf (default /tmp/mupdf-real), one file per
PDF named after its path below the corpus with '/' as '__' and '.txt'
appended; files without one (MuPDF failed) and files quarlow does not convert
are skipped. A missing MuPDF text is made with `mutool draw -q -D -F txt`.

Per file it prints the word bag-of-words F1 (the shared wordscore tool's
normalisation and words) and the words split across two lines: a word of
MuPDF's text that quarlow's layout writes as two fragments on consecutive
lines, the second starting within a few columns of where the first ends
(a staircase),
counted only while quarlow has fewer copies of the word than MuPDF. The
summary gives the mean F1, the F1 over all words of all files, the files below 0.9 with 20 or more MuPDF words,
and the total of split words.
"""
import argparse
import collections
import concurrent.futures
import os
import subprocess
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))


def load_wordscore(path):
    sys.path.insert(0, path)
    import wordscore
    return wordscore


def line_tokens(ws, line):
    """(start column, word, followed by a hyphen) for each word of a line."""
    line = unicodedata.normalize("NFKC", line).translate(ws.FOLD)
    out = []
    for m in ws.WORD.finditer(line):
        hyphen = line[m.end():m.end() + 1] == "-"
        out.append((m.start(), m.group(), hyphen))
    return out


def split_words(ws, ref_words, hyp_text):
    """Words of ref_words that hyp_text writes as two pieces on consecutive lines."""
    missing = collections.Counter(ref_words)
    missing.subtract(collections.Counter(ws.tokens(ws.normalise(hyp_text))))
    lines = [line_tokens(ws, l) for l in hyp_text.replace("\f", "\n").split("\n")]
    count = 0
    for a_line, b_line in zip(lines, lines[1:]):
        for col_a, a, hyphen in a_line:
            if hyphen:
                continue
            for col_b, b, _ in b_line:
                w = a + b
                end = col_a + len(a)
                if end - 2 <= col_b <= end + 5 and missing[w] > 0:
                    missing[w] -= 1
                    count += 1
                    break
    return count


def mupdf_name(rel):
    return rel.replace("/", "__") + ".txt"


def one(args, ws, rel):
    pdf = os.path.join(args.corpus, rel)
    ref = os.path.join(args.mupdf, mupdf_name(rel))
    if not os.path.exists(ref):
        if os.path.exists(ref + ".fail"):
            return None
        tmp = ref + ".tmp"
        r = subprocess.run(["mutool", "draw", "-q", "-D", "-F", "txt", "-o", tmp, pdf],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        if r.returncode != 0:
            open(ref + ".fail", "w").close()
            return None
        os.rename(tmp, ref)
    with tempfile.TemporaryDirectory() as tmpdir:
        out = os.path.join(args.keep, mupdf_name(rel)) if args.keep else os.path.join(tmpdir, "o.txt")
        try:
            r = subprocess.run([args.quarlow, "-q", "-utf8"] + args.extra + [pdf, out],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        except subprocess.TimeoutExpired:
            return None
        if r.returncode != 0 or not os.path.exists(out):
            return None
        with open(out, "rb") as f:
            hyp = f.read().decode("utf-8", errors="replace")
    with open(ref, "rb") as f:
        reftext = f.read().decode("utf-8", errors="replace")
    opts = argparse.Namespace(casefold=False, tokens="word", exact_limit=1e7)
    s = ws.score_texts(reftext, hyp, opts)
    ref_words = ws.tokens(ws.normalise(reftext))
    return (rel, s["bag_f1"], s["ref_words"], s["hyp_words"], split_words(ws, ref_words, hyp),
            s["common"])


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("quarlow")
    ap.add_argument("--mupdf", default="/tmp/mupdf-real")
    ap.add_argument("--corpus", default=os.path.join(HERE, "../../../shared/corpus/real"))
    ap.add_argument("--wordscore", default=os.path.join(HERE, "../../../shared/tools"))
    ap.add_argument("--keep", default=None, help="keep quarlow's texts in this folder")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--extra", action="append", default=[], help="another quarlow option")
    args = ap.parse_args()
    args.quarlow = os.path.abspath(args.quarlow)
    ws = load_wordscore(args.wordscore)
    os.makedirs(args.mupdf, exist_ok=True)
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
    rels = []
    for root, _, files in os.walk(args.corpus):
        for name in files:
            if name.lower().endswith(".pdf"):
                rels.append(os.path.relpath(os.path.join(root, name), args.corpus))
    rels.sort()
    with concurrent.futures.ThreadPoolExecutor(max_workers=min(args.jobs, 4)) as ex:
        rows = [r for r in ex.map(lambda rel: one(args, ws, rel), rels) if r]
    for rel, f1, nref, nhyp, split, _ in rows:
        print("%.4f\t%d\t%d\t%d\t%s" % (f1, nref, nhyp, split, rel))
    if not rows:
        return
    mean = sum(r[1] for r in rows) / len(rows)
    low = [r for r in rows if r[1] < 0.9 and r[2] >= 20]
    common = sum(r[5] for r in rows)
    words = sum(r[2] + r[3] for r in rows)
    micro = 2 * common / words if words else 1.0
    print("files %d  mean bag F1 %.4f  over all words %.4f  below 0.9 (>= 20 words) %d"
          "  split words %d" % (len(rows), mean, micro, len(low), sum(r[4] for r in rows)))
    for rel, f1, nref, nhyp, split, _ in sorted(low, key=lambda r: r[1]):
        print("  low %.3f  %s (%d/%d words)" % (f1, rel, nref, nhyp))


if __name__ == "__main__":
    main()
