/*
 * Converts host names between Unicode and their ASCII "xn--" form using the standard Punycode
 * algorithm. MyPunycode_Decode and MyPunycode_Encode turn digit text into code points and back,
 * checking for overflow as they go. MyPunycode_EncodeLabel maps one label (NFKC, lower case, NFC)
 * before encoding it, and MyPunycode_IsNameLabel accepts an "xn--" label only when re-encoding its
 * decoded characters gives the same text. MyPunycode_MapHost and MyPunycode_EncodeHost prepare a
 * whole host and then encode it label by label, and MyPunycode_EncodeUrl rebuilds an address
 * around the encoded host. No state is shared between calls.
 */
#include "web/mypunycode.h"

#include <QChar>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "foundation/mytextencoding.h"
#include "platform/myascii.h"
#include "tracing/mytrace.h"
#include "web/myurltools.h"

namespace {

constexpr uint32_t kBase = 36;
constexpr uint32_t kTMin = 1;
constexpr uint32_t kTMax = 26;
constexpr uint32_t kSkew = 38;
constexpr uint32_t kDamp = 700;
constexpr uint32_t kInitialBias = 72;
constexpr uint32_t kInitialN = 128;
// Length cap in both MyPunycode_Decode and MyPunycode_EncodeLabel; it keeps the encoder's
// quadratic work bounded.
constexpr size_t kMaxLabelLength = 255;
constexpr uint32_t kMaxInt = std::numeric_limits<uint32_t>::max();

// Digits 0-25 are "a"-"z" and 26-35 are "0"-"9": 27 gives "1".
char EncodeDigit(uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// With firstTime, 1000 is damped to 1000/700 = 1; adding 1/numPoints (numPoints 1) gives 2, which
// is below 455, so the loop is skipped and 36*2/40 = 1 comes back.
uint32_t Adapt(uint32_t delta, uint32_t numPoints, bool firstTime) {
  delta = firstTime ? delta / kDamp : delta / 2;
  delta += delta / numPoints;
  uint32_t k = 0;
  // The threshold is (35*26)/2 = 455; each pass divides delta by 35 and moves k one base further.
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

bool IsBasicLabelChar(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
         c == u'-';
}

// UTF-16 to code points; a lone surrogate stays a value of its own.
std::u32string ToCodePoints(const std::u16string& s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(MyUtf16_NextCodePoint(s, i));
  return out;
}

}  // namespace

bool MyPunycode_Decode(const std::string& text, std::u32string& out) {
  MY_TRACE("MyPunycode_Decode");
  out.clear();
  const auto fail = [&out] {
    out.clear();
    return false;
  };
  if (text.size() > kMaxLabelLength) return fail();
  // Only the last "-" separates the literal part, which may hold dashes of its own; with no dash
  // every byte is a digit.
  const size_t dash = text.rfind('-');
  const size_t basic = dash == std::string::npos ? 0 : dash;
  for (size_t i = 0; i < basic; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return fail();
    out.push_back(static_cast<unsigned char>(text[i]));
  }
  uint32_t n = kInitialN;
  uint32_t i = 0;
  uint32_t bias = kInitialBias;
  size_t in = dash == std::string::npos ? 0 : dash + 1;
  while (in < text.size()) {
    const uint32_t oldI = i;
    uint32_t w = 1;
    // Each delta is a variable-length number. Weights grow by (36 - t), where t is k - bias
    // clamped to the range 1-26.
    for (uint32_t k = kBase;; k += kBase) {
      if (in >= text.size()) return fail();
      const char c = text[in++];
      uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<uint32_t>(c - '0') + 26;
      } else if (c >= 'a' && c <= 'z') {
        digit = static_cast<uint32_t>(c - 'a');
      } else if (c >= 'A' && c <= 'Z') {
        digit = static_cast<uint32_t>(c - 'A');
      } else {
        return fail();
      }
      // Checks that digit*w fits before adding it, so i never wraps.
      if (digit > (kMaxInt - i) / w) return fail();
      i += digit * w;
      const uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
      // A digit below its threshold is the last digit of the number.
      if (digit < t) break;
      if (w > kMaxInt / (kBase - t)) return fail();
      w *= kBase - t;
    }
    const auto count = static_cast<uint32_t>(out.size() + 1);
    bias = Adapt(i - oldI, count, oldI == 0);
    // i holds both the new code point and its position. For "bcher-kva" the digits give i = 745
    // with count 6, so n becomes 128+124 = 252 ("ü") at position 745 % 6 = 1.
    if (i / count > kMaxInt - n) return fail();
    n += i / count;
    i %= count;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return fail();
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    // The next delta counts on from just after the inserted character.
    ++i;
  }
  return true;
}

// First copies the basic code points and then a "-" when there are any. After that, each round
// handles the smallest code point not yet written.
bool MyPunycode_Encode(const std::u32string& codePoints, std::string& out) {
  MY_TRACE("MyPunycode_Encode");
  out.clear();
  for (char32_t c : codePoints) {
    if (c > 0x10FFFF) {
      out.clear();
      return false;
    }
    if (c < 0x80) out.push_back(static_cast<char>(c));
  }
  const auto b = static_cast<uint32_t>(out.size());
  if (b > 0) out.push_back('-');
  // Bounds the length so that h+1 and the delta products stay within 32 bits.
  if (codePoints.size() > kMaxInt / 2) {
    out.clear();
    return false;
  }
  const auto length = static_cast<uint32_t>(codePoints.size());

  uint32_t n = kInitialN;
  uint32_t delta = 0;
  uint32_t bias = kInitialBias;
  // h counts the code points already written, starting with the basic ones.
  uint32_t h = b;
  while (h < length) {
    uint32_t m = kMaxInt;
    for (char32_t c : codePoints) {
      if (c >= n && c < m) m = c;
    }
    // Checks before adding (m - n)*(h+1), which moves delta past every position for the code
    // points between n and m.
    if (m - n > (kMaxInt - delta) / (h + 1)) {
      out.clear();
      return false;
    }
    delta += (m - n) * (h + 1);
    n = m;
    for (char32_t c : codePoints) {
      // Each smaller code point passed on the way to an occurrence of n adds one to delta.
      if (c < n) {
        if (delta == kMaxInt) {
          out.clear();
          return false;
        }
        ++delta;
      }
      if (c == n) {
        uint32_t q = delta;
        // Writes delta as variable-length digits with the same thresholds MyPunycode_Decode reads.
        for (uint32_t k = kBase;; k += kBase) {
          const uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
          if (q < t) break;
          out.push_back(EncodeDigit(t + (q - t) % (kBase - t)));
          q = (q - t) / (kBase - t);
        }
        out.push_back(EncodeDigit(q));
        bias = Adapt(delta, h + 1, h == b);
        delta = 0;
        ++h;
      }
    }
    // Moves delta and n on for the next round.
    ++delta;
    ++n;
  }
  return true;
}

std::u16string MyPunycode_EncodeLabel(const std::u16string& label) {
  MY_TRACE("MyPunycode_EncodeLabel");
  if (label.empty()) return label;
  // DNS labels hold at most 63 bytes; a longer one names no host, and the
  // encoder's time grows with the square of the length.
  if (label.size() > kMaxLabelLength) return label;
  // A label already in "xn--" form, in any case, is left unchanged.
  if (label.size() >= 4 && (label[0] == u'x' || label[0] == u'X') &&
      (label[1] == u'n' || label[1] == u'N') && label[2] == u'-' && label[3] == u'-') {
    return label;
  }
  bool hasNonAscii = false;
  for (char16_t c : label) {
    if (c < 0x80 && !IsBasicLabelChar(c)) return label;
    if (c >= 0x80) hasNonAscii = true;
  }
  if (!hasNonAscii) return label;

  // Browsers map compatibility forms, case and canonical forms before encoding;
  // without this a fullwidth, upper-case or decomposed label asks for a
  // different domain. Lower case after the compatibility mapping, which may
  // give capitals ("\u210C" is "H").
  const std::u16string mapped = QString::fromStdU16String(label)
                                    .normalized(QString::NormalizationForm_KC)
                                    .toLower()
                                    .normalized(QString::NormalizationForm_C)
                                    .toStdU16String();
  // The check is repeated after mapping, because NFKC can produce characters that fall outside the
  // letter, digit and "-" set.
  if (mapped.size() > kMaxLabelLength) return label;
  hasNonAscii = false;
  for (char16_t c : mapped) {
    if (c < 0x80 && !IsBasicLabelChar(c)) return label;
    if (c >= 0x80) hasNonAscii = true;
  }
  if (!hasNonAscii) return mapped;

  std::string encoded;
  if (!MyPunycode_Encode(ToCodePoints(mapped), encoded)) return label;
  std::u16string result = u"xn--";
  // The encoded text is ASCII, so widening it byte by byte is exact.
  for (char c : encoded) result.push_back(static_cast<char16_t>(c));
  return result;
}

bool MyPunycode_IsNameLabel(std::string_view label) {
  MY_TRACE("MyPunycode_IsNameLabel");
  if (label.size() < 4 || !MyAscii_SameText(label.substr(0, 4), "xn--")) return false;
  // Hosts are read without regard to case: "XN--BCHER-KVA" is "xn--bcher-kva".
  const std::string ace = MyAscii_LowerCopy(label.substr(4));
  std::u32string decoded;
  // An empty result, as for a bare "xn--", is not a name.
  if (!MyPunycode_Decode(ace, decoded) || decoded.empty()) return false;
  bool hasNonAscii = false;
  for (size_t i = 0; i < decoded.size(); ++i) {
    const char32_t c = decoded[i];
    if (c < 0x80) {
      if (!IsBasicLabelChar(static_cast<char16_t>(c))) return false;
      continue;
    }
    hasNonAscii = true;
    // Rejects control, format, surrogate, private-use, unassigned and separator characters.
    switch (QChar::category(c)) {
      case QChar::Other_Control:
      case QChar::Other_Format:
      case QChar::Other_Surrogate:
      case QChar::Other_PrivateUse:
      case QChar::Other_NotAssigned:
      case QChar::Separator_Space:
      case QChar::Separator_Line:
      case QChar::Separator_Paragraph:
        return false;
      case QChar::Mark_NonSpacing:
      case QChar::Mark_SpacingCombining:
      case QChar::Mark_Enclosing:
        if (i == 0) return false;  // a mark has nothing to sit on
        break;
      default:
        break;
    }
  }
  // All ASCII needs no "xn--"; and a name not in the form a browser writes
  // (capitals, decomposed letters) has another label of its own.
  if (!hasNonAscii) return false;
  // The code points are encoded again, and the label counts only if the text after "xn--" matches
  // the lower-cased input, so capitals and decomposed forms fail.
  const std::u16string again = MyPunycode_EncodeLabel(
      QString::fromUcs4(decoded.data(), static_cast<qsizetype>(decoded.size())).toStdU16String());
  return again.size() == ace.size() + 4 &&
         std::equal(ace.begin(), ace.end(), again.begin() + 4,
                    [](char a, char16_t b) { return static_cast<char16_t>(a) == b; });
}

bool MyPunycode_MapHost(const std::string& host, std::string& mapped) {
  mapped = host;
  // ASCII hosts need no mapping.
  if (std::all_of(host.begin(), host.end(), [](char c) { return (c & 0x80) == 0; })) return true;
  std::u16string wide;
  // Text that is not valid UTF-8 is accepted, and mapped stays equal to the host.
  if (!MyUtf8_ToUtf16(host, wide)) return true;
  for (char16_t& c : wide) {
    // The three ideographic full stops become "." before NFKC, so that they split labels just as
    // "." does.
    if (c == u'\u3002' || c == u'\uFF0E' || c == u'\uFF61') c = u'.';
  }
  const std::u16string plain =
      QString::fromStdU16String(wide).normalized(QString::NormalizationForm_KC).toStdU16String();
  mapped = MyUtf16_ToUtf8(plain);
  // Browsers take no other character that holds a dot ("\u2488" is "1."): it
  // would make a label boundary no one wrote.
  return std::count(plain.begin(), plain.end(), u'.') == std::count(wide.begin(), wide.end(), u'.');
}

std::string MyPunycode_EncodeHost(const std::string& hostAsWritten) {
  MY_TRACE("MyPunycode_EncodeHost");
  std::string host;
  // A host whose mapping holds what no host may ("a\uFF0Fb" is "a/b") keeps its
  // form: as "a/b" it would split the address anew, and as written it is
  // refused wherever a host is judged.
  if (!MyPunycode_MapHost(hostAsWritten, host)) return hostAsWritten;
  // The character check runs only when mapping changed the host.
  if (host != hostAsWritten && !MyUrl_HasSoundHostCharacters(host)) return hostAsWritten;
  std::string result;
  size_t start = 0;
  while (true) {
    // Empty labels, such as the one after a trailing dot, pass through EncodeLabel unchanged.
    const size_t dot = host.find('.', start);
    const std::string label =
        host.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    std::u16string wide;
    if (MyUtf8_ToUtf16(label, wide)) {
      const std::u16string encoded = MyPunycode_EncodeLabel(wide);
      // An unchanged label keeps its original UTF-8 bytes.
      result += encoded == wide ? label : MyUtf16_ToUtf8(encoded);
    } else {
      result += label;
    }
    if (dot == std::string::npos) break;
    result.push_back('.');
    start = dot + 1;
  }
  return result;
}

std::string MyPunycode_EncodeUrl(const std::string& url) {
  MY_TRACE("MyPunycode_EncodeUrl");
  // Without a scheme there is no host to convert (mailto:, relative links).
  if (url.find("://") == std::string::npos) return url;
  const RCrackUrl parts = MyUrl_Crack(url);
  if (parts.Scheme.empty()) return url;
  const std::string host = MyPunycode_EncodeHost(parts.Host);
  // When the host needs no conversion, the address is returned exactly as written, query and
  // fragment included.
  if (host == parts.Host) return url;
  // The login stays as written: without it the server asks for one.
  std::string result = parts.Scheme + "://";
  // An "@" counts as ending a login only when it comes before the first "/", "?" or "#" after the
  // slashes that follow the scheme.
  if (const size_t at = url.find('@'); at != std::string::npos) {
    size_t start = url.find("://") + 3;
    while (start < url.size() && url[start] == '/') ++start;
    if (at < url.find_first_of("/?#", start)) result.append(url, start, at + 1 - start);
  }
  result += host;
  if (!parts.Port.empty()) result += ":" + parts.Port;
  // MyUrl_Crack removes the leading slashes from a path that starts with "/", so one is written
  // here; a path of "?q" gives "/?q".
  result += "/";
  if (parts.Path != "/") result += parts.Path;
  return result;
}
