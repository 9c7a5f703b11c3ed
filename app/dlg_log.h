#pragma once

// One GET or headers-only request run by hand on a worker thread: every log
// line of the HTTP client on one tab, the body on the other. The dialog stays
// responsive, can abort the request and refuses to close while it runs.

#include <QDialog>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/gui/mywindows.h"

class QLineEdit;
class QPushButton;
class TMyWinInet;
class TPlusMemo;
class TZKPageControl;
class TZKPanel;
class TZKTabSheet;
class TdlgLog;

// The request's thread. It reaches its dialog only through calls queued to the
// GUI thread (each log line, then the result) and through the dialog's atomic
// abort flag; it never waits for the GUI thread, so the dialog may wait for it.
class TLogThread : public QThread {
 public:
  static constexpr uint32_t kStackSize = 4 * 1024 * 1024;
  static constexpr int32_t kRequestGet = 0;
  static constexpr int32_t kRequestHeaders = 3;

  explicit TLogThread(TdlgLog* dialog);

  bool UsePreconfigProxy = true;
  bool UseWinInetCookies = false;
  int32_t TimeoutSec = 60;
  int32_t RequestKind = kRequestGet;
  std::string Url;
  std::string UserAgent;
  std::string ProxyHost;
  std::string ProxyPort;
  std::string ProxyUser;
  std::string ProxyPassword;
  // Results, read by the dialog once the thread has reported.
  std::string Headers;
  std::string Body;
  std::string LogText;
  int32_t StatusCode = 0;
  int32_t ResultState = 0;

 protected:
  void run() override;

 private:
  void Execute();
  void RunRequest();
  void LogLine(TMyWinInet* sender, int32_t level, const std::string& text);
  void AppendLogLine();
  void AbortQuery(TMyWinInet* sender, bool& abort);
  void ReportResult();

  TdlgLog* FDialog;  // outlives the thread: the dialog waits for it when destroyed
};

class TdlgLog : public TMyForm<QDialog> {
 public:
  explicit TdlgLog(QWidget* owner);
  ~TdlgLog() override;

  void pbGETClick() { StartRequest("GET"); }
  void pbHeaderClick() { StartRequest("HEAD"); }
  void pbAbortClick() { AbortRequested = true; }
  void StartRequest(const std::string& method);
  void ShowResult(TLogThread* thread);
  // False while a request runs.
  bool FormCloseQuery() const { return !Busy; }
  // Esc and the close box land here; both are refused while busy.
  void reject() override;

  // The source tab shows at most this much of a body: the text control lays out
  // a long text on the GUI thread, about a second a megabyte, and a server may
  // send up to the client's cap of 64 MiB.
  static constexpr size_t kSourceShownMax = 1024 * 1024;
  // The body as the source tab shows it: line breaks made CR LF, cut after
  // kSourceShownMax bytes (at a character boundary) with a last line telling
  // how many bytes were left out.
  static std::string SourceText(const std::string& body);

  // The address the dialog opens with; anything but http or https is ignored.
  std::string StartUrl;
  std::string LogCaption = "Logfile";
  std::string SourceCaption = "HTML Sourcecode";
  // The class the request's thread runs in: idle, since QThread's lowest
  // priority does nothing on Linux. Tests on a busy machine run it at normal,
  // where the idle class waits for the processors to be free.
  QThread::Priority RequestPriority = QThread::IdlePriority;
  // Written by the GUI thread, read by the request's thread.
  std::atomic<bool> AbortRequested{false};
  bool Busy = false;

  TZKPanel* Panel1 = nullptr;
  QLineEdit* dfUrl = nullptr;
  QPushButton* pbGET = nullptr;
  QPushButton* pbHeader = nullptr;
  QPushButton* pbAbort = nullptr;
  TZKPageControl* ZKPageControl1 = nullptr;
  TZKTabSheet* tsLog = nullptr;
  TZKTabSheet* tsHtmlSource = nullptr;
  TPlusMemo* MemoLog = nullptr;
  TPlusMemo* MemoSource = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  friend class TLogThread;
  void FormShow();
  void AppendLogLine(const std::string& line);
  void SetCounts();
  static std::string CountCaption(const std::string& caption, const TPlusMemo* memo);

  QPointer<TLogThread> FThread;  // the running or last request's thread until it frees itself
};

// The dialog while the main window shows it, else nullptr.
extern TdlgLog* dlgLog;
