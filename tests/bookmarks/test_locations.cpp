/*
 * Checks where the browser helpers look for profile folders, bookmark stores and program files.
 * Profiles are looked for under the test's home and config folders, and programs under a root set
 * with BrowserPrograms_SetRoot. Each test creates files with Touch, then checks which path a
 * lookup returns, or the empty string when nothing fits.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bookmarks/browserprofiles.h"
#include "bookmarks/browserprograms.h"
#include "bookmarktest.h"

namespace {

namespace fs = std::filesystem;

class LocationsTest : public ReaderTest {
 protected:
  // Clears the program root a test set, before the base teardown, so it does not carry into later
  // tests.
  void TearDown() override {
    BrowserPrograms_SetRoot("");
    ReaderTest::TearDown();
  }
  // Creates any parent folders and a one-byte file, and returns the path so a test can use it in
  // place.
  std::string Touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
    return path;
  }
};

TEST_F(LocationsTest, NothingInstalledGivesEmptyPaths) {
  BrowserPrograms_SetRoot(dir.File("root"));
  // Under an empty root, and with nothing in home, every profile, store and program lookup returns
  // the empty string.
  for (auto f : {ChromeProfileFolder, EdgeProfileFolder, BraveProfileFolder, VivaldiProfileFolder,
                 FirefoxProfilesFolder, ChromeBookmarksFile, EdgeBookmarksFile, BraveBookmarksFile,
                 VivaldiBookmarksFile, FirefoxPlacesFile, FindChromeExe, FindEdgeExe,
                 FindFirefoxExe, FindBraveExe, FindVivaldiExe}) {
    EXPECT_EQ(f(), "");
  }
}

TEST_F(LocationsTest, ChromiumProfilesAndStores) {
  const struct {
    std::string (*profile)();
    std::string (*store)();
    const char* folder;
  } cases[] = {
      {ChromeProfileFolder, ChromeBookmarksFile, "google-chrome/Default"},
      {EdgeProfileFolder, EdgeBookmarksFile, "microsoft-edge/Default"},
      {BraveProfileFolder, BraveBookmarksFile, "BraveSoftware/Brave-Browser/Default"},
      {VivaldiProfileFolder, VivaldiBookmarksFile, "vivaldi/Default"},
  };
  // A profile folder counts as soon as it exists. The store search ignores case and searches
  // subfolders, matches only the exact name "Bookmarks", and prefers the file in the profile
  // folder itself.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string profile = config + "/" + c.folder;
    Touch(profile + "/Bookmarks.bak");
    EXPECT_EQ(c.profile(), profile);
    EXPECT_EQ(c.store(), "") << "only the exact name counts";
    Touch(profile + "/sub/bookmarks");
    EXPECT_EQ(c.store(), profile + "/sub/bookmarks") << "case ignored, below the profile too";
    Touch(profile + "/Bookmarks");
    EXPECT_EQ(c.store(), profile + "/Bookmarks") << "name order: the profile's own file first";
  }
}

TEST_F(LocationsTest, FirefoxProfilesAndFallback) {
  // A store directly in ~/.mozilla is used while there is no firefox subfolder. Once that
  // subfolder holds profiles, the lookup moves into it.
  Touch(home + "/.mozilla/places.sqlite");
  EXPECT_EQ(FirefoxProfilesFolder(), home + "/.mozilla");
  EXPECT_EQ(FirefoxPlacesFile(), home + "/.mozilla/places.sqlite");

  Touch(home + "/.mozilla/firefox/zz.other/places.sqlite");
  Touch(home + "/.mozilla/firefox/ab.default/places.sqlite");
  EXPECT_EQ(FirefoxProfilesFolder(), home + "/.mozilla/firefox");
  // Repeated calls must give the same profile's store each time.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(FirefoxPlacesFile(), home + "/.mozilla/firefox/ab.default/places.sqlite");
  }
}

TEST_F(LocationsTest, LinkedFoldersAreNotEntered) {
  Touch(dir.File("elsewhere/places.sqlite"));
  fs::create_directories(home + "/.mozilla/firefox");
  // The only store lies behind a symbolic link to another folder, and the empty result shows the
  // link is not followed.
  fs::create_directory_symlink(dir.File("elsewhere"), home + "/.mozilla/firefox/linked");
  EXPECT_EQ(FirefoxPlacesFile(), "");
}

TEST_F(LocationsTest, ProgramsInTheFirstRootThenTheSecond) {
  const std::string root = dir.File("root");
  BrowserPrograms_SetRoot(root);
  const struct {
    std::string (*find)();
    const char* second;  // under /usr
    const char* first;   // under /opt
  } cases[] = {
      {FindChromeExe, "/usr/bin/google-chrome-stable", "/opt/google/chrome/chrome"},
      {FindEdgeExe, "/usr/bin/microsoft-edge", "/opt/microsoft/msedge/msedge"},
      {FindFirefoxExe, "/usr/lib/firefox-esr/firefox-esr", "/opt/firefox/firefox"},
      {FindBraveExe, "/usr/bin/brave-browser", "/opt/brave.com/brave/brave"},
  };
  // The /usr place is found first; once the /opt file exists too, it wins.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Touch(root + c.second);
    EXPECT_EQ(c.find(), root + c.second);
    Touch(root + c.first);
    EXPECT_EQ(c.find(), root + c.first);
  }
  EXPECT_EQ(FindVivaldiExe(), "");
  Touch(root + "/usr/bin/vivaldi-stable");
  // For Vivaldi only the /opt place counts, whatever sits in /usr/bin.
  EXPECT_EQ(FindVivaldiExe(), "") << "only the vendor package's own place";
  Touch(root + "/opt/vivaldi/vivaldi");
  EXPECT_EQ(FindVivaldiExe(), root + "/opt/vivaldi/vivaldi");
}

}  // namespace
