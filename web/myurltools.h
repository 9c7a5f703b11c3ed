#pragma once

// Address handling on UTF-8 byte strings: splitting, scheme and local-path
// tests, percent coding, fragments, link resolution and normalisation.
// No state; safe on any thread. Scheme and prefix tests fold ASCII case only.

#include <functional>
#include <string>
#include <vector>
#include <string_view>

#include "foundation/myurlrules.h"
#include "foundation/myurlmask.h"

// The parts of a split address (see `MyUrl_Crack`).
struct RCrackUrl {
  bool bOk = false;       // HTTP, HTTPS, FTP, FTPS or FILE, with an authority unless FILE
  std::string Scheme;     // before the first "://", as written
  std::string Authority;  // host and port, user part removed
  std::string Path;       // after the authority without leading "/"; query and fragment kept
  std::string Host;       // authority without ":port"; an IPv6 literal keeps its brackets
  std::string Port;       // digits after the port's ":"
  std::string User;
  std::string Password;
};

// Splits an address. The authority ends at the first "/", "?" or "#"; a path
// that starts at "?" or "#" keeps that character. Only a ":" after the "]" of
// an IPv6 literal separates a port.
RCrackUrl MyUrl_Crack(const std::string& url);


// A user or password of an address as it goes to the server: percent-escapes
// decoded, as browsers do. False when the result holds NUL, CR or LF, which no
// login can carry.
bool MyUrl_DecodeLogin(const std::string& text, std::string& decoded);

// Whether a host's characters are ones a browser takes in a web address: after
// its escapes are decoded once and it is mapped as browsers map it
// (`MyPunycode_MapHost`: "\uFF1C" is "<"), no control character, blank, DEL or
// one of "#%/:<>?@[\]^|"; an IPv6 literal in brackets holds hex digits, ":" and ".".
bool MyUrl_HasSoundHostCharacters(const std::string& host);

// Whether a host names a place a request can reach: sound characters
// (`MyUrl_HasSoundHostCharacters`), at most 253 bytes in labels of 1 to 63
// bytes (counted in its mapped Punycode form, `MyPunycode_EncodeHost`), every
// "xn--" label the Punycode form of a name (`MyPunycode_IsNameLabel`: a label
// that decodes to "a\uFF1Cb" is none). The one judge of the check and the HTTP client.
bool MyUrl_IsSoundHost(const std::string& host);

// Whether a split web address names a place a request can reach: a sound host
// (`MyUrl_IsSoundHost`), a user and password that `MyUrl_DecodeLogin` accepts,
// and a port text of digits alone whose value is 1 to 65535 (leading zeros
// allowed). The split itself keeps only the port's digits, so ":+80" and
// ":80abc" read as 80.
bool MyUrl_IsSoundAuthority(const RCrackUrl& parts);

// First address in a text matching the address pattern; empty when none.
std::string MyUrl_FirstUrl(const std::string& text);
// Every address in a text, each followed by CR LF; empty when none.
std::string MyUrl_AllUrls(const std::string& text);
// Every address in a text, in order, each as a view into the text.
void MyUrl_ForEachUrl(std::string_view text, const std::function<void(std::string_view)>& each);

// Every byte but 0-9, A-Z, a-z as "%" and two upper-case hex digits.
std::string MyUrl_Encode(const std::string& text);
// "%" and two hex digits become that byte; everything else is copied.
std::string MyUrl_Decode(const std::string& text);

bool MyUrl_HasScheme(const std::string& url, const std::string& scheme);
bool MyUrl_IsHttp(const std::string& url);        // http or https
bool MyUrl_IsFtp(const std::string& url);         // ftp or ftps
bool MyUrl_IsFileUrl(const std::string& text);    // starts with "file://"
bool MyUrl_IsDrivePath(const std::string& text);  // "X:\..."
bool MyUrl_IsUncPath(const std::string& text);    // "\\..."
bool MyUrl_IsLocalFile(const std::string& text);  // any of the three above

// Fragment rule (`MyUrl_FragmentStart`, shared with the path conversion): there
// is a "#", the text after the last "#" holds no "/", "\" or "!", and the address
// holds no "?", "&", ";" or "=". Otherwise the "#" part is taken to be part of
// the address (hash-bang routes, fragments after queries).
std::string MyUrl_GetFragment(const std::string& url);    // "#..." or empty
std::string MyUrl_StripFragment(const std::string& url);  // without "#..."
std::string MyUrl_StripQuery(const std::string& url);     // cut before the first "?"
std::string MyUrl_ExtractDir(const std::string& text);    // up to and incl. the last "/"

// Does the address name a file rather than a folder. For a file URL or drive
// path: the local path is not an existing folder.
bool MyUrl_HasWebFileExtension(const std::string& url);

// A link made absolute from the parts of the page it was found on. A file
// address whose authority is a top folder ("home" of file:///home/u/) comes back
// as "file:///home/...", so it still names the local path; drive letters
// ("file://C:/...") and "localhost" stay hosts.
std::string MyUrl_Combine(const std::string& link, const std::string& scheme,
                          const std::string& authority, const std::string& baseFolder);
// A link resolved against the page's BASE HREF (may be empty) or the page address,
// then normalised; an in-page fragment link comes back bare ("#x").
std::string MyUrl_Resolve(const std::string& base, const std::string& pageUrl,
                          const std::string& link);
// As `MyUrl_Resolve`, first making a relative BASE HREF absolute.
std::string MyUrl_ResolveLink(const std::string& base, const std::string& pageUrl,
                              const std::string& link);
// Lower-case scheme, "/../" and "/./" folded in the path (not in query or
// fragment), "&amp;" as "&", blanks as "%20" (file addresses: "%20" as blanks).
// mailto:, tel: and "/..." come back unchanged; an address without "scheme://"
// is not rebuilt, only its "&amp;" and blanks change. File addresses follow the
// rule of `MyUrl_Combine`.
std::string MyUrl_Normalize(const std::string& url);
