// Test fixture writer: serialises the objects a test describes into a PDF
// file with a classic cross-reference table, optionally damaged.
#include "PdfWriter.h"

#include <cstdio>

std::string zlibStore(const std::string &data) {
  // 0x78 0x01: deflate, 32K window, no dictionary, check bits making the
  // header a multiple of 31.
  std::string out("\x78\x01", 2);
  size_t pos = 0;
  do {
    size_t n = data.size() - pos;
    if (n > 65535) n = 65535;
    bool last = pos + n == data.size();
    out += (char)(last ? 1 : 0); // BFINAL, BTYPE 00
    out += (char)(n & 0xff);
    out += (char)(n >> 8);
    out += (char)(~n & 0xff);
    out += (char)((~n >> 8) & 0xff);
    out.append(data, pos, n);
    pos += n;
  } while (pos < data.size());
  unsigned long a = adler32(data);
  for (int shift = 24; shift >= 0; shift -= 8)
    out += (char)((a >> shift) & 0xff);
  return out;
}

unsigned long adler32(const std::string &data) {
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
  for (unsigned char c : data) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  out += '>';
  return out;
}

PdfWriter::PdfWriter(const std::string &version) : header("%PDF-" + version) {
  sections.emplace_back();
}

int PdfWriter::reserve() { return nextNum++; }

int PdfWriter::add(const std::string &body) {
  int num = reserve();
  set(num, body);
  return num;
}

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
  std::string body = "<< /Length " + std::to_string(data.size());
  if (!dict.empty()) body += " " + dict;
  body += " >>\nstream\n" + data + "\nendstream";
  set(num, body, gen);
}

int PdfWriter::addFlateStream(const std::string &dict, const std::string &plain) {
  return addStream(dict.empty() ? "/Filter /FlateDecode" : "/Filter /FlateDecode " + dict,
                   zlibStore(plain));
}

void PdfWriter::setRaw(int num, const std::string &text, int gen) {
  Obj &o = sections.back().objs[num];
  o.gen = gen;
  o.isFree = false;
  o.text = text;
  if (num >= nextNum) nextNum = num + 1;
}

void PdfWriter::freeObject(int num, int gen) {
  Obj &o = sections.back().objs[num];
  o.gen = gen;
  o.isFree = true;
  o.text.clear();
  if (num >= nextNum) nextNum = num + 1;
}

void PdfWriter::setTrailerExtra(const std::string &text) { sections.back().trailerExtra = text; }

void PdfWriter::beginUpdate() { sections.emplace_back(); }

std::string PdfWriter::build() {
  std::string out = dmg.garbage;
  const long base = (long)out.size();
  out += header + "\n%\xE2\xE3\xCF\xD3\n";
  offsets.clear();
  xrefOffsets.clear();
  const char *eol = dmg.shortEntries ? "\n" : "\r\n";
  char entry[64];

  for (size_t si = 0; si < sections.size(); ++si) {
    const Section &sec = sections[si];
    for (auto &kv : sec.objs) {
      if (kv.second.isFree) {
        offsets.erase(kv.first);
        continue;
      }
      offsets[kv.first] = (long)out.size();
      out += kv.second.text;
    }

    // Every number listed in this section; the first section lists 0 to the
    // highest number so the table has no holes (unused numbers are free).
    std::vector<int> nums;
    if (si == 0) {
      int maxNum = sec.objs.empty() ? 0 : sec.objs.rbegin()->first;
      for (int n = 0; n <= maxNum; ++n)
        nums.push_back(n);
    } else {
      for (auto &kv : sec.objs)
        nums.push_back(kv.first);
    }

    long tablePos = (long)out.size();
    xrefOffsets.push_back(tablePos);
    if (!dmg.omitXref) {
      out += "xref\n";
      size_t i = 0;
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
          } else if (it == sec.objs.end()) {
            snprintf(entry, sizeof(entry), "%010d %05d f%s", 0, 0, eol);
          } else if (it->second.isFree) {
            snprintf(entry, sizeof(entry), "%010d %05d f%s", 0, it->second.gen, eol);
          } else {
            long off = offsets[n] - base;
            auto d = dmg.entryDelta.find(n);
            if (d != dmg.entryDelta.end()) off += d->second;
            snprintf(entry, sizeof(entry), "%010ld %05d n%s", off, it->second.gen, eol);
          }
          out += entry;
        }
        i = j;
      }
    }

    if (dmg.omitTrailer) continue;
    int size = sizeOverride;
    if (size < 0) size = nextNum;
    out += "trailer\n<< /Size " + std::to_string(size);
    if (root > 0) out += " /Root " + std::to_string(root) + " 0 R";
    if (info > 0) out += " /Info " + std::to_string(info) + " 0 R";
    if (!encrypt.empty()) out += " /Encrypt " + encrypt;
    if (!id.empty()) out += " /ID " + id;
    if (si > 0) out += " /Prev " + std::to_string(xrefOffsets[si - 1] - base);
    if (!sec.trailerExtra.empty()) out += " " + sec.trailerExtra;
    out += " >>\n";
    long sx = tablePos - base;
    if (si + 1 == sections.size()) sx += dmg.startxrefDelta;
    out += "startxref\n" + std::to_string(sx) + "\n%%EOF\n";
  }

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

long PdfWriter::xrefOffset(int section) const {
  if (xrefOffsets.empty()) return -1;
  if (section < 0) return xrefOffsets.back();
  if (section >= (int)xrefOffsets.size()) return -1;
  return xrefOffsets[section];
}

bool PdfWriter::writeTo(const std::string &path) {
  std::string bytes = build();
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

SimpleDoc addDocument(PdfWriter &w, const std::vector<std::string> &contents,
                      const std::string &resources, const std::string &pageExtra,
                      const std::string &catalogExtra) {
  SimpleDoc d;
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
