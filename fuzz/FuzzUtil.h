// Shared pieces of the fuzz targets: fuzz bytes as a file-backed stream, and a
// bounded drain of a decoder chain.
#ifndef FUZZUTIL_H
#define FUZZUTIL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "syntax/Object.h"
#include "stream/Stream.h"

// An in-memory FILE over the bytes; the caller fcloses it after the streams
// built on it are gone.
FILE *fuzzFile(const uint8_t *data, size_t size);

// Most decoded bytes a target reads, so that a decompression bomb ends quickly.
const int fuzzMaxOutput = 1 << 22;

// Reads str until end of data or fuzzMaxOutput bytes; returns the count.
int fuzzDrain(Stream *str);

// Builds dict << /Filter /name /DecodeParms params >> over bytes [data, size),
// decodes it and frees everything. params is taken over.
void fuzzFilter(const char *name, Object *params, const uint8_t *data, size_t size);

// Little parameter reader: one byte of the input at a time, 0 when exhausted.
struct FuzzBytes {
  const uint8_t *data;
  size_t size;
  int next() {
    if (!size) return 0;
    --size;
    return *data++;
  }
};

#endif
