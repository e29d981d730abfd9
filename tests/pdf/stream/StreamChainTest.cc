// Filter chains end to end: stream objects of a real PDF file, opened as a
// document and fetched through the cross-reference table, decode through
// their Filter arrays and DecodeParms as written.
#include <gtest/gtest.h>

#include "DocTestUtil.h"
#include "FilterTestUtil.h"
#include "document/PDFDoc.h"
#include "PdfWriter.h"
#include "document/XRef.h"

namespace {

// Runs the data through the encoder and collects its text. The encoder reads from a stream over
// mem, so mem and base have to live until the encoder is gone; base is freed separately.
std::string a85(const std::string &data) {
  MemStream mem(data);
  Stream *base = mem.stream();
  ASCII85Encoder *enc = new ASCII85Encoder(base); // asks its input on deletion
  std::string out = readAll(enc);
  delete enc;
  delete base;
  return out;
}

std::string runLength(const std::string &data) {
  MemStream mem(data);
  Stream *base = mem.stream();
  RunLengthEncoder *enc = new RunLengthEncoder(base);
  // 0x80 is the end-of-data length byte of the run-length format, added here behind the encoder's
  // output.
  std::string out = readAll(enc) + '\x80';
  delete enc;
  delete base;
  return out;
}

// Real compressed data where zlib is at hand, stored blocks otherwise.
std::string deflate(const std::string &data) {
#ifdef QUARLOW_HAVE_ZLIB
  return zcompress(data, 9);
#else
  return zlibStore(data);
#endif
}

// An object that is not a stream records a failure and gives an empty string. The failure matters
// because some callers expect an empty result and would otherwise pass.
std::string fetchStream(PDFDoc *doc, int num) {
  Object obj;
  doc->getXRef()->fetch(num, 0, &obj);
  std::string out;
  EXPECT_TRUE(obj.isStream()) << "object " << num;
  if (obj.isStream()) {
    obj.streamReset();
    int c;
    while ((c = obj.streamGetChar()) != EOF)
      out += (char)c;
  }
  obj.free();
  return out;
}

TEST(StreamChain, FilterArraysThroughADocument) {
  std::string text = sampleText(30000);
  // Two predictor rows, each a tag byte and four data bytes. Tag 2 adds the byte above: 01 02 03
  // 04 over an implied row of zeros stays as it is, then 01 01 01 01 below it gives 02 03 04 05.
  std::string rows("\x02\x01\x02\x03\x04\x02\x01\x01\x01\x01", 10);
  std::string rowsDecoded("\x01\x02\x03\x04\x02\x03\x04\x05", 8);
  LzwOpts early0;
  early0.early = 0;

  PdfWriter w;
  SimpleDoc sd = addSimpleDocument(w, {"BT ET"});
  (void)sd;
  struct Case {
    const char *name;
    int num;
    std::string expect;
  };
  // The first filter named is undone first, so its encoding is the outermost call. Each addStream
  // puts an object into w while this list is built, which has to happen before w.build(). In the
  // LZW predictor case tag 1 adds the byte to the left (05, 05+05=0a) and tag 2 the byte above
  // (01+05=06, 01+0a=0b).
  std::vector<Case> cases = {
      {"ASCII85 then LZW", w.addStream("/Filter [/ASCII85Decode /LZWDecode]", a85(lzwEncode(text))),
       text},
      {"ASCIIHex then Flate",
       w.addStream("/Filter [/ASCIIHexDecode /FlateDecode]", asciiHexEncode(deflate(text))), text},
      {"abbreviations",
       w.addStream("/Filter [/AHx /A85 /RL]", asciiHexEncode(a85(runLength(text)))), text},
      {"LZW EarlyChange 0",
       w.addStream("/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>", lzwEncode(text, early0)),
       text},
      {"Flate predictor",
       w.addStream("/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >>",
                   zlibStore(rows)),
       rowsDecoded},
      {"parameters by position",
       w.addStream("/Filter [/A85 /Fl] /DecodeParms [null << /Predictor 12 /Columns 4 >>]",
                   a85(zlibStore(rows))),
       rowsDecoded},
      // One dictionary for an array of filters: every filter keeps its defaults.
      {"single dictionary for an array",
       w.addStream("/Filter [/Fl] /DecodeParms << /Predictor 12 /Columns 4 >>", zlibStore(rows)),
       rows},
      {"LZW predictor",
       w.addStream("/Filter /LZW /DecodeParms << /Predictor 15 /Columns 2 >>",
                   lzwEncode(std::string("\x01\x05\x05\x02\x01\x01", 6))),
       std::string("\x05\x0a\x06\x0b", 4)},
  };
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  // Comparing inside EXPECT_TRUE makes a mismatch print the case name instead of both long
  // strings.
  for (const Case &c : cases)
    EXPECT_TRUE(fetchStream(doc.get(), c.num) == c.expect) << c.name;
  EXPECT_EQ(errs.text(), "");
}

TEST(StreamChain, BadFilterEntries) {
  PdfWriter w;
  addSimpleDocument(w, {"BT ET"});
  int unknown = w.addStream("/Filter /JBIG2Decode", "data");
  // The hex data alone would decode to "hi"; the integer in the array makes the whole stream come
  // out empty.
  int badName = w.addStream("/Filter [/AHx 7]", "6869>");
  int badAttr = w.addStream("/Filter 7", "raw");
  // Of the 100 bytes kept, 7 are headers (2 of zlib, 5 of the stored block), which leaves 93 bytes
  // of text.
  int truncated = w.addStream("/Filter /FlateDecode", zlibStore(sampleText(500)).substr(0, 100));
  ErrorCapture errs;
  TestDoc doc(w.build());
  ASSERT_TRUE(doc->isOk()) << errs.text();
  EXPECT_EQ(fetchStream(doc.get(), unknown), "");
  EXPECT_EQ(errs.count("Unknown filter 'JBIG2Decode'"), 1) << errs.text();
  EXPECT_EQ(fetchStream(doc.get(), badName), "");
  EXPECT_EQ(errs.count("Bad filter name"), 1) << errs.text();
  EXPECT_EQ(fetchStream(doc.get(), badAttr), "raw");
  EXPECT_EQ(errs.count("Bad 'Filter' attribute in stream"), 1) << errs.text();
  // A stored block cut short ends quietly with the bytes that were there.
  EXPECT_EQ(fetchStream(doc.get(), truncated), sampleText(500).substr(0, 100 - 7));
}

} // namespace
