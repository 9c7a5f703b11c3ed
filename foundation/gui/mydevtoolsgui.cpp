#include "foundation/gui/mydevtoolsgui.h"

#include "foundation/gui/mywindows.h"
#include "foundation/mydevtools.h"

void MyDevToolsGui_Install() {
  MyDevTools_SetIdeWindowTest([] { return MyFindWindowByExe("Qt Creator", "qtcreator") != 0; });
}
