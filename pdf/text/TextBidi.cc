// The bidirectional algorithm on one line: classes from the generated table,
// the weak and neutral types resolved (UAX #9 W1-W7, N1-N2) over the whole
// line as one run sequence, implicit levels (I1-I2), the line-end reset (L1)
// and the reversal of levels (L2). Every step is one or two passes over the
// line.
#include "text/TextBidi.h"

#include <algorithm>

#include "text/TextBidiTables.h"

static const int numBidiRanges = (int)(sizeof(bidiRanges) / sizeof(bidiRanges[0]));

// The range of table[0..n) that holds c, or null.
static const BidiRange *findRange(const BidiRange *table, int n, Unicode c) {
  int lo = 0, hi = n;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (table[mid].last < c) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < n && table[lo].first <= c ? &table[lo] : nullptr;
}

BidiClass TextBidi::charClass(Unicode c) {
  const BidiRange *r = findRange(bidiRanges, numBidiRanges, c);
  return r ? r->cls : bidiL;
}

bool TextBidi::isRightToLeftMark(Unicode c) {
  static const int n = (int)(sizeof(rightToLeftMarks) / sizeof(rightToLeftMarks[0]));
  return c >= rightToLeftMarks[0].first && findRange(rightToLeftMarks, n, c) != nullptr;
}

bool TextBidi::isRightToLeft(Unicode c) {
  if (c < firstRightToLeftChar) {
    return false;
  }
  BidiClass cls = charClass(c);
  return cls == bidiR || cls == bidiAL;
}

void TextBidi::reverseRightToLeftRuns(Unicode *chars, int n) {
  int start = -1, last = -1;
  for (int i = 0; i <= n; ++i) {
    bool rtl = i < n && (isRightToLeft(chars[i]) || isRightToLeftMark(chars[i]));
    if (rtl) {
      if (start < 0) start = i;
      last = i;
    } else if (start >= 0 && (i == n || charClass(chars[i]) == bidiL ||
                              charClass(chars[i]) == bidiEN || charClass(chars[i]) == bidiAN)) {
      std::reverse(chars + start, chars + last + 1);
      start = -1;
    }
  }
}

int TextBidi::lineLevel(const Unicode *chars, int n) {
  long rtl = 0, ltr = 0;
  for (int i = 0; i < n; ++i) {
    BidiClass cls = charClass(chars[i]);
    if (cls == bidiR || cls == bidiAL) {
      ++rtl;
    } else if (cls == bidiL) {
      ++ltr;
    }
  }
  return rtl > 0 && rtl * 10 >= (rtl + ltr) * 3 ? 1 : 0;
}

// Removed before the types are resolved (X9), then given the level of the
// character before them.
static inline bool isRemoved(int cls) {
  return cls == bidiBN || (cls >= bidiLRE && cls <= bidiPDI);
}

static inline bool isNeutral(int t) {
  return t == bidiB || t == bidiS || t == bidiWS || t == bidiON;
}

// Whitespace for the line-end reset (L1).
static inline bool isResetSpace(int cls) { return cls == bidiWS || isRemoved(cls); }

// Numbers count as right-to-left beside neutrals (N1).
static inline int strongDir(int t) { return t == bidiL ? bidiL : bidiR; }

void TextBidi::resolveLevels(const Unicode *chars, int n, int paraLevel, unsigned char *levels) {
  classes.resize(n);
  types.resize(n);
  pos.resize(n);
  int m = 0;
  for (int i = 0; i < n; ++i) {
    classes[i] = (unsigned char)charClass(chars[i]);
    if (!isRemoved(classes[i])) {
      types[m] = classes[i];
      pos[m++] = i;
    }
  }
  const int sos = paraLevel & 1 ? bidiR : bidiL;
  unsigned char *t = types.data();

  // W1: a mark takes the type before it.
  for (int k = 0; k < m; ++k) {
    if (t[k] == bidiNSM) {
      t[k] = (unsigned char)(k == 0 ? sos : t[k - 1]);
    }
  }
  // W2, W3: European digits after Arabic letters are Arabic digits; Arabic
  // letters are right-to-left.
  int lastStrong = sos;
  for (int k = 0; k < m; ++k) {
    if (t[k] == bidiL || t[k] == bidiR || t[k] == bidiAL) {
      lastStrong = t[k];
    } else if (t[k] == bidiEN && lastStrong == bidiAL) {
      t[k] = bidiAN;
    }
  }
  for (int k = 0; k < m; ++k) {
    if (t[k] == bidiAL) {
      t[k] = bidiR;
    }
  }
  // W4: one separator between two numbers of a kind joins them.
  for (int k = 1; k + 1 < m; ++k) {
    if (t[k - 1] == t[k + 1] && ((t[k] == bidiES && t[k - 1] == bidiEN) ||
                                 (t[k] == bidiCS && (t[k - 1] == bidiEN || t[k - 1] == bidiAN)))) {
      t[k] = t[k - 1];
    }
  }
  // W5: terminators next to European digits join them.
  for (int k = 0; k < m;) {
    if (t[k] != bidiET) {
      ++k;
      continue;
    }
    int end = k;
    while (end < m && t[end] == bidiET) {
      ++end;
    }
    if ((k > 0 && t[k - 1] == bidiEN) || (end < m && t[end] == bidiEN)) {
      for (int j = k; j < end; ++j) {
        t[j] = bidiEN;
      }
    }
    k = end;
  }
  // W6: the other separators and terminators are neutral.
  for (int k = 0; k < m; ++k) {
    if (t[k] == bidiES || t[k] == bidiET || t[k] == bidiCS) {
      t[k] = bidiON;
    }
  }
  // W7: European digits after left-to-right text are left-to-right.
  lastStrong = sos;
  for (int k = 0; k < m; ++k) {
    if (t[k] == bidiL || t[k] == bidiR) {
      lastStrong = t[k];
    } else if (t[k] == bidiEN && lastStrong == bidiL) {
      t[k] = bidiL;
    }
  }
  // N1, N2: neutrals between text of one direction take it, others the
  // paragraph's.
  for (int k = 0; k < m;) {
    if (!isNeutral(t[k])) {
      ++k;
      continue;
    }
    int end = k;
    while (end < m && isNeutral(t[end])) {
      ++end;
    }
    int before = k == 0 ? sos : strongDir(t[k - 1]);
    int after = end == m ? sos : strongDir(t[end]);
    int dir = before == after ? before : sos;
    for (int j = k; j < end; ++j) {
      t[j] = (unsigned char)dir;
    }
    k = end;
  }
  // I1, I2.
  int level = paraLevel & 1;
  for (int i = 0; i < n; ++i) {
    levels[i] = (unsigned char)level;
  }
  for (int k = 0; k < m; ++k) {
    int l = level;
    if (level == 0) {
      l += t[k] == bidiR ? 1 : t[k] == bidiL ? 0 : 2;
    } else if (t[k] != bidiR) {
      l += 1;
    }
    levels[pos[k]] = (unsigned char)l;
  }
  for (int i = 1; i < n; ++i) {
    if (isRemoved(classes[i])) {
      levels[i] = levels[i - 1];
    }
  }
  // L1: separators, and whitespace before them or at the line's end, go
  // back to the paragraph level.
  bool trailing = true;
  for (int i = n - 1; i >= 0; --i) {
    int cls = classes[i];
    if (cls == bidiS || cls == bidiB) {
      levels[i] = (unsigned char)level;
      trailing = true;
    } else if (trailing && isResetSpace(cls)) {
      levels[i] = (unsigned char)level;
    } else {
      trailing = false;
    }
  }
}

void TextBidi::reorder(Unicode *chars, int n) {
  if (n <= 0) {
    return;
  }
  lvls.resize(n);
  unsigned char *levels = lvls.data();
  resolveLevels(chars, n, lineLevel(chars, n), levels);
  int highest = 0, lowestOdd = 255;
  for (int i = 0; i < n; ++i) {
    if (levels[i] > highest) {
      highest = levels[i];
    }
    if ((levels[i] & 1) && levels[i] < lowestOdd) {
      lowestOdd = levels[i];
    }
  }
  // L2: from the highest level down to the lowest odd one, reverse every
  // run at that level or above. Levels never pass 3, so this is at most
  // three passes.
  for (int l = highest; l >= lowestOdd && l > 0; --l) {
    for (int i = 0; i < n;) {
      if (levels[i] < l) {
        ++i;
        continue;
      }
      int end = i;
      while (end < n && levels[end] >= l) {
        ++end;
      }
      for (int a = i, b = end - 1; a < b; ++a, --b) {
        Unicode c = chars[a];
        chars[a] = chars[b];
        chars[b] = c;
        unsigned char lv = levels[a];
        levels[a] = levels[b];
        levels[b] = lv;
      }
      i = end;
    }
  }
}
