#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/testsupport.h"
#include "tests/tracing/tracetestsupport.h"
#include "tracing/gui/dlg_myexcept.h"
#include "tracing/myexcept.h"
#include "tracing/mytracethread.h"
#include "tracing/mytraceutils.h"

// Stands in for the desktop's browser: records what would have been opened.
class PageRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls.push_back(url); }
};

namespace {

using tracetest::WriteAll;

class CrashDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "tracing_gui_tests";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
      // As the other suites of this program expect it.
      QApplication::setApplicationDisplayName("ZK-Morvane");
    }
  }
  void SetUp() override {
    CrashSeriesState() = {};
    CrashAutoContinue.store(false);
    TdlgMyExcept::CountdownSeconds = 60;
  }
  void TearDown() override {
    CrashAutoContinue.store(false);
    TdlgMyExcept::CountdownSeconds = 60;
    CrashSeriesState() = {};
  }
};

std::string LongReport() {
  std::string r = "===== ERROR-LOG =====\r\n";
  for (int i = 0; i < 200; ++i)
    r += "line " + std::to_string(i) + " " + std::string(static_cast<size_t>(i % 50) * 3, 'x') +
         "\r\n";
  return r;
}

TEST(CrashSeries, CountsWithinHalfAnHour) {
  const double t0 = TraceEncodeDateTime(2026, 5, 1, 10, 0, 0, 0);
  const double minute = 1.0 / 1440;
  const struct {
    TCrashSeries before;
    double now;
    int32_t count;
    bool many;
    bool canContinue;
  } cases[] = {
      {{0, 0}, t0, 1, false, true},
      {{2, t0}, t0 + 5 * minute, 3, true, true},
      {{4, t0}, t0 + 29 * minute, 5, true, false},
      {{4, t0}, t0 + 31 * minute, 1, false, true},
      {{2, t0}, t0 + 30 * minute, 1, false, true},
  };
  for (const auto& c : cases) {
    const TCrashSeriesAnswer a = CrashSeriesStep(c.before, c.now);
    EXPECT_EQ(a.series.count, c.count) << c.before.count;
    EXPECT_EQ(a.series.lastTime, c.now);
    EXPECT_EQ(a.manyCrashes, c.many) << c.before.count;
    EXPECT_EQ(a.continueAllowed, c.canContinue) << c.before.count;
  }
}

TEST_F(CrashDialog, FormAndTexts) {
  TdlgMyExcept dialog("===== ERROR-LOG =====\r\nreport", true);
  EXPECT_EQ(dialog.windowTitle(), "tracing_gui_tests");
  EXPECT_EQ(dialog.Label1->text(),
            "An error happened in the application.\n\nPlease send us the following error log.");
  EXPECT_EQ(dialog.pbSendMail->text(), "Send bug report");
  EXPECT_TRUE(dialog.pbSendMail->isDefault());
  EXPECT_TRUE(dialog.pbSendMail->font().bold());
  EXPECT_EQ(dialog.pbRestart->text(), "\nRestart");
  EXPECT_TRUE(dialog.pbCopy->text().isEmpty());
  EXPECT_TRUE(dialog.Memo1->isReadOnly());
  EXPECT_EQ(dialog.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(dialog.Memo1->toPlainText(), "===== ERROR-LOG =====\nreport");
  EXPECT_EQ(dialog.LabelContinueIn->text(), "");
  EXPECT_NE(dialog.LabelContinueIn->styleSheet().indexOf("#0000FF"), -1);
  EXPECT_EQ(dialog.size(), QSize(453, 412));
  EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

TEST_F(CrashDialog, CountdownContinuesByItself) {
  CrashAutoContinue.store(true);
  TdlgMyExcept::CountdownSeconds = 2;
  TdlgMyExcept dialog(LongReport(), true);
  QString seen;
  QTimer::singleShot(400, [&] { seen = dialog.LabelContinueIn->text(); });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(seen, "Automatically continue in 1 seconds");
  EXPECT_FALSE(dialog.CountdownOn);
}

TEST_F(CrashDialog, ReadingOrCopyingTheReportStopsTheCountdown) {
  const struct {
    const char* what;
    void (*act)(TdlgMyExcept&);
  } cases[] = {
      {"scroll", [](TdlgMyExcept& d) { d.Memo1->verticalScrollBar()->setValue(20); }},
      {"copy", [](TdlgMyExcept& d) { d.pbCopy->click(); }},
  };
  for (const auto& c : cases) {
    CrashSeriesState() = {};
    CrashAutoContinue.store(true);
    TdlgMyExcept::CountdownSeconds = 2;
    TdlgMyExcept dialog(LongReport(), true);
    bool stillOpen = false, countdown = true;
    QString label = "?";
    QTimer::singleShot(300, &dialog, [&] { c.act(dialog); });
    QTimer::singleShot(3000, &dialog, [&] {
      stillOpen = dialog.isVisible();
      countdown = dialog.CountdownOn;
      label = dialog.LabelContinueIn->text();
      dialog.pbContinue->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted) << c.what;
    EXPECT_TRUE(stillOpen) << c.what;
    EXPECT_FALSE(countdown) << c.what;
    EXPECT_EQ(label, "") << c.what;
  }
}

TEST_F(CrashDialog, ManyCrashesWarnAndStopOffering) {
  CrashAutoContinue.store(true);
  struct Seen {
    QString label;
    QString style;
    bool countdown;
    bool canContinue;
  };
  std::vector<Seen> seen;
  for (int i = 1; i <= 5; ++i) {
    TdlgMyExcept dialog("report", true);
    QTimer::singleShot(0, [&] {
      seen.push_back({dialog.LabelContinueIn->text(), dialog.LabelContinueIn->styleSheet(),
                      dialog.CountdownOn, dialog.pbContinue->isEnabled()});
      dialog.pbContinue->isEnabled() ? dialog.pbContinue->click() : dialog.accept();
    });
    dialog.exec();
  }
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_TRUE(seen[0].countdown);
  EXPECT_TRUE(seen[1].countdown);
  EXPECT_EQ(seen[2].label, "App crashed 3 times, it's recommended to restart.");
  EXPECT_NE(seen[2].style.indexOf("#FF0000"), -1);
  EXPECT_FALSE(seen[2].countdown);
  EXPECT_TRUE(seen[3].canContinue);
  EXPECT_EQ(seen[4].label, "App crashed 5 times in 30 minutes, please restart.");
  EXPECT_FALSE(seen[4].canContinue);
}

TEST_F(CrashDialog, AfterAFatalFaultContinueIsNotOffered) {
  CrashAutoContinue.store(true);
  TdlgMyExcept dialog("report", false);
  bool canContinue = true, countdown = true;
  QTimer::singleShot(0, [&] {
    canContinue = dialog.pbContinue->isEnabled();
    countdown = dialog.CountdownOn;
    dialog.accept();
  });
  dialog.exec();
  EXPECT_FALSE(canContinue);
  EXPECT_FALSE(countdown);
}

TEST_F(CrashDialog, CopyAndSendEmptyTheErrorLog) {
  testsupport::TempDir dir;
  const std::string file = dir.File("morvane.err");
  const std::string mine = "===== ERROR-LOG =====\r\nnewest report";
  const std::string older = "===== ERROR-LOG =====\r\nolder report";
  WriteAll(file, mine + "\r\n\r\n" + older);
  TMyExcept* except = MyExcept_Instance();
  except->SetErrorLogFile(file);

  TdlgMyExcept dialog(mine + "\r\n", true);
  dialog.pbCopyClick();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "===== ERROR-LOG =====\nnewest report");

  PageRecorder recorder;
  QDesktopServices::setUrlHandler("https", &recorder, "open");
  QStringList boxes;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxes << box->text();
      box->accept();
    }
  });
  answer.start(20);
  dialog.pbSendMailClick();
  answer.stop();
  QDesktopServices::unsetUrlHandler("https");

  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0],
            "The bugreport has been copied to the Clipboard.\r\n\r\nPlease use our ticket system "
            "to send the bug report and paste it with Ctrl+V into the contact form.\r\n\r\nPress "
            "OK to continue.");
  ASSERT_EQ(recorder.urls.size(), 1);
  EXPECT_EQ(recorder.urls[0].toString().toStdString(), BugReportUrl());
  EXPECT_EQ(recorder.urls[0].path(), "/helpd/bugreport.htm");
  EXPECT_FALSE(std::filesystem::exists(file)) << "the older reports go with it";
  except->SetErrorLogFile("");
}

}  // namespace

#include "test_crashdialog.moc"
