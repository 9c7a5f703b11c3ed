#include "tracing/gui/myexceptgui.h"

#include <QMetaObject>
#include <QScreen>
#include <QThread>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/mythread.h"
#include "tracing/gui/dlg_myexcept.h"
#include "tracing/mycrashsignal.h"
#include "tracing/myexcept.h"
#include "tracing/mysysinfo.h"
#include "tracing/mytracethread.h"
#include "tracing/mytraceutils.h"

namespace {

bool RunOnMainThread(const std::function<void()>& fn, int32_t timeoutMs) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return false;
  if (QThread::currentThread() == app->thread()) {
    fn();
    return true;
  }
  if (timeoutMs < 0)
    return QMetaObject::invokeMethod(
        app, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  // The copy of fn lives in the call; past the time limit the caller ends the
  // process, so the call never runs on a stack that is gone.
  QMetaObject::invokeMethod(
      app,
      [fn, done] {
        fn();
        done->set_value();
      },
      Qt::QueuedConnection);
  return finished.wait_for(std::chrono::milliseconds(timeoutMs)) == std::future_status::ready;
}

void CacheDisplayMode() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  SysInfoSetDisplayMode(screen->size().width(), screen->size().height(), screen->depth());
}

}  // namespace

TMyApplication::TMyApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TMyApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // Exceptions never cross the event loop; a worker thread's loop reports
    // with its thread object.
    QThread* current = QThread::currentThread();
    const void* sender = current == thread() ? nullptr : current;
    MyExcept_Instance()->ApplicationException(sender, std::current_exception());
    return false;
  }
}

void MyExceptGui_Install() {
  // The application object exists, so a reporter can show its dialog.
  MyCrash_EnableReports();
  SetExceptMainThreadRunner(&RunOnMainThread);
  SetExceptDialogFn(&ShowCrashDialog);
  CacheDisplayMode();
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return;
  QObject::connect(app, &QGuiApplication::primaryScreenChanged, app, [](QScreen* screen) {
    CacheDisplayMode();
    if (screen != nullptr)
      QObject::connect(screen, &QScreen::geometryChanged, screen, [] { CacheDisplayMode(); });
  });
  if (QScreen* screen = QGuiApplication::primaryScreen())
    QObject::connect(screen, &QScreen::geometryChanged, screen, [] { CacheDisplayMode(); });
}

bool MyCrashReporter_Run(int argc, char** argv, int& exitCode) {
  std::string dump;
  if (!MyCrash_IsReporterCall(argc, argv, dump)) return false;
  MyCrash_OpenReporterToCloseSignals();
  exitCode = 0;
  // A restart from the dialog starts the program afresh, without this switch.
  TraceSetCommandLine(1, argv);
  TMyApplication app(argc, argv);
  MyExceptGui_Install();
  TMyCrashReporterSettings settings;
  const std::string log = MyCrash_ReportFromDump(dump, &settings);
  if (log.empty()) return true;
  // The crashed program's handler settings hold for its report. A program
  // that runs unattended (the helper, often where no one can see a window)
  // continues by itself: its reporter's Continue and countdown end the
  // reporter, the program itself being gone, and its frozen limit ends the
  // reporter at the latest. The report is in the error log by now.
  CrashAutoContinue.store(settings.autoContinue);
  if (settings.limitSeconds > 0) {
    MyPlatform_StartThread([limit = settings.limitSeconds] {
      std::this_thread::sleep_for(std::chrono::seconds(limit));
      TerminateApplication();
    }).detach();
  }
  ShowExceptDialog(log, settings.autoContinue);
  return true;
}
