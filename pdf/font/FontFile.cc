// Readers of Type 1 and compact (CFF) font programs, from embedded font
// streams or external font files: they extract the font's name and its
// built-in encoding and ignore the glyph outlines.
#include "font/FontFile.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include "support/gmem.h"
#include "font/FontEncoding.h"

const int FontFile::maxLineBytes;
const int Type1FontFile::maxHeaderLines;
const int Type1FontFile::maxEncodingLines;

FontEncoding type1StdEncoding(standardEncodingNames, 256);
FontEncoding type1ExpertEncoding(type1ExpertEncodingNames, 256);

FontFile::~FontFile() {
  gfree(name);
  if (freeEnc) delete encoding;
}

FontEncoding *FontFile::getEncoding(GBool taken) {
  if (taken) freeEnc = gFalse;
  return encoding;
}

namespace {

GBool lineStartsWith(const char *line, int lineLen, const char *word) {
  int n = (int)strlen(word);
  return lineLen >= n && !memcmp(line, word, n);
}

// Copies up to maxLineBytes of [p, end) into buf as a C string.
void copyCut(char *buf, const char *p, const char *end) {
  int n = (int)(end - p);
  if (n > FontFile::maxLineBytes) n = FontFile::maxLineBytes;
  memcpy(buf, p, n);
  buf[n] = '\0';
}

} // namespace

//------------------------------------------------------------------------
// Type1FontFile
//------------------------------------------------------------------------

Type1FontFile::Type1FontFile(const char *file, int len) {
  if (!file || len <= 0) return;

  const char *end = file + len;
  const char *line = file;
  char buf[FontFile::maxLineBytes + 1];
  // Each step finds the end of the current line and the start of the next.
  auto nextLine = [end](const char *p, const char **lineEnd) {
    while (p < end && *p != '\n' && *p != '\r')
      ++p;
    *lineEnd = p;
    while (p < end && (*p == '\n' || *p == '\r'))
      ++p;
    return p;
  };

  for (int i = 0; i < Type1FontFile::maxHeaderLines && line < end && !encoding; ++i) {
    const char *lineEnd;
    const char *next = nextLine(line, &lineEnd);
    int lineLen = (int)(lineEnd - line);

    if (lineStartsWith(line, lineLen, "/FontName")) {
      // The copy may run past the line end; the token stops at it anyway.
      copyCut(buf, line, end);
      char *p = strchr(buf + 1, '/');
      if (p && (p = strtok(p + 1, " \t\n\r"))) {
        gfree(name);
        name = copyString(p);
      }
    } else if (lineStartsWith(line, lineLen, "/Encoding StandardEncoding def")) {
      encoding = type1StdEncoding.copy();
    } else if (lineStartsWith(line, lineLen, "/Encoding 256 array")) {
      encoding = new FontEncoding();
      line = next;
      for (int j = 0; j < Type1FontFile::maxEncodingLines && line < end; ++j) {
        next = nextLine(line, &lineEnd);
        copyCut(buf, line, lineEnd);
        line = next;
        char *p = strtok(buf, " \t");
        if (p && !strcmp(p, "dup")) {
          char *codeTok = strtok(nullptr, " \t");
          char *nameTok = codeTok ? strtok(nullptr, " \t") : nullptr;
          if (nameTok && nameTok[0] == '/') {
            long code = strtol(codeTok, nullptr, 10);
            if (code >= 0 && code <= 255) encoding->addChar((int)code, copyString(nameTok + 1));
          }
        } else if (p && (p = strtok(nullptr, " \t\n\r")) && !strcmp(p, "def")) {
          break;
        }
      }
      break;
    }
    line = next;
  }
}

//------------------------------------------------------------------------
// Type1CFontFile
//------------------------------------------------------------------------

namespace {

const int numStdStrings = 391;

// One INDEX of a CFF program; ok false when any part lies outside the data.
struct CFFIndex {
  GBool ok;
  int pos;     // start of the INDEX
  int count;   // entries
  int offSize; // bytes per offset
  int dataPos; // position 1 before the first entry's data (offsets count from it)
  int endPos;  // first byte after the INDEX
};

class CFFReader {
public:
  CFFReader(const Guchar *fileA, int lenA) : file(fileA), len(lenA) {}

  // size bytes at pos as an unsigned big-endian number, or -1 when they are
  // not all inside the data.
  long getWord(long pos, int size) const {
    if (pos < 0 || size < 0 || pos > len - size) return -1;
    long x = 0;
    for (int i = 0; i < size; ++i)
      x = (x << 8) | file[pos + i];
    return x;
  }

  CFFIndex readIndex(long pos) const {
    CFFIndex idx = {gFalse, (int)pos, 0, 0, 0, 0};
    long count = getWord(pos, 2);
    if (count < 0) return idx;
    idx.count = (int)count;
    if (count == 0) {
      idx.endPos = (int)pos + 2;
      idx.ok = gTrue;
      return idx;
    }
    long offSize = getWord(pos + 2, 1);
    if (offSize < 1 || offSize > 4) return idx;
    idx.offSize = (int)offSize;
    long offPos = pos + 3;
    if ((long long)(count + 1) * offSize > len - offPos) return idx;
    idx.dataPos = (int)(offPos + (count + 1) * offSize - 1);
    long last = getWord(offPos + count * offSize, (int)offSize);
    if (last < 1 || last > len - idx.dataPos) return idx;
    idx.endPos = idx.dataPos + (int)last;
    idx.ok = gTrue;
    return idx;
  }

  // Bounds of entry i of idx; false when they are not inside the INDEX.
  GBool getIndexEntry(const CFFIndex &idx, int i, int *start, int *end) const {
    if (!idx.ok || i < 0 || i >= idx.count) return gFalse;
    long a = getWord(idx.pos + 3 + (long)i * idx.offSize, idx.offSize);
    long b = getWord(idx.pos + 3 + (long)(i + 1) * idx.offSize, idx.offSize);
    if (a < 1 || b < a || idx.dataPos + b > idx.endPos) return gFalse;
    *start = idx.dataPos + (int)a;
    *end = idx.dataPos + (int)b;
    return gTrue;
  }

  // The operand at *pos (first byte b0), advancing *pos; reads stop at end.
  double getNum(int *pos, int end, GBool *isReal) const {
    *isReal = gFalse;
    int b0 = file[*pos];
    ++*pos;
    if (b0 == 28) {
      long x = *pos <= end - 2 ? getWord(*pos, 2) : 0;
      *pos += 2;
      return (double)x;
    }
    if (b0 == 29) {
      long x = *pos <= end - 4 ? getWord(*pos, 4) : 0;
      *pos += 4;
      return (double)(int32_t)(uint32_t)x;
    }
    if (b0 == 30) {
      char buf[Type1CFontFile::maxRealChars + 1];
      int n = 0;
      GBool done = gFalse;
      while (!done && *pos < end) {
        int b = file[(*pos)++];
        for (int k = 0; k < 2 && !done; ++k) {
          int nib = k == 0 ? b >> 4 : b & 0x0f;
          const char *s = nullptr;
          char digit[2] = {0, 0};
          if (nib <= 9) {
            digit[0] = (char)('0' + nib);
            s = digit;
          } else if (nib == 0xa) {
            s = ".";
          } else if (nib == 0xb) {
            s = "E";
          } else if (nib == 0xc) {
            s = "E-";
          } else if (nib == 0xd) {
            s = " ";
          } else if (nib == 0xe) {
            s = "-";
          } else {
            done = gTrue;
          }
          for (; s && *s; ++s) {
            if (n < Type1CFontFile::maxRealChars) buf[n++] = *s;
          }
        }
      }
      buf[n] = '\0';
      *isReal = gTrue;
      return atof(buf);
    }
    if (b0 >= 32 && b0 <= 246) return b0 - 139;
    if (b0 >= 247 && b0 <= 250) {
      int b1 = *pos < end ? file[*pos] : 0;
      ++*pos;
      return (b0 - 247) * 256 + b1 + 108;
    }
    if (b0 >= 251) {
      int b1 = *pos < end ? file[*pos] : 0;
      ++*pos;
      return -(b0 - 251) * 256 - b1 - 108;
    }
    return 0; // not an operand byte; callers never pass one
  }

  const Guchar *file;
  int len;
};

// A DICT operand as a file offset; values no int holds read as absent (-1).
int toOffset(double v) {
  if (!(v > -1.0 && v < (double)INT_MAX)) return -1;
  return (int)v;
}

// Where the Top DICT puts the charset, the encoding and the CharStrings
// INDEX (0: the defaults; -1: not a usable offset).
struct TopDictOffsets {
  int charset = 0, encoding = 0, charStrings = 0;
};

TopDictOffsets readTopDict(const CFFReader &r, int start, int end) {
  TopDictOffsets offs;
  double ops[Type1CFontFile::maxDictOperands];
  int nOps = 0;
  int pos = start;
  while (pos < end) {
    int b = r.file[pos];
    if (b <= 27 || b == 31) {
      int op = b;
      ++pos;
      if (b == 12) {
        if (pos >= end) break;
        op = 0x0c00 | r.file[pos++];
      }
      if (nOps > 0) {
        if (op == 15)
          offs.charset = toOffset(ops[0]);
        else if (op == 16)
          offs.encoding = toOffset(ops[0]);
        else if (op == 17)
          offs.charStrings = toOffset(ops[0]);
      }
      nOps = 0;
    } else {
      GBool isReal;
      double x = r.getNum(&pos, end, &isReal);
      if (nOps < Type1CFontFile::maxDictOperands) ops[nOps++] = x;
    }
  }
  return offs;
}

// The strings a font names by SID: the standard ones, then its String INDEX.
class CFFStrings {
public:
  CFFStrings(const CFFReader &rA, const CFFIndex &idxA) : r(rA), idx(idxA) {}

  // Null when the SID names no string; otherwise valid until the next call.
  const char *get(long sid) {
    if (sid < 0) return nullptr;
    if (sid < numStdStrings) return type1CStdStrings[sid];
    int s, e;
    if (sid - numStdStrings > INT_MAX || !r.getIndexEntry(idx, (int)(sid - numStdStrings), &s, &e))
      return nullptr;
    copyCut(buf, (const char *)r.file + s, (const char *)r.file + e);
    return buf;
  }

private:
  const CFFReader &r;
  CFFIndex idx;
  char buf[FontFile::maxLineBytes + 1];
};

// The SID of each of nGlyphs glyphs (-1 where the charset names none), from a
// predefined charset (offsets 0-2) or the font's own.
void readCharset(const CFFReader &r, int charsetOff, long nGlyphs, long *sids) {
  for (long i = 0; i < nGlyphs; ++i)
    sids[i] = -1;
  if (charsetOff >= 0 && charsetOff <= 2) {
    static const struct {
      const Gushort *sids;
      int n;
    } predef[3] = {
        {type1CISOAdobeCharset, 229}, {type1CExpertCharset, 166}, {type1CExpertSubsetCharset, 87}};
    for (long i = 0; i < nGlyphs && i < predef[charsetOff].n; ++i)
      sids[i] = predef[charsetOff].sids[i];
    return;
  }
  if (nGlyphs <= 0) return;
  sids[0] = 0;
  long format = r.getWord(charsetOff, 1);
  long pos = (long)charsetOff + 1;
  if (format == 0) {
    for (long i = 1; i < nGlyphs; ++i, pos += 2) {
      long sid = r.getWord(pos, 2);
      if (sid < 0) break;
      sids[i] = sid;
    }
  } else if (format == 1 || format == 2) {
    int leftSize = format == 1 ? 1 : 2;
    long i = 1;
    while (i < nGlyphs) {
      long first = r.getWord(pos, 2);
      long left = r.getWord(pos + 2, leftSize);
      if (first < 0 || left < 0) break;
      pos += 2 + leftSize;
      for (long k = 0; k <= left && i < nGlyphs; ++k)
        sids[i++] = first + k;
    }
  }
}

// The built-in encoding: a predefined one (offsets 0 and 1) or the font's own,
// whose codes map glyphs through their SIDs, plus its supplements.
FontEncoding *readEncoding(const CFFReader &r, int encodingOff, const long *sids, long nGlyphs,
                           CFFStrings &strings) {
  if (encodingOff == 0) return type1StdEncoding.copy();
  if (encodingOff == 1) return type1ExpertEncoding.copy();
  FontEncoding *encoding = new FontEncoding();
  auto setCode = [&](long code, long sid) {
    const char *s;
    if (code >= 0 && code <= 255 && (s = strings.get(sid)))
      encoding->addChar((int)code, copyString(s));
  };
  long fmtByte = r.getWord(encodingOff, 1);
  long pos = (long)encodingOff + 1;
  if (fmtByte < 0) return encoding;
  int format = (int)(fmtByte & 0x7f);
  if (format == 0) {
    long nCodes = r.getWord(pos, 1);
    if (nCodes < 0) nCodes = 0;
    for (long i = 1; i <= nCodes && i < nGlyphs; ++i) {
      long code = r.getWord(pos + i, 1);
      if (code < 0) break;
      setCode(code, sids[i]);
    }
    pos += 1 + nCodes;
  } else if (format == 1) {
    long nRanges = r.getWord(pos, 1);
    if (nRanges < 0) nRanges = 0;
    long glyph = 1;
    for (long k = 0; k < nRanges; ++k) {
      long first = r.getWord(pos + 1 + 2 * k, 1);
      long left = r.getWord(pos + 2 + 2 * k, 1);
      if (first < 0 || left < 0) break;
      for (long c = 0; c <= left && glyph < nGlyphs; ++c)
        setCode(first + c, sids[glyph++]);
    }
    pos += 1 + 2 * nRanges;
  }
  if (fmtByte & 0x80) {
    long nSups = r.getWord(pos, 1);
    for (long k = 0; k < nSups; ++k) {
      long code = r.getWord(pos + 1 + 3 * k, 1);
      long sid = r.getWord(pos + 2 + 3 * k, 2);
      if (code < 0 || sid < 0) break;
      setCode(code, sid);
    }
  }
  return encoding;
}

} // namespace

Type1CFontFile::Type1CFontFile(const char *fileA, int len) {
  if (!fileA || len < 0) len = 0;
  CFFReader r((const Guchar *)fileA, len);

  // Header, Name INDEX, Top DICT INDEX, String INDEX follow one another.
  long hdrSize = r.getWord(2, 1);
  CFFIndex nameIdx = r.readIndex(hdrSize < 0 ? -1 : hdrSize);
  int start, end;
  if (r.getIndexEntry(nameIdx, 0, &start, &end)) {
    char buf[FontFile::maxLineBytes + 1];
    copyCut(buf, fileA + start, fileA + end);
    name = copyString(buf);
  }
  CFFIndex topDictIdx = r.readIndex(nameIdx.ok ? nameIdx.endPos : -1);
  CFFIndex stringIdx = r.readIndex(topDictIdx.ok ? topDictIdx.endPos : -1);
  TopDictOffsets offs;
  if (r.getIndexEntry(topDictIdx, 0, &start, &end)) offs = readTopDict(r, start, end);

  // The CharStrings count is at most 65535, so the SID table stays small.
  long nGlyphs = offs.charStrings > 0 ? r.getWord(offs.charStrings, 2) : -1;
  if (nGlyphs < 0) nGlyphs = 0;
  long *sids = nGlyphs > 0 ? (long *)gmalloc(gmulSize((int)nGlyphs, (int)sizeof(long))) : nullptr;
  readCharset(r, offs.charset, nGlyphs, sids);
  CFFStrings strings(r, stringIdx);
  encoding = readEncoding(r, offs.encoding, sids, nGlyphs, strings);
  gfree(sids);
}
