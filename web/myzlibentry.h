#pragma once

// Thin zlib wrappers that pass their arguments unchanged. Included by the
// body decoders' sources only: zlib is linked privately to this library.

#include <zlib.h>

#include <cstddef>
#include <cstdint>

int MyZ_InflateInit2(z_stream* strm, int windowBits);
int MyZ_Inflate(z_stream* strm, int flush);
int MyZ_InflateEnd(z_stream* strm);
uint32_t MyZ_Crc32(uint32_t crc, const uint8_t* data, size_t len);
uint32_t MyZ_Adler32(uint32_t adler, const uint8_t* data, size_t len);
