#!/usr/bin/python3
"""Make pdf/stream/CCITTTables.h, the fax decoder's lookup tables, from the T.4 code list.

The code list tools/data/ccitt-codes.txt holds only the facts the tables need (one code a line:
table, code bits, run length or mode number). It was made once from the published code tables
in the shared data folder with `--import DIR`; a clone regenerates the header from it alone:

    python3 tools/gen_ccitt_tables.py            # writes pdf/stream/CCITTTables.h
    python3 tools/gen_ccitt_tables.py --import [DATA_DIR]   # rewrites the code list from
                                                 # DATA_DIR/ccitt (default ../shared/data)

Lookup layout (the decoder indexes these with the bits it looked ahead at):
  twoDimTab1[128]  7-bit index: mode codes
  whiteTab1[32]    12 bits beginning with seven zeros, low 5 bits: white extended make-up, EOL
  whiteTab2[512]   9-bit index: white terminating and make-up codes
  blackTab1[128]   13 bits beginning with six zeros, low 7 bits: long black codes, extended
                   make-up, EOL
  blackTab2[192]   12 bits beginning with 0000 (not 000000), minus 64: black codes of 7-12 bits
  blackTab3[64]    6-bit index: black codes of 2-6 bits
A code shorter than the index fills every entry that begins with its bits; empty entries are
{-1, -1}. EOL is given the run -2 so the decoder can tell it from a run.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CODES = os.path.join(HERE, "data", "ccitt-codes.txt")
OUT = os.path.join(ROOT, "pdf", "stream", "CCITTTables.h")
EOL_RUN = -2


def read_rows(path):
    rows = []
    for line in open(path):
        line = line.rstrip("\n")
        if line and not line.startswith("#"):
            rows.append(line.split("\t"))
    return rows


def import_shared(folder):
    """Condense the shared table files into the compact code list."""
    out = []
    for table, name in (("W", "white-terminating.txt"), ("W", "white-makeup.txt"),
                        ("B", "black-terminating.txt"), ("B", "black-makeup.txt"),
                        ("X", "extended-makeup.txt")):
        for bits, code, run in read_rows(os.path.join(folder, name)):
            assert int(bits) == len(code), (name, code)
            out.append((table, code, int(run)))
    for bits, code, name in read_rows(os.path.join(folder, "eol.txt")):
        assert int(bits) == len(code) and name == "EOL"
        out.append(("E", code, EOL_RUN))
    for bits, code, n, mode in read_rows(os.path.join(folder, "modes-2d.txt")):
        assert int(bits) == len(code)
        out.append(("M", code, int(n)))
    with open(CODES, "w") as f:
        f.write("# T.4 / T.6 fax codes, condensed for tools/gen_ccitt_tables.py.\n"
                "# Source: ITU-T Recommendation T.4 (run-length, extended make-up, EOL and\n"
                "# two-dimensional mode codes; T.6 uses the same), as published in the project's\n"
                "# shared data tables ccitt/*.txt, which were checked there by decoding libtiff\n"
                "# Group 3 and Group 4 images. Facts of a published standard.\n"
                "# TABLE<TAB>BITS<TAB>VALUE. TABLE: W white run, B black run, X extended make-up\n"
                "# (both colours), E end of line (value -2), M mode (value = decoder mode number:\n"
                "# 0 pass, 1 horizontal, 2 V0, 3 VR1, 4 VL1, 5 VR2, 6 VL2, 7 VR3, 8 VL3).\n")
        for table, code, value in out:
            f.write("%s\t%s\t%d\n" % (table, code, value))
    print("wrote %s (%d codes)" % (CODES, len(out)))


class Table:
    def __init__(self, name, size):
        self.name = name
        self.entries = [None] * size

    def put(self, first, count, length, value, code):
        for i in range(first, first + count):
            if self.entries[i] is not None:
                sys.exit("%s: codes %s and %s share entry %d" %
                         (self.name, self.entries[i][2], code, i))
            self.entries[i] = (length, value, code)


def build(rows):
    two = Table("twoDimTab1", 128)
    w1, w2 = Table("whiteTab1", 32), Table("whiteTab2", 512)
    b1, b2, b3 = Table("blackTab1", 128), Table("blackTab2", 192), Table("blackTab3", 64)

    def enter(table, code, value, index_bits, drop=0, offset=0):
        rest = code[drop:]
        width = index_bits - drop
        first = (int(rest, 2) << (width - len(rest))) - offset
        table.put(first, 1 << (width - len(rest)), len(code), value, code)

    counts = {}
    for table, code, value in rows:
        value = int(value)
        counts[table] = counts.get(table, 0) + 1
        if table == "M":
            assert len(code) <= 7
            enter(two, code, value, 7)
            continue
        colours = {"W": "W", "B": "B", "X": "WB", "E": "WB"}[table]
        if "W" in colours:
            if len(code) <= 9:
                enter(w2, code, value, 9)
            else:
                assert code.startswith("0000000") and len(code) <= 12, code
                enter(w1, code, value, 12, drop=7)
        if "B" in colours:
            if not code.startswith("0000"):
                assert 2 <= len(code) <= 6, code
                enter(b3, code, value, 6)
            elif not code.startswith("000000"):
                assert 7 <= len(code) <= 12, code
                enter(b2, code, value, 12, drop=4, offset=64)
            else:
                assert 10 <= len(code) <= 13, code
                enter(b1, code, value, 13, drop=6)
    want = {"W": 91, "B": 91, "X": 13, "E": 1, "M": 9}
    if counts != want:
        sys.exit("unexpected code counts %r" % counts)
    return [two, w1, w2, b1, b2, b3]


def write(tables):
    with open(OUT, "w") as f:
        f.write("// Generated by tools/gen_ccitt_tables.py from tools/data/ccitt-codes.txt (T.4 fax\n"
                "// codes); do not edit by hand. Lookup tables of the fax decoder, indexed by\n"
                "// look-ahead bits; {bits, n}: code length (-1: no code) and run, mode or -2 (EOL).\n"
                "// clang-format off\n"
                "#ifndef CCITTTABLES_H\n#define CCITTTABLES_H\n\n"
                "struct CCITTCode {\n  short bits;\n  short n;\n};\n")
        for t in tables:
            f.write("\nstatic const CCITTCode %s[%d] = {\n" % (t.name, len(t.entries)))
            items = ["{%d, %d}" % ((e[0], e[1]) if e else (-1, -1)) for e in t.entries]
            for i in range(0, len(items), 8):
                f.write("    " + ", ".join(items[i:i + 8]) + ",\n")
            f.write("};\n")
        f.write("\n#endif\n// clang-format on\n")
    print("wrote %s" % OUT)


def main():
    if 2 <= len(sys.argv) <= 3 and sys.argv[1] == "--import":
        data = sys.argv[2] if len(sys.argv) == 3 else os.path.join(ROOT, "..", "shared", "data")
        import_shared(os.path.join(data, "ccitt"))
        return
    if len(sys.argv) != 1:
        sys.exit(__doc__)
    write(build(read_rows(CODES)))


if __name__ == "__main__":
    main()
