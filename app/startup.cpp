#include "app/startup.h"

#include <QApplication>

#include "components/myskinmenu.h"
#include "components/mytaskdialog.h"
#include "foundation/gui/mykeystate.h"
#include "foundation/mydevtools.h"
#include "foundation/mytool.h"
#include "tracing/gui/myexceptgui.h"

void MorvaneStartGui() {
  MyExceptGui_Install();
  // A build check ends here, before any window, with its file written.
  MyTestBuildHook();
  QApplication::setApplicationName("ZK-Morvane");
  // The core's messages and questions show the system's message dialog.
  MyTaskDialog_InstallUiHooks();
  // The developer machine's hooks; elsewhere they do nothing.
  MyEmbedMapFile(false);
  if (MyDevPC) {
    MyDevRefreshLibrary(MyDevLoaderLibrarySource(), "WebView2Loader.dll");
    MyDevRefreshLibrary("G:\\proj\\qrtmain\\exe\\vexlib.dll", "vexlib.dll");
  }
  MyKeyState_Install();
  MySkin_Install();
}
