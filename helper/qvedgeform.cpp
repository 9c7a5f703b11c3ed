#include "helper/qvedgeform.h"

#include <unistd.h>

#include <QApplication>
#include <QAuthenticator>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>

#include "components/zkedit.h"
#include "components/zkpanel.h"
#include "components/zktoolbar.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/gui/mywindows.h"
#include "foundation/mychecksum.h"
#include "foundation/myfiles.h"
#include "foundation/mypaths.h"
#include "foundation/mysimpleini.h"
#include "foundation/mytool.h"
#include "helper/qvedgemain.h"
#include "platform/myprocess.h"
#include "tracing/gui/myexcepthandler.h"
#include "tracing/myexcept.h"
#include "tracing/mytrace.h"
#include "web/myurltools.h"
#include "web/mywininet.h"

namespace {

QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// The page as the main program takes it: at most what a direct check reads,
// cut at the start of a UTF-8 character. Only the head is converted, so a
// page of hundreds of MB never becomes a second copy of itself.
std::string CappedPage(const QString& html) {
  constexpr qsizetype kMaxBytes = static_cast<qsizetype>(kMyCheckMaxSizeKB) * 1000;
  qsizetype chars = std::min(html.size(), kMaxBytes);
  // A pair of UTF-16 units is one character.
  if (chars < html.size() && chars > 0 && html.at(chars - 1).isHighSurrogate()) --chars;
  std::string page = html.left(chars).toUtf8().toStdString();
  if (page.size() > static_cast<size_t>(kMaxBytes)) {
    size_t end = static_cast<size_t>(kMaxBytes);
    while (end > 0 && (static_cast<unsigned char>(page[end]) & 0xC0) == 0x80) --end;
    page.resize(end);
  }
  return page;
}

// Posted to the window once the page exists (the browser-created message).
const QEvent::Type WM_MY_BROWSER_INITIALIZED = static_cast<QEvent::Type>(QEvent::User + 1);

std::unique_ptr<QWebEngineProfile>& Profile() {
  static std::unique_ptr<QWebEngineProfile> profile;
  return profile;
}

}  // namespace

bool InitWebView2Loader(std::string& error) {
  MY_TRACE("InitWebView2Loader");
  error.clear();
  if (HandOffCacheDir.empty()) {
    // No folder named: a profile that keeps everything in memory.
    Profile() = std::make_unique<QWebEngineProfile>();
  } else {
    if (!QDir().mkpath(Q(HandOffCacheDir))) {
      error = "Cannot create the browser data folder:\r\n" + HandOffCacheDir;
      return false;
    }
    // A named profile is the one kind that keeps its data where it is told.
    Profile() = std::make_unique<QWebEngineProfile>(QStringLiteral("qvedge"));
    Profile()->setPersistentStoragePath(Q(HandOffCacheDir));
    Profile()->setCachePath(Q(HandOffCacheDir));
  }
  return true;
}

QWebEngineProfile* QVEdgeProfile() { return Profile().get(); }

void QVEdge_FreeLoader() { Profile().reset(); }

// ---- TQVEdgePage ------------------------------------------------------------------

TQVEdgePage::TQVEdgePage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {}

QWebEnginePage* TQVEdgePage::createWindow(WebWindowType) { return nullptr; }

void TQVEdgePage::javaScriptAlert(const QUrl&, const QString&) {}

bool TQVEdgePage::javaScriptConfirm(const QUrl&, const QString&) { return false; }

bool TQVEdgePage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
  return false;
}

// The pages' own console output is not ours to print.
void TQVEdgePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                           const QString&) {}

// ---- TfrmQVEdgeMain ---------------------------------------------------------------

TfrmQVEdgeMain::TfrmQVEdgeMain() {
  MY_TRACE("TfrmQVEdgeMain::TfrmQVEdgeMain");
  resize(598, 425);
  ZKToolBar1 = new TZKToolBar(this);
  ZKToolBar1->setMovable(false);
  ZKToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  addToolBar(Qt::TopToolBarArea, ZKToolBar1);
  dfUrl = new TZKEdit(ZKToolBar1);
  ZKToolBar1->addWidget(dfUrl);
  pbOpenUrl = new QToolButton(ZKToolBar1);
  pbOpenUrl->setText(QStringLiteral("GO"));
  ZKToolBar1->addWidget(pbOpenUrl);
  connect(pbOpenUrl, &QToolButton::clicked, this, [this] { pbOpenUrlClick(); });
  ZKPanel1 = new TZKPanel(this);
  auto* layout = new QVBoxLayout(ZKPanel1);
  layout->setContentsMargins(0, 0, 0, 0);
  setCentralWidget(ZKPanel1);

  connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  TimerMemory.setInterval(250);
  connect(&TimerMemory, &QTimer::timeout, this, [this] { CheckProcessMemory(); });
  FormCreate();
}

TfrmQVEdgeMain::~TfrmQVEdgeMain() {
  FClosing = true;
  Timer1.stop();
  TimerMemory.stop();
  // The page goes before the view that shows it and before the profile.
  if (WVWindowParent1 != nullptr) WVWindowParent1->setPage(nullptr);
  Edge1.reset();
}

void TfrmQVEdgeMain::FormCreate() {
  MY_TRACE("TfrmQVEdgeMain::FormCreate");
  MyForm_Setup(this);
  FClosing = false;
  FStatusCode = 0;
  FHtml.clear();
  FHtmlReady = false;
  FNavigating = false;
  FBackground = false;
  setWindowTitle(Q("[QVEDGE-" + MyCheckSumText(MyPath_AppDir()) + "]"));
  dfUrl->setText(Q(HandOffUrl));
  MyExcept_Instance()->SetReportInfo("URL: " + MyUrl_HidePassword(HandOffUrl));
  // Reports go to the main program's error log, where its user finds them:
  // nobody sees the helper's own dialog, and a report written after a fatal
  // signal outlives the helper.
  if (!HandOffConfigDir.empty() && MyDir_Exists(HandOffConfigDir))
    MyExcept_Instance()->SetErrorLogFile(HandOffConfigDir + "/" + kMyErrorLogName);
  // The helper's crash dialog continues by itself, and a helper whose main
  // thread stays frozen for two minutes is ended.
  auto* handler = new TMyExceptHandler(this);
  handler->setKillFrozenExeSeconds(120);
  handler->AutoContinue = true;
  handler->Loaded();
}

void TfrmQVEdgeMain::Start() {
  MY_TRACE("TfrmQVEdgeMain::Start");
  if (DeveloperMode) {
    show();
  } else {
    // Background mode: the window is never shown, the page needs no view.
    FormShow();
  }
}

void TfrmQVEdgeMain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!FShown) FormShow();
}

void TfrmQVEdgeMain::FormShow() {
  MY_TRACE("TfrmQVEdgeMain::FormShow");
  FShown = true;
  if (DeveloperMode) MyForm_PlaceOnShow(this, false);
  FBackground = !DeveloperMode;
  // The engine's profile is ready at once: the first look needs no wait.
  Timer1.start(0);
}

void TfrmQVEdgeMain::Timer1Timer() {
  MY_TRACE("TfrmQVEdgeMain::Timer1Timer");
  Timer1.stop();
  if (FClosing) return;
  std::string error;
  if (QVEdgeProfile() == nullptr && !InitWebView2Loader(error)) {
    QVEdge_Info(error);
    // No display shows a box in background mode: end without an answer
    // instead of waiting for a click that cannot come.
    if (FBackground) QCoreApplication::exit(0);
    return;
  }
  Edge1 = std::make_unique<TQVEdgePage>(QVEdgeProfile());
  connect(Edge1.get(), &QWebEnginePage::loadingChanged, this,
          [this](const QWebEngineLoadingInfo& info) { Edge1LoadingChanged(info); });
  connect(Edge1.get(), &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) { Edge1NewWindowRequested(request); });
  connect(QVEdgeProfile(), &QWebEngineProfile::downloadRequested, this,
          [this](QWebEngineDownloadRequest* download) { Edge1DownloadStarting(download); });
  connect(Edge1.get(), &QWebEnginePage::authenticationRequired, this,
          [this](const QUrl&, QAuthenticator* a) { Edge1AuthenticationRequired(a); });
  connect(Edge1.get(), &QWebEnginePage::renderProcessTerminated, this,
          [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            if (status != QWebEnginePage::NormalTerminationStatus) Edge1RenderProcessTerminated();
          });
  connect(
      Edge1.get(), &QWebEnginePage::proxyAuthenticationRequired, this,
      [this](const QUrl&, QAuthenticator* a, const QString&) { Edge1AuthenticationRequired(a); });
  Edge1->setAudioMuted(true);
  if (FBackground) {
    // A hidden page has its timers throttled; the page counts as shown.
    Edge1->setVisible(true);
  } else {
    WVWindowParent1 = new QWebEngineView(ZKPanel1);
    ZKPanel1->layout()->addWidget(WVWindowParent1);
    WVWindowParent1->setPage(Edge1.get());
  }
  Edge1AfterCreated();
}

void TfrmQVEdgeMain::Edge1AfterCreated() {
  MY_TRACE("TfrmQVEdgeMain::Edge1AfterCreated");
  if (FClosing) return;
  // Script dialogs are suppressed by the page itself (TQVEdgePage).
  QCoreApplication::postEvent(this, new QEvent(WM_MY_BROWSER_INITIALIZED));
}

bool TfrmQVEdgeMain::event(QEvent* e) {
  if (e->type() == WM_MY_BROWSER_INITIALIZED) {
    WMMyBrowserInitialized();
    return true;
  }
  return QMainWindow::event(e);
}

void TfrmQVEdgeMain::WMMyBrowserInitialized() {
  MY_TRACE("TfrmQVEdgeMain::WMMyBrowserInitialized");
  RunCheck();
}

void TfrmQVEdgeMain::RunCheck() {
  MY_TRACE("TfrmQVEdgeMain::RunCheck");
  int32_t status = 0;
  std::string urlAfterCheck;
  std::string html;
  FStatusCode = 0;
  FNavigating = true;
  FRendererGone = false;
  TimerMemory.start();
  // The address as given: a bare path must not turn into a local file.
  Edge1->load(QUrl(Q(HandOffUrl)));
  const bool completed = WaitUntil([this] { return !FNavigating; }, QVEdgeNavigationMs);
  if (FClosing) return;
  if (completed && !FRendererGone) {
    status = FStatusCode;
    if (status >= 200 && status <= 299) html = WaitForHtml();
  }
  TimerMemory.stop();
  if (FClosing) return;
  if (FRendererGone && !DeveloperMode) {
    // A load whose renderer ended, at the memory bounds or by its own fault,
    // says nothing about the address (a live page can be that big): no
    // answer, and the main program keeps the result of its own check.
    FExitCode = kMyCheckHelperExitNoVerdict;
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
    return;
  }
  if (FRendererGone) {
    status = 0;
    html.clear();
  }
  if (completed || FRendererGone) urlAfterCheck = S(QString::fromUtf8(Edge1->url().toEncoded()));
  WriteCheckResult(status, urlAfterCheck, html);
}

std::string TfrmQVEdgeMain::WaitForHtml() {
  MY_TRACE("TfrmQVEdgeMain::WaitForHtml");
  FHtml.clear();
  FHtmlReady = false;
  const int32_t request = ++FHtmlRequest;
  Edge1->toHtml([this, request](const QString& html) {
    if (request == FHtmlRequest) Edge1RetrieveHTMLCompleted(html);
  });
  WaitUntil([this] { return FHtmlReady; }, QVEdgeHtmlMs);
  // A late answer must not land in a later request.
  ++FHtmlRequest;
  return FHtmlReady ? FHtml : std::string();
}

// Serves events until `done` answers true, the window closes, the load was
// ended for its memory or `ms` have passed; true when `done` does. The event
// that settles the wait ends it at once (EndWait), so no answer waits for
// the next step of a polling delay.
bool TfrmQVEdgeMain::WaitUntil(const std::function<bool()>& done, int32_t ms) {
  MY_TRACE("TfrmQVEdgeMain::WaitUntil");
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
  deadline.start(ms);
  QEventLoop* outer = FWaitLoop;
  FWaitLoop = &loop;
  while (!done() && !FClosing && !FRendererGone && deadline.isActive()) loop.exec();
  FWaitLoop = outer;
  return done();
}

void TfrmQVEdgeMain::EndWait() {
  if (FWaitLoop != nullptr) FWaitLoop->quit();
}

// A page may build far more than any check needs (a huge document, a script
// that hoards memory outside the script heap's limit): past the limit the
// page's renderer is ended, and with it the load.
void TfrmQVEdgeMain::CheckProcessMemory() {
  if (FClosing || FRendererGone || Edge1 == nullptr) return;
  if (MyPlatform_ProcessTreeMemoryKB(static_cast<int32_t>(getpid())) <= QVEdgeMemoryLimitKB) return;
  MY_TRACE("TfrmQVEdgeMain::CheckProcessMemory");
  TimerMemory.stop();
  Edge1->triggerAction(QWebEnginePage::Stop);
  const qint64 renderer = Edge1->renderProcessPid();
  if (renderer > 0) MyPlatform_EndProcess(static_cast<int32_t>(renderer), true);
  Edge1RenderProcessTerminated();
}

// No load or page request ever settles once the renderer is gone: the waits
// end now instead of at their time limits.
void TfrmQVEdgeMain::Edge1RenderProcessTerminated() {
  MY_TRACE("TfrmQVEdgeMain::Edge1RenderProcessTerminated");
  if (FClosing) return;
  FRendererGone = true;
  EndWait();
}

void TfrmQVEdgeMain::WriteCheckResult(int32_t status, const std::string& urlAfterCheck,
                                      const std::string& html) {
  MY_TRACE("TfrmQVEdgeMain::WriteCheckResult");
  FResultStatus = status;
  FResultUrl = urlAfterCheck;
  if (DeveloperMode) {
    MyMsgBox_Info("StatusCode: " + std::to_string(status) + "\r\nUrlAfterCheck: " + urlAfterCheck);
    return;
  }
  TMySimpleIni ini;
  ini.WriteString("Statuscode", std::to_string(status));
  ini.WriteString("UrlAfterCheck", urlAfterCheck);
  ini.WriteString("Mem", MyEncodeWithCheckSum(html));
  // The marker says the answer is there: without it the main program
  // treats the run as unanswered instead of reading whatever the file holds.
  // Without the marker the main program's wait runs out and the run counts
  // as unanswered: nothing more to do here.
  if (ini.SaveToFile(HandOffIniPath)) (void)MyFile_SaveText(HandOffIniPath + ".done", "1", false);
  QMetaObject::invokeMethod(
      this, [this] { close(); }, Qt::QueuedConnection);
}

void TfrmQVEdgeMain::closeEvent(QCloseEvent* e) {
  if (!FormCloseQuery()) {
    e->ignore();
    return;
  }
  FormClose();
  QMainWindow::closeEvent(e);
  // A window that was never shown does not end the event loop by closing.
  if (FBackground) QCoreApplication::exit(FExitCode);
}

bool TfrmQVEdgeMain::FormCloseQuery() {
  MY_TRACE("TfrmQVEdgeMain::FormCloseQuery");
  FClosing = true;
  EndWait();
  return true;
}

void TfrmQVEdgeMain::FormClose() {
  MY_TRACE("TfrmQVEdgeMain::FormClose");
  Timer1.stop();
  TimerMemory.stop();
  // Past this point an error can no longer matter to the answer.
  if (!DeveloperMode && !MyDevPC) MyExcept_Instance()->SetTerminateSilently();
}

// The final loadingChanged, not loadFinished (which comes before it), carries
// the HTTP status; any outcome without one (refused, cancelled download,
// stopped) answers 0.
void TfrmQVEdgeMain::Edge1LoadingChanged(const QWebEngineLoadingInfo& info) {
  if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
    Edge1NavigationStarting();
    return;
  }
  Edge1NavigationCompleted(
      info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ? info.errorCode() : 0);
}

void TfrmQVEdgeMain::Edge1NavigationStarting() {
  MY_TRACE("TfrmQVEdgeMain::Edge1NavigationStarting");
  if (FClosing) return;
  FNavigating = true;
}

void TfrmQVEdgeMain::Edge1NavigationCompleted(int32_t statusCode) {
  MY_TRACE("TfrmQVEdgeMain::Edge1NavigationCompleted");
  if (FClosing) return;
  FStatusCode = statusCode;
  FNavigating = false;
  EndWait();
}

void TfrmQVEdgeMain::Edge1RetrieveHTMLCompleted(const QString& html) {
  MY_TRACE("TfrmQVEdgeMain::Edge1RetrieveHTMLCompleted");
  if (FClosing) return;
  FHtml = CappedPage(html);
  FHtmlReady = true;
  EndWait();
}

void TfrmQVEdgeMain::Edge1NewWindowRequested(QWebEngineNewWindowRequest&) {
  MY_TRACE("TfrmQVEdgeMain::Edge1NewWindowRequested");
  // Not opened: no page is made for the request, so no pop-up ever loads.
}

void TfrmQVEdgeMain::Edge1DownloadStarting(QWebEngineDownloadRequest* download) {
  MY_TRACE("TfrmQVEdgeMain::Edge1DownloadStarting");
  download->cancel();
}

// A login is never given: the engine would otherwise answer the challenge with
// empty credentials again and again until the load fails without a status. The
// request is cancelled, and the page's own answer (401 or 407) is the status.
void TfrmQVEdgeMain::Edge1AuthenticationRequired(QAuthenticator* authenticator) {
  MY_TRACE("TfrmQVEdgeMain::Edge1AuthenticationRequired");
  *authenticator = QAuthenticator();
}

void TfrmQVEdgeMain::pbOpenUrlClick() {
  MY_TRACE("TfrmQVEdgeMain::pbOpenUrlClick");
  if (Edge1 != nullptr) Edge1->load(QUrl::fromUserInput(dfUrl->text()));
}
