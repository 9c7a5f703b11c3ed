// The whole program over the same links: the real main window, started as
// `morvane File=<store> /check /exit` is, checks the store and shows its summary,
// which is answered with Exit. Prints the CPU time from the first check
// message (the check's start) to the summary, beside the process's own total,
// and the peak memory at the check's start and at the summary.
//
//   bench_window <bookmarks.html> [program folder holding qvedge]

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "app/mainform.h"
#include "bench/check/windowstart.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarklist.h"
#include "checking/check.h"
#include "foundation/mytool.h"
#include "tracing/mytrace.h"

namespace {

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double Cpu(const rusage& u) { return Seconds(u.ru_utime) + Seconds(u.ru_stime); }

// Notes the check's start and answers the summary with Exit.
class Driver : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == TCheckBookmarkEvent::EventType() && !started) {
      started = true;
      getrusage(RUSAGE_SELF, &atStart);
      clock.start();
    } else if (event->type() == QEvent::Show && !ended) {
      if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isModal() && started) {
        ended = true;
        getrusage(RUSAGE_SELF, &atEnd);
        wall = clock.elapsed() / 1000.0;
        if (Bookmarks) {
          for (const auto& b : *Bookmarks) ++counts[b->Error.str() + " " + b->Status.str()];
        }
        QTimer::singleShot(0, dialog, [dialog] { Answer(dialog); });
      }
    }
    return QObject::eventFilter(watched, event);
  }

  static void Answer(QDialog* dialog) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
      if (button->text().remove('&') == "Exit") {
        button->click();
        return;
      }
    }
    std::fprintf(stderr, "the summary has no Exit button\n");
    dialog->reject();
  }

  bool started = false;
  bool ended = false;
  rusage atStart{};
  rusage atEnd{};
  QElapsedTimer clock;
  double wall = 0;
  std::map<std::string, int> counts;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_window <bookmarks.html> [program folder]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TWindowBenchStart start(argv[0], argv[1]);
  Driver driver;
  // The window sets the program folder (where the helper is) as it starts.
  const int exitCode = start.Run(driver, argc > 2 ? argv[2] : "", [] {});
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  if (!driver.ended) {
    std::fprintf(stderr, "the check did not end with its summary\n");
    return 1;
  }
  std::printf("check: wall %.2f s, cpu %.2f s (user %.2f, sys %.2f)\n", driver.wall,
              Cpu(driver.atEnd) - Cpu(driver.atStart),
              Seconds(driver.atEnd.ru_utime) - Seconds(driver.atStart.ru_utime),
              Seconds(driver.atEnd.ru_stime) - Seconds(driver.atStart.ru_stime));
  std::printf("process: cpu %.2f s, peak rss %.1f MB\n", Cpu(self), self.ru_maxrss / 1024.0);
  // Whether the load or the check itself set the high-water mark.
  std::printf("peak rss: %.1f MB at the check's start, %.1f MB at its summary\n",
              driver.atStart.ru_maxrss / 1024.0, driver.atEnd.ru_maxrss / 1024.0);
  for (const auto& [result, n] : driver.counts) std::printf("%6d  %s\n", n, result.c_str());
  MyTool_Stop();
  MyTrace_Stop();
  return exitCode;
}
