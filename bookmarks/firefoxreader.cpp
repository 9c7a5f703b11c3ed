#include "bookmarks/firefoxreader.h"

#include <filesystem>
#include <unordered_map>

#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarkview.h"
#include "bookmarks/browserprofiles.h"
#include "foundation/myfiles.h"
#include "foundation/mypaths.h"
#include "foundation/mystrings.h"
#include "foundation/myuihooks.h"
#include "tracing/mytrace.h"
#include "web/myurltools.h"

namespace {

constexpr int32_t kTagsFolderId = 4;
constexpr int32_t kMaxLevels = 20;

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Replaces the copy and what SQLite keeps beside it; a stale "-wal" of an
// earlier copy must never be replayed into a fresh one.
bool CopyStore(const std::string& source, const std::string& copy) {
  if (SameFile(source, copy)) return true;
  for (const char* extra : {"-wal", "-shm", "-journal"}) {
    if (MyFile_Exists(copy + extra)) MyFile_Delete(copy + extra);
  }
  if (MyFile_Exists(copy)) MyFile_DeleteRetry(copy, true);
  if (!MyFile_Copy(source, copy)) return false;
  const std::string wal = source + "-wal";
  if (BookmarkFile_Exists(wal) && !MyFile_Copy(wal, copy + "-wal")) {
    MyFile_Delete(copy);
    return false;
  }
  return true;
}

struct TFolderPath {
  std::string Path;
  bool Keep = true;
};

// The titles of up to 20 ancestors, outermost first. The parent id is bound as
// a number: text from the database never becomes part of a query.
TFolderPath WalkParents(TSQLiteTable& lookup, int32_t parent) {
  TFolderPath result;
  for (int32_t level = 0; parent > 0 && level < kMaxLevels; ++level) {
    lookup.Reset();
    lookup.BindInt64(1, parent);
    if (!lookup.FetchRow()) break;
    const std::string title = lookup.ColumnTextByName("title");
    result.Path = result.Path.empty() ? title : title + "\t" + result.Path;
    const std::string id = lookup.ColumnTextByName("id");
    parent = MyStrToIntDigits(lookup.ColumnTextByName("parent"), 0);
    if (id == std::to_string(kTagsFolderId)) {
      result.Keep = false;
      break;
    }
  }
  lookup.Reset();
  return result;
}

}  // namespace

void ReadFirefoxBookmarks() {
  MY_TRACE("ReadFirefoxBookmarks");
  std::string& field = AppState.BookmarkFileFirefox;
  if (!BookmarkFile_Exists(field)) field = FirefoxPlacesFile();
  if (!BookmarkFile_Exists(field)) {
    std::string start = FirefoxProfilesFolder();
    if (start.empty()) start = MySpecialFolder(CSIDL_PROFILE);
    field = BookmarkUi().openFile
                ? BookmarkUi().openFile(start, "Bookmarks (places.sqlite)|places.sqlite")
                : "";
  }
  if (!BookmarkFile_Exists(field)) {
    MyUi_Info(Translate("Error open file"));
    return;
  }

  const std::string temp = AppState.TempFolder;
  if (temp.empty() || !MyDir_Force(temp)) {
    MyUi_Info("Error: cannot access Firefox bookmark database");
    return;
  }
  const std::string copy = MyPath_IncludeBackslash(temp) + BaseName(field);
  if (!CopyStore(field, copy)) {
    MyUi_Info("Error: cannot access Firefox bookmark database");
    return;
  }

  CheckFile->FileName = copy;
  TSQLiteDatabase& db = *CheckFile->Database;
  if (!db.Open(copy)) {
    MyUi_Info("Cannot open DB");
    return;
  }
  struct CloseAtEnd {
    TSQLiteDatabase& db;
    ~CloseAtEnd() { db.Close(); }
  } closeAtEnd{db};

  // Only stored tables are read: a view or a virtual table in their place can
  // yield rows without end, and the read would never return.
  for (const char* name : {"moz_bookmarks", "moz_places"}) {
    TSQLiteTable kind(db, std::string("SELECT type FROM sqlite_master WHERE name = '") + name +
                              "' COLLATE NOCASE;");
    if (kind.FetchRow() && kind.ColumnText(0) != "table") db.RaiseSqlError("Not a table", name);
  }

  std::unordered_map<int32_t, TFolderPath> paths;  // by first parent: the walk is the same
  TSQLiteTable lookup(db, "SELECT * from moz_bookmarks WHERE id = ?;");
  TSQLiteTable rows(db,
                    "select * from moz_bookmarks, moz_places where moz_bookmarks.fk = "
                    "moz_places.id;");
  // The columns of one statement keep their places from row to row.
  int32_t colFk = -1, colUrl = -1, colTitle = -1, colParent = -1;
  while (rows.FetchRow()) {
    if (colFk < 0) {
      colFk = rows.ColumnIndex("fk");
      colUrl = rows.ColumnIndex("url");
      colTitle = rows.ColumnIndex("title");
      colParent = rows.ColumnIndex("parent");
    }
    const std::string fk = rows.ColumnText(colFk);
    if (fk.empty()) continue;
    const std::string url = rows.ColumnText(colUrl);
    const std::string title = rows.ColumnText(colTitle);
    const int32_t parent = MyStrToIntDigits(rows.ColumnText(colParent), 0);
    auto it = paths.find(parent);
    if (it == paths.end()) it = paths.emplace(parent, WalkParents(lookup, parent)).first;
    if ((it->second.Keep && MyUrl_IsHttp(url)) || IsLocalAddress(url)) {
      AddBookmark(it->second.Path, url, title);
    }
  }
}
