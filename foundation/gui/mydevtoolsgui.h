#pragma once

// Lets MyIsUnderIDE look for the development environment's window among the
// top-level windows. Each program calls it before its units start.
void MyDevToolsGui_Install();
