#include "web/mybrotlientry.h"

#include <brotli/decode.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "tracing/mytrace.h"

namespace {

struct BrotliStateDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

}  // namespace

bool MyBrotli_DecodeStream(std::string_view input, std::string& target, size_t maxOutput) {
  MY_TRACE("MyBrotli_DecodeStream");
  TMyDecodeOutput output(target, maxOutput);
  std::unique_ptr<BrotliDecoderState, BrotliStateDeleter> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  bool ok = false;
  if (state) {
    size_t availIn = input.size();
    const auto* nextIn = reinterpret_cast<const uint8_t*>(input.data());
    BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    bool fits = true;
    // No output buffer of our own: the decoder's ring buffer is the one chunk,
    // taken straight into the target.
    while (fits && r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      size_t availOut = 0;
      r = BrotliDecoderDecompressStream(state.get(), &availIn, &nextIn, &availOut, nullptr,
                                        nullptr);
      while (fits && BrotliDecoderHasMoreOutput(state.get())) {
        size_t len = 0;
        const uint8_t* chunk = BrotliDecoderTakeOutput(state.get(), &len);
        fits = output.Append(chunk, len);
      }
    }
    ok = fits && r == BROTLI_DECODER_RESULT_SUCCESS;
  }
  if (ok)
    output.Finish();
  else
    std::string().swap(target);
  return ok;
}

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
