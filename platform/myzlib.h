#pragma once

// zlib behind one door, low enough for the tracer (its code map) and used by
// the HTTP body decoders too: zlib is linked to this library only and its
// header stays in the source. Nothing here throws but std::bad_alloc.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/mydecodeoutput.h"

uint32_t MyZlib_Crc32(uint32_t crc, const uint8_t* data, size_t len);
uint32_t MyZlib_Adler32(uint32_t adler, const uint8_t* data, size_t len);
// The zlib stream (RFC 1950) of the bytes at the level (0-9); empty on failure.
std::string MyZlib_Compress(std::string_view data, int level);

// An RFC 1950 header: method 8, a window of at most 32 KiB, and a check that
// makes the first two bytes a multiple of 31. Anything else is raw deflate.
inline bool MyZlib_IsZlibHeader(uint8_t cmf, uint8_t flg) {
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && ((unsigned{cmf} << 8) | flg) % 31 == 0;
}

// What MyZlib_InflateRaw reached.
struct TMyInflateEnd {
  bool Ok = false;         // zlib set the stream up and closed it cleanly
  bool StreamEnd = false;  // the final block was read whole
  size_t InputUsed = 0;    // bytes of the input the stream took
};

// Inflates raw deflate data (RFC 1951) into target, which holds at most
// `limit` bytes afterwards: the inflating stops there, at the stream's end, or
// at damaged data. Room grows in steps of the input's size (at most 1 MiB a
// step) as TMyDecodeOutput says, starting with `expected` bytes when known.
// Target keeps what was inflated; Finish() on `output` is the caller's.
TMyInflateEnd MyZlib_InflateRaw(std::string_view input, std::string& target,
                                TMyDecodeOutput& output, size_t limit);

// A zlib stream (checked with its own Adler-32, which follows the deflate
// data; bytes after it are ignored) or, without a zlib header, raw deflate
// data that must reach its final block. False when either fails or the result
// would pass maxOutput bytes; target is then empty.
bool MyZlib_Uncompress(std::string_view data, std::string& target, size_t maxOutput);
