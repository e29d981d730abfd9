#!/usr/bin/python3
"""Generates pdf/font/CMapTables.cc: the predefined CMaps of CID-keyed fonts (byte codes ->
CIDs) and the CID -> Unicode tables of the Adobe character collections, as compact range
tables, from the published CMap resources.

Input: DATA/cmap/predefined/COLLECTION/NAME (every CMap file) and
DATA/cmap/to-unicode/Adobe-COLLECTION-UCS2. Runs of consecutive codes mapping to
consecutive CIDs (or CIDs to consecutive characters) become one range.

Usage: gen_cmap_tables.py [DATA] [--check]   (DATA defaults to ../shared/data from the
project root; --check compares instead of writing)
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, 'pdf', 'font', 'CMapTables.cc')

TOKEN = re.compile(rb'%[^\r\n]*|<[0-9A-Fa-f\s]*>|\([^)]*\)|/[^\s/\[\]<>(){}%]*|\[|\]|'
                   rb'[^\s/\[\]<>(){}%]+')


def fail(msg):
    sys.stderr.write('gen_cmap_tables.py: %s\n' % msg)
    sys.exit(1)


def tokens(path):
    with open(path, 'rb') as f:
        data = f.read()
    for m in TOKEN.finditer(data):
        t = m.group(0)
        if not t.startswith(b'%'):
            yield t.decode('latin-1')


def hexbytes(t):
    h = re.sub(r'\s', '', t[1:-1])
    if len(h) % 2:
        fail('odd hex string %s' % t)
    return bytes.fromhex(h)


def code_of(b):
    v = 0
    for c in b:
        v = v << 8 | c
    return v


def read_cmap(path):
    """(registry-ordering, wmode, usecmap, codespaces, ranges, notdefs) of one CMap file;
    ranges and notdefs are (nbytes, lo, hi, cid) in file order."""
    toks = list(tokens(path))
    cm = {'registry': None, 'ordering': None, 'wmode': 0, 'use': None,
          'codespace': [], 'ranges': [], 'notdef': []}
    i = 0
    n = len(toks)
    while i < n:
        t = toks[i]
        if t == '/Registry' and toks[i + 1].startswith('('):
            cm['registry'] = toks[i + 1][1:-1]
        elif t == '/Ordering' and toks[i + 1].startswith('('):
            cm['ordering'] = toks[i + 1][1:-1]
        elif t == '/WMode':
            cm['wmode'] = int(toks[i + 1])
        elif t == 'usecmap':
            cm['use'] = toks[i - 1][1:]
        elif t == 'begincodespacerange':
            i += 1
            while toks[i] != 'endcodespacerange':
                lo, hi = hexbytes(toks[i]), hexbytes(toks[i + 1])
                if len(lo) != len(hi) or not 1 <= len(lo) <= 4:
                    fail('%s: bad codespace range' % path)
                cm['codespace'].append((len(lo), lo, hi))
                i += 2
        elif t in ('begincidrange', 'beginnotdefrange', 'begincidchar'):
            end = 'end' + t[5:]
            single = t == 'begincidchar'
            dest = cm['notdef' if t == 'beginnotdefrange' else 'ranges']
            i += 1
            while toks[i] != end:
                lo = hexbytes(toks[i])
                if single:
                    hi, cid = lo, int(toks[i + 1])
                    i += 2
                else:
                    hi, cid = hexbytes(toks[i + 1]), int(toks[i + 2])
                    i += 3
                if len(lo) != len(hi) or not 1 <= len(lo) <= 4:
                    fail('%s: bad code length' % path)
                a, b = code_of(lo), code_of(hi)
                if b < a or cid + (b - a) > 0xFFFF:
                    fail('%s: bad range %s' % (path, toks[i - 3]))
                dest.append((len(lo), a, b, cid))
        i += 1
    return cm


def merge_ranges(entries):
    """Sorted (nbytes, lo, hi, cid) with later entries of a file winning where they
    overlap earlier ones, and adjacent runs joined; spans fit 16 bits."""
    by_len = {}
    for e in entries:
        by_len.setdefault(e[0], []).append(e)
    out = []
    for nb in sorted(by_len):
        es = by_len[nb]
        # Overlaps are rare; resolve them code by code only where they occur.
        es_sorted = sorted(es, key=lambda e: e[1])
        overlap = any(es_sorted[k][1] <= es_sorted[k - 1][2] for k in range(1, len(es_sorted)))
        if overlap:
            codes = {}
            for _, a, b, cid in es:
                for c in range(a, b + 1):
                    codes[c] = cid + (c - a)
            es_sorted = [(nb, c, c, codes[c]) for c in sorted(codes)]
        cur = None
        for _, a, b, cid in es_sorted:
            if cur and a == cur[2] + 1 and cid == cur[3] + (a - cur[1]) and b - cur[1] <= 0xFFFF:
                cur[2] = b
            else:
                if cur:
                    out.append(tuple(cur))
                cur = [nb, a, b, cid]
        if cur:
            out.append(tuple(cur))
    return out


def utf16_to_code_points(b):
    units = [b[k] << 8 | b[k + 1] for k in range(0, len(b) - 1, 2)]
    out = []
    k = 0
    while k < len(units):
        u = units[k]
        if 0xD800 <= u < 0xDC00 and k + 1 < len(units) and 0xDC00 <= units[k + 1] < 0xE000:
            out.append(0x10000 + ((u - 0xD800) << 10) + (units[k + 1] - 0xDC00))
            k += 2
        else:
            out.append(u)
            k += 1
    return out


def read_to_unicode(path):
    """CID -> list of code points."""
    toks = list(tokens(path))
    m = {}
    i = 0
    while i < len(toks):
        t = toks[i]
        if t == 'beginbfchar':
            i += 1
            while toks[i] != 'endbfchar':
                m[code_of(hexbytes(toks[i]))] = utf16_to_code_points(hexbytes(toks[i + 1]))
                i += 2
        elif t == 'beginbfrange':
            i += 1
            while toks[i] != 'endbfrange':
                a, b = code_of(hexbytes(toks[i])), code_of(hexbytes(toks[i + 1]))
                if toks[i + 2] == '[':
                    j = i + 3
                    c = a
                    while toks[j] != ']':
                        m[c] = utf16_to_code_points(hexbytes(toks[j]))
                        c += 1
                        j += 1
                    i = j + 1
                else:
                    d = hexbytes(toks[i + 2])
                    base = code_of(d)
                    for c in range(a, b + 1):
                        v = base + (c - a)
                        m[c] = utf16_to_code_points(v.to_bytes(len(d), 'big'))
                    i += 3
        i += 1
    return m


def c_str(s):
    return '"%s"' % s if s is not None else 'nullptr'


def emit_rows(lines, items, per_line):
    for k in range(0, len(items), per_line):
        lines.append('    ' + ' '.join(items[k:k + per_line]))


def generate(data):
    pre_dir = os.path.join(data, 'cmap', 'predefined')
    uni_dir = os.path.join(data, 'cmap', 'to-unicode')
    if not os.path.isdir(pre_dir) or not os.path.isdir(uni_dir):
        fail('no CMap data in %s' % data)
    cmaps = {}
    for coll in sorted(os.listdir(pre_dir)):
        cdir = os.path.join(pre_dir, coll)
        if not os.path.isdir(cdir):
            continue
        for name in sorted(os.listdir(cdir)):
            if name in cmaps:
                fail('CMap %s twice' % name)
            cmaps[name] = read_cmap(os.path.join(cdir, name))
    names = sorted(cmaps, key=lambda s: s.encode())
    for name in names:
        use = cmaps[name]['use']
        if use is not None and use not in cmaps:
            fail('%s uses unknown CMap %s' % (name, use))

    lines = []
    lines.append('// Predefined CMaps (byte codes -> CIDs) and CID -> Unicode tables of the Adobe')
    lines.append('// character collections, as range tables.')
    lines.append('// Generated by tools/gen_cmap_tables.py from cmap/predefined/*/* and')
    lines.append('// cmap/to-unicode/Adobe-*-UCS2 of the shared data; do not edit.')
    lines.append('// clang-format off')
    lines.append('#include "font/CMap.h"')
    lines.append('')

    spaces, ranges, notdefs, heads = [], [], [], []
    single_codes, single_cids = [], []
    for name in names:
        cm = cmaps[name]
        cs0 = len(spaces)
        for nb, lo, hi in cm['codespace']:
            spaces.append('{%d, {%s}, {%s}},' % (
                nb, ', '.join(str(x) for x in lo), ', '.join(str(x) for x in hi)))
        offs = []
        merged = merge_ranges(cm['ranges'])
        # Single codes (most of a Unicode CMap) go into parallel arrays, 6 bytes each
        # instead of a range's 8.
        multi = [e for e in merged if e[1] != e[2]]
        single = [e for e in merged if e[1] == e[2]]
        for src, dst in ((multi, ranges), (single, None), (merge_ranges(cm['notdef']), notdefs)):
            start = [len(dst) if dst is not None else len(single_codes)] * 5
            for nb in range(1, 5):
                start[nb] = start[nb - 1] + sum(1 for e in src if e[0] == nb)
            for nb, a, b, cid in src:
                if dst is None:
                    single_codes.append('0x%x,' % a)
                    single_cids.append('%d,' % cid)
                else:
                    dst.append('{0x%x, %d, %d},' % (a, b - a, cid))
            offs.append(start)
        coll = None
        if cm['registry'] and cm['ordering']:
            coll = '%s-%s' % (cm['registry'], cm['ordering'])
        heads.append('    {%s, %s, %s, %d, %d, %d, {%s}, {%s}, {%s}},' % (
            c_str(name), c_str(coll), c_str(cm['use']), cm['wmode'], cs0,
            len(spaces) - cs0, ', '.join(map(str, offs[0])), ', '.join(map(str, offs[1])),
            ', '.join(map(str, offs[2]))))

    lines.append('const CMapCodespace predefinedCMapCodespaces[%d] = {' % len(spaces))
    emit_rows(lines, spaces, 4)
    lines.append('};')
    lines.append('')
    lines.append('const CMapRange predefinedCMapRanges[%d] = {' % len(ranges))
    emit_rows(lines, ranges, 6)
    lines.append('};')
    lines.append('')
    lines.append('const Guint predefinedCMapSingleCodes[%d] = {' % len(single_codes))
    emit_rows(lines, single_codes, 10)
    lines.append('};')
    lines.append('')
    lines.append('const Gushort predefinedCMapSingleCIDs[%d] = {' % len(single_cids))
    emit_rows(lines, single_cids, 16)
    lines.append('};')
    lines.append('')
    lines.append('const CMapRange predefinedCMapNotdefRanges[%d] = {' % max(1, len(notdefs)))
    emit_rows(lines, notdefs or ['{0, 0, 0},'], 6)
    lines.append('};')
    lines.append('')
    lines.append('// Sorted by name (bytewise).')
    lines.append('const PredefinedCMap predefinedCMaps[numPredefinedCMaps] = {')
    lines.extend(heads)
    lines.append('};')
    lines.append('')

    colls = []
    for fn in sorted(os.listdir(uni_dir)):
        m = re.match(r'(Adobe-[A-Za-z0-9]+)-UCS2$', fn)
        if m:
            colls.append((m.group(1), read_to_unicode(os.path.join(uni_dir, fn))))
    uranges, seqs, pool, uheads = [], [], [], []
    for coll, m in colls:
        r0, s0 = len(uranges), len(seqs)
        cur = None
        for cid in sorted(m):
            cps = m[cid]
            if cid > 0xFFFF:
                fail('%s: CID %d' % (coll, cid))
            if len(cps) != 1:
                seqs.append('{%d, %d, %d},' % (cid, len(cps), len(pool)))
                pool.extend(cps)
                continue
            u = cps[0]
            if cur and cid == cur[0] + cur[1] + 1 and u == cur[2] + cur[1] + 1 and cur[1] < 0xFFFF:
                cur[1] += 1
            else:
                if cur:
                    uranges.append('{%d, %d, 0x%x},' % tuple(cur))
                cur = [cid, 0, u]
        if cur:
            uranges.append('{%d, %d, 0x%x},' % tuple(cur))
        uheads.append('    {"%s", %d, %d, %d, %d},' % (coll, r0, len(uranges) - r0, s0,
                                                     len(seqs) - s0))
    lines.append('const CIDUnicodeRange cidUnicodeRanges[%d] = {' % len(uranges))
    emit_rows(lines, uranges, 6)
    lines.append('};')
    lines.append('')
    lines.append('const CIDUnicodeSeq cidUnicodeSeqs[%d] = {' % max(1, len(seqs)))
    emit_rows(lines, seqs or ['{0, 0, 0},'], 6)
    lines.append('};')
    lines.append('')
    lines.append('const Guint cidUnicodeSeqPool[%d] = {' % max(1, len(pool)))
    emit_rows(lines, ['0x%x,' % u for u in pool] or ['0,'], 10)
    lines.append('};')
    lines.append('')
    lines.append('const CIDUnicodeCollection cidUnicodeCollections[numCIDUnicodeCollections] = {')
    lines.extend(uheads)
    lines.append('};')
    counts = (len(names), len(colls))
    return '\n'.join(lines) + '\n', counts


def main():
    args = [a for a in sys.argv[1:] if a != '--check']
    check = '--check' in sys.argv[1:]
    data = args[0] if args else os.path.join(ROOT, '..', 'shared', 'data')
    text, counts = generate(data)
    sys.stderr.write('%d predefined CMaps, %d collections\n' % counts)
    if check:
        with open(OUT) as f:
            if f.read() != text:
                fail('%s is out of date' % OUT)
        return
    with open(OUT, 'w') as f:
        f.write(text)


if __name__ == '__main__':
    main()
