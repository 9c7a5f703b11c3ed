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

TEST_F(TraceGui, MessageBoxIsModalOnTopWithTheApplicationTitle) {
  QString title, text;
  bool onTop = false, appModal = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    appModal = box->windowModality() == Qt::ApplicationModal;
    box->accept();
  });
  TraceMessageBox("Restart failed: \xC3\xA4");
  EXPECT_EQ(title, "ZK-Morvane");
  EXPECT_EQ(text, QString::fromUtf8("Restart failed: \xC3\xA4"));
  EXPECT_TRUE(onTop);
  EXPECT_TRUE(appModal);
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
