// Test fixture writer: serialises the objects a test describes into a PDF
// file with classic cross-reference tables, cross-reference streams or
// both, objects in object streams if asked, optionally damaged.
#include "PdfWriter.h"

#include <cstdio>
#include <set>

// Splits the input into stored blocks, then appends the checksum of the uncompressed bytes. 70000
// bytes become a block of 65535 and a final one of 4465.
std::string zlibStore(const std::string &data) {
  // 0x78 0x01: deflate, 32K window, no dictionary, check bits making the
  // header a multiple of 31.
  std::string out("\x78\x01", 2);
  size_t pos = 0;
  // The test comes last so that empty input still gets one block, of length 0 and marked final,
  // which a deflate stream needs in order to end.
  do {
    size_t n = data.size() - pos;
    // A stored block gives its length in 16 bits, so 65535 is the most it can hold.
    if (n > 65535) n = 65535;
    bool last = pos + n == data.size();
    out += (char)(last ? 1 : 0); // BFINAL, BTYPE 00
    out += (char)(n & 0xff);
    out += (char)(n >> 8);
    // The length is repeated as its one's complement, low byte first like the length itself.
    out += (char)(~n & 0xff);
    out += (char)((~n >> 8) & 0xff);
    out.append(data, pos, n);
    pos += n;
  } while (pos < data.size());
  unsigned long a = adler32(data);
  // The checksum goes out high byte first, unlike the block lengths above.
  for (int shift = 24; shift >= 0; shift -= 8)
    out += (char)((a >> shift) & 0xff);
  return out;
}

unsigned long adler32(const std::string &data) {
  // Both sums stay below 65521 and so fit 16 bits each. Empty data gives 1; the single byte 97
  // gives a = 98 and b = 98, hence 0x00620062.
  unsigned long a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

std::string asciiHexEncode(const std::string &data) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // The unsigned type matters: bytes from 0x80 up could otherwise be negative and index outside
  // the digit table.
  for (unsigned char c : data) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  out += '>';
  return out;
}

PdfWriter::PdfWriter(const std::string &version) : header("%PDF-" + version) {
  // There is at least one section from here on, which every use of sections.back() relies on.
  sections.emplace_back();
}

// Only the number is taken; no section learns of it until a set call. If it is never filled, the
// first section lists it as free, provided a higher number is listed there.
int PdfWriter::reserve() { return nextNum++; }

int PdfWriter::add(const std::string &body) {
  int num = reserve();
  set(num, body);
  return num;
}

// Wraps the body in its object header and endobj, so that build() can copy the stored text
// unchanged.
void PdfWriter::set(int num, const std::string &body, int gen) {
  setRaw(num, std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n",
         gen);
}

int PdfWriter::addStream(const std::string &dict, const std::string &data) {
  int num = reserve();
  setStream(num, dict, data);
  return num;
}

void PdfWriter::setStream(int num, const std::string &dict, const std::string &data, int gen) {
  // The length counts the data alone; the line feed placed before "endstream" is not part of it.
  std::string body = "<< /Length " + std::to_string(data.size());
  if (!dict.empty()) body += " " + dict;
  body += " >>\nstream\n" + data + "\nendstream";
  set(num, body, gen);
}

int PdfWriter::addFlateStream(const std::string &dict, const std::string &plain) {
  return addStream(dict.empty() ? "/Filter /FlateDecode" : "/Filter /FlateDecode " + dict,
                   zlibStore(plain));
}

// Replaces whatever the current section held under this number, while earlier sections keep their
// own definition. That is how an update redefines an object.
void PdfWriter::setRaw(int num, const std::string &text, int gen) {
  Obj &o = sections.back().objs[num];
  o.gen = gen;
  o.isFree = false;
  o.text = text;
  o.objStm = 0;
  // Keeps reserve() from handing out a number the caller picked: after object 10 is set, the next
  // one is 11 or higher.
  if (num >= nextNum) nextNum = num + 1;
}

// Only the settings are recorded here. The stream is serialised in build(), so objects can be put
// into it until then.
int PdfWriter::addObjectStream(const std::string &dict, bool plain) {
  int num = reserve();
  ObjStm &stm = sections.back().objStms[num];
  stm.dict = dict;
  stm.plain = plain;
  return num;
}

// The text kept is the bare body, since objects inside an object stream have no "obj" and "endobj"
// around them.
void PdfWriter::setInStream(int num, const std::string &body, int objStm) {
  Obj &o = sections.back().objs[num];
  o.gen = 0;
  o.isFree = false;
  o.text = body;
  o.objStm = objStm;
  // The position in this list becomes the object's index in the stream. The lookup is in the
  // current section and creates an entry there if it has none for that number.
  sections.back().objStms[objStm].nums.push_back(num);
  if (num >= nextNum) nextNum = num + 1;
}

int PdfWriter::addInStream(const std::string &body, int objStm) {
  int num = reserve();
  setInStream(num, body, objStm);
  return num;
}

// The entry stays in the map, marked free, so that the section's table lists it and overrides a
// definition from an earlier section.
void PdfWriter::freeObject(int num, int gen) {
  Obj &o = sections.back().objs[num];
  o.gen = gen;
  o.isFree = true;
  o.text.clear();
  o.objStm = 0;
  if (num >= nextNum) nextNum = num + 1;
}

void PdfWriter::setTrailerExtra(const std::string &text) { sections.back().trailerExtra = text; }

void PdfWriter::beginUpdate() { sections.emplace_back(); }

// Builds the entries shared by classic trailers and cross-reference stream dictionaries. Root,
// info, encrypt and ID are left out when unset.
std::string PdfWriter::trailerEntries(size_t si, long base, int size) const {
  std::string t = "/Size " + std::to_string(size);
  if (root > 0) t += " /Root " + std::to_string(root) + " 0 R";
  if (info > 0) t += " /Info " + std::to_string(info) + " 0 R";
  if (!encrypt.empty()) t += " /Encrypt " + encrypt;
  if (!id.empty()) t += " /ID " + id;
  // Needs the previous section's position in xrefOffsets already, so build() must handle sections
  // in order.
  if (si > 0) t += " /Prev " + std::to_string(xrefOffsets[si - 1] - base);
  return t;
}

std::string PdfWriter::xrefStreamObject(int num, const std::map<int, StreamEntry> &rows,
                                        const std::string &trailer) const {
  // Fields of 1, 4 and 2 bytes (offsets past 4 GiB: 1, 5 and 2), each row
  // tagged with PNG predictor 2 (Up).
  int w[3] = {1, 4, 2};
  // One offset of 2^32 or more widens the second field for all rows, as the W array applies to the
  // whole stream.
  for (auto &kv : rows)
    if (kv.second.f2 >> 32) w[1] = 5;
  const int rowBytes = w[0] + w[1] + w[2];
  // The row above the first counts as all zeros, so the first row's differences equal its own
  // bytes.
  std::string data, index, prev(rowBytes, '\0');
  // Starting last at -2 makes even object 0 open a new run, since -2 + 1 is not 0.
  int runStart = -1, last = -2;
  for (auto &kv : rows) {
    // A gap in the numbers closes the current run and starts another: rows 0, 1, 2 and 5 give the
    // index "0 3 5 1".
    if (kv.first != last + 1) {
      if (runStart >= 0)
        index += std::to_string(runStart) + " " + std::to_string(last - runStart + 1) + " ";
      runStart = kv.first;
    }
    last = kv.first;
    // Each field is written high byte first: type 1, offset 300, generation 0 becomes 01 00 00 01
    // 2C 00 00.
    long long fields[3] = {kv.second.type, kv.second.f2, kv.second.f3};
    std::string row;
    for (int f = 0; f < 3; ++f)
      for (int b = w[f] - 1; b >= 0; --b)
        row += (char)((fields[f] >> (8 * b)) & 0xff);
    data += '\x02';
    // Differences wrap modulo 256: a byte 0x05 below 0x10 is stored as 0xF5.
    for (int i = 0; i < rowBytes; ++i)
      data += (char)(row[i] - prev[i]);
    prev = row;
  }
  // Closes the last run, which no later gap has ended. With no rows at all the index stays empty.
  if (runStart >= 0) index += std::to_string(runStart) + " " + std::to_string(last - runStart + 1);
  std::string filter = "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns " +
                       std::to_string(rowBytes) + " >>";
  // The encoder receives the default filter text and may overwrite it, so this call must come
  // before the dictionary is put together.
  std::string enc = dmg.xrefEncoder ? dmg.xrefEncoder(data, &filter) : zlibStore(data);
  // A replacement W or Index changes only the dictionary text; the rows keep their real widths and
  // order.
  std::string wText = dmg.xrefW.empty() ? "[1 " + std::to_string(w[1]) + " 2]" : dmg.xrefW;
  std::string indexText = dmg.xrefIndex.empty() ? "[" + index + "]" : dmg.xrefIndex;
  return std::to_string(num) + " 0 obj\n<< /Type /XRef " + trailer + " /W " + wText + " /Index " +
         indexText + " " + filter + " /Length " + std::to_string(enc.size()) + " >>\nstream\n" +
         enc + "\nendstream\nendobj\n";
}

// Writes the sections in order, each as plain objects, then object streams, then its table.
// Positions are noted as the text grows, so a table can only name what is already written or is
// about to start.
std::string PdfWriter::build() {
  std::string out = dmg.garbage;
  // Recorded positions include the garbage; values written into the file have base subtracted.
  // With 10 bytes of garbage, an object at position 25 is listed as 15.
  const long base = (long)out.size();
  out += header + "\n%\xE2\xE3\xCF\xD3\n";
  gapAt = out.size();
  // Offsets of what follows count the gap that the text leaves out. The
  // first object starts a line, as it would after padding of a real writer.
  auto here = [&] { return (long)out.size() + (long)gap; };
  if (gap) out += "\n";
  // Positions from an earlier build() would otherwise survive and mix with the new ones.
  offsets.clear();
  xrefOffsets.clear();
  // Ten digits, a space, five digits, a space, a letter and a two-byte line end make the standard
  // 20-byte entry.
  const char *eol = dmg.shortEntries ? "\n" : "\r\n";
  char entry[64];
  // Cross-reference streams take the numbers after every object's.
  bool anyStream = false;
  for (const Section &sec : sections)
    anyStream = anyStream || sec.form != XRefForm::table;
  // nextNum itself is not advanced, so repeated builds give the cross-reference streams the same
  // numbers.
  const int firstXRefNum = nextNum;
  int size = sizeOverride;
  // One number is set aside per section, whatever its form. With nextNum at 6 and two sections,
  // the streams may use 6 and 7, and the size is 8.
  if (size < 0) size = anyStream ? nextNum + (int)sections.size() : nextNum;

  for (size_t si = 0; si < sections.size(); ++si) {
    const Section &sec = sections[si];
    const int xrefNum = firstXRefNum + (int)si;
    std::map<int, StreamEntry> inStream; // objects stored in object streams
    for (auto &kv : sec.objs) {
      if (kv.second.isFree) {
        // offsets carries over from section to section, so a freed object must be dropped for
        // objectOffset() to report -1.
        offsets.erase(kv.first);
        continue;
      }
      // Its text is written with its object stream below.
      if (kv.second.objStm) continue;
      offsets[kv.first] = here();
      out += kv.second.text;
    }
    for (auto &kv : sec.objStms) {
      // The head holds pairs of object number and offset, counted from the first body. Objects 4
      // "<<>>" and 5 "[1]" give the head "4 0 5 5 ", so First is 8.
      std::string head, bodies;
      int index = 0;
      for (int n : kv.second.nums) {
        head += std::to_string(n) + " " + std::to_string(bodies.size()) + " ";
        bodies += sec.objs.at(n).text + "\n";
        inStream[n] = {2, kv.first, index++};
        // An object inside a stream has no file position of its own, so one left from an earlier
        // section must go.
        offsets.erase(n);
      }
      std::string data = head + bodies;
      std::string dict = "/Type /ObjStm /N " +
                         std::to_string((long long)kv.second.nums.size() + dmg.objStmNDelta) +
                         " /First " + std::to_string((long)head.size() + dmg.objStmFirstDelta);
      if (!kv.second.dict.empty()) dict += " " + kv.second.dict;
      if (!dmg.objStmExtra.empty()) dict += " " + dmg.objStmExtra;
      if (!kv.second.plain) {
        data = kv.second.deflate ? kv.second.deflate(data) : zlibStore(data);
        dict += " /Filter /FlateDecode";
      }
      offsets[kv.first] = here();
      out += std::to_string(kv.first) + " 0 obj\n<< /Length " + std::to_string(data.size()) + " " +
             dict + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    }
    // Applied after the real entries so that the test's values win, and in every section.
    for (auto &kv : dmg.entryInStream)
      inStream[kv.first] = {2, kv.second.first, kv.second.second};

    // Every number listed in this section; the first section lists 0 to the
    // highest number so the table has no holes (unused numbers are free).
    std::set<int> listed;
    for (auto &kv : sec.objs)
      listed.insert(kv.first);
    for (auto &kv : sec.objStms)
      listed.insert(kv.first);
    // A classic table has no object of its own, so its reserved number stays unlisted.
    if (sec.form != XRefForm::table) listed.insert(xrefNum);
    std::vector<int> nums;
    if (si == 0) {
      int maxNum = listed.empty() ? 0 : *listed.rbegin();
      for (int n = 0; n <= maxNum; ++n)
        nums.push_back(n);
    } else {
      // An update lists only what it changes; other numbers are found through /Prev.
      nums.assign(listed.begin(), listed.end());
    }
    auto tableOffset = [&](int n) {
      long off = offsets[n] - base;
      auto d = dmg.entryDelta.find(n);
      if (d != dmg.entryDelta.end()) off += d->second;
      return off;
    };

    if (sec.form == XRefForm::stream) {
      std::map<int, StreamEntry> rows;
      long tablePos = here();
      // The order of the cases matters: an object-stream entry comes first, so that one forced by
      // the test overrides whatever the number would otherwise get.
      for (int n : nums) {
        auto it = sec.objs.find(n);
        if (inStream.count(n))
          rows[n] = inStream[n];
        else if (n == xrefNum)
          rows[n] = {1, tablePos - base, 0};
        else if (n == 0)
          rows[n] = {0, 0, 65535};
        else if (sec.objStms.count(n))
          rows[n] = {1, tableOffset(n), 0};
        else if (it == sec.objs.end() || it->second.isFree)
          rows[n] = {0, 0, it == sec.objs.end() ? 0 : it->second.gen};
        else
          rows[n] = {1, tableOffset(n), it->second.gen};
      }
      // The stream is both table and object, so its position goes into both records.
      xrefOffsets.push_back(tablePos);
      offsets[xrefNum] = tablePos;
      std::string trailer = trailerEntries(si, base, size);
      if (!sec.trailerExtra.empty()) trailer += " " + sec.trailerExtra;
      out += xrefStreamObject(xrefNum, rows, trailer);
      long sx = tablePos - base;
      // Only the last section's value is shifted; earlier ones stay correct.
      if (si + 1 == sections.size()) sx += dmg.startxrefDelta;
      out += "startxref\n" + std::to_string(sx) + "\n%%EOF\n";
      continue;
    }

    // A hybrid section's stream lists the objects kept in object streams,
    // which its table marks free, as hybrid writers do.
    long stmPos = -1;
    if (sec.form == XRefForm::hybrid) {
      stmPos = here();
      // Must be set before the table is written, because the table lists this stream through
      // tableOffset().
      offsets[xrefNum] = stmPos;
      out += xrefStreamObject(xrefNum, inStream, "/Size " + std::to_string(size));
    }

    long tablePos = here();
    // Recorded even if the table is left out; the position is then that of the trailer.
    xrefOffsets.push_back(tablePos);
    if (!dmg.omitXref) {
      out += "xref\n";
      size_t i = 0;
      // Each pass writes one subsection of consecutive numbers: 0, 3, 4 gives "0 1" with one
      // entry, then "3 2" with two.
      while (i < nums.size()) {
        size_t j = i + 1;
        while (j < nums.size() && nums[j] == nums[j - 1] + 1)
          ++j;
        out += std::to_string(nums[i]) + " " + std::to_string(j - i) + "\n";
        for (size_t k = i; k < j; ++k) {
          int n = nums[k];
          auto it = sec.objs.find(n);
          if (n == 0) {
            snprintf(entry, sizeof(entry), "%010d %05d f%s", 0, 65535, eol);
          } else if (n == xrefNum || sec.objStms.count(n)) {
            snprintf(entry, sizeof(entry), "%010ld %05d n%s", tableOffset(n), 0, eol);
          } else if (it == sec.objs.end() || it->second.objStm) {
            snprintf(entry, sizeof(entry), "%010d %05d f%s", 0, 0, eol);
          } else if (it->second.isFree) {
            snprintf(entry, sizeof(entry), "%010d %05d f%s", 0, it->second.gen, eol);
          } else {
            snprintf(entry, sizeof(entry), "%010ld %05d n%s", tableOffset(n), it->second.gen, eol);
          }
          out += entry;
        }
        i = j;
      }
    }

    // Reached only by table and hybrid sections; a stream section has already moved on to the next
    // one.
    if (dmg.omitTrailer) continue;
    out += "trailer\n<< " + trailerEntries(si, base, size);
    if (stmPos >= 0) out += " /XRefStm " + std::to_string(stmPos - base);
    if (!sec.trailerExtra.empty()) out += " " + sec.trailerExtra;
    out += " >>\n";
    long sx = tablePos - base;
    if (si + 1 == sections.size()) sx += dmg.startxrefDelta;
    out += "startxref\n" + std::to_string(sx) + "\n%%EOF\n";
  }

  // Comparing first keeps the unsigned subtraction below from wrapping when more is cut than
  // exists.
  if (dmg.truncateTail >= out.size())
    out.clear();
  else
    out.resize(out.size() - dmg.truncateTail);
  return out;
}

long PdfWriter::objectOffset(int num) const {
  auto it = offsets.find(num);
  return it == offsets.end() ? -1 : it->second;
}

// Before the first build() there is nothing recorded, and the answer is -1 for any section.
long PdfWriter::xrefOffset(int section) const {
  if (xrefOffsets.empty()) return -1;
  if (section < 0) return xrefOffsets.back();
  if (section >= (int)xrefOffsets.size()) return -1;
  return xrefOffsets[section];
}

bool PdfWriter::writeTo(const std::string &path) {
  // Has to come before gapAt is read, because build() sets it.
  std::string bytes = build();
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  // Without a gap the first write takes everything and the second writes zero bytes, which still
  // counts as success.
  size_t at = gap ? gapAt : bytes.size();
  bool ok = fwrite(bytes.data(), 1, at, f) == at;
  // Seeking past the end and writing there leaves a hole.
  if (ok && gap) ok = fseeko(f, (off_t)gap, SEEK_CUR) == 0;
  ok = ok && fwrite(bytes.data() + at, 1, bytes.size() - at, f) == bytes.size() - at;
  // fclose() stands first so that the file is closed even after a failed write, and an error while
  // flushing is reported too.
  return fclose(f) == 0 && ok;
}

SimpleDoc addDocument(PdfWriter &w, const std::vector<std::string> &contents,
                      const std::string &resources, const std::string &pageExtra,
                      const std::string &catalogExtra) {
  SimpleDoc d;
  // Catalog and page tree are numbered before they are written, because each page names its parent
  // and the parent's list of kids is complete only after the loop.
  d.catalog = w.reserve();
  d.pages = w.reserve();
  std::string kids;
  for (const std::string &c : contents) {
    int page = w.reserve();
    int content = w.addStream("", c);
    std::string body = "<< /Type /Page /Parent " + std::to_string(d.pages) + " 0 R /Resources " +
                       resources + " /Contents " + std::to_string(content) + " 0 R";
    if (!pageExtra.empty()) body += " " + pageExtra;
    w.set(page, body + " >>");
    d.pageObjs.push_back(page);
    d.contentObjs.push_back(content);
    if (!kids.empty()) kids += " ";
    kids += std::to_string(page) + " 0 R";
  }
  // The media box sits on the page tree node, from which pages inherit it unless pageExtra gives
  // their own.
  w.set(d.pages, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) +
                     " /MediaBox [0 0 612 792] >>");
  std::string cat = "<< /Type /Catalog /Pages " + std::to_string(d.pages) + " 0 R";
  if (!catalogExtra.empty()) cat += " " + catalogExtra;
  w.set(d.catalog, cat + " >>");
  w.setRoot(d.catalog);
  return d;
}

SimpleDoc addSimpleDocument(PdfWriter &w, const std::vector<std::string> &contents,
                            const std::string &pageExtra, const std::string &catalogExtra) {
  // The font comes first because the resources text needs its number. In a fresh writer it is
  // object 1, the catalog 2, the page tree 3, and the first page 4 with its content 5.
  int font = w.add("<< /Type /Font /Subtype /Type1 /Name /F1 /BaseFont /Helvetica >>");
  SimpleDoc d = addDocument(w, contents, "<< /Font << /F1 " + std::to_string(font) + " 0 R >> >>",
                            pageExtra, catalogExtra);
  d.font = font;
  return d;
}

std::string simplePdf(const std::vector<std::string> &contents) {
  PdfWriter w;
  addSimpleDocument(w, contents);
  return w.build();
}
