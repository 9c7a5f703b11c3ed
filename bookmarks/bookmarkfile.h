#pragma once

// Loading a source: the loader that dispatches by source name, the two
// routines through which every reader adds a bookmark, the holder of the file
// being read, and the reader of the Chromium-family bookmark store (a JSON
// file scanned by hand in one pass, never through a JSON library: the store
// is read even when it is not valid JSON).

#include <cstdint>
#include <memory>
#include <string>

#include "bookmarks/bookmarklist.h"
#include "bookmarks/sqlite_layer.h"

class TCheckFile {
 public:
  TCheckFile();
  virtual ~TCheckFile();
  TCheckFile(const TCheckFile&) = delete;
  TCheckFile& operator=(const TCheckFile&) = delete;

  // Empties FileName and Text and gives Database a fresh connection object;
  // Source stays.
  void Clear();
  // Reads FileName into Text (byte-order mark or encoding guess); for the four
  // Chromium sources a store that is mostly UTF-8 is read as UTF-8, its bad
  // sequences as U+FFFD, and "\x" and "\u" escapes are then decoded. False
  // when the file cannot be read, or (TooLarge) holds more than kMaxStoreBytes
  // as it is opened.
  bool LoadFromFile(const std::string& sourceName);

  std::string FileName;
  std::string Text;
  bool TooLarge = false;  // the last LoadFromFile refused the file for its size
  std::string Source;
  std::unique_ptr<TSQLiteDatabase> Database;
};

extern std::unique_ptr<TCheckFile> CheckFile;

// The source names of the main window's source list.
inline constexpr const char* kSourceChrome = "Google Chrome";
inline constexpr const char* kSourceVivaldi = "Vivaldi";
inline constexpr const char* kSourceFirefox = "Firefox";
inline constexpr const char* kSourceEdge = "Microsoft Edge";
inline constexpr const char* kSourceBrave = "Brave";
inline constexpr const char* kSourceCsv = "CSV file";
inline constexpr const char* kSourceExcel = "Excel file";
inline constexpr const char* kSourceText = "Text file";
inline constexpr const char* kSourceTab = "Tab-delimited file";
inline constexpr const char* kSourceHtml = "HTML file";

// The file in the data folder's "data" that keeps a browser source's last
// results.
struct TStatusFile {
  const char* Source;
  const char* File;
};
inline constexpr TStatusFile kStatusFiles[] = {{kSourceChrome, "Chrome.dat"},
                                               {kSourceVivaldi, "Vivaldi.dat"},
                                               {kSourceFirefox, "Firefox3.dat"},
                                               {kSourceEdge, "Edge.dat"},
                                               {kSourceBrave, "Brave.dat"}};

// The source the main window shows (its hook, else CheckFile->Source).
std::string CurrentSourceName();
bool IsBrowserSource(const std::string& source);

// What a reader takes: a store file larger than kMaxStoreBytes (a Firefox
// database: kMaxPlacesBytes) is refused, nothing of it read; a bookmark whose
// address is longer than kMaxUrlBytes (browsers stop near 2 MB) is left out
// and counted.
inline constexpr int64_t kMaxStoreBytes = int64_t{256} * 1024 * 1024;
inline constexpr int64_t kMaxPlacesBytes = int64_t{1024} * 1024 * 1024;
inline constexpr size_t kMaxUrlBytes = size_t{2} * 1024 * 1024;

// Empties the list and the rows and reads the current source; the file
// sources only when bReadFileSources. A reader that fails part way (the
// Firefox reader's SQLite errors) leaves an empty list, and the failure is
// told; so are bookmarks left out for their address. The store's text is
// released once read, before the list's rows are made from the bookmarks.
void LoadBookmarks(bool bReadFileSources);
// Left out, and counted for the load's message, when the address is longer than kMaxUrlBytes.
// The bookmark keeps its folder path bounded (BoundedFolderPath).
void AddBookmark(const std::string& folder, std::string url, std::string name);
// A bookmark left out because its address could not be read whole, counted
// with the overlong ones.
void CountLeftOutAddress();
// A folder path as a bookmark keeps it: one longer than twice kFolderKeepBytes
// keeps the first kFolderKeepBytes of its outer levels and of its innermost
// level, each cut at the start of a character. The list shows no more of
// either (2048 bytes a cell), and every bookmark of a folder 100 000 levels
// deep held its own copy of a path of 200 000 characters.
inline constexpr size_t kFolderKeepBytes = 4096;
std::string BoundedFolderPath(const std::string& folder);
int32_t AddBookmarkNode(TBookmark* bookmark, std::string_view folder, const std::string& url,
                        const std::string& name, const std::string& errorCode,
                        const std::string& status);

void ReadChromeBookmarks();
void ReadEdgeBookmarks();
void ReadBraveBookmarks();
void ReadVivaldiBookmarks();
// Scans CheckFile->Text and adds every object whose "type" is "url".
void ReadChromiumBookmarks();

// The escape decoding of LoadFromFile on a text. A quote counts as escaped
// when an odd run of backslashes stands before it; a decoded quote or
// backslash is written escaped, so decoding never ends a string.
std::string DecodeChromiumEscapes(const std::string& text);
// The scanner's look-ups on a piece of text: the folder name that follows the
// children list starting at text[0] == '[', and the string value of a key
// (matched in key position only: in quotes, then blanks at most before ":").
std::string GetFolderName(const std::string& text);
std::string GetJsonText(const std::string& text, const std::string& key);

// A plain file that exists (no patterns, not a folder).
bool BookmarkFile_Exists(const std::string& name);
// Larger than limit: the user is told, and the file is not to be read.
bool BookmarkFile_TooLarge(const std::string& name, int64_t limit);
// Tells why CheckFile->LoadFromFile failed: the file's size, or "Error open file".
void TellLoadFailure();
// Addresses that name a local file on this system: "file://" (any case) or an
// absolute path. Windows drive and network paths name nothing here.
bool IsLocalAddress(const std::string& url);
