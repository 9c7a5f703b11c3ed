#include "checking/helperrun.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "bookmarks/appstate.h"
#include "foundation/myfiles.h"
#include "foundation/mysimpleini.h"
#include "foundation/mytool.h"
#include "foundation/myuihooks.h"
#include "platform/myfileio.h"
#include "platform/myfilewatch.h"
#include "platform/myprocess.h"
#include "platform/mythread.h"
#include "tracing/mycrashsignal.h"
#include "tracing/mytrace.h"
#include "web/myurltools.h"
#include "web/mywininet.h"

int32_t HelperWaitMs = 60000;

namespace {

// The wait looks for the marker at least this often, whatever woke it.
constexpr int32_t kHelperPollMs = 100;

// The failures of a helper run that are told, each once per check run: a run
// of many failing addresses must not queue a box per address.
enum THelperFailure : uint32_t {
  kTaskNotWritten = 1,
  kHelperMissing = 2,
  kHelperNotStarted = 4,
  kHelperNoAnswer = 8,
};
std::atomic<uint32_t> gTold{0};

// Held shared by each helper's start from its folder's making to the start
// itself, and alone by the close to stop the starts.
std::shared_mutex gStartLock;
bool gStartsStopped = false;

// A check thread may not open a box itself: the main thread shows it.
void TellOncePerRun(THelperFailure failure, const std::string& text) {
  if ((gTold.fetch_or(failure) & failure) != 0) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    MyUi_Info(text);
    return;
  }
  QMetaObject::invokeMethod(
      app, [text] { MyUi_Info(text); }, Qt::QueuedConnection);
}

// Waits for the marker: woken when an entry of the temp folder is written or
// the helper ends, and looking at least every kHelperPollMs; gives up after
// HelperWaitMs or on abort. A helper that ended without its marker will not
// answer any more. `reaped` tells whether the helper's end was collected, and
// `exitCode` how it ended.
bool WaitForAnswer(const std::string& donePath, int32_t pid, TMyFolderWatch& watch, bool& reaped,
                   int32_t& exitCode) {
  TMyTimeout wait;
  wait.SetMilliseconds(HelperWaitMs);
  for (;;) {
    // Looked at once more after the end: the helper writes its marker before it ends.
    if (MyFile_Exists(donePath)) return true;
    if (reaped || wait.IsExpired() || IsAborted()) return false;
    watch.Wait(kHelperPollMs);
    reaped = MyPlatform_WaitProcess(pid, 0, &exitCode);
  }
}

// Starts the helper on the task and waits for its answer; false when there
// is none to read. `starting` is let go once the helper is started (or not).
bool RunHelper(const std::string& iniPath, const std::string& donePath, const std::string& url,
               std::shared_lock<std::shared_mutex>& starting) {
  const std::string program = HelperProgramPath();
  if (!MyPlatform_IsExecutableFile(program)) {
    starting.unlock();
    TellOncePerRun(kHelperMissing, Translate("File not found:") + "\r\n" + program);
    return false;
  }
  // Watching before the start: the answer may come before the first wait.
  TMyFolderWatch watch(AppState.TempFolder);
  std::string error;
  // The quotes belong to the argument: the helper reads its command line as one text.
  const int32_t pid = MyPlatform_SpawnProcess(program, {"/cmd=\"" + iniPath + "\""},
                                              AppState.ProgramFolder, &error);
  // Running (its program file's own process) or not started: a close finds it from here on.
  starting.unlock();
  if (pid <= 0) {
    TellOncePerRun(kHelperNotStarted,
                   Translate("Helper program could not be started:") + "\r\n" + error);
    return false;
  }
  bool reaped = false;
  int32_t exitCode = 0;
  const bool answered = WaitForAnswer(donePath, pid, watch, reaped, exitCode);
  // A helper that ended without its answer failed (a full disk, a crash, a
  // cache folder it could not make, whose message only its standard error
  // saw). One that ended a load at its memory bounds did its part.
  if (!answered && reaped && exitCode != kMyCheckHelperExitNoVerdict) {
    TellOncePerRun(kHelperNoAnswer, Translate("Helper program ended without an answer:") + "\r\n" +
                                        MyUrl_HidePassword(url));
  }
  // A helper still loading after the wait ends by itself later (or at the
  // program's close); its end is collected then.
  if (!reaped) MyPlatform_ReapInBackground(pid);
  return answered;
}

}  // namespace

void ResetHelperMessages() { gTold = 0; }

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

bool CheckWithHelper(const std::string& url, int32_t& statusCode, std::string& finalUrl,
                     std::string& body) {
  MY_TRACE("CheckWithHelper");
  statusCode = 0;
  finalUrl.clear();
  body.clear();
  std::shared_lock<std::shared_mutex> starting(gStartLock);
  // The program closes: nothing is made, written or told any more.
  if (gStartsStopped) return false;
  // The start said the helper checks nothing this run: it is not tried.
  if (AppState.HelperUnused) return false;
  // A folder that is not its user's own is left empty for the run: then no
  // task is written, no helper started and nothing deleted anywhere.
  std::string unused;
  if (AppState.TempFolder.empty())
    unused = AppState.DataFolder + "/temp";
  else if (AppState.EdgeDataFolder.empty())
    unused = AppState.DataFolder + "/edgedata";
  const bool folder = unused.empty() && MyDir_Force(AppState.TempFolder);
  const std::string iniPath = AppState.TempFolder + "/" + MyUniqueId("") + ".ini";
  const std::string donePath = iniPath + ".done";
  const std::string cacheDir = AppState.EdgeDataFolder + "/" + MyUniqueId("");
  // A helper without its task would find nothing to do: no start, no wait.
  bool answered = false;
  if (!folder || !WriteHelperTask(iniPath, cacheDir, url)) {
    starting.unlock();
    TellOncePerRun(kTaskNotWritten, Translate("Helper task could not be written:") + "\r\n" +
                                        (unused.empty() ? iniPath : unused));
  } else {
    answered = RunHelper(iniPath, donePath, url, starting);
  }
  if (answered) ReadHelperAnswer(iniPath, statusCode, finalUrl, body);
  if (folder) {
    MyFile_Delete(iniPath);
    MyFile_Delete(donePath);
  }
  CleanHelperCache(false);
  return answered;
}

namespace {

// The helper cache folders to delete now: all, or those 3 whole minutes old.
std::vector<std::string> HelperCacheFolders(bool bAll) {
  std::vector<std::string> folders;
  if (AppState.EdgeDataFolder.empty()) return folders;
  const QDir folder(QString::fromStdString(AppState.EdgeDataFolder));
  // An age needs no time zone. Qt's local time has glibc read the zone afresh
  // at every conversion, and check threads clean up at the same time.
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const QFileInfoList entries =
      folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks);
  for (const QFileInfo& e : entries) {
    const std::string path = e.absoluteFilePath().toStdString();
    double modified = 0;
    const qint64 minutes =
        MyPlatform_FileTime(path, modified)
            ? std::llabs(now - static_cast<qint64>(modified * 1000)) / 60000
            : 0;
    if (bAll || minutes >= 3) folders.push_back(path);
  }
  return folders;
}

// One folder at a time, so the library lock is never held for a whole run's worth.
void DeleteHelperCacheFolders(const std::vector<std::string>& folders) {
  for (const std::string& f : folders) (void)MyDir_DeleteTree(f, true);
}

// The removal of a run's end. Joined before any later cleaning and, at the
// latest, when the statics go.
struct TCacheRemoval {
  std::mutex lock;
  std::thread worker;
  ~TCacheRemoval() {
    if (worker.joinable()) worker.join();
  }
};

TCacheRemoval& CacheRemoval() {
  static TCacheRemoval removal;
  return removal;
}

}  // namespace

void FinishHelperCacheCleaning() {
  TCacheRemoval& removal = CacheRemoval();
  std::lock_guard<std::mutex> hold(removal.lock);
  if (removal.worker.joinable()) removal.worker.join();
}

void CleanHelperCache(bool bAll) {
  MY_TRACE("CleanHelperCache");
  FinishHelperCacheCleaning();
  DeleteHelperCacheFolders(HelperCacheFolders(bAll));
}

void CleanHelperCacheInBackground() {
  MY_TRACE("CleanHelperCacheInBackground");
  // Chosen now: the helpers of a run started meanwhile make folders of their own.
  const std::vector<std::string> folders = HelperCacheFolders(true);
  TCacheRemoval& removal = CacheRemoval();
  std::lock_guard<std::mutex> hold(removal.lock);
  if (removal.worker.joinable()) removal.worker.join();
  if (folders.empty()) return;
  try {
    removal.worker = MyPlatform_StartThread([folders] { DeleteHelperCacheFolders(folders); });
  } catch (const std::system_error&) {
    // No thread to be had: the window waits, as it always did.
    DeleteHelperCacheFolders(folders);
  }
}

namespace {

// A helper is this copy's when its task lies in this copy's temp folder. The
// same program file also runs the helpers of copies on other data folders,
// and a helper's crash reporter (started without a task), which ends by
// itself once its report is written.
bool IsOwnHelper(int32_t pid) {
  const QString temp = QDir::cleanPath(QString::fromStdString(AppState.TempFolder));
  for (std::string arg : MyPlatform_ProcessArguments(pid)) {
    const std::string task = MyGetKeyValue(arg, "cmd");
    if (task.empty()) continue;
    return QFileInfo(QString::fromStdString(task)).absolutePath() == temp;
  }
  return false;
}

}  // namespace

void StopHelperStarts(bool stopped) {
  std::unique_lock<std::shared_mutex> hold(gStartLock);
  gStartsStopped = stopped;
}

void KillHelperProcesses() {
  MY_TRACE("KillHelperProcesses");
  const std::string program =
      QFileInfo(QString::fromStdString(HelperProgramPath())).canonicalFilePath().toStdString();
  if (program.empty() || AppState.TempFolder.empty()) return;
  std::vector<int32_t> pids = MyPlatform_FindProcessesByExe(program);
  std::erase_if(pids, [](int32_t pid) { return !IsOwnHelper(pid); });
  for (int32_t pid : pids) MyPlatform_EndProcess(pid, false);
  const auto none = [&pids](bool (*alive)(int32_t)) {
    return [&pids, alive] { return std::none_of(pids.begin(), pids.end(), alive); };
  };
  if (MyWaitFor(none(&MyPlatform_ProcessAlive), 2000, 20)) return;
  // A helper that crashed ends once its crash record is whole and its
  // reporter started; ended by force before, it would leave a cut record, or
  // a whole one nobody reports, or none at all when its handler had only begun.
  MyWaitFor(none([](int32_t pid) {
              return MyPlatform_ProcessAlive(pid) &&
                     (MyCrash_HoldsRecord(pid) || MyCrash_InHandler(pid));
            }),
            (kMyCrashRecordSeconds + 1) * 1000, 20);
  // A helper that ignores the request is ended by force, when it still is
  // one: a process that was a helper's may run its crash reporter by now.
  for (int32_t pid : pids) {
    if (!MyPlatform_ProcessAlive(pid) || !IsOwnHelper(pid)) continue;
    MyPlatform_EndProcess(pid, true);
    MyCrash_DropCutRecord(pid);
  }
}
