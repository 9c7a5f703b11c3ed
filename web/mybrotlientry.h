#pragma once

// The Brotli decoder with the companion library's calling contract, and the
// decoders' size cap. The zlib wrappers are in web/myzlibentry.h, which only
// the decoders' own sources include, so the zlib header stays inside the library.

#include <cstddef>
#include <cstdint>

// Most bytes a decoder hands back for one body; a body that would give more
// counts as undecodable (guards a check thread against compression bombs).
constexpr size_t kMyMaxDecodedBodySize = size_t{64} << 20;

// Decodes Brotli data (RFC 7932) from input into output. On entry outputLen is
// the buffer's size. True: outputLen is the decoded length. False: outputLen is
// the size the data needs when the buffer was too small (counted up to
// kMyMaxDecodedBodySize + 1, so a larger body reports that value), else 0.
bool VexDLL_DecompressBrotli(const uint8_t* input, size_t inputLen, uint8_t* output,
                             size_t& outputLen);
