#pragma once

// ASCII letter case, the one fold the whole tree uses for names, keys and
// tags (other bytes, UTF-8 included, pass unchanged). Low enough for the
// tracer, which sits below the foundation library. Folding never changes a
// byte count, so a position found with these is a position in the caller's text.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

inline unsigned char MyAscii_Lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

inline unsigned char MyAscii_Upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

inline char MyAscii_Lower(char c) {
  return static_cast<char>(MyAscii_Lower(static_cast<unsigned char>(c)));
}

inline char MyAscii_Upper(char c) {
  return static_cast<char>(MyAscii_Upper(static_cast<unsigned char>(c)));
}

inline std::string MyAscii_LowerCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = MyAscii_Lower(c);
  return out;
}

inline std::string MyAscii_UpperCopy(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = MyAscii_Upper(c);
  return out;
}

// Equal but for ASCII letter case.
inline bool MyAscii_SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (MyAscii_Lower(a[i]) != MyAscii_Lower(b[i])) return false;
  }
  return true;
}

// Does `text` hold `word` at byte `at`, but for ASCII letter case.
inline bool MyAscii_SameTextAt(std::string_view text, size_t at, std::string_view word) {
  return at <= text.size() && text.size() - at >= word.size() &&
         MyAscii_SameText(text.substr(at, word.size()), word);
}

// Index of the first `needle` at or after `from`, but for ASCII letter case;
// npos when absent. An empty needle is found at `from`. Pages run to
// megabytes: the needle's first byte is looked for in both cases with memchr.
inline size_t MyAscii_FindText(std::string_view text, std::string_view needle, size_t from = 0) {
  constexpr size_t npos = std::string_view::npos;
  if (from > text.size() || text.size() - from < needle.size()) return npos;
  if (needle.empty()) return from;
  const char small = MyAscii_Lower(needle[0]);
  const char big = MyAscii_Upper(needle[0]);
  const size_t lastStart = text.size() - needle.size();
  const auto next = [&](char c, size_t at) -> size_t {
    if (at > lastStart) return npos;
    const void* hit = std::memchr(text.data() + at, c, lastStart - at + 1);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : npos;
  };
  size_t atSmall = next(small, from);
  size_t atBig = big == small ? npos : next(big, from);
  for (;;) {
    const size_t at = atSmall < atBig ? atSmall : atBig;
    if (at == npos) return npos;
    if (MyAscii_SameText(text.substr(at + 1, needle.size() - 1), needle.substr(1))) return at;
    if (at == atSmall)
      atSmall = next(small, at + 1);
    else
      atBig = next(big, at + 1);
  }
}

inline bool MyAscii_ContainsText(std::string_view text, std::string_view needle) {
  return MyAscii_FindText(text, needle) != std::string_view::npos;
}
