#include <QApplication>

#include "components/mytaskdialog.h"
#include "foundation/gui/mykeystate.h"
#include "foundation/mysingleinstance.h"
#include "foundation/mytool.h"
#include "tracing/myroutinetable.h"
#include "tracing/mysysinfo.h"
#include "tracing/mytrace.h"
#include "tracing/mytraceutils.h"

int main(int argc, char* argv[]) {
  // Units start in a fixed order: the trace utilities and the tracer first,
  // the library units next, the generated routine table last.
  TraceSetCommandLine(argc, argv);
  MyCmdLine_Set(argc, argv);
  SysInfo_Start();
  MyTrace_Start();
  MyTool_Start();
  MyRoutineTable_Register();
  // A second copy ends here at once, without a word.
  MySingleInstance_Check("ZK-Morvane");

  QApplication app(argc, argv);
  QApplication::setApplicationName("ZK-Morvane");
  // The core's messages and questions show the system's message dialog.
  MyTaskDialog_InstallUiHooks();
  MyKeyState_Install();

  MySingleInstance_Release();
  MyTool_Stop();
  MyTrace_Stop();
  return 0;
}
