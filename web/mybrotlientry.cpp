#include "web/mybrotlientry.h"
#include "web/myzlibentry.h"

#include <brotli/decode.h>

#include <limits>
#include <memory>

#include "tracing/mytrace.h"

int MyZ_InflateInit2(z_stream* strm, int windowBits) { return inflateInit2(strm, windowBits); }

int MyZ_Inflate(z_stream* strm, int flush) { return inflate(strm, flush); }

int MyZ_InflateEnd(z_stream* strm) { return inflateEnd(strm); }

uint32_t MyZ_Crc32(uint32_t crc, const uint8_t* data, size_t len) {
  return static_cast<uint32_t>(crc32_z(crc, data, len));
}

uint32_t MyZ_Adler32(uint32_t adler, const uint8_t* data, size_t len) {
  return static_cast<uint32_t>(adler32_z(adler, data, len));
}

namespace {

struct BrotliStateDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

bool VexDLL_DecompressBrotli(const uint8_t* input, size_t inputLen, uint8_t* output,
                             size_t& outputLen) {
  MY_TRACE("VexDLL_DecompressBrotli");
  std::unique_ptr<BrotliDecoderState, BrotliStateDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) {
    outputLen = 0;
    return false;
  }
  size_t availIn = inputLen;
  const uint8_t* nextIn = input;
  size_t availOut = output ? outputLen : 0;
  uint8_t* nextOut = output;
  size_t total = 0;
  BrotliDecoderResult r =
      BrotliDecoderDecompressStream(state.get(), &availIn, &nextIn, &availOut, &nextOut, &total);
  if (r == BROTLI_DECODER_RESULT_SUCCESS) {
    outputLen = total;
    return true;
  }
  if (r != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    outputLen = 0;
    return false;
  }
  // The buffer was too small: decode the rest into scratch space only to learn
  // the size the caller has to offer, and stop counting past the body cap.
  constexpr size_t kScratch = 64 * 1024;
  std::unique_ptr<uint8_t[]> scratch(new uint8_t[kScratch]);
  while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT && total <= kMyMaxDecodedBodySize) {
    availOut = kScratch;
    nextOut = scratch.get();
    r = BrotliDecoderDecompressStream(state.get(), &availIn, &nextIn, &availOut, &nextOut, &total);
  }
  if (total > kMyMaxDecodedBodySize)
    outputLen = kMyMaxDecodedBodySize + 1;
  else if (r == BROTLI_DECODER_RESULT_SUCCESS)
    outputLen = total;
  else
    outputLen = 0;
  return false;
}
