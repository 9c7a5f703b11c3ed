#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "tracing/gui/mytraceutilsgui.h"

namespace {

class TraceGui : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (QApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "tracing_gui_tests";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
      QApplication::setApplicationDisplayName("ZK-Morvane");
    }
  }
};

// Looks for the message box every 10 ms from inside its event loop, notes
// what the test checks and closes it. After 500 looks without one it closes
// whatever modal window is up and stops, so a box that never shows (or shows
// as something else) fails the test instead of leaving it waiting.
class BoxCloser {
 public:
  BoxCloser() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
    timer_.start();
  }
  ~BoxCloser() { timer_.stop(); }

  bool seen = false;
  QString title, text;
  bool onTop = false, appModal = false;

 private:
  void Look() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && qobject_cast<QMessageBox*>(w) != nullptr)
          box = qobject_cast<QMessageBox*>(w);
      }
    }
    if (box != nullptr && box->isVisible()) {
      seen = true;
      title = box->windowTitle();
      text = box->text();
      onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
      appModal = box->windowModality() == Qt::ApplicationModal;
      timer_.stop();
      box->done(0);
      return;
    }
    if (++looks_ < 500) return;
    timer_.stop();
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  }

  QTimer timer_;
  int looks_ = 0;
};

TEST_F(TraceGui, MessageBoxIsModalOnTopWithTheApplicationTitle) {
  BoxCloser closer;
  TraceMessageBox("Restart failed: \xC3\xA4");
  ASSERT_TRUE(closer.seen) << "no message box was shown";
  EXPECT_EQ(closer.title, "ZK-Morvane");
  EXPECT_EQ(closer.text, QString::fromUtf8("Restart failed: \xC3\xA4"));
  EXPECT_TRUE(closer.onTop);
  EXPECT_TRUE(closer.appModal);
}

TEST_F(TraceGui, ClipboardKeepsUtf8Text) {
  const std::string text = "[$2:abc] \xE2\x82\xAC line\nnext";
  TraceClipboardSetText(text);
  EXPECT_EQ(TraceClipboardGetText(), text);
}

TEST_F(TraceGui, OffscreenScreenCountsAs96Dpi) {
  EXPECT_EQ(TraceScreenDpi(), 96);
  EXPECT_EQ(TraceIconSize(16), 16);
  EXPECT_FALSE(TraceOpenUrl(""));
}

}  // namespace
