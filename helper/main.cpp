#include <QApplication>

#include "foundation/gui/mydialogs.h"
#include "foundation/gui/mykeystate.h"
#include "foundation/mytool.h"
#include "helper/qvedgeform.h"
#include "helper/qvedgemain.h"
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

  QVEdge_PrepareProcess();
  int rc = 0;
  {
    QApplication app(argc, argv);
    QApplication::setApplicationName("qvedge");
    MyDialogs_InstallUiHooks();
    MyKeyState_Install();

    rc = QVEdge_Run();
    // The profile outlives every page made with it, but not the application.
    QVEdge_FreeLoader();
  }

  MyTool_Stop();
  MyTrace_Stop();
  return rc;
}
