#pragma once

// Modifier keys as the GUI's event queue last saw them; false without a GUI
// application object.
bool MyPlatform_ShiftDown();
bool MyPlatform_CtrlDown();
bool MyPlatform_AltDown();
// The desktop's beep; nothing without a widgets application object.
void MyPlatform_Beep();
