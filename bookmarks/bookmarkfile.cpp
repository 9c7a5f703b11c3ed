#include "bookmarks/bookmarkfile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkview.h"
#include "bookmarks/browserprofiles.h"
#include "bookmarks/filereaders.h"
#include "bookmarks/firefoxreader.h"
#include "foundation/mycase.h"
#include "foundation/myfiles.h"
#include "foundation/mypaths.h"
#include "foundation/mytextencoding.h"
#include "foundation/myuihooks.h"
#include "platform/myfileio.h"
#include "tracing/mytrace.h"

std::unique_ptr<TCheckFile> CheckFile = std::make_unique<TCheckFile>();

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool HexDigits(const std::string& t, size_t at, size_t n, uint32_t& value) {
  if (at + n > t.size()) return false;
  value = 0;
  for (size_t i = 0; i < n; ++i) {
    const int h = HexValue(t[at + i]);
    if (h < 0) return false;
    value = value * 16 + static_cast<uint32_t>(h);
  }
  return true;
}

// A decoded quote or backslash keeps its escape, so the scanner's string
// state stays that of the file.
void AppendDecoded(std::string& out, uint32_t cp) {
  if (cp == '"' || cp == '\\') {
    out += '\\';
    out += static_cast<char>(cp);
  } else {
    MyUtf8_Append(out, cp);
  }
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The quoted key (any case) stands at pos in key position: blanks at most
// between it and a ":". A title "URL" is a value, never the key "url".
bool KeyAt(const std::string& t, size_t pos, const char* key, size_t len) {
  if (pos + len > t.size()) return false;
  for (size_t i = 0; i < len; ++i) {
    if (LowerAscii(t[pos + i]) != key[i]) return false;
  }
  size_t after = pos + len;
  while (after < t.size() &&
         (t[after] == ' ' || t[after] == '\t' || t[after] == '\r' || t[after] == '\n')) {
    ++after;
  }
  return after < t.size() && t[after] == ':';
}

// The characters the index looks at; everything else is skipped in runs.
constexpr auto kSpecial = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("\\\":}[]")) table[c] = true;
  return table;
}();

constexpr uint32_t kNone = UINT32_MAX;

// One occurrence of a key in key position (any case), with the positions its
// value is read from: the first ":" after it, the first unescaped quote after
// that, and the next unescaped quote (kNone where the text has none).
struct TKeyValue {
  uint32_t Key = kNone, Colon = kNone, Open = kNone, Close = kNone;
};

// What the scanner looks up, found in one pass, so that no look-up walks the
// text again: a store is read in linear time whatever its shape (deep
// nesting, missing braces, keys without values). Positions are 32 bits; a
// text of 4 GiB or more is not scanned.
class TChromiumIndex {
 public:
  // Keys in lower case, quotes included: "\"name\"", "\"type\"", "\"url\"".
  TChromiumIndex(const std::string& text, std::array<std::string_view, 3> keyNames)
      : t(text), names(keyNames) {
    std::vector<uint32_t> open;
    // Key occurrences (slot, index) waiting for their colon, opening and closing quote.
    std::vector<std::pair<int, size_t>> waitColon, waitOpen, waitClose;
    bool inString = false;
    size_t backslashes = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(t.data());
    const size_t n = t.size() < kNone ? t.size() : 0;
    for (size_t i = 0; i < n; ++i) {
      if (!kSpecial[bytes[i]]) {
        // Plain characters end a run of backslashes and need nothing else.
        backslashes = 0;
        while (i + 1 < n && !kSpecial[bytes[i + 1]]) ++i;
        continue;
      }
      const char c = t[i];
      if (c == '\\') {
        ++backslashes;
        continue;
      }
      const bool escaped = backslashes % 2 == 1;
      backslashes = 0;
      const auto pos = static_cast<uint32_t>(i);
      if (c == '"') {
        if (!escaped) {
          for (const auto& [slot, k] : waitClose) keys[slot][k].Close = pos;
          waitClose.clear();
          for (const auto& [slot, k] : waitOpen) keys[slot][k].Open = pos;
          waitClose.swap(waitOpen);
          inString = !inString;
        }
        for (int slot = 0; slot < 3 && !escaped; ++slot) {
          if (!names[slot].empty() && KeyAt(t, i, names[slot].data(), names[slot].size())) {
            keys[slot].push_back(TKeyValue{pos});
            waitColon.emplace_back(slot, keys[slot].size() - 1);
          }
        }
      } else if (c == ':') {
        for (const auto& [slot, k] : waitColon) keys[slot][k].Colon = pos;
        waitOpen.insert(waitOpen.end(), waitColon.begin(), waitColon.end());
        waitColon.clear();
      } else if (c == '}') {
        braces.push_back(pos);
      } else if (!inString && c == '[') {
        open.push_back(pos);
      } else if (!inString && c == ']' && !open.empty()) {
        lists.emplace_back(open.back(), pos);
        open.pop_back();
      }
    }
    std::sort(lists.begin(), lists.end());
  }

  // The string value of the first occurrence of the slot's key inside [from, to).
  std::string Value(int slot, size_t from, size_t to) const {
    const std::vector<TKeyValue>& v = keys[slot];
    auto it = std::lower_bound(v.begin(), v.end(), from,
                               [](const TKeyValue& a, size_t b) { return size_t{a.Key} < b; });
    if (it == v.end() || it->Key + names[slot].size() > to) return {};
    if (it->Colon == kNone || it->Colon >= to || it->Open == kNone || it->Open >= to) return {};
    const size_t close = (it->Close == kNone || it->Close >= to) ? to : size_t{it->Close};
    return t.substr(it->Open + 1, close - it->Open - 1);
  }

  std::string Name(size_t from, size_t to) const { return Value(0, from, to); }
  std::string Type(size_t from, size_t to) const { return Value(1, from, to); }
  std::string Url(size_t from, size_t to) const { return Value(2, from, to); }

  // The "name" between the end of the list opened at `open` and the next "}".
  std::string FolderName(size_t open) const {
    auto it = std::lower_bound(lists.begin(), lists.end(),
                               std::make_pair(static_cast<uint32_t>(open), uint32_t{0}));
    if (it == lists.end() || it->first != open) return {};
    const size_t close = it->second;
    auto brace = std::upper_bound(braces.begin(), braces.end(), static_cast<uint32_t>(close));
    return Name(close + 1, brace == braces.end() ? t.size() : size_t{*brace});
  }

  const std::string& t;
  std::array<std::string_view, 3> names;
  std::array<std::vector<TKeyValue>, 3> keys;
  std::vector<uint32_t> braces;                      // every "}"
  std::vector<std::pair<uint32_t, uint32_t>> lists;  // "[" and its "]", outside strings
};

constexpr std::array<std::string_view, 3> kStoreKeys = {"\"name\"", "\"type\"", "\"url\""};

// The lower-cased value is "url"; lower-casing never turns other bytes into ASCII.
bool IsUrlType(const std::string& type) {
  return type.size() == 3 && LowerAscii(type[0]) == 'u' && LowerAscii(type[1]) == 'r' &&
         LowerAscii(type[2]) == 'l';
}

// Most stores hold no "\x" or "\u" at all and need no decoding copy.
bool HasByteEscapes(const std::string& t) {
  return t.find("\\x") != std::string::npos || t.find("\\u") != std::string::npos;
}

// The browser writes its store in UTF-8. A store whose valid characters above
// 127 outnumber its bad sequences is taken as UTF-8 with each bad sequence
// made U+FFFD: read as a code page instead, one stray byte turned every other
// character of the store into two. A store without a mark of UTF-16 or UTF-32
// only; anything else is left to the encoding guess.
void RepairMostlyUtf8(std::string& bytes) {
  if (MyTextEnc_BomKind(bytes) != MY_BOM_NONE && MyTextEnc_BomKind(bytes) != MY_BOM_UTF8) return;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t good = 0, bad = 0;
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      // Runs of ASCII eight bytes at a time: most of a store is ASCII.
      uint64_t v = 0;
      while (i + 8 <= n && (std::memcpy(&v, p + i, 8), (v & 0x8080808080808080ull) == 0)) i += 8;
      while (i < n && p[i] < 0x80) ++i;
      continue;
    }
    size_t taken = 0;
    const size_t len = MyUtf8_SequenceAt(p, n, i, taken);
    if (len > 0) {
      ++good;
      i += len;
    } else {
      ++bad;
      i += taken;
    }
  }
  if (bad == 0 || good <= bad) return;
  std::string out;
  out.reserve(n + 2 * bad);
  size_t run = 0;
  for (size_t i = 0; i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    size_t taken = 0;
    const size_t len = MyUtf8_SequenceAt(p, n, i, taken);
    if (len > 0) {
      i += len;
      continue;
    }
    out.append(bytes, run, i - run);
    out += "\xEF\xBF\xBD";
    i += taken;
    run = i;
  }
  out.append(bytes, run, n - run);
  bytes = std::move(out);
}

bool IsChromiumSource(const std::string& s) {
  return s == kSourceChrome || s == kSourceVivaldi || s == kSourceEdge || s == kSourceBrave;
}

// Bookmarks left out of the current load for an overlong address.
int64_t gSkippedAddresses = 0;

void ReadChromiumStore(std::string& field, const std::string& defaultFile,
                       const std::string& profileFolder, const std::string& sourceName) {
  if (!BookmarkFile_Exists(field)) field = defaultFile;
  if (!BookmarkFile_Exists(field)) {
    std::string start = profileFolder;
    if (start.empty() || !MyDir_Exists(start)) start = MyAppDataFolder();
    field = BookmarkUi().openFile ? BookmarkUi().openFile(start, "Bookmarks (*.*)|*.*") : "";
  }
  if (!BookmarkFile_Exists(field)) {
    MyUi_Info(Translate("Error open file"));
    return;
  }
  CheckFile->FileName = field;
  if (!CheckFile->LoadFromFile(sourceName)) {
    TellLoadFailure();
    CheckFile->FileName.clear();
    return;
  }
  ReadChromiumBookmarks();
}

}  // namespace

// ---- TCheckFile -------------------------------------------------------------

TCheckFile::TCheckFile() : Database(std::make_unique<TSQLiteDatabase>()) { Clear(); }

TCheckFile::~TCheckFile() = default;

void TCheckFile::Clear() {
  FileName.clear();
  Text.clear();
  Database = std::make_unique<TSQLiteDatabase>();
}

bool TCheckFile::LoadFromFile(const std::string& sourceName) {
  MY_TRACE("TCheckFile.LoadFromFile");
  // Released, not just emptied: the last store's text must not stay beside the new one.
  std::string().swap(Text);
  // The size is that of the file as opened: a larger one swapped in after a
  // test by name is refused, never read whole.
  TooLarge = false;
  if (!MyFile_LoadStringUpTo(FileName, Text, kMaxStoreBytes, TooLarge)) return false;
  const bool chromium = IsChromiumSource(sourceName);
  if (chromium) RepairMostlyUtf8(Text);
  MyTextEnc_ToUtf8InPlace(Text, Text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0);
  if (chromium && HasByteEscapes(Text)) Text = DecodeChromiumEscapes(Text);
  return true;
}

// ---- Escapes and scanning ------------------------------------------------------

std::string DecodeChromiumEscapes(const std::string& t) {
  MY_TRACE("DecodeChromiumEscapes");
  if (!HasByteEscapes(t)) return t;
  std::string out;
  out.reserve(t.size());
  bool inString = false;
  size_t i = 0;
  while (i < t.size()) {
    // Copy the run up to the next quote or backslash in one piece.
    const size_t next = t.find_first_of("\"\\", i);
    const size_t stop = next == std::string::npos ? t.size() : next;
    out.append(t, i, stop - i);
    i = stop;
    if (i >= t.size()) break;
    const char c = t[i];
    if (!inString) {
      if (c == '\\') {
        // A backslash outside a string escapes the character after it.
        out.append(t, i, std::min<size_t>(2, t.size() - i));
        i += 2;
        continue;
      }
      inString = true;
      out += c;
      ++i;
      continue;
    }
    if (c == '"') {
      inString = false;
      out += c;
      ++i;
      continue;
    }
    if (i + 1 >= t.size()) {
      out += c;
      ++i;
      continue;
    }
    const char after = t[i + 1];
    uint32_t value = 0;
    if (after == 'x' && HexDigits(t, i + 2, 2, value)) {
      if (value == '"' || value == '\\') {
        AppendDecoded(out, value);
      } else {
        out += static_cast<char>(value);
      }
      i += 4;
    } else if (after == 'u' && HexDigits(t, i + 2, 4, value)) {
      i += 6;
      if (value >= 0xD800 && value <= 0xDBFF) {
        uint32_t low = 0;
        if (i + 1 < t.size() && t[i] == '\\' && t[i + 1] == 'u' && HexDigits(t, i + 2, 4, low) &&
            low >= 0xDC00 && low <= 0xDFFF) {
          value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
          i += 6;
        } else {
          value = 0xFFFD;
        }
      } else if (value >= 0xDC00 && value <= 0xDFFF) {
        value = 0xFFFD;
      }
      AppendDecoded(out, value);
    } else if (after == '\\' || after == '"') {
      // An escaped backslash or quote stays as written, and as one unit.
      out += c;
      out += after;
      i += 2;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string GetFolderName(const std::string& text) {
  if (text.empty() || text[0] != '[') return {};
  return TChromiumIndex(text, kStoreKeys).FolderName(0);
}

std::string GetJsonText(const std::string& text, const std::string& key) {
  const std::string quoted = "\"" + MyLowerCase(key) + "\"";
  return TChromiumIndex(text, {quoted, "", ""}).Value(0, 0, text.size());
}

void ReadChromiumBookmarks() {
  MY_TRACE("ReadChromiumBookmarks");
  const std::string& t = CheckFile->Text;
  if (t.size() >= kNone) return;
  const TChromiumIndex index(t, kStoreKeys);
  std::string path;
  size_t objectStart = std::string::npos;
  bool inString = false;
  size_t backslashes = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    const bool escaped = backslashes % 2 == 1;
    backslashes = 0;
    if (c == '"') {
      if (!escaped) inString = !inString;
      continue;
    }
    if (inString) continue;
    switch (c) {
      case '[': {
        const std::string name = index.FolderName(i);
        if (!path.empty()) path += '\t';
        path += name;
        break;
      }
      case ']': {
        const size_t tab = path.rfind('\t');
        path.erase(tab == std::string::npos ? 0 : tab);
        break;
      }
      case '{':
        objectStart = i;
        break;
      case '}':
        if (objectStart != std::string::npos && IsUrlType(index.Type(objectStart, i + 1))) {
          AddBookmark(path, index.Url(objectStart, i + 1), index.Name(objectStart, i + 1));
          objectStart = std::string::npos;
        }
        break;
      default:
        break;
    }
  }
}

// ---- Loading -------------------------------------------------------------------

bool BookmarkFile_Exists(const std::string& name) {
  return !name.empty() && MyPlatform_FileExists(name);
}

namespace {

void TellTooLarge(const std::string& name, int64_t limit) {
  MyUi_Info(Translate("The file is too large to be read (more than") + " " +
            std::to_string(limit / (1024 * 1024)) + " MB):\r\n" + name);
}

}  // namespace

bool BookmarkFile_TooLarge(const std::string& name, int64_t limit) {
  if (MyFile_Size(name) <= limit) return false;
  TellTooLarge(name, limit);
  return true;
}

void TellLoadFailure() {
  if (CheckFile->TooLarge) {
    TellTooLarge(CheckFile->FileName, kMaxStoreBytes);
  } else {
    MyUi_Info(Translate("Error open file"));
  }
}

bool IsLocalAddress(const std::string& url) {
  return (!url.empty() && url[0] == '/') || MyPosText("file://", url) == 1;
}

namespace {

// A backslash before a double quote dropped, as the rows of two sources show it.
std::string Unquote(std::string_view text) {
  if (text.find("\\\"") == std::string_view::npos) return std::string(text);
  return MyStringReplace(std::string(text), "\\\"", "\"", false);
}

}  // namespace

namespace {

// The source of the load under way: every bookmark asks for it, and the main
// window's answer is a conversion of its source list's text each time.
const std::string* gLoadingSource = nullptr;

}  // namespace

std::string CurrentSourceName() {
  if (gLoadingSource != nullptr) return *gLoadingSource;
  if (BookmarkUi().currentSource) return BookmarkUi().currentSource();
  return CheckFile->Source;
}

bool IsBrowserSource(const std::string& s) { return IsChromiumSource(s) || s == kSourceFirefox; }

namespace {

void ReadSource(const std::string& source, bool bReadFileSources) {
  if (source == kSourceChrome) {
    ReadChromeBookmarks();
  } else if (source == kSourceVivaldi) {
    ReadVivaldiBookmarks();
  } else if (source == kSourceFirefox) {
    ReadFirefoxBookmarks();
  } else if (source == kSourceEdge) {
    ReadEdgeBookmarks();
  } else if (source == kSourceBrave) {
    ReadBraveBookmarks();
  } else if (!bReadFileSources || source == kSourceExcel) {
    // File sources are read only when asked; "Excel file" reads nothing.
  } else if (source == kSourceCsv) {
    ReadCsvBookmarks();
  } else if (source == kSourceText) {
    ReadTextBookmarks();
  } else if (source == kSourceTab) {
    ReadTabBookmarks();
  } else if (source == kSourceHtml) {
    ReadHtmlBookmarks();
  }
}

// Empties the list in use and the bookmarks behind it.
void ClearList() {
  FreeBookmarks();
  CreateBookmarkList();
}

}  // namespace

void LoadBookmarks(bool bReadFileSources) {
  MY_TRACE("LoadBookmarks");
  const std::string source = CurrentSourceName();
  TBookmarkView& view = BookmarkView();
  bool failed = false;
  std::string failure;
  {
    if (BookmarkUi().busyCursor) BookmarkUi().busyCursor(true);
    view.BeginUpdate();
    struct Restore {
      TBookmarkView& view;
      ~Restore() {
        view.EndUpdate();
        if (BookmarkUi().busyCursor) BookmarkUi().busyCursor(false);
        // The list holds what the load needs; the text may be the size of the store.
        std::string().swap(CheckFile->Text);
      }
    } restore{view};

    ClearList();
    CheckFile->FileName.clear();
    view.SetFolderColumnVisible(source != kSourceHtml);
    gSkippedAddresses = 0;
    struct Loading {
      explicit Loading(const std::string& source) { gLoadingSource = &source; }
      ~Loading() { gLoadingSource = nullptr; }
    };
    try {
      const Loading loading(source);
      ReadSource(source, bReadFileSources);
      // A large store's text and its list's rows are never held together: the
      // rows are made from the bookmarks once the text is gone.
      std::string().swap(CheckFile->Text);
      if (Bookmarks) {
        for (const auto& b : *Bookmarks)
          AddBookmarkNode(b.get(), b->Folder, b->Url, b->Name, b->Error, b->Status);
      }
    } catch (const std::exception& e) {
      // A store that fails part way leaves nothing behind: its part would be
      // taken for the whole store and saved over the stored results.
      ClearList();
      failed = true;
      failure = e.what();
    }
  }
  if (failed) {
    MyUi_Info(Translate("The bookmarks could not be read:") + "\r\n" + failure);
  } else if (gSkippedAddresses > 0) {
    MyUi_Info(Translate("Bookmarks left out, their address is longer than") + " " +
              std::to_string(kMaxUrlBytes / (1024 * 1024)) +
              " MB: " + std::to_string(gSkippedAddresses));
  }
}

void CountLeftOutAddress() { ++gSkippedAddresses; }

void AddBookmark(const std::string& folder, std::string url, std::string name) {
  if (url.size() > kMaxUrlBytes) {
    CountLeftOutAddress();
    return;
  }
  TBookmark* b = NewBookmark();
  b->Name = std::move(name);
  b->Url = std::move(url);
  // Only a path too long to keep is copied to be cut.
  b->Folder = folder.size() <= 2 * kFolderKeepBytes ? SharedFolderText(folder)
                                                    : SharedFolderText(BoundedFolderPath(folder));
  if (IsBrowserSource(CurrentSourceName()) && BookmarkUi().takeLastStatus) {
    std::string error, status;
    BookmarkUi().takeLastStatus(b->Url, error, status);
    b->Error = std::move(error);
    b->Status = std::move(status);
  }
  // During a load the rows come once the store's text is gone (LoadBookmarks).
  if (gLoadingSource == nullptr)
    AddBookmarkNode(b, b->Folder, b->Url, b->Name, b->Error, b->Status);
}

std::string BoundedFolderPath(const std::string& folder) {
  if (folder.size() <= 2 * kFolderKeepBytes) return folder;
  const auto cut = [](std::string_view text) {
    size_t end = std::min(text.size(), kFolderKeepBytes);
    if (end < text.size())
      while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return std::string(text.substr(0, end));
  };
  const size_t tab = folder.rfind('\t');
  if (tab == std::string::npos) return cut(folder);
  const std::string_view path(folder);
  return cut(path.substr(0, tab)) + '\t' + cut(path.substr(tab + 1));
}

int32_t AddBookmarkNode(TBookmark* bookmark, std::string_view folder, const std::string& url,
                        const std::string& name, const std::string& errorCode,
                        const std::string& status) {
  TBookmarkRowCells cells;
  const std::string source = CurrentSourceName();
  if (source == kSourceChrome || source == kSourceVivaldi) {
    cells.colName = Unquote(name);
    cells.colUrl = Unquote(url);
    cells.colAbsolutePath = Unquote(folder);
  } else {
    cells.colName = name;
    cells.colUrl = url;
    cells.colAbsolutePath = folder;
  }
  cells.colStatus = errorCode;
  cells.colStatusText = status;
  const size_t tab = cells.colAbsolutePath.rfind('\t');
  cells.colFolder =
      tab == std::string::npos ? cells.colAbsolutePath : cells.colAbsolutePath.substr(tab + 1);
  std::replace(cells.colAbsolutePath.begin(), cells.colAbsolutePath.end(), '\t', '\\');
  cells.colImage = 0;
  return BookmarkView().AddRow(bookmark, std::move(cells));
}

void ReadChromeBookmarks() {
  MY_TRACE("ReadChromeBookmarks");
  ReadChromiumStore(AppState.BookmarkFileChrome, ChromeBookmarksFile(), ChromeProfileFolder(),
                    kSourceChrome);
}

void ReadEdgeBookmarks() {
  MY_TRACE("ReadEdgeBookmarks");
  ReadChromiumStore(AppState.BookmarkFileEdge, EdgeBookmarksFile(), EdgeProfileFolder(),
                    kSourceEdge);
}

void ReadBraveBookmarks() {
  MY_TRACE("ReadBraveBookmarks");
  ReadChromiumStore(AppState.BookmarkFileBrave, BraveBookmarksFile(), BraveProfileFolder(),
                    kSourceBrave);
}

void ReadVivaldiBookmarks() {
  MY_TRACE("ReadVivaldiBookmarks");
  ReadChromiumStore(AppState.BookmarkFileVivaldi, VivaldiBookmarksFile(), VivaldiProfileFolder(),
                    kSourceVivaldi);
}
