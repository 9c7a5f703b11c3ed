#include "web/mygzipdecode.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/myzlib.h"
#include "tracing/mytrace.h"

namespace {

enum class TFraming { Gzip, Zlib, Raw };

uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint32_t ReadBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Skips one zero-terminated gzip header field; false when it runs past end.
bool SkipZeroTerminated(const uint8_t* data, size_t end, size_t& pos) {
  const void* zero = std::memchr(data + pos, 0, end - pos);
  if (!zero) return false;
  pos = static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) + 1;
  return true;
}

}  // namespace

bool MyGzip_Inflate(std::string_view source, std::string& target, size_t maxOutput) {
  MY_TRACE("MyGzip_Inflate");
  target.clear();
  const auto* data = reinterpret_cast<const uint8_t*>(source.data());
  size_t size = source.size();
  size_t header = 0;
  TFraming framing = TFraming::Raw;
  uint32_t storedCheck = 0;
  uint32_t storedSize = 0;

  if (size >= 3 && data[0] == 0x1F && data[1] == 0x8B && data[2] == 0x08) {
    framing = TFraming::Gzip;
    if (size < 10 + 8) return false;
    const size_t end = size - 8;  // header fields may not reach into the trailer
    const uint8_t flags = data[3];
    size_t pos = 10;
    if (flags & 0x04) {  // FEXTRA
      if (end - pos < 2) return false;
      const size_t extraLen = size_t{data[pos]} | size_t{data[pos + 1]} << 8;
      pos += 2;
      if (end - pos < extraLen) return false;
      pos += extraLen;
    }
    if ((flags & 0x08) && !SkipZeroTerminated(data, end, pos)) return false;  // FNAME
    if ((flags & 0x10) && !SkipZeroTerminated(data, end, pos)) return false;  // FCOMMENT
    if (flags & 0x02) {                                                       // FHCRC
      if (end - pos < 2) return false;
      pos += 2;
    }
    header = pos;
    storedCheck = ReadLe32(data + size - 8);
    storedSize = ReadLe32(data + size - 4);
    size -= 8;
  } else if (size >= 2 && MyZlib_IsZlibHeader(data[0], data[1])) {
    framing = TFraming::Zlib;
    header = (data[1] & 0x20) ? 6 : 2;  // FDICT: a dictionary id follows
    if (size < header + 4) return false;
    storedCheck = ReadBe32(data + size - 4);
    size -= 4;
  }

  const size_t inputLen = size - header;
  // One byte more than allowed tells an oversized body from one that fits exactly.
  size_t limit = maxOutput < SIZE_MAX ? maxOutput + 1 : maxOutput;
  size_t expected = 0;
  if (framing == TFraming::Gzip && maxOutput <= UINT32_MAX) {
    // Output past the stored size fails the size check anyway: stop there.
    limit = std::min<size_t>(limit, size_t{storedSize} + 1);
    // The stored size is only a hint (deflate expands at most about 1032:1).
    if (storedSize / 1032 <= inputLen + 1) expected = size_t{storedSize} + 1;
  }
  TMyDecodeOutput output(target, limit, expected);
  const TMyInflateEnd end =
      MyZlib_InflateRaw(std::string_view(source).substr(header, inputLen), target, output, limit);
  bool ok = end.Ok && target.size() <= maxOutput;

  if (ok && framing == TFraming::Gzip) {
    ok = MyZlib_Crc32(0, reinterpret_cast<const uint8_t*>(target.data()), target.size()) ==
             storedCheck &&
         static_cast<uint32_t>(target.size()) == storedSize;
  } else if (ok && framing == TFraming::Zlib) {
    ok = MyZlib_Adler32(1, reinterpret_cast<const uint8_t*>(target.data()), target.size()) ==
         storedCheck;
  }
  if (ok)
    output.Finish();
  else
    std::string().swap(target);
  return ok;
}

std::string MyGzip_DecodeText(std::string_view body) {
  MY_TRACE("MyGzip_DecodeText");
  try {
    std::string target;
    if (MyGzip_Inflate(body, target)) return target;
  } catch (...) {
    // Out of memory while growing the target: undecodable, like a damaged body.
  }
  return std::string();
}
