#include "tracing/mytracecipher.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "tracing/mybase64.h"
#include "tracing/mytraceutils.h"

namespace {

constexpr std::string_view kPrefix = "rt01";
constexpr size_t kSaltLength = 4;
constexpr unsigned char kChainStart = 0x5A;

std::string LengthenKey(std::string_view key) {
  std::string k(key);
  while (k.size() <= 31) k += std::to_string(TraceCrc32(k));
  return k;
}

std::string SaltOf(std::string_view name) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08X", static_cast<unsigned>(TraceCrc32(name)));
  return std::string(buf + 8 - kSaltLength, kSaltLength);
}

}  // namespace

std::string TraceEncipherName(std::string_view name, std::string_view key) {
  const std::string k = LengthenKey(key);
  const std::string salt = SaltOf(name);
  std::string x = TraceScramble(name, salt);
  unsigned char prev = kChainStart;
  for (auto& c : x) {
    c = static_cast<char>(static_cast<unsigned char>(c) + prev);
    prev = static_cast<unsigned char>(c);
  }
  x = TraceScramble(x, std::string_view(k).substr(0, 16));
  std::reverse(x.begin(), x.end());
  x = TraceScramble(x, std::string_view(k).substr(16));
  const std::string rest = std::string(kPrefix) + salt + TraceBase64Encode(x);
  return std::to_string(TraceCrc32(rest)) + "x" + rest;
}

std::string DecipherName(std::string_view body, std::string_view key) {
  const size_t split = body.find('x');
  if (split == std::string_view::npos) return std::string(body);
  const std::string_view rest = body.substr(split + 1);
  if (body.substr(0, split) != std::to_string(TraceCrc32(rest))) return std::string(body);
  if (rest.size() < kPrefix.size() + kSaltLength || rest.substr(0, kPrefix.size()) != kPrefix)
    return std::string(body);
  const std::string salt(rest.substr(kPrefix.size(), kSaltLength));
  const std::string_view payload = rest.substr(kPrefix.size() + kSaltLength);
  std::string x = TraceBase64Decode(payload);
  if (x.empty() && !payload.empty()) return std::string(body);
  const std::string k = LengthenKey(key);
  x = TraceScramble(x, std::string_view(k).substr(16));
  std::reverse(x.begin(), x.end());
  x = TraceScramble(x, std::string_view(k).substr(0, 16));
  unsigned char prev = kChainStart;
  for (auto& c : x) {
    const unsigned char cipher = static_cast<unsigned char>(c);
    c = static_cast<char>(cipher - prev);
    prev = cipher;
  }
  std::string name = TraceScramble(x, salt);
  // The salt comes from the plain name, so it also tells a wrong key.
  if (SaltOf(name) != salt) return std::string(body);
  return name;
}
