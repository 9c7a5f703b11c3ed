// How long the window stops answering over a check run whose failed addresses
// are retried through the helper program: the real main window, started as
// `morvane File=<store> /check /exit` is, checks the store while a 5 ms timer
// on the GUI thread notes the longest gap between its ticks (what a key
// pressed then waits, less the 5 ms). The run's end, with every helper's
// cache folder to remove, is inside the measure: the summary is answered
// with Exit only 1 s after it shows.
//
//   bench_endrun <bookmarks.html> <program folder holding qvedge>
//
// bench/check/run_endrun.sh makes the store (50 addresses that answer 404, so
// 50 helper runs) and serves it on the loopback.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/mainform.h"
#include "bench/check/windowstart.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarklist.h"
#include "checking/check.h"
#include "foundation/mytool.h"
#include "tracing/mytrace.h"

namespace {

class Driver : public QObject {
 public:
  Driver() {
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [this] { Tick(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == TCheckBookmarkEvent::EventType() && !started) {
      started = true;
      clock.start();
      last = 0;
      beat.start();
    } else if (event->type() == QEvent::Show && started && !ended) {
      if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isModal()) {
        ended = true;
        summaryAt = clock.elapsed();
        QTimer::singleShot(1000, dialog, [this, dialog] {
          beat.stop();
          Answer(dialog);
        });
      }
    }
    return QObject::eventFilter(watched, event);
  }

  void Tick() {
    const qint64 now = clock.elapsed();
    const qint64 gap = now - last;
    gaps.emplace_back(now, gap);
    if (gap > longest) {
      longest = gap;
      longestEndedAt = now;
    }
    last = now;
  }

  static void Answer(QDialog* dialog) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
      if (button->text().remove('&') == "Exit") {
        button->click();
        return;
      }
    }
    dialog->reject();
  }

  QTimer beat;
  QElapsedTimer clock;
  bool started = false;
  bool ended = false;
  qint64 last = 0;
  qint64 longest = 0;
  qint64 longestEndedAt = 0;
  qint64 summaryAt = 0;
  std::vector<std::pair<qint64, qint64>> gaps;  // when each tick came, and its gap
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_endrun <bookmarks.html> <program folder>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TWindowBenchStart start(argv[0], argv[1]);
  Driver driver;
  int helperFolders = 0;
  const int exitCode = start.Run(driver, argv[2], [&helperFolders] {
    if (Bookmarks) {
      for (const auto& b : *Bookmarks) helperFolders += b->Retried ? 1 : 0;
    }
  });
  if (!driver.ended) {
    std::fprintf(stderr, "the check did not end with its summary\n");
    return 1;
  }
  std::printf("helper runs: %d; run %.2f s\n", helperFolders, driver.summaryAt / 1000.0);
  std::printf("longest GUI stall: %lld ms, ending %+lld ms from the summary\n",
              static_cast<long long>(driver.longest - 5),
              static_cast<long long>(driver.longestEndedAt - driver.summaryAt));
  // The run's end: its last 2 s up to the summary's first second.
  qint64 atEnd = 0;
  int over100 = 0;
  for (const auto& [at, gap] : driver.gaps) {
    if (at >= driver.summaryAt - 2000) atEnd = std::max(atEnd, gap);
    over100 += gap - 5 > 100 ? 1 : 0;
  }
  std::printf("longest GUI stall at the run's end: %lld ms; stalls over 100 ms: %d\n",
              static_cast<long long>(atEnd - 5), over100);
  MyTool_Stop();
  MyTrace_Stop();
  return exitCode;
}
