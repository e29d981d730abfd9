// The compiled font tables against the data files they are generated from
// (tools/data/), so a hand edit or a stale generation shows up.
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "font/FontEncoding.h"
#include "font/FontFile.h"
#include "font/GfxFont.h"

namespace {

// Rows are tab-separated; blank lines and lines starting with # are skipped. A file that can't be
// opened gives no rows instead of an error, so the callers rely on their own counts (5 tables, 14
// fonts, 391 strings) to notice. An empty last field is dropped, because getline finds nothing
// after the final tab.
std::vector<std::vector<std::string>> readRows(const std::string &name) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(std::string(QUARLOW_SOURCE_DIR) + "/tools/data/" + name);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream ss(line);
    std::string f;
    while (std::getline(ss, f, '\t'))
      fields.push_back(f);
    rows.push_back(fields);
  }
  return rows;
}

struct NameTable {
  const char **names;
  int size;
};

const std::map<std::string, NameTable> encodingTables = {
    {"standard", {standardEncodingNames, 335}},         {"symbol", {symbolEncodingNames, 257}},
    {"zapfDingbats", {zapfDingbatsEncodingNames, 270}}, {"macRoman", {macRomanEncodingNames, 256}},
    {"winAnsi", {winAnsiEncodingNames, 256}},
};

} // namespace

TEST(FontTables, EncodingsMatchTheirDataFile) {
  std::map<std::string, std::map<int, std::string>> data;
  for (auto &r : readRows("encodings.txt")) {
    ASSERT_EQ(r.size(), 3u);
    data[r[0]][std::stoi(r[1])] = r[2];
  }
  // Checked before the loop because data[t.first] inserts an empty map for a name it doesn't know,
  // and the loop below needs rows for each table.
  ASSERT_EQ(data.size(), 5u);
  for (auto &t : encodingTables) {
    auto &d = data[t.first];
    for (int i = 0; i < t.second.size; ++i) {
      const char *n = t.second.names[i];
      // Both directions count: a slot with a row must hold that name, and a slot without one must
      // be null.
      if (d.count(i))
        EXPECT_STREQ(n, d[i].c_str()) << t.first << " " << i;
      else
        EXPECT_EQ(n, nullptr) << t.first << " " << i;
    }
    // The loop stops at the table's size, so a data row for a higher slot would go unseen without
    // this check on the largest index.
    EXPECT_LT(d.rbegin()->first, t.second.size) << t.first;
  }
}

TEST(FontTables, WidthsMatchTheirDataFile) {
  std::map<std::string, std::map<std::string, int>> data;
  for (auto &r : readRows("widths.txt")) {
    ASSERT_EQ(r.size(), 3u);
    data[r[0]][r[1]] = std::stoi(r[2]);
  }
  ASSERT_EQ(data.size(), 14u);
  for (auto &bf : builtinFonts) {
    FontEncoding *enc = bf.encoding;
    auto &d = data[bf.name];
    int named = 0;
    for (int i = 0; i < enc->getSize(); ++i) {
      const char *n = enc->getCharName(i);
      if (!n) {
        EXPECT_EQ(bf.widths[i], 0) << bf.name << " " << i;
        continue;
      }
      ASSERT_TRUE(d.count(n)) << bf.name << " " << n;
      EXPECT_EQ(bf.widths[i], d[n]) << bf.name << " " << n;
      ++named;
    }
    // The loop shows that the table's names are in the data; this count catches the reverse, a
    // glyph in the data that has no slot in the font's encoding.
    EXPECT_EQ(named, (int)d.size()) << bf.name;
  }
}

TEST(FontTables, CompactFontTablesMatchTheirDataFile) {
  std::vector<std::string> strings;
  std::map<std::string, std::vector<int>> charsets;
  std::map<int, int> expert;
  for (auto &r : readRows("cff.txt")) {
    if (r[0] == "STRING") {
      // String rows must be in index order from 0, since push_back position becomes the SID used
      // further down.
      ASSERT_EQ(std::stoi(r[1]), (int)strings.size());
      strings.push_back(r[2]);
    } else if (r[0] == "CHARSET") {
      charsets[r[1]].push_back(std::stoi(r[3]));
    } else if (r[0] == "EXPERT") {
      expert[std::stoi(r[1])] = std::stoi(r[2]);
    }
  }
  ASSERT_EQ(strings.size(), 391u);
  for (int i = 0; i < 391; ++i)
    EXPECT_EQ(type1CStdStrings[i], strings[i]) << i;
  const struct {
    const char *name;
    const Gushort *sids;
    size_t n;
  } sets[] = {{"ISOAdobe", type1CISOAdobeCharset, 229},
              {"Expert", type1CExpertCharset, 166},
              {"ExpertSubset", type1CExpertSubsetCharset, 87}};
  for (auto &s : sets) {
    ASSERT_EQ(charsets[s.name].size(), s.n) << s.name;
    for (size_t i = 0; i < s.n; ++i)
      EXPECT_EQ(s.sids[i], charsets[s.name][i]) << s.name << " " << i;
  }
  // SID 0 means no glyph, so a code listed with 0 and a code not listed at all both expect a null
  // name.
  for (int c = 0; c < 256; ++c) {
    int sid = expert.count(c) ? expert[c] : 0;
    if (sid)
      EXPECT_STREQ(type1ExpertEncodingNames[c], strings[sid].c_str()) << c;
    else
      EXPECT_EQ(type1ExpertEncodingNames[c], nullptr) << c;
  }
  EXPECT_EQ(type1ExpertEncoding.getCharCode("exclamsmall"), 33);
  EXPECT_EQ(type1StdEncoding.getSize(), 256);
}
