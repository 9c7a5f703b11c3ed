// fuzz-deps: web
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/mypaths.h"
#include "regex/myregextools.h"
#include "web/mypunycode.h"
#include "web/myurltools.h"

// Addresses come from bookmark files and pages we do not control: every routine
// must end and stay in bounds whatever it is given.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const RCrackUrl parts = MyUrl_Crack(text);
  if (parts.Host.size() > parts.Authority.size()) std::abort();
  MyUrl_IsSoundAuthority(parts);
  MyUrl_HidePassword(text);
  MyUrl_HidePasswords(text);
  std::string login;
  MyUrl_DecodeLogin(text, login);
  MyUrl_Normalize(text);
  MyUrl_StripFragment(text);
  MyUrl_GetFragment(text);
  // A browser's file path stays absolute, however far its dot segments climb.
  if (MyPath_OfFileUrl("file:///" + text).rfind('/', 0) != 0) std::abort();
  if (MyUrl_Decode(MyUrl_Encode(text)) != text) std::abort();
  // The whole-text address search finds what its pattern finds in the engine.
  static const std::string kUrlPattern =
      R"((http|ftp|ftps|https)://([\w_-]+(?:(?:\.[\w_-]+)+))([\w.,@?^=%&:/~+#-]*[\w@?^=%&/~+#-])?)";
  if (MyUrl_AllUrls(text) != MyRegex_AllMatches(text, kUrlPattern, false)) std::abort();

  // Base, page and link separated by line feeds.
  const size_t first = text.find('\n');
  const size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
  if (second != std::string::npos) {
    const std::string base = text.substr(0, first);
    const std::string page = text.substr(first + 1, second - first - 1);
    const std::string link = text.substr(second + 1);
    MyUrl_Resolve(base, page, link);
    MyUrl_ResolveLink(base, page, link);
  } else {
    MyUrl_Resolve("", "http://h/dir/page.html", text);
  }

  // A host as browsers map it never gains a character that splits an address:
  // "a\uFF0Fb" must not come back as "a/b".
  const std::string host = MyPunycode_EncodeHost(text);
  for (char c : std::string_view("/?#@:\\")) {
    if (std::count(host.begin(), host.end(), c) > std::count(text.begin(), text.end(), c))
      std::abort();
  }
  MyPunycode_EncodeUrl(text);
  MyPunycode_IsNameLabel(text);
  MyPunycode_IsNameLabel("xn--" + text);
  std::u32string points;
  for (size_t i = 0; i + 2 < size; i += 3) {
    points.push_back(static_cast<char32_t>(data[i] << 16 | data[i + 1] << 8 | data[i + 2]));
  }
  std::string encoded;
  std::u32string decoded;
  MyPunycode_Decode(text, decoded);
  const bool surrogates = std::any_of(points.begin(), points.end(),
                                      [](char32_t c) { return c >= 0xD800 && c <= 0xDFFF; });
  if (MyPunycode_Encode(points, encoded) && !surrogates && encoded.size() <= 255 &&
      (!MyPunycode_Decode(encoded, decoded) || decoded != points))
    std::abort();
  std::u16string label;
  for (size_t i = 0; i + 1 < size; i += 2) {
    label.push_back(static_cast<char16_t>(data[i] << 8 | data[i + 1]));
  }
  MyPunycode_EncodeLabel(label);
  return 0;
}
