// One check run over the addresses of a manifest written by the harness's
// link generator, through the scheduler and its real check threads, with Qt
// Core only and the rows in memory. Prints wall time, CPU time, peak memory
// and the result counts.
//
//   bench_check <manifest.tsv> [program folder holding qvedge]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench/benchdir.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarklist.h"
#include "bookmarks/bookmarkview.h"
#include "checking/check.h"
#include "checking/helperrun.h"

namespace {

class BenchWindow : public QObject, public TCheckWindow {
 public:
  QObject* CheckMessageTarget() override { return this; }
  TBookmarkView& CheckRows() override { return rows; }
  void AllowListSort() override {}
  // The run's end: no polling timer of the benchmark's own adds wake-ups.
  void UpdateControls() override {
    if (!AppState.Checking && loop) loop->quit();
  }
  void ShowStatusMessage(const std::string&) override {}
  void PressSortButton() override {}
  void PostCloseMessage() override {}
  void SetBusyCursor(bool) override {}
  int32_t ShowCheckSummary(const std::string&) override { return 1; }

  TBookmarkRowList rows;
  TMyCheck* check = nullptr;
  QEventLoop* loop = nullptr;

 protected:
  void customEvent(QEvent* e) override {
    if (check) check->HandleCheckEvent(e);
  }
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_check <manifest.tsv> [program folder]\n");
    return 2;
  }
  QCoreApplication app(argc, argv);
  // A folder of this run's own: two runs at once must not clean up each other's files.
  const benchdir::BenchDir folder("bench_check");
  if (folder.path().empty()) {
    std::perror("bench_check: no work folder");
    return 1;
  }
  const std::filesystem::path work = folder.path();
  std::filesystem::create_directories(work / "data/temp");
  std::filesystem::create_directories(work / "data/edgedata");
  AppState = RAAA();
  AppState.ProgramFolder = argc > 2 ? argv[2] : (work / "program").string();
  AppState.DataFolder = (work / "data").string();
  AppState.TempFolder = (work / "data/temp").string();
  AppState.EdgeDataFolder = (work / "data/edgedata").string();
  AppState.Exclusions = std::make_unique<TExclusionList>();
  CreateBookmarkList();

  BenchWindow window;
  TMyCheck check(&window);
  window.check = &check;
  check.MyInit();
  MyCheck = &check;

  std::ifstream manifest(argv[1]);
  std::string line;
  int32_t rows = 0;
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::string id, url;
    std::getline(fields, id, '\t');
    std::getline(fields, url, '\t');
    if (url.rfind("http", 0) != 0) continue;  // the header line
    TBookmark* b = NewBookmark();
    b->Url = url;
    b->ToCheck = true;
    TBookmarkRowCells cells;
    cells.colUrl = url;
    window.rows.AddRow(b, cells);
    ++rows;
  }
  AppState.Total = rows;

  QElapsedTimer clock;
  clock.start();
  QEventLoop loop;
  window.loop = &loop;
  if (check.CheckBookmarks() && AppState.Checking) loop.exec();
  const double wall = clock.elapsed() / 1000.0;

  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  rusage mainThread{};
  getrusage(RUSAGE_THREAD, &mainThread);
  std::map<std::string, int> counts;
  for (const auto& b : *Bookmarks) ++counts[b->Error.str() + " " + b->Status.str()];
  std::printf("links %d, checks %d (retries %d)\n", rows, AppState.Done, AppState.Done - rows);
  std::printf("wall %.2f s, cpu %.2f s (user %.2f, sys %.2f), peak rss %.1f MB\n", wall,
              Seconds(self.ru_utime) + Seconds(self.ru_stime), Seconds(self.ru_utime),
              Seconds(self.ru_stime), self.ru_maxrss / 1024.0);
  std::printf(
      "main thread: cpu %.2f s, %ld waits, %ld preempted; process: %ld waits, %ld preempted\n",
      Seconds(mainThread.ru_utime) + Seconds(mainThread.ru_stime), mainThread.ru_nvcsw,
      mainThread.ru_nivcsw, self.ru_nvcsw, self.ru_nivcsw);
  for (const auto& [result, n] : counts) std::printf("%6d  %s\n", n, result.c_str());
  check.MyFree();
  MyCheck = nullptr;
  FreeBookmarks();
  // The run's end hands the helpers' folders to a thread of their own; the
  // work folder goes after it.
  FinishHelperCacheCleaning();
  return 0;
}
