// CMaps of CID-keyed fonts: the Encoding of a Type 0 font splits a string
// into codes of one to four bytes by its codespace ranges and maps each code
// to a CID. A CMap is predefined (compiled in from the published resources,
// read only when a font names it) or an embedded stream; either may build on
// another through usecmap. Also the CID -> Unicode tables of the Adobe
// character collections.
#ifndef CMAP_H
#define CMAP_H

#include <vector>
#include "support/gtypes.h"
#include "support/GString.h"
#include "syntax/Object.h"

// Codes lo .. lo + span map to CIDs cid .. cid + span.
struct CMapRange {
  Guint lo;
  Gushort span;
  Gushort cid;
};

// A code of nBytes bytes is in the range when each byte is within its bounds.
struct CMapCodespace {
  Guchar nBytes;
  Guchar lo[4];
  Guchar hi[4];
};

// Tables of the n-byte codes are [x[n - 1], x[n]) of the shared arrays.
struct PredefinedCMap {
  const char *name;
  const char *collection; // "Adobe-Japan1"
  const char *useCMap;    // null if none
  int wMode;
  int codespaces, nCodespaces;
  int ranges[5];  // in predefinedCMapRanges
  int singles[5]; // in predefinedCMapSingleCodes/-CIDs
  int notdefs[5]; // in predefinedCMapNotdefRanges
};

const int numPredefinedCMaps = 189;
extern const PredefinedCMap predefinedCMaps[numPredefinedCMaps];
extern const CMapCodespace predefinedCMapCodespaces[];
extern const CMapRange predefinedCMapRanges[];
extern const Guint predefinedCMapSingleCodes[];
extern const Gushort predefinedCMapSingleCIDs[];
extern const CMapRange predefinedCMapNotdefRanges[];

// CIDs cid .. cid + span are the characters u .. u + span.
struct CIDUnicodeRange {
  Gushort cid;
  Gushort span;
  Guint u;
};

// A CID that is several characters: cidUnicodeSeqPool[offset .. offset + len).
struct CIDUnicodeSeq {
  Gushort cid;
  Gushort len;
  int offset;
};

struct CIDUnicodeCollection {
  const char *collection; // "Adobe-Japan1"
  int ranges, nRanges;    // in cidUnicodeRanges, sorted by CID
  int seqs, nSeqs;        // in cidUnicodeSeqs, sorted by CID
};

const int numCIDUnicodeCollections = 5;
extern const CIDUnicodeCollection cidUnicodeCollections[numCIDUnicodeCollections];
extern const CIDUnicodeRange cidUnicodeRanges[];
extern const CIDUnicodeSeq cidUnicodeSeqs[];
extern const Guint cidUnicodeSeqPool[];

// The CID -> Unicode table of a collection ("Adobe-GB1"), or null.
const CIDUnicodeCollection *findCIDUnicodeCollection(const char *collection);
// The characters of cid (at most maxLen stored), their count; 0 if none.
int cidToUnicode(const CIDUnicodeCollection *coll, int cid, Guint *u, int maxLen);

class CMap {
public:
  // Codespace ranges one CMap keeps (its own and those it builds on).
  static constexpr int maxCodespaceRanges = 64;
  // Code/CID entries read from one CMap stream.
  static constexpr int maxEntries = 100000;
  // CMaps a chain of usecmap may hold (the first included).
  static constexpr int maxUseCMapDepth = 8;
  // Highest CID (CIDs are 16-bit).
  static constexpr int maxCID = 65535;
  // Two-byte codes whose CIDs a CMap keeps, by the code's low bits: the
  // lookup (binary searches, through the CMaps it builds on) depends on the
  // code alone, and text repeats its characters.
  static constexpr int cidCacheSize = 1024;

  // The predefined CMap of that name, or null (no message).
  static CMap *makePredefined(const char *name);
  // A Type 0 font's Encoding: the name of a predefined CMap or a CMap
  // stream (fetched). Null, with a message, if it gives no usable CMap.
  static CMap *parse(Object *encoding);
  ~CMap();

  CMap(const CMap &) = delete;
  CMap &operator=(const CMap &) = delete;

  // Registry-Ordering of the CIDs, or null if the CMap does not say.
  GString *getCollection() { return collection; }
  int getWMode() { return wMode; }

  // Splits the code at the start of s (len > 0 bytes): its value and length
  // in bytes, and its CID. Bytes in no codespace range take the shortest
  // codespace length and CID 0.
  int getCID(const Guchar *s, int len, Guint *code, int *nBytes) const;
  // The CID of a whole code given by its value: the shortest length whose
  // codespace holds it decides (0 if none does).
  int getCIDOfCode(Guint code) const;

private:
  CMap();
  static CMap *makePredefined(const char *name, int depth);
  static CMap *parseStream(Object *strObj, int depth, std::vector<Ref> &chain);
  void useCMap(CMap *parent);
  void addCodespace(GString *lo, GString *hi);
  void finish();
  // Length of the code at s by the codespace ranges, 0 if none holds it.
  int matchCodespace(const Guchar *s, int len) const;
  int lookup(Guint code, int nBytes) const;

  struct Table {
    const CMapRange *ranges;
    int nRanges;
    const Guint *singleCodes;
    const Gushort *singleCIDs;
    int nSingles;
    const CMapRange *notdefs;
    int nNotdefs;
  };

  GString *collection;
  int wMode;
  CMapCodespace codespaces[maxCodespaceRanges];
  int nCodespaces;
  int minCodeLen;
  Guchar lenMask[256]; // bit n - 1: a codespace of n bytes may start with this byte
  Table tables[4];     // by code length - 1
  // A stream CMap's own entries (the tables point into them).
  std::vector<CMapRange> ownRanges[4], ownNotdefs[4];
  CMap *parent; // the CMap it builds on, owned; searched after this one
  struct CachedCID {
    Guint code; // above 0xffff: empty
    int cid;
  };
  // Made at the first two-byte lookup. A CMap belongs to one document's
  // font, used by one thread at a time.
  mutable CachedCID *cidCache;
};

#endif
