// Page content streams behind chains of filters, converted by the real
// program: ASCII85 then LZW, ASCIIHex then Flate, abbreviated names, three
// filters in a row, EarlyChange 0 and a PNG predictor on a content stream.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>
#include "FilterTestUtil.h"
#include "PdfWriter.h"
#include "TestUtil.h"

namespace {

// Takes ownership of both streams: enc is read to its end, then both are deleted. Callers pass
// freshly made objects and must not touch them afterwards.
std::string encodeWith(Stream *enc, Stream *base) {
  std::string out = readAll(enc);
  delete enc; // encoders ask their input on deletion, so it goes last
  delete base;
  return out;
}

std::string a85(const std::string &data) {
  // mem is a local of this function, so it is still there while encodeWith reads and deletes base.
  MemStream mem(data);
  Stream *base = mem.stream();
  return encodeWith(new ASCII85Encoder(base), base);
}

std::string runLength(const std::string &data) {
  MemStream mem(data);
  Stream *base = mem.stream();
  // Byte 128 is the end-of-data mark of RunLengthDecode; it is appended by hand after the
  // encoder's output.
  return encodeWith(new RunLengthEncoder(base), base) + '\x80';
}

std::string deflate(const std::string &data) {
#ifdef QUARLOW_HAVE_ZLIB
  return zcompress(data, 9);
#else
  return zlibStore(data);
#endif
}

// PNG Sub on rows of `columns` bytes, each row with its tag byte.
std::string pngSub(const std::string &data, int columns) {
  // data must hold whole rows, since the inner loop reads `columns` bytes from each row start.
  // With 8 columns, "BT " begins a row as 1, 66, 18, 204: 84 - 66 is 18, and 32 - 84 wraps to 204.
  std::string out;
  for (size_t r = 0; r < data.size(); r += columns) {
    out += '\x01';
    for (int i = 0; i < columns; ++i) {
      // The difference is taken against the plain byte to the left, not the one already encoded,
      // and starts from 0 in each row.
      unsigned char left = i ? (unsigned char)data[r + i - 1] : 0;
      out += (char)((unsigned char)data[r + i] - left);
    }
  }
  return out;
}

TEST(FilterChain, ContentStreamsConvert) {
  struct Page {
    // Filters are named in decoding order, so encode applies them in reverse: for [/AHx /LZW /Fl]
    // it deflates first and writes the hex digits last.
    std::string dict;                                            // filter entries
    std::function<std::string(const std::string &plain)> encode; // -> stream data
  };
  // Must agree with the /EarlyChange 0 entry below. The lambda holds it by reference and runs in
  // the page loop, so it has to outlive that loop.
  LzwOpts early0;
  early0.early = 0;
  std::vector<Page> pages = {
      {"/Filter [/ASCII85Decode /LZWDecode]",
       [](const std::string &p) { return a85(lzwEncode(p)); }},
      {"/Filter [/ASCIIHexDecode /FlateDecode]",
       [](const std::string &p) { return asciiHexEncode(deflate(p)); }},
      {"/Filter [/A85 /RL]", [](const std::string &p) { return a85(runLength(p)); }},
      {"/Filter [/AHx /LZW /Fl]",
       [](const std::string &p) { return asciiHexEncode(lzwEncode(deflate(p))); }},
      {"/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>",
       [&](const std::string &p) { return lzwEncode(p, early0); }},
      {"/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 8 >>",
       [](const std::string &p) { return deflate(pngSub(p, 8)); }},
  };

  PdfWriter w;
  int catalog = w.reserve();
  int pagesObj = w.reserve();
  int font = w.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids, expect;
  for (size_t i = 0; i < pages.size(); ++i) {
    std::string word = "Chain" + std::to_string(i + 1);
    std::string content = "BT /F1 12 Tf 72 700 Td (" + word + " decoded) Tj ET";
    // Every content here has 45 characters, so (45 + 7) / 8 * 8 pads it to 48, six rows of 8.
    // Spaces after ET draw nothing.
    content.resize((content.size() + 7) / 8 * 8, ' '); // whole predictor rows
    int c = w.addStream(pages[i].dict, pages[i].encode(content));
    int page = w.add("<< /Type /Page /Parent " + std::to_string(pagesObj) +
                     " 0 R /Resources << /Font << /F1 " + std::to_string(font) +
                     " 0 R >> >> /Contents " + std::to_string(c) + " 0 R >>");
    kids += std::to_string(page) + " 0 R ";
    expect += word + " decoded\n\n\f\n\n";
  }
  w.set(pagesObj, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) +
                      " /MediaBox [0 0 612 792] >>");
  w.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pagesObj) + " 0 R >>");
  w.setRoot(catalog);

  TempDir dir;
  std::string pdf = dir.write("chains.pdf", w.build());
  RunResult r = runQuarlow({pdf, dir.file("chains.txt")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readWholeFile(dir.file("chains.txt")), expect);
}

} // namespace
