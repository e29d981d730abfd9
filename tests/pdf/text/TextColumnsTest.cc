// Column analysis on synthetic pages: word boxes laid out as columns, titles,
// tables and single columns go into the blocks a reader expects. The page
// writer that uses it is tested through the program (tests/e2e/ColumnsTest.cc).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "text/TextColumns.h"

namespace {

using Word = TextColumns::Word;

// Words of 10-point text: 13 high, 5 points per letter, word spaces of 3.
struct Page {
  std::vector<Word> words;
  int lines = 0;

  // One line of nWords words of `len` letters from x, top at y; returns the
  // index of its first word.
  int line(double x, double y, int nWords, int len = 5, double space = 3, double h = 13) {
    int first = (int)words.size();
    for (int i = 0; i < nWords; ++i) {
      double x0 = x + i * (len * 5 + space);
      words.push_back({x0, x0 + len * 5, y, y + h, lines});
    }
    ++lines;
    return first;
  }
  // n lines 12 points apart.
  std::vector<int> column(double x, double y, int n, int nWords = 7) {
    std::vector<int> firsts;
    for (int i = 0; i < n; ++i)
      firsts.push_back(line(x, y + 12 * i, nWords));
    return firsts;
  }
};

// Block of every word from `from` on to `to` (exclusive) is b.
void expectBlock(const TextColumns &c, int from, int to, int b, const char *what) {
  for (int w = from; w < to; ++w)
    ASSERT_EQ(c.getBlock(w), b) << what << " word " << w;
}

TEST(TextColumns, TwoAndThreeColumnsReadLeftToRight) {
  for (int nCols : {2, 3}) {
    Page p;
    std::vector<int> starts;
    for (int c = 0; c < nCols; ++c) {
      starts.push_back((int)p.words.size());
      // Drawn bottom line first in each column: order comes from geometry.
      for (int i = 29; i >= 0; --i)
        p.line(72 + c * 160, 100 + 12 * i, 4);
    }
    starts.push_back((int)p.words.size());
    TextColumns c(p.words, p.lines);
    ASSERT_EQ(c.getNumBlocks(), nCols);
    for (int k = 0; k < nCols; ++k)
      expectBlock(c, starts[k], starts[k + 1], k, "column");
  }
}

TEST(TextColumns, TitleAndFooterAroundColumnsAreBlocksOfTheirOwn) {
  Page p;
  int title = p.line(150, 60, 5, 8, 4, 20); // larger type, across the gutter
  int left = (int)p.words.size();
  // The left column has a heading above a gap where the right column has
  // not begun, and a last paragraph below a gap where it has ended: both
  // are bands of their own, and stay with the left column.
  p.line(72, 100, 3);
  p.column(72, 124, 30);
  p.column(72, 510, 5);
  int right = (int)p.words.size();
  p.column(330, 136, 25);
  int footer = (int)p.words.size();
  p.line(290, 700, 1, 2);
  TextColumns c(p.words, p.lines);
  ASSERT_EQ(c.getNumBlocks(), 4);
  expectBlock(c, title, left, 0, "title");
  expectBlock(c, left, right, 1, "left");
  expectBlock(c, right, footer, 2, "right");
  expectBlock(c, footer, (int)p.words.size(), 3, "footer");
}

TEST(TextColumns, AFigureBesideAColumnIsAColumnOfItsOwn) {
  // Short labels at their own spacing beside running text; the same labels
  // level with the text's rows would be a table.
  for (double offset : {5.0, 0.0}) {
    Page p;
    p.column(72, 100, 30);
    int figure = (int)p.words.size();
    for (int r = 0; r < 8; ++r)
      p.line(330, 100 + offset + 36 * r, 2, 3);
    TextColumns c(p.words, p.lines);
    ASSERT_EQ(c.getNumBlocks(), offset > 0 ? 2 : 1) << offset;
    expectBlock(c, 0, figure, 0, "text");
    expectBlock(c, figure, (int)p.words.size(), offset > 0 ? 1 : 0, "figure");
  }
}

TEST(TextColumns, ParagraphGapsAcrossBothColumnsKeepTheColumns) {
  // A blank line in both columns at once cuts the page into bands; the bands
  // share the gutter, so they are one run of columns.
  Page p;
  int left = (int)p.words.size();
  p.column(72, 100, 10);
  p.column(72, 240, 10);
  int right = (int)p.words.size();
  p.column(330, 100, 10);
  p.column(330, 240, 10);
  TextColumns c(p.words, p.lines);
  ASSERT_EQ(c.getNumBlocks(), 2);
  expectBlock(c, left, right, 0, "left");
  expectBlock(c, right, (int)p.words.size(), 1, "right");
}

TEST(TextColumns, TablesAndSingleColumnsStayOneBlock) {
  struct Case {
    const char *what;
    void (*make)(Page &);
  } cases[] = {
      {"table of one-word cells",
       [](Page &p) {
         for (int r = 0; r < 20; ++r)
           for (int c = 0; c < 5; ++c)
             p.line(72 + c * 100, 100 + 12 * r, 1, 4);
       }},
      {"table of two-word cells in one string a row",
       [](Page &p) {
         for (int r = 0; r < 20; ++r) {
           p.line(72, 100 + 12 * r, 2);
           p.words.push_back({300, 325, 100 + 12.0 * r, 113 + 12.0 * r, p.lines - 1});
           p.words.push_back({328, 353, 100 + 12.0 * r, 113 + 12.0 * r, p.lines - 1});
         }
       }},
      {"table of three-word cells, A = 0.75",
       [](Page &p) {
         for (int r = 0; r < 20; ++r)
           for (int c = 0; c < 4; ++c) {
             p.line(72 + c * 120, 100 + 12 * r, 2, 1);
             p.words.push_back({72 + c * 120 + 16.0, 92 + c * 120.0, 100 + 12.0 * r, 113 + 12.0 * r,
                                p.lines - 1});
           }
       }},
      {"rows far apart under a header of longer cells",
       [](Page &p) {
         for (int c = 0; c < 3; ++c)
           p.line(50 + c * 200, 30, 6);
         for (int r = 1; r < 6; ++r)
           for (int c = 0; c < 3; ++c) {
             p.line(50 + c * 200, 30 + 200 * r, 2, 1);
             p.words.push_back(
                 {66 + c * 200.0, 86 + c * 200.0, 30 + 200.0 * r, 43 + 200.0 * r, p.lines - 1});
           }
       }},
      {"letter-spaced words in rows",
       [](Page &p) {
         for (int r = 0; r < 6; ++r) {
           p.line(72, 100 + 12 * r, 5, 1, 5);
           p.line(300, 100 + 12 * r, 5, 1, 5);
         }
       }},
      {"terms beside their wrapped descriptions, a row level with each",
       [](Page &p) {
         for (int r = 0; r < 8; ++r) {
           p.line(72, 100 + 36 * r, 1, 6);
           p.column(200, 100 + 36 * r, 3, 6);
         }
       }},
      {"a formula displayed beside three lines of a column",
       [](Page &p) {
         p.column(72, 100, 3, 7);
         p.line(300, 104, 3, 1);
         p.line(300, 116, 3, 1);
         p.line(300, 128, 3, 1);
       }},
      {"text with a column of line numbers",
       [](Page &p) {
         for (int r = 0; r < 30; ++r) {
           p.line(40, 100 + 12 * r, 1, 2);
           p.line(90, 100 + 12 * r, 8);
         }
       }},
      {"one column with paragraphs and a centred page number",
       [](Page &p) {
         p.line(200, 60, 4, 8, 4, 20);
         for (int par = 0; par < 5; ++par)
           p.column(72, 100 + par * 80, 5, 9);
         p.line(290, 700, 1, 2);
       }},
      {"one row with a wide gap",
       [](Page &p) {
         p.line(72, 100, 5);
         p.line(400, 100, 5);
       }},
      {"a river of loose spaces through three lines of a paragraph",
       [](Page &p) {
         for (int r = 0; r < 3; ++r) {
           p.line(72, 100 + 12 * r, 4);
           p.line(72 + 4 * 28 + 2, 100 + 12 * r, 4); // spaces of half an em
         }
       }},
  };
  for (const Case &k : cases) {
    Page p;
    k.make(p);
    TextColumns c(p.words, p.lines);
    EXPECT_EQ(c.getNumBlocks(), 1) << k.what;
    expectBlock(c, 0, (int)p.words.size(), 0, k.what);
  }
}

TEST(TextColumns, GutterWidthDecides) {
  // Line height 13: a gutter of minGapHeights * 13 parts the columns.
  const double edge = TextColumns::minGapHeights * 13;
  for (double gap : {edge - 0.5, edge + 0.5}) {
    Page p;
    for (int r = 0; r < 10; ++r) {
      p.line(72, 100 + 12 * r, 6);
      p.line(72 + 6 * 28 - 3 + gap, 100 + 12 * r, 6);
    }
    TextColumns c(p.words, p.lines);
    EXPECT_EQ(c.getNumBlocks(), gap > edge ? 2 : 1) << gap;
  }
}

TEST(TextColumns, EmptyPageAndBrokenBoxes) {
  std::vector<Word> none;
  TextColumns empty(none, 0);
  EXPECT_EQ(empty.getNumBlocks(), 1);

  // Undefined edges, swapped edges and out-of-range lines: such words go
  // into the first block, swapped ones are straightened and placed.
  Page p;
  p.column(72, 100, 10);
  int right = (int)p.words.size();
  for (int r = 0; r < 10; ++r) {
    int w = p.line(330, 100 + 12 * r, 7);
    std::swap(p.words[w].xMin, p.words[w].xMax);
  }
  int odd = (int)p.words.size();
  p.words.push_back({NAN, 10, 10, 20, 0});
  p.words.push_back({10, INFINITY, 10, 20, 0});
  p.words.push_back({10, 20, 10, 20, p.lines + 5});
  p.words.push_back({10, 20, 10, 20, -1});
  TextColumns c(p.words, p.lines);
  ASSERT_EQ(c.getNumBlocks(), 2);
  expectBlock(c, 0, right, 0, "left");
  expectBlock(c, right, odd, 1, "right");
  expectBlock(c, odd, (int)p.words.size(), 0, "odd");
}

// Columns nested `levels` deep: each level has a full-width line on top,
// then a plain left column and the next level as its right column.
void nested(Page &p, double x0, double x1, double y, int levels) {
  double w = x1 - x0;
  auto lines = [&](double a, double b, double top, int n) {
    double len = (b - a) / 4 - 1;
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < 4; ++k)
        p.words.push_back(
            {a + k * (len + 1), a + k * (len + 1) + len, top + 12 * i, top + 12 * i + 13, p.lines});
      ++p.lines;
    }
  };
  if (levels == 0) {
    lines(x0, x1, y, 3);
    return;
  }
  lines(x0, x1, y, 1);
  lines(x0, x0 + w / 2 - 10, y + 20, 3);
  nested(p, x0 + w / 2 + 10, x1, y + 20, levels - 1);
}

TEST(TextColumns, NestingStopsAtMaxDepth) {
  const int limit = TextColumns::maxDepth;
  for (int levels : {limit - 2, limit, limit + 3}) {
    Page p;
    nested(p, 0, (double)(1 << 30), 0, levels);
    TextColumns c(p.words, p.lines);
    // Two blocks a level (the top line, the left column), and one for what
    // is left when the nesting runs out or the limit cuts it short.
    int counted = levels < limit ? levels : limit;
    EXPECT_EQ(c.getNumBlocks(), 2 * counted + 1) << levels;
  }
}

TEST(TextColumns, AMillionTinyStrings) {
  // Two columns of 500 lines, each line 1,000 one-point strings of one letter
  // (each its own string, as glyphs placed one by one come out).
  Page p;
  const int perLine = 1000, rows = 500;
  for (int col = 0; col < 2; ++col)
    for (int r = 0; r < rows; ++r)
      for (int i = 0; i < perLine; ++i) {
        double x = col * 2000 + i * 1.5;
        p.words.push_back({x, x + 1, r * 1.0, r * 1.0 + 1.3, p.lines++});
      }
  ASSERT_EQ(p.words.size(), 1000000u);
  TextColumns single(p.words, p.lines);
  // One letter a string is not running text: no gutter is taken.
  EXPECT_EQ(single.getNumBlocks(), 1);

  // The same glyphs merged into one string a line are two columns.
  for (Word &w : p.words)
    w.line = (int)(w.yMin + (w.xMin >= 2000 ? rows : 0));
  TextColumns merged(p.words, 2 * rows);
  ASSERT_EQ(merged.getNumBlocks(), 2);
  expectBlock(merged, 0, rows * perLine, 0, "left");
  expectBlock(merged, rows * perLine, 2 * rows * perLine, 1, "right");
}

} // namespace
