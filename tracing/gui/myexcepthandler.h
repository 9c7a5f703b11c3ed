#pragma once

#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "tracing/myexcept.h"

// The hidden window by which outside tools find the trace thread under X11:
// never shown, its title "com.korvel.mytrace." and the thread's id.
class TdlgMyTraceXX : public QWidget {
 public:
  explicit TdlgMyTraceXX(QWidget* owner);
};

// The handler component on each program's main form: forwards the handler's
// event, starts the trace thread when the form has loaded and stops it with
// the form, keeps the heartbeat of the frozen-program watch, and passes the
// auto-continue choice to the crash dialog. The main program keeps the
// defaults; the helper sets a frozen limit of 120 s and auto-continue.
class TMyExceptHandler : public QObject {
 public:
  explicit TMyExceptHandler(QWidget* owner);
  ~TMyExceptHandler() override;

  bool myTraceLog() const { return FTraceLog; }
  void setMyTraceLog(bool on);
  int32_t KillFrozenExeSeconds() const { return FKillFrozenExeSeconds; }
  void setKillFrozenExeSeconds(int32_t seconds);
  bool AutoContinue = false;
  TMyExceptionEvent OnException;

  // The form has loaded: start the trace thread (and its window).
  void Loaded();
  TdlgMyTraceXX* TraceWindow() const { return FTraceWindow; }

 private:
  QWidget* FOwner;
  QTimer FHeartbeat;
  bool FTraceLog = true;
  int32_t FKillFrozenExeSeconds = 0;
  TdlgMyTraceXX* FTraceWindow = nullptr;
};
