#pragma once

// Connects MyShiftDown, MyCtrlDown, MyAltDown and MyBeep (foundation/mytool.h)
// to the GUI. A GUI program calls this once at start-up.
void MyKeyState_Install();
