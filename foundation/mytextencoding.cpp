#include "foundation/mytextencoding.h"

#include "tracing/mytrace.h"

namespace {

inline unsigned char B(std::string_view s, size_t i) { return static_cast<unsigned char>(s[i]); }

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

const std::string_view kUtf8Bom("\xEF\xBB\xBF", 3);
const std::string_view kUtf32BeBom("\x00\x00\xFE\xFF", 4);
const std::string_view kUtf32LeBom("\xFF\xFE\x00\x00", 4);
const std::string_view kUtf16BeBom("\xFE\xFF", 2);
const std::string_view kUtf16LeBom("\xFF\xFE", 2);


constexpr uint32_t kReplacement = 0xFFFD;

// The whole text, mark included (it becomes U+FEFF and is removed later). An
// unpaired surrogate becomes U+FFFD; an odd last byte is half a unit and dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  const size_t units = bytes.size() / 2;
  auto unit = [&](size_t k) -> uint32_t {
    uint32_t a = B(bytes, 2 * k), b = B(bytes, 2 * k + 1);
    return bigEndian ? (a << 8) | b : (b << 8) | a;
  };
  for (size_t k = 0; k < units; ++k) {
    uint32_t c = unit(k);
    if (c >= 0xD800 && c <= 0xDBFF && k + 1 < units) {
      uint32_t d = unit(k + 1);
      if (d >= 0xDC00 && d <= 0xDFFF) {
        MyUtf8_Append(out, 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00));
        ++k;
        continue;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) c = kReplacement;
    MyUtf8_Append(out, c);
  }
  return out;
}

std::string Utf32ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t k = 0; k + 4 <= bytes.size(); k += 4) {
    uint32_t c = bigEndian ? (uint32_t{B(bytes, k)} << 24) | (uint32_t{B(bytes, k + 1)} << 16) |
                                 (uint32_t{B(bytes, k + 2)} << 8) | B(bytes, k + 3)
                           : (uint32_t{B(bytes, k + 3)} << 24) | (uint32_t{B(bytes, k + 2)} << 16) |
                                 (uint32_t{B(bytes, k + 1)} << 8) | B(bytes, k);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    MyUtf8_Append(out, c);
  }
  return out;
}

// Windows-1252 for 80-9F; its five unassigned bytes map to the C1 controls of
// the same value, as the system conversion does, so nothing is lost.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      MyUtf8_Append(out, kCp1252High[b - 0x80]);
    } else {
      MyUtf8_Append(out, b);
    }
  }
  return out;
}

bool IsBlankBytes(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 33) return false;
  return true;
}

}  // namespace

int32_t MyTextEnc_BomKind(std::string_view bytes) {
  MY_TRACE("MyTextEnc_BomKind");
  if (StartsWith(bytes, kUtf8Bom)) return MY_BOM_UTF8;
  if (StartsWith(bytes, kUtf32BeBom)) return MY_BOM_UTF32BE;
  if (StartsWith(bytes, kUtf32LeBom)) return MY_BOM_UTF32LE;
  if (StartsWith(bytes, kUtf16BeBom)) return MY_BOM_UTF16BE;
  if (StartsWith(bytes, kUtf16LeBom)) return MY_BOM_UTF16LE;
  return MY_BOM_NONE;
}

bool MyTextEnc_HasUtf16Bom(std::string_view bytes) {
  MY_TRACE("MyTextEnc_HasUtf16Bom");
  const int32_t kind = MyTextEnc_BomKind(bytes);
  return kind == MY_BOM_UTF16BE || kind == MY_BOM_UTF16LE;
}

bool MyTextEnc_IsAscii(std::string_view bytes) {
  MY_TRACE("MyTextEnc_IsAscii");
  for (char c : bytes)
    if (static_cast<unsigned char>(c) > 127) return false;
  return true;
}

bool MyTextEnc_IsValidUtf8(std::string_view s) {
  MY_TRACE("MyTextEnc_IsValidUtf8");
  const size_t n = s.size();
  size_t i = 0;
  while (i < n && B(s, i) < 0x80) ++i;
  if (i == n) return false;
  auto cont = [&](size_t k, unsigned char lo, unsigned char hi) {
    return k < n && B(s, k) >= lo && B(s, k) <= hi;
  };
  while (i < n) {
    const unsigned char b = B(s, i);
    if (b < 0x80) {
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (!cont(i + 1, 0x80, 0xBF)) return false;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (!cont(i + 1, b == 0xE0 ? 0xA0 : 0x80, 0xBF) || !cont(i + 2, 0x80, 0xBF)) return false;
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      const unsigned char lo = b == 0xF0 ? 0x90 : 0x80;
      const unsigned char hi = b == 0xF4 ? 0x8F : 0xBF;
      if (!cont(i + 1, lo, hi) || !cont(i + 2, 0x80, 0xBF) || !cont(i + 3, 0x80, 0xBF))
        return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

bool MyTextEnc_IsUtf8(std::string_view bytes) {
  MY_TRACE("MyTextEnc_IsUtf8");
  // Copy only when there is a mark to take out: the text may be a whole file.
  if (bytes.find(kUtf8Bom) == std::string_view::npos && MyTextEnc_BomKind(bytes) == MY_BOM_NONE)
    return MyTextEnc_IsValidUtf8(bytes);
  std::string copy(bytes);
  MyTextEnc_RemoveBom(copy);
  return MyTextEnc_IsValidUtf8(copy);
}

void MyTextEnc_RemoveBom(std::string& bytes) {
  MY_TRACE("MyTextEnc_RemoveBom");
  size_t pos = bytes.find(kUtf8Bom);
  if (pos != std::string::npos) {
    // One pass that closes the gaps, instead of an erase per mark.
    size_t out = pos;
    size_t in = pos;
    while (in < bytes.size()) {
      if (bytes.compare(in, kUtf8Bom.size(), kUtf8Bom) == 0) {
        in += kUtf8Bom.size();
      } else {
        bytes[out++] = bytes[in++];
      }
    }
    bytes.resize(out);
  }
  std::string_view view(bytes);
  if (StartsWith(view, kUtf32BeBom) || StartsWith(view, kUtf32LeBom)) {
    bytes.erase(0, 4);
  } else if (StartsWith(view, kUtf16BeBom) || StartsWith(view, kUtf16LeBom)) {
    bytes.erase(0, 2);
  }
}

std::string MyTextEnc_ToUtf8(std::string_view bytes) {
  MY_TRACE("MyTextEnc_ToUtf8");
  std::string result;
  // Only a UTF-16/32 decode has a different text to fall back to when the
  // result is blank; every other branch falls back to its own result.
  bool decodedWide = false;
  if (MyTextEnc_IsAscii(bytes)) {
    result.assign(bytes);
  } else if (MyTextEnc_IsUtf8(bytes) ||
             (MyTextEnc_BomKind(bytes) == MY_BOM_UTF8 && MyTextEnc_IsAscii(bytes.substr(3)))) {
    // A UTF-8 mark in front of plain ASCII names UTF-8 too; read as a code page
    // the mark would survive as three stray letters.
    result.assign(bytes);
    MyTextEnc_RemoveBom(result);
  } else {
    const int32_t kind = MyTextEnc_BomKind(bytes);
    if (kind == MY_BOM_UTF32LE || kind == MY_BOM_UTF32BE) {
      result = Utf32ToUtf8(bytes, kind == MY_BOM_UTF32BE);
      decodedWide = true;
    } else if (kind == MY_BOM_UTF16LE || kind == MY_BOM_UTF16BE) {
      result = Utf16ToUtf8(bytes, kind == MY_BOM_UTF16BE);
      decodedWide = true;
    } else {
      result = Cp1252ToUtf8(bytes);
      MyTextEnc_RemoveBom(result);
    }
  }
  if (IsBlankBytes(result)) {
    if (decodedWide) result.assign(bytes);
    MyTextEnc_RemoveBom(result);
  }
  for (char& c : result)
    if (c == '\0') c = ' ';
  MyTextEnc_RemoveBom(result);
  return result;
}

void MyTextEnc_ToUtf8InPlace(std::string& bytes) {
  MY_TRACE("MyTextEnc_ToUtf8InPlace");
  const bool utf8 = MyTextEnc_IsAscii(bytes) || MyTextEnc_IsUtf8(bytes) ||
                    (MyTextEnc_BomKind(bytes) == MY_BOM_UTF8 &&
                     MyTextEnc_IsAscii(std::string_view(bytes).substr(3)));
  if (!utf8) {
    bytes = MyTextEnc_ToUtf8(bytes);
    return;
  }
  MyTextEnc_RemoveBom(bytes);
  for (char& c : bytes)
    if (c == '\0') c = ' ';
}

void MyUtf8_Append(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string MyUtf16_ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
        s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    MyUtf8_Append(out, c);
  }
  return out;
}

bool MyUtf8_ToUtf16(std::string_view s, std::u16string& out) {
  out.clear();
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    size_t len;
    if (b < 0x80) {
      cp = b;
      len = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      cp = b & 0x1F;
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      cp = b & 0x0F;
      len = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      cp = b & 0x07;
      len = 4;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    if (cp >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return true;
}
