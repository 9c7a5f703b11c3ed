/*
 * Turns the outcome of one check into an error code, a status text and a retry flag, and reads a
 * fetched page for error titles and meta-refresh redirections. ClassifyCheck picks the verdict
 * from the abort flag, the check code and the HTTP status, and hands an HTTP answer with neither
 * code nor status to ClassifyPage and DetectHtmlRedirection. ComparableUrl brings an address into
 * the form a browser would show, and RedirectedStatus uses that form to decide whether the final
 * address differs from the checked one. The remaining functions build the run's progress and
 * summary texts.
 */
#include "checking/checkresult.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bookmarks/appstate.h"
#include "tracing/mytrace.h"
#include "web/mypunycode.h"
#include "web/myurltools.h"
#include "web/mywebhelpers.h"

namespace {

// Only ASCII letters change; bytes above 0x7F stay as they are, so UTF-8 text keeps its length and
// its byte positions.
std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The page reduced for the title tests: no blanks, tabs, line breaks or
// colons, ASCII letters in capitals. AfterDigit marks the characters that
// follow a digit in the page as written, so "Page 01404" does not read as a
// 404 while "HTTP/1.1 404" still does.
struct TSearchText {
  std::string Text;
  // One entry per character kept in Text, so an index found in Text also indexes here. A skipped
  // blank still counts as the character before, so in "HTTP/1.1 404" the '4' follows a blank, not
  // a digit.
  std::vector<bool> AfterDigit;

  explicit TSearchText(std::string_view body) {
    Text.reserve(body.size());
    AfterDigit.reserve(body.size());
    // Starts as no digit, so the first character of a page never counts as following one.
    char before = '\0';
    for (char c : body) {
      const char previous = before;
      before = c;
      if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ':') continue;
      Text += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      AfterDigit.push_back(IsDigit(previous));
    }
  }

  // A pattern that starts with a code counts only where no digit stands right before it.
  bool Contains(std::string_view part) const {
    // Only patterns such as "403FORBIDDEN" or "404</TITLE>" start with a digit; "<TITLE>404"
    // starts with '<' and matches anywhere.
    const bool code = !part.empty() && IsDigit(part.front());
    // Searching again from p + 1 tries every occurrence, so a match after a digit does not hide a
    // later one that stands alone.
    for (size_t p = Text.find(part); p != std::string::npos; p = Text.find(part, p + 1)) {
      if (!code || !AfterDigit[p]) return true;
    }
    return false;
  }

  template <size_t N>
  bool ContainsAny(const std::array<std::string_view, N>& parts) const {
    return std::any_of(parts.begin(), parts.end(),
                       [this](std::string_view p) { return Contains(p); });
  }
};

// Characters, not bytes: a UTF-8 continuation byte does not start one.
size_t CharCount(std::string_view text) {
  // Counts the bytes whose top two bits are not 10, so "é" in UTF-8 (two bytes) counts as one
  // character.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

void AddReason(std::string& result, const std::string& reason) {
  if (!result.empty()) result += ", ";
  result += reason;
}

std::string TitleReason(const std::string& word) {
  return Translate(word) + " (" + Translate("document title") + ")";
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsUnreserved(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

// Printable ASCII that a browser leaves as it stands in an address.
bool StaysRaw(unsigned char c) {
  return c > 0x20 && c < 0x7F && std::string_view("\"<>\\^`{|}%").find(static_cast<char>(c)) ==
                                      std::string_view::npos;
}

// A valid "%XX" is decoded; an unreserved result is written as the character, any other is escaped
// again with capital hex. Raw characters outside StaysRaw (controls, blanks, non-ASCII bytes, the
// listed signs, a lone '%') are escaped. "%7e" gives "~", "%2f" gives "%2F", "a b" gives "a%20b",
// "%zz" gives "%25zz".
std::string NormalPercent(const std::string& url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (size_t i = 0; i < url.size(); ++i) {
    auto c = static_cast<unsigned char>(url[i]);
    if (c == '%' && i + 2 < url.size() && HexValue(url[i + 1]) >= 0 &&
        HexValue(url[i + 2]) >= 0) {
      c = static_cast<unsigned char>(HexValue(url[i + 1]) * 16 + HexValue(url[i + 2]));
      i += 2;
      if (IsUnreserved(c)) {
        out += static_cast<char>(c);
        continue;
      }
    } else if (StaysRaw(c)) {
      out += static_cast<char>(c);
      continue;
    }
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
  return out;
}

// The port as a browser writes it: none for an empty or default port, else its
// value without leading zeros. The engine names the page it loaded so, which is
// no move of the page: "http://h:/a" and "http://h:080/a" are "http://h/a".
std::string PortAsWritten(std::string url) {
  const size_t sep = url.find("://");
  if (sep == std::string::npos) return url;
  // Only where a scheme has a port of its own: "file://C:/x" keeps its ":".
  const std::string scheme = LowerAscii(std::string_view(url).substr(0, sep));
  const uint32_t standard =
      scheme == "http" ? 80 : scheme == "https" ? 443 : scheme == "ftp" ? 21 : 0;
  if (standard == 0) return url;
  const size_t start = sep + 3;
  // The authority runs up to the first '/', '?' or '#', or to the end of the text.
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  if (end == start) return url;
  // Any '@' in the authority ends the user information, so a ':' before it belongs to a password,
  // not to a port.
  const size_t at = url.rfind('@', end - 1);
  const size_t host = at == std::string::npos || at < start ? start : at + 1;
  const size_t colon = url.rfind(':', end - 1);
  if (colon == std::string::npos || colon < host) return url;
  // In "[2001:db8::1]" the colons belong to the address.
  const size_t bracket = url.rfind(']', end - 1);
  // When the host starts with '[', a colon before the closing ']', or with no ']' at all, lies
  // inside the address and is no port separator.
  if (url[host] == '[' && (bracket == std::string::npos || bracket < host || colon < bracket)) {
    return url;
  }
  // Any non-digit or a value above 65535 leaves the address unchanged.
  uint32_t value = 0;
  for (size_t i = colon + 1; i < end; ++i) {
    if (!IsDigit(url[i])) return url;
    value = value * 10 + static_cast<uint32_t>(url[i] - '0');
    if (value > 65535) return url;
  }
  const bool none = colon + 1 == end || value == standard;
  return url.replace(colon, end - colon, none ? std::string() : ":" + std::to_string(value));
}

// A number of an IPv4 host as browsers read it: "0x" hexadecimal, a leading
// "0" octal, else decimal. False for anything else.
bool Ipv4Number(std::string_view part, uint64_t& value) {
  if (part.empty()) return false;
  uint32_t radix = 10;
  // "0x1F" reads as hexadecimal 31 and "017" as octal 15; a lone "0" stays decimal, as the size
  // test needs two characters.
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  value = 0;
  for (char c : part) {
    const int digit = HexValue(c);
    if (digit < 0 || static_cast<uint32_t>(digit) >= radix) return false;
    // Beyond 32 bits a number is too large whatever follows.
    value = std::min<uint64_t>(value * radix + static_cast<uint32_t>(digit), uint64_t{1} << 33);
  }
  return true;
}

// The host written as dotted decimal when browsers read it as an IPv4 address:
// "127.000.000.001", "2130706433", "0x7f.1" and "127.0.0.1." all are 127.0.0.1.
// A host whose last label is no number is a name and stays; one that is a number
// but no address ("1.256.0.0.0") stays too.
std::string Ipv4Host(const std::string& host) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t dot = host.find('.', start);
    // With no further dot, dot - start reaches past the end and substr takes the rest of the host.
    parts.push_back(std::string_view(host).substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // One trailing empty label, from "127.0.0.1.", is dropped; an empty label anywhere else makes
  // Ipv4Number fail and the host stays.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  uint64_t last = 0;
  const std::string_view tail = parts.back();
  const bool digits = !tail.empty() && std::all_of(tail.begin(), tail.end(), IsDigit);
  // The last label decides whether the host is an address at all: decimal digits or a valid number
  // in any base; "example.com" stays here.
  if (!digits && !Ipv4Number(tail, last)) return host;
  if (parts.size() > 4) return host;
  uint64_t address = 0;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    uint64_t value = 0;
    // Every label but the last fills one byte from the top, and must be at most 255.
    if (!Ipv4Number(parts[i], value) || value > 255) return host;
    address += value << (8 * (3 - i));
  }
  // The last label fills all bytes left: with n labels it must be below 2^(8*(5-n)), so one label
  // may take 32 bits and four labels 8. For "0x7f.1": 127 << 24, then 1 < 2^24, giving 127.0.0.1.
  if (!Ipv4Number(tail, last) || last >= (uint64_t{1} << (8 * (5 - parts.size())))) return host;
  address += last;
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// The eight pieces of an IPv6 address (without brackets) as browsers read it:
// "::" for a run of zero pieces, a dotted IPv4 address as the last two.
bool Ipv6Pieces(std::string_view text, std::array<uint32_t, 8>& pieces) {
  pieces.fill(0);
  size_t piece = 0;
  size_t i = 0;
  // The piece index where "::" stood, or -1 when there was none.
  int compress = -1;
  const auto at = [&](size_t k) { return k < text.size() ? text[k] : '\0'; };
  if (at(0) == ':') {
    if (at(1) != ':') return false;
    i = 2;
    compress = static_cast<int>(++piece);
  }
  while (i < text.size()) {
    if (piece == 8) return false;
    if (text[i] == ':') {
      if (compress != -1) return false;
      ++i;
      compress = static_cast<int>(++piece);
      continue;
    }
    uint32_t value = 0;
    size_t length = 0;
    // A piece has at most four hex digits; a fifth leaves i on a digit, which the tests below
    // reject.
    while (length < 4 && HexValue(at(i)) >= 0) {
      value = value * 16 + static_cast<uint32_t>(HexValue(at(i)));
      ++i;
      ++length;
    }
    // A '.' means the digits just read begin a dotted IPv4 tail: reading goes back to their start,
    // and the four numbers must fill pieces 6 and 7, two numbers per piece.
    if (at(i) == '.') {
      if (length == 0 || piece > 6) return false;
      i -= length;
      int seen = 0;
      while (i < text.size()) {
        if (seen > 0) {
          if (text[i] != '.' || seen >= 4) return false;
          ++i;
        }
        if (!IsDigit(at(i))) return false;
        int number = -1;
        while (IsDigit(at(i))) {
          const int digit = at(i) - '0';
          // A number that is already 0 and meets another digit had a leading zero, as in "01".
          if (number == 0) return false;  // no leading zeros
          number = number < 0 ? digit : number * 10 + digit;
          if (number > 255) return false;
          ++i;
        }
        pieces[piece] = pieces[piece] * 0x100 + static_cast<uint32_t>(number);
        if (++seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return false;
      break;
    }
    // A ':' after a piece must be followed by more text; any other character before the end fails.
    if (at(i) == ':') {
      if (++i >= text.size()) return false;
    } else if (i < text.size()) {
      return false;
    }
    pieces[piece++] = value;
  }
  // Moves the pieces read after "::" to the end of the eight: "1::2" gives 1,0,0,0,0,0,0,2.
  if (compress != -1) {
    size_t swaps = piece - static_cast<size_t>(compress);
    for (size_t k = 7; k != 0 && swaps > 0; --k, --swaps)
      std::swap(pieces[k], pieces[static_cast<size_t>(compress) + swaps - 1]);
  } else if (piece != 8) {
    return false;
  }
  return true;
}

// An IPv6 host written short, as browsers do: no leading zeros, the first
// longest run of two or more zero pieces as "::". Anything else stays.
std::string Ipv6Host(const std::string& host) {
  std::array<uint32_t, 8> pieces{};
  if (!Ipv6Pieces(std::string_view(host).substr(1, host.size() - 2), pieces)) return host;
  // runLength starts at 1, so only runs of two or more zero pieces are shortened, and the strict >
  // below keeps the first of equal runs; runStart 8 means no run.
  size_t runStart = 8, runLength = 1;
  for (size_t k = 0; k < 8;) {
    size_t end = k;
    while (end < 8 && pieces[end] == 0) ++end;
    if (end - k > runLength) {
      runStart = k;
      runLength = end - k;
    }
    k = end == k ? k + 1 : end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (size_t k = 0; k < 8; ++k) {
    if (k == runStart) {
      // Inside the address the preceding piece already wrote its ':', so one more makes "::"; at
      // the start both are written. All zeros gives "[::]".
      out += k == 0 ? "::" : ":";
      k += runLength - 1;
      continue;
    }
    std::string digits;
    // Lower-case hex without leading zeros; a zero piece is written as "0".
    for (uint32_t v = pieces[k]; v != 0 || digits.empty(); v >>= 4)
      digits.insert(digits.begin(), kHex[v & 15]);
    out += digits;
    if (k != 7) out += ':';
  }
  return out + "]";
}

// A web address (lower-cased, escapes in their standard form) with its host and
// path written as browsers write them: IPv4 in dotted decimal, IPv6 short, no
// trailing dot after the host, dot segments folded, an empty path as "/".
std::string BrowserForm(const std::string& url) {
  const size_t sep = url.find("://");
  if (sep == std::string::npos) return url;
  const std::string_view scheme = std::string_view(url).substr(0, sep);
  // The scheme is compared in lower case, as ComparableUrl lower-cases the text before calling
  // here.
  if (scheme != "http" && scheme != "https" && scheme != "ftp") return url;
  const size_t start = sep + 3;
  const size_t end = std::min(url.find_first_of("/?#", start), url.size());
  // An empty authority has no character before end, so no '@' is searched for.
  const size_t at = end == start ? std::string::npos : url.rfind('@', end - 1);
  const size_t hostStart = at == std::string::npos || at < start ? start : at + 1;
  size_t hostEnd;
  if (hostStart < end && url[hostStart] == '[') {
    hostEnd = url.find(']', hostStart);
    // A '[' without its ']' inside the authority leaves the address unchanged.
    if (hostEnd == std::string::npos || hostEnd >= end) return url;
    ++hostEnd;
  } else {
    hostEnd = std::min(url.find(':', hostStart), end);
  }
  std::string host = url.substr(hostStart, hostEnd - hostStart);
  if (host.size() > 2 && host.front() == '[') {
    host = Ipv6Host(host);
  } else if (!host.empty()) {
    // A single "." stays; otherwise the trailing dot goes before the IPv4 reading.
    if (host.size() > 1 && host.back() == '.') host.pop_back();
    host = Ipv4Host(host);
  }
  const size_t pathEnd = std::min(url.find_first_of("?#", end), url.size());
  // Reassembles scheme and user information, host, port, the path with dot segments folded, and
  // the query and fragment unchanged.
  return url.substr(0, hostStart) + host + url.substr(hostEnd, end - hostEnd) +
         MyUrl_RemoveDotSegments(std::string_view(url).substr(end, pathEnd - end)) + url.substr(pathEnd);
}

std::string CutForCompare(const std::string& url) {
  std::string s = ComparableUrl(url);
  for (size_t p; (p = s.find("www.")) != std::string::npos;) s.erase(p, 4);
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// Patterns are matched against TSearchText, so they are written in capitals without blanks or
// colons: "<title>Error: 400</title>" reads as "<TITLE>ERROR400</TITLE>".
constexpr std::array<std::string_view, 5> k400 = {"<TITLE>400", "<TITLE>ERROR400", "<TITLE>HTTP400",
                                                  "<TITLE>BADREQUEST", "<TITLE>ERRORBADREQUEST"};
constexpr std::array<std::string_view, 4> k401 = {"<TITLE>401", "<TITLE>ERROR401", "<TITLE>HTTP401",
                                                  "<TITLE>AUTHENTICATIONFAILURE"};
constexpr std::array<std::string_view, 7> k403 = {
    "<TITLE>403",       "<TITLE>ERROR403",    "<TITLE>HTTP403", "<TITLE>ACCESSFORBIDDEN",
    "<TITLE>FORBIDDEN", "403ACCESSFORBIDDEN", "403FORBIDDEN"};
constexpr std::array<std::string_view, 32> k404 = {
    "<TITLE>404-NOTFOUND",
    "<TITLE>404-NICHTGEFUNDEN",
    "<TITLE>404-FILE",
    "<TITLE>404-DATEI",
    "<TITLE>404NOTFOUND",
    "<TITLE>404NICHTGEFUNDEN",
    "<TITLE>404FILE",
    "<TITLE>404DATEI",
    "<TITLE>404",
    "<TITLE>ERROR404",
    "<TITLE>ERROR-404",
    "<TITLE>FEHLER404",
    "<TITLE>FEHLER-404",
    "<TITLE>HTTP404",
    "<TITLE>HTTP-404",
    "<TITLE>NOTFOUND",
    "<TITLE>FILENOTFOUND",
    "<TITLE>OBJECTNOTFOUND",
    "<TITLE>NICHTGEFUNDEN",
    "<TITLE>DATEINICHTGEFUNDEN",
    "<TITLE>NICHTVORHANDEN",
    "<TITLE>DATEINICHTVORHANDEN",
    "<TITLE>URLCURRENTLYNOTAVAILABLE",
    "<TITLE>URLNOTAVAILABLE",
    "<TITLE>URLCURRENTLYUNAVAILABLE",
    "<TITLE>URLUNAVAILABLE",
    "<TITLE>RESOURCENOTFOUND",
    "404</TITLE>",
    "FILENOTFOUND</TITLE>",
    "DATEINICHTGEFUNDEN</TITLE>",
    "URLNICHTGEFUNDEN</TITLE>",
    "OBJECTNOTFOUND</TITLE>"};

}  // namespace

TCheckVerdict ClassifyCheck(bool aborted, const std::string& body, const std::string& scheme,
                            int32_t httpStatus, int32_t code, const std::string& checkUrl,
                            const std::string& finalUrl, const RCrackUrl* checked) {
  MY_TRACE("ClassifyCheck");
  TCheckVerdict v;
  // Every branch sets all three fields of the verdict through this.
  auto set = [&v](const std::string& error, const std::string& status, bool retry) {
    v.Error = error;
    v.Status = status;
    v.Retry = retry;
  };
  if (aborted) {
    set("", Translate("abort"), false);
  } else if (code == kCheckCodeNone && httpStatus == 0) {
    // Any scheme that contains "http" in any case, so "https" too.
    if (Contains(UpperAscii(scheme), "HTTP")) {
      // A body below 10 characters counts as no page: "error open URL", and the check may be
      // retried.
      if (CharCount(body) < 10) {
        set("", Translate("error open URL"), true);
      } else {
        std::string reasons;
        ClassifyPage(body, checkUrl, finalUrl, reasons, checked);
        set("", reasons.empty() ? Translate("OK") : reasons, false);
      }
    } else {
      set("", Translate("error"), false);
    }
  } else if (code == kCheckCodeBadUrl) {
    set("", Translate("error in URL"), false);
  } else if (code == kCheckCodeExcluded) {
    set("", "excluded", false);
  } else if (code == kCheckCodeNotChecked) {
    set("", Translate("not checked"), false);
  } else if (code == kCheckCodeFileMissing) {
    set("404", Translate("file not found"), true);
  } else if (code == kCheckCodeFileFound) {
    set("", Translate("OK"), true);
  } else if (code == kCheckCodeGivenUp) {
    set("", Translate("error"), true);
  } else {
    switch (httpStatus) {
      case 302: set("", Translate("timeout"), true); break;
      case 400: set("400", Translate("bad request"), true); break;
      case 401: set("401", Translate("authentication failure"), true); break;
      case 403: set("403", Translate("access forbidden"), true); break;
      case 404: set("404", Translate("file not found"), true); break;
      // Any other status becomes the error code itself: 500 gives Error "500" and Status "error".
      default: set(std::to_string(httpStatus), Translate("error"), true); break;
    }
  }
  return v;
}

std::string ComparableUrl(const std::string& url) {
  // The port is normalized before punycode, and BrowserForm runs last because it expects the
  // lower-case scheme and standard escapes.
  return BrowserForm(
      LowerAscii(NormalPercent(MyPunycode_EncodeUrl(PortAsWritten(MyUrl_StripFragment(url))))));
}

std::string RedirectedStatus(const std::string& url, const std::string& finalUrl,
                             const std::string& status) {
  // An empty final address means the client stayed put; otherwise only a difference after
  // CutForCompare puts "redirected" in front of the status.
  if (finalUrl.empty() || CutForCompare(url) == CutForCompare(finalUrl)) return status;
  return Translate("redirected") + ", " + status;
}

std::string CleanStatusText(std::string text) {
  for (char& c : text) {
    // Tabs and line breaks become blanks, so the status text stays on one line.
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

void ClassifyPage(const std::string& body, const std::string& checkUrl,
                  const std::string& finalUrl, std::string& result,
                  const RCrackUrl* checked) {
  MY_TRACE("ClassifyPage");
  std::string segment;
  if (!finalUrl.empty()) {
    // The last path segment of the final address, or none when the path ends with '/':
    // "/err/404.html" gives "404.html", which the "404." test below matches.
    const std::string path = MyUrl_Crack(finalUrl).Path;
    if (!path.empty() && path.back() != '/') segment = path.substr(path.rfind('/') + 1);
  }
  const TSearchText search(body);
  // Reasons are appended in a fixed order, comma-separated, after whatever result already holds:
  // redirection, 400, 401, 403, file name, 404 titles.
  if (DetectHtmlRedirection(body, checkUrl, checked)) {
    AddReason(result, Translate("HTML-Redirection"));
  }
  if (search.ContainsAny(k400)) AddReason(result, TitleReason("bad request"));
  if (search.ContainsAny(k401)) AddReason(result, TitleReason("authentication failure"));
  if (search.ContainsAny(k403)) AddReason(result, TitleReason("access forbidden"));
  if (Contains(segment, "404.")) {
    AddReason(result, Translate("file not found") + " (" + Translate("file name") + " / " +
                          segment + ")");
  }
  if (search.ContainsAny(k404)) AddReason(result, TitleReason("file not found"));
}

bool DetectHtmlRedirection(const std::string& body, const std::string& checkUrl,
                           const RCrackUrl* checked) {
  MY_TRACE("DetectHtmlRedirection");
  std::string page = body;
  const std::string upper = UpperAscii(page);
  // The positions found in the upper-cased copy are valid in page, because UpperAscii keeps the
  // length. A refresh inside the noframes section is not counted.
  const size_t open = upper.find("<NOFRAMES>");
  if (open != std::string::npos) {
    const size_t close = upper.find("</NOFRAMES>", open);
    if (close != std::string::npos) page.erase(open, close - open);
  }
  int32_t delay = 0;
  std::string target = MyWeb_GetMetaRefresh(page, checkUrl, delay);
  if (target.empty()) return false;
  RCrackUrl split;
  // The address is split only when the caller passed no split of its own.
  if (checked == nullptr) split = MyUrl_Crack(checkUrl);
  const RCrackUrl& parts = checked ? *checked : split;
  if (target.find("://") == std::string::npos) {
    const std::string base = parts.Scheme + "://" + parts.Authority + "/";
    if (target.front() == '/') {
      target.erase(0, target.find_first_not_of('/') == std::string::npos
                          ? target.size()
                          : target.find_first_not_of('/'));
      target = base + target;
    } else {
      target = base + parts.Path + target;
    }
  }
  // A refresh to another host is a redirection; on the same host, only one to another directory
  // is.
  if (LowerAscii(MyUrl_Crack(target).Authority) != LowerAscii(parts.Authority)) return true;
  return LowerAscii(MyUrl_ExtractDir(target)) != LowerAscii(MyUrl_ExtractDir(checkUrl));
}

std::string CheckProgressText(int32_t done, int32_t running, int32_t total) {
  // Up to four running checks count as they are, more count as six; the sum never exceeds total.
  // Three done and two running of twenty gives "Check: 5/20".
  int32_t shown = done + (running <= 4 ? running : 6);
  if (shown > total) shown = total;
  return Translate("Check:") + " " + std::to_string(shown) + "/" + std::to_string(total);
}

std::string CheckSummaryText(int32_t warnings, int32_t errors) {
  // The error line is set in bold only when there is at least one error: (2, 0) gives "2 warnings
  // found\r\n0 errors found".
  const bool bold = errors > 0;
  return std::to_string(warnings) + " warnings found\r\n" + (bold ? "<b>" : "") +
         std::to_string(errors) + " errors found" + (bold ? "</b>" : "");
}
