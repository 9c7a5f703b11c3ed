#pragma once

// The main window under a temporary HOME and configuration folder, with a
// fake program folder: made, shown, activated and loaded as a run would.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "bookmarkfixtures.h"
#include "testsupport.h"

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the window (command line as argv after the program), shows and
  // activates it and waits for the first load.
  TfrmMain& Open(const std::vector<std::string>& args = {});
  // Opens the window on Google Chrome with a store of these links.
  TfrmMain& OpenChrome(const std::vector<std::pair<std::string, std::string>>& links);
  // Makes the window with its open-file dialog answering `picked`.
  TfrmMain& Make();
  // Closes it as the user would; true when it closed.
  bool Close();
  // A Chromium store with these links in the bookmark bar, for Google Chrome.
  void WriteChromeStore(const std::vector<std::pair<std::string, std::string>>& links);
  // A Chromium store with this bookmark bar, written to `path` ("" the default profile's).
  void WriteChromeBar(const testsupport::FixtureNode& bar, const std::string& path = "");
  std::string DataFile(const std::string& name) const;
  void WriteSettings(const std::string& text);
  std::string ReadSettings() const;

  testsupport::TempDir dir;
  std::string home, config, program;
  std::unique_ptr<TfrmMain> window;
  std::vector<std::pair<std::string, std::string>> savedEnv;
  std::string picked;
  std::vector<std::string> dialogs;  // folder and filter of each open-file dialog
};

// One column's cells of every row in the order the rows were added, joined by blanks.
std::string ColumnTexts(TfrmMain& w, int column);

// Waits, handling events, until `done` holds; false when it never did.
bool WaitFor(const std::function<bool()>& done);
// Handles events until everything posted before the call has run.
void RunPostedEvents();
// Starts a program with these variables set, its output thrown away (its error
// output kept in errorFile when one is named), in workingFolder when one is
// named; -1 when it could not be started.
pid_t StartProgram(const std::string& program,
                   const std::vector<std::pair<std::string, std::string>>& set,
                   const std::string& errorFile = "/dev/null",
                   const std::string& workingFolder = "");
