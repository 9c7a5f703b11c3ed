/*
 * Checks how the Firefox reader turns a places.sqlite store into the loaded bookmark list. Each
 * test builds a store with PlacesDb in a profile folder, points AppState.BookmarkFileFirefox at
 * it, calls Load(kSourceFirefox) and compares the loaded bookmarks, the list rows and the messages
 * shown. The reader works on a copy in AppState.TempFolder, so several tests also check that copy,
 * its permissions and its closed database, and that the original store and its log stay unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bookmarkfixtures.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarktest.h"
#include "foundation/myfiles.h"

namespace {

using testsupport::PlacesDb;

// Collects the names of a folder's direct entries as a set, so two listings compare equal whatever
// order the directory returns them in.
std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

// Joins each loaded bookmark's folder path, name and address with "|", in load order; the expected
// strings show folder levels separated by tabs.
std::vector<std::string> FolderTitleUrl() {
  std::vector<std::string> out;
  for (const auto& b : *Bookmarks)
    out.push_back(std::string(b->Folder) + "|" + b->Name + "|" + b->Url);
  return out;
}

class FirefoxTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    // Every test gets its own store path inside a "profile" folder of the test directory.
    store = dir.File("profile/places.sqlite");
    // The folder must exist before PlacesDb creates the store file in it.
    std::filesystem::create_directories(dir.File("profile"));
  }
  std::string store;
};

TEST_F(FirefoxTest, PathsTagsLocalFilesAndSchemes) {
  {
    PlacesDb db(store);
    db.Bookmark(PlacesDb::kToolbar, "On the toolbar", "http://t.example/");
    const int64_t sub = db.Folder(PlacesDb::kMenu, "Sub \"quoted\"");
    db.Bookmark(sub, "In sub", "https://s.example/");
    db.Separator(sub);
    db.Bookmark(sub, "Script", "javascript:alert(1)");
    db.Bookmark(sub, "Query", "place:sort=8&maxResults=10");
    db.Bookmark(sub, "Drive", "C:\\docs\\a.html");
    const int64_t tag = db.Folder(PlacesDb::kTags, "lang");
    db.Bookmark(tag, "", "http://t.example/");
    db.Bookmark(tag, "", "file:///home/u/notes.html");
    db.Bookmark(PlacesDb::kUnfiled, "Local", "FILE:///srv/a.htm");
    db.Bookmark(PlacesDb::kUnfiled, "Absolute", "/srv/b.htm");
  }
  AppState.BookmarkFileFirefox = store;
  Load(kSourceFirefox);
  // Only five of the eleven entries survive: the separator, the javascript:, place: and
  // drive-letter addresses, and the tag entry whose address is also on the toolbar are all absent.
  // The root names start with a tab; the tags folder does not.
  const std::vector<std::string> expected = {
      "\ttoolbar|On the toolbar|http://t.example/",
      "\tmenu\tSub \"quoted\"|In sub|https://s.example/",
      "tags\tlang||file:///home/u/notes.html",
      "\tunfiled|Local|FILE:///srv/a.htm",
      "\tunfiled|Absolute|/srv/b.htm",
  };
  EXPECT_EQ(FolderTitleUrl(), expected);
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(Rows().size(), expected.size());
  // The absolute path column uses backslashes between levels, while the folder column holds only
  // the innermost level.
  EXPECT_EQ(Rows()[1].Cells.colAbsolutePath, "\\menu\\Sub \"quoted\"");
  EXPECT_EQ(Rows()[1].Cells.colFolder, "Sub \"quoted\"");
  // The reader closes its database after the load and reads from a copy named after the store in
  // the temp folder.
  EXPECT_FALSE(CheckFile->Database->IsOpen());
  EXPECT_EQ(CheckFile->FileName, AppState.TempFolder + "/places.sqlite");
  // The copy holds the whole browsing history: its user's alone.
  struct stat copy {};
  ASSERT_EQ(stat(CheckFile->FileName.c_str(), &copy), 0);
  EXPECT_EQ(copy.st_mode & 0777, 0600u);
}

// With 22 folders nested under the menu root, the expected path runs from F3 to F22, so only the
// innermost 20 levels are kept. The menu root, F1 and F2 are dropped.
TEST_F(FirefoxTest, OnlyTwentyLevelsAreWalked) {
  {
    PlacesDb db(store);
    int64_t parent = PlacesDb::kMenu;
    for (int i = 1; i <= 22; ++i) parent = db.Folder(parent, "F" + std::to_string(i));
    db.Bookmark(parent, "Deep", "http://deep/");
  }
  AppState.BookmarkFileFirefox = store;
  Load(kSourceFirefox);
  std::string path;
  // Builds "F3\tF4...\tF22" with no leading tab, because the outer levels are cut off.
  for (int i = 3; i <= 22; ++i) path += (i > 3 ? "\tF" : "F") + std::to_string(i);
  EXPECT_EQ(FolderTitleUrl(), std::vector<std::string>{path + "|Deep|http://deep/"});
}

TEST_F(FirefoxTest, ParentTextFromTheDatabaseNeverBecomesSql) {
  {
    PlacesDb db(store);
    // As SQL text this would match the toolbar (id 3) as well; its digits name no row.
    db.BookmarkWithParentText("5\" OR id=3 --", "Crafted", "http://crafted/");
    // Digits alone count: "x3" is the toolbar.
    db.BookmarkWithParentText("x3", "Digits", "http://digits/");
    // A query that would run for ages if it were part of the lookup.
    db.BookmarkWithParentText(
        "2\" OR (WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) "
        "SELECT count(*) FROM c) --",
        "Slow", "http://slow/");
  }
  AppState.BookmarkFileFirefox = store;
  Load(kSourceFirefox);
  // The crafted and slow rows still give bookmarks, but with an empty folder. The test finishing
  // at all shows that the recursive text was never run.
  const std::vector<std::string> expected = {
      "|Crafted|http://crafted/", "\ttoolbar|Digits|http://digits/", "|Slow|http://slow/"};
  EXPECT_EQ(FolderTitleUrl(), expected);
}

TEST_F(FirefoxTest, ReadsACopyWithTheUnmergedWalAndLeavesTheStoreAlone) {
  {
    PlacesDb db(store);
    db.Bookmark(PlacesDb::kMenu, "Merged", "http://merged/");
    db.UseWal();
    db.Bookmark(PlacesDb::kMenu, "Only in the log", "http://wal/");
  }
  ASSERT_TRUE(MyFile_Exists(store + "-wal"));
  // Takes the folder listing and the bytes of the store and log before the load. The load must
  // create no file next to them and change neither one.
  const std::set<std::string> before = Listing(dir.File("profile"));
  const std::string bytes = MyFile_ReadString(store);
  const std::string wal = MyFile_ReadString(store + "-wal");

  AppState.BookmarkFileFirefox = store;
  Load(kSourceFirefox);
  // Both bookmarks appear, so the log was read together with the copied store.
  EXPECT_EQ(FolderTitleUrl(), (std::vector<std::string>{"\tmenu|Merged|http://merged/",
                                                        "\tmenu|Only in the log|http://wal/"}));
  EXPECT_EQ(Listing(dir.File("profile")), before);
  EXPECT_EQ(MyFile_ReadString(store), bytes);
  EXPECT_EQ(MyFile_ReadString(store + "-wal"), wal);
}

TEST_F(FirefoxTest, AFreshCopyEveryLoadAndNoStaleLogReplayed) {
  // A log left in the temp folder by another database must not be applied to
  // the next copy.
  const std::string other = dir.File("other/places.sqlite");
  std::filesystem::create_directories(dir.File("other"));
  {
    PlacesDb db(other);
    db.UseWal();
    db.Bookmark(PlacesDb::kMenu, "Foreign", "http://foreign/");
  }
  {
    PlacesDb db(store);
    db.Exec("PRAGMA journal_mode=WAL;");
    db.Bookmark(PlacesDb::kMenu, "First", "http://first/");
  }
  // Closing the WAL connection leaves no log, so the first load copies the store alone.
  ASSERT_FALSE(MyFile_Exists(store + "-wal"));
  AppState.BookmarkFileFirefox = store;
  Load(kSourceFirefox);
  EXPECT_EQ(FolderTitleUrl(), std::vector<std::string>{"\tmenu|First|http://first/"});

  // Plants another database's log under the name that the next copy's log would take. The expected
  // list shows nothing from "Foreign", so the planted log is not replayed.
  ASSERT_TRUE(MyFile_Copy(other + "-wal", AppState.TempFolder + "/places.sqlite-wal"));
  {
    PlacesDb db(store);
    db.Exec("PRAGMA journal_mode=WAL;");
    db.Bookmark(PlacesDb::kToolbar, "Second", "http://second/");
  }
  Load(kSourceFirefox);
  EXPECT_EQ(FolderTitleUrl(), std::vector<std::string>{"\ttoolbar|Second|http://second/"});
  EXPECT_TRUE(messages.empty());
}

TEST_F(FirefoxTest, FailuresAreTold) {
  // Missing store, dialog cancelled.
  AppState.BookmarkFileFirefox = dir.File("nowhere/places.sqlite");
  Load(kSourceFirefox);
  EXPECT_EQ(messages, std::vector<std::string>{"Error open file"});
  // A missing store opens one file dialog in the home folder with the places.sqlite filter; the
  // test dialog's cancel then gives "Error open file".
  ASSERT_EQ(dialogFolders.size(), 1u);
  EXPECT_EQ(dialogFolders[0], home);
  EXPECT_EQ(dialogFilters[0], "Bookmarks (places.sqlite)|places.sqlite");

  // Not a database.
  messages.clear();
  // A file that exists but is not SQLite fails later, when the database is opened.
  AppState.BookmarkFileFirefox = WriteFile("places.sqlite", "SQLite? no, plain text here.");
  Load(kSourceFirefox);
  EXPECT_EQ(messages, std::vector<std::string>{"Cannot open DB"});

  // A folder where the copy must go.
  messages.clear();
  { PlacesDb db(store); }
  // A directory with content stands where the copy must be written, so the copy step fails and
  // nothing is loaded.
  std::filesystem::remove(AppState.TempFolder + "/places.sqlite");
  std::filesystem::create_directories(AppState.TempFolder + "/places.sqlite/x");
  AppState.BookmarkFileFirefox = store;
  Load(kSourceFirefox);
  EXPECT_EQ(messages, std::vector<std::string>{"Error: cannot access Firefox bookmark database"});
  EXPECT_TRUE(Bookmarks->empty());
}

TEST_F(FirefoxTest, ADatabaseWithoutTheTablesIsAFailedLoad) {
  PlacesDb(store).Exec("DROP TABLE moz_places;");
  AppState.BookmarkFileFirefox = store;
  // The failed query must be caught inside Load. UpdateDepth returning to 0 shows that the row
  // update it began was ended.
  EXPECT_NO_THROW(Load(kSourceFirefox));
  ASSERT_EQ(messages.size(), 1u);
  // rfind with position 0 only matches at the start, so this is a prefix check; the text after it
  // may vary.
  EXPECT_EQ(messages[0].rfind("The bookmarks could not be read:\r\n", 0), 0u) << messages[0];
  EXPECT_EQ(DefaultBookmarkRows().UpdateDepth, 0);
  EXPECT_FALSE(CheckFile->Database->IsOpen());
}

// A store that breaks part way leaves no part of itself: the part would be
// saved over the stored results of the whole store.
TEST_F(FirefoxTest, AStoreFailingPartWayLeavesAnEmptyList) {
  {
    PlacesDb db(store);
    // One transaction for the 3000 inserts; the 100-byte padding spreads the rows over many pages.
    db.Begin();
    for (int i = 0; i < 3000; ++i) {
      db.Bookmark(PlacesDb::kMenu, "Title " + std::to_string(i),
                  "http://site" + std::to_string(i) + ".example/" + std::string(100, 'p'));
    }
    db.Commit();
  }
  // Pages past the first half overwritten, as a disk fault leaves them.
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(store));
  {
    std::fstream f(store, std::ios::in | std::ios::out | std::ios::binary);
    // For a 1,000,000-byte store this writes 200,000 filler bytes from offset 600,000 to 800,000,
    // inside the file and past the first half.
    f.seekp(size * 6 / 10);
    const std::string junk(static_cast<size_t>(size / 5), '\xA5');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  AppState.BookmarkFileFirefox = store;
  EXPECT_NO_THROW(Load(kSourceFirefox));
  EXPECT_TRUE(Bookmarks->empty());
  EXPECT_TRUE(Rows().empty());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("The bookmarks could not be read:\r\n", 0), 0u) << messages[0];
  EXPECT_EQ(DefaultBookmarkRows().UpdateDepth, 0);
  EXPECT_FALSE(CheckFile->Database->IsOpen());

  // The next load starts from an empty list as ever.
  messages.clear();
  { PlacesDb(store).Bookmark(PlacesDb::kMenu, "Fresh", "http://fresh/"); }
  // The list after a failed load does not carry over: only "Fresh" is read.
  Load(kSourceFirefox);
  EXPECT_EQ(FolderTitleUrl(), std::vector<std::string>{"\tmenu|Fresh|http://fresh/"});
  EXPECT_TRUE(messages.empty());
}

// A hostile store whose moz_places is a view counting up for ever: the read
// would never end; it fails as a store without the table does.
TEST_F(FirefoxTest, AViewInPlaceOfATableIsNotRead) {
  // The view has the columns the reader reads but no end; the load must still return with exactly
  // one message.
  PlacesDb(store).Exec(
      "DROP TABLE moz_places; CREATE VIEW moz_places AS WITH RECURSIVE c(x) AS "
      "(VALUES(1) UNION ALL SELECT x + 1 FROM c) SELECT x AS id, 'http://a/' || x AS url, "
      "'t' AS title FROM c;");
  AppState.BookmarkFileFirefox = store;
  EXPECT_NO_THROW(Load(kSourceFirefox));
  EXPECT_TRUE(Bookmarks->empty());
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_FALSE(CheckFile->Database->IsOpen());
}

// With no path set and a profile under ~/.mozilla/firefox, the store is found and remembered in
// AppState without any dialog.
TEST_F(FirefoxTest, DefaultStoreFoundInTheProfiles) {
  const std::string profile = home + "/.mozilla/firefox/abcd.default-release";
  std::filesystem::create_directories(profile);
  {
    PlacesDb db(profile + "/places.sqlite");
    db.Bookmark(PlacesDb::kMenu, "Found", "http://found/");
  }
  Load(kSourceFirefox);
  EXPECT_EQ(AppState.BookmarkFileFirefox, profile + "/places.sqlite");
  EXPECT_EQ(Bookmarks->size(), 1u);
  EXPECT_TRUE(dialogFolders.empty());
}

}  // namespace
