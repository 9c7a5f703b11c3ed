#pragma once

// Shared set-up of the run tests: a fresh data and program folder, a main
// window stand-in with rows in memory (no widget), and helper scripts.

#include <gtest/gtest.h>

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "bookmarks/appstate.h"
#include "bookmarks/bookmarklist.h"
#include "bookmarks/bookmarkview.h"
#include "checking/check.h"
#include "checking/check2.h"
#include "testsupport.h"

// Receives the check messages, records what the run asks of the window.
class FakeCheckWindow : public QObject, public TCheckWindow {
 public:
  QObject* CheckMessageTarget() override { return this; }
  TBookmarkView& CheckRows() override { return rows; }
  void AllowListSort() override { sortable = true; }
  void UpdateControls() override { controls.push_back(AppState.Checking); }
  void ShowStatusMessage(const std::string& text) override { statusTexts.push_back(text); }
  void PressSortButton() override { ++sortPresses; }
  void PostCloseMessage() override { ++closes; }
  bool IsOffline() override { return offline; }
  void SetBusyCursor(bool busy) override { cursor.push_back(busy); }
  int32_t ShowCheckSummary(const std::string& markup) override {
    summaries.push_back(markup);
    return summaryAnswer;
  }

  TBookmarkRowList rows;
  bool sortable = true;  // the owner switches it off before a run
  TMyCheck* check = nullptr;
  std::vector<int32_t> posted;  // row indices of the check messages, in delivery order
  std::vector<bool> controls;
  std::vector<std::string> statusTexts;
  std::vector<bool> cursor;
  std::vector<std::string> summaries;
  int sortPresses = 0;
  int closes = 0;
  bool offline = false;
  int32_t summaryAnswer = 1;

 protected:
  void customEvent(QEvent* e) override;
};

class CheckRunTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One row per address, all marked; Total as the caller sets it.
  void AddRows(const std::vector<std::string>& urls);
  // Delivers the posted check messages.
  void Deliver();
  // Pumps events until the run ended (a guard against a hung run, not a timing).
  bool WaitForRunEnd(int maxMs = 60000);
  const TBookmarkRowCells& Cells(int32_t row) const;
  int32_t Image(int32_t row) const { return Cells(row).colImage; }
  std::string Status(int32_t row) const { return Cells(row).colStatusText; }
  std::string Error(int32_t row) const { return Cells(row).colStatus; }
  // A program folder with a "qvedge" shell script of this body ($1 is /cmd="path").
  void FakeHelper(const std::string& scriptBody);
  // The real helper program, copied into the program folder: the test's end
  // waits for its own copies to end, since a helper still ending after its
  // answer may write its cache folder again. A busy machine holds the browser
  // engine back past the waits the program gives it: the helper's wait for
  // its page and the check's wait for the helper become guards (kRealHelperWaitMs
  // for the check's), and what the engine makes of the page decides.
  void UseRealHelper();
  // The real helper behind a script that adds each run's exit code to
  // `endings`, one line a run: how the helper ended, whatever the check made of it.
  void UseRealHelperRecordingItsEnds(const std::string& endings);

  testsupport::TempDir dir;
  std::unique_ptr<FakeCheckWindow> window;
  std::unique_ptr<TMyCheck> check;
  std::vector<std::string> messages;
  std::vector<TBookmark*> bookmarks;

 private:
  void UseRealHelperWaits();
  std::string realHelper_;
  std::unique_ptr<testsupport::ScopedEnv> navigationWait_;
  std::unique_ptr<testsupport::ScopedEnv> htmlWait_;
};

// The check's wait for a real helper; a run's guard is longer.
inline constexpr int32_t kRealHelperWaitMs = 200000;

// Bash that sets $ini from the helper's one argument.
extern const char* const kHelperPrologue;
