// "Exclude from checks" in the main window over lists of 4 000, 8 000 and
// 16 000 bookmarks, offscreen under a HOME of its own: the list sorted by its
// Status column, every row selected, the question answered Yes. Prints the
// wall time of the command for each size, from the click to its return (the
// exclusion file written, every row showing "excluded", the list sorted again).
// Goal: linear in the number of rows.
//
//   bench_exclude [largest size, default 16000]

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/mainform.h"
#include "app/settings.h"
#include "bookmarkfixtures.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarklist.h"
#include "components/zktree.h"

namespace {

using testsupport::FixtureNode;

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

double RunOnce(const std::string& root, int rows) {
  const std::string home = root + "/" + std::to_string(rows);
  const std::string config = home + "/.config";
  std::vector<FixtureNode> links;
  for (int i = 0; i < rows; ++i)
    links.push_back(FixtureNode::Link("Page " + std::to_string(i),
                                      "http://127.0.0.1:1/page/" + std::to_string(i)));
  WriteFile(config + "/google-chrome/Default/Bookmarks",
            testsupport::ChromiumStoreText(FixtureNode::Folder("Bookmarks bar", links),
                                           FixtureNode::Folder("Other bookmarks", {}),
                                           FixtureNode::Folder("Mobile bookmarks", {})));
  WriteFile(config + "/korvel/ZK-Morvane/morvane.ini", "[General]\r\nFileType=Google Chrome\r\n");
  const std::string program = home + "/prog";
  WriteFile(program + "/morvane", "");
  Settings_SetProgramPath(program + "/morvane");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  AppState = RAAA();

  double ms = -1;
  {
    TfrmMain window(program);
    window.show();
    window.activateWindow();
    while (!window.FirstLoadDone()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    TZKTree& list = *window.vtBookmarks;
    if (list.GetCount() != rows) {
      std::fprintf(stderr, "loaded %d rows of %d\n", list.GetCount(), rows);
      return -1;
    }
    // One row in five failed; the list is sorted by its Status column.
    for (int i = 0; i < rows; ++i) {
      TZKTreeItem* e = list.GetItem(i);
      auto* b = static_cast<TBookmark*>(e->Data);
      b->Error = i % 5 ? "" : "404";
      b->Status = i % 5 ? "OK" : "file not found";
      e->SetText(window.colStatus, b->Error);
      e->SetText(window.colStatusText, b->Status);
    }
    list.HeaderClick(window.colStatusText);
    list.HeaderClick(window.colStatusText);
    list.VT()->selectAll();
    QTimer answer;
    answer.setInterval(1);
    QObject::connect(&answer, &QTimer::timeout, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        box->button(QMessageBox::Yes)->click();
    });
    answer.start();
    const auto t = std::chrono::steady_clock::now();
    window.mnuAddToExclusionListClick();
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    answer.stop();
    int excluded = 0;
    for (int i = 0; i < rows; ++i)
      excluded += list.GetItem(i)->GetText(window.colStatusText) == "excluded";
    std::printf("%6d rows: %8.1f ms, %d rows show \"excluded\"\n", rows, ms, excluded);
    std::fflush(stdout);
    window.hide();
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const int largest = argc > 1 ? std::atoi(argv[1]) : 16000;
  const std::string root =
      std::filesystem::temp_directory_path() / ("bench_exclude." + std::to_string(getpid()));
  std::filesystem::create_directories(root);
  std::filesystem::permissions(root, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  std::printf("Exclude from checks, every row selected, list sorted by Status:\n");
  for (int rows = largest / 4; rows <= largest; rows *= 2) RunOnce(root, rows);
  std::filesystem::remove_all(root);
  return 0;
}
