/*
 * Converts between path forms: it adds and strips separators, looks up special and temporary
 * folders, swaps the program's drive letter for "$" in portable paths, and turns file addresses
 * into local paths and back. Reading a file address strips the fragment and query, folds dot
 * segments and percent-decodes once. Where that reading names nothing on disk, the unstripped path
 * is tried. MyPath_FromFileUrl takes a looser route and yields either a slash path or a backslash
 * drive or share path.
 */
#include "foundation/mypaths.h"

#include "foundation/mycase.h"
#include "foundation/mytextencoding.h"
#include "foundation/myurlrules.h"
#include "platform/myascii.h"
#include "platform/myfileio.h"
#include "platform/myfolders.h"
#include "tracing/mytrace.h"

namespace {

unsigned char LowAscii(unsigned char c) { return MyAscii_Lower(c); }

// Compares only the first prefix.size() bytes, ASCII case folded; an empty prefix always matches.
bool StartsWithText(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (LowAscii(static_cast<unsigned char>(s[i])) !=
        LowAscii(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

std::string RemoveAllText(std::string_view s, std::string_view what) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (StartsWithText(s.substr(i), what)) {
      i += what.size();
    } else {
      out += s[i++];
    }
  }
  return out;
}

void ReplaceChar(std::string& s, char from, char to) {
  for (char& c : s) {
    if (c == from) c = to;
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pass of percent-decoding; a "%" not followed by two hex digits stays, and
// so does "%00", which would cut the path short at the file functions.
std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    // The bound makes sure both hex digits exist: "%41" decodes to "A", while a trailing "%4" is
    // copied as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = HexValue(s[i + 1]);
      const int lo = HexValue(s[i + 2]);
      // A decoded byte is never decoded again, so "%2541" gives "%41".
      if (hi >= 0 && lo >= 0 && hi * 16 + lo != 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

// Keeps the first of each run of sep, so "a//b///c" becomes "a/b/c", and a leading "//" shrinks to
// "/".
void CollapseRepeats(std::string& s, char sep) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == sep && !out.empty() && out.back() == sep) continue;
    out += c;
  }
  s = std::move(out);
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The drive letter of a Windows-style program path, or 0 when it has none.
char ProgramDrive(std::string_view programPath) {
  if (programPath.size() > 1 && IsAsciiLetter(programPath[0]) && programPath[1] == ':')
    return programPath[0];
  return 0;
}

}  // namespace

// Appends "/" when it is missing; an empty path becomes "/".
std::string MyPath_IncludeBackslash(std::string_view path) {
  MY_TRACE("MyPath_IncludeBackslash");
  std::string s(path);
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// Removes every trailing "/", so "/" itself becomes empty.
std::string MyPath_ExcludeBackslash(std::string_view path) {
  MY_TRACE("MyPath_ExcludeBackslash");
  std::string s(path);
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string MyPath_IncludeSlash(std::string_view path) {
  MY_TRACE("MyPath_IncludeSlash");
  std::string s(path);
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string MyPath_ExcludeSlash(std::string_view path) {
  MY_TRACE("MyPath_ExcludeSlash");
  std::string s(path);
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::string MyPath_RemoveLeadingSlashes(std::string_view path) {
  MY_TRACE("MyPath_RemoveLeadingSlashes");
  size_t i = 0;
  while (i < path.size() && path[i] == '/') ++i;
  return std::string(path.substr(i));
}

std::string MyPath_AppDir() {
  MY_TRACE("MyPath_AppDir");
  return MyPath_IncludeBackslash(MyPlatform_ExeFolder());
}

// Only four ids answer. Both app-data ids give the config folder. CSIDL_PERSONAL gives the home's
// Documents folder when it exists, otherwise the home, and empty when there is no home. Any other
// id gives empty.
std::string MySpecialFolder(int32_t id) {
  MY_TRACE("MySpecialFolder");
  switch (id) {
    case CSIDL_APPDATA:
    case CSIDL_LOCAL_APPDATA:
      return MyPlatform_ConfigFolder();
    case CSIDL_PROFILE:
      return MyPlatform_HomeFolder();
    case CSIDL_PERSONAL: {
      const std::string home = MyPlatform_HomeFolder();
      if (home.empty()) return {};
      return MyPlatform_DirExists(home + "/Documents") ? home + "/Documents" : home;
    }
    default:
      return {};
  }
}

std::string MyAppDataFolder() {
  MY_TRACE("MyAppDataFolder");
  return MySpecialFolder(CSIDL_APPDATA);
}

// Empty when there is no private temp folder, so a caller must check before appending a name;
// otherwise it ends in "/".
std::string MyPath_TempFolder() {
  MY_TRACE("MyPath_TempFolder");
  const std::string dir = MyPlatform_PrivateTempFolder();
  return dir.empty() ? std::string() : MyPath_IncludeBackslash(dir);
}

// Only a path on the program's own drive changes, its letter compared ignoring case and replaced
// by "$". With the program at "C:\app\x.exe", "c:\data" becomes "$:\data" and "D:\data" stays.
std::string MyPath_ToPortable(std::string_view path, std::string_view programPath) {
  MY_TRACE("MyPath_ToPortableFor");
  std::string s(path);
  const char drive = ProgramDrive(programPath);
  if (drive != 0 && s.size() > 1 && s[1] == ':' &&
      LowAscii(static_cast<unsigned char>(s[0])) == LowAscii(static_cast<unsigned char>(drive)))
    s[0] = '$';
  return s;
}

// Turns "$:" or "::" back into the program's drive letter. A bare "$:" is too short and stays, and
// a program path without a drive leaves every path unchanged.
std::string MyPath_FromPortable(std::string_view path, std::string_view programPath) {
  MY_TRACE("MyPath_FromPortableFor");
  std::string s(path);
  const char drive = ProgramDrive(programPath);
  if (drive != 0 && s.size() > 2 && (s[0] == '$' || s[0] == ':') && s[1] == ':') s[0] = drive;
  return s;
}

std::string MyPath_ToPortable(std::string_view path) {
  MY_TRACE("MyPath_ToPortable");
  return MyPath_ToPortable(path, MyPlatform_ExePath());
}

std::string MyPath_FromPortable(std::string_view path) {
  MY_TRACE("MyPath_FromPortable");
  return MyPath_FromPortable(path, MyPlatform_ExePath());
}

namespace {

// A file address's path with its dot segments folded in the text (an escaped
// dot is a dot), then decoded once.
std::string FoldedPath(std::string_view path) {
  std::string dots;
  dots.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    // Only "%2e" and "%2E" are unescaped before folding, so "/a/%2e%2e/b" reaches
    // MyUrl_RemoveDotSegments as "/a/../b"; other escapes are decoded afterwards and cannot form
    // new segments.
    if (path[i] == '%' && i + 2 < path.size() && path[i + 1] == '2' &&
        (path[i + 2] == 'e' || path[i + 2] == 'E')) {
      dots += '.';
      i += 2;
    } else {
      dots += path[i];
    }
  }
  return PercentDecode(MyUrl_RemoveDotSegments(dots));
}

// A name holding NUL names nothing: the system would read it cut short.
bool NamesSomething(const std::string& path) {
  return path.find('\0') == std::string::npos &&
         (MyPlatform_FileExists(path) || MyPlatform_DirExists(path));
}

}  // namespace

std::string MyPath_OfFileUrl(std::string_view url) {
  MY_TRACE("MyPath_OfFileUrl");
  if (!StartsWithText(url, "file://")) return {};
  std::string_view path = url.substr(7);
  if (StartsWithText(path, "localhost/")) path.remove_prefix(9);
  if (path.empty() || path[0] != '/') return {};
  std::string_view cut = path.substr(0, path.find('#'));
  cut = cut.substr(0, MyUrl_QueryStart(cut));
  const std::string read = FoldedPath(cut);
  // When nothing was cut, the stripped reading is the only one. It is also kept whenever it names
  // an existing file or folder.
  if (cut.size() == path.size() || NamesSomething(read)) return read;
  // A name that holds "#" or "?" unescaped (a folder "C#", as older exports
  // write it): where the browser's reading names nothing, the whole path is
  // the file, when it is there.
  std::string whole = FoldedPath(path);
  return NamesSomething(whole) ? whole : read;
}

std::string MyPath_ToFileUrl(std::string_view path) {
  std::string url = "file://";
  url.reserve(url.size() + path.size());
  for (const char c : path) {
    if (c == '%') {
      url += "%25";
    } else if (c == '#') {
      url += "%23";
    } else if (c == '?') {
      url += "%3F";
    } else {
      url += c;
    }
  }
  return url;
}

// A bare absolute path only has its dot segments folded and is not percent-decoded; anything else
// must be a file address.
std::string MyPath_OfLocalAddress(std::string_view address) {
  if (!address.empty() && address[0] == '/') return MyUrl_RemoveDotSegments(address);
  return MyPath_OfFileUrl(address);
}

std::string MyPath_FromFileUrl(std::string_view text) {
  MY_TRACE("MyPath_FromFileUrl");
  const bool isUrl = StartsWithText(text, "file://");
  // Plain text that is not a drive path such as "C:\x" or "C:/x" comes back unchanged.
  if (!isUrl) {
    std::string copy(text);
    ReplaceChar(copy, '/', '\\');
    if (copy.size() < 3 || copy[1] != ':' || copy[2] != '\\') return std::string(text);
  }
  // Fragment first, then query.
  std::string_view rest = text.substr(0, MyUrl_FragmentStart(text));
  rest = rest.substr(0, MyUrl_QueryStart(rest));
  std::string s = PercentDecode(rest);
  if (MyTextEnc_IsUtf8(s)) s = MyTextEnc_ToUtf8(s);
  // Some programs encode a file address twice; these three then survive the decoding.
  s = MyStringReplace(s, "%20", " ", true);
  s = MyStringReplace(s, "%23", "#", true);
  s = MyStringReplace(s, "%26", "&", true);
  s = RemoveAllText(s, "file://");

  // file://localhost/x is the local /x.
  if (isUrl && StartsWithText(s, "localhost/")) s.erase(0, 9);
  size_t lead = 0;
  while (lead < s.size() && s[lead] == '/') ++lead;
  const std::string_view body = std::string_view(s).substr(lead);
  const bool drivePath = body.size() > 1 && IsAsciiLetter(body[0]) && body[1] == ':';
  if (isUrl && !drivePath && lead > 0) {
    // An empty host: a local path.
    CollapseRepeats(s, '/');
    return s;
  }
  s.erase(0, lead);
  ReplaceChar(s, '/', '\\');
  CollapseRepeats(s, '\\');
  // No ":" anywhere in the address: it named a network share.
  if (RemoveAllText(text, "file://").find(':') == std::string::npos) s.insert(0, "\\\\");
  return s;
}
