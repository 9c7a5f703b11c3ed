/*
 * Gives each reader test its own HOME, XDG_CONFIG_HOME and AppState folders under a temporary
 * folder, with UI hooks that record the information boxes and answer the file and field dialogs
 * from the fixture's fields. TearDown clears the shared bookmark state and puts the environment
 * back as it was. Load sets the dialog's answer and the check file's source before reading, and
 * the fixture helpers find the shared bookmark files.
 */
#include "bookmarktest.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/myuihooks.h"

void ReaderTest::SetUp() {
  for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
    const char* v = std::getenv(name);
    // "\x01" marks a variable that was not set at all, so TearDown can unset it instead of setting
    // it to some value.
    savedEnv.emplace_back(name, v ? v : std::string("\x01"));
  }
  home = dir.File("home");
  config = home + "/.config";
  std::filesystem::create_directories(config);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  // A fresh AppState first, so nothing a previous test put there survives the folder assignments
  // below.
  AppState = RAAA();
  AppState.ProgramFolder = dir.File("program");
  AppState.DataFolder = dir.File("data");
  AppState.TempFolder = dir.File("data/temp");
  AppState.Exclusions = std::make_unique<TExclusionList>();
  TMyUiHooks hooks;
  hooks.info = [this](const std::string& text, bool) { messages.push_back(text); };
  MyUiHooks_Install(hooks);
  TBookmarkUiHooks ui;
  ui.openFile = [this](const std::string& folder, const std::string& filter) {
    dialogFolders.push_back(folder);
    dialogFilters.push_back(filter);
    // Returns `picked` as it is at call time, so whatever Load stored just before LoadBookmarks is
    // the dialog's answer.
    return picked;
  };
  ui.csvFieldIndex = [this](const std::string& text) {
    csvDialogTexts.push_back(text);
    return csvField;
  };
  ui.tabFieldIndex = [this](const std::string&) { return tabField; };
  BookmarkUi_Install(ui);
  // Clears the view, the rows and the check file, which are shared across tests and may hold a
  // previous test's results.
  SetBookmarkView(nullptr);
  DefaultBookmarkRows().Rows.clear();
  CheckFile->Clear();
  CheckFile->Source.clear();
}

void ReaderTest::TearDown() {
  CheckFile->Clear();
  FreeBookmarks();
  DefaultBookmarkRows().Rows.clear();
  BookmarkUi_Clear();
  MyUiHooks_Clear();
  FreeAppState();
  AppState = RAAA();
  // Restores in the order saved; entries holding the marker were unset before the test and are
  // unset again.
  for (const auto& [name, value] : savedEnv) {
    if (value == "\x01") {
      unsetenv(name.c_str());
    } else {
      setenv(name.c_str(), value.c_str(), 1);
    }
  }
}

void ReaderTest::Load(const std::string& source, const std::string& pickedFile, bool fileSources) {
  // Must be set before LoadBookmarks, since the reader may open the file dialog while loading.
  picked = pickedFile;
  CheckFile->Source = source;
  LoadBookmarks(fileSources);
}

std::string ReaderTest::WriteFile(const std::string& name, const std::string& bytes) const {
  const std::string path = dir.File(name);
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::string SharedFixturesFolder() {
  // MORVANE_SHARED_DIR names the shared folder where it does not lie beside the tree.
  if (const char* shared = std::getenv("MORVANE_SHARED_DIR")) {
    // lexically_normal drops "." and ".." textually, without touching the disk.
    return (std::filesystem::path(shared) / "fixtures/bookmarks").lexically_normal().string();
  }
  const char* root = std::getenv("MORVANE_SOURCE_DIR");
  // Records a failure but goes on with "." so callers still get a path, e.g.
  // "./../shared/fixtures/bookmarks" normalised to "../shared/fixtures/bookmarks".
  if (!root) ADD_FAILURE() << "MORVANE_SOURCE_DIR is not set";
  return (std::filesystem::path(root ? root : ".") / "../shared/fixtures/bookmarks")
      .lexically_normal()
      .string();
}

std::string SharedFixture(const std::string& relative) {
  return SharedFixturesFolder() + "/" + relative;
}
