#pragma once

// The output string of the body decoders (zlib here, Brotli in the web library).

#include <cstddef>
#include <cstdint>
#include <string>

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
