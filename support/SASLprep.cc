// SASLprep (RFC 4013 over RFC 3454): map, normalise with NFKC (Unicode 3.2),
// prohibit, check bidirectional text. The input is a password from the
// command line.
#include "support/SASLprep.h"

#include <algorithm>
#include <vector>

namespace {

// Hangul syllables decompose and compose by rule (Unicode 3.12).
const Unicode sBase = 0xac00, lBase = 0x1100, vBase = 0x1161, tBase = 0x11a7;
// nCount is 588 and sCount 11,172. tCount includes the case of no trailing consonant, so tBase
// itself stands for none.
const int lCount = 19, vCount = 21, tCount = 28, nCount = vCount * tCount, sCount = lCount * nCount;

// Finds the first range whose end is not below c, then checks its start; this needs the ranges
// sorted and disjoint.
bool inRanges(const SASLprepRange *r, int n, Unicode c) {
  int lo = 0, hi = n;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (r[mid].last < c)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < n && r[lo].first <= c;
}

// Characters in no range have class 0, which the normalisation below treats as starters.
int combiningClass(Unicode c) {
  int lo = 0, hi = saslprepClassesSize;
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    if (saslprepClasses[mid].last < c)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < saslprepClassesSize && saslprepClasses[lo].first <= c ? saslprepClasses[lo].cls : 0;
}

// U+D55C has s = 10588: 10588 / 588 = 18, the remainder 4 gives vowel 0 and trailing 4, hence
// U+1112 U+1161 U+11AB. Table results are not looked up again, so each entry must already be fully
// decomposed.
void decompose(Unicode c, std::vector<Unicode> *out) {
  if (c >= sBase && c < sBase + sCount) {
    Unicode s = c - sBase;
    out->push_back(lBase + s / nCount);
    out->push_back(vBase + (s % nCount) / tCount);
    if (s % tCount) out->push_back(tBase + s % tCount);
    return;
  }
  const SASLprepDecomp *end = saslprepDecomps + saslprepDecompsSize;
  const SASLprepDecomp *d = std::lower_bound(
      saslprepDecomps, end, c, [](const SASLprepDecomp &e, Unicode u) { return e.u < u; });
  if (d != end && d->u == c) {
    out->insert(out->end(), saslprepDecompChars + d->offset,
                saslprepDecompChars + d->offset + d->len);
  } else {
    out->push_back(c);
  }
}

// The canonical composite of a and b, or 0.
Unicode compose(Unicode a, Unicode b) {
  // Syllables build up in two calls: U+1112 and U+1161 give U+D558, which with U+11AB gives
  // U+D55C. The second test accepts only a syllable without a trailing consonant, one whose offset
  // is a multiple of 28.
  if (a >= lBase && a < lBase + lCount && b >= vBase && b < vBase + vCount)
    return sBase + ((a - lBase) * vCount + (b - vBase)) * tCount;
  if (a >= sBase && a < sBase + sCount && (a - sBase) % tCount == 0 && b > tBase &&
      b < tBase + tCount)
    return a + (b - tBase);
  const SASLprepComposition *end = saslprepCompositions + saslprepCompositionsSize;
  const SASLprepComposition *p =
      std::lower_bound(saslprepCompositions, end, std::make_pair(a, b),
                       [](const SASLprepComposition &e, const std::pair<Unicode, Unicode> &k) {
                         return e.first < k.first || (e.first == k.first && e.second < k.second);
                       });
  return p != end && p->first == a && p->second == b ? p->composite : 0;
}

bool decodeUTF8(const unsigned char *p, int len, std::vector<Unicode> *out) {
  for (int i = 0; i < len;) {
    Unicode c = p[i];
    int n = c < 0x80             ? 0
            : (c & 0xe0) == 0xc0 ? 1
            : (c & 0xf0) == 0xe0 ? 2
            : (c & 0xf8) == 0xf0 ? 3
                                 : -1;
    // Rejects a stray continuation byte or invalid lead byte, and a sequence that would run past
    // the end of the input.
    if (n < 0 || len - i <= n) return false;
    // Keeps the payload bits of the lead byte: 0x1f, 0x0f or 0x07 for n of 1, 2 or 3. E2 82 AC
    // thus starts from 2 and becomes 0x20ac.
    if (n > 0) c &= 0x3f >> n;
    for (int k = 1; k <= n; ++k) {
      if ((p[i + k] & 0xc0) != 0x80) return false;
      c = (c << 6) | (p[i + k] & 0x3f);
    }
    static const Unicode least[4] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, such as C0 80 for zero, as well as surrogates and values beyond
    // Unicode.
    if (c < least[n] || c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) return false;
    out->push_back(c);
    // Tested inside the loop, so a huge input stops at character 1,025 instead of being decoded
    // whole.
    if ((int)out->size() > maxSASLprepChars) return false;
    i += n + 1;
  }
  return true;
}

void encodeUTF8(Unicode c, std::string *out) {
  if (c < 0x80) {
    out->push_back((char)c);
  } else if (c < 0x800) {
    out->push_back((char)(0xc0 | (c >> 6)));
    out->push_back((char)(0x80 | (c & 0x3f)));
  } else if (c < 0x10000) {
    out->push_back((char)(0xe0 | (c >> 12)));
    out->push_back((char)(0x80 | ((c >> 6) & 0x3f)));
    out->push_back((char)(0x80 | (c & 0x3f)));
  } else {
    out->push_back((char)(0xf0 | (c >> 18)));
    out->push_back((char)(0x80 | ((c >> 12) & 0x3f)));
    out->push_back((char)(0x80 | ((c >> 6) & 0x3f)));
    out->push_back((char)(0x80 | (c & 0x3f)));
  }
}

} // namespace

bool saslprep(const char *s, int len, std::string *out) {
  std::vector<Unicode> in;
  if (!decodeUTF8((const unsigned char *)s, len, &in)) return false;
  // RFC 4013 2.1: mapping.
  std::vector<Unicode> d;
  for (Unicode c : in) {
    if (inRanges(saslprepMappedToNothing, saslprepMappedToNothingSize, c)) continue;
    // Done before decompose(), so these spaces enter normalisation as plain U+0020.
    if (inRanges(saslprepNonASCIISpace, saslprepNonASCIISpaceSize, c)) c = 0x20;
    decompose(c, &d);
  }
  // NFKC: canonical order of each run of combining marks, then composition
  // (the algorithm of UAX #15).
  for (size_t i = 0; i < d.size();) {
    size_t j = i;
    while (j < d.size() && combiningClass(d[j]) != 0)
      ++j;
    // The sort must be stable: marks of equal class keep their order, which is significant.
    if (j - i > 1)
      std::stable_sort(d.begin() + i, d.begin() + j,
                       [](Unicode a, Unicode b) { return combiningClass(a) < combiningClass(b); });
    i = j == i ? i + 1 : j;
  }
  // d is empty when the input was empty or consisted only of characters mapped to nothing.
  if (!d.empty()) {
    size_t starter = 0, comp = 1;
    // 256 is above every class a Guchar can hold, so the character after a leading mark cannot
    // compose with it.
    int lastClass = combiningClass(d[0]) ? 256 : 0;
    for (size_t i = 1; i < d.size(); ++i) {
      Unicode c = d[i];
      int cls = combiningClass(c);
      Unicode composite = compose(d[starter], c);
      // lastClass belongs to the last character kept. A mark composes if it directly follows the
      // starter or has a higher class than the marks kept between. An absorbed mark leaves
      // lastClass alone: a, U+0323, U+0302 become U+1EA1, then U+1EAD.
      if (composite && (lastClass < cls || lastClass == 0)) {
        d[starter] = composite;
        continue;
      }
      if (cls == 0) starter = comp;
      lastClass = cls;
      // comp never overtakes i, so compacting in place overwrites only characters already read.
      d[comp++] = c;
    }
    d.resize(comp);
  }
  // 2.3 prohibited output, 2.4 bidirectional characters (RFC 3454 6).
  bool randAL = false, l = false;
  for (Unicode c : d) {
    if (inRanges(saslprepProhibited, saslprepProhibitedSize, c)) return false;
    if (inRanges(saslprepRandAL, saslprepRandALSize, c)) randAL = true;
    if (inRanges(saslprepL, saslprepLSize, c)) l = true;
  }
  // One right-to-left character forbids left-to-right ones and must be matched at both ends:
  // U+05D0 followed by the digit 1 fails. randAL being true means d is not empty, so front() and
  // back() are valid.
  if (randAL && (l || !inRanges(saslprepRandAL, saslprepRandALSize, d.front()) ||
                 !inRanges(saslprepRandAL, saslprepRandALSize, d.back())))
    return false;
  // Cleared only after the last check that can fail, which keeps out untouched on a false return.
  out->clear();
  for (Unicode c : d)
    encodeUTF8(c, out);
  return true;
}
