#include "tests/foundation_gui/guitestsupport.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

QApplication& TestApp() {
  static int argc = 1;
  static char name[] = "foundation_gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    QApplication::setApplicationDisplayName("Morvane Test");
    return a;
  }();
  return *app;
}

namespace {
// Created before any test runs, so every test sees a GUI.
class AppEnvironment : public testing::Environment {
 public:
  void SetUp() override { TestApp(); }
};
[[maybe_unused]] testing::Environment* const gEnv =
    testing::AddGlobalTestEnvironment(new AppEnvironment);
}  // namespace

ModalAnswerer::ModalAnswerer(std::function<void(QWidget*)> act, bool repeat)
    : act_(std::move(act)), repeat_(repeat) {
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || w == last_ || !w->isVisible()) return;
    last_ = w;
    ++seen_;
    if (!repeat_) timer_.stop();
    act_(w);
  });
  timer_.start();
}

ModalAnswerer::~ModalAnswerer() { timer_.stop(); }

MessageBoxTexts::MessageBoxTexts(std::function<void(QWidget*)> other)
    : answer_(
          [this, other](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
              texts.push_back(box->text().toStdString());
              box->buttons().last()->click();
            } else if (other) {
              other(w);
            }
          },
          true) {}
