#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarklist.h"
#include "bookmarks/bookmarkview.h"
#include "checking/laststatus.h"
#include "foundation/myuihooks.h"
#include "testsupport.h"

namespace {

class LastStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppState = RAAA();
    AppState.DataFolder = dir.File("data");
    std::filesystem::create_directories(AppState.DataFolder);
    TMyUiHooks hooks;
    hooks.info = [this](const std::string& text, bool) { messages.push_back(text); };
    MyUiHooks_Install(hooks);
    UseSource(kSourceChrome);
    CreateBookmarkList();
    LastStatusLines.Clear();
  }
  void TearDown() override {
    FreeBookmarks();
    LastStatusLines.Clear();
    BookmarkUi_Clear();
    MyUiHooks_Clear();
    AppState = RAAA();
  }
  void UseSource(const std::string& source) {
    TBookmarkUiHooks ui;
    ui.currentSource = [source] { return source; };
    BookmarkUi_Install(ui);
  }
  void Add(const std::string& url, const std::string& error, const std::string& status) {
    TBookmark* b = NewBookmark();
    b->Url = url;
    b->Error = error;
    b->Status = status;
  }
  static std::string Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  testsupport::TempDir dir;
  std::vector<std::string> messages;
};

TEST_F(LastStatusTest, FileNamesOfTheBrowserSources) {
  const std::string d = AppState.DataFolder + "/data/";
  EXPECT_EQ(StatusFileName("Google Chrome"), d + "Chrome.dat");
  EXPECT_EQ(StatusFileName("Vivaldi"), d + "Vivaldi.dat");
  EXPECT_EQ(StatusFileName("Firefox"), d + "Firefox3.dat");
  EXPECT_EQ(StatusFileName("Microsoft Edge"), d + "Edge.dat");
  EXPECT_EQ(StatusFileName("Brave"), d + "Brave.dat");
  EXPECT_EQ(StatusFileName("HTML file"), "");
  EXPECT_EQ(StatusFileName("google chrome"), "");
}

TEST_F(LastStatusTest, RoundTripThroughASessionEnd) {
  Add("http://a.example/", "404", "file not found");
  Add("http://b.example/", "", "OK");
  Add("http://a.example/", "", "redirected, OK");
  Add("http://\xC3\xA4.example/", "500", "error");
  SaveLastStatus(kSourceFirefox);
  EXPECT_EQ(Read(AppState.DataFolder + "/data/Firefox3.dat"),
            "http://a.example/\t404\tfile not found\r\nhttp://b.example/\t\tOK\r\n"
            "http://a.example/\t\tredirected, OK\r\nhttp://\xC3\xA4.example/\t500\terror\r\n");

  // The next session: the lines come back and each serves one bookmark, in order.
  LastStatusLines.Clear();
  UseSource(kSourceFirefox);
  LoadLastStatus(kSourceFirefox);
  ASSERT_EQ(LastStatusLines.Count(), 4);
  std::string error, status;
  EXPECT_TRUE(TakeLastStatus("http://a.example/", error, status));
  EXPECT_EQ(error + "|" + status, "404|file not found");
  EXPECT_TRUE(TakeLastStatus("http://a.example/", error, status));
  EXPECT_EQ(error + "|" + status, "|redirected, OK");
  EXPECT_FALSE(TakeLastStatus("http://a.example/", error, status));
  EXPECT_EQ(error + "|" + status, "|");
  EXPECT_FALSE(TakeLastStatus("http://B.example/", error, status));  // case matters
  EXPECT_TRUE(TakeLastStatus("http://\xC3\xA4.example/", error, status));
  EXPECT_EQ(error + "|" + status, "500|error");
  int left = 0;
  for (const std::string& line : LastStatusLines.Items()) left += line.empty() ? 0 : 1;
  EXPECT_EQ(left, 1);
}

// Lines in another order than the bookmarks (the list was sorted before the
// last close), repeated addresses among them: each bookmark takes the first
// line of its address that is left, and a list replaced between two takes is
// read afresh.
TEST_F(LastStatusTest, TakesInAnyOrderAndFromAReplacedList) {
  std::string text;
  for (int i = 999; i >= 0; --i)
    text += "http://h/" + std::to_string(i % 500) + "\t" + std::to_string(i) + "\tx\r\n";
  LastStatusLines.SetText(text);
  std::string error, status;
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(TakeLastStatus("http://h/" + std::to_string(i), error, status)) << i;
    EXPECT_EQ(error, std::to_string(i + 500));
    ASSERT_TRUE(TakeLastStatus("http://h/" + std::to_string(i), error, status)) << i;
    EXPECT_EQ(error, std::to_string(i));
    EXPECT_FALSE(TakeLastStatus("http://h/" + std::to_string(i), error, status)) << i;
  }
  LastStatusLines.SetText("http://h/1\t7\ty\r\n");
  EXPECT_TRUE(TakeLastStatus("http://h/1", error, status));
  EXPECT_EQ(error + "|" + status, "7|y");
}

// A store may hold addresses with escaped breaks and tabs; written as they are
// they would give another address a result it never had.
TEST_F(LastStatusTest, AddressesWithBreaksOrTabsAreNotKept) {
  Add("http://a.example/", "", "OK");
  Add("http://x.example/\nhttp://victim.example/\t404\tfile not found", "", "OK");
  Add("http://victim.example/\t500\terror", "", "OK");
  Add("http://y.example/\r", "", "OK");
  Add("http://b.example/", "404", "file not found");
  SaveLastStatus(kSourceChrome);
  EXPECT_EQ(Read(AppState.DataFolder + "/data/Chrome.dat"),
            "http://a.example/\t\tOK\r\nhttp://b.example/\t404\tfile not found\r\n");
  LastStatusLines.Clear();
  LoadLastStatus(kSourceChrome);
  std::string error, status;
  EXPECT_FALSE(TakeLastStatus("http://victim.example/", error, status));
}

TEST_F(LastStatusTest, ShortLinesGiveEmptyFields) {
  LastStatusLines.SetText("http://one/\r\nhttp://two/\t301\r\n");
  std::string error = "x", status = "y";
  EXPECT_TRUE(TakeLastStatus("http://one/", error, status));
  EXPECT_EQ(error + "|" + status, "|");
  EXPECT_TRUE(TakeLastStatus("http://two/", error, status));
  EXPECT_EQ(error + "|" + status, "301|");
}

TEST_F(LastStatusTest, FileSourcesNeitherLoadNorTake) {
  std::filesystem::create_directories(AppState.DataFolder + "/data");
  std::ofstream(AppState.DataFolder + "/data/Chrome.dat") << "http://a/\t404\tx\r\n";
  UseSource(kSourceHtml);
  LastStatusLines.SetText("http://a/\t1\t2\r\n");
  LoadLastStatus(kSourceChrome);
  EXPECT_EQ(LastStatusLines.Count(), 1);  // untouched
  std::string error, status;
  EXPECT_FALSE(TakeLastStatus("http://a/", error, status));
  SaveLastStatus(kSourceHtml);  // no file for a file source
  EXPECT_FALSE(std::filesystem::exists(AppState.DataFolder + "/data/HTML file.dat"));
}

TEST_F(LastStatusTest, MissingFileLeavesNoLines) {
  LastStatusLines.SetText("stale\r\n");
  LoadLastStatus(kSourceBrave);
  EXPECT_EQ(LastStatusLines.Count(), 0);
  EXPECT_TRUE(messages.empty());
}

TEST_F(LastStatusTest, DataFolderThatCannotBeMadeTellsTheUser) {
  std::ofstream(AppState.DataFolder + "/data") << "a plain file in the way";
  Add("http://a.example/", "", "OK");
  SaveLastStatus(kSourceChrome);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Last check status could not be saved, probably you don't have write permission.\r\n" +
                AppState.DataFolder + "/data\r\n(Not a directory)");
  EXPECT_EQ(Read(AppState.DataFolder + "/data"), "a plain file in the way");
}

// A start that said the check results cannot be kept (its data folder
// cannot be written, and "data" there is no folder of its user's) tries no
// save of them, and tells nothing again, however often results are left.
TEST_F(LastStatusTest, ResultsTheStartSaidCannotBeKeptAreNeitherSavedNorToldAgain) {
  const std::string program = dir.File("prog");
  std::filesystem::create_directories(program);
  std::ofstream(AppState.DataFolder + "/data") << "a plain file in the way";
  TDataFolderChoice choice;
  choice.Folder = AppState.DataFolder;
  choice.Writable = false;  // as for a folder its user took the write bit from
  InitAppFolders(program, choice);
  const size_t atStart = messages.size();
  ASSERT_GE(atStart, 1u);
  EXPECT_NE(messages[0].find("check results will not be saved"), std::string::npos)
      << messages[0];
  Add("http://a.example/", "", "OK");
  SaveLastStatus(kSourceChrome);
  SaveLastStatusIfListed(kSourceBrave);
  EXPECT_EQ(messages.size(), atStart) << messages.back();
  EXPECT_EQ(Read(AppState.DataFolder + "/data"), "a plain file in the way");
  FreeAppState();
}

// A link or another user's folder in the place of "data" (one a data folder
// its user cannot change kept) is never written through.
TEST_F(LastStatusTest, AResultsFolderThatIsNotItsUsersOwnIsNeverWrittenThrough) {
  const std::string theirs = dir.File("theirs");
  std::filesystem::create_directories(theirs);
  const std::string results = AppState.DataFolder + "/data";
  std::filesystem::create_directory_symlink(theirs, results);
  Add("http://a.example/", "", "OK");
  SaveLastStatus(kSourceChrome);
  EXPECT_TRUE(std::filesystem::is_empty(theirs));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Last check status could not be saved, probably you don't have write permission.\r\n" +
                results + "\r\n(a link)");
  if (geteuid() != 0) return;  // another user's folder: root gives it to nobody (65534)
  std::filesystem::remove(results);
  std::filesystem::create_directories(results);
  ASSERT_EQ(chown(results.c_str(), 65534, 65534), 0);
  SaveLastStatus(kSourceChrome);
  EXPECT_TRUE(std::filesystem::is_empty(results));
  EXPECT_EQ(messages.size(), 1u) << "told once for the folder";
}

// A full disk or a read-only folder: the new results are lost, which the user
// must learn, once, with the file, however often the source is left.
TEST_F(LastStatusTest, AFailedWriteIsToldOnceWithThePath) {
  const std::string file = AppState.DataFolder + "/data/Brave.dat";
  std::filesystem::create_directories(file);  // nothing can be written in its place
  Add("http://a.example/", "404", "file not found");
  SaveLastStatus(kSourceBrave);
  SaveLastStatus(kSourceBrave);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "Last check status could not be saved:\r\n" + file + "\r\n(Is a directory)");

  // Once it could be written, a new failure is news again.
  std::filesystem::remove(file);
  SaveLastStatus(kSourceBrave);
  EXPECT_EQ(Read(file), "http://a.example/\t404\tfile not found\r\n");
  std::filesystem::remove(file);
  std::filesystem::create_directories(file);
  SaveLastStatus(kSourceBrave);
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(LastStatusTest, EmptyListKeepsStoredResultsAtClose) {
  Add("http://a.example/", "404", "file not found");
  SaveLastStatus(kSourceEdge);
  const std::string file = AppState.DataFolder + "/data/Edge.dat";
  const std::string stored = Read(file);
  FreeBookmarks();
  CreateBookmarkList();
  SaveLastStatusIfListed(kSourceEdge);
  EXPECT_EQ(Read(file), stored);
  SaveLastStatus(kSourceEdge);  // the plain save still writes what there is
  EXPECT_EQ(Read(file), "");
}

}  // namespace
