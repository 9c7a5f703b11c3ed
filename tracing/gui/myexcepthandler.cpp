#include "tracing/gui/myexcepthandler.h"

#include "tracing/mytracethread.h"

TdlgMyTraceXX::TdlgMyTraceXX(QWidget* owner) : QWidget(owner, Qt::Window | Qt::Tool) {
  // No owner window: an owned window would follow its owner around.
  setParent(nullptr, Qt::Window | Qt::Tool);
  setWindowTitle("com.korvel.mytrace");
  setAttribute(Qt::WA_DontShowOnScreen, true);
  // A native window that is never mapped: X11 tools list it by its title.
  (void)winId();
  hide();
}

TMyExceptHandler::TMyExceptHandler(QWidget* owner) : QObject(owner), FOwner(owner) {
  TraceWindowOn.store(true);
  FHeartbeat.setInterval(1000);
  QObject::connect(&FHeartbeat, &QTimer::timeout, this, [] { TraceHeartbeat(); });
  TMyExcept* except = MyExcept_Instance();
  // The last handler made receives the events.
  except->OnException = [this](const void* sender, const std::string& log, bool& handled) {
    if (OnException) OnException(sender, log, handled);
  };
}

TMyExceptHandler::~TMyExceptHandler() {
  StopTraceThread();
  FrozenLimitSeconds.store(0);
  delete FTraceWindow;
  MyExcept_Instance()->OnException = nullptr;
}

void TMyExceptHandler::setMyTraceLog(bool on) {
  FTraceLog = on;
  TraceWindowOn.store(on);
}

void TMyExceptHandler::setKillFrozenExeSeconds(int32_t seconds) {
  if (seconds == FKillFrozenExeSeconds) return;
  if (seconds < 0) seconds = 0;
  FKillFrozenExeSeconds = seconds;
  if (seconds > 0)
    FHeartbeat.start();
  else
    FHeartbeat.stop();
  TraceHeartbeat();
  FrozenLimitSeconds.store(seconds);
}

void TMyExceptHandler::Loaded() {
  StartTraceThread();
  if (TraceWindowOn.load() && FOwner != nullptr && FTraceWindow == nullptr &&
      TraceThreadId() != 0) {
    FTraceWindow = new TdlgMyTraceXX(FOwner);
    FTraceWindow->setWindowTitle(QString("com.korvel.mytrace.%1").arg(TraceThreadId()));
  }
  CrashAutoContinue.store(AutoContinue);
}
