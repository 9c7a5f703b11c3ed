#pragma once

#include <cstdint>
#include <string>

// The trace utilities that need a GUI. The core trace library stays free of
// Widgets; programs link this part beside it.

// Information box with the application's title as caption and an OK button,
// modal for the whole application and kept on top; owner: the active window.
void TraceMessageBox(const std::string& text);
void TraceClipboardSetText(const std::string& s);
std::string TraceClipboardGetText();
// The screen's logical dots per inch; 96 when there is no screen.
int32_t TraceScreenDpi();
// 12, 16, 24 and 32 stepped up for the screen's DPI (see TraceIconSizeForDpi).
int32_t TraceIconSize(int32_t size);
// Hands the address to the desktop's default handler; true when it took it.
[[nodiscard]] bool TraceOpenUrl(const std::string& url);
