#include "web/mywebhelpers.h"

#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/mycase.h"
#include "foundation/mystrings.h"
#include "tracing/mytrace.h"
#include "web/myhtmltools.h"
#include "web/mypunycode.h"
#include "web/myurltools.h"

namespace {

std::vector<std::string> JarLines(const std::string& jar) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos <= jar.size()) {
    size_t end = jar.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = jar.size();
    lines.push_back(jar.substr(pos, end - pos));
    if (end == jar.size()) break;
    pos = end + (jar.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && MyLowerCase(text.substr(0, prefix.size())) == prefix;
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// RFC 3986 scheme: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":" before any "/", "?" or "#".
bool HasScheme(std::string_view ref) {
  if (ref.empty() || !IsAlpha(ref[0])) return false;
  for (size_t i = 1; i < ref.size(); ++i) {
    char c = ref[i];
    if (c == ':') return true;
    if (!IsAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

}  // namespace

std::string MyWeb_CookieName(const std::string& value) {
  return MyTrimControls(value.substr(0, value.find('=')));
}

std::string MyWeb_CookieAttribute(const std::string& value, const std::string& name,
                                  bool& present) {
  present = false;
  std::string want = MyLowerCase(name);
  size_t pos = value.find(';');
  while (pos != std::string::npos) {
    size_t next = value.find(';', pos + 1);
    std::string part =
        value.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
    size_t eq = part.find('=');
    if (MyLowerCase(MyTrimControls(part.substr(0, eq))) == want) {
      present = true;
      return eq == std::string::npos ? std::string() : MyTrimControls(part.substr(eq + 1));
    }
    pos = next;
  }
  return {};
}

namespace {

// The cookie name of a jar line without a copy: the text before the first "=",
// freed of control characters and blanks at both ends (as MyWeb_CookieName).
std::string_view NameOf(std::string_view line) {
  std::string_view name = line.substr(0, line.find('='));
  while (!name.empty() && static_cast<unsigned char>(name.front()) < 33) name.remove_prefix(1);
  while (!name.empty() && static_cast<unsigned char>(name.back()) < 33) name.remove_suffix(1);
  return name;
}

bool IsBlankLine(std::string_view line) {
  for (char c : line)
    if (static_cast<unsigned char>(c) >= 33) return false;
  return true;
}

// The jar as lines kept in order, with the lines indexed by their whole text and
// by cookie name, so that one Set-Cookie costs what its own lines cost rather
// than a rebuild of the whole jar.
class CookieJar {
 public:
  CookieJar(const std::string& jar, size_t more) { Load(jar, more); }

  // The rules of one MyWeb_SetCookie: a value equal to a whole line changes
  // nothing; otherwise blank lines and the lines of the value's name go, and the
  // value becomes the last line.
  void Set(const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos) {
      // A value that breaks lines is split when the jar is read again: replay on the text.
      std::string text = Text();
      SetOnText(text, value);
      Load(text, 0);
      changed_ = true;
      return;
    }
    if (byText_.count(value) != 0) return;
    changed_ = true;
    for (size_t i : blank_) Kill(i);
    blank_.clear();
    auto it = byName_.find(NameOf(value));
    if (it != byName_.end()) {
      for (size_t i : it->second) Kill(i);
      byName_.erase(it);
    }
    Add(value);
  }

  bool Changed() const { return changed_; }

  std::string Text() const {
    size_t size = 0;
    for (size_t i = 0; i < lines_.size(); ++i)
      if (alive_[i]) size += lines_[i].size() + 2;
    std::string out;
    out.reserve(size);
    bool first = true;
    for (size_t i = 0; i < lines_.size(); ++i) {
      if (!alive_[i]) continue;
      if (!first) out += "\r\n";
      out += lines_[i];
      first = false;
    }
    return out;
  }

 private:
  void Load(const std::string& jar, size_t more) {
    lines_.clear();
    alive_.clear();
    byText_.clear();
    byName_.clear();
    blank_.clear();
    std::vector<std::string> lines = JarLines(jar);
    byText_.reserve(lines.size() + more);
    byName_.reserve(lines.size() + more);
    for (std::string& line : lines) Add(std::move(line));
  }

  void Add(std::string line) {
    const size_t i = lines_.size();
    // The maps hold views into the lines; a deque never moves what it holds.
    const std::string_view view = lines_.emplace_back(std::move(line));
    alive_.push_back(true);
    ++byText_[view];
    if (IsBlankLine(view))
      blank_.push_back(i);
    else
      byName_[NameOf(view)].push_back(i);
  }

  void Kill(size_t i) {
    if (!alive_[i]) return;
    alive_[i] = false;
    auto it = byText_.find(lines_[i]);
    if (--it->second == 0) byText_.erase(it);
  }

  static void SetOnText(std::string& jar, const std::string& value) {
    std::vector<std::string> lines = JarLines(jar);
    for (const std::string& line : lines)
      if (line == value) return;
    const std::string_view name = NameOf(value);
    std::string rebuilt;
    for (const std::string& line : lines) {
      if (IsBlankLine(line) || NameOf(line) == name) continue;
      rebuilt += line;
      rebuilt += "\r\n";
    }
    jar = rebuilt + value;
  }

  std::deque<std::string> lines_;
  std::vector<bool> alive_;
  std::unordered_map<std::string_view, int> byText_;                  // alive lines
  std::unordered_map<std::string_view, std::vector<size_t>> byName_;  // alive non-blank lines
  std::vector<size_t> blank_;                                         // alive blank lines
  bool changed_ = false;
};

}  // namespace

void MyWeb_SetCookie(std::string& jar, const std::string& value) {
  MY_TRACE("MyWeb_SetCookie");
  MyWeb_SetCookies(jar, {value});
}

void MyWeb_SetCookies(std::string& jar, const std::vector<std::string>& values) {
  MY_TRACE("MyWeb_SetCookies");
  if (values.empty()) return;
  // Only a whole equal line counts as known: a value that merely occurs inside
  // another cookie's line is a different cookie.
  CookieJar lines(jar, values.size());
  for (const std::string& value : values) lines.Set(value);
  // A jar nothing changed keeps its text byte for byte.
  if (lines.Changed()) jar = lines.Text();
}

std::string MyWeb_CookieDomain(const std::string& host, const std::string& domainAttribute) {
  std::string domain = MyLowerCase(domainAttribute);
  while (!domain.empty() && domain[0] == '.') domain.erase(0, 1);
  const std::string lowerHost = MyLowerCase(host);
  // RFC 6265 5.1.3: an IP address matches only itself, and a name without an inner
  // dot would be a whole top-level domain (or "localhost").
  if (domain.empty() || domain.find('.') == std::string::npos || MyWeb_IsIpLiteral(lowerHost))
    return {};
  if (lowerHost == domain || lowerHost.ends_with("." + domain)) return domain;
  return {};
}

bool MyWeb_IsIpLiteral(const std::string& host) {
  if (host.find(':') != std::string::npos || host.starts_with("[")) return true;
  std::string_view h = host;
  if (h.ends_with(".")) h.remove_suffix(1);
  const size_t dot = h.rfind('.');
  std::string_view last = dot == std::string_view::npos ? h : h.substr(dot + 1);
  if (last.empty()) return false;
  // The resolver reads a numeric last label as an IPv4 address: decimal, octal or hex.
  size_t from = 0;
  bool hex = false;
  if (last.size() > 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    hex = true;
    from = 2;
  }
  for (size_t i = from; i < last.size(); ++i) {
    const char c = last[i];
    const bool digit = c >= '0' && c <= '9';
    const bool hexLetter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit && !(hex && hexLetter)) return false;
  }
  return true;
}

std::string MyWeb_CookieHeader(const std::string& jar) {
  MY_TRACE("MyWeb_CookieHeader");
  std::string header;
  for (const std::string& raw : JarLines(jar)) {
    std::string line = MyTrimControls(raw);
    if (line.empty()) continue;
    std::string part;
    if (size_t semi = line.find(';'); semi != std::string::npos) {
      part = MyTrimControls(line.substr(0, semi));
    } else if (line.find('=') != std::string::npos) {
      part = line;
    }
    if (part.empty()) continue;
    if (!header.empty()) header += "; ";
    header += part;
  }
  return header;
}

std::string MyWeb_AbsoluteLocation(const std::string& requestUrl, const std::string& location) {
  MY_TRACE("MyWeb_AbsoluteLocation");
  RCrackUrl url = MyUrl_Crack(requestUrl);
  std::string target;
  if (StartsWithNoCase(location, "http://") || StartsWithNoCase(location, "https://")) {
    target = location;
  } else if (HasScheme(location) || !url.bOk) {
    return {};
  } else if (location.starts_with("//")) {
    const size_t rest = location.find_first_not_of('/');
    target = url.Scheme + "://" + (rest == std::string::npos ? "" : location.substr(rest));
  } else if (location.starts_with("/")) {
    target = url.Scheme + "://" + url.Authority + location;
  } else if (MyLowerCase(location) == MyLowerCase(url.Host)) {
    return {};
  } else {
    // RFC 3986 merge: the base path without its query, then dot segments removed.
    std::string basePath = "/" + url.Path;
    std::string baseQuery;
    if (size_t cut = basePath.find_first_of("?#"); cut != std::string::npos) {
      if (basePath[cut] == '?') baseQuery = basePath.substr(cut, basePath.find('#', cut) - cut);
      basePath.erase(cut);
    }
    std::string ref = location;
    std::string tail;  // query and fragment of the reference
    if (size_t cut = ref.find_first_of("?#"); cut != std::string::npos) {
      tail = ref.substr(cut);
      ref.erase(cut);
    }
    std::string path;
    if (ref.empty()) {
      path = basePath;
      if (tail.empty() || tail[0] == '#') tail = baseQuery + tail;
    } else {
      path = MyUrl_RemoveDotSegments(basePath.substr(0, basePath.rfind('/') + 1) + ref);
    }
    target = url.Scheme + "://" + url.Authority + path + tail;
  }
  return MyPunycode_EncodeUrl(MyUrl_Normalize(target));
}

std::string MyWeb_GetMetaRefresh(const std::string& page, const std::string& pageUrl,
                                 int32_t& delay) {
  MY_TRACE("MyWeb_GetMetaRefresh");
  delay = 0;
  const std::string text = MyHtml_StripScripts(page, false);
  const std::string base = MyHtml_GetBaseHref(text);
  // Each search starts after the tag the last one found: the same as blanking the
  // page up to there, without going over the page again for every tag.
  size_t from = 0;
  while (from < text.size()) {
    const std::string_view rest = std::string_view(text).substr(from);
    TMyHtmlAttrPos pos;
    std::string equiv = MyHtml_FindTagAttribute("<META", "HTTP-EQUIV", rest, pos);
    if (equiv.empty() || pos.TagStart == 0) return {};
    const size_t tagEnd = pos.TagEnd >= pos.TagStart ? pos.TagEnd : rest.size();
    if (MyLowerCase(equiv) == "refresh") {
      const std::string_view tag = rest.substr(pos.TagStart - 1, tagEnd - pos.TagStart + 1);
      std::string content = MyHtml_GetTagAttribute("<META", "CONTENT", tag);
      int32_t at = content.empty() ? 0 : MyPosText("URL=", content);
      if (at > 0) {
        std::string found = content.substr(static_cast<size_t>(at) + 3);
        if (!found.empty()) {
          found = MyTrimControls(found.substr(0, found.find('>')));
          found = MyTrimControls(found.substr(0, found.find('<')));
          // Pages often quote the address inside the attribute: url='/x'.
          if (found.size() >= 2) found = MyRemoveQuotes(found);
          found = MyUrl_StripFragment(MyUrl_ResolveLink(base, pageUrl, found));
          found = MyHtml_DecodeSpecialChars(MyHtml_DecodeEntities(found, true, true));
          delay = MyStrToIntDigits(content.substr(0, static_cast<size_t>(at) - 1), 0);
          return MyPunycode_EncodeUrl(found);
        }
      }
    }
    from += tagEnd;
  }
  return {};
}
