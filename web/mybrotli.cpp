#include "web/mybrotli.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "tracing/mytrace.h"
#include "web/mybrotlientry.h"

namespace {

// "<html" or "<body" anywhere, folding ASCII case: one pass from "<" to "<",
// since this runs over every compressed body.
bool LooksLikePlainHtml(std::string_view body) {
  const auto is = [&](size_t at, const char* lowerWord) {
    for (size_t k = 0; k < 4; ++k)
      if ((body[at + k] | 0x20) != lowerWord[k]) return false;
    return true;
  };
  for (size_t lt = body.find('<'); lt != std::string_view::npos; lt = body.find('<', lt + 1)) {
    if (body.size() - lt < 5) break;
    if (is(lt + 1, "html") || is(lt + 1, "body")) return true;
  }
  return false;
}

// Runs the decoder into a fresh buffer of bufferSize bytes; the buffer is left
// uninitialised because the decoder writes every byte it reports.
bool DecodeInto(std::string_view body, size_t bufferSize, std::string& result, size_t& reported) {
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[std::max<size_t>(bufferSize, 1)]);
  reported = bufferSize;
  if (!VexDLL_DecompressBrotli(reinterpret_cast<const uint8_t*>(body.data()), body.size(),
                               buffer.get(), reported))
    return false;
  if (reported > kMyMaxDecodedBodySize) return false;
  result.assign(reinterpret_cast<const char*>(buffer.get()), reported);
  return true;
}

}  // namespace

std::string MyBrotli_DecodeText(std::string_view body) {
  MY_TRACE("MyBrotli_DecodeText");
  return MyBrotli_Decompress(body);
}

std::string MyBrotli_Decompress(std::string_view body) {
  MY_TRACE("MyBrotli_Decompress");
  if (LooksLikePlainHtml(body)) return std::string(body);
  std::string result;
  try {
    // 20 times the body, but never beyond the cap (and no overflow on the way).
    size_t size =
        body.size() <= kMyMaxDecodedBodySize / 20 ? body.size() * 20 : kMyMaxDecodedBodySize;
    size_t reported = 0;
    if (DecodeInto(body, size, result, reported)) return result;
    if (reported > size && reported <= kMyMaxDecodedBodySize) {
      size = reported + 10;
      if (DecodeInto(body, size, result, reported)) return result;
    }
  } catch (...) {
    // Out of memory for the output buffer: undecodable.
  }
  return std::string();
}
