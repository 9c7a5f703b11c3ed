#pragma once

// ASCII letter case, the one fold the whole tree uses for names, keys and
// tags (other bytes, UTF-8 included, pass unchanged). Low enough for the
// tracer, which sits below the foundation library.

#include <cstddef>
#include <string_view>

inline unsigned char MyAscii_Lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

inline unsigned char MyAscii_Upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}

// Equal but for ASCII letter case.
inline bool MyAscii_SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (MyAscii_Lower(static_cast<unsigned char>(a[i])) !=
        MyAscii_Lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}
