#pragma once

// The Brotli decoder with the companion library's calling contract, and the
// decoders' size cap. The zlib wrappers are in web/myzlibentry.h, which only
// the decoders' own sources include, so the zlib header stays inside the library.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Most bytes a decoder hands back for one body; a body that would give more
// counts as undecodable (guards a check thread against compression bombs).
constexpr size_t kMyMaxDecodedBodySize = size_t{64} << 20;

// Grows a decoder's output string so that a body near the cap is never held
// twice. Up to kDoubling bytes the capacity doubles, in memory the allocator
// recycles; past that it jumps once to the limit, whose pages the kernel backs
// only as they are written, and a body that ends under half the limit is then
// copied once into a string of its own size. Doubling all the way would copy
// half the cap into a block of the whole cap, and the freed half may stay
// resident.
class TMyDecodeOutput {
 public:
  static constexpr size_t kDoubling = size_t{8} << 20;

  // limit: most bytes the output may hold; expected: the size the data claims
  // (0 when unknown), reserved at once.
  TMyDecodeOutput(std::string& target, size_t limit, size_t expected = 0);
  // Capacity for `needed` bytes in all; false when that passes the limit.
  bool Reserve(size_t needed);
  // Appends unless the limit would be passed (false, nothing appended).
  bool Append(const uint8_t* data, size_t len);
  // Gives back a capacity far beyond the body once it is complete.
  void Finish();

 private:
  std::string& target_;
  size_t limit_;
};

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
