// Object streams: a stream of type ObjStm holding N objects, a header of
// N (object number, offset) pairs before byte First of its decoded data.
// Its input is the stream object fetched through the table (decrypted as
// any stream is); the objects in it are parsed once and kept by the
// document's cache until they are pushed out.
#include "document/XRef.h"

#include <climits>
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
  numObjs = 0;
  objNums = NULL;
  objs = NULL;
  dataSize = 0;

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
  while ((m = s->getBlock((Guchar *)buf, (int)sizeof(buf))) > 0) {
    if ((int)data.size() + m > maxDataSize) {
      error(-1, "Object stream %d is larger than %d bytes; the rest is ignored", objStmNum,
            maxDataSize);
      data.insert(data.end(), buf, buf + (maxDataSize - (int)data.size()));
      break;
    }
    data.insert(data.end(), buf, buf + m);
  }
  objStr.free();
  dataSize = (int)data.size();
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
  for (int i = 0; i < numObjs; ++i)
    objs[i].free();
  delete[] objs;
  gfree(objNums);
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

  // Each object is parsed up to where the next one starts.
  std::vector<int> sorted(offsets);
  std::sort(sorted.begin(), sorted.end());
  numObjs = (int)nums.size();
  objNums = (int *)gmalloc(gmulSize(numObjs > 0 ? numObjs : 1, (int)sizeof(int)));
  objs = new Object[numObjs > 0 ? numObjs : 1];
  for (int i = 0; i < numObjs; ++i) {
    objNums[i] = nums[i];
    auto next = std::upper_bound(sorted.begin(), sorted.end(), offsets[i]);
    int end = next == sorted.end() ? length : first + *next;
    int from = first + offsets[i];
    nullObj.initNull();
    parser = new Parser(new Lexer(new BufferStream(data, from, end - from, &nullObj)), xref);
    // The objects are not decrypted themselves: the stream they came from was.
    parser->getObj(&objs[i], NULL, 0, 0);
    delete parser;
    if (objs[i].isStream()) {
      error(-1, "Object %d in object stream %d is a stream", objNums[i], objStmNum);
      objs[i].free();
      objs[i].initNull();
    } else if (objs[i].isError() || objs[i].isEOF() || objs[i].isCmd()) {
      objs[i].free();
      objs[i].initNull();
    }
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
      bytes -= streams[i]->getDataSize();
      delete streams[i];
      streams.erase(streams.begin() + i);
      break;
    }
  }
  while (!streams.empty() && ((int)streams.size() >= maxStreams ||
                              bytes + objStm->getDataSize() > (long long)maxBytes)) {
    bytes -= streams.front()->getDataSize();
    delete streams.front();
    streams.erase(streams.begin());
  }
  streams.push_back(objStm);
  bytes += objStm->getDataSize();
  return objStm;
}

void ObjectStreamCache::clear() {
  for (ObjectStream *s : streams)
    delete s;
  streams.clear();
  bytes = 0;
}
