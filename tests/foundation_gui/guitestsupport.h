#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

// One QApplication for the whole test program, made before the first test.
QApplication& TestApp();

// Polls for the next modal dialog and hands it to `act` once; the dialog is
// then expected to close. Stays armed until it has acted or is destroyed.
class ModalAnswerer {
 public:
  explicit ModalAnswerer(std::function<void(QWidget*)> act, bool repeat = false);
  ~ModalAnswerer();
  int Seen() const { return seen_; }

 private:
  std::function<void(QWidget*)> act_;
  QTimer timer_;
  QPointer<QWidget> last_;
  bool repeat_;
  int seen_ = 0;
};

// Answers every message box shown meanwhile with its last button and notes its
// text; other modal dialogs go to `other` when given.
class MessageBoxTexts {
 public:
  explicit MessageBoxTexts(std::function<void(QWidget*)> other = {});
  std::vector<std::string> texts;

 private:
  ModalAnswerer answer_;
};

// Stands in for the desktop's URL handler: QDesktopServices::setUrlHandler
// (scheme, &recorder, "open") collects what would have been opened.
class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};
