// The Unicode bidirectional algorithm (UAX #9) for lines of output: a line of
// the page comes in the order its glyphs stand, left to right; resolving its
// levels and reversing them, as a display would, turns right-to-left runs
// back into the order they are read in. The character classes are generated
// from the Unicode database (TextBidiTables.h).
//
// Simplified where a drawn line differs from stored text: explicit
// embeddings, overrides and isolates (which draw nothing) are removed like
// the boundary neutrals, bracket pairs resolve like other neutrals, and no
// character is mirrored, since producers map a mirrored glyph to the
// character it stands for.
#ifndef TEXTBIDI_H
#define TEXTBIDI_H

#include <vector>
#include "support/gtypes.h"

enum BidiClass {
  bidiL,
  bidiR,
  bidiAL,
  bidiEN,
  bidiES,
  bidiET,
  bidiAN,
  bidiCS,
  bidiNSM,
  bidiBN,
  bidiB,
  bidiS,
  bidiWS,
  bidiON,
  bidiLRE,
  bidiLRO,
  bidiRLE,
  bidiRLO,
  bidiPDF,
  bidiLRI,
  bidiRLI,
  bidiFSI,
  bidiPDI
};

class TextBidi {
public:
  static BidiClass charClass(Unicode c);
  // Whether c is a right-to-left letter (R or AL); lines without one are
  // written as they stand.
  static bool isRightToLeft(Unicode c);
  // Whether c is a mark (NSM) of a right-to-left script.
  static bool isRightToLeftMark(Unicode c);
  // Reverses in place each run of right-to-left letters and marks in
  // chars[0..n), with the neutrals between them (a left-to-right letter or a
  // number ends a run: they keep their order).
  static void reverseRightToLeftRuns(Unicode *chars, int n);

  // The paragraph level of a drawn line: 1 (right to left) when at least
  // three in ten of its strong letters are right-to-left ones, else 0. The
  // first letter of a drawn line says nothing of its direction.
  static int lineLevel(const Unicode *chars, int n);

  // Resolves the levels of chars[0..n) at paragraph level paraLevel (0 or
  // 1) into levels[0..n).
  void resolveLevels(const Unicode *chars, int n, int paraLevel, unsigned char *levels);
  // Reorders chars[0..n) in place from the order drawn into the order read,
  // at the line's own level.
  void reorder(Unicode *chars, int n);

private:
  // Buffers reused from line to line: no allocation once the longest line
  // has been seen.
  std::vector<unsigned char> classes, types, lvls;
  std::vector<int> pos;
};

#endif
