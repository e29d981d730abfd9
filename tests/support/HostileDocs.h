// Small PDF files that ask for far more work or memory than their size:
// the crafted cases of the limits, written with the fixture writer. The
// e2e tests run each through the program; bench/HostileBench times them.
#ifndef HOSTILEDOCS_H
#define HOSTILEDOCS_H

#include <functional>
#include <string>
#include <vector>

struct HostileCase {
  std::string name;
  std::function<std::string()> make; // the file bytes
};

namespace hostile {

// Page 1: form i draws form i + 1 `fanOut` times, `depth` forms deep; page 2
// shows "Next".
std::string formFanOut(int fanOut, int depth);
// Page 1: a chain of `depth` forms, each drawing the next once, whose last
// draws a form `fanOut` times (refused when the chain is as deep as forms
// may nest); page 2 shows "Next".
std::string formChainFanOut(int depth, int fanOut);
// Page 1 draws form 1 of n forms, form i shows "Ci" and draws form i + 1,
// and form n draws form 1 again; page 2 shows "Next".
std::string formCycle(int n);
// One page of n left-aligned lines of one to twelve words each.
std::string leftAlignedLines(int n);
// One page of n one-word strings at one x, each slightly lower.
std::string stackedAtOneX(int n);
// One page whose contents list, after BT and Tf, one stream of `perStream`
// "(a) Tj" `times` times (one long line), then a page showing "Next".
std::string repeatedShows(int perStream, int times);
// The same with one show of `perStream` glyphs "a" a stream, spaced apart
// by a character spacing wider than a word space.
std::string spacedShows(int perStream, int times);
// One page whose contents are a stream holding `prefix`, then `times` times
// one (Flate) stream of `bytes` bytes of `unit` repeated; then a page
// showing "Next".
std::string repeatedStream(const std::string &prefix, const std::string &unit, int bytes,
                           int times);
// A page showing "A", then a content stream with a Filter array of n
// Flate filters that shows "B".
std::string longFilterChain(int n);
// A page whose Font dictionary has n names (F0, F1, ...) of one font
// object; the content uses the last name.
std::string manyFontNames(int n);
// A page whose Font dictionary names n font objects, F0 to Fn-1; the
// content shows "A" in F0 and "B" in the last.
std::string manyFontObjects(int n);
// A page that shows "A", then selects the unknown font "Nope" n times.
std::string messageFlood(int n);
// A page whose contents are three streams: one showing "A" at the top, one
// of `bytes` bytes of `unit` repeated, one showing "B" at the bottom.
std::string junkBetween(const std::string &unit, int bytes);
// `n` bytes that are no content: pseudo-random, without string delimiters
// (so that no operator shows text), in short lines.
std::string junkBytes(int n);
// One page of n strings "abcdef" at 0.1 points, each 0.005 points right of
// and 0.003 below the one before (a staircase of overlapping strings), in
// streams of 1,000 strings listed again and again.
std::string staircase(int n);
// One page of n strings "a" of a tiny size, each 1,000 of their heights
// below the one before (the most blank lines written for a gap).
std::string blankGaps(int n);
// One page whose content selects `names` different unknown fonts (names of
// about 100 bytes), the stream listed `times` times.
std::string distinctMessages(int names, int times);
// One page that draws a form `draws` times (in streams of 1,000 draws); the
// form shows "A" in a font whose building prints a message (a wrong entry
// after `entries` names in its Differences).
std::string fontMessageDraws(int entries, int draws);
// The same with a symbolic TrueType font whose embedded program (RunLength
// encoded) is larger than a font program may be: it is read, and says so,
// when the first glyph needs its character map.
std::string programMessageDraws(int draws);
// A page showing "A" through a TJ array of n elements (kerning numbers).
std::string bigArray(int n);

// zlib streams with fixed Huffman codes: `prefix`, `count` copies of
// `unit` and `suffix`, made without holding the copies (so gigabytes take
// a few megabytes); and any data, matched greedily.
std::string deflateRun(const std::string &prefix, const std::string &unit, unsigned long long count,
                       const std::string &suffix);
std::string deflateFixed(const std::string &data);

// A page showing "A" in a font whose ToUnicode map (A to Z) ends in one
// literal string of `bytes` bytes, deflated `layers` times; then "Next".
std::string hugeToUnicodeString(unsigned long long bytes, int layers);
// A page showing "A" in each of `fonts` fonts, whose ToUnicode maps (A to
// Z) are each padded with `bytes` of white space; then "Next".
std::string paddedToUnicodeMaps(int fonts, unsigned long long bytes);
// A page whose font is object 0 of an object stream whose `entries` - 1
// other header entries all name one offset: an array of `zeros` zeros.
std::string objStmOneOffset(int entries, int zeros);
// A page showing "AB C" in a Type 0 font whose embedded CMap maps all
// codes to CID 0, then the ASCII range to Adobe-Japan1, then the space again.
std::string overlappingCMap();
// Pages "A" and "Next" whose first contents' entry is a byte off, and an
// embedded PDF file (after them) that defines the font and page 2's
// contents ("Wrong") again.
std::string staleEntryBeforeEmbeddedFile();
// Pages "P1" .. "Pn", each under a Pages node of its own that lies in an
// object stream of its own with resources (a font and an array of `zeros`
// zeros) in the same stream, by reference or `direct` in the node.
std::string nodeResourcesInObjectStreams(int nodes, int zeros, bool direct);
// Pages "P1" .. "Pn" whose page objects lie in turn in two object streams,
// each padded at its end with `pad` bytes of white space.
std::string pagesInTwoPaddedStreams(int numPages, int pad);
// A page whose font F1 is "-7 0 R": "A" in F2, then "B" after selecting F1.
std::string negativeFontRef();
// Pages "A" and "Next" whose cross-reference stream lists its objects,
// then `repeats` times all 8,388,607 object numbers again.
std::string xrefRepeatedIndex(int repeats);
// Pages "A" and "Next" and `sections` - 1 empty updates, each section a
// cross-reference stream listing all 8,388,607 object numbers.
std::string xrefSizeChain(int sections);
// Pages "A" and "Next" in a hybrid file whose `sections` trailers all name
// the first section's cross-reference stream, which lists 8,388,607 numbers.
std::string hybridSharedXRefStm(int sections);

// Every case above at the size the limits were measured with.
std::vector<HostileCase> allCases();

} // namespace hostile

#endif
