#pragma once

// Builders of bookmark stores and files for the readers' tests and benchmarks:
// a Chromium "Bookmarks" file, a Firefox "places.sqlite" made with the SQLite
// library, and Netscape bookmark HTML.

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace testsupport {

// A folder (children, no url) or a bookmark (url).
struct FixtureNode {
  std::string title;
  std::string url;
  std::vector<FixtureNode> children;
  bool folder = false;

  static FixtureNode Folder(std::string title, std::vector<FixtureNode> children);
  static FixtureNode Link(std::string title, std::string url);
};

// Chrome's layout: roots "bookmark_bar", "other" and "synced" under the given
// names, keys in Chrome's order, strings escaped as Chrome writes them.
std::string ChromiumStoreText(const FixtureNode& bar, const FixtureNode& other,
                              const FixtureNode& synced);
// A JSON string literal as Chrome writes it (quotes included).
std::string ChromiumQuote(const std::string& text);

// A Netscape bookmark file as browsers export it.
std::string NetscapeHtmlText(const std::vector<FixtureNode>& top);

// A places.sqlite in the current layout: root 1 (empty title), menu 2,
// toolbar 3, tags 4, unfiled 5, mobile 6.
class PlacesDb {
 public:
  explicit PlacesDb(const std::string& path);
  ~PlacesDb();
  PlacesDb(const PlacesDb&) = delete;
  PlacesDb& operator=(const PlacesDb&) = delete;

  static constexpr int64_t kRoot = 1, kMenu = 2, kToolbar = 3, kTags = 4, kUnfiled = 5;

  int64_t Folder(int64_t parent, const std::string& title);
  int64_t Bookmark(int64_t parent, const std::string& title, const std::string& url);
  void Separator(int64_t parent);
  // A bookmark row whose parent column holds any text.
  int64_t BookmarkWithParentText(const std::string& parent, const std::string& title,
                                 const std::string& url);
  void Exec(const std::string& sql);
  void Begin() { Exec("BEGIN;"); }
  void Commit() { Exec("COMMIT;"); }

  // Switches to WAL mode; Close then leaves the "-wal" file unmerged, as a
  // running Firefox does.
  void UseWal();
  void Close();

 private:
  int64_t Place(const std::string& url, const std::string& title);
  int64_t Row(int32_t type, const std::string& fk, const std::string& parent,
              const std::string& title);

  sqlite3* db_ = nullptr;
  int32_t position_ = 0;
};

}  // namespace testsupport
