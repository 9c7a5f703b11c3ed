#include "foundation/mytextencoding.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/mytextsimd.h"
#include "tracing/mytrace.h"

size_t MyUtf8_SequenceAt(const unsigned char* p, size_t n, size_t i, size_t& taken) {
  const unsigned char b = p[i];
  size_t need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2;
    if (b == 0xE0) lo = 0xA0;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    taken = 1;
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= n || p[i + k] < lo || p[i + k] > hi) {
      taken = k;
      return 0;
    }
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

const std::string_view kUtf8Bom("\xEF\xBB\xBF", 3);
const std::string_view kUtf32BeBom("\x00\x00\xFE\xFF", 4);
const std::string_view kUtf32LeBom("\xFF\xFE\x00\x00", 4);
const std::string_view kUtf16BeBom("\xFE\xFF", 2);
const std::string_view kUtf16LeBom("\xFF\xFE", 2);

constexpr uint32_t kReplacement = 0xFFFD;

// Windows-1252 for 80-9F; its five unassigned bytes map to the C1 controls of
// the same value, as the system conversion does, so nothing is lost.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsBlankBytes(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 33) return false;
  return true;
}

// What one pass over the bytes found.
enum class TextKind {
  Ascii,        // no byte above 127
  Utf8,         // valid UTF-8 with a character above 127 other than a mark
  MarkedAscii,  // ASCII once its EF BB BF marks are gone, the only bytes above 127
  Other,        // not UTF-8 as it stands: the full rules decide
};

struct TextScan {
  TextKind Kind = TextKind::Other;
  bool Valid = false;   // valid UTF-8 (pure ASCII included)
  bool High = false;    // a character above 127 that is not a mark
  bool Nul = false;     // holds a NUL byte
  size_t Marks = 0;     // EF BB BF sequences
  size_t FaultEnd = 0;  // not valid: the first fault shows in the bytes before this
};

// The word-at-a-time scans below read the first byte of a word as its lowest.
static_assert(std::endian::native == std::endian::little);

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLowBits = 0x0101010101010101ull;

// The validity test of MyTextEnc_IsValidUtf8 in one pass, eight ASCII bytes at
// a time, noting on the way what the conversion needs to know. False for
// bytes that are not UTF-8.
bool ScanScalar(const unsigned char* p, size_t n, TextScan& scan, bool& high) {
  uint64_t zeros = 0;
  size_t i = 0;
  while (i < n) {
    for (; i + 8 <= n; i += 8) {
      uint64_t v;
      std::memcpy(&v, p + i, 8);
      const uint64_t highs = v & kHighBits;
      if (highs == 0) {
        zeros |= (v - kLowBits) & ~v & kHighBits;
        continue;
      }
      // Straight to the word's first high byte; the ASCII bytes before it
      // count for NULs (the lowest flag of the zero test is never a false one).
      const unsigned ascii = static_cast<unsigned>(std::countr_zero(highs)) / 8;
      if (ascii > 0) zeros |= (v - kLowBits) & ~v & kHighBits & ((uint64_t{1} << (8 * ascii)) - 1);
      i += ascii;
      break;
    }
    if (i == n) break;
    const unsigned char b = p[i];
    if (b < 0x80) {
      scan.Nul |= b == 0;
      ++i;
      continue;
    }
    size_t taken = 0;
    const size_t len = MyUtf8_SequenceAt(p, n, i, taken);
    if (len == 0) {
      scan.FaultEnd = std::min(n, i + 4);
      return false;
    }
    if (len == 3 && b == 0xEF && p[i + 1] == 0xBB && p[i + 2] == 0xBF) {
      ++scan.Marks;
    } else {
      high = true;
    }
    i += len;
  }
  scan.Nul |= zeros != 0;
  return true;
}

// The kind of the valid text whose scan found what `scan` holds.
void SetKind(TextScan& scan) {
  if (scan.High) {
    scan.Kind = TextKind::Utf8;
  } else if (scan.Marks == 0) {
    scan.Kind = TextKind::Ascii;
  } else {
    // Plain files joined after their marks: read as a code page, each mark
    // would survive as three letters.
    scan.Kind = TextKind::MarkedAscii;
  }
}

TextScan ScanText(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  TextScan scan;
  bool high = false;  // a character above 127 that is not a mark
  if (MyTextSimd_Enabled()) {
    const MyUtf8Tally tally = MyTextSimd_ScanUtf8(p, n);
    if (!tally.Valid) {
      scan.FaultEnd = tally.FaultEnd;
      return scan;
    }
    scan.Nul = tally.Nul;
    scan.Marks = tally.Marks;
    // In valid UTF-8 every EF BB BF is a whole mark of three bytes.
    high = tally.HighBytes != 3 * tally.Marks;
  } else if (!ScanScalar(p, n, scan, high)) {
    TextScan fault;
    fault.FaultEnd = scan.FaultEnd;
    return fault;
  }
  scan.Valid = true;
  scan.High = high;
  SetKind(scan);
  return scan;
}

// The length of the bytes before a sequence their end may have cut: up to
// three continuation bytes at the end and the lead byte before them go.
size_t WholeSequences(std::string_view s) {
  size_t cut = s.size();
  while (cut > 0 && s.size() - cut < 3 && (static_cast<unsigned char>(s[cut - 1]) & 0xC0) == 0x80)
    --cut;
  if (cut > 0 && static_cast<unsigned char>(s[cut - 1]) >= 0xC0) --cut;
  return cut;
}

// Bytes from `from` on moved to the front, marks taken out and NUL bytes made
// blanks: the whole conversion of ASCII and UTF-8 text, in place.
void CompactText(std::string& bytes, size_t from, const TextScan& scan) {
  if (scan.Marks == 0 && !scan.Nul) {
    if (from > 0) bytes.erase(0, from);
    return;
  }
  char* d = bytes.data();
  const size_t n = bytes.size();
  size_t out = 0;
  for (size_t in = from; in < n;) {
    const char c = d[in];
    if (c == '\xEF' && in + 2 < n && d[in + 1] == '\xBB' && d[in + 2] == '\xBF') {
      in += 3;
      continue;
    }
    d[out++] = c == '\0' ? ' ' : c;
    ++in;
  }
  bytes.resize(out);
}

// Room for n more bytes at the end of s: the caller writes them and gives
// back what it did not write. The room is cleared first; asked for a block or
// a piece at a time, that touches only memory the writer touches next.
char* GrowRoom(std::string& s, size_t n) {
  const size_t old = s.size();
  s.resize(old + n);
  return s.data() + old;
}

// The decoders write blocks straight into a result whose room is reserved
// once: only the pages the text needs are touched, and the result never
// moves (fresh memory is costly, a page fault per 4 KB).
// Between the vector steps the scalar code takes up to kScalarRun units,
// where the rules beyond plain characters are kept.
constexpr size_t kBlock = 4096;
constexpr size_t kScalarRun = 32;
// Room beyond a block's worst case: the vector steps' overrun, and a pair
// the scalar code finishes after the block's end.
constexpr size_t kOverrun = 64;

// One character of a decoded wide text as UTF-8: U+0000 as a blank, U+FEFF
// left out (the conversion removes marks anyway), and what is no character
// as U+FFFD.
inline void PutWide(uint32_t c, unsigned char*& o) {
  if (c < 0x80) {
    *o++ = c == 0 ? ' ' : static_cast<unsigned char>(c);
  } else if (c < 0x800) {
    *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
    *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000 && !MyUtf16_IsSurrogate(c)) {
    if (c == 0xFEFF) return;
    *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
    *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else if (c >= 0x10000 && c <= 0x10FFFF) {
    *o++ = static_cast<unsigned char>(0xF0 | (c >> 18));
    *o++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
  } else {
    *o++ = 0xEF;
    *o++ = 0xBF;
    *o++ = 0xBD;
  }
}

// Runs a decoder over `count` units in blocks, appending to `out`, whose
// room the caller reserved once: `perUnit` bytes a unit at most, and
// kOverrun. `vector(k, end, o)` takes what it can from unit k on and answers
// how many it took; `scalar(k, stop, o)` takes the units up to `stop` (one
// more for a pair at its end) and answers where it ended.
template <typename Vector, typename Scalar>
void DecodeInBlocks(size_t count, size_t perUnit, std::string& out, Vector vector, Scalar scalar) {
  const bool useVector = MyTextSimd_Enabled();
  size_t k = 0;
  while (k < count) {
    const size_t end = std::min(count, k + kBlock);
    // The block's worst case only, which the reserved room always holds.
    const size_t at = out.size();
    unsigned char* const start =
        reinterpret_cast<unsigned char*>(GrowRoom(out, (end - k) * perUnit + kOverrun));
    unsigned char* o = start;
    while (k < end) {
      if (useVector) k += vector(k, end, o);
      k = scalar(k, std::min(end, k + kScalarRun), o);
    }
    out.resize(at + static_cast<size_t>(o - start));
  }
}

// UTF-16 with its mark as UTF-8 in one pass, each character as PutWide puts
// it: an unpaired surrogate becomes U+FFFD, an odd last byte is dropped.
void Utf16ToUtf8Append(std::string_view bytes, bool bigEndian, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t units = bytes.size() / 2;
  const size_t hi = bigEndian ? 0 : 1;
  const size_t lo = 1 - hi;
  const auto unit = [&](size_t k) -> uint32_t {
    return (uint32_t{p[2 * k + hi]} << 8) | p[2 * k + lo];
  };
  DecodeInBlocks(
      units, 3, out,
      [&](size_t k, size_t end, unsigned char*& o) {
        return MyTextSimd_Utf16ToUtf8(p + 2 * k, end - k, bigEndian, o);
      },
      [&](size_t k, size_t stop, unsigned char*& o) {
        for (; k < stop; ++k) {
          // Four ASCII units that are not NUL at once.
          while (k + 4 <= stop) {
            uint64_t v;
            std::memcpy(&v, p + 2 * k, 8);
            if (bigEndian)
              v = ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
            if ((v & 0xFF80FF80FF80FF80ull) != 0 ||
                ((v - 0x0001000100010001ull) & ~v & 0x8000800080008000ull) != 0)
              break;
            o[0] = static_cast<unsigned char>(v);
            o[1] = static_cast<unsigned char>(v >> 16);
            o[2] = static_cast<unsigned char>(v >> 32);
            o[3] = static_cast<unsigned char>(v >> 48);
            o += 4;
            k += 4;
          }
          if (k == stop) break;
          uint32_t c = unit(k);
          if (MyUtf16_IsHighSurrogate(c) && k + 1 < units && MyUtf16_IsLowSurrogate(unit(k + 1)))
            c = MyUtf16_JoinSurrogates(c, unit(++k));
          PutWide(c, o);
        }
        return k;
      });
}

// UTF-32 with its mark as UTF-8 in one pass, each character as PutWide puts
// it; trailing bytes short of a character are dropped.
void Utf32ToUtf8Append(std::string_view bytes, bool bigEndian, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t chars = bytes.size() / 4;
  DecodeInBlocks(
      chars, 4, out,
      [&](size_t k, size_t end, unsigned char*& o) {
        return MyTextSimd_Utf32ToUtf8(p + 4 * k, end - k, bigEndian, o);
      },
      [&](size_t k, size_t stop, unsigned char*& o) {
        for (; k < stop; ++k) {
          const unsigned char* q = p + 4 * k;
          const uint32_t c =
              bigEndian
                  ? (uint32_t{q[0]} << 24) | (uint32_t{q[1]} << 16) | (uint32_t{q[2]} << 8) | q[3]
                  : (uint32_t{q[3]} << 24) | (uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0];
          PutWide(c, o);
        }
        return k;
      });
}

// Windows-1252 as UTF-8 in one pass, NUL bytes as blanks, block by block;
// ASCII words are copied as they stand. The result never holds a mark.
void Cp1252ToUtf8Append(std::string_view bytes, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  DecodeInBlocks(
      n, 3, out,
      [&](size_t k, size_t end, unsigned char*& o) {
        return MyTextSimd_Cp1252ToUtf8(p + k, end - k, o);
      },
      [&](size_t k, size_t stop, unsigned char*& o) {
        while (k < stop) {
          if (k + 8 <= stop) {
            uint64_t v;
            std::memcpy(&v, p + k, 8);
            if (((v & kHighBits) | ((v - kLowBits) & ~v & kHighBits)) == 0) {
              std::memcpy(o, &v, 8);
              o += 8;
              k += 8;
              continue;
            }
          }
          const unsigned char b = p[k++];
          if (b < 0x80) {
            *o++ = b == 0 ? ' ' : b;
            continue;
          }
          const uint32_t c = b < 0xA0 ? kCp1252High[b - 0x80] : b;
          if (c < 0x800) {
            *o++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
          } else {
            *o++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *o++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *o++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
          }
        }
        return k;
      });
}

// The decodes of ConvertOtherText.
enum Decode { kUndecided, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be, kCp1252 };

Decode DecodeOfMark(int32_t bomKind) {
  switch (bomKind) {
    case MY_BOM_UTF16LE:
      return kUtf16Le;
    case MY_BOM_UTF16BE:
      return kUtf16Be;
    case MY_BOM_UTF32LE:
      return kUtf32Le;
    case MY_BOM_UTF32BE:
      return kUtf32Be;
    default:
      return kCp1252;
  }
}

// The room a decode of `bytes` bytes is given once: UTF-16 takes at most
// three bytes a unit, UTF-32 four a character. Windows-1252 gets half again
// as much: more than a text of a Western language needs (one byte above 127
// takes two or three); a text that needs more grows its room, as any
// appended string does.
size_t DecodeRoom(Decode decode, size_t bytes) {
  switch (decode) {
    case kUtf16Le:
    case kUtf16Be:
      return bytes / 2 * 3 + kOverrun;
    case kUtf32Le:
    case kUtf32Be:
      return bytes / 4 * 4 + kOverrun;
    default:
      return bytes + bytes / 2 + kOverrun;
  }
}

void DecodeAppend(Decode decode, std::string_view bytes, std::string& out) {
  switch (decode) {
    case kUtf16Le:
    case kUtf16Be:
      Utf16ToUtf8Append(bytes, decode == kUtf16Be, out);
      break;
    case kUtf32Le:
    case kUtf32Be:
      Utf32ToUtf8Append(bytes, decode == kUtf32Be, out);
      break;
    default:
      Cp1252ToUtf8Append(bytes, out);
      break;
  }
}

// Steps 5 and 6 of the conversion for text read as UTF-8: NUL bytes become
// blanks, marks go.
void FinishText(std::string& result) {
  if (IsBlankBytes(result)) MyTextEnc_RemoveBom(result);
  for (char& c : result)
    if (c == '\0') c = ' ';
  MyTextEnc_RemoveBom(result);
}

// The conversion of bytes that are not UTF-8 as they stand.
std::string ConvertOtherText(std::string_view bytes) {
  std::string result;
  if (MyTextEnc_IsUtf8(bytes)) {
    // UTF-8 once marks inside sequences are gone.
    result.assign(bytes);
    MyTextEnc_RemoveBom(result);
    FinishText(result);
    return result;
  }
  // Marks and NUL bytes are dealt with while decoding, and Windows-1252's
  // result holds no mark. Step 5's fall back to the undecoded bytes for a
  // blank result never applies to UTF-16 or UTF-32: the text starts with its
  // mark, U+FEFF, which counts as text.
  const Decode decode = DecodeOfMark(MyTextEnc_BomKind(bytes));
  result.reserve(DecodeRoom(decode, bytes.size()));
  DecodeAppend(decode, bytes, result);
  return result;
}

// The length of a leading UTF-32 or UTF-16 mark (UTF-32 tested first, as
// FF FE 00 00 is one), 0 without one.
size_t WideMarkLength(std::string_view bytes) {
  if (StartsWith(bytes, kUtf32BeBom) || StartsWith(bytes, kUtf32LeBom)) return 4;
  if (StartsWith(bytes, kUtf16BeBom) || StartsWith(bytes, kUtf16LeBom)) return 2;
  return 0;
}

// How the conversion decodes every text that starts with `head`, or
// kUndecided when the bytes after it may change that. It is so when the text
// is not UTF-8 (MyTextEnc_IsUtf8, whose check starts after a wide mark) for
// a fault the head shows, and no UTF-8 mark near that fault can mend it.
// The fault must lie well before the head's end, so that it is not one of a
// sequence the end cut and the check ends where it would in the whole text.
Decode SettledDecode(std::string_view head) {
  constexpr size_t kMargin = 256;
  const size_t wide = WideMarkLength(head);
  const TextScan scan = ScanText(head.substr(wide));
  if (scan.Valid || wide + scan.FaultEnd + kMargin > head.size()) return kUndecided;
  if (head.substr(0, wide + scan.FaultEnd + 2).find(kUtf8Bom) != std::string_view::npos)
    return kUndecided;
  // Not UTF-8, and with no leading UTF-8 mark: its mark, if any, says how.
  return DecodeOfMark(MyTextEnc_BomKind(head));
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
  // At least one byte above 127, and all of it valid: a mark counts as such a
  // byte here.
  const TextScan scan = ScanText(s);
  return scan.Valid && (scan.High || scan.Marks > 0);
}

bool MyTextEnc_IsUtf8(std::string_view bytes) {
  MY_TRACE("MyTextEnc_IsUtf8");
  // Copy only when a mark may change the answer: the text may be a whole
  // file. Without a mark, taking the marks out leaves the leading mark of
  // another encoding off, which a view does as well; and marks taken out can
  // only mend a fault among the bytes that show it.
  const size_t wide = WideMarkLength(bytes);
  const TextScan scan = ScanText(bytes.substr(wide));
  const bool markMatters = scan.Valid ? scan.Marks > 0
                                      : bytes.substr(0, wide + scan.FaultEnd + 2).find(kUtf8Bom) !=
                                            std::string_view::npos;
  if (!markMatters) return scan.Valid && scan.High;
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
  bytes.erase(0, WideMarkLength(bytes));
}

std::string MyTextEnc_ToUtf8(std::string_view bytes) {
  MY_TRACE("MyTextEnc_ToUtf8");
  const TextScan scan = ScanText(bytes);
  if (scan.Kind == TextKind::Other) return ConvertOtherText(bytes);
  std::string result(bytes);
  CompactText(result, 0, scan);
  return result;
}

void MyTextEnc_ToUtf8InPlace(std::string& bytes, size_t from) {
  MY_TRACE("MyTextEnc_ToUtf8InPlace");
  if (from > bytes.size()) from = bytes.size();
  const std::string_view view = std::string_view(bytes).substr(from);
  const TextScan scan = ScanText(view);
  if (scan.Kind == TextKind::Other) {
    bytes = ConvertOtherText(view);
    return;
  }
  CompactText(bytes, from, scan);
}

bool MyTextEnc_ConvertsToNewText(std::string_view head) {
  if (StartsWith(head, kUtf8Bom)) return true;
  // Left out: a sequence the cut may have split, which would look faulty.
  return !ScanText(head.substr(0, WholeSequences(head))).Valid;
}

void TMyTextDecoder::Reset() {
  started_ = false;
  out_.clear();
}

size_t TMyTextDecoder::Take(std::string_view bytes, bool last) {
  if (!started_) {
    started_ = true;
    out_.clear();
    kind_ = last ? kUndecided : SettledDecode(bytes);
    out_.reserve(kind_ == kUndecided ? expected_
                                     : DecodeRoom(static_cast<Decode>(kind_), expected_));
    valid_ = true;
    high_ = nul_ = false;
    marks_ = 0;
    scanned_ = 0;
    roomed_ = false;
  }
  if (kind_ == kUndecided) {
    // Kept as they come (read straight into place, but for the first piece),
    // and checked as UTF-8 while they are at hand; the checks are cut between
    // sequences, so they all pass just when a check of the whole text would.
    if (roomed_) {
      roomed_ = false;
      out_.resize(roomAt_ + bytes.size());
    } else {
      out_.append(bytes);
    }
    const std::string_view rest = std::string_view(out_).substr(scanned_);
    const std::string_view piece = rest.substr(0, last ? rest.size() : WholeSequences(rest));
    if (valid_) {
      const TextScan scan = ScanText(piece);
      valid_ = scan.Valid;
      high_ |= scan.High;
      nul_ |= scan.Nul;
      marks_ += scan.Marks;
    }
    scanned_ += piece.size();
    if (last) Finish();
    return bytes.size();
  }
  // Whole units only, and never a high surrogate whose partner may follow.
  size_t n = bytes.size();
  if (!last && (kind_ == kUtf16Le || kind_ == kUtf16Be)) {
    n &= ~size_t{1};
    if (n >= 2) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
      const unsigned char hi = kind_ == kUtf16Be ? p[n - 2] : p[n - 1];
      if ((hi & 0xFC) == 0xD8) n -= 2;
    }
  } else if (!last && (kind_ == kUtf32Le || kind_ == kUtf32Be)) {
    n &= ~size_t{3};
  }
  DecodeAppend(static_cast<Decode>(kind_), bytes.substr(0, n), out_);
  return last ? bytes.size() : n;
}

char* TMyTextDecoder::Room(size_t n) {
  if (!started_ || kind_ != kUndecided) return nullptr;
  // The kernel's copy goes straight to the result: nothing is copied out of
  // a buffer of the reader's.
  roomAt_ = out_.size();
  roomed_ = true;
  return GrowRoom(out_, n);
}

void TMyTextDecoder::Finish() {
  // What MyTextEnc_ToUtf8InPlace does with the whole text, from the pieces' checks.
  TextScan scan;
  scan.Valid = valid_;
  scan.High = high_;
  scan.Nul = nul_;
  scan.Marks = marks_;
  if (valid_) SetKind(scan);
  if (scan.Kind == TextKind::Other)
    out_ = ConvertOtherText(out_);
  else
    CompactText(out_, 0, scan);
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
  for (size_t i = 0; i < s.size();) {
    const char32_t c = MyUtf16_NextCodePoint(s, i);
    MyUtf8_Append(out, MyUtf16_IsSurrogate(c) ? kReplacement : c);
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
