#include "web/mybrotli.h"

#include <cstdint>

#include "platform/myascii.h"
#include "tracing/mytrace.h"
#include "web/mybrotlientry.h"

namespace {

// "<html" or "<body" anywhere, folding ASCII case: one pass from "<" to "<",
// since this runs over every compressed body.
bool LooksLikePlainHtml(std::string_view body) {
  for (size_t lt = body.find('<'); lt != std::string_view::npos; lt = body.find('<', lt + 1)) {
    if (body.size() - lt < 5) break;
    if (MyAscii_SameTextAt(body, lt + 1, "html") || MyAscii_SameTextAt(body, lt + 1, "body"))
      return true;
  }
  return false;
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
    // One streaming pass into a target that grows with the output (the 20-times
    // guess and a second decode at the reported size held the body twice).
    if (MyBrotli_DecodeStream(body, result, kMyMaxDecodedBodySize)) return result;
  } catch (...) {
    // Out of memory for the output: undecodable.
  }
  return std::string();
}
