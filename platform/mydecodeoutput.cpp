#include "platform/mydecodeoutput.h"

#include <algorithm>

TMyDecodeOutput::TMyDecodeOutput(std::string& target, size_t limit, size_t expected)
    : target_(target), limit_(limit) {
  target_.clear();
  if (expected > 0) target_.reserve(std::min(expected, limit_));
}

bool TMyDecodeOutput::Reserve(size_t needed) {
  if (needed > limit_) return false;
  const size_t capacity = target_.capacity();
  if (needed <= capacity) return true;
  const size_t doubled = std::max(needed, 2 * capacity);
  size_t grown = needed <= kDoubling ? std::min(kDoubling, doubled) : limit_;
  if (grown > target_.max_size()) grown = doubled;  // a limit of "no limit"
  target_.reserve(grown);
  return true;
}

bool TMyDecodeOutput::Append(const uint8_t* data, size_t len) {
  if (len > limit_ - target_.size() || !Reserve(target_.size() + len)) return false;
  target_.append(reinterpret_cast<const char*>(data), len);
  return true;
}

void TMyDecodeOutput::Finish() {
  // The copy and the block it leaves are together at most the limit.
  if (target_.capacity() > kDoubling && target_.size() <= target_.capacity() / 2)
    std::string(target_).swap(target_);
}
