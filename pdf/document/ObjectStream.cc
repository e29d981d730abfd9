// Object streams: a stream of type ObjStm holding N objects, a header of
// N (object number, offset) pairs before byte First of its decoded data.
// Its input is the stream object fetched through the table (decrypted as
// any stream is); the objects in it are parsed once and kept by the
// document's cache until they are pushed out.
#include "document/XRef.h"

#include <climits>
#include <cstring>
#include <algorithm>
#include <set>
#include <vector>
#include "support/gmem.h"
#include "support/Error.h"
#include "stream/Stream.h"
#include "syntax/Lexer.h"
#include "syntax/Parser.h"

ObjectStream::ObjectStream(XRef *xref, int objStmNumA, int objStmGen) {
  objStmNum = objStmNumA;
  objs = NULL;
  numSlots = 0;
  heldSize = 0;

  Object objStr, obj;
  xref->fetch(objStmNum, objStmGen, &objStr);
  if (!objStr.isStream()) {
    error(-1, "Object stream %d is not a stream", objStmNum);
    objStr.free();
    return;
  }
  Dict *dict = objStr.streamGetDict();
  // A count too large for an integer reads as a real: it is a lie like any
  // other count the header cannot hold, and is cut below.
  dict->lookup("N", &obj);
  int n = obj.isInt() ? obj.getInt() : obj.isReal() && obj.getReal() >= INT_MAX ? INT_MAX : -1;
  obj.free();
  int first = dict->lookup("First", &obj)->isInt() ? obj.getInt() : -1;
  obj.free();
  if (n < 0 || first < 0) {
    error(-1, "Object stream %d has a bad N or First", objStmNum);
    objStr.free();
    return;
  }
  if (!checkExtends(xref, dict)) {
    objStr.free();
    return;
  }

  std::vector<char> data;
  Stream *s = objStr.getStream();
  s->reset();
  char buf[4096];
  int m;
  while (!xref->decodedBudgetSpent() && (m = s->getBlock((Guchar *)buf, (int)sizeof(buf))) > 0) {
    xref->chargeDecoded(m);
    if ((int)data.size() + m > maxDataSize) {
      error(-1, "Object stream %d is larger than %d bytes; the rest is ignored", objStmNum,
            maxDataSize);
      data.insert(data.end(), buf, buf + (maxDataSize - (int)data.size()));
      break;
    }
    data.insert(data.end(), buf, buf + m);
  }
  objStr.free();
  int dataSize = (int)data.size();
  if (first > dataSize) {
    error(-1, "Object stream %d has its First past the end of its data", objStmNum);
    return;
  }
  // Every header entry takes room before First: a larger N is a lie.
  if (n > (first + 1) / minEntrySize) {
    error(-1, "Object stream %d claims %d objects, more than its header holds", objStmNum, n);
    n = (first + 1) / minEntrySize;
  }
  parse(xref, data.data(), dataSize, n, first);
}

ObjectStream::~ObjectStream() {
  for (int i = 0; i < numSlots; ++i)
    objs[i].free();
  delete[] objs;
}

// Rough bytes of memory a parsed object takes: its Object, and what its
// strings, names and elements hold.
static long long heldBytes(Object *obj) {
  long long n = (long long)sizeof(Object);
  if (obj->isString()) {
    n += obj->getString()->getLength() + 16;
  } else if (obj->isName()) {
    n += (long long)strlen(obj->getName()) + 16;
  } else if (obj->isArray()) {
    for (int i = 0; i < obj->arrayGetLength(); ++i) {
      Object elem;
      n += heldBytes(obj->getArray()->getNF(i, &elem));
      elem.free();
    }
  } else if (obj->isDict()) {
    Dict *dict = obj->getDict();
    for (int i = 0; i < dict->getLength(); ++i) {
      Object val;
      n += (long long)strlen(dict->getKey(i)) + 16 + heldBytes(dict->getValNF(i, &val));
      val.free();
    }
  }
  return n;
}

GBool ObjectStream::checkExtends(XRef *xref, Dict *dict) {
  std::set<int> seen;
  seen.insert(objStmNum);
  Object ext;
  dict->lookupNF("Extends", &ext);
  GBool good = gTrue;
  for (int links = 0; ext.isRef() && good; ++links) {
    if (links == maxExtends) {
      error(-1, "Object stream %d extends more than %d others", objStmNum, maxExtends);
      good = gFalse;
    } else if (!seen.insert(ext.getRefNum()).second) {
      error(-1, "Loop in the Extends chain of object stream %d", objStmNum);
      good = gFalse;
    } else {
      Object next;
      xref->fetch(ext.getRefNum(), ext.getRefGen(), &next);
      ext.free();
      if (next.isStream())
        next.streamGetDict()->lookupNF("Extends", &ext);
      else
        ext.initNull();
      next.free();
    }
  }
  ext.free();
  return good;
}

void ObjectStream::parse(XRef *xref, const char *data, int length, int n, int first) {
  Object nullObj;
  // The header: n pairs before First.
  std::vector<int> nums, offsets;
  nullObj.initNull();
  Parser *parser = new Parser(new Lexer(new BufferStream(data, 0, first, &nullObj)), xref);
  for (int i = 0; i < n; ++i) {
    Object num, off;
    parser->getObj(&num);
    parser->getObj(&off);
    GBool good = num.isInt() && num.getInt() >= 0 && num.getInt() <= XRef::maxObjNum &&
                 off.isInt() && off.getInt() >= 0 && off.getInt() <= length - first;
    if (good) {
      nums.push_back(num.getInt());
      offsets.push_back(off.getInt());
    }
    num.free();
    off.free();
    if (!good) {
      error(-1, "Object stream %d has a bad header entry %d", objStmNum, i);
      break;
    }
  }
  delete parser;

  // Each object is parsed up to where the next one starts, once per
  // distinct offset: entries that name one offset share its object.
  std::vector<int> sorted(offsets);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  numSlots = (int)sorted.size();
  objs = new Object[numSlots > 0 ? numSlots : 1];
  objNums = nums;
  slots.resize(nums.size());
  std::vector<int> slotNum(numSlots, -1); // the first object number naming each
  for (size_t i = 0; i < nums.size(); ++i) {
    slots[i] = (int)(std::lower_bound(sorted.begin(), sorted.end(), offsets[i]) - sorted.begin());
    if (slotNum[slots[i]] < 0) slotNum[slots[i]] = nums[i];
  }
  // An object that alone would go past the bound is dropped, and gives its
  // share back: one huge object must not take the others with it.
  long long objectsLeft = maxObjects;
  for (int k = 0; k < numSlots; ++k) {
    int from = first + sorted[k];
    int end = k + 1 < numSlots ? first + sorted[k + 1] : length;
    long long before = objectsLeft;
    nullObj.initNull();
    parser = new Parser(new Lexer(new BufferStream(data, from, end - from, &nullObj)), xref);
    parser->setObjectBudget(&objectsLeft);
    // The objects are not decrypted themselves: the stream they came from was.
    parser->getObj(&objs[k], NULL, 0, 0);
    delete parser;
    if (objectsLeft <= 0) {
      error(-1, "Object %d in object stream %d makes more than %d objects; it reads as null",
            slotNum[k], objStmNum, maxObjects);
      objs[k].free();
      objs[k].initNull();
      objectsLeft = before;
    }
    if (objs[k].isStream()) {
      error(-1, "Object %d in object stream %d is a stream", slotNum[k], objStmNum);
      objs[k].free();
      objs[k].initNull();
    } else if (objs[k].isError() || objs[k].isEOF() || objs[k].isCmd()) {
      objs[k].free();
      objs[k].initNull();
    }
    heldSize += heldBytes(&objs[k]);
  }
}

ObjectStream *ObjectStreamCache::get(XRef *xref, int num, int gen) {
  for (size_t i = 0; i < streams.size(); ++i) {
    if (streams[i]->getObjStmNum() == num) {
      ObjectStream *found = streams[i];
      streams.erase(streams.begin() + i);
      streams.push_back(found);
      return found;
    }
  }
  ObjectStream *objStm = new ObjectStream(xref, num, gen);
  // Reading it may have read it already, for a loop through its own Length.
  for (size_t i = 0; i < streams.size(); ++i) {
    if (streams[i]->getObjStmNum() == num) {
      bytes -= streams[i]->getHeldSize();
      delete streams[i];
      streams.erase(streams.begin() + i);
      break;
    }
  }
  while (!streams.empty() && ((int)streams.size() >= maxStreams ||
                              bytes + objStm->getHeldSize() > (long long)maxBytes)) {
    bytes -= streams.front()->getHeldSize();
    delete streams.front();
    streams.erase(streams.begin());
  }
  streams.push_back(objStm);
  bytes += objStm->getHeldSize();
  return objStm;
}

void ObjectStreamCache::clear() {
  for (ObjectStream *s : streams)
    delete s;
  streams.clear();
  bytes = 0;
}
