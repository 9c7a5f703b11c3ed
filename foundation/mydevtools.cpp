#include "foundation/mydevtools.h"

#include <atomic>
#include <memory>

#include "foundation/myfiles.h"
#include "foundation/mypaths.h"
#include "foundation/mythread.h"
#include "foundation/mytool.h"
#include "foundation/myuihooks.h"
#include "platform/myfileio.h"
#include "platform/myfolders.h"
#include "tracing/mytrace.h"
#include "tracing/mytraceutils.h"

namespace {

std::atomic<int> IsUnderIDECache{-1};
std::atomic<TMyIdeWindowTest> IdeWindowTest{nullptr};
std::atomic<bool> ViewerFound{false};
std::unique_ptr<TMyThreadSafeStringList> DebugLogList;

}  // namespace

void MyDevTools_Start() {
  IsUnderIDECache.store(-1);
  // Nothing adds to the list or reads the note; they are kept as the
  // library's start-up makes them.
  DebugLogList = std::make_unique<TMyThreadSafeStringList>();
  const std::string home = MyPlatform_HomeFolder();
  ViewerFound.store(!home.empty() && MyPlatform_FileExists(home + "/mysys/korvel_dlog.exe"));
}

void MyDevTools_Stop() { DebugLogList.reset(); }

bool MyIsDevPC() { return MyDevPC; }

bool MyIsDevPCMarker() {
  const std::string home = MyPlatform_HomeFolder();
  return !home.empty() && MyPlatform_FileExists(home + "/Telmo-PC.txt");
}

bool MyDebugLogViewerFound() { return ViewerFound.load(); }

std::string MyTestBuildFileName() {
  std::string exe = MyPlatform_ExePath();
  const size_t slash = exe.rfind('/');
  const size_t dot = exe.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) exe.resize(dot);
  return exe + ".testbuild";
}

void MyTestBuildHook() {
  MY_TRACE("mydevtools.MyTestBuildHook");
  std::string line = MyCmdLine();
  const std::string value = MyGetKeyValue(line, "testbuild");
  if (value.empty()) return;
  // The build tool looks for the file; the exit code is 0 either way.
  (void)MyFile_SaveText(MyTestBuildFileName(), value, false);
  MyTerminateNow();
}

void MyEmbedMapFile(bool) {}

bool MyIsUnderIDE() {
  const int cached = IsUnderIDECache.load();
  if (cached >= 0) return cached == 1;
  const TMyIdeWindowTest test = IdeWindowTest.load();
  const bool under = MyDevPC && test != nullptr && test();
  IsUnderIDECache.store(under ? 1 : 0);
  return under;
}

void MyDevTools_SetIdeWindowTest(TMyIdeWindowTest test) { IdeWindowTest.store(test); }

int MyIsUnderIDECacheValue() { return IsUnderIDECache.load(); }
void MySetIsUnderIDECache(int value) { IsUnderIDECache.store(value); }

std::string MyDevLoaderLibrarySource() {
  const std::string home = MyPlatform_HomeFolder();
  if (home.empty()) return {};
  return TraceTrim(TraceIniRead(home + "/mysys/korvel.ini", "Webview2loaderDll"));
}

void MyDevRefreshLibrary(const std::string& source, const std::string& fileName) {
  MY_TRACE("mydevtools.MyDevRefreshLibrary");
  if (!MyDevPC || !MyIsDevPCMarker()) return;
  if (source.empty() || !MyFile_Exists(source)) {
    MyUi_Info("File not found: " + source + "\r\n\r\nCannot check and copy " + fileName);
    return;
  }
  const std::string copy = MyPath_AppDir() + fileName;
  std::string fresh;
  std::string current;
  if (MyFile_LoadString(source, fresh) && MyFile_LoadString(copy, current) && fresh == current)
    return;
  // A copy that cannot be replaced would restart the program again and again.
  if (!MyFile_Copy(source, copy)) {
    MyUi_Info("Cannot copy " + source + "\r\n\r\nto " + copy);
    return;
  }
  RestartApplication();
}
