#include "foundation/mycase.h"

#include <QChar>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/myascii.h"
#include "tracing/mytrace.h"

uint16_t MyCaseTable[65536];

namespace {

uint16_t gUpperTable[65536];
std::atomic<bool> gBuilt{false};
std::once_flag gBuildOnce;

constexpr int Utf8Length(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

void FillTables() {
  for (uint32_t c = 0; c < 65536; ++c) {
    // Surrogate units keep their value: they only make sense in pairs.
    uint32_t lower = (c >= 0xD800 && c <= 0xDFFF) ? c : QChar::toLower(static_cast<char32_t>(c));
    uint32_t upper = (c >= 0xD800 && c <= 0xDFFF) ? c : QChar::toUpper(static_cast<char32_t>(c));
    if (lower > 0xFFFF || Utf8Length(lower) != Utf8Length(c)) lower = c;
    if (upper > 0xFFFF || Utf8Length(upper) != Utf8Length(c)) upper = c;
    MyCaseTable[c] = static_cast<uint16_t>(lower);
    gUpperTable[c] = static_cast<uint16_t>(upper);
  }
  gBuilt.store(true, std::memory_order_release);
}

inline void EnsureTables() {
  if (!gBuilt.load(std::memory_order_acquire)) MyCaseTable_Build();
}

inline bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Walks UTF-8 by hand so that every byte is accounted for: a valid sequence of
// up to three bytes is mapped through `table`, anything else is copied as is.
std::string MapUtf8(std::string_view text, const uint16_t* table) {
  std::string out(text);
  const size_t n = out.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char b0 = static_cast<unsigned char>(out[i]);
    if (b0 < 0x80) {
      out[i] = static_cast<char>(table[b0]);
      ++i;
      continue;
    }
    if (b0 >= 0xC2 && b0 <= 0xDF && i + 1 < n && IsCont(static_cast<unsigned char>(out[i + 1]))) {
      uint32_t c = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(out[i + 1]) & 0x3Fu);
      uint32_t m = table[c];
      out[i] = static_cast<char>(0xC0 | (m >> 6));
      out[i + 1] = static_cast<char>(0x80 | (m & 0x3F));
      i += 2;
      continue;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF && i + 2 < n) {
      const unsigned char b1 = static_cast<unsigned char>(out[i + 1]);
      const unsigned char b2 = static_cast<unsigned char>(out[i + 2]);
      if (IsCont(b1) && IsCont(b2) && (b0 != 0xE0 || b1 >= 0xA0)) {
        uint32_t c = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
        uint32_t m = table[c];
        out[i] = static_cast<char>(0xE0 | (m >> 12));
        out[i + 1] = static_cast<char>(0x80 | ((m >> 6) & 0x3F));
        out[i + 2] = static_cast<char>(0x80 | (m & 0x3F));
        i += 3;
        continue;
      }
    }
    // Four-byte sequences become surrogate pairs, which map to themselves;
    // stray bytes are kept. Either way the bytes stay.
    ++i;
  }
  return out;
}

}  // namespace

void MyCaseTable_Build() {
  MY_TRACE("MyCaseTable_Build");
  std::call_once(gBuildOnce, FillTables);
}

bool MyIsAscii(std::string_view text) {
  MY_TRACE("MyIsAscii");
  for (char c : text)
    if (static_cast<unsigned char>(c) > 127) return false;
  return true;
}

std::string MyLowerCase(std::string_view text) {
  MY_TRACE("MyLowerCase");
  if (MyIsAscii(text)) return MyAscii_LowerCopy(text);
  EnsureTables();
  return MapUtf8(text, MyCaseTable);
}

std::string MyUpperCase(std::string_view text) {
  MY_TRACE("MyUpperCase");
  if (MyIsAscii(text)) return MyAscii_UpperCopy(text);
  EnsureTables();
  return MapUtf8(text, gUpperTable);
}

char16_t MyWideLowerCaseChar(char16_t c) {
  MY_TRACE("MyWideLowerCaseChar");
  EnsureTables();
  return static_cast<char16_t>(MyCaseTable[c]);
}

std::u16string MyWideLowerCase(std::u16string_view text) {
  MY_TRACE("MyWideLowerCase");
  EnsureTables();
  std::u16string out(text);
  for (char16_t& c : out) c = static_cast<char16_t>(MyCaseTable[c]);
  return out;
}

int32_t MyPosText(std::string_view sub, std::string_view text) {
  MY_TRACE("MyPosText");
  if (sub.empty()) return 0;
  const size_t at = MyAscii_FindText(text, sub);
  return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

bool MyContainsText(std::string_view text, std::string_view sub) {
  MY_TRACE("MyContainsText");
  return MyPosText(sub, text) > 0;
}

std::string MyStringReplaceFast(std::string_view text, std::string_view search,
                                std::string_view replacement, bool ignoreCase) {
  MY_TRACE("MyStringReplaceFast");
  if (search.empty()) return std::string(text);

  // Comparison copies; lower-casing keeps byte lengths, so a position in the
  // copy is the same position in the text.
  std::string textLower, searchLower;
  std::string_view hay = text, needle = search;
  if (ignoreCase && MyUpperCase(search) != MyLowerCase(search)) {
    if (MyIsAscii(search)) {
      textLower = MyAscii_LowerCopy(text);
      searchLower = MyAscii_LowerCopy(search);
    } else {
      textLower = MyLowerCase(text);
      searchLower = MyLowerCase(search);
    }
    hay = textLower;
    needle = searchLower;
  }

  size_t matches = 0;
  for (size_t pos = hay.find(needle); pos != std::string_view::npos;
       pos = hay.find(needle, pos + needle.size()))
    ++matches;
  if (matches == 0) return std::string(text);

  std::string out;
  out.reserve(text.size() - matches * search.size() + matches * replacement.size());
  size_t from = 0;
  for (size_t pos = hay.find(needle); pos != std::string_view::npos;
       pos = hay.find(needle, pos + needle.size())) {
    out.append(text.substr(from, pos - from));
    out.append(replacement);
    from = pos + needle.size();
  }
  out.append(text.substr(from));
  return out;
}

std::string MyStringReplace(std::string_view text, std::string_view search,
                            std::string_view replacement, bool ignoreCase) {
  MY_TRACE("MyStringReplace");
  return MyStringReplaceFast(text, search, replacement, ignoreCase);
}
