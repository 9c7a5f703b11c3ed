#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The answer codes of a question box.
constexpr int32_t MY_IDYES = 6;
constexpr int32_t MY_IDNO = 7;
constexpr int32_t MY_IDCANCEL = 2;

// How a core routine reaches the user without linking any GUI: the GUI target
// installs these at start-up (MyDialogs_InstallUiHooks). `top` asks for the
// box that stays above all windows. Unset members keep the safe default.
struct TMyUiHooks {
  std::function<void(const std::string& text, bool top)> info;
  // A message under a header line of its own.
  std::function<void(const std::string& header, const std::string& text)> message;
  std::function<int32_t(const std::string& text, bool top)> yesNoCancel;
  std::function<int32_t(const std::string& text, bool top)> yesNo;
};

void MyUiHooks_Install(const TMyUiHooks& hooks);
// Back to the defaults: the text of an information goes to stderr, a
// Yes/No/Cancel question answers Cancel, a Yes/No question answers No.
void MyUiHooks_Clear();

// Once the program closes because its session or terminal asked (a logout,
// `kill`, Ctrl+C), nobody may be there to answer, and a box that waited would
// keep the close from its end. From then on nothing waits for the user: a
// message goes to standard error and the error log, a question too, and it
// takes the answer a headless run takes (Cancel, No).
void MyUi_SetNobodyAnswers(bool on);
bool MyUi_NobodyAnswers();
// A message no box shows: to standard error and the error log.
void MyUi_Unshown(const std::string& text);
// The same for a question, noting the answer it takes (MY_IDNO or
// MY_IDCANCEL), which it returns.
int32_t MyUi_Unasked(const std::string& text, int32_t answer);

void MyUi_Info(const std::string& text);
void MyUi_InfoTop(const std::string& text);
// Without a message hook the header goes above the text, through the info hook.
void MyUi_Message(const std::string& header, const std::string& text);
int32_t MyUi_YesNoCancel(const std::string& text);
int32_t MyUi_YesNoCancelTop(const std::string& text);
int32_t MyUi_YesNoTop(const std::string& text);
// A system-modal Yes/No question; True only for Yes, so without a GUI a retry
// loop ends instead of spinning.
bool MyUi_AskTryAgain(const std::string& text);
