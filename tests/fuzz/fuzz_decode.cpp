// fuzz-deps: web ZLIB::ZLIB
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "web/mybrotli.h"
#include "web/mygzipdecode.h"

// Arbitrary bodies never crash the decoders or escape the size limit, and what
// zlib itself made from the input always decodes back to it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  MyGzip_DecodeText(body);
  MyBrotli_DecodeText(body);
  std::string target;
  if (MyGzip_Inflate(body, target, 4096) && target.size() > 4096) __builtin_trap();

  // Round trip through each framing.
  for (int windowBits : {-15, 15, 31}) {
    z_stream s{};
    if (deflateInit2(&s, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
    std::string packed(deflateBound(&s, size) + 32, '\0');
    s.next_in = const_cast<Bytef*>(data);
    s.avail_in = static_cast<uInt>(size);
    s.next_out = reinterpret_cast<Bytef*>(packed.data());
    s.avail_out = static_cast<uInt>(packed.size());
    const int rc = deflate(&s, Z_FINISH);
    packed.resize(s.total_out);
    deflateEnd(&s);
    if (rc != Z_STREAM_END) __builtin_trap();
    std::string out;
    if (!MyGzip_Inflate(packed, out) || out != body) __builtin_trap();
  }
  return 0;
}
