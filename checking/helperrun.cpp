#include "checking/helperrun.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <cstdlib>

#include "bookmarks/appstate.h"
#include "foundation/myfiles.h"
#include "foundation/mysimpleini.h"
#include "foundation/mytool.h"
#include "foundation/myuihooks.h"
#include "platform/myprocess.h"
#include "tracing/mytrace.h"

int32_t HelperWaitMs = 60000;

namespace {

// A check thread may not open a box itself: the main thread shows it.
void TellMissingHelper(const std::string& path) {
  const std::string text = Translate("File not found:") + "\r\n" + path;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    MyUi_Info(text);
    return;
  }
  QMetaObject::invokeMethod(app, [text] { MyUi_Info(text); }, Qt::QueuedConnection);
}

}  // namespace

std::string HelperProgramPath() { return AppState.ProgramFolder + "/qvedge"; }

bool WriteHelperTask(const std::string& iniPath, const std::string& cacheDir,
                     const std::string& url) {
  MY_TRACE("WriteHelperTask");
  TMySimpleIni ini;
  ini.WriteString("configdir", AppState.DataFolder);
  ini.WriteString("tempdir", AppState.TempFolder);
  ini.WriteString("cachedir", cacheDir);
  ini.WriteString("url", url);
  return ini.SaveToFile(iniPath);
}

void ReadHelperAnswer(const std::string& iniPath, int32_t& statusCode, std::string& finalUrl,
                      std::string& body) {
  MY_TRACE("ReadHelperAnswer");
  TMySimpleIni ini;
  ini.LoadFromFile(iniPath);
  statusCode = ini.ReadInteger("Statuscode", 0);
  finalUrl = ini.ReadString("UrlAfterCheck", "");
  const std::string mem = ini.ReadString("Mem", "");
  const QByteArray packed = QByteArray::fromBase64(QByteArray::fromStdString(mem));
  const qsizetype colon = packed.indexOf(':');
  body = colon < 0 ? std::string() : packed.mid(colon + 1).toStdString();
}

void CheckWithHelper(const std::string& url, int32_t& statusCode, std::string& finalUrl,
                     std::string& body) {
  MY_TRACE("CheckWithHelper");
  statusCode = 0;
  finalUrl.clear();
  body.clear();
  MyDir_Force(AppState.TempFolder);
  const std::string iniPath = AppState.TempFolder + "/" + MyUniqueId("") + ".ini";
  const std::string donePath = iniPath + ".done";
  const std::string cacheDir = AppState.EdgeDataFolder + "/" + MyUniqueId("");
  WriteHelperTask(iniPath, cacheDir, url);

  const std::string program = HelperProgramPath();
  if (MyPlatform_IsExecutableFile(program)) {
    // The quotes belong to the argument: the helper reads its command line as one text.
    MyPlatform_StartDetached(program, {"/cmd=\"" + iniPath + "\""}, AppState.ProgramFolder);
  } else {
    TellMissingHelper(program);
  }

  TMyTimeout wait;
  wait.SetMilliseconds(HelperWaitMs);
  bool answered = MyFile_Exists(donePath);
  while (!answered) {
    QThread::msleep(100);
    answered = MyFile_Exists(donePath);
    if (answered || wait.IsExpired() || IsAborted()) break;
  }
  if (answered) ReadHelperAnswer(iniPath, statusCode, finalUrl, body);
  MyFile_Delete(iniPath);
  MyFile_Delete(donePath);
  CleanHelperCache(false);
}

void CleanHelperCache(bool bAll) {
  MY_TRACE("CleanHelperCache");
  if (AppState.EdgeDataFolder.empty()) return;
  const QDir folder(QString::fromStdString(AppState.EdgeDataFolder));
  const QDateTime now = QDateTime::currentDateTime();
  const QFileInfoList entries =
      folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
  for (const QFileInfo& e : entries) {
    const qint64 minutes = std::llabs(e.lastModified().secsTo(now)) / 60;
    if (bAll || minutes >= 3) MyDir_DeleteTree(e.absoluteFilePath().toStdString(), true);
  }
}

void KillHelperProcesses() {
  MY_TRACE("KillHelperProcesses");
  const std::string program =
      QFileInfo(QString::fromStdString(HelperProgramPath())).canonicalFilePath().toStdString();
  if (program.empty()) return;
  const std::vector<int32_t> pids = MyPlatform_FindProcessesByExe(program);
  for (int32_t pid : pids) MyPlatform_EndProcess(pid, false);
  // A helper that ignores the request is ended by force after a short grace.
  for (int32_t waited = 0; waited < 2000; waited += 20) {
    bool alive = false;
    for (int32_t pid : pids) alive = alive || MyPlatform_ProcessAlive(pid);
    if (!alive) return;
    MyDelay(20);
  }
  for (int32_t pid : pids) {
    if (MyPlatform_ProcessAlive(pid)) MyPlatform_EndProcess(pid, true);
  }
}
