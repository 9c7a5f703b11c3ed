#include "web/myurltools.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/mycase.h"
#include "foundation/myfiles.h"
#include "foundation/mypaths.h"
#include "foundation/myurlrules.h"
#include "platform/myascii.h"
#include "tracing/mytrace.h"
#include "web/mypunycode.h"

namespace {

// `prefix` is given in upper case.
bool StartsText(std::string_view s, std::string_view prefix) {
  return MyAscii_SameTextAt(s, 0, prefix);
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string BackslashesToSlashes(std::string s) {
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

std::string CutAt(const std::string& s, char c) {
  const size_t p = s.find(c);
  return p == std::string::npos ? s : s.substr(0, p);
}

// A file address with an authority such as "home" was written "file:///home/...":
// the split drops the slashes, so the rebuilt address gets its third slash back
// and keeps naming a local path. Drive letters and "localhost" stay as hosts.
std::string FileAuthority(const std::string& authority) {
  if (authority.empty() || authority.find(':') != std::string::npos ||
      MyAscii_UpperCopy(authority) == "LOCALHOST") {
    return authority;
  }
  return "/" + authority;
}

// Folds every "/../" (with the segment before it) and then drops a leading "./"
// and every "/./", giving what folding them one at a time from the left gives,
// but in one pass: a hostile address full of "/../" must not take quadratic time.
std::string FoldDotSegments(std::string_view path) {
  std::vector<std::string_view> kept;
  size_t start = 0;
  while (true) {
    const size_t slash = path.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view segment =
        path.substr(start, last ? std::string_view::npos : slash - start);
    // A ".." followed by "/" takes the segment before it, whatever that is.
    if (segment == ".." && !last && !kept.empty()) {
      kept.pop_back();
    } else {
      kept.push_back(segment);
    }
    if (last) break;
    start = slash + 1;
  }
  const size_t first = kept.size() > 1 && kept[0] == "." ? 1 : 0;
  std::string out;
  out.reserve(path.size());
  for (size_t i = first; i < kept.size(); ++i) {
    if (i > first && i + 1 < kept.size() && kept[i] == ".") continue;
    if (i > first) out.push_back('/');
    out.append(kept[i]);
  }
  return out;
}

constexpr std::array<std::string_view, 60> kWebFileExtensions = {
    ".htm",  ".html", ".shtml", ".shtm", ".stm",  ".jhtml", ".jhtm", ".ihtml", ".ihtm", ".phtml",
    ".phtm", ".xml",  ".json",  ".hts",  ".php",  ".php3",  ".php4", ".mv",    ".pl",   ".cgi",
    ".asp",  ".aspx", ".gsp",   ".jsp",  ".cfm",  ".tpl",   ".htt",  ".txt",   ".dat",  ".sht",
    ".swf",  ".css",  ".zip",   ".gz",   ".7zip", ".7z",    ".rar",  ".exe",   ".ace",  ".tz",
    ".gif",  ".jpg",  ".jpeg",  ".svg",  ".pdf",  ".doc",   ".docx", ".xls",   ".xlsx", ".mp3",
    ".mid",  ".mpg",  ".mpeg",  ".dll",  ".chm",  ".hlp",   ".rtf",  ".avi",   ".ppt",  ".pptx"};

constexpr std::array<std::string_view, 13> kAbsolutePrefixes = {
    "GOPHER://", "TELNET://", "HTTPS://", "HTTP://", "FILE://", "NEWS://", "MAILTO:",
    "TEL:",      "ED2K://",   "STEAM:",   "MAGNET:", "FTP://",  "FTPS://"};

}  // namespace

RCrackUrl MyUrl_Crack(const std::string& url) {
  MY_TRACE("MyUrl_Crack");
  RCrackUrl r;
  r.bOk = true;
  std::string rest;
  const size_t sep = url.find("://");
  if (sep != std::string::npos) {
    r.Scheme = url.substr(0, sep);
    rest = MyPath_RemoveLeadingSlashes(std::string_view(url).substr(sep + 3));
  } else {
    rest = MyPath_RemoveLeadingSlashes(url);
  }

  // "#" ends the authority too, else "https://h#!/page" asks for host "h#!".
  const size_t end = rest.find_first_of("/?#");
  if (end != std::string::npos) {
    r.Authority = rest.substr(0, end);
    r.Path = rest[end] == '/' ? MyPath_RemoveLeadingSlashes(std::string_view(rest).substr(end))
                              : rest.substr(end);
  } else {
    r.Authority = rest;
  }

  const size_t at = r.Authority.find('@');
  if (at != std::string::npos) {
    const std::string user = r.Authority.substr(0, at);
    r.Authority.erase(0, at + 1);
    const size_t colon = user.find(':');
    if (colon != std::string::npos) {
      r.User = user.substr(0, colon);
      r.Password = user.substr(colon + 1);
    } else {
      r.User = user;
    }
  }

  r.Host = r.Authority;
  const size_t colon = r.Authority.rfind(':');
  // In "[2001:db8::1]" the colons belong to the address; a port follows "]".
  size_t bracket = std::string::npos;
  if (!r.Authority.empty() && r.Authority[0] == '[') bracket = r.Authority.find(']');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    r.Host = r.Authority.substr(0, colon);
    for (size_t i = colon + 1; i < r.Authority.size(); ++i) {
      if (r.Authority[i] >= '0' && r.Authority[i] <= '9') r.Port.push_back(r.Authority[i]);
    }
  }

  const std::string scheme = MyAscii_UpperCopy(r.Scheme);
  const bool known = scheme == "HTTP" || scheme == "HTTPS" || scheme == "FTP" || scheme == "FTPS" ||
                     scheme == "FILE";
  if (!known || (r.Authority.empty() && scheme != "FILE")) r.bOk = false;
  return r;
}

bool MyUrl_HasSoundHostCharacters(const std::string& host) {
  if (!host.empty() && host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return false;
    return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
             c == ':' || c == '.';
    });
  }
  // A web address's host is read with its escapes decoded ("a%20b" is "a b"),
  // then in the compatibility forms' plain forms ("a\uFF0Fb" is "a/b").
  std::string name;
  if (!MyPunycode_MapHost(MyUrl_Decode(host), name)) return false;
  return std::none_of(name.begin(), name.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7F ||
           std::string_view("#%/:<>?@[\\]^|").find(ch) != std::string_view::npos;
  });
}

bool MyUrl_IsSoundHost(const std::string& host) {
  MY_TRACE("MyUrl_IsSoundHost");
  // A password holding "@" leaves the rest of itself in the host, and a second
  // ":" ("h:80:80", "h:80:") the first port.
  if (host.empty() || !MyUrl_HasSoundHostCharacters(host)) return false;
  if (host[0] == '[') return true;
  std::string name = MyPunycode_EncodeHost(host);
  if (name.back() == '.') name.pop_back();
  if (name.empty() || name.size() > 253) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t dot = name.find('.', start);
    if (dot == std::string::npos) dot = name.size();
    const std::string_view label = std::string_view(name).substr(start, dot - start);
    if (label.empty() || label.size() > 63) return false;
    if (label.size() >= 4 && MyAscii_SameText(label.substr(0, 4), "xn--") &&
        !MyPunycode_IsNameLabel(label))
      return false;
    start = dot + 1;
  }
  return true;
}

bool MyUrl_IsSoundAuthority(const RCrackUrl& parts) {
  MY_TRACE("MyUrl_IsSoundAuthority");
  if (!MyUrl_IsSoundHost(parts.Host)) return false;
  std::string login;
  if (!MyUrl_DecodeLogin(parts.User, login) || !MyUrl_DecodeLogin(parts.Password, login))
    return false;
  if (parts.Host.size() < parts.Authority.size()) {
    // Leading zeros count for nothing: ":028555" is port 28555. An empty text is
    // the default port; port 0 names no service.
    const std::string_view port = std::string_view(parts.Authority).substr(parts.Host.size() + 1);
    uint32_t value = 0;
    for (char c : port) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + static_cast<uint32_t>(c - '0');
      if (value > 65535) return false;
    }
    if (!port.empty() && value == 0) return false;
  }
  return true;
}

bool MyUrl_DecodeLogin(const std::string& text, std::string& decoded) {
  decoded = MyUrl_Decode(text);
  return decoded.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos;
}

namespace {

// The address pattern
//   (http|ftp|ftps|https)://([\w_-]+(?:(?:\.[\w_-]+)+))([\w.,@?^=%&:/~+#-]*[\w@?^=%&/~+#-])?
// of the regex engine, by hand. Every character the pattern names is ASCII,
// and so is each one \w stands for in the engine; its lower-casing keeps
// ASCII ASCII and the rest not. So a byte above 127
// never takes part in a match, and ASCII letters in either case match as the
// lower-cased text does: the same matches, found in the bytes themselves.
bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool InHost(unsigned char c) { return IsWordByte(c) || c == '-'; }
bool InPath(unsigned char c) {
  return IsWordByte(c) ||
         std::string_view(".,@?^=%&:/~+#-").find(static_cast<char>(c)) != std::string_view::npos;
}
bool EndsPath(unsigned char c) {
  return IsWordByte(c) ||
         std::string_view("@?^=%&/~+#-").find(static_cast<char>(c)) != std::string_view::npos;
}

// The end of the match that starts at `p`, or npos. The alternatives of the
// scheme are tried in the pattern's order; with "://" after them at most one
// fits. The host's runs and the path are greedy, the path given back to its
// last character that may end it, as the engine's backtracking does.
size_t UrlMatchEnd(std::string_view s, size_t p) {
  const auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  size_t q = std::string_view::npos;
  for (const std::string_view scheme : {"http", "ftp", "ftps", "https"}) {
    if (p + scheme.size() + 3 <= s.size() && MyAscii_SameText(s.substr(p, scheme.size()), scheme) &&
        s.substr(p + scheme.size(), 3) == "://") {
      q = p + scheme.size() + 3;
      break;
    }
  }
  if (q == std::string_view::npos) return q;
  size_t r = q;
  while (r < s.size() && InHost(at(r))) ++r;
  if (r == q) return std::string_view::npos;
  bool dotted = false;
  while (r + 1 < s.size() && s[r] == '.' && InHost(at(r + 1))) {
    r += 2;
    while (r < s.size() && InHost(at(r))) ++r;
    dotted = true;
  }
  if (!dotted) return std::string_view::npos;
  size_t t = r;
  while (t < s.size() && InPath(at(t))) ++t;
  while (t > r && !EndsPath(at(t - 1))) --t;
  return t;
}

// The next address at or after `from`: its start and end, false for none.
bool NextUrl(std::string_view s, size_t from, size_t& start, size_t& end) {
  // Every scheme starts with h or f.
  for (size_t p = s.find_first_of("hHfF", from); p != std::string_view::npos;
       p = s.find_first_of("hHfF", p + 1)) {
    end = UrlMatchEnd(s, p);
    if (end != std::string_view::npos) {
      start = p;
      return true;
    }
  }
  return false;
}

}  // namespace

std::string MyUrl_FirstUrl(const std::string& text) {
  MY_TRACE("MyUrl_FirstUrl");
  size_t start = 0, end = 0;
  return NextUrl(text, 0, start, end) ? text.substr(start, end - start) : std::string();
}

std::string MyUrl_AllUrls(const std::string& text) {
  MY_TRACE("MyUrl_AllUrls");
  std::string result;
  MyUrl_ForEachUrl(text, [&](std::string_view url) {
    result += url;
    result += "\r\n";
  });
  return result;
}

void MyUrl_ForEachUrl(std::string_view text, const std::function<void(std::string_view)>& each) {
  size_t start = 0, end = 0;
  for (size_t from = 0; NextUrl(text, from, start, end); from = end)
    each(text.substr(start, end - start));
}

std::string MyUrl_Encode(const std::string& text) {
  MY_TRACE("MyUrl_Encode");
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::string MyUrl_Decode(const std::string& text) {
  MY_TRACE("MyUrl_Decode");
  if (text.find('%') == std::string::npos) return text;
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

namespace {

// The scheme as MyUrl_Crack finds it, without splitting the rest: a reader
// asks this of every address it reads.
std::string_view SchemeOf(std::string_view url) {
  const size_t sep = url.find("://");
  return sep == std::string_view::npos ? std::string_view() : url.substr(0, sep);
}

}  // namespace

bool MyUrl_HasScheme(const std::string& url, const std::string& scheme) {
  return MyAscii_SameText(SchemeOf(url), scheme);
}

bool MyUrl_IsHttp(const std::string& url) {
  const std::string_view scheme = SchemeOf(url);
  return MyAscii_SameText(scheme, "http") || MyAscii_SameText(scheme, "https");
}

bool MyUrl_IsFtp(const std::string& url) {
  const std::string_view scheme = SchemeOf(url);
  return MyAscii_SameText(scheme, "ftp") || MyAscii_SameText(scheme, "ftps");
}

bool MyUrl_IsFileUrl(const std::string& text) { return StartsText(text, "FILE://"); }

bool MyUrl_IsDrivePath(const std::string& text) {
  return text.size() >= 3 && text[1] == ':' && text[2] == '\\';
}

bool MyUrl_IsUncPath(const std::string& text) { return StartsWith(text, "\\\\"); }

bool MyUrl_IsLocalFile(const std::string& text) {
  return MyUrl_IsFileUrl(text) || MyUrl_IsDrivePath(text) || MyUrl_IsUncPath(text);
}

std::string MyUrl_GetFragment(const std::string& url) {
  const size_t pos = MyUrl_FragmentStart(url);
  return pos == std::string::npos ? std::string() : url.substr(pos);
}

std::string MyUrl_StripFragment(const std::string& url) {
  return url.substr(0, MyUrl_FragmentStart(url));
}

std::string MyUrl_StripQuery(const std::string& url) {
  return url.substr(0, MyUrl_QueryStart(url));
}

std::string MyUrl_ExtractDir(const std::string& text) {
  const size_t p = text.rfind('/');
  return p == std::string::npos ? std::string() : text.substr(0, p + 1);
}

bool MyUrl_HasWebFileExtension(const std::string& url) {
  MY_TRACE("MyUrl_HasWebFileExtension");
  if (url.empty() || url.back() == '/') return false;
  if (MyUrl_IsFileUrl(url) || MyUrl_IsDrivePath(url)) {
    return !MyDir_Exists(MyPath_FromFileUrl(url));
  }
  const std::string path = MyUrl_Crack(MyLowerCase(url)).Path;
  if (path.empty() || path == "/") return false;
  for (std::string_view ext : kWebFileExtensions) {
    if (EndsWith(path, ext)) return true;
    if (ext.size() <= path.size() && path.find(std::string(ext) + "?") != std::string::npos) {
      return true;
    }
  }
  if (path.find('.') == std::string::npos) return false;
  const size_t slash = path.rfind('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  return last.find('.', 1) != std::string::npos;
}

std::string MyUrl_Combine(const std::string& link, const std::string& scheme,
                          const std::string& authority, const std::string& baseFolder) {
  MY_TRACE("MyUrl_Combine");
  std::string result = BackslashesToSlashes(link);
  std::string folder = BackslashesToSlashes(baseFolder);
  const bool queryLink = StartsWith(result, "?");
  const bool fragmentLink = StartsWith(result, "#");

  if (StartsWith(result, "//")) {
    result = scheme + ":" + result;
  } else if (StartsWith(result, "./")) {
    result.erase(0, 2);
  }
  if (result.empty()) result = "/";

  if (authority.empty()) return result;
  if (StartsText(result, "MAILTO:") || StartsText(result, "TEL:")) return result;
  for (std::string_view prefix : kAbsolutePrefixes) {
    if (StartsText(result, prefix)) return result;
  }

  if (!queryLink && !fragmentLink) folder = MyPath_IncludeSlash(folder);
  if (MyAscii_UpperCopy(scheme) != "FILE") {
    if (result[0] == '/') return scheme + "://" + MyPath_IncludeSlash(authority) + result.substr(1);
    if (StartsWith(folder, "/")) folder.erase(0, 1);
    return scheme + "://" + MyPath_IncludeSlash(authority) + folder + result;
  }

  if (folder == "/") folder.clear();
  std::string place = MyPath_IncludeSlash(FileAuthority(authority)) + folder;
  // A query or fragment belongs to the page itself, not to a folder of that name.
  if (!queryLink && !fragmentLink) place = MyPath_IncludeSlash(place);
  return scheme + "://" + place + result;
}

std::string MyUrl_Resolve(const std::string& base, const std::string& pageUrl,
                          const std::string& link) {
  MY_TRACE("MyUrl_Resolve");
  if (MyUrl_IsFileUrl(link) || MyUrl_IsDrivePath(link) || MyUrl_IsHttp(link) || MyUrl_IsFtp(link) ||
      StartsText(link, "DATA:IMAGE")) {
    return link;
  }
  const std::string cleanBase = BackslashesToSlashes(base);
  std::string page = BackslashesToSlashes(pageUrl);
  const std::string cleanLink = BackslashesToSlashes(link);
  const bool queryLink = StartsWith(cleanLink, "?");
  const bool fragmentLink = StartsWith(cleanLink, "#");

  RCrackUrl parts;
  if (!cleanBase.empty()) {
    const std::string cut = CutAt(CutAt(cleanBase, '?'), '#');
    if (cut != "/") {
      parts = MyUrl_Crack(cut);
    } else {
      parts = MyUrl_Crack(page);
      parts.Path.clear();
    }
  } else {
    page = CutAt(CutAt(page, '?'), '#');
    parts = MyUrl_Crack(page);
  }

  std::string folder;
  if (parts.Path.size() < 2 || EndsWith(parts.Path, "/") || queryLink || fragmentLink) {
    folder = parts.Path;
  } else {
    folder = MyUrl_ExtractDir(parts.Path);
  }

  const std::string combined = MyUrl_Combine(cleanLink, parts.Scheme, parts.Authority, folder);
  // A jump inside a web page stays one; a local page's names the page itself,
  // whose links are bookmarks to check.
  if (fragmentLink && page + cleanLink == combined && !MyUrl_IsFileUrl(page)) return cleanLink;
  return MyUrl_Normalize(combined);
}

std::string MyUrl_ResolveLink(const std::string& base, const std::string& pageUrl,
                              const std::string& link) {
  MY_TRACE("MyUrl_ResolveLink");
  std::string absoluteBase = base;
  if (!base.empty() && !MyUrl_IsHttp(base) && !MyUrl_IsLocalFile(base)) {
    absoluteBase = MyUrl_Resolve("", pageUrl, base);
  }
  return MyUrl_Resolve(absoluteBase, pageUrl, link);
}

std::string MyUrl_Normalize(const std::string& url) {
  MY_TRACE("MyUrl_Normalize");
  if (url.empty() || url[0] == '/' || StartsText(url, "MAILTO:") || StartsText(url, "TEL:")) {
    return url;
  }

  std::string result = url;
  const RCrackUrl parts = MyUrl_Crack(url);
  // Without a scheme there is nothing to rebuild: "dir/" must not turn into "://dir/".
  if (!parts.Scheme.empty() && url.find("://") != std::string::npos) {
    // The fragment is not part of the path either: its "/../" are left alone.
    const size_t queryAt = parts.Path.find_first_of("?#");
    std::string path = parts.Path.substr(0, queryAt);
    const std::string query =
        queryAt == std::string::npos ? std::string() : parts.Path.substr(queryAt);

    path = FoldDotSegments(path);

    if (path.empty()) path = "/";
    if (path[0] != '/') path.insert(0, "/");
    while (StartsWith(path, "/../")) path.erase(0, 3);

    const std::string lowerScheme = MyAscii_LowerCopy(parts.Scheme);
    result = lowerScheme + "://";
    if (!parts.User.empty() && !parts.Password.empty()) {
      result += parts.User + ":" + parts.Password + "@";
    }
    const std::string authority =
        lowerScheme == "file" ? FileAuthority(parts.Authority) : parts.Authority;
    result += MyPath_IncludeSlash(authority) + MyPath_RemoveLeadingSlashes(path) + query;
  }

  result = MyStringReplace(result, "&amp;", "&", true);
  if (StartsText(result, "FILE:") ||
      (result.size() >= 3 && result[1] == ':' && (result[2] == '\\' || result[2] == '/'))) {
    return MyStringReplace(result, "%20", " ", false);
  }
  return MyStringReplace(result, " ", "%20", false);
}
