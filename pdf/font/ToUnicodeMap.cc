// ToUnicode CMaps read token by token: codespace ranges, bfchar entries and
// bfrange ranges (a start string counting up, or an array of strings), with
// UTF-16BE destinations. A later definition wins over an earlier one for the
// codes they share, so a map's own entries override those of the map it uses.
// Damage is reported once per map; everything that parses is kept.
#include "font/ToUnicodeMap.h"

#include <map>
#include "support/Error.h"
#include "font/GlyphList.h"
#include "syntax/Dict.h"
#include "syntax/Lexer.h"
#include "document/XRef.h"
#include "syntax/Object.h"

class ToUnicodeMap::Builder {
public:
  explicit Builder(ToUnicodeMap *mapA) : map(mapA) {}

  void read(Object *str, int depth);
  void addIdentity() {
    Unicode zero = 0;
    addSegment(0, 0xffff, &zero, 1);
  }
  void finish();

  GBool damaged = gFalse;
  GBool limitHit = gFalse;

private:
  GBool countEntry() {
    if (numEntries >= maxEntries) {
      limitHit = gTrue;
      return gFalse;
    }
    ++numEntries;
    return gTrue;
  }
  void addSegment(Guint first, Guint last, const Unicode *u, int len);
  void addCodespace(GString *lo, GString *hi);
  void addChar(GString *src, Object *dst);
  void addRange(GString *lo, GString *hi, GString *dst);
  GBool addRangeArray(Lexer *lexer, GString *lo, GString *hi, Object *next);
  GBool code(GString *s, Guint *c);
  int destChars(GString *s, Unicode *u);

  ToUnicodeMap *map;
  std::map<Guint, Segment> segs;
  int numEntries = 0;
};

void ToUnicodeMap::Builder::addSegment(Guint first, Guint last, const Unicode *u, int len) {
  if (len <= 0 || !countEntry()) return;
  Segment seg{first, last, first, (int)map->chars.size(), len};
  map->chars.insert(map->chars.end(), u, u + len);
  // Cut what the new segment covers out of the older ones.
  auto it = segs.upper_bound(first);
  if (it != segs.begin()) {
    auto prev = std::prev(it);
    Segment &left = prev->second;
    if (left.last >= first) {
      if (left.last > last) {
        Segment right = left;
        right.first = last + 1;
        segs[right.first] = right;
      }
      if (left.first < first)
        left.last = first - 1;
      else
        segs.erase(prev);
    }
  }
  it = segs.lower_bound(first);
  while (it != segs.end() && it->first <= last) {
    Segment s = it->second;
    it = segs.erase(it);
    if (s.last > last) {
      s.first = last + 1;
      segs[s.first] = s;
      break;
    }
  }
  segs[first] = seg;
}

GBool ToUnicodeMap::Builder::code(GString *s, Guint *c) {
  int n = s->getLength();
  if (n < 1 || n > 4) {
    damaged = gTrue;
    return gFalse;
  }
  *c = 0;
  for (int i = 0; i < n; ++i)
    *c = (*c << 8) | (Guchar)s->getChar(i);
  return gTrue;
}

// UTF-16BE, with surrogate pairs; a one-byte string is taken as the
// character of that byte, as some writers give it. A lone surrogate is kept:
// a range may count up from it into real characters, and a code whose
// characters end up surrogates has none.
int ToUnicodeMap::Builder::destChars(GString *s, Unicode *u) {
  int n = s->getLength();
  const Guchar *p = (const Guchar *)s->getCString();
  if (n == 1) {
    u[0] = p[0];
    return 1;
  }
  if (n % 2) damaged = gTrue;
  int len = 0;
  for (int i = 0; i + 1 < n && len < maxDestChars; i += 2) {
    Unicode w = (p[i] << 8) | p[i + 1];
    if (w >= 0xd800 && w < 0xdc00 && i + 3 < n) {
      Unicode w2 = (p[i + 2] << 8) | p[i + 3];
      if (w2 >= 0xdc00 && w2 < 0xe000) {
        u[len++] = 0x10000 + ((w - 0xd800) << 10) + (w2 - 0xdc00);
        i += 2;
        continue;
      }
    }
    u[len++] = w;
  }
  return len;
}

void ToUnicodeMap::Builder::addCodespace(GString *lo, GString *hi) {
  Guint a, b;
  if (!code(lo, &a) || !code(hi, &b)) return;
  if (lo->getLength() != hi->getLength() || a > b) {
    damaged = gTrue;
    return;
  }
  if (!countEntry()) return;
  map->codespace.push_back({a, b, lo->getLength()});
}

void ToUnicodeMap::Builder::addChar(GString *src, Object *dst) {
  Guint c;
  if (!code(src, &c)) return;
  Unicode u[maxDestChars];
  int len = 0;
  if (dst->isString())
    len = destChars(dst->getString(), u);
  else if (dst->isName())
    len = glyphNameToUnicode(dst->getName(), u, maxDestChars);
  else
    damaged = gTrue;
  addSegment(c, c, u, len);
}

// Ranges are meant to vary in their last byte only; writers that let them
// run on are followed, up to maxRangeSize codes.
static GBool rangeBounds(GString *lo, GString *hi, Guint a, Guint *b, GBool *limitHit) {
  if (lo->getLength() != hi->getLength() || a > *b) return gFalse;
  if (*b - a >= (Guint)ToUnicodeMap::maxRangeSize) {
    *b = a + ToUnicodeMap::maxRangeSize - 1;
    *limitHit = gTrue;
  }
  return gTrue;
}

void ToUnicodeMap::Builder::addRange(GString *lo, GString *hi, GString *dst) {
  Guint a, b;
  if (!code(lo, &a) || !code(hi, &b)) return;
  if (!rangeBounds(lo, hi, a, &b, &limitHit)) {
    damaged = gTrue;
    return;
  }
  Unicode u[maxDestChars];
  int len = destChars(dst, u);
  if (len == 0) {
    damaged = gTrue;
    return;
  }
  addSegment(a, b, u, len);
}

// Reads the array up to its ']'. A command before it means the ']' was
// lost: it is left in next for the caller (true), as it starts what follows.
GBool ToUnicodeMap::Builder::addRangeArray(Lexer *lexer, GString *lo, GString *hi, Object *next) {
  Guint a = 0, b = 0;
  GBool ok = code(lo, &a) && code(hi, &b);
  if (ok && !rangeBounds(lo, hi, a, &b, &limitHit)) {
    damaged = gTrue;
    ok = gFalse;
  }
  Guint c = a;
  GBool inRange = ok;
  while (!lexer->getObj(next)->isEOF() && !next->isCmd("]")) {
    if (next->isCmd()) {
      damaged = gTrue;
      return gTrue;
    }
    // A bad element still stands for its code.
    if (!next->isString()) {
      damaged = gTrue;
    } else if (inRange) {
      Unicode u[maxDestChars];
      int len = destChars(next->getString(), u);
      addSegment(c, c, u, len);
    }
    if (c == b)
      inRange = gFalse;
    else
      ++c;
    next->free();
  }
  if (next->isEOF()) damaged = gTrue;
  next->free();
  return gFalse;
}

void ToUnicodeMap::Builder::read(Object *str, int depth) {
  if (depth >= maxUseDepth) {
    limitHit = gTrue;
    return;
  }
  Object obj;
  // The used map comes first, so that this one's entries override it.
  Dict *dict = str->streamGetDict();
  if (!dict) {
    obj.initNull();
  } else if (dict->lookup("UseCMap", &obj)->isStream()) {
    read(&obj, depth + 1);
  } else if (obj.isName("Identity-H") || obj.isName("Identity-V")) {
    addIdentity();
  } else if (!obj.isNull()) {
    damaged = gTrue;
  }
  obj.free();

  enum { inNone, inCodespace, inChars, inRanges } section = inNone;
  const int maxOperands = 3;
  Object ops[maxOperands];
  int numOps = 0;
  Object lastName;
  // The document's budget of decoded bytes bounds the map's reading.
  XRef *xref = dict ? dict->getXRef() : nullptr;
  Lexer lexer(str);
  if (xref) lexer.setByteBudget(xref->getDecodedBudget());
  auto dropOperands = [&]() {
    for (int i = 0; i < numOps; ++i)
      ops[i].free();
    numOps = 0;
  };
  GBool again = gFalse; // obj holds a token still to be dispatched
  while (again || !lexer.getObj(&obj)->isEOF()) {
    again = gFalse;
    if (obj.isCmd()) {
      const char *cmd = obj.getCmd();
      if (!strcmp(cmd, "begincodespacerange") || !strcmp(cmd, "beginbfchar") ||
          !strcmp(cmd, "beginbfrange")) {
        if (section != inNone || numOps) damaged = gTrue;
        section = cmd[5] == 'c' ? inCodespace : cmd[7] == 'c' ? inChars : inRanges;
      } else if (!strcmp(cmd, "endcodespacerange") || !strcmp(cmd, "endbfchar") ||
                 !strcmp(cmd, "endbfrange")) {
        if (section == inNone || numOps) damaged = gTrue;
        section = inNone;
      } else if (!strcmp(cmd, "[") && section == inRanges && numOps == 2) {
        obj.free();
        again = addRangeArray(&lexer, ops[0].getString(), ops[1].getString(), &obj);
        dropOperands();
        if (again) continue;
      } else if (!strcmp(cmd, "usecmap")) {
        // A used stream was read above; only the identity can be meant by name.
        if (lastName.isName("Identity-H") || lastName.isName("Identity-V")) addIdentity();
      } else if (section != inNone) {
        damaged = gTrue;
      }
      dropOperands();
    } else if (section == inNone) {
      if (obj.isName()) {
        lastName.free();
        obj.copy(&lastName);
      } else if (obj.isError()) {
        damaged = gTrue;
      }
    } else if (obj.isString() || (section == inChars && numOps == 1 && obj.isName())) {
      obj.copy(&ops[numOps++]);
      if (section == inCodespace && numOps == 2) {
        addCodespace(ops[0].getString(), ops[1].getString());
        dropOperands();
      } else if (section == inChars && numOps == 2) {
        addChar(ops[0].getString(), &ops[1]);
        dropOperands();
      } else if (section == inRanges && numOps == 3) {
        if (ops[2].isString()) addRange(ops[0].getString(), ops[1].getString(), ops[2].getString());
        dropOperands();
      }
    } else {
      damaged = gTrue;
      dropOperands();
    }
    obj.free();
  }
  obj.free();
  dropOperands();
  lastName.free();
  if (section != inNone) damaged = gTrue;
}

void ToUnicodeMap::Builder::finish() {
  map->segs.reserve(segs.size());
  for (auto &e : segs)
    map->segs.push_back(e.second);
}

ToUnicodeMap *ToUnicodeMap::makeIdentity() {
  ToUnicodeMap *map = new ToUnicodeMap();
  Builder b(map);
  b.addIdentity();
  b.finish();
  return map;
}

ToUnicodeMap *ToUnicodeMap::parse(Object *obj) {
  if (obj->isName("Identity-H") || obj->isName("Identity-V")) return makeIdentity();
  if (!obj->isStream()) {
    error(-1, "ToUnicode entry is not a CMap stream");
    return nullptr;
  }
  ToUnicodeMap *map = new ToUnicodeMap();
  Builder b(map);
  // The lexer reports every bad byte; a damaged map gets one message instead.
  int errors = errorCount();
  {
    ErrorSilence silence;
    b.read(obj, 0);
  }
  Dict *dict = obj->streamGetDict();
  if (XRef *xref = dict ? dict->getXRef() : nullptr) xref->decodedBudgetSpent();
  if (errorCount() != errors) b.damaged = gTrue;
  b.finish();
  if (b.damaged) error(-1, "Damaged ToUnicode CMap: only the entries that could be read are used");
  if (b.limitHit) error(-1, "ToUnicode CMap too large: the entries beyond its limits are ignored");
  if (map->segs.empty()) {
    delete map;
    return nullptr;
  }
  return map;
}

int ToUnicodeMap::mapCode(Guint code, Unicode *u, int maxLen) const {
  int lo = 0, hi = (int)segs.size();
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (segs[mid].last < code)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (lo == (int)segs.size() || segs[lo].first > code) return 0;
  const Segment &s = segs[lo];
  int n = s.len < maxLen ? s.len : maxLen;
  for (int i = 0; i < n; ++i) {
    Unicode c = chars[s.dest + i];
    if (i == s.len - 1) c += code - s.base;
    if (c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) return 0;
    u[i] = c;
  }
  return n;
}

int ToUnicodeMap::getCodeLen(const Guchar *s, int n) const {
  for (const Codespace &r : codespace) {
    if (r.len > n) continue;
    Guint c = 0;
    for (int i = 0; i < r.len; ++i)
      c = (c << 8) | s[i];
    if (c >= r.lo && c <= r.hi) return r.len;
  }
  return 0;
}
