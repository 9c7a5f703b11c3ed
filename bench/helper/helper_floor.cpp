// The floor of one browser engine per address: a program that starts a fresh
// engine, loads the page, writes the page as the helper program does (same
// exchange file and marker, same packing) and ends. Nothing else: no tracer,
// no window, no waits of its own. bench_helper runs it beside qvedge.
//
//   helper_floor /cmd="<exchange file>"

#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QLoggingCategory>
#include <QString>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <string>

#include <zlib.h>

namespace {

std::string ReadKey(const QByteArray& text, const QByteArray& key) {
  for (const QByteArray& line : text.split('\n')) {
    if (line.startsWith(key + "=")) return line.mid(key.size() + 1).trimmed().toStdString();
  }
  return {};
}

void WriteAnswer(const QString& path, int status, const QString& url, const QByteArray& html) {
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(html.constData()),
                          static_cast<uInt>(html.size()));
  const QByteArray packed =
      ((html.isEmpty() ? QByteArray() : QByteArray::number(static_cast<qulonglong>(crc))) + ":" +
       html)
          .toBase64();
  QFile answer(path);
  if (!answer.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
  answer.write("Statuscode=" + QByteArray::number(status) + "\r\nUrlAfterCheck=" + url.toUtf8() +
               "\r\nMem=" + packed + "\r\n");
  answer.close();
  QFile marker(path + ".done");
  if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) marker.write("1");
}

}  // namespace

int main(int argc, char** argv) {
  QString task;
  for (int i = 1; i < argc; ++i) {
    const QString a = QString::fromLocal8Bit(argv[i]);
    if (a.startsWith("/cmd=")) task = a.mid(5).remove('"');
  }
  if (task.isEmpty()) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QLoggingCategory::setFilterRules("qt.webengine*.info=false");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QFile file(task);
  if (!file.open(QIODevice::ReadOnly)) return 3;
  const std::string url = ReadKey(file.readAll(), "url");
  file.close();

  QWebEngineProfile profile;  // in memory: nothing written
  QWebEnginePage page(&profile);
  int status = 0;
  bool answered = false;
  QObject::connect(&page, &QWebEnginePage::loadingChanged, [&](const QWebEngineLoadingInfo& info) {
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus || answered) return;
    answered = true;
    status = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ? info.errorCode()
                                                                                : 0;
    const QString final = QString::fromUtf8(page.url().toEncoded());
    if (status < 200 || status > 299) {
      WriteAnswer(task, status, final, {});
      app.quit();
      return;
    }
    page.toHtml([&, final](const QString& html) {
      WriteAnswer(task, status, final, html.toUtf8());
      app.quit();
    });
  });
  page.load(QUrl(QString::fromStdString(url)));
  const int rc = app.exec();
  return rc;
}
