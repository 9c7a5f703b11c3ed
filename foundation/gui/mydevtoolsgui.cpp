#include "foundation/gui/mydevtoolsgui.h"

#include "foundation/gui/mywindows.h"
#include "foundation/mydevtools.h"

bool MyIsUnderIDE() {
  const int cached = MyIsUnderIDECacheValue();
  if (cached >= 0) return cached == 1;
  const bool under = MyIsDevPC() && MyFindWindowByExe("Qt Creator", "qtcreator") != 0;
  MySetIsUnderIDECache(under ? 1 : 0);
  return under;
}
