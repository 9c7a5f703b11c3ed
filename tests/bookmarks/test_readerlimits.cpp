// What the readers take from hostile stores: files over the size limits are
// refused before they are read, overlong addresses are left out and counted,
// and a Firefox store is read in time linear in its rows.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bookmarkfixtures.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/sqlite_layer.h"
#include "bookmarktest.h"
#include "components/zktree.h"

namespace {

using testsupport::PlacesDb;

const std::string kLongUrl = "http://long.example/" + std::string(kMaxUrlBytes, 'a');

std::vector<std::string> Urls() {
  std::vector<std::string> out;
  for (const auto& b : *Bookmarks) out.push_back(b->Url);
  return out;
}

// A sparse file just over the limit: nothing of it may be read.
std::string SparseFile(const std::string& path, int64_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  { std::ofstream(path, std::ios::binary) << "{"; }
  std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
  return path;
}

TEST_F(ReaderTest, StoresOverTheSizeLimitAreRefusedBeforeReading) {
  const struct {
    const char* source;
    int64_t limit;
  } cases[] = {{kSourceChrome, kMaxStoreBytes},
               {kSourceCsv, kMaxStoreBytes},
               {kSourceHtml, kMaxStoreBytes},
               {kSourceFirefox, kMaxPlacesBytes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    messages.clear();
    const std::string file = SparseFile(dir.File(std::string("big/") + c.source), c.limit + 1);
    AppState.BookmarkFileChrome = file;
    AppState.BookmarkFileFirefox = file;
    Load(c.source, file);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The file is too large to be read (more than " +
                               std::to_string(c.limit / (1024 * 1024)) + " MB):\r\n" + file);
    EXPECT_TRUE(Bookmarks->empty());
    EXPECT_TRUE(csvDialogTexts.empty());
    EXPECT_FALSE(std::filesystem::exists(AppState.TempFolder + "/" + c.source));
    std::filesystem::remove(file);
  }
}

// The size test by name and the read are apart: a store swapped for a larger
// one between them was read whole. The read itself refuses it.
TEST_F(ReaderTest, AStoreOverTheLimitAsItIsOpenedIsNotRead) {
  CheckFile->FileName = SparseFile(dir.File("swapped/Bookmarks"), kMaxStoreBytes + 1);
  for (const char* source : {kSourceChrome, kSourceHtml}) {
    SCOPED_TRACE(source);
    CheckFile->Text = "stale";
    EXPECT_FALSE(CheckFile->LoadFromFile(source));
    EXPECT_TRUE(CheckFile->TooLarge);
    EXPECT_EQ(CheckFile->Text.capacity(), std::string().capacity());
  }
  CheckFile->FileName = WriteFile("Bookmarks", "{}");
  EXPECT_TRUE(CheckFile->LoadFromFile(kSourceChrome));
  EXPECT_FALSE(CheckFile->TooLarge);
  EXPECT_EQ(CheckFile->Text, "{}");
}

TEST_F(ReaderTest, OverlongAddressesAreLeftOutAndCounted) {
  const std::string justRight = "http://right.example/" + std::string(kMaxUrlBytes - 21, 'b');
  ASSERT_EQ(justRight.size(), kMaxUrlBytes);
  const std::vector<std::string> expected = {"http://a/", justRight, "http://c/"};
  const std::string counted = "Bookmarks left out, their address is longer than 2 MB: 2";

  AppState.BookmarkFileChrome =
      WriteFile("Bookmarks",
                "{\"children\": [{\"type\": \"url\", \"url\": \"http://a/\"}, {\"type\": "
                "\"url\", \"url\": \"" +
                    kLongUrl + "\"}, {\"type\": \"url\", \"url\": \"" + justRight +
                    "\"}, {\"type\": \"url\", \"url\": \"" + kLongUrl +
                    "\"}, {\"type\": \"url\", \"url\": \"http://c/\"}]}");
  Load(kSourceChrome);
  EXPECT_EQ(Urls(), expected);
  EXPECT_EQ(messages, std::vector<std::string>{counted});

  messages.clear();
  tabField = 1;
  Load(kSourceTab, WriteFile("list.txt", "a\thttp://a/\nl\t" + kLongUrl + "\nr\t" + justRight +
                                             "\nl\t" + kLongUrl + "\nc\thttp://c/\n"));
  EXPECT_EQ(Urls(), expected);
  EXPECT_EQ(messages, std::vector<std::string>{counted});

  messages.clear();
  const std::string store = dir.File("profile/places.sqlite");
  std::filesystem::create_directories(dir.File("profile"));
  {
    PlacesDb db(store);
    for (const std::string& url :
         {std::string("http://a/"), kLongUrl, justRight, kLongUrl, std::string("http://c/")}) {
      db.Bookmark(PlacesDb::kMenu, "t", url);
    }
  }
  AppState.BookmarkFileFirefox = store;
  Load(kSourceFirefox);
  EXPECT_EQ(Urls(), expected);
  EXPECT_EQ(messages, std::vector<std::string>{counted});

  // The next load counts afresh.
  messages.clear();
  Load(kSourceChrome);
  EXPECT_EQ(messages.size(), 1u);
}

// A few kilobytes of store whose address column builds a value of 40 MB (or
// as many GB) for one row: the value stops at the connection's limit instead
// of being built, and that row gives no bookmark; it is counted with the
// stored overlong one.
TEST_F(ReaderTest, AFirefoxValueIsNeverBuiltPastTheLimit) {
  const std::string store = dir.File("profile/places.sqlite");
  std::filesystem::create_directories(dir.File("profile"));
  {
    PlacesDb db(store);
    for (const std::string& url : {std::string("http://a/"), std::string("http://huge/"), kLongUrl,
                                   std::string("http://c/")})
      db.Bookmark(PlacesDb::kMenu, "t", url);
    db.Exec(
        "ALTER TABLE moz_places RENAME COLUMN url TO stored_url; ALTER TABLE moz_places ADD "
        "COLUMN url TEXT GENERATED ALWAYS AS (CASE WHEN stored_url = 'http://huge/' THEN "
        "stored_url || printf('%.*c', 40000000, 'x') ELSE stored_url END) VIRTUAL;");
  }
  ASSERT_LT(std::filesystem::file_size(store), kMaxUrlBytes + 100000u);
  AppState.BookmarkFileFirefox = store;
  Load(kSourceFirefox);
  EXPECT_EQ(Urls(), (std::vector<std::string>{"http://a/", "http://c/"}));
  EXPECT_EQ(messages,
            std::vector<std::string>{"Bookmarks left out, their address is longer than 2 MB: 2"});
}

// Every bookmark of a folder 3 000 levels deep keeps a bounded path, and the
// list shows of it what it would show of the whole path.
TEST_F(ReaderTest, DeepFolderPathsAreKeptBoundedAsTheListShowsThem) {
  constexpr int kLevels = 3000, kLinks = 20;
  std::vector<std::string> levels;
  for (int i = 0; i < kLevels; ++i) levels.push_back("L\xC3\xA9vel " + std::to_string(i));
  std::string links,
      chromium = R"({"roots":{"bookmark_bar":{"children":[)",
      netscape =
          "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- DO NOT EDIT! -->\n<TITLE>Bookmarks</TITLE>\n"
          "<DL><p>\n";
  for (const std::string& level : levels) {
    chromium += R"({"children":[)";
    netscape += "<DT><H3>" + level + "</H3>\n";
  }
  for (int i = 0; i < kLinks; ++i) {
    const std::string url = "http://x" + std::to_string(i) + "/";
    chromium += std::string(i ? "," : "") + R"({"name":"t","type":"url","url":")" + url + "\"}";
    netscape += "<DT><A HREF=\"" + url + "\">t</A>\n";
  }
  for (auto level = levels.rbegin(); level != levels.rend(); ++level)
    chromium += R"(],"name":")" + *level + R"(","type":"folder"})";
  chromium += R"(],"name":"Bar","type":"folder"}}})";
  std::string wholePath;
  for (const std::string& level : levels) wholePath += "\\" + level;

  const struct {
    const char* source;
    std::string text, absolutePath;
  } cases[] = {{kSourceChrome, chromium, "Bar" + wholePath},
               {kSourceHtml, netscape, wholePath.substr(1)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    AppState.BookmarkFileChrome = WriteFile("Bookmarks", c.text);
    Load(c.source, WriteFile("deep.html", c.text));
    ASSERT_EQ(Rows().size(), static_cast<size_t>(kLinks));
    for (const auto& row : Rows()) {
      EXPECT_LE(row.Bookmark->Folder.size(), 2 * kFolderKeepBytes + 1);
      EXPECT_EQ(ZKTree_ShownText(row.Cells.colAbsolutePath), ZKTree_ShownText(c.absolutePath));
      EXPECT_EQ(row.Cells.colFolder, levels.back());
    }
  }
  EXPECT_TRUE(messages.empty());

  // Cut at the start of a character, a single level as a path of levels.
  const std::string e = "\xC3\xA9";
  std::string longLevel = "x";
  for (size_t i = 0; i < kFolderKeepBytes; ++i) longLevel += e;
  const std::string kept = longLevel.substr(0, kFolderKeepBytes - 1);
  EXPECT_EQ(BoundedFolderPath(longLevel), kept);
  EXPECT_EQ(BoundedFolderPath("a\tb\t" + longLevel), "a\tb\t" + kept);
  EXPECT_EQ(BoundedFolderPath(longLevel + "\tinner"), kept + "\tinner");
  const std::string fits = std::string(2 * kFolderKeepBytes - 6, 'p') + "\tinner";
  EXPECT_EQ(BoundedFolderPath(fits), fits);
}

// Rows the statements walked without an index, over all statements of a load.
int64_t gFullScanSteps = 0;
int CountingStep(sqlite3_stmt* statement) {
  const int rc = sqlite3_step(statement);
  gFullScanSteps += sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_FULLSCAN_STEP, 1);
  return rc;
}

// Without a key on moz_bookmarks.id, a look-up per folder walked the whole
// table: folders times rows.
TEST_F(ReaderTest, AFirefoxStoreWithoutAKeyIsReadInLinearSteps) {
  const std::string store = dir.File("profile/places.sqlite");
  std::filesystem::create_directories(dir.File("profile"));
  constexpr int kFolders = 1000;
  {
    PlacesDb db(store);
    db.Begin();
    int64_t parent = PlacesDb::kMenu;
    for (int i = 0; i < kFolders; ++i) {
      // A chain of 10 levels at a time, each with a bookmark.
      parent = db.Folder(i % 10 == 0 ? PlacesDb::kMenu : parent, "f" + std::to_string(i));
      db.Bookmark(parent, "b" + std::to_string(i), "http://b" + std::to_string(i) + "/");
    }
    db.Commit();
    db.Exec(
        "CREATE TABLE keyless AS SELECT * FROM moz_bookmarks; DROP TABLE moz_bookmarks; "
        "ALTER TABLE keyless RENAME TO moz_bookmarks;");
  }
  AppState.BookmarkFileFirefox = store;
  gFullScanSteps = 0;
  TSQLiteTable::SetStepHook(CountingStep);
  Load(kSourceFirefox);
  TSQLiteTable::SetStepHook(nullptr);
  ASSERT_EQ(Bookmarks->size(), static_cast<size_t>(kFolders));
  EXPECT_EQ((*Bookmarks)[12]->Folder, "\tmenu\tf10\tf11\tf12");
  const int64_t rows = 2 * kFolders + 6;
  EXPECT_LT(gFullScanSteps, 10 * rows);
}

}  // namespace
