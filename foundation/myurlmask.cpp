#include "foundation/myurlmask.h"

#include <algorithm>

namespace {

bool IsSlash(char c) { return c == '/' || c == '\\'; }

// Browsers read a backslash as "/" in a web address, so it ends an authority too.
constexpr std::string_view kAuthorityEnds = "/\\?#";

// The next of some characters at or after a place, for places asked in
// rising order: each is searched for once, so a line of many addresses is
// read in linear time.
class TNextOf {
 public:
  TNextOf(std::string_view text, std::string_view chars) : text_(text), chars_(chars) {}
  size_t From(size_t i) {
    if (!found_ || at_ < i) at_ = std::min(text_.find_first_of(chars_, i), text_.size());
    found_ = true;
    return at_;
  }

 private:
  std::string_view text_, chars_;
  size_t at_ = 0;
  bool found_ = false;
};

// The places an address's login is read from.
struct TLoginMarks {
  explicit TLoginMarks(std::string_view text)
      : ends(text, kAuthorityEnds), colons(text, ":"), ats(text, "@") {}
  TNextOf ends, colons, ats;
};

// The text in [start, limit) that may be a password: from the first ":" of the
// authority to the last "@" of the address (`lastAt`, the last before `limit`).
// Browsers end the authority at the first "/", "\", "?" or "#" and the login
// at its first "@"; yet a password may hold any of them, and
// "alice:p@ss/w0rd9@h" leaves its rest in the path however it is read. Only the
// last "@" is sure to lie past the password: an "@" in a path ("u:p@h/a@b.c")
// hides the host with it, which shows less but never shows a password. An IPv6
// literal's colons are no login's.
bool PasswordSpan(std::string_view text, size_t start, size_t limit, size_t lastAt,
                  TLoginMarks& marks, size_t& from, size_t& to) {
  const size_t authorityEnd = std::min(marks.ends.From(start), limit);
  const size_t colon = marks.colons.From(start);
  if (colon >= authorityEnd) return false;
  if (text[start] == '[' && marks.ats.From(start) >= authorityEnd) return false;
  if (lastAt == std::string_view::npos || lastAt <= colon + 1) return false;
  from = colon + 1;
  to = lastAt;
  return true;
}

// A letter, digit or other character a path's name is made of ("/a//b:c@d").
bool InPathName(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~%").find(c) != std::string_view::npos;
}

// Whether the ":" at `colon` ends a web scheme that starts a word: browsers
// read "http:/u:p@h" and "http:u:p@h" as "http://u:p@h", so its authority
// starts right after the ":" and its slashes, however many there are.
bool EndsWebScheme(std::string_view text, size_t colon) {
  if (colon == 0 || ((text[colon - 1] | 0x20) != 'p' && (text[colon - 1] | 0x20) != 's'))
    return false;
  for (std::string_view scheme : {"http", "https", "ftp", "ws", "wss"}) {
    if (colon < scheme.size()) continue;
    const size_t start = colon - scheme.size();
    if (start > 0 && InPathName(text[start - 1])) continue;
    bool same = true;
    for (size_t i = 0; i < scheme.size() && same; ++i) same = (text[start + i] | 0x20) == scheme[i];
    if (same) return true;
  }
  return false;
}

// Where "scheme://" (or ":\\", which browsers read alike) ends, or a web
// scheme's ":" and its slashes; 0 for none.
size_t AfterSchemeSlashes(std::string_view url) {
  const size_t first = url.find(':');
  if (first != std::string_view::npos && EndsWebScheme(url, first)) return first + 1;
  for (size_t c = first; c != std::string_view::npos; c = url.find(':', c + 1)) {
    if (c + 2 < url.size() && IsSlash(url[c + 1]) && IsSlash(url[c + 2])) return c + 3;
  }
  return 0;
}

}  // namespace

std::string MyUrl_HidePassword(const std::string& url) {
  size_t start = AfterSchemeSlashes(url);
  while (start < url.size() && IsSlash(url[start])) ++start;
  size_t from = 0, to = 0;
  TLoginMarks marks(url);
  if (!PasswordSpan(url, start, url.size(), url.rfind('@'), marks, from, to)) return url;
  return url.substr(0, from) + "***" + url.substr(to);
}

std::string MyUrl_HidePasswords(std::string_view text) {
  std::string out;
  size_t copied = 0;
  size_t lineEnd = 0;  // where the line holding `start` ends
  size_t lastAt = std::string_view::npos;
  TLoginMarks marks(text);
  for (size_t p = text.find_first_of("/\\:"); p != std::string_view::npos;
       p = text.find_first_of("/\\:", p)) {
    const bool twoSlashes = p + 1 < text.size() && IsSlash(text[p]) && IsSlash(text[p + 1]);
    size_t start = p + 1;
    if (text[p] == ':') {
      // "http:/u:p@h" or "http:u:p@h"; "http://" is taken at its slashes.
      const bool slashesFollow =
          p + 2 < text.size() && IsSlash(text[p + 1]) && IsSlash(text[p + 2]);
      if (slashesFollow || !EndsWebScheme(text, p)) {
        ++p;
        continue;
      }
    } else if (!twoSlashes) {
      ++p;
      continue;
    } else {
      // "scheme://" (or ":\\") or a scheme-relative "//": any "//" not inside a name.
      start = p + 2;
      if (p > 0 && InPathName(text[p - 1])) {
        p = start;
        continue;
      }
    }
    while (start < text.size() && IsSlash(text[start])) ++start;
    // A password may hold a quote, a blank or anything else short of a line
    // break, so every later "@" of the line may end it: the last is sure to.
    // Found once a line, so a line of many addresses is read in linear time.
    if (start >= lineEnd) {
      lineEnd = std::min(text.find_first_of("\r\n", start), text.size());
      lastAt = text.substr(start, lineEnd - start).rfind('@');
      if (lastAt != std::string_view::npos) lastAt += start;
    }
    size_t from = 0, to = 0;
    if (lineEnd > start && PasswordSpan(text, start, lineEnd, lastAt, marks, from, to)) {
      out.append(text.substr(copied, from - copied));
      out += "***";
      copied = to;
      p = to;
    } else {
      p = start;
    }
  }
  out.append(text.substr(copied));
  return out;
}
