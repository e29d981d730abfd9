// The generators of the crafted hostile cases.
#include "HostileDocs.h"

#include "PdfWriter.h"

#include <functional>

namespace hostile {

namespace {

// Deflate (RFC 1951) with the fixed Huffman codes of 3.2.6, bits written
// from the least significant end (3.1.1).
class FixedDeflater {
public:
  FixedDeflater() { out = "\x78\x01"; } // RFC 1950 header: deflate, 32K window
  // Values 0 to 143 take 8-bit codes counted from 0x30, the rest 9-bit codes counted from 0x190.
  // So 'A' (65) becomes 0x71 in 8 bits, and 200 becomes 0x1c8 in 9.
  void literal(unsigned char c) {
    if (c < 144)
      code(0x30 + c, 8);
    else
      code(0x190 + (c - 144), 9);
  }
  // A match of length 3..258 at distance 1..32768.
  void match(int length, int dist) {
    // Lengths and distances are each sent as a base symbol plus extra bits for the remainder.
    // Length 20 picks base 19, symbol 269, and sends the remainder 1 in 2 bits. Distance 100 picks
    // base 97, symbol 13, and sends the remainder 3 in 5 bits.
    static const int lenBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int lenExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int distBase[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                   33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                   1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    // The search runs down from the largest base and has no lower stop, so a length below 3 or a
    // distance below 1 would run off the front of the tables. Callers must keep to the stated
    // ranges.
    int i = 28;
    while (lenBase[i] > length)
      --i;
    int sym = 257 + i;
    // Symbols 257 to 279 have 7-bit codes and 280 to 285 have 8-bit codes. Length 258 is symbol
    // 285, sent as 0xc5 with no extra bits.
    if (sym < 280)
      code(sym - 256, 7);
    else
      code(0xc0 + (sym - 280), 8);
    bits(length - lenBase[i], lenExtra[i]);
    int d = 29;
    while (distBase[d] > dist)
      --d;
    code(d, 5);
    bits(dist - distBase[d], d < 4 ? 0 : d / 2 - 1);
  }
  // Ends the one block and adds the Adler-32 checksum of the data.
  std::string finish(unsigned long adler) {
    code(0, 7); // end of block
    // A partly filled byte is written with zero bits on top, because the checksum has to start on
    // a byte boundary.
    if (nBits) out += (char)acc;
    // The checksum goes out most significant byte first, unlike the deflate bits before it.
    for (int shift = 24; shift >= 0; shift -= 8)
      out += (char)((adler >> shift) & 0xff);
    return out;
  }
  // Must be called once, before any literal or match. The value 3 is sent low bit first: a 1 for
  // the final block, then 1 and 0 for block type 1.
  void start() { bits(3, 3); } // final block, fixed codes

private:
  void bits(unsigned v, int n) {
    for (int i = 0; i < n; ++i)
      put((v >> i) & 1);
  }
  // Huffman codes go most significant bit first.
  void code(unsigned v, int n) {
    for (int i = n - 1; i >= 0; --i)
      put((v >> i) & 1);
  }
  // Fills each byte from its lowest bit upwards and moves it to out once eight bits are in. Both
  // bits and code end here; they differ only in the order in which they feed the bits.
  void put(unsigned bit) {
    acc |= bit << nBits;
    if (++nBits == 8) {
      out += (char)acc;
      acc = 0;
      nBits = 0;
    }
  }
  std::string out;
  unsigned acc = 0;
  int nBits = 0;
};

const unsigned long adlerMod = 65521;

// Adler-32 state (a, b) after `count` more copies of unit.
void adlerRepeat(unsigned long long *a, unsigned long long *b, const std::string &unit,
                 unsigned long long count) {
  // For the unit "ab" the running sums are 97 and 195, so s ends as 195 and p as 292.
  unsigned long long s = 0, p = 0; // the unit's byte sum, and the sum of its running sums
  for (unsigned char c : unit) {
    s += c;
    p += s;
  }
  // The closed form replaces a walk over data that may be gigabytes long. For "a" three times from
  // state (1, 0): s = p = 97 and tri = 3, so b = 3 + 291 + 291 = 585 and a = 292. Reducing the
  // factors of tri modulo twice the prime keeps their product even, so the halving stays exact. b
  // is updated first because it needs the old a.
  unsigned long long k = count % adlerMod, len = unit.size() % adlerMod;
  // b grows by len * a + p per copy while a grows by s.
  unsigned long long tri = (count % (2 * adlerMod)) * ((count - 1) % (2 * adlerMod)) / 2 % adlerMod;
  *b = (*b + k * len % adlerMod * *a + len * (s % adlerMod) % adlerMod * tri + k * (p % adlerMod)) %
       adlerMod;
  *a = (*a + k * (s % adlerMod)) % adlerMod;
}

// Matches of up to 258 bytes at distance dist, `n` bytes in all; the last
// one or two bytes (too short for a match) as literals of `tail`.
void copyRun(FixedDeflater &d, unsigned long long n, int dist, const std::string &tail) {
  while (n >= 3) {
    int len = n > 258 ? 258 : (int)n;
    // A remainder of 1 or 2 could not be sent as a match. With n = 260 a full 258 would leave 2,
    // so 255 is sent and then 5. Literals are therefore needed only when the run starts out
    // shorter than 3 bytes.
    if (n - len > 0 && n - len < 3) len -= 3; // keep a match for the rest
    d.match(len, dist);
    n -= len;
  }
  for (unsigned long long i = 0; i < n; ++i)
    d.literal((unsigned char)tail[tail.size() - n + i]);
}

} // namespace

// Compresses the prefix, count copies of the unit and the suffix without ever building the
// expanded text, so its cost follows the number of matches. When count is above zero the unit must
// hold 1 to 32,768 bytes, since its size serves both as the match distance and as a divisor.
std::string deflateRun(const std::string &prefix, const std::string &unit, unsigned long long count,
                       const std::string &suffix) {
  FixedDeflater d;
  d.start();
  unsigned long long a = 1, b = 0;
  for (unsigned char c : prefix)
    d.literal(c);
  // The checksum state is carried through prefix, repeated unit and suffix in the order their
  // bytes appear; a part left out or moved would make the trailer disagree with the data.
  adlerRepeat(&a, &b, prefix, 1);
  if (count > 0) {
    for (unsigned char c : unit)
      d.literal(c);
    // The rest repeats the unit: copies of the bytes one unit back.
    unsigned long long rest = (count - 1) * unit.size();
    // Holds the last one or two bytes of the run, built from the end backwards. For the unit "0 "
    // and a rest of 2 it becomes "0 ".
    std::string tail;
    for (unsigned long long i = 0; i < 2 && i < rest; ++i)
      tail = unit[(rest - 1 - i) % unit.size()] + tail;
    copyRun(d, rest, (int)unit.size(), tail);
    adlerRepeat(&a, &b, unit, count);
  }
  for (unsigned char c : suffix)
    d.literal(c);
  adlerRepeat(&a, &b, suffix, 1);
  return d.finish(b << 16 | a);
}

std::string deflateFixed(const std::string &data) {
  FixedDeflater d;
  d.start();
  // Greedy matching against the last position of each 3-byte prefix.
  std::vector<int> last(1 << 16, -1);
  size_t i = 0;
  // Reads three bytes, so callers must check that at + 3 stays within the data. Different triples
  // can share a value; that only costs a match, because the bytes are compared before a match is
  // emitted.
  auto hash = [&](size_t at) {
    return ((unsigned char)data[at] << 8 ^ (unsigned char)data[at + 1] << 4 ^
            (unsigned char)data[at + 2]) &
           0xffff;
  };
  while (i < data.size()) {
    if (i + 3 <= data.size()) {
      int h = hash(i);
      int cand = last[h];
      last[h] = (int)i;
      // Deflate cannot refer back more than 32,768 bytes, so an older candidate is dropped and the
      // byte goes out as a literal.
      if (cand >= 0 && i - cand <= 32768) {
        size_t len = 0;
        // The candidate may run on into the bytes at i itself. Such an overlapping match is valid,
        // and it is what makes long runs of one byte small.
        while (len < 258 && i + len < data.size() && data[cand + len] == data[i + len])
          ++len;
        if (len >= 3) {
          d.match((int)len, (int)(i - cand));
          // Only every 64th position inside a match is remembered, starting one byte in: a
          // 258-byte match adds at most five entries. This keeps long runs quick to encode, at the
          // price of some missed matches.
          for (size_t k = 1; k < len && i + k + 3 <= data.size(); k += 64)
            last[hash(i + k)] = (int)(i + k);
          i += len;
          continue;
        }
      }
    }
    d.literal((unsigned char)data[i++]);
  }
  return d.finish(adler32(data));
}

namespace {

const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const std::string showNext = "BT /F1 12 Tf 72 700 Td (Next) Tj ET";

// Writes an indirect reference with generation 0, so ref(5) gives "5 0 R".
std::string ref(int n) { return std::to_string(n) + " 0 R"; }

std::string fontRes(int font) { return "/Font << /F1 " + ref(font) + " >>"; }

// Pages big enough for text that runs millions of points across or down: the
// strings are what those documents test, not the crop box.
const std::string hugeBox = "[0 -2000000 3000000 800]";

// Adds a page tree whose pages have the given contents values ("[3 0 R
// 3 0 R]") and resource dictionaries, and the catalog; the catalog's number.
int addPages(PdfWriter &w, const std::vector<std::string> &contents,
             const std::vector<std::string> &resources,
             const std::string &mediaBox = "[0 0 612 792]") {
  // Pages and parent name each other, so the parent's number is reserved first and its dictionary
  // is filled in once the kids are known.
  int parent = w.reserve();
  std::string kids;
  // contents and resources are read by the same index, so resources needs at least as many
  // elements as contents.
  for (size_t i = 0; i < contents.size(); ++i) {
    int page = w.add("<< /Type /Page /Parent " + ref(parent) + " /MediaBox " + mediaBox +
                     " /Contents " + contents[i] + " /Resources " + resources[i] + " >>");
    kids += ref(page) + " ";
  }
  w.set(parent,
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>");
  int catalog = w.add("<< /Type /Catalog /Pages " + ref(parent) + " >>");
  w.setRoot(catalog);
  return catalog;
}

// The file of such a document.
std::string pages(PdfWriter &w, const std::vector<std::string> &contents,
                  const std::vector<std::string> &resources,
                  const std::string &mediaBox = "[0 0 612 792]") {
  addPages(w, contents, resources, mediaBox);
  return w.build();
}

// Pages "A" and "Next" in Helvetica; the catalog's number.
int addTwoPages(PdfWriter &w) {
  int font = w.add(helvetica);
  int c1 = w.addStream("", "BT /F1 12 Tf 72 700 Td (A) Tj ET");
  int c2 = w.addStream("", showNext);
  std::string res = "<< " + fontRes(font) + " >>";
  return addPages(w, {ref(c1), ref(c2)}, {res, res});
}

// A cross-reference stream encoder: the rows given, then zero rows (no
// prediction, free entries) up to `rows` in all, under three Flate layers.
std::function<std::string(const std::string &, std::string *)> zeroRowsUpTo(long long rows) {
  // rows is captured by value because the returned function is called later, when the file is
  // built. It also writes the filter entry, whose three /Fl names match the three layers; only the
  // last has a predictor, since the innermost layer is decoded last.
  return [rows](const std::string &data, std::string *filter) {
    // A row is 8 bytes: one predictor byte and the 7 of /Columns. With 80 bytes of real rows and
    // rows = 100, 90 zero rows are added. A table that is already long enough gets none, because a
    // negative difference is treated as zero.
    long long extra = rows - (long long)data.size() / 8;
    *filter = "/Filter [/Fl /Fl /Fl] /DecodeParms [null null << /Predictor 12 /Columns 7 >>]";
    return deflateFixed(
        deflateFixed(deflateRun(data, std::string(8, '\0'), extra > 0 ? extra : 0, "")));
  };
}

// Begins with a space so that it can be appended to an /Index array after other numbers.
const std::string maxIndexPair = " 0 8388607";

// Gives, for instance, "[7 0 R 7 0 R ]". Several callers insert an opening stream at position 1,
// straight after the bracket, so that character must stay first.
std::string repeatRefs(int stream, int times) {
  std::string s = "[";
  for (int i = 0; i < times; ++i)
    s += ref(stream) + " ";
  return s + "]";
}

// `data` deflated `layers` times over (data itself already deflated once),
// and the stream dictionary entry naming the filters.
std::string layered(std::string data, int layers, std::string *filter) {
  *filter = "/Filter [";
  for (int i = 0; i < layers; ++i) {
    // The data arrives with one layer on it, so the first round adds only the filter name. Three
    // layers mean two more deflate passes and three names. With layers at 0 the filter list would
    // be empty although the data is compressed.
    if (i > 0) data = deflateFixed(data);
    *filter += "/Fl ";
  }
  *filter += "]";
  return data;
}

// The map turns code 41, the letter A, into U+005A, the letter Z, so the extracted text tells
// whether the map was applied.
const std::string toUnicodeHead = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                  "1 begincodespacerange <00> <FF> endcodespacerange\n"
                                  "1 beginbfchar <41> <005A> endbfchar\n";

// A page that shows "A" in Helvetica with the given ToUnicode stream
// object, then a page showing "Next".
std::string pageWithToUnicode(PdfWriter &w, int toUnicode) {
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " +
                   ref(toUnicode) + " >>");
  int c1 = w.addStream("", "BT /F1 12 Tf 72 700 Td (A) Tj ET");
  int c2 = w.addStream("", showNext);
  std::string res = "<< " + fontRes(font) + " >>";
  return pages(w, {ref(c1), ref(c2)}, {res, res});
}

} // namespace

std::string hugeToUnicodeString(unsigned long long bytes, int layers) {
  PdfWriter w;
  std::string filter;
  std::string data =
      layered(deflateRun(toUnicodeHead + "(", "x", bytes, ") endcmap end end\n"), layers, &filter);
  return pageWithToUnicode(w, w.addStream(filter, data));
}

std::string paddedToUnicodeMaps(int fonts, unsigned long long bytes) {
  PdfWriter w;
  std::string filter;
  std::string data =
      layered(deflateRun(toUnicodeHead, " ", bytes, "endcmap end end\n"), 2, &filter);
  std::string names, show = "BT 72 700 Td";
  for (int i = 0; i < fonts; ++i) {
    // Each font gets a map object of its own, though the bytes are the same, so decoding one map
    // does not serve the others by object number. Sixteen maps padded with 512 MiB come to 8 GiB
    // when expanded in full.
    int map = w.addStream(filter, data);
    int font =
        w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + ref(map) + " >>");
    names += "/F" + std::to_string(i) + " " + ref(font) + " ";
    show += " /F" + std::to_string(i) + " 12 Tf (A) Tj";
  }
  int c1 = w.addStream("", show + " ET");
  int c2 = w.addStream("", showNext);
  std::string res = "<< /Font << " + names + ">> >>";
  return pages(w, {ref(c1), ref(c2)}, {res, res});
}

std::string objStmOneOffset(int entries, int zeros) {
  PdfWriter w("1.5");
  w.setXRefForm(PdfWriter::XRefForm::stream);
  // All three numbers are needed before the stream's header can be written. The font's offset is
  // the length of "[", the zeros at two bytes each, and "] ", so 2 * zeros + 3; ten zeros give 23.
  int font = w.reserve(), junk = w.reserve(), stm = w.reserve();
  // Entry 0 is the font, after the array; every other entry names the
  // array at offset 0.
  std::string head = std::to_string(font) + " " + std::to_string(2 * (long long)zeros + 3) + " ";
  for (int i = 1; i < entries; ++i)
    head += std::to_string(junk) + " 0 ";
  std::string filter;
  std::string data =
      layered(deflateRun(head + "[", "0 ", zeros, "] " + helvetica + " "), 2, &filter);
  // /First is the length of the number and offset pairs, since the offsets count from the first
  // object after them. The "[" passed along with head is already part of that first object.
  w.setStream(stm,
              "/Type /ObjStm /N " + std::to_string(entries) + " /First " +
                  std::to_string(head.size()) + " " + filter,
              data);
  // Makes the cross-reference table place the font at index 0 of this stream, so a reader must
  // open the stream to show any text.
  w.damage().entryInStream[font] = {stm, 0};
  int c1 = w.addStream("", "BT /F1 12 Tf 72 700 Td (A) Tj ET");
  int c2 = w.addStream("", showNext);
  std::string res = "<< " + fontRes(font) + " >>";
  return pages(w, {ref(c1), ref(c2)}, {res, res});
}

// Two ranges claim the same codes. For 'A', 0x41, the first gives CID 65 and the second 0x41 -
// 0x20 + 1 = 34, which is the letter A in Adobe-Japan1. The string reads "AB C" only when the
// later range wins.
std::string overlappingCMap() {
  PdfWriter w;
  // Adobe-Japan1 CIDs 1 to 95 are the printable ASCII characters.
  int cmap = w.addStream("/CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>",
                         "1 begincodespacerange <00> <ff> endcodespacerange\n"
                         "2 begincidrange <00> <ff> 0 <20> <7e> 1 endcidrange\n"
                         "1 begincidchar <20> 1 endcidchar\n");
  int font = w.add("<< /Type /Font /Subtype /Type0 /BaseFont /Test /Encoding " + ref(cmap) +
                   " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType0 /BaseFont /Test"
                   " /CIDSystemInfo << /Registry (Adobe) /Ordering (Japan1) /Supplement 2 >>"
                   " /DW 500 >>] >>");
  int c = w.addStream("", "BT /F1 12 Tf 72 700 Td (AB C) Tj ET");
  return pages(w, {ref(c)}, {"<< " + fontRes(font) + " >>"});
}

std::string staleEntryBeforeEmbeddedFile() {
  PdfWriter w;
  int font = w.add(helvetica);
  int c1 = w.addStream("", "BT /F1 12 Tf 72 700 Td (A) Tj ET");
  int c2 = w.addStream("", showNext);
  // An embedded PDF file that defines page 2's contents and the font again.
  std::string wrong = "BT /F1 12 Tf 72 700 Td (Wrong) Tj ET";
  // The inner objects carry the same numbers as the font and page 2's contents. A rebuild that
  // took object headers from inside stream data would show "Wrong" in Courier instead of "Next" in
  // Helvetica.
  std::string inner = "%PDF-1.4\n" + std::to_string(c2) + " 0 obj\n<< /Length " +
                      std::to_string(wrong.size()) + " >>\nstream\n" + wrong +
                      "\nendstream\nendobj\n" + std::to_string(font) +
                      " 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>\nendobj\n";
  w.addStream("/Type /EmbeddedFile", inner);
  std::string res = "<< " + fontRes(font) + " >>";
  addPages(w, {ref(c1), ref(c2)}, {res, res});
  // Page 1's contents point a byte off: the table is rebuilt during page 1.
  w.damage().entryDelta[c1] = 1;
  return w.build();
}

// Gives every page its own parent node, kept in an object stream together with a large resource
// dictionary. Showing a page needs the inherited font, and so the whole padded stream. direct
// chooses whether the resources sit inside the node or are a separate object in the same stream.
std::string nodeResourcesInObjectStreams(int nodes, int zeros, bool direct) {
  PdfWriter w("1.5");
  w.setXRefForm(PdfWriter::XRefForm::stream);
  int font = w.add(helvetica);
  int root = w.reserve();
  std::string kids;
  for (int i = 0; i < nodes; ++i) {
    int stm = w.addObjectStream();
    w.setObjectStreamEncoder(stm, deflateFixed);
    std::string res = "<< " + fontRes(font) + " /Junk [";
    // Each zero takes two bytes, so 990,000 of them add about 1.98 MB to each node's stream before
    // compression.
    for (int k = 0; k < zeros; ++k)
      res += "0 ";
    res += "] >>";
    int node = w.reserve();
    int c = w.addStream("", "BT /F1 12 Tf 72 700 Td (P" + std::to_string(i + 1) + ") Tj ET");
    // The page has no /Resources or /MediaBox of its own: the first is inherited from its node,
    // the second from the root.
    int page = w.add("<< /Type /Page /Parent " + ref(node) + " /Contents " + ref(c) + " >>");
    std::string resEntry = direct ? res : ref(w.addInStream(res, stm));
    w.setInStream(node,
                  "<< /Type /Pages /Parent " + ref(root) + " /Kids [" + ref(page) +
                      "] /Count 1 /Resources " + resEntry + " >>",
                  stm);
    kids += ref(node) + " ";
  }
  w.set(root, "<< /Type /Pages /MediaBox [0 0 612 792] /Kids [" + kids + "] /Count " +
                  std::to_string(nodes) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + ref(root) + " >>"));
  return w.build();
}

// Deals the pages out in turn to two object streams, so neighbouring pages never share one. A
// reader that keeps only the latest expanded stream would have to expand a padded stream again for
// each page.
std::string pagesInTwoPaddedStreams(int numPages, int pad) {
  PdfWriter w("1.5");
  w.setXRefForm(PdfWriter::XRefForm::stream);
  int font = w.add(helvetica);
  int root = w.reserve();
  int stms[2] = {w.reserve(), w.reserve()};
  std::string head[2], bodies[2];
  int n[2] = {0, 0};
  std::string kids;
  for (int i = 0; i < numPages; ++i) {
    int c = w.addStream("", "BT /F1 12 Tf 72 700 Td (P" + std::to_string(i + 1) + ") Tj ET");
    int page = w.reserve();
    int k = i % 2;
    // The offset is the body's length before this page is appended, which is exactly where its
    // dictionary will start. The order of these two statements matters.
    head[k] += std::to_string(page) + " " + std::to_string(bodies[k].size()) + " ";
    bodies[k] += "<< /Type /Page /Parent " + ref(root) + " /Contents " + ref(c) +
                 " /Resources << " + fontRes(font) + " >> >>\n";
    // The index counts within one stream, so each has its own counter. Pages 1, 3 and 5 get 0, 1
    // and 2 in the first stream, and pages 2 and 4 get 0 and 1 in the second.
    w.damage().entryInStream[page] = {stms[k], n[k]++};
    kids += ref(page) + " ";
  }
  for (int k = 0; k < 2; ++k) {
    std::string filter;
    std::string data = layered(deflateRun(head[k] + bodies[k], " ", pad, ""), 2, &filter);
    w.setStream(stms[k],
                "/Type /ObjStm /N " + std::to_string(n[k]) + " /First " +
                    std::to_string(head[k].size()) + " " + filter,
                data);
  }
  w.set(root, "<< /Type /Pages /MediaBox [0 0 612 792] /Kids [" + kids + "] /Count " +
                  std::to_string(numPages) + " >>");
  w.setRoot(w.add("<< /Type /Catalog /Pages " + ref(root) + " >>"));
  return w.build();
}

// F1 points to a negative object number and F2 to a real font. "A" is shown before the switch to
// F1, so the good text comes ahead of the bad reference.
std::string negativeFontRef() {
  PdfWriter w;
  int font = w.add(helvetica);
  int c = w.addStream("", "BT /F2 12 Tf 72 700 Td (A) Tj /F1 12 Tf (B) Tj ET");
  return pages(w, {ref(c)}, {"<< /Font << /F1 -7 0 R /F2 " + ref(font) + " >> >>"});
}

std::string xrefRepeatedIndex(int repeats) {
  PdfWriter w("1.5");
  w.setXRefForm(PdfWriter::XRefForm::stream);
  int rows = addTwoPages(w) + 2; // objects 0 to the stream's own number
  std::string index = "[0 " + std::to_string(rows);
  for (int i = 0; i < repeats; ++i)
    index += maxIndexPair;
  w.damage().xrefIndex = index + "]";
  // The encoder must supply a row for everything /Index promises. Eight repeats add 67,108,856
  // rows, or about 537 MB at 8 bytes each. The long long constant matters because the product
  // passes the range of int from 257 repeats on.
  w.damage().xrefEncoder = zeroRowsUpTo(rows + repeats * 8388607LL);
  return w.build();
}

std::string xrefSizeChain(int sections) {
  PdfWriter w("1.5");
  w.setXRefForm(PdfWriter::XRefForm::stream);
  addTwoPages(w);
  // The writer starts with one section, so the loop begins at 1: 20 sections mean 19 updates. The
  // cross-reference form is chosen again for each update.
  for (int i = 1; i < sections; ++i) {
    w.beginUpdate();
    w.setXRefForm(PdfWriter::XRefForm::stream);
  }
  w.damage().xrefIndex = "[" + maxIndexPair + "]";
  w.damage().xrefEncoder = zeroRowsUpTo(8388607);
  return w.build();
}

std::string hybridSharedXRefStm(int sections) {
  PdfWriter w("1.5");
  w.setXRefForm(PdfWriter::XRefForm::hybrid);
  addTwoPages(w);
  int stm = w.addObjectStream();
  int stmNum = w.addInStream("<< /Unused true >>", stm) + 1; // the first section's stream
  // Numbers past every object's, so that the document's entries stand.
  w.damage().xrefIndex =
      "[" + std::to_string(stmNum + 1) + " " + std::to_string(8388607 - stmNum - 1) + "]";
  w.damage().xrefEncoder = zeroRowsUpTo(8388607);
  // Built once only to fix the positions, so that objectOffset can be asked for below; the
  // returned text is dropped. Each update's trailer then names that same stream, and the second
  // build writes the final file.
  w.build();
  std::string named = "/XRefStm " + std::to_string(w.objectOffset(stmNum));
  for (int i = 1; i < sections; ++i) {
    w.beginUpdate();
    w.setTrailerExtra(named);
  }
  return w.build();
}

// Each form draws the one below it fanOut times, so the innermost is reached fanOut to the power
// depth - 1 times. A fan-out of 2 at depth 22 gives 2,097,152 draws from only 22 forms. The name
// /Fx is the same at every level, but each form's own resources resolve it one level further down.
std::string formFanOut(int fanOut, int depth) {
  PdfWriter w;
  int font = w.add(helvetica);
  int next = w.addStream(
      "/Type /XObject /Subtype /Form /FormType 1 /Matrix [1 0 0 1 0 0] /BBox [0 0 612 792]",
      "0 0 m");
  for (int i = 1; i < depth; ++i) {
    std::string draws;
    for (int k = 0; k < fanOut; ++k)
      draws += "/Fx Do ";
    next = w.addStream("/Type /XObject /Subtype /Form /FormType 1 /Matrix [1 0 0 1 0 0] /BBox [0 0 "
                       "612 792] /Resources << "
                       "/XObject << /Fx " +
                           ref(next) + " >> >>",
                       draws);
  }
  int c1 = w.addStream("", "BT /F1 12 Tf 72 700 Td (Fan) Tj ET /Fx Do");
  int c2 = w.addStream("", showNext);
  std::string res = "<< " + fontRes(font) + " /XObject << /Fx " + ref(next) + " >> >>";
  return pages(w, {ref(c1), ref(c2)}, {res, res});
}

std::string formChainFanOut(int depth, int fanOut) {
  PdfWriter w;
  int font = w.add(helvetica);
  const std::string dict = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
  int next = w.addStream(dict, "0 0 m");
  std::string draws;
  for (int k = 0; k < fanOut; ++k)
    draws += "/Fx Do\n";
  for (int i = 0; i < depth; ++i) {
    std::string d = dict + " /Resources << /XObject << /Fx " + ref(next) + " >> >>";
    // Only the first form built, just above the innermost, holds all the draws; the others draw
    // once. With depth 32 the innermost form lies 33 levels down, and the wide one reaches for it
    // fanOut times.
    next = i ? w.addStream(d, "/Fx Do") : w.addFlateStream(d, draws);
  }
  int c1 = w.addStream("", "BT /F1 12 Tf 72 700 Td (Chain) Tj ET /Fx Do");
  int c2 = w.addStream("", showNext);
  std::string res = "<< " + fontRes(font) + " /XObject << /Fx " + ref(next) + " >> >>";
  return pages(w, {ref(c1), ref(c2)}, {res, res});
}

// Form i draws form i + 1 and the last one draws the first, so following the draws never ends by
// itself. With n = 1 a form draws itself. n must be at least 1, as the page refers to forms[0].
std::string formCycle(int n) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::vector<int> forms;
  // Reserved ahead of time because each form refers to a number later in the ring.
  for (int i = 0; i < n; ++i)
    forms.push_back(w.reserve());
  for (int i = 0; i < n; ++i) {
    // The matrix moves every nested form 14 points down, so the labels C1, C2 and so on land on
    // separate lines and the output shows how far the drawing went.
    w.setStream(forms[i],
                "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Matrix [1 0 0 1 0 -14] "
                "/Resources << " +
                    fontRes(font) + " /XObject << /Fx " + ref(forms[(i + 1) % n]) + " >> >>",
                "BT /F1 12 Tf 72 700 Td (C" + std::to_string(i + 1) + ") Tj ET /Fx Do");
  }
  int c1 = w.addStream("", "/Fx Do");
  int c2 = w.addStream("", showNext);
  std::string res = "<< " + fontRes(font) + " /XObject << /Fx " + ref(forms[0]) + " >> >>";
  return pages(w, {ref(c1), ref(c2)}, {res, res});
}

std::string leftAlignedLines(int n) {
  static const char *words[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta"};
  PdfWriter w;
  int font = w.add(helvetica);
  std::string content = "BT /F1 10 Tf 12 TL 72 780 Td\n";
  // A fixed seed and wrapping unsigned arithmetic give the same words on each run. The upper bits
  // choose 1 to 12 words, and shifted copies of the state choose which ones.
  unsigned seed = 1;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    int nWords = 1 + (seed >> 16) % 12;
    content += "(";
    for (int k = 0; k < nWords; ++k)
      content += std::string(k ? " " : "") + words[(seed >> (k % 8)) % 6];
    content += ") Tj T*\n";
  }
  content += "ET";
  int c = w.addStream("", content);
  return pages(w, {ref(c)}, {"<< " + fontRes(font) + " >>"}, hugeBox);
}

std::string stackedAtOneX(int n) {
  PdfWriter w;
  int font = w.add(helvetica);
  // The leading is a hundredth of a point against a 10-point font, so neighbouring lines overlap
  // almost wholly. 100,000 of them span only about 1,000 points, all starting at x = 72.
  std::string content = "BT /F1 10 Tf 0.01 TL 72 780 Td\n";
  for (int i = 0; i < n; ++i)
    content += "(word) Tj T*\n";
  content += "ET";
  int c = w.addStream("", content);
  return pages(w, {ref(c)}, {"<< " + fontRes(font) + " >>"}, hugeBox);
}

std::string repeatedShows(int perStream, int times) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string content;
  for (int i = 0; i < perStream; ++i)
    content += "(a) Tj\n";
  // BT stands in a stream of its own, so the repeated stream can hold nothing but shows. A page's
  // content streams are read as one, and the text object stays open across all the repeats.
  int first = w.addStream("", "BT /F1 12 Tf 72 700 Td\n");
  int c = w.addStream("", content);
  int c2 = w.addStream("", showNext);
  std::string res = "<< " + fontRes(font) + " >>";
  std::string contents = repeatRefs(c, times);
  contents.insert(1, ref(first) + " ");
  return pages(w, {contents, ref(c2)}, {res, res}, hugeBox);
}

std::string spacedShows(int perStream, int times) {
  PdfWriter w;
  int font = w.add(helvetica);
  // A character spacing of 1 point is half the font size, which sets the letters of each string
  // clearly apart.
  int first = w.addStream("", "BT /F1 2 Tf 1 Tc 72 700 Td\n");
  int c = w.addStream("", "(" + std::string(perStream, 'a') + ") Tj\n");
  int c2 = w.addStream("", showNext);
  std::string res = "<< " + fontRes(font) + " >>";
  std::string contents = repeatRefs(c, times);
  contents.insert(1, ref(first) + " ");
  return pages(w, {contents, ref(c2)}, {res, res}, hugeBox);
}

// Whole units are added until the size reaches bytes, so the stream may be longer by less than one
// unit. The unit must not be empty, or the loop would never end. The prefix is read once, before
// the first repeat.
std::string repeatedStream(const std::string &prefix, const std::string &unit, int bytes,
                           int times) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string content;
  while ((int)content.size() < bytes)
    content += unit;
  int first = w.addStream("", prefix);
  int c = w.addFlateStream("", content);
  int c2 = w.addStream("", showNext);
  std::string res = "<< " + fontRes(font) + " >>";
  std::string contents = repeatRefs(c, times);
  contents.insert(1, ref(first) + " ");
  return pages(w, {contents, ref(c2)}, {res, res});
}

std::string longFilterChain(int n) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string filters = "[", data = "BT /F1 12 Tf 72 600 Td (B) Tj ET";
  // Stored deflate blocks grow the data by a few bytes per filter; a chain
  // too long to be read needs no real data.
  for (int i = 0; i < n; ++i) {
    filters += "/Fl ";
    if (n <= 64) data = zlibStore(data);
  }
  filters += "]";
  // Has no filters, so "A" is available whatever becomes of the long chain on the second stream.
  int a = w.addStream("", "BT /F1 12 Tf 72 700 Td (A) Tj ET");
  int b = w.addStream("/Filter " + filters, data);
  return pages(w, {"[" + ref(a) + " " + ref(b) + "]"}, {"<< " + fontRes(font) + " >>"});
}

// Every name leads to the same font object, in contrast to manyFontObjects, where each has its
// own. The page uses the last name, which a search from the front meets last.
std::string manyFontNames(int n) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string names;
  for (int i = 0; i < n; ++i)
    names += "/F" + std::to_string(i) + " " + ref(font) + " ";
  int c = w.addStream("", "BT /F" + std::to_string(n - 1) + " 12 Tf 72 700 Td (A) Tj ET");
  return pages(w, {ref(c)}, {"<< /Font << " + names + ">> >>"});
}

std::string manyFontObjects(int n) {
  PdfWriter w;
  std::string names;
  for (int i = 0; i < n; ++i)
    names += "/F" + std::to_string(i) + " " + ref(w.add(helvetica)) + " ";
  int c = w.addStream("", "BT /F0 12 Tf 72 700 Td (A) Tj /F" + std::to_string(n - 1) +
                              " 12 Tf (B) Tj ET");
  return pages(w, {ref(c)}, {"<< /Font << " + names + ">> >>"});
}

// The name /Nope is not in the page's resources, so each of the n operators is a failed font
// lookup. The good text comes first and should survive them.
std::string messageFlood(int n) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string content = "BT /F1 12 Tf 72 700 Td (A) Tj ET\n";
  for (int i = 0; i < n; ++i)
    content += "/Nope 12 Tf\n";
  int c = w.addStream("", content);
  return pages(w, {ref(c)}, {"<< " + fontRes(font) + " >>"});
}

// Puts the junk in a stream between two good ones, so "B" shows whether reading recovers
// afterwards. As in repeatedStream, the unit must not be empty.
std::string junkBetween(const std::string &unit, int bytes) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string junk;
  while ((int)junk.size() < bytes)
    junk += unit;
  int a = w.addStream("", "BT /F1 12 Tf 72 700 Td (A) Tj ET");
  int j = w.addFlateStream("", junk);
  int b = w.addStream("", "BT /F1 12 Tf 72 600 Td (B) Tj ET");
  return pages(w, {"[" + ref(a) + " " + ref(j) + " " + ref(b) + "]"},
               {"<< " + fontRes(font) + " >>"});
}

std::string junkBytes(int n) {
  std::string s;
  unsigned seed = 7;
  for (int i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    char c = (char)(seed >> 16);
    // An opening bracket of either kind could start a string that swallows the content after the
    // junk, so brackets become spaces.
    if (c == '(' || c == '<' || c == ')' || c == '>') c = ' ';
    // Every 64th byte is a line end, so a percent sign among the junk can hide at most the rest of
    // one short line.
    s += i % 64 == 63 ? '\n' : c;
  }
  return s;
}

std::string staircase(int n) {
  // Each step goes 0.005 right and 0.003 down. After 100,000 steps the text has moved 500 and 300
  // points, from (72, 750) to about (572, 450), and is still on the page.
  std::string unit = "0.005 -0.003 Td (abcdef) Tj\n";
  // The size is exactly 1,000 units, so each stream holds 1,000 shows and n / 1000 repeats give n
  // in all. An n that is not a multiple of 1,000 is rounded down.
  return repeatedStream("BT /F1 0.1 Tf 72 750 Td", unit, 1000 * (int)unit.size(), n / 1000);
}

std::string blankGaps(int n) {
  // Each line step is 1,000 times the font size, so the gaps are huge beside the letters. Yet
  // 100,000 of them cover only 700 points and stay on the page.
  std::string unit = "0 -0.007 Td (a) Tj\n";
  return repeatedStream("BT /F1 0.000007 Tf 72 750 Td", unit, 1000 * (int)unit.size(), n / 1000);
}

std::string distinctMessages(int names, int times) {
  PdfWriter w;
  int font = w.add(helvetica);
  std::string content;
  // The number at the end makes each name different, while 90 letters of padding make it long.
  // Repeating the stream brings the same names back, so 20,000 names read 1,000 times mean 20
  // million failed lookups but only 20,000 distinct ones.
  for (int i = 0; i < names; ++i)
    content += "/N" + std::string(90, 'x') + std::to_string(i) + " 1 Tf\n";
  int first = w.addStream("", "BT");
  int c = w.addStream("", content);
  std::string contents = repeatRefs(c, times);
  contents.insert(1, ref(first) + " ");
  return pages(w, {contents}, {"<< " + fontRes(font) + " >>"});
}

namespace {

// A page drawing `draws` times (in streams of 1,000 draws) a form that shows
// "A" in the font object `font`.
std::string drawsOfFont(PdfWriter &w, int font, int draws) {
  // The font belongs to the form's resources and not to the page's, so it is looked up through the
  // form at each draw. draws should be a multiple of 1,000, as the division below drops the rest.
  int form = w.addStream("/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " +
                             fontRes(font) + " >>",
                         "BT /F1 12 Tf 72 700 Td (A) Tj ET");
  std::string calls;
  for (int i = 0; i < 1000; ++i)
    calls += "/X Do\n";
  int c = w.addStream("", calls);
  return pages(w, {repeatRefs(c, draws / 1000)}, {"<< /XObject << /X " + ref(form) + " >> >>"});
}

} // namespace

std::string fontMessageDraws(int entries, int draws) {
  PdfWriter w;
  std::string diffs = "[0";
  for (int i = 0; i < entries; ++i)
    diffs += " /a";
  // The string stands where a name or a number belongs. Being last, it is reached only after all
  // the valid entries have been gone through.
  diffs += " (wrong)]";
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << "
                   "/Differences " +
                   diffs + " >> >>");
  return drawsOfFont(w, font, draws);
}

std::string programMessageDraws(int draws) {
  PdfWriter w;
  // RunLength: a length byte 257 - n, then the byte to repeat n times.
  std::string runs;
  // The byte 0x81 is 129, which means 257 - 129 = 128 copies of the zero after it. 139,264 such
  // pairs expand to 17 MiB from under 280 KB. The length 2 has to be given, since the text
  // contains a zero byte.
  for (int i = 0; i < (17 << 20) / 128; ++i)
    runs += std::string("\x81\0", 2);
  // The byte 0x80 marks the end of run-length data.
  runs += "\x80";
  int program = w.addStream("/Filter /RunLengthDecode", runs);
  int desc =
      w.add("<< /Type /FontDescriptor /FontName /Tiny /Flags 4 /FontFile2 " + ref(program) + " >>");
  int font = w.add("<< /Type /Font /Subtype /TrueType /BaseFont /Tiny /FontDescriptor " +
                   ref(desc) + " >>");
  return drawsOfFont(w, font, draws);
}

std::string bigArray(int n) {
  PdfWriter w;
  int font = w.add(helvetica);
  // A single TJ operator gets an array of n + 1 elements: the string, then n zero adjustments that
  // leave the position as it is.
  std::string content = "BT /F1 12 Tf 72 700 Td [(A)";
  for (int i = 0; i < n; ++i)
    content += " 0";
  content += "] TJ ET";
  int c = w.addStream("", content);
  return pages(w, {ref(c)}, {"<< " + fontRes(font) + " >>"});
}

// Each entry holds a function and not a finished document, so listing the cases costs little and a
// large file is built only when its case is run.
std::vector<HostileCase> allCases() {
  return {
      {"fan-out-2x22", [] { return formFanOut(2, 22); }},
      {"fan-out-10x8", [] { return formFanOut(10, 8); }},
      {"form-refusals-1m", [] { return formChainFanOut(32, 1000000); }},
      {"form-cycle-3", [] { return formCycle(3); }},
      {"lines-100k", [] { return leftAlignedLines(100000); }},
      {"stacked-100k", [] { return stackedAtOneX(100000); }},
      {"lines-1m", [] { return leftAlignedLines(1000000); }},
      {"shows-10m", [] { return repeatedShows(100000, 100); }},
      {"content-6mb-x100", [] { return repeatedStream("", "0 0 m 1 1 l S\n", 6 << 20, 100); }},
      {"comments-1mb-x300",
       [] { return repeatedStream("", "%" + std::string(1000, 'x') + "\n", 1 << 20, 300); }},
      {"glyphs-5m",
       [] {
         return repeatedStream("BT /F1 1 Tf", "(" + std::string(1000, 'a') + ") Tj\n", 1 << 20, 5);
       }},
      {"filters-30k", [] { return longFilterChain(30000); }},
      {"font-names-100k", [] { return manyFontNames(100000); }},
      {"font-objects-100k", [] { return manyFontObjects(100000); }},
      {"messages-1m", [] { return messageFlood(1000000); }},
      {"array-1m", [] { return bigArray(1000000); }},
      {"staircase-100k", [] { return staircase(100000); }},
      {"blank-gaps-100k", [] { return blankGaps(100000); }},
      {"distinct-messages-20kx1000", [] { return distinctMessages(20000, 1000); }},
      {"font-message-draws-100k", [] { return fontMessageDraws(100000, 100000); }},
      {"program-message-draws-100k", [] { return programMessageDraws(100000); }},
      {"junk-stream-4mb", [] { return junkBetween(junkBytes(1 << 16), 4 << 20); }},
      {"tounicode-2g-string", [] { return hugeToUnicodeString(1ULL << 31, 3); }},
      {"tounicode-pad-16x512m", [] { return paddedToUnicodeMaps(16, 512ULL << 20); }},
      {"cmap-overlap", [] { return overlappingCMap(); }},
      {"repair-embedded-file", [] { return staleEntryBeforeEmbeddedFile(); }},
      {"node-resources-16", [] { return nodeResourcesInObjectStreams(16, 990000, false); }},
      {"node-resources-direct-16", [] { return nodeResourcesInObjectStreams(16, 990000, true); }},
      {"objstm-alternate-200", [] { return pagesInTwoPaddedStreams(200, 60 << 20); }},
      {"font-ref-negative", [] { return negativeFontRef(); }},
      {"xref-index-x8", [] { return xrefRepeatedIndex(8); }},
      {"xref-size-chain-20", [] { return xrefSizeChain(20); }},
      {"xref-hybrid-stm-x20", [] { return hybridSharedXRefStm(20); }},
      {"objstm-one-offset", [] { return objStmOneOffset(2000, 30 << 20); }},
  };
}

} // namespace hostile
