#pragma once

#include <QMainWindow>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAuthenticator;
class QEventLoop;
class QToolButton;
class QWebEngineDownloadRequest;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineView;
class TZKEdit;
class TZKToolBar;
class TZKPanel;

// The browser profile of this run: its storage and cache live in the task's
// cache folder (none: nothing is written to disk). False with a message when
// that folder cannot be made.
bool InitWebView2Loader(std::string& error);
QWebEngineProfile* QVEdgeProfile();
void QVEdge_FreeLoader();

// A page that never opens windows or script dialogs of its own.
class TQVEdgePage : public QWebEnginePage {
 public:
  explicit TQVEdgePage(QWebEngineProfile* profile, QObject* parent = nullptr);

 protected:
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                        QString* result) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int lineNumber, const QString& sourceID) override;
};

// The helper's window. In background mode it is never shown: the page runs
// without a view. In developer mode it shows the page with an address field.
class TfrmQVEdgeMain : public QMainWindow {
 public:
  TfrmQVEdgeMain();
  ~TfrmQVEdgeMain() override;

  // Developer mode shows the window; background mode starts the check at once.
  void Start();

  // Results of the last check (for the developer's message and for tests).
  int32_t LastStatus() const { return FResultStatus; }
  const std::string& LastUrlAfterCheck() const { return FResultUrl; }

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FormCreate();
  void FormShow();
  bool FormCloseQuery();
  void FormClose();
  void Timer1Timer();
  void Edge1AfterCreated();
  void WMMyBrowserInitialized();
  void RunCheck();
  std::string WaitForHtml();
  bool WaitUntil(const std::function<bool()>& done, int32_t ms);
  void EndWait();
  void CheckProcessMemory();
  void WriteCheckResult(int32_t status, const std::string& urlAfterCheck, const std::string& html);
  void Edge1LoadingChanged(const QWebEngineLoadingInfo& info);
  void Edge1NavigationStarting();
  void Edge1NavigationCompleted(int32_t statusCode);
  void Edge1RetrieveHTMLCompleted(const QString& html);
  void Edge1NewWindowRequested(QWebEngineNewWindowRequest& request);
  void Edge1DownloadStarting(QWebEngineDownloadRequest* download);
  void Edge1AuthenticationRequired(QAuthenticator* authenticator);
  void Edge1RenderProcessTerminated();
  void pbOpenUrlClick();

  TZKToolBar* ZKToolBar1 = nullptr;
  TZKEdit* dfUrl = nullptr;
  QToolButton* pbOpenUrl = nullptr;
  TZKPanel* ZKPanel1 = nullptr;
  QWebEngineView* WVWindowParent1 = nullptr;
  // Deleted before the profile it was made with.
  std::unique_ptr<TQVEdgePage> Edge1;
  QTimer Timer1;
  // Samples the memory of the helper's process tree while a check runs.
  QTimer TimerMemory;
  // The wait under way, ended at once by the event it waits for.
  QEventLoop* FWaitLoop = nullptr;

  bool FClosing = false;
  int32_t FStatusCode = 0;
  std::string FHtml;
  bool FHtmlReady = false;
  bool FNavigating = false;
  bool FBackground = false;
  bool FShown = false;
  // The page's renderer ended (the process tree grew past
  // QVEdgeMemoryLimitKB, or the page ran out of its script heap): the load
  // is over without a page, and without a verdict on the address.
  bool FRendererGone = false;
  // Guards the page's answer from a request that was given up.
  int32_t FHtmlRequest = 0;

  int32_t FResultStatus = 0;
  std::string FResultUrl;
  // The process's exit code once the window closed in the background.
  int FExitCode = 0;
};
