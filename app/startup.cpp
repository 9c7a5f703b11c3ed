#include "app/startup.h"

#include <QApplication>

#include "components/myskinmenu.h"
#include "components/mytaskdialog.h"
#include "foundation/gui/mykeystate.h"
#include "foundation/mydevtools.h"
#include "foundation/mytool.h"
#include "tracing/gui/myexceptgui.h"
#include "tracing/mydevtrace.h"
#include "tracing/myexcept.h"
#include "tracing/mysysinfo.h"
#include "tracing/mytrace.h"
#include "tracing/mytraceutils.h"

void MorvaneStartUnits(int argc, char* argv[]) {
  TraceSetCommandLine(argc, argv);
  TraceDebug_Start();
  MyCmdLine_Set(argc, argv);
  SysInfo_Start();
  MyTrace_Start();
  MyExcept_Start();
  MyTool_Start();
}

void MorvaneStartGui() {
  MyExceptGui_Install();
  // A build check ends here, before any window, with its file written.
  MyTestBuildHook();
  QApplication::setApplicationName("ZK-Morvane");
  // The core's messages and questions show the system's message dialog.
  MyTaskDialog_InstallUiHooks();
  MyKeyState_Install();
  MySkin_Install();
}
