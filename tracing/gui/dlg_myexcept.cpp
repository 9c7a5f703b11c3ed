#include "tracing/gui/dlg_myexcept.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdlib>

#include "platform/myclock.h"
#include "platform/myfileio.h"
#include "tracing/gui/mytraceutilsgui.h"
#include "tracing/myexcept.h"
#include "tracing/mytracethread.h"
#include "tracing/mytraceutils.h"

#ifndef MORVANE_BUGREPORT_HOST
#define MORVANE_BUGREPORT_HOST "https://www.korvel.com"
#endif

int32_t TdlgMyExcept::CountdownSeconds = 60;

namespace {

const char kBlue[] = "#0000FF";
const char kRed[] = "#FF0000";

}  // namespace

// ---- TMyTraceUtils_Timeout -----------------------------------------------------

void TMyTraceUtils_Timeout::SetSeconds(int32_t n) {
  std::lock_guard<std::mutex> hold(FLock);
  if (n < 1) n = 120;
  FDeadline = MyPlatform_TickCount64() + static_cast<uint64_t>(n) * 1000;
}

int64_t TMyTraceUtils_Timeout::SecondsLeft() {
  std::lock_guard<std::mutex> hold(FLock);
  const uint64_t now = MyPlatform_TickCount64();
  if (now > FDeadline) return -1;
  return static_cast<int64_t>((FDeadline - now) / 1000);
}

bool TMyTraceUtils_Timeout::IsExpired() {
  std::lock_guard<std::mutex> hold(FLock);
  return FDeadline != 0 && MyPlatform_TickCount64() > FDeadline;
}

// ---- Crash series -----------------------------------------------------------------

TCrashSeries& CrashSeriesState() {
  static TCrashSeries series;
  return series;
}

TCrashSeriesAnswer CrashSeriesStep(const TCrashSeries& series, double now) {
  TCrashSeriesAnswer a;
  a.series = series;
  if (series.lastTime != 0) {
    const int64_t seconds = std::llabs(std::llround((now - series.lastTime) * 86400.0));
    if (seconds / 60 >= 30) a.series.count = 0;
  }
  a.series.lastTime = now;
  a.series.count += 1;
  a.manyCrashes = a.series.count >= 3;
  a.continueAllowed = a.series.count < 5;
  return a;
}

std::string BugReportUrl() { return std::string(MORVANE_BUGREPORT_HOST) + "/helpd/bugreport.htm"; }

// ---- TdlgMyExcept -------------------------------------------------------------------

TdlgMyExcept::TdlgMyExcept(const std::string& report, bool canContinue, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FCanContinue(canContinue) {
  // FormCreate
  CountdownOn = false;
  setWindowTitle(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLower());
  QStyle* style = QApplication::style();

  Image1 = new QLabel(this);
  Label1 = new QLabel(
      "An error happened in the application.\n\nPlease send us the following error log.", this);
  pbSendMail = new QPushButton("Send bug report", this);
  QFont bold = pbSendMail->font();
  bold.setBold(true);
  pbSendMail->setFont(bold);
  pbSendMail->setDefault(true);
  pbSendMail->setAutoDefault(true);
  pbCopy = new QPushButton(this);
  pbCopy->setToolTip("Copy");
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->installEventFilter(this);
  LabelContinueIn = new QLabel(this);
  LabelContinueIn->setWordWrap(true);
  pbContinue = new QPushButton("Continue", this);
  pbContinue->setFocusPolicy(Qt::ClickFocus);
  pbRestart = new QPushButton("\nRestart", this);
  pbTerminate = new QPushButton("Terminate", this);
  pbTerminate->setFocusPolicy(Qt::ClickFocus);

  const int small = TraceIconSize(16), large = TraceIconSize(32);
  Image1->setPixmap(style->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(large, large));
  Image1->setFixedSize(large, large);
  pbSendMail->setIcon(style->standardIcon(QStyle::SP_ArrowRight));
  pbCopy->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));
  pbContinue->setIcon(style->standardIcon(QStyle::SP_MediaPlay));
  pbRestart->setIcon(style->standardIcon(QStyle::SP_BrowserReload));
  pbTerminate->setIcon(style->standardIcon(QStyle::SP_DialogCloseButton));
  for (QPushButton* b : {pbSendMail, pbCopy, pbContinue, pbRestart, pbTerminate})
    b->setIconSize(QSize(small, small));

  auto* top = new QHBoxLayout;
  top->addWidget(Image1, 0, Qt::AlignTop);
  top->addWidget(Label1, 1);
  top->addWidget(pbSendMail);
  top->addWidget(pbCopy);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(LabelContinueIn, 1);
  bottom->addWidget(pbContinue);
  bottom->addWidget(pbRestart);
  bottom->addWidget(pbTerminate);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(Memo1, 1);
  all->addLayout(bottom);
  resize(453, 412);

  Memo1->setPlainText(QString::fromStdString(report));

  // The crash series.
  const TCrashSeriesAnswer series = CrashSeriesStep(CrashSeriesState(), TraceNow());
  CrashSeriesState() = series.series;
  SetLabel("", kBlue);
  ManyCrashes = series.manyCrashes;
  if (ManyCrashes)
    SetLabel(QString("App crashed %1 times, it's recommended to restart.").arg(series.series.count),
             kRed);

  Timer1.setInterval(250);
  connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(pbContinue, &QPushButton::clicked, this, [this] { pbContinueClick(); });
  connect(pbCopy, &QPushButton::clicked, this, [this] { pbCopyClick(); });
  connect(pbRestart, &QPushButton::clicked, this, [this] { pbRestartClick(); });
  connect(pbSendMail, &QPushButton::clicked, this, [this] { pbSendMailClick(); });
  connect(pbTerminate, &QPushButton::clicked, this, [this] { pbTerminateClick(); });
  connect(Memo1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { Timer1Timer(); });
  connect(Memo1->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { Timer1Timer(); });
}

TdlgMyExcept::~TdlgMyExcept() = default;

void TdlgMyExcept::SetLabel(const QString& text, const char* colour) {
  LabelContinueIn->setText(text);
  LabelContinueIn->setStyleSheet(QString("color: %1;").arg(colour));
}

void TdlgMyExcept::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // FormShow
  if (!FCanContinue) pbContinue->setEnabled(false);
  if (ManyCrashes) {
    if (CrashSeriesState().count >= 5) {
      pbContinue->setEnabled(false);
      SetLabel("App crashed 5 times in 30 minutes, please restart.", kRed);
    }
  } else if (CrashAutoContinue.load() && FCanContinue) {
    Countdown.SetSeconds(CountdownSeconds);
    CountdownOn = true;
  }
  MemoScrollV = Memo1->verticalScrollBar()->value();
  MemoScrollH = Memo1->horizontalScrollBar()->value();
  Timer1.start();
}

void TdlgMyExcept::Timer1Timer() {
  if (ManyCrashes) return;
  if (!CrashAutoContinue.load() || !CountdownOn) {
    LabelContinueIn->clear();
    return;
  }
  if (Memo1->verticalScrollBar()->value() != MemoScrollV ||
      Memo1->horizontalScrollBar()->value() != MemoScrollH) {
    // The user is reading the report.
    Timer1.stop();
    CountdownOn = false;
    LabelContinueIn->clear();
    return;
  }
  LabelContinueIn->setText(
      QString("Automatically continue in %1 seconds").arg(Countdown.SecondsLeft()));
  if (Countdown.IsExpired()) {
    Timer1.stop();
    CountdownOn = false;
    pbContinue->click();
  }
}

void TdlgMyExcept::StopCountdown() {
  if (!ManyCrashes) LabelContinueIn->clear();
  Timer1.stop();
  CountdownOn = false;
}

bool TdlgMyExcept::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo1 && event->type() == QEvent::FocusIn) StopCountdown();  // Memo1Enter
  return QDialog::eventFilter(watched, event);
}

void TdlgMyExcept::pbContinueClick() {
  StopCountdown();
  accept();
}

bool TdlgMyExcept::CopyReport() {
  const std::string text = TraceTrim(Memo1->toPlainText().toStdString());
  TraceClipboardSetText(text);
  if (TraceTrim(TraceClipboardGetText()) == text) return true;
  TraceMessageBox("Error: Could not copy the bug report to the Clipboard!");
  return false;
}

void TdlgMyExcept::pbCopyClick() {
  StopCountdown();
  CopyReport();
}

void TdlgMyExcept::pbRestartClick() {
  StopCountdown();
  RestartApplication();
}

void TdlgMyExcept::pbSendMailClick() {
  StopCountdown();
  if (!CopyReport()) return;
  TraceMessageBox(
      "The bugreport has been copied to the Clipboard.\r\n\r\nPlease use our ticket system to "
      "send the bug report and paste it with Ctrl+V into the contact form.\r\n\r\nPress OK to "
      "continue.");
  (void)TraceOpenUrl(BugReportUrl());
  // Sent: the error log starts afresh with the next report.
  const std::string errorLog = MyExcept_Instance()->ErrorLogFile();
  if (!errorLog.empty() && MyPlatform_FileExists(errorLog)) (void)MyPlatform_DeleteFile(errorLog);
}

void TdlgMyExcept::pbTerminateClick() {
  StopCountdown();
  TerminateApplication();
}

void TdlgMyExcept::reject() { pbTerminateClick(); }

void ShowCrashDialog(const std::string& report, bool canContinue) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  TdlgMyExcept dialog(report, canContinue);
  dialog.exec();
}
