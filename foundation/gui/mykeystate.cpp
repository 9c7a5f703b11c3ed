#include "foundation/gui/mykeystate.h"

#include "foundation/mytool.h"
#include "platform/gui/mykeys.h"

void MyKeyState_Install() {
  TMyKeyStateHooks hooks;
  hooks.ShiftDown = &MyPlatform_ShiftDown;
  hooks.CtrlDown = &MyPlatform_CtrlDown;
  hooks.AltDown = &MyPlatform_AltDown;
  hooks.Beep = &MyPlatform_Beep;
  MyKeyState_SetHooks(hooks);
}
