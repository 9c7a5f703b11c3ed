#include "foundation/myunits.h"

#include "foundation/mytool.h"
#include "tracing/mydevtrace.h"
#include "tracing/myexcept.h"
#include "tracing/mysysinfo.h"
#include "tracing/mytrace.h"
#include "tracing/mytraceutils.h"

void MyUnits_Start(int argc, char* argv[]) {
  TraceSetCommandLine(argc, argv);
  // Read (and taken out of the environment) before anything starts a thread.
  (void)TraceStartedByRestart();
  TraceDebug_Start();
  MyCmdLine_Set(argc, argv);
  SysInfo_Start();
  MyTrace_Start();
  MyExcept_Start();
  MyTool_Start();
}
