#include "web/mywebhelpers.h"

#include <string_view>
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

// RFC 3986 section 5.2.4.
std::string RemoveDotSegments(std::string in) {
  std::string out;
  while (!in.empty()) {
    if (in.starts_with("../")) {
      in.erase(0, 3);
    } else if (in.starts_with("./")) {
      in.erase(0, 2);
    } else if (in.starts_with("/./")) {
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.starts_with("/../") || in == "/..") {
      in = in == "/.." ? "/" : in.substr(3);
      size_t cut = out.rfind('/');
      out.erase(cut == std::string::npos ? 0 : cut);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      size_t next = in.find('/', in[0] == '/' ? 1 : 0);
      if (next == std::string::npos) next = in.size();
      out += in.substr(0, next);
      in.erase(0, next);
    }
  }
  return out;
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

void MyWeb_SetCookie(std::string& jar, const std::string& value) {
  MY_TRACE("MyWeb_SetCookie");
  std::vector<std::string> lines = JarLines(jar);
  // Only a whole equal line counts as known: a value that merely occurs inside
  // another cookie's line is a different cookie.
  for (const std::string& line : lines)
    if (line == value) return;
  const std::string name = MyWeb_CookieName(value);
  std::string rebuilt;
  for (const std::string& line : lines) {
    if (MyIsBlank(line) || MyWeb_CookieName(line) == name) continue;
    rebuilt += line;
    rebuilt += "\r\n";
  }
  jar = rebuilt + value;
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
      path = RemoveDotSegments(basePath.substr(0, basePath.rfind('/') + 1) + ref);
    }
    target = url.Scheme + "://" + url.Authority + path + tail;
  }
  return MyPunycode_EncodeUrl(MyUrl_Normalize(target));
}

std::string MyWeb_GetMetaRefresh(const std::string& page, const std::string& pageUrl,
                                 int32_t& delay) {
  MY_TRACE("MyWeb_GetMetaRefresh");
  delay = 0;
  std::string text = MyHtml_StripScripts(page, false);
  const std::string base = MyHtml_GetBaseHref(text);
  for (;;) {
    TMyHtmlAttrPos pos;
    std::string equiv = MyHtml_FindTagAttribute("<META", "HTTP-EQUIV", text, pos);
    if (equiv.empty() || pos.TagStart == 0) return {};
    if (MyLowerCase(equiv) == "refresh") {
      size_t tagEnd = pos.TagEnd >= pos.TagStart ? pos.TagEnd : text.size();
      std::string tag = text.substr(pos.TagStart - 1, tagEnd - pos.TagStart + 1);
      std::string content = MyHtml_GetTagAttribute("<META", "CONTENT", tag);
      int32_t at = content.empty() ? 0 : MyPosText("URL=", content);
      if (at > 0) {
        std::string found = content.substr(static_cast<size_t>(at) + 3);
        if (!found.empty()) {
          found = MyTrimControls(found.substr(0, found.find('>')));
          found = MyTrimControls(found.substr(0, found.find('<')));
          found = MyUrl_StripFragment(MyUrl_ResolveLink(base, pageUrl, found));
          found = MyHtml_DecodeSpecialChars(MyHtml_DecodeEntities(found, true, true));
          delay = MyStrToIntDigits(content.substr(0, static_cast<size_t>(at) - 1), 0);
          return MyPunycode_EncodeUrl(found);
        }
      }
    }
    // Blank everything up to the end of this tag, so the next search cannot find it again.
    size_t end = pos.TagEnd >= pos.TagStart ? pos.TagEnd : text.size();
    MyFillChars(text, ' ', 1, static_cast<int32_t>(end));
  }
}
