#pragma once

// The main program's start-up steps, shared by its entry and the start-up
// benchmark so that both start the same way.

// With the application object made: the crash handler's windows, the build
// check (which ends the program when asked for one), the message dialog for the
// core's questions, the key state and the skins.
void MorvaneStartGui();
