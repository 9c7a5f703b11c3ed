#pragma once

// Entry points of the compression libraries the body decoders use: thin zlib
// wrappers that pass their arguments unchanged, and the Brotli decoder with the
// companion library's calling contract.

#include <zlib.h>

#include <cstddef>
#include <cstdint>

int MyZ_InflateInit2(z_stream* strm, int windowBits);
int MyZ_Inflate(z_stream* strm, int flush);
int MyZ_InflateEnd(z_stream* strm);
uint32_t MyZ_Crc32(uint32_t crc, const uint8_t* data, size_t len);
uint32_t MyZ_Adler32(uint32_t adler, const uint8_t* data, size_t len);

// Most bytes a decoder hands back for one body; a body that would give more
// counts as undecodable (guards a check thread against compression bombs).
constexpr size_t kMyMaxDecodedBodySize = size_t{64} << 20;

// Decodes Brotli data (RFC 7932) from input into output. On entry outputLen is
// the buffer's size. True: outputLen is the decoded length. False: outputLen is
// the size the data needs when the buffer was too small (counted up to
// kMyMaxDecodedBodySize + 1, so a larger body reports that value), else 0.
bool VexDLL_DecompressBrotli(const uint8_t* input, size_t inputLen, uint8_t* output,
                             size_t& outputLen);
