/*
 * Runs one hand-started GET or headers-only request on a worker thread and shows its log and body
 * in two read-only tabs. StartRequest checks the typed address, disables the request buttons and
 * starts a TLogThread with the settings copied into it. The thread's HTTP client reports each log
 * line, which is queued to the GUI thread and appended, and it polls the dialog's atomic abort
 * flag. When the request ends, whether it succeeded or not, the thread queues ShowResult, which
 * fills the source tab and clears Busy, the flag that keeps the dialog from closing.
 */
#include "app/dlg_log.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "bookmarks/appstate.h"
#include "checking/check.h"
#include "components/plusmemo.h"
#include "components/zkpagecontrol.h"
#include "components/zkpanel.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/mycase.h"
#include "foundation/mystrings.h"
#include "platform/mythread.h"
#include "tracing/myexcept.h"
#include "tracing/mytrace.h"
#include "web/mypunycode.h"
#include "web/myurltools.h"
#include "web/mywininet.h"

TdlgLog* dlgLog = nullptr;

namespace {

// The explicit length is passed so that bytes after an embedded NUL are converted too.
QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

}  // namespace

// ---- the request's thread ----------------------------------------------------------

TLogThread::TLogThread(TdlgLog* dialog) : FDialog(dialog) {
  // The stack size is set here, before start, because it takes effect only for a thread that has
  // not started yet.
  setStackSize(kStackSize);
  setObjectName("TLogThread");
}

void TLogThread::run() {
  MyPlatform_ArmSignalStack();
  // The trace names the thread after its address with any password hidden; the name is cleared
  // again once Execute returns.
  SetTraceThreadName("TLogThread", MyUrl_HidePassword(Url));
  Execute();
  SetTraceThreadName("TLogThread", "");
}

void TLogThread::Execute() {
  MY_TRACE("TLogThread::Execute");
  try {
    // For any other scheme no request is sent, so the result shows an empty body.
    if (MyUrl_HasScheme(Url, "https") || MyUrl_HasScheme(Url, "http")) RunRequest();
  } catch (...) {
    // Exceptions are handed to the shared exception handler so that none leaves run.
    MyExcept_Instance()->ApplicationException(this, std::current_exception());
  }
  // Also after a failure: the dialog stays busy until it hears from the thread.
  ReportResult();
}

void TLogThread::RunRequest() {
  MY_TRACE("TLogThread::RunRequest");
  TMyWinInet client;
  // Both callbacks run on this thread while the client works: the abort query reads the atomic
  // flag, and each log line is queued to the dialog.
  client.OnAbortQuery = [this](TMyWinInet* sender, bool& abort) { AbortQuery(sender, abort); };
  client.OnLog = [this](TMyWinInet* sender, int32_t level, const std::string& text) {
    LogLine(sender, level, text);
  };
  client.Url = MyPunycode_EncodeUrl(Url);
  client.UseWinInetCookies = UseWinInetCookies;
  client.UserAgent = UserAgent;
  client.UsePreconfigProxy = UsePreconfigProxy;
  client.ProxyHost = ProxyHost;
  client.ProxyPort = ProxyPort;
  client.ProxyUser = ProxyUser;
  client.ProxyPassword = ProxyPassword;
  client.TimeoutSec = TimeoutSec;
  // Meta refresh is not followed, so the log and body belong to the requested address only.
  client.FollowMetaRefreshOn = false;
  client.AcceptLanguage = "en";
  // A kind other than these two constants sends nothing and leaves the results empty.
  if (RequestKind == kRequestGet) {
    client.Get();
  } else if (RequestKind == kRequestHeaders) {
    client.GetHeaders();
  }
  // The results are copied out before the client is destroyed at the end of this method; the
  // dialog reads them only after ReportResult.
  Headers = client.Headers;
  Body = client.Body;
  StatusCode = client.StatusCode;
  ResultState = client.ResultState;
}

void TLogThread::LogLine(TMyWinInet*, int32_t, const std::string& text) {
  // LogText is overwritten for each line; AppendLogLine copies it into the queued call, so a later
  // line cannot change an earlier one.
  LogText = text;
  AppendLogLine();
}

void TLogThread::AppendLogLine() {
  // A copy travels with the call, so the thread goes on without waiting for the window.
  QMetaObject::invokeMethod(
      FDialog, [dialog = FDialog, line = LogText] { dialog->AppendLogLine(line); },
      Qt::QueuedConnection);
}

// Called by the client on this thread; the flag is atomic because the Abort button sets it on the
// GUI thread.
void TLogThread::AbortQuery(TMyWinInet*, bool& abort) { abort = FDialog->AbortRequested.load(); }

void TLogThread::ReportResult() {
  MY_TRACE("TLogThread::ReportResult");
  // Queued behind the log lines; the thread frees itself only after this ran.
  QMetaObject::invokeMethod(
      FDialog, [dialog = FDialog, thread = this] { dialog->ShowResult(thread); },
      Qt::QueuedConnection);
}

// ---- the dialog ----------------------------------------------------------------------

TdlgLog::TdlgLog(QWidget* owner) : TMyForm<QDialog>(owner) {
  MY_TRACE("TdlgLog.FormCreate");
  setWindowTitle(Q(Translate("Show Log")));
  resize(MyDpi_Scale(690), MyDpi_Scale(557));
  setMinimumSize(MyDpi_Scale(520), MyDpi_Scale(350));
  setSizeGripEnabled(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Panel1 = new TZKPanel(this);
  Panel1->setObjectName("Panel1");
  Panel1->setFixedHeight(MyDpi_Scale(89));
  auto* panelLayout = new QVBoxLayout(Panel1);
  dfUrl = new QLineEdit(Panel1);
  dfUrl->setObjectName("dfUrl");
  panelLayout->addWidget(dfUrl);
  auto* buttons = new QHBoxLayout();
  auto button = [this, buttons](const char* name, const char* caption) {
    auto* b = new QPushButton(Q(Translate(caption)), Panel1);
    b->setObjectName(name);
    b->setAutoDefault(false);
    buttons->addWidget(b);
    return b;
  };
  pbGET = button("pbGET", "&GET");
  pbGET->setDefault(true);
  pbHeader = button("pbHeader", "&HEAD");
  pbAbort = button("pbAbort", "Abort");
  pbAbort->setEnabled(false);
  buttons->addStretch(1);
  panelLayout->addLayout(buttons);
  layout->addWidget(Panel1);
  connect(pbGET, &QPushButton::clicked, this, [this] { pbGETClick(); });
  connect(pbHeader, &QPushButton::clicked, this, [this] { pbHeaderClick(); });
  connect(pbAbort, &QPushButton::clicked, this, [this] { pbAbortClick(); });

  ZKPageControl1 = new TZKPageControl(this);
  ZKPageControl1->setObjectName("ZKPageControl1");
  ZKPageControl1->SetTabPosition(tpTop);
  ZKPageControl1->SetOptions(pgBoldActiveTab);
  ZKPageControl1->SetTabHeight(26);
  ZKPageControl1->SetTabSlant(slRight);
  ZKPageControl1->SetThemeXP(true);  // clears the user theme
  auto sheet = [this](const char* name, const char* caption, TPlusMemo*& memo, bool log) {
    auto* page = new TZKTabSheet(ZKPageControl1);
    page->setObjectName(name);
    page->SetCaption(Translate(caption));
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    memo = new TPlusMemo(page);
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(Q(MyDefaultMonoFontName()), MyDefaultFontSize());
    font.setStyleHint(QFont::Monospace);
    memo->setFont(font);
    // The log's lines take the colours of their prefixes ("cmd> ", "hdr> ", "error> " ...).
    memo->aaa_HighlightLog = log;
    memo->Loaded();
    pageLayout->addWidget(memo);
    return page;
  };
  // Both tabs come from the same lambda; only the log memo colours its lines by their prefixes.
  tsLog = sheet("tsLog", "Log", MemoLog, true);
  tsHtmlSource = sheet("tsHtmlSource", "HTML-Source", MemoSource, false);
  MemoLog->setObjectName("MemoLog");
  MemoSource->setObjectName("MemoSource");
  layout->addWidget(ZKPageControl1, 1);
  ZKPageControl1->SetActivePage(tsLog);

  LogCaption = Translate("Logfile");
  SourceCaption = Translate("HTML Sourcecode");
  AbortRequested = false;
  Busy = false;
  MemoLog->SetText("");
  MemoSource->SetText("");
}

TdlgLog::~TdlgLog() {
  // Only a dying owner gets here while busy: stop the request and let its queued
  // calls die with the dialog.
  if (FThread) {
    AbortRequested = true;
    FThread->wait();
  }
  // Restores the cursor that StartRequest made busy, since ShowResult no longer runs for this
  // dialog.
  if (Busy) MySetCursor(0);
}

void TdlgLog::showEvent(QShowEvent* event) {
  TMyForm<QDialog>::showEvent(event);
  FormShow();
}

void TdlgLog::FormShow() {
  MY_TRACE("TdlgLog.FormShow");
  dfUrl->setText("https://");
  if (MyUrl_IsHttp(StartUrl)) dfUrl->setText(Q(StartUrl));
}

void TdlgLog::StartRequest(const std::string& method) {
  MY_TRACE("TdlgLog.StartRequest");
  const std::string typed = dfUrl->text().toStdString();
  // An address that is not http or https is refused before anything changes, so the dialog stays
  // idle.
  if (!MyUrl_IsHttp(typed)) {
    MyMsgBox_Info(Translate("Error in URL"));
    return;
  }
  // Busy, the cursor and the buttons are set before the thread exists, so neither a second click
  // nor a close gets in while it starts.
  Busy = true;
  MySetCursor(1);
  // Cleared for every request; otherwise an Abort from the last request would stop this one at
  // once.
  AbortRequested = false;
  pbGET->setEnabled(false);
  pbHeader->setEnabled(false);
  pbAbort->setEnabled(true);
  MemoLog->SetText("");
  MemoSource->SetText("");
  ZKPageControl1->SetActivePage(tsLog);
  SetCounts();

  auto* thread = new TLogThread(this);
  // The thread deletes itself once it has finished, and FThread, a QPointer, then becomes null.
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->Url = MyCheck_RequestUrl(typed, true);
  thread->UsePreconfigProxy = true;
  thread->UseWinInetCookies = false;
  thread->UserAgent = GetUserAgent();
  thread->TimeoutSec = 60;
  const std::string verb = MyLowerCase(method);
  // Any method other than HEAD, in any letter case, runs a GET.
  thread->RequestKind = verb == "head" ? TLogThread::kRequestHeaders : TLogThread::kRequestGet;
  FThread = thread;
  thread->start(RequestPriority);
}

void TdlgLog::AppendLogLine(const std::string& line) {
  // Runs on the GUI thread through the queued call, and the tab caption is recounted after each
  // line.
  MemoLog->AppendLines({line});
  tsLog->SetCaption(CountCaption(LogCaption, MemoLog));
}

// Queued after every log line of the thread, so the log is complete by the time the buttons come
// back.
void TdlgLog::ShowResult(TLogThread* thread) {
  MY_TRACE("TdlgLog.ShowResult");
  MemoSource->SetText(SourceText(thread->Body));
  tsHtmlSource->SetCaption(CountCaption(SourceCaption, MemoSource));
  pbGET->setEnabled(true);
  pbHeader->setEnabled(true);
  pbAbort->setEnabled(false);
  MySetCursor(0);
  Busy = false;
}

std::string TdlgLog::SourceText(const std::string& body) {
  // Example: with a 3 MiB body the cut starts at 1,048,576; if that byte is a UTF-8 continuation
  // byte the loop steps back up to three bytes, say to 1,048,574, and the last line reports
  // 3,145,728 − 1,048,574 = 2,097,154 more bytes.
  if (body.size() <= kSourceShownMax) return MyLineBreaksToCrLf(body);
  size_t cut = kSourceShownMax;
  // Back to the start of a UTF-8 character; bytes of any other encoding stay as cut.
  for (size_t back = 0;
       back < 3 && cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80; ++back)
    --cut;
  std::string text = MyLineBreaksToCrLf(std::string_view(body).substr(0, cut));
  // A cut text that does not end in a line break gets one, so the note stands on its own line.
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  return text + "[" + std::to_string(body.size() - cut) + " " + Translate("more bytes not shown") +
         "]";
}

void TdlgLog::reject() {
  if (!FormCloseQuery()) return;
  QDialog::reject();
}

void TdlgLog::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TdlgLog::SetCounts() {
  tsLog->SetCaption(CountCaption(LogCaption, MemoLog));
  tsHtmlSource->SetCaption(CountCaption(SourceCaption, MemoSource));
}

std::string TdlgLog::CountCaption(const std::string& caption, const TPlusMemo* memo) {
  // Example: the caption Logfile with 12 lines gives "Logfile  (12)  ", with blanks padding the
  // tab text.
  return caption + "  (" + std::to_string(memo->LineCount()) + ")  ";
}
