#include "platform/myzlib.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// Ends the inflate stream on every way out, exceptions included.
struct TInflateGuard {
  z_stream* strm;
  bool active = true;
  int End() {
    active = false;
    return inflateEnd(strm);
  }
  ~TInflateGuard() {
    if (active) inflateEnd(strm);
  }
};

uint32_t ReadBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

}  // namespace

uint32_t MyZlib_Crc32(uint32_t crc, const uint8_t* data, size_t len) {
  return static_cast<uint32_t>(crc32_z(crc, data, len));
}

uint32_t MyZlib_Adler32(uint32_t adler, const uint8_t* data, size_t len) {
  return static_cast<uint32_t>(adler32_z(adler, data, len));
}

std::string MyZlib_Compress(std::string_view data, int level) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()),
                level) != Z_OK)
    return {};
  packed.resize(size);
  return packed;
}

TMyInflateEnd MyZlib_InflateRaw(std::string_view input, std::string& target,
                                TMyDecodeOutput& output, size_t limit) {
  TMyInflateEnd end;
  // Room is added in steps of the input's size, at most one chunk at a time.
  constexpr size_t kChunk = size_t{1} << 20;
  const size_t step = std::clamp<size_t>((input.size() + 255) / 256 * 256, 256, kChunk);

  z_stream strm{};
  if (inflateInit2(&strm, -15) < 0) return end;
  TInflateGuard guard{&strm};
  strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  size_t inputLeft = input.size();

  // zlib writes straight into the target, whose size runs ahead of what was
  // written by at most one step; the capacity grows as TMyDecodeOutput says.
  size_t written = target.size();
  int rc = Z_OK;
  for (;;) {
    if (written == target.size()) {
      if (written >= limit) break;
      const size_t room = std::min(limit - written, std::max(step, std::min(written, kChunk)));
      output.Reserve(written + room);
      target.resize(written + room);
    }
    if (strm.avail_in == 0 && inputLeft > 0) {
      const size_t chunk = std::min<size_t>(inputLeft, UINT_MAX);
      strm.avail_in = static_cast<uInt>(chunk);
      inputLeft -= chunk;
    }
    const size_t room = std::min<size_t>(target.size() - written, UINT_MAX);
    strm.next_out = reinterpret_cast<Bytef*>(target.data() + written);
    strm.avail_out = static_cast<uInt>(room);
    rc = inflate(&strm, Z_NO_FLUSH);
    written += room - strm.avail_out;
    if (rc != Z_OK) break;
  }
  target.resize(written);
  end.StreamEnd = rc == Z_STREAM_END;
  end.InputUsed = input.size() - inputLeft - strm.avail_in;
  end.Ok = guard.End() >= 0;
  return end;
}

bool MyZlib_Uncompress(std::string_view data, std::string& target, size_t maxOutput) {
  target.clear();
  if (data.size() < 2) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(data.data());
  const bool zlib = MyZlib_IsZlibHeader(p[0], p[1]);
  if (zlib && (p[1] & 0x20)) return false;  // a preset dictionary, which no caller has
  const size_t header = zlib ? 2 : 0;
  // One byte more than allowed tells an oversized result from one that fits exactly.
  const size_t limit = maxOutput < SIZE_MAX ? maxOutput + 1 : maxOutput;
  TMyDecodeOutput output(target, limit);
  const TMyInflateEnd end = MyZlib_InflateRaw(data.substr(header), target, output, limit);
  bool ok = end.Ok && end.StreamEnd && target.size() <= maxOutput;
  if (ok && zlib) {
    const size_t at = header + end.InputUsed;
    ok = data.size() - at >= 4 &&
         ReadBe32(p + at) ==
             MyZlib_Adler32(1, reinterpret_cast<const uint8_t*>(target.data()), target.size());
  }
  if (ok)
    output.Finish();
  else
    std::string().swap(target);
  return ok;
}
