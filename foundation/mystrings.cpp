#include "foundation/mystrings.h"

#include <cmath>

#include "tracing/mytrace.h"

namespace {

inline bool IsControl(char c) { return static_cast<unsigned char>(c) < 33; }

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string MyLeftStr(std::string_view text, int32_t n) {
  MY_TRACE("MyLeftStr");
  if (n <= 0) return {};
  return std::string(text.substr(0, static_cast<size_t>(n)));
}

std::string MyRightStr(std::string_view text, int32_t n) {
  MY_TRACE("MyRightStr");
  if (n <= 0) return {};
  if (static_cast<size_t>(n) >= text.size()) return std::string(text);
  return std::string(text.substr(text.size() - static_cast<size_t>(n)));
}

bool MyIsBlank(std::string_view text) {
  MY_TRACE("MyIsBlank");
  for (char c : text)
    if (!IsControl(c)) return false;
  return true;
}

std::string MyTrimControls(std::string_view text) {
  MY_TRACE("MyTrimControls");
  size_t b = 0, e = text.size();
  while (b < e && IsControl(text[b])) ++b;
  while (e > b && IsControl(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string MyRemoveChar(std::string_view text, char c) {
  MY_TRACE("MyRemoveChar");
  std::string out;
  out.reserve(text.size());
  for (char x : text)
    if (x != c) out += x;
  return out;
}

std::string MyReplaceChar(std::string_view text, char from, char to) {
  std::string out(text);
  for (char& x : out)
    if (x == from) x = to;
  return out;
}

void MyFillChars(std::string& text, char c, int32_t start, int32_t count) {
  MY_TRACE("MyFillChars");
  if (count < 1) return;
  int64_t first = start < 1 ? 0 : int64_t{start} - 1;
  int64_t end = int64_t{start} - 1 + count;
  if (end > static_cast<int64_t>(text.size())) end = static_cast<int64_t>(text.size());
  for (int64_t i = first; i < end; ++i) text[static_cast<size_t>(i)] = c;
}

std::string MyRemoveTabCrLf(std::string_view text) {
  MY_TRACE("MyRemoveTabCrLf");
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\t' && c != '\r' && c != '\n') out += c;
  return out;
}

std::string MyCollapseSpaces(std::string_view text) {
  MY_TRACE("MyCollapseSpaces");
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

std::string MyLineBreaksToCrLf(std::string_view text) {
  MY_TRACE("MyLineBreaksToCrLf");
  if (text.find("\r\n") != std::string_view::npos) return std::string(text);
  const char lone = text.find('\n') != std::string_view::npos ? '\n' : '\r';
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == lone) {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string MyRemoveQuotes(std::string_view text) {
  MY_TRACE("MyRemoveQuotes");
  if (text.empty()) return {};
  const char q = text.front();
  if ((q == '"' || q == '\'') && text.back() == q) {
    if (text.size() == 1) return {};
    return std::string(text.substr(1, text.size() - 2));
  }
  return std::string(text);
}

std::string MyDigitsOnly(std::string_view text) {
  MY_TRACE("MyDigitsOnly");
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9') out += c;
  return out;
}

int32_t MyStrToIntDigits(std::string_view text, int32_t def) {
  MY_TRACE("MyStrToIntDigits");
  const std::string digits = MyDigitsOnly(text);
  if (digits.empty()) return def;
  // Unsigned with an early stop: no overflow whatever the number of digits.
  uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > 2147483647u) return def;
  }
  const std::string trimmed = MyTrimControls(text);
  const bool negative = !trimmed.empty() && trimmed[0] == '-';
  const int32_t v = static_cast<int32_t>(value);
  return negative ? -v : v;
}

std::string MyCutField(std::string& text) {
  MY_TRACE("MyCutField");
  const size_t p = text.find_first_of("\t\r\n");
  if (p == std::string::npos) {
    std::string field = std::move(text);
    text.clear();
    return field;
  }
  std::string field = text.substr(0, p);
  text.erase(0, p + 1);
  return field;
}

bool MyNextField(std::string& text, std::string& field) {
  MY_TRACE("MyNextField");
  field = MyCutField(text);
  return !(MyIsBlank(field) && MyIsBlank(text));
}

std::string MyCutLine(std::string& text, bool oneBreak) {
  MY_TRACE("MyCutLine");
  const size_t p = text.find_first_of("\r\n");
  if (p == std::string::npos) {
    std::string line = std::move(text);
    text.clear();
    return line;
  }
  std::string line = text.substr(0, p);
  size_t next = p;
  if (oneBreak) {
    next += (text[p] == '\r' && p + 1 < text.size() && text[p + 1] == '\n') ? 2 : 1;
  } else {
    while (next < text.size() && (text[next] == '\r' || text[next] == '\n')) ++next;
  }
  text.erase(0, next);
  return line;
}

bool MyNextLine(std::string& text, std::string& line) {
  MY_TRACE("MyNextLine");
  line = MyCutLine(text, false);
  return !(MyIsBlank(line) && MyIsBlank(text));
}

std::string MyDupeString(std::string_view text, int32_t n) {
  MY_TRACE("MyDupeString");
  std::string out;
  if (n < 1) return out;
  out.reserve(text.size() * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) out += text;
  return out;
}

int32_t MyCountChar(std::string_view text, char c) {
  MY_TRACE("MyCountChar");
  int32_t n = 0;
  for (char x : text)
    if (x == c) ++n;
  return n;
}

int32_t MyCountStr(std::string_view text, std::string_view sub) {
  MY_TRACE("MyCountStr");
  if (sub.empty()) return 0;
  int32_t n = 0;
  for (size_t p = text.find(sub); p != std::string_view::npos; p = text.find(sub, p + sub.size()))
    ++n;
  return n;
}

int32_t MyRPos(std::string_view sub, std::string_view text) {
  MY_TRACE("MyRPos");
  if (sub.empty() || sub.size() > text.size()) return 0;
  const size_t p = text.rfind(sub);
  return p == std::string_view::npos ? 0 : static_cast<int32_t>(p + 1);
}

int32_t MyPosEx(std::string_view sub, std::string_view text, int32_t start) {
  MY_TRACE("MyPosEx");
  if (sub.empty() || text.empty()) return 0;
  const size_t from = start < 1 ? 0 : static_cast<size_t>(start) - 1;
  if (from >= text.size()) return 0;
  const size_t p = text.find(sub, from);
  return p == std::string_view::npos ? 0 : static_cast<int32_t>(p + 1);
}

std::string MyHexToStr(std::string_view text) {
  MY_TRACE("MyHexToStr");
  std::string out;
  out.reserve(text.size() / 2);
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
    out += (hi < 0 || lo < 0) ? '\0' : static_cast<char>(hi * 16 + lo);
  }
  return out;
}

int32_t MyHexToInt(std::string_view text) {
  MY_TRACE("MyHexToInt");
  std::string_view s = text;
  const bool hadTwo = s.size() >= 2;
  if (!s.empty() && s[0] == '$') s.remove_prefix(1);
  if (hadTwo && s.size() >= 2 && (s[1] == 'x' || s[1] == 'X')) s.remove_prefix(2);
  // Unsigned arithmetic wraps by definition; the cast gives the signed result.
  uint32_t value = 0;
  for (char c : s) {
    const int d = HexValue(c);
    if (d < 0) return 0;
    value = value * 16u + static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(value);
}

int32_t MyHtmlColorToColor(std::string_view text) {
  MY_TRACE("MyHtmlColorToColor");
  auto part = [&](size_t pos) {
    return pos < text.size() ? text.substr(pos, 2) : std::string_view();
  };
  const std::string hex = std::string(part(4)) + std::string(part(2)) + std::string(part(0));
  if (hex.empty()) return 0;
  uint32_t value = 0;
  for (char c : hex) {
    const int d = HexValue(c);
    if (d < 0) return 0;
    value = value * 16u + static_cast<uint32_t>(d);
  }
  return static_cast<int32_t>(value);
}

int64_t MySecondsSince(TDateTime dateTime) {
  MY_TRACE("MySecondsSince");
  // Through whole milliseconds, so a span of exactly n seconds is not cut to
  // n - 1 by the inexact day fraction.
  const double ms = std::fabs(MyNow() - dateTime) * 86400000.0;
  return static_cast<int64_t>(std::llround(ms)) / 1000;
}

int64_t MyMinutesSince(TDateTime dateTime) {
  MY_TRACE("MyMinutesSince");
  return MySecondsSince(dateTime) / 60;
}

std::string MyStrHash_4Digits(std::string_view bytes) {
  MY_TRACE("MyStrHash_4Digits");
  uint64_t h = 5381;
  for (char c : bytes) {
    h = h * 6 + static_cast<unsigned char>(c);
    if (h > 999999) h = (h % 5381) + 7;
  }
  while (h > 9999) h = (h % 5381) + 7;
  while (h < 1000) h *= 2;
  return std::to_string(h);
}
