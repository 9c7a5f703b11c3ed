#include "helper/qvedgemain.h"

#include <unistd.h>
#include <QApplication>
#include <QByteArray>
#include <QLoggingCategory>

#include <cstdlib>
#include <memory>

#include "foundation/gui/mydialogs.h"
#include "foundation/myfiles.h"
#include "foundation/mypaths.h"
#include "foundation/mysimpleini.h"
#include "foundation/mytool.h"
#include "foundation/myurlmask.h"
#include "helper/qvedgeform.h"
#include "tracing/mytrace.h"

std::string HandOffIniPath;
bool DeveloperMode = false;
std::string HandOffConfigDir;
std::string HandOffCacheDir;
std::string HandOffUrl;

int32_t QVEdgeNavigationMs = 60000;
int32_t QVEdgeHtmlMs = 30000;
int64_t QVEdgeMemoryLimitKB = int64_t{1024} * 1024;
const int32_t QVEdgeScriptHeapMB = 512;

namespace {

std::string CommandFileArgument() {
  std::string cmdLine = MyCmdLine();
  return MyGetKeyValue(cmdLine, "cmd");
}

// A positive number of at most `max` from the environment; 0 when unset or out of range.
long EnvNumber(const char* name, long max) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return 0;
  const long n = std::strtol(text, nullptr, 10);
  return n > 0 && n <= max ? n : 0;
}

}  // namespace

void QVEdge_PrepareProcess() {
  MY_TRACE("QVEdge_PrepareProcess");
  if (!CommandFileArgument().empty()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every run would print the engine's set-up block; a check run with
    // retries filled the terminal. QT_LOGGING_RULES still overrides this.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webengine*.info=false\n"
                                                    "qt.webengine*.debug=false"));
  }
  // Added to the flags the user may have set for the engine.
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags.isEmpty()) flags += ' ';
  flags += "--js-flags=--max-old-space-size=" + QByteArray::number(QVEdgeScriptHeapMB);
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
  // Only root needs this; for everyone else the sandbox stays on, since the
  // pages loaded are arbitrary and possibly hostile.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  // The browser engine shares GL contexts with the widgets; it must be set
  // before the application object exists.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // Test runs shorten the navigation wait to see a time-out without waiting a
  // minute, and lengthen both waits where a loaded machine must not decide.
  if (const long ms = EnvNumber("QVEDGE_NAVIGATION_MS", 600000); ms > 0)
    QVEdgeNavigationMs = static_cast<int32_t>(ms);
  if (const long ms = EnvNumber("QVEDGE_HTML_MS", 600000); ms > 0)
    QVEdgeHtmlMs = static_cast<int32_t>(ms);
  // And a lower memory limit, to see it without building a gigabyte.
  if (const long mb = EnvNumber("QVEDGE_MEMORY_LIMIT_MB", 1024 * 1024); mb > 0)
    QVEdgeMemoryLimitKB = int64_t{mb} * 1024;
}

void QVEdge_Info(const std::string& text) {
  MY_TRACE("QVEdge_Info");
  if (DeveloperMode) {
    MyMsgBox_InfoTop(text);
  } else {
    std::fprintf(stderr, "%s\n", MyUrl_HidePasswords(text).c_str());
  }
}

void ReadHandOffIni() {
  MY_TRACE("ReadHandOffIni");
  HandOffIniPath = CommandFileArgument();
  DeveloperMode = HandOffIniPath.empty();
  if (DeveloperMode) HandOffIniPath = MyPath_AppDir() + "qvedge_dev.ini";
  if (!MyFile_Exists(HandOffIniPath)) {
    QVEdge_Info("ZK-Morvane Help Tool");
    MyTerminateNow();
  }
  TMySimpleIni ini;
  ini.LoadFromFile(HandOffIniPath);
  // "tempdir" is part of the task but not used here.
  HandOffConfigDir = ini.ReadString("configdir", "");
  (void)ini.ReadString("tempdir", "");
  HandOffCacheDir = ini.ReadString("cachedir", "");
  HandOffUrl = ini.ReadString("url", "");
}

int QVEdge_Run() {
  MY_TRACE("QVEdge_Run");
  ReadHandOffIni();
  int rc = 0;
  {
    TfrmQVEdgeMain frmQVEdgeMain;
    frmQVEdgeMain.Start();
    rc = QApplication::exec();
  }
  QVEdge_Clear();
  return rc;
}

void QVEdge_Clear() {
  HandOffIniPath.clear();
  DeveloperMode = false;
  HandOffConfigDir.clear();
  HandOffCacheDir.clear();
  HandOffUrl.clear();
}
