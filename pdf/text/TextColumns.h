// Column analysis of a page: from the boxes of the words of the page's
// finished strings, finds the columns and the full-width blocks around them
// by cutting the page at gaps (an XY-cut), and numbers the blocks in the
// order a reader takes them.
#ifndef TEXTCOLUMNS_H
#define TEXTCOLUMNS_H

#include <vector>

class TextColumns {
public:
  // A run of glyphs without a space, and the string (line) it is part of.
  struct Word {
    double xMin, xMax, yMin, yMax;
    int line;
  };

  // Narrowest gutter between columns, in line heights (the median word
  // height of the region, 1.3 em). Word spaces of justified text are 0.2 to
  // 0.3 line heights; a tight TeX gutter (1 em) is about 0.77.
  static constexpr double minGapHeights = 0.5;
  // Running text on both sides of a gutter has, per line on average, at
  // least this many words (table cells hold one or two, running text six or
  // more) and words this long together, in line heights (about 15 letters:
  // cells such as "A = 0.75" or letter-spaced words fall short).
  static constexpr double minWordsPerLine = 3;
  static constexpr double minLineLength = 6;
  // Fewest lines a column has: a row or two with a gap in them (a running
  // head and a formula with gaps for missing glyphs) are not columns.
  static const int minColumnLines = 3;
  // Beside running text, words that are not (a figure's labels, a table's
  // short cells) are a column unless at least this share of their rows sits
  // level with rows of the text, within maxRowOffset line heights: a table
  // row starts level with its wrapped cell, a figure keeps its own spacing.
  // The text needs minLinesBesideOther lines: a formula displayed beside a
  // few lines of a single column is not a column.
  static constexpr double maxAlignedShare = 0.5;
  static constexpr double maxRowOffset = 0.2;
  static const int minLinesBesideOther = 8;
  // Deepest nesting of column splits (columns inside a column inside ...);
  // a region this deep is one block, whatever columns it has.
  static const int maxDepth = 16;

  // Finds the blocks of words (line numbers in 0..nLines-1), which it keeps
  // (callers that are done with theirs move them in). Words whose box is not
  // finite go into the first block.
  TextColumns(std::vector<Word> words, int nLines);

  // Blocks, numbered from 0 in reading order.
  int getNumBlocks() const { return nBlocks; }
  int getBlock(int word) const { return block[word]; }

  // A free stretch of x between columns.
  struct Gap {
    double x0, x1;
  };

private:
  // Words between two gaps: how many, on how many lines, how wide together.
  struct Slice {
    int words, lines;
    double ink;
  };
  static bool runningText(const Slice &s, double height);
  static bool gutter(const Slice &a, const double *aTops, const Slice &b, const double *bTops,
                     double height, int minLines);
  void cut(int begin, int end, int depth);
  void bandGaps(int begin, int end, double height, std::vector<Gap> &gaps);
  void bandFree(int begin, int end, std::vector<Gap> &gaps);
  bool splitColumns(int begin, int end, double height, std::vector<Gap> &gaps, int depth);
  int columnOf(const Word &w, const std::vector<Gap> &gaps) const;
  int countLine(int line);
  void leaf(int begin, int end);

  std::vector<Word> words;
  std::vector<int> idx;             // word numbers, regrouped by region as cutting goes on
  std::vector<int> block;           // per word
  std::vector<long long> lineStamp; // per line: last slice that counted it
  long long stamp;
  int nBlocks;
  bool lastWasLeaf; // the block last opened may take a following leaf
};

#endif
