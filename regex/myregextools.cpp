#include "regex/myregextools.h"

#include <QString>
#include <memory>
#include <string_view>

#include "foundation/mycase.h"
#include "foundation/mytool.h"
#include "foundation/myuihooks.h"
#include "platform/myascii.h"
#include "regex/regexpr_zk.h"
#include "tracing/mytrace.h"

namespace {

bool IsCont(unsigned char b) { return (b & 0xC0) == 0x80; }

// UTF-8 to UTF-16 without loss: each byte that is not part of a valid sequence
// becomes the lone unit U+DC80 + (byte - 0x80), which counts as one byte again
// below, so positions and slices stay exact for raw (Latin-1) text too.
std::u16string DecodeLossless(std::string_view s) {
  const size_t n = s.size();
  std::u16string out(n, u'\0');
  char16_t* o = out.data();
  const unsigned char* in = reinterpret_cast<const unsigned char*>(s.data());
  size_t i = 0;
  while (i < n) {
    unsigned char b = in[i];
    if (b < 0x80) {
      *o++ = char16_t(b);
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF && i + 1 < n && IsCont(in[i + 1])) {
      *o++ = char16_t(((b & 0x1F) << 6) | (in[i + 1] & 0x3F));
      i += 2;
      continue;
    }
    if (b >= 0xE0 && b <= 0xEF && i + 2 < n && IsCont(in[i + 1]) && IsCont(in[i + 2])) {
      unsigned char b1 = in[i + 1];
      bool ok = (b == 0xE0) ? b1 >= 0xA0 : (b == 0xED) ? b1 <= 0x9F : true;
      if (ok) {
        *o++ = char16_t(((b & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (in[i + 2] & 0x3F));
        i += 3;
        continue;
      }
    }
    if (b >= 0xF0 && b <= 0xF4 && i + 3 < n && IsCont(in[i + 1]) && IsCont(in[i + 2]) &&
        IsCont(in[i + 3])) {
      unsigned char b1 = in[i + 1];
      bool ok = (b == 0xF0) ? b1 >= 0x90 : (b == 0xF4) ? b1 <= 0x8F : true;
      if (ok) {
        char32_t c = (char32_t(b & 0x07) << 18) | (char32_t(b1 & 0x3F) << 12) |
                     (char32_t(in[i + 2] & 0x3F) << 6) | char32_t(in[i + 3] & 0x3F);
        c -= 0x10000;
        *o++ = char16_t(0xD800 + (c >> 10));
        *o++ = char16_t(0xDC00 + (c & 0x3FF));
        i += 4;
        continue;
      }
    }
    *o++ = char16_t(0xDC00 + b);
    ++i;
  }
  out.resize(size_t(o - out.data()));
  return out;
}

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Lower-cases through the shared case table, in place. Surrogates stay as they
// are, and the table keeps every other unit's UTF-8 width, so the byte
// arithmetic below may run on the lower-cased copy.
std::u16string LowerText(std::u16string text) {
  MyCaseTable_Build();
  for (char16_t& c : text) {
    if (c < 0xD800 || c > 0xDFFF) c = char16_t(MyCaseTable[c]);
  }
  return text;
}

// Bytes of the caller's text that unit i of its decoded form stands for.
int64_t UnitBytes(const std::u16string& t, size_t i) {
  char16_t c = t[i];
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (IsHigh(c)) return (i + 1 < t.size() && IsLow(t[i + 1])) ? 2 : 3;
  if (IsLow(c)) {
    if (i > 0 && IsHigh(t[i - 1])) return 2;
    if (c >= 0xDC80 && c <= 0xDCFF) return 1;
  }
  return 3;
}

// Walks the decoded text forwards, turning unit indexes into byte offsets.
class ByteCursor {
 public:
  explicit ByteCursor(const std::u16string& text) : text_(text) {}
  int64_t At(size_t unit) {
    if (unit < unit_) {
      unit_ = 0;
      byte_ = 0;
    }
    while (unit_ < unit && unit_ < text_.size()) byte_ += UnitBytes(text_, unit_++);
    return byte_;
  }

 private:
  const std::u16string& text_;
  size_t unit_ = 0;
  int64_t byte_ = 0;
};

// Byte offset (0-based) and byte length of match 0.
void MatchBytes(TRegExpr& re, ByteCursor& cursor, int64_t& offset, int64_t& length) {
  size_t start = size_t(re.MatchStart(0) - 1);
  size_t units = size_t(re.MatchLength(0));
  offset = cursor.At(start);
  length = cursor.At(start + units) - offset;
}

void PrepareEngine(TRegExpr& re, const std::u16string& pattern) {
  MyRegex_SetDefaultModifiers(re);
  re.SetPattern(MyRegex_LowerPattern(pattern));
}

std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

void MyRegex_SetDefaultModifiers(TRegExpr& regex) {
  regex.SetModifier_i(false);
  regex.SetModifier_r(false);
  regex.SetModifier_s(true);
  regex.SetModifier_g(true);
  regex.SetModifier_m(false);
  regex.SetModifier_x(false);
}

std::u16string MyRegex_LowerPattern(const std::u16string& pattern) {
  // An escape keeps its letter ("\\W" is not "\\w"); everything else is matched
  // against a lower-cased text, so it is lower-cased too.
  std::u16string out;
  out.reserve(pattern.size());
  const size_t n = pattern.size();
  size_t i = 0;
  while (i < n) {
    const char16_t c = pattern[i];
    if (c == u'\\') {
      out += c;
      if (i + 1 < n) out += pattern[i + 1];
      i += 2;
      continue;
    }
    out += MyWideLowerCaseChar(c);
    ++i;
  }
  return out;
}

bool MyRegex_ParseFilterTerm(const std::string& term, std::string& pattern) {
  pattern.clear();
  std::string t = MyAscii_LowerCopy(TrimBlanks(term));
  if (t.compare(0, 5, "regex") != 0) return false;
  t = TrimBlanks(std::string_view(t).substr(5));
  if (t.empty() || t.front() != '(' || t.back() != ')') return false;
  size_t open = term.find('(');
  size_t close = term.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close <= open) return false;
  pattern = term.substr(open + 1, close - open - 1);
  return !pattern.empty();
}

std::string MyRegex_ErrorMessage(TRegExpr& regex) {
  int32_t code = regex.TakeLastError();
  if (regex.RecursionDepth() > TRegExpr::kDepthLimit) {
    return "The following regular expression exceeded internal memory limits. Please check your "
           "regular expression for massive backtracking which may be the cause of that problem.";
  }
  if (code != 0) {
    QString text = QString::fromStdU16String(regex.ErrorText(code));
    std::string utf8 = text.toStdString();
    return "Error #" + std::to_string(code) + ": " +
           MyStringReplace(utf8, "TRegExpr", "REGEX", true);
  }
  return "Error executing regular expression.";
}

bool MyRegex_ReportError(TRegExpr& regex, const std::string& pattern, bool report) {
  MY_TRACE("MyRegex_ReportError");
  std::string message;
  try {
    message = MyRegex_ErrorMessage(regex);
    if (report && MyIsMainThread()) {
      MyUi_Message("Error executing regular expression",
                   message + "\r\n\r\nREGEX:\r\n<b>" + pattern + "</b>");
    }
  } catch (...) {
    // Reporting is best effort: the caller's "nothing" result stands either way.
  }
  return true;
}

bool MyRegex_Find(const std::string& text, const std::string& pattern, int64_t& position,
                  int64_t& length, bool report) {
  MY_TRACE("MyRegex_Find");
  position = -1;
  length = -1;
  std::string expr;
  if (!MyRegex_ParseFilterTerm(pattern, expr)) expr = pattern;
  if (expr.empty()) return true;
  auto re = std::make_unique<TRegExpr>();
  try {
    PrepareEngine(*re, DecodeLossless(expr));
    if (re->Exec(LowerText(DecodeLossless(text))) && re->MatchStart(0) >= 1 &&
        re->MatchLength(0) >= 1) {
      ByteCursor cursor(re->InputString());
      int64_t offset = 0, bytes = 0;
      MatchBytes(*re, cursor, offset, bytes);
      position = offset + 1;
      length = bytes;
    }
  } catch (...) {
    MyRegex_ReportError(*re, pattern, report);
    position = -1;
    length = -1;
    return false;
  }
  return true;
}

std::string MyRegex_FirstMatch(const std::string& text, const std::string& pattern, bool report) {
  MY_TRACE("MyRegex_FirstMatch");
  int64_t position = -1, length = -1;
  if (!MyRegex_Find(text, pattern, position, length, report) || position < 1 || length < 1) {
    return "";
  }
  return text.substr(size_t(position - 1), size_t(length));
}

std::string MyRegex_AllMatches(const std::string& text, const std::string& pattern, bool report) {
  MY_TRACE("MyRegex_AllMatches");
  if (pattern.empty()) return "";
  auto re = std::make_unique<TRegExpr>();
  std::string result;
  try {
    PrepareEngine(*re, DecodeLossless(pattern));
    if (re->Exec(LowerText(DecodeLossless(text)))) {
      ByteCursor cursor(re->InputString());
      do {
        int64_t offset = 0, bytes = 0;
        MatchBytes(*re, cursor, offset, bytes);
        result.append(text, size_t(offset), size_t(bytes));
        result += "\r\n";
      } while (re->ExecNext());
    }
  } catch (...) {
    MyRegex_ReportError(*re, pattern, report);
    return "";
  }
  return result;
}

std::string MyRegex_ReplaceAll(const std::string& text, const std::string& pattern,
                               const std::string& templ, bool report) {
  MY_TRACE("MyRegex_ReplaceAll");
  if (pattern.empty()) return text;
  auto re = std::make_unique<TRegExpr>();
  std::string result;
  try {
    PrepareEngine(*re, DecodeLossless(pattern));
    if (!re->Exec(LowerText(DecodeLossless(text)))) return text;
    const bool hasRef = templ.find("$0") != std::string::npos;
    ByteCursor cursor(re->InputString());
    size_t lastEnd = 0;
    do {
      int64_t offset = 0, bytes = 0;
      MatchBytes(*re, cursor, offset, bytes);
      if (size_t(offset) > lastEnd) result.append(text, lastEnd, size_t(offset) - lastEnd);
      if (!hasRef) {
        result += templ;
      } else {
        for (size_t k = 0; k < templ.size();) {
          if (templ.compare(k, 2, "$0") == 0) {
            result.append(text, size_t(offset), size_t(bytes));
            k += 2;
          } else {
            result += templ[k++];
          }
        }
      }
      lastEnd = size_t(offset + bytes);
    } while (re->ExecNext());
    if (lastEnd < text.size()) result.append(text, lastEnd, std::string::npos);
  } catch (...) {
    MyRegex_ReportError(*re, pattern, report);
    return text;
  }
  return result;
}
