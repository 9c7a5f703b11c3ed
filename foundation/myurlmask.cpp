#include "foundation/myurlmask.h"

#include <algorithm>

namespace {

bool IsSlash(char c) { return c == '/' || c == '\\'; }

// Browsers read a backslash as "/" in a web address, so it ends an authority too.
constexpr std::string_view kAuthorityEnds = "/\\?#";

// The text in [start, limit) that may be a password: from the first ":" of the
// authority to the last "@" of the address (`lastAt`, the last before `limit`).
// Browsers end the authority at the first "/", "\", "?" or "#" and the login
// at its first "@"; yet a password may hold any of them, and
// "alice:p@ss/w0rd9@h" leaves its rest in the path however it is read. Only the
// last "@" is sure to lie past the password: an "@" in a path ("u:p@h/a@b.c")
// hides the host with it, which shows less but never shows a password. An IPv6
// literal's colons are no login's. Searches stay inside the authority, so a line
// of many addresses is read in linear time.
bool PasswordSpan(std::string_view text, size_t start, size_t limit, size_t lastAt, size_t& from,
                  size_t& to) {
  const size_t authorityEnd =
      std::min(text.substr(0, limit).find_first_of(kAuthorityEnds, start), limit);
  const std::string_view authority = text.substr(start, authorityEnd - start);
  const size_t colon = authority.find(':');
  if (colon == std::string_view::npos) return false;
  if (authority.front() == '[' && authority.find('@') == std::string_view::npos) return false;
  if (lastAt == std::string_view::npos || lastAt <= start + colon + 1) return false;
  from = start + colon + 1;
  to = lastAt;
  return true;
}

// A letter, digit or other character a path's name is made of ("/a//b:c@d").
bool InPathName(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~%").find(c) != std::string_view::npos;
}

// Where "scheme://" (or ":\\", which browsers read alike) ends; 0 for none.
size_t AfterSchemeSlashes(std::string_view url) {
  for (size_t c = url.find(':'); c != std::string_view::npos; c = url.find(':', c + 1)) {
    if (c + 2 < url.size() && IsSlash(url[c + 1]) && IsSlash(url[c + 2])) return c + 3;
  }
  return 0;
}

}  // namespace

std::string MyUrl_HidePassword(const std::string& url) {
  size_t start = AfterSchemeSlashes(url);
  while (start < url.size() && IsSlash(url[start])) ++start;
  size_t from = 0, to = 0;
  if (!PasswordSpan(url, start, url.size(), url.rfind('@'), from, to)) return url;
  return url.substr(0, from) + "***" + url.substr(to);
}

std::string MyUrl_HidePasswords(std::string_view text) {
  std::string out;
  size_t copied = 0;
  size_t lineEnd = 0;  // where the line holding `start` ends
  size_t lastAt = std::string_view::npos;
  for (size_t p = text.find_first_of("/\\"); p != std::string_view::npos;
       p = text.find_first_of("/\\", p)) {
    if (p + 1 >= text.size() || !IsSlash(text[p + 1])) {
      ++p;
      continue;
    }
    // "scheme://" (or ":\\") or a scheme-relative "//": any "//" not inside a name.
    const bool starts = p == 0 || !InPathName(text[p - 1]);
    size_t start = p + 2;
    if (!starts) {
      p = start;
      continue;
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
    if (lineEnd > start && PasswordSpan(text, start, lineEnd, lastAt, from, to)) {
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
