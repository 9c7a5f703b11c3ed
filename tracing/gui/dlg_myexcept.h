#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdint>
#include <mutex>
#include <string>

// A deadline in milliseconds of the tick counter with its own lock; whole
// seconds left as an extra.
class TMyTraceUtils_Timeout {
 public:
  // n below 1 becomes 120.
  void SetSeconds(int32_t n);
  // -1 once the deadline has passed.
  int64_t SecondsLeft();
  // False while no deadline is set.
  bool IsExpired();

 private:
  std::mutex FLock;
  uint64_t FDeadline = 0;
};

// The crash series: how many dialogs came within half an hour.
struct TCrashSeries {
  int32_t count = 0;
  double lastTime = 0;  // the system's date-time; 0 = none
};
struct TCrashSeriesAnswer {
  TCrashSeries series;
  bool manyCrashes = false;     // 3 or more: the red warning, no countdown
  bool continueAllowed = true;  // fewer than 5
};
// One more crash at `now` after the series so far (30 whole minutes apart
// start a new series).
TCrashSeriesAnswer CrashSeriesStep(const TCrashSeries& series, double now);

// The crash dialog: the report, and the choice to continue, restart or end
// the program, to copy the report or to open the maker's report page.
class TdlgMyExcept : public QDialog {
 public:
  // canContinue: false after a fault the program cannot go on from.
  TdlgMyExcept(const std::string& report, bool canContinue, QWidget* parent = nullptr);
  ~TdlgMyExcept() override;

  // The auto-continue countdown in seconds (60; tests set a short one).
  static int32_t CountdownSeconds;
  bool CountdownOn = false;
  bool ManyCrashes = false;

  QLabel* Image1;
  QLabel* Label1;
  QPushButton* pbSendMail;
  QPushButton* pbCopy;
  QPlainTextEdit* Memo1;
  QLabel* LabelContinueIn;
  QPushButton* pbContinue;
  QPushButton* pbRestart;
  QPushButton* pbTerminate;
  QTimer Timer1;

  void pbContinueClick();
  void pbCopyClick();
  void pbRestartClick();
  void pbSendMailClick();
  void pbTerminateClick();
  void Timer1Timer();

 protected:
  void showEvent(QShowEvent* event) override;
  void reject() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool CopyReport();
  void StopCountdown();
  void SetLabel(const QString& text, const char* colour);

  bool FCanContinue;
  int32_t MemoScrollV = 0;
  int32_t MemoScrollH = 0;
  TMyTraceUtils_Timeout Countdown;
};

// The unit's crash series, for tests.
TCrashSeries& CrashSeriesState();
// The page of the maker's web site where reports are sent.
std::string BugReportUrl();
// Shows the dialog modally (installed as the handler's dialog).
void ShowCrashDialog(const std::string& report, bool canContinue);
