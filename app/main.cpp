#include <QApplication>

#include "app/mainform.h"
#include "components/myskinmenu.h"
#include "components/mytaskdialog.h"
#include "foundation/gui/mykeystate.h"
#include "foundation/mysingleinstance.h"
#include "foundation/mydevtools.h"
#include "foundation/mytool.h"
#include "tracing/gui/myexceptgui.h"
#include "tracing/mydevtrace.h"
#include "tracing/myexcept.h"
#include "tracing/myroutinetable.h"
#include "tracing/mysysinfo.h"
#include "tracing/mytrace.h"
#include "tracing/mytraceutils.h"

int main(int argc, char* argv[]) {
  // Units start in a fixed order: the trace utilities and the tracer first,
  // the library units next, the generated routine table last.
  // After a fatal signal the program runs again only to report it.
  if (int exitCode = 0; MyCrashReporter_Run(argc, argv, exitCode)) return exitCode;
  TraceSetCommandLine(argc, argv);
  TraceDebug_Start();
  MyCmdLine_Set(argc, argv);
  SysInfo_Start();
  MyTrace_Start();
  MyExcept_Start();
  MyTool_Start();
  MyRoutineTable_Register();
  // A second copy ends here at once, without a word.
  MySingleInstance_Check("ZK-Morvane");

  TMyApplication app(argc, argv);
  MyExceptGui_Install();
  // A build check ends here, before any window, with its file written.
  MyTestBuildHook();
  QApplication::setApplicationName("ZK-Morvane");
  // The core's messages and questions show the system's message dialog.
  MyTaskDialog_InstallUiHooks();
  MyKeyState_Install();
  MySkin_Install();

  int exitCode = 0;
  {
    TfrmMain window;
    window.show();
    exitCode = app.exec();
  }

  MySingleInstance_Release();
  MyTool_Stop();
  MyTrace_Stop();
  return exitCode;
}
