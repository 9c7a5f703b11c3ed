#pragma once

// The Brotli decoder with the companion library's calling contract, and the
// decoders' size cap. zlib is reached through platform/myzlib.h.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/mydecodeoutput.h"

// Most bytes a decoder hands back for one body; a body that would give more
// counts as undecodable (guards a check thread against compression bombs).
constexpr size_t kMyMaxDecodedBodySize = size_t{64} << 20;

// Decodes Brotli data (RFC 7932) into target in one pass. True when the data
// was complete and valid and decoded to at most maxOutput bytes; target is
// emptied otherwise.
bool MyBrotli_DecodeStream(std::string_view input, std::string& target, size_t maxOutput);

// Decodes Brotli data (RFC 7932) from input into output. On entry outputLen is
// the buffer's size. True: outputLen is the decoded length. False: outputLen is
// the size the data needs when the buffer was too small (counted up to
// kMyMaxDecodedBodySize + 1, so a larger body reports that value), else 0.
bool VexDLL_DecompressBrotli(const uint8_t* input, size_t inputLen, uint8_t* output,
                             size_t& outputLen);
