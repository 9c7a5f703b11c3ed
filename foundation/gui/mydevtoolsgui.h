#pragma once

// Whether the program runs on the developer machine while the development
// environment (Qt Creator) is open; asked once, then cached.
bool MyIsUnderIDE();
