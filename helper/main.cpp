#include <QApplication>

#include "foundation/gui/mydevtoolsgui.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/gui/mykeystate.h"
#include "foundation/mydevtools.h"
#include "foundation/mytool.h"
#include "foundation/myunits.h"
#include "platform/myfolders.h"
#include "helper/qvedgeform.h"
#include "helper/qvedgemain.h"
#include "tracing/gui/myexceptgui.h"
#include "tracing/myroutinetable.h"
#include "tracing/mytrace.h"

int main(int argc, char* argv[]) {
  // Before Qt reads them: a relative folder there would be made below the
  // working folder.
  MyPlatform_DropRelativeXdgFolders();
  // Units start in a fixed order: the trace utilities and the tracer first,
  // the library units next, the generated routine table last.
  // After a fatal signal the program runs again only to report it.
  if (int exitCode = 0; MyCrashReporter_Run(argc, argv, exitCode)) return exitCode;
  MyDevToolsGui_Install();
  MyUnits_Start(argc, argv);
  MyRoutineTable_Register();

  QVEdge_PrepareProcess();
  int rc = 0;
  {
    TMyApplication app(argc, argv);
    MyExceptGui_Install();
  // A build check ends here, before any window, with its file written.
  MyTestBuildHook();
    QApplication::setApplicationName("qvedge");
    MyDialogs_InstallUiHooks();
    if (MyDevPC) MyDevRefreshLibrary(MyDevLoaderLibrarySource(), "WebView2Loader.dll");
    MyKeyState_Install();

    rc = QVEdge_Run();
    // The profile outlives every page made with it, but not the application.
    QVEdge_FreeLoader();
  }

  MyTool_Stop();
  MyTrace_Stop();
  return rc;
}
