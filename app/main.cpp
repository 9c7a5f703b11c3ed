#include <QApplication>

#include "tracing/myroutinetable.h"
#include "tracing/mytrace.h"
#include "tracing/mytraceutils.h"

int main(int argc, char* argv[]) {
  // Units start in a fixed order: the trace utilities and the tracer first,
  // the library and program units next, the generated routine table last.
  TraceSetCommandLine(argc, argv);
  MyTrace_Start();
  MyRoutineTable_Register();

  QApplication app(argc, argv);
  QApplication::setApplicationName("ZK-Morvane");

  MyTrace_Stop();
  return 0;
}
