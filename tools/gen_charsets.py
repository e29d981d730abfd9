#!/usr/bin/python3
"""Generates pdf/text/TextOutputCharSets.h, the output character-set tables of the text device,
from tools/charsets.txt.

Every name is checked against the Adobe Glyph List and every code below 256 against the ISO
chart of its set (Python's iso8859 codecs); the only departures allowed are the deliberate ones
listed in DEVIATIONS, so a slip in the data file stops the generator.

Usage: gen_charsets.py [--check] [DATA_DIR]   (--check compares instead of writing; the glyph
list is read from DATA_DIR/glyphlist, default ../shared/data from the project root)
"""

import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, 'tools', 'charsets.txt')
OUT = os.path.join(ROOT, 'pdf', 'text', 'TextOutputCharSets.h')
ARGS = [a for a in sys.argv[1:] if a != '--check']
SHARED = ARGS[0] if ARGS else os.path.join(ROOT, '..', 'shared', 'data')
GLYPHLIST = os.path.join(SHARED, 'glyphlist', 'glyphlist.txt')

# set name -> (C table name, C substitution table name, entry count, first extra code, codec)
SETS = {
    'ascii7': ('ascii7EncodingNames', 'ascii7Subst', 211, 128, 'ascii'),
    'latin1': ('isoLatin1EncodingNames', 'isoLatin1Subst', 279, 256, 'iso8859-1'),
    'latin2': ('isoLatin2EncodingNames', 'isoLatin2Subst', 269, 256, 'iso8859-2'),
    'latin5': ('isoLatin5EncodingNames', None, 279, 256, 'iso8859-9'),
}

# (set, code) -> name: codes whose name is not the glyph-list name of the ISO character.
COMMON_DEVIATIONS = {39: 'quoteright', 45: 'minus', 96: 'quoteleft'}
DEVIATIONS = {
    'ascii7': {},
    'latin1': {173: 'endash'},
    'latin2': {160: 'space', 173: 'endash', 189: 'dblacute', 223: 'sharps', 240: 'dslash'},
    'latin5': {160: 'space', 173: 'endash', 223: 'sharps'},
}


def fail(msg):
    sys.stderr.write('gen_charsets.py: %s\n' % msg)
    sys.exit(1)


def read_glyphlist():
    agl = {}
    with open(GLYPHLIST, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or not line.strip():
                continue
            name, codes = line.strip().split(';')
            agl[name] = ''.join(chr(int(c, 16)) for c in codes.split())
    return agl


def read_data():
    tables = {s: {} for s in list(SETS) + ['oldstyle']}
    with open(DATA, encoding='ascii') as f:
        for num, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if line.startswith('#') or not line:
                continue
            fields = line.split('\t')
            if len(fields) not in (3, 4) or fields[0] not in tables:
                fail('%s:%d: bad line' % (DATA, num))
            code = int(fields[1])
            if code in tables[fields[0]]:
                fail('%s:%d: code %d given twice' % (DATA, num, code))
            tables[fields[0]][code] = tuple(fields[2:])
    return tables


def check(tables, agl):
    for s, (_, _, count, first, codec) in SETS.items():
        t = tables[s]
        if max(t) != count - 1:
            fail('%s: %d entries, expected %d' % (s, max(t) + 1, count))
        for code in range(first, count):
            if code not in t or len(t[code]) != 2:
                fail('%s: extra code %d needs a name and a text' % (s, code))
        for code, entry in t.items():
            name = entry[0]
            if code < first:
                if len(entry) != 1:
                    fail('%s: code %d has a text but is not an extra code' % (s, code))
                if code < 32 or code == 127:
                    fail('%s: control code %d has a name' % (s, code))
                want = DEVIATIONS[s].get(code, COMMON_DEVIATIONS.get(code))
                if want is not None:
                    if name != want:
                        fail('%s: code %d is %s, expected %s' % (s, code, name, want))
                    continue
                char = bytes([code]).decode(codec)
                if agl.get(name) != char:
                    fail('%s: code %d: %s is not U+%04X' % (s, code, name, ord(char)))
            elif name not in agl:
                fail('%s: extra name %s is not a glyph name' % (s, name))
        # Every code of the ISO chart above the controls has a name, except those the
        # departures leave out (Latin-1 keeps 160 empty).
        for code in range(160 if s != 'ascii7' else 32, first):
            if code not in t and code != 127 and not (s == 'latin1' and code == 160):
                fail('%s: code %d has no name' % (s, code))
    old = tables['oldstyle']
    if sorted(old) != list(range(20)):
        fail('oldstyle: expected codes 0-19')
    # The glyph list knows the xoldstyle spellings only; the oldstylex ones are their twins.
    for code, (name, digit) in old.items():
        twin = name if code < 10 else name[len('oldstyle'):] + 'oldstyle'
        if agl.get(twin) != chr(0xF730 + code % 10) or agl.get(digit) != chr(0x30 + code % 10):
            fail('oldstyle: %d %s -> %s' % (code, name, digit))


def cstr(s):
    return '"' + s.replace('\\', '\\\\').replace('"', '\\"') + '"'


def table(ctype, name, entries):
    lines = ['static %s%s[%d] = {' % (ctype, name, len(entries))]
    for i in range(0, len(entries), 6):
        lines.append('  ' + ', '.join(entries[i:i + 6]) + ',')
    lines.append('};')
    return '\n'.join(lines)


def generate(tables):
    out = ['// Output character sets of the text device: code -> glyph name, and the texts',
           '// written for glyphs a set cannot hold.',
           '// Generated by tools/gen_charsets.py from tools/charsets.txt; do not edit by hand.',
           '',
           '#ifndef TEXTOUTPUTCHARSETS_H',
           '#define TEXTOUTPUTCHARSETS_H',
           '',
           '// clang-format off',
           '']
    for s, (cname, subst, count, first, _) in SETS.items():
        t = tables[s]
        names = [cstr(t[c][0]) if c in t else 'nullptr' for c in range(count)]
        out.append(table('const char *', cname, names))
        out.append('')
        if subst:
            texts = [cstr(t[c][1]) for c in range(first, count)]
            out.append(table('const char *', subst, texts))
            out.append('')
    old = tables['oldstyle']
    out.append(table('const char *', 'generalSubstNames', [cstr(old[c][0]) for c in range(20)]))
    out.append('')
    out.append(table('const char *', 'generalSubst', [cstr(old[c][1]) for c in range(20)]))
    out.append('')
    out.append('// clang-format on')
    out.append('')
    out.append('#endif')
    return '\n'.join(out) + '\n'


def main():
    tables = read_data()
    check(tables, read_glyphlist())
    # Latin-5 shares its substitution texts with Latin-1.
    if [tables['latin5'][c] for c in range(256, 279)] != \
            [tables['latin1'][c] for c in range(256, 279)]:
        fail('latin5 extras differ from latin1 extras')
    text = generate(tables)
    if '--check' in sys.argv[1:]:
        with open(OUT) as f:
            if f.read() != text:
                fail('%s is out of date' % OUT)
        return
    with open(OUT, 'w') as f:
        f.write(text)


if __name__ == '__main__':
    main()
