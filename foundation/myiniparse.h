/*
 * Inline ASCII helpers for the ini code: case-folded comparison and search, trimming of bytes
 * below 33, a strict 32-bit integer parser, and value escaping built on a left-to-right replace.
 */
#pragma once

// Small text helpers shared by the two ini units.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/myascii.h"

namespace myini {

inline unsigned char UpAscii(unsigned char c) { return MyAscii_Upper(c); }

inline bool SameText(std::string_view a, std::string_view b) { return MyAscii_SameText(a, b); }

// Slides a window of sub's length across text one byte at a time, comparing each window with
// SameText.
inline bool ContainsText(std::string_view text, std::string_view sub) {
  if (sub.size() > text.size()) return false;
  for (size_t i = 0; i + sub.size() <= text.size(); ++i) {
    if (SameText(text.substr(i, sub.size()), sub)) return true;
  }
  return false;
}

// Bytes below 33 removed.
inline std::string Trim(std::string_view s) {
  size_t a = 0;
  size_t b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) < 33) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) < 33) --b;
  return std::string(s.substr(a, b - a));
}

inline std::string TrimLeft(std::string_view s) {
  size_t a = 0;
  while (a < s.size() && static_cast<unsigned char>(s[a]) < 33) ++a;
  return std::string(s.substr(a));
}

// Optional leading blanks, an optional sign and decimal digits, nothing else;
// false outside the 32-bit range. Works in unsigned so nothing overflows.
inline bool ParseInt32(std::string_view s, int32_t& out) {
  // Only space and tab are skipped as leading blanks, not Trim's bytes below 33, and any trailing
  // blank makes the parse fail.
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  uint64_t value = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + static_cast<uint64_t>(s[i] - '0');
    // 2147483648 is the size of INT32_MIN, so "-2147483648" passes, and the value stays far below
    // uint64 overflow.
    if (value > 2147483648ull) return false;
  }
  if (!negative && value > 2147483647ull) return false;
  // Negating in uint32 wraps 2147483648 to itself, which converts to INT32_MIN without a signed
  // overflow.
  out = negative ? static_cast<int32_t>(0 - static_cast<uint32_t>(value))
                 : static_cast<int32_t>(value);
  return true;
}

// Resumes after each replacement, so text that `to` inserts is never searched again.
inline std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t pos = 0;
  for (;;) {
    const size_t hit = s.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(s, pos, hit - pos);
    out += to;
    pos = hit + from.size();
  }
  out.append(s, pos, std::string::npos);
  return out;
}

// Backslash goes first, so the backslashes the later steps insert are not doubled: a line feed
// becomes "\10", not "\9210".
inline std::string Escape(const std::string& value) {
  return ReplaceAll(ReplaceAll(ReplaceAll(value, "\\", "\\92"), "\n", "\\10"), "\r", "\\13");
}

// The codes go back in reverse order, "\92" last, so a literal "\10", escaped as "\9210", returns
// as "\10" and not as a line feed.
inline std::string Unescape(const std::string& value) {
  return ReplaceAll(ReplaceAll(ReplaceAll(value, "\\10", "\n"), "\\13", "\r"), "\\92", "\\");
}

}  // namespace myini
