#include "bookmarks/firefoxreader.h"

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarkview.h"
#include "bookmarks/browserprofiles.h"
#include "foundation/mycase.h"
#include "foundation/myfiles.h"
#include "foundation/mypaths.h"
#include "foundation/mystrings.h"
#include "foundation/myuihooks.h"
#include "tracing/mytrace.h"
#include "web/myurltools.h"

namespace {

constexpr int32_t kTagsFolderId = 4;
constexpr int32_t kMaxLevels = 20;
// Above the longest address a reader takes, so that those are left out and counted.
constexpr int32_t kMaxSqlValueBytes = 16 * 1024 * 1024;
static_assert(size_t{kMaxSqlValueBytes} > kMaxUrlBytes);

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

struct TFolderRow {
  int32_t Parent = 0;
  std::string Title;
  bool Tags = false;
};
using TFolders = std::unordered_map<int32_t, TFolderRow>;

// The column names of a stored table, lower case, generated ones included.
std::unordered_set<std::string> TableColumns(TSQLiteDatabase& db, const std::string& table) {
  std::unordered_set<std::string> names;
  TSQLiteTable info(db, "PRAGMA table_xinfo(" + table + ");");
  int32_t colName = -2;
  while (info.FetchRow()) {
    if (colName == -2) colName = info.ColumnIndex("name");
    names.insert(MyLowerCase(info.ColumnText(colName)));
  }
  return names;
}

using TTableColumns = std::vector<std::pair<std::string, std::unordered_set<std::string>>>;

// The select list that gives each name what "SELECT *" over the tables gives
// under it: the column of the first table that has one, else NULL. Only these
// columns are read, where "*" read every column of every row.
std::string SelectList(const TTableColumns& tables, std::initializer_list<const char*> names) {
  std::string out;
  for (const char* name : names) {
    if (!out.empty()) out += ", ";
    const auto it = std::find_if(tables.begin(), tables.end(),
                                 [name](const auto& t) { return t.second.count(name) > 0; });
    out += (it == tables.end() ? std::string("NULL") : it->first + "." + name) + " AS " + name;
  }
  return out;
}

// Every row that some row names as its parent, by id; the first of an id in
// table order, as a look-up by id finds it. Read in two passes over the table
// instead of one query per folder: without a key on the id each of those
// walked the whole table (100 000 folders took minutes).
TFolders ReadFolders(TSQLiteDatabase& db, const TTableColumns& bookmarks) {
  std::unordered_set<int32_t> parents;
  {
    TSQLiteTable rows(db, "SELECT " + SelectList(bookmarks, {"parent"}) + " FROM moz_bookmarks;");
    while (rows.FetchRow()) parents.insert(rows.ColumnDigits(0, 0));
  }
  TFolders folders;
  TSQLiteTable rows(
      db, "SELECT " + SelectList(bookmarks, {"id", "parent", "title"}) + " FROM moz_bookmarks;");
  int32_t colId = -2, colParent = -2, colTitle = -2;
  while (rows.FetchRow()) {
    if (colId == -2) {
      colId = rows.ColumnIndex("id");
      colParent = rows.ColumnIndex("parent");
      colTitle = rows.ColumnIndex("title");
    }
    const int32_t key = rows.ColumnDigits(colId, 0);
    if (!parents.count(key) || folders.count(key)) continue;
    folders.emplace(key, TFolderRow{rows.ColumnDigits(colParent, 0), rows.ColumnText(colTitle),
                                    rows.ColumnText(colId) == std::to_string(kTagsFolderId)});
  }
  return folders;
}

// The titles of up to 20 ancestors, outermost first.
TFolderPath WalkParents(const TFolders& folders, int32_t parent) {
  TFolderPath result;
  for (int32_t level = 0; parent > 0 && level < kMaxLevels; ++level) {
    const auto it = folders.find(parent);
    if (it == folders.end()) break;
    const std::string& title = it->second.Title;
    result.Path = result.Path.empty() ? title : title + "\t" + result.Path;
    parent = it->second.Parent;
    if (it->second.Tags) {
      result.Keep = false;
      break;
    }
  }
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
  if (BookmarkFile_TooLarge(field, kMaxPlacesBytes)) return;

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
  // A value the store builds (a generated column) or holds can be far larger
  // than its file; past this the read fails instead of filling the memory.
  db.LimitValueLength(kMaxSqlValueBytes);

  // Only stored tables are read: a view or a virtual table in their place can
  // yield rows without end, and the read would never return.
  for (const char* name : {"moz_bookmarks", "moz_places"}) {
    TSQLiteTable kind(db, std::string("SELECT type FROM sqlite_master WHERE name = '") + name +
                              "' COLLATE NOCASE;");
    if (kind.FetchRow() && kind.ColumnText(0) != "table") db.RaiseSqlError("Not a table", name);
  }

  const TTableColumns bookmarkColumns = {{"moz_bookmarks", TableColumns(db, "moz_bookmarks")}};
  TTableColumns joinColumns = bookmarkColumns;
  joinColumns.emplace_back("moz_places", TableColumns(db, "moz_places"));
  const TFolders folders = ReadFolders(db, bookmarkColumns);
  std::unordered_map<int32_t, TFolderPath> paths;  // by first parent: the walk is the same
  TSQLiteTable rows(db, "SELECT " + SelectList(joinColumns, {"fk", "url", "title", "parent"}) +
                            " FROM moz_bookmarks, moz_places WHERE moz_bookmarks.fk = "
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
    if (rows.ColumnIsEmpty(colFk)) continue;
    std::string url = rows.ColumnText(colUrl);
    std::string title = rows.ColumnText(colTitle);
    const int32_t parent = rows.ColumnDigits(colParent, 0);
    auto it = paths.find(parent);
    if (it == paths.end()) it = paths.emplace(parent, WalkParents(folders, parent)).first;
    // An address the store builds past the value limit comes back as NULL;
    // a place the browser made always has one, so this one was too long.
    if (it->second.Keep && rows.ColumnIsNull(colUrl)) {
      CountLeftOutAddress();
      continue;
    }
    if ((it->second.Keep && MyUrl_IsHttp(url)) || IsLocalAddress(url)) {
      AddBookmark(it->second.Path, std::move(url), std::move(title));
    }
  }
}
