#pragma once

// Shared set-up of the readers' tests: a fresh data folder, the messages the
// readers show, the rows they add, and answers for the dialogs they open.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarklist.h"
#include "bookmarks/bookmarkview.h"
#include "testsupport.h"

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads `source` as the main window would, with the file dialog answering `picked`.
  void Load(const std::string& source, const std::string& picked = "", bool fileSources = true);
  // The rows the reader added.
  const std::vector<TBookmarkRowList::Row>& Rows() const { return DefaultBookmarkRows().Rows; }
  std::string WriteFile(const std::string& name, const std::string& bytes) const;

  testsupport::TempDir dir;
  std::string home;  // HOME of the test, with .config as XDG_CONFIG_HOME
  std::string config;
  std::vector<std::pair<std::string, std::string>> savedEnv;
  std::vector<std::string> messages;       // texts of the information boxes
  std::vector<std::string> dialogFolders;  // start folders of the open-file dialogs
  std::vector<std::string> dialogFilters;
  std::string picked;  // what the open-file dialog answers
  int32_t csvField = 0;
  int32_t tabField = 0;
  std::vector<std::string> csvDialogTexts;
};

// The fixtures shared with the other projects' readers: the folder beside the
// source tree, or the one MORVANE_SHARED_DIR names. A clone without it has none.
std::string SharedFixturesFolder();
std::string SharedFixture(const std::string& relative);
