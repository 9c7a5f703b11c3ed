/*
 * Builds the fixture for check-run tests. SetUp resets AppState, creates its folders inside a
 * temporary directory, installs UI hooks that collect info messages, and wires a FakeCheckWindow
 * and a TMyCheck to each other. AddRows puts bookmarks into the window's rows; Deliver and
 * WaitForRunEnd pump Qt events so posted check events arrive. FakeHelper writes a bash script
 * where the qvedge helper is expected, and the UseRealHelper methods copy the built helper there
 * instead. TearDown aborts a running check, waits for real helpers to end, drains posted events,
 * and only then frees the check, the window and the bookmarks.
 */
#include "checktest.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "bookmarks/bookmarkview.h"
#include "checking/helperrun.h"
#include "checking/laststatus.h"
#include "foundation/myuihooks.h"
#include "platform/myprocess.h"

// The script's first argument arrives as /cmd="…"; these two expansions strip that prefix and the
// closing quote and leave the rest in ini.
const char* const kHelperPrologue =
    "#!/bin/bash\n"
    "ini=\"${1#/cmd=\\\"}\"\n"
    "ini=\"${ini%\\\"}\"\n";

void FakeCheckWindow::customEvent(QEvent* e) {
  if (e->type() == TCheckBookmarkEvent::EventType()) {
    // Each check event's bookmark index is recorded before the event is passed to the check, so
    // tests can see the order of delivery.
    posted.push_back(static_cast<TCheckBookmarkEvent*>(e)->Index);
  }
  if (check) check->HandleCheckEvent(e);
}

void CheckRunTest::SetUp() {
  AppState = RAAA();
  AppState.ProgramFolder = dir.File("program");
  AppState.DataFolder = dir.File("data");
  AppState.TempFolder = dir.File("data/temp");
  AppState.EdgeDataFolder = dir.File("data/edgedata");
  for (const auto* f : {&AppState.ProgramFolder, &AppState.TempFolder, &AppState.EdgeDataFolder}) {
    // The data folder comes into being as the parent of the temp and edgedata folders.
    std::filesystem::create_directories(*f);
  }
  AppState.Exclusions = std::make_unique<TExclusionList>();
  TMyUiHooks hooks;
  hooks.info = [this](const std::string& text, bool) { messages.push_back(text); };
  MyUiHooks_Install(hooks);
  TBookmarkUiHooks ui;
  ui.currentSource = [] { return std::string("HTML file"); };
  BookmarkUi_Install(ui);
  CreateBookmarkList();
  window = std::make_unique<FakeCheckWindow>();
  check = std::make_unique<TMyCheck>(window.get());
  window->check = check.get();
  check->MyInit();
  MyCheck = check.get();
  HelperWaitMs = 60000;
  // Each case is a run of its own: what an earlier case told is told again.
  ResetHelperMessages();
}

void CheckRunTest::TearDown() {
  if (AppState.Checking) {
    check->CheckAbort();
  }
  // The error_code overload keeps canonical from throwing when no real helper was copied or the
  // path is missing.
  std::error_code noCopy;
  const std::string exe = std::filesystem::canonical(realHelper_, noCopy).string();
  if (!realHelper_.empty() && !noCopy) {
    // Helpers end by themselves soon after answering; the limit is a guard.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!MyPlatform_FindProcessesByExe(exe).empty() && std::chrono::steady_clock::now() < until)
      QThread::msleep(20);
    KillHelperProcesses();
  }
  // Threads still reporting must find no run, then end.
  QCoreApplication::sendPostedEvents();
  check->MyFree();
  MyCheck = nullptr;
  window->check = nullptr;
  check.reset();
  // Objects scheduled for deferred deletion are destroyed before the window they may refer to.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  window.reset();
  FreeBookmarks();
  BookmarkUi_Clear();
  MyUiHooks_Clear();
  SetAbort(false);
  AppState = RAAA();
  HelperWaitMs = 60000;
}

void CheckRunTest::AddRows(const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    TBookmark* b = NewBookmark();
    b->Url = url;
    b->ToCheck = true;
    TBookmarkRowCells cells;
    cells.colUrl = url;
    window->rows.AddRow(b, cells);
    bookmarks.push_back(b);
  }
  AppState.Total += static_cast<int32_t>(urls.size());
}

void CheckRunTest::Deliver() {
  QCoreApplication::sendPostedEvents(window.get(), TCheckBookmarkEvent::EventType());
}

// Returns true if the run ended within maxMs. Otherwise it returns false once the time is up and
// leaves the run going.
bool CheckRunTest::WaitForRunEnd(int maxMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  while (AppState.Checking && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return !AppState.Checking;
}

const TBookmarkRowCells& CheckRunTest::Cells(int32_t row) const {
  return window->rows.Rows.at(static_cast<size_t>(row)).Cells;
}

void CheckRunTest::UseRealHelperWaits() {
  // Navigation gets the check's wait less 50 seconds, which leaves room for the 40-second HTML
  // wait below.
  navigationWait_ = std::make_unique<testsupport::ScopedEnv>(
      "QVEDGE_NAVIGATION_MS", std::to_string(kRealHelperWaitMs - 50000).c_str());
  // And the page's HTML after it, within the check's wait.
  htmlWait_ = std::make_unique<testsupport::ScopedEnv>("QVEDGE_HTML_MS", "40000");
  HelperWaitMs = kRealHelperWaitMs;
}

void CheckRunTest::UseRealHelper() {
#ifdef QVEDGE_EXE
  realHelper_ = AppState.ProgramFolder + "/qvedge";
  std::filesystem::copy_file(QVEDGE_EXE, realHelper_);
  UseRealHelperWaits();
#else
  FAIL() << "the helper program is not built";
#endif
}

void CheckRunTest::UseRealHelperRecordingItsEnds(const std::string& endings) {
#ifdef QVEDGE_EXE
  // A folder of its own, so the helper keeps its name.
  const std::string folder = AppState.ProgramFolder + "/engine";
  std::filesystem::create_directories(folder);
  realHelper_ = folder + "/qvedge";
  std::filesystem::copy_file(QVEDGE_EXE, realHelper_);
  UseRealHelperWaits();
  // The wrapper runs the real helper with the same argument, appends the helper's exit code to the
  // endings file, and exits with that code.
  FakeHelper("'" + realHelper_ + "' \"$1\"\ncode=$?\necho $code >> '" + endings +
             "'\nexit $code\n");
#else
  FAIL() << "the helper program is not built";
#endif
}

void CheckRunTest::FakeHelper(const std::string& scriptBody) {
  const std::string path = AppState.ProgramFolder + "/qvedge";
  std::ofstream(path) << kHelperPrologue << scriptBody;
  // Setting owner_all replaces the file's permissions and makes the script executable for its
  // owner.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}
