#include <QApplication>

#include "app/mainform.h"
#include "app/startup.h"
#include "bookmarks/appstate.h"
#include "foundation/gui/mydevtoolsgui.h"
#include "foundation/mysingleinstance.h"
#include "foundation/mytool.h"
#include "foundation/myunits.h"
#include "platform/myfolders.h"
#include "platform/gui/myclosesignals.h"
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
  // A second copy on the same data folder ends here at once, without a word.
  MySingleInstance_Check("ZK-Morvane", ProgramDataFolderChoice().Folder);

  TMyApplication app(argc, argv);
  MorvaneStartGui();
  // A logout, `kill` or Ctrl+C closes the program as a confirmed close does.
  MyPlatform_CatchCloseSignals([] {
    if (frmMain != nullptr) frmMain->CloseBySignal();
  });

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
