#include "tracing/gui/mytraceutilsgui.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>
#include <cmath>

#include "tracing/mytraceutils.h"

void TraceMessageBox(const std::string& text) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
  QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(),
                  QString::fromStdString(text), QMessageBox::Ok, QApplication::activeWindow());
  // No system-modal boxes here: application-modal and on top comes closest.
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.exec();
}

void TraceClipboardSetText(const std::string& s) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(s));
}

std::string TraceClipboardGetText() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
  return QGuiApplication::clipboard()->text().toStdString();
}

int32_t TraceScreenDpi() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return 96;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 96;
  return static_cast<int32_t>(std::lround(screen->logicalDotsPerInch()));
}

int32_t TraceIconSize(int32_t size) { return TraceIconSizeForDpi(size, TraceScreenDpi()); }

bool TraceOpenUrl(const std::string& url) {
  const QUrl u(QString::fromStdString(url));
  if (!u.isValid() || u.isEmpty()) return false;
  return QDesktopServices::openUrl(u);
}
