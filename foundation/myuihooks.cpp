#include "foundation/myuihooks.h"

#include <atomic>
#include <cstdio>
#include <mutex>

#include "foundation/myurlmask.h"
#include "tracing/myexcept.h"

namespace {

std::atomic<bool> NobodyAnswers{false};

std::mutex& HooksLock() {
  static std::mutex* lock = new std::mutex;  // never destroyed: safe during exit
  return *lock;
}

TMyUiHooks& Hooks() {
  static TMyUiHooks* hooks = new TMyUiHooks;
  return *hooks;
}

// A copy is taken so the box runs outside the lock (it may take long and may
// install hooks itself).
TMyUiHooks Current() {
  std::lock_guard<std::mutex> guard(HooksLock());
  return Hooks();
}

// A message names addresses as it was given them: their passwords never show.
void Info(const std::string& message, bool top) {
  const std::string text = MyUrl_HidePasswords(message);
  if (NobodyAnswers.load()) {
    MyUi_Unshown(text);
    return;
  }
  TMyUiHooks h = Current();
  if (h.info) {
    h.info(text, top);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
}

int32_t YesNoCancel(const std::string& question, bool top) {
  const std::string text = MyUrl_HidePasswords(question);
  if (NobodyAnswers.load()) return MyUi_Unasked(text, MY_IDCANCEL);
  TMyUiHooks h = Current();
  return h.yesNoCancel ? h.yesNoCancel(text, top) : MY_IDCANCEL;
}

int32_t YesNo(const std::string& question, bool top) {
  const std::string text = MyUrl_HidePasswords(question);
  if (NobodyAnswers.load()) return MyUi_Unasked(text, MY_IDNO);
  TMyUiHooks h = Current();
  return h.yesNo ? h.yesNo(text, top) : MY_IDNO;
}

}  // namespace

void MyUiHooks_Install(const TMyUiHooks& hooks) {
  std::lock_guard<std::mutex> guard(HooksLock());
  Hooks() = hooks;
}

void MyUiHooks_Clear() {
  std::lock_guard<std::mutex> guard(HooksLock());
  Hooks() = TMyUiHooks{};
}

void MyUi_SetNobodyAnswers(bool on) { NobodyAnswers.store(on); }

bool MyUi_NobodyAnswers() { return NobodyAnswers.load(); }

void MyUi_Unshown(const std::string& message) {
  const std::string text = MyUrl_HidePasswords(message);
  // A terminal shows a line break as LF alone.
  std::string lines;
  lines.reserve(text.size());
  for (char c : text)
    if (c != '\r') lines += c;
  std::fprintf(stderr, "%s\n", lines.c_str());
  std::fflush(stderr);
  if (MyExcept) MyExcept->WriteMessage(text);
}

int32_t MyUi_Unasked(const std::string& text, int32_t answer) {
  MyUi_Unshown(text + "\r\n(answered " + (answer == MY_IDNO ? "No" : "Cancel") +
               ": nobody was there to answer)");
  return answer;
}

void MyUi_Info(const std::string& text) { Info(text, false); }
void MyUi_InfoTop(const std::string& text) { Info(text, true); }
void MyUi_Message(const std::string& header, const std::string& text) {
  TMyUiHooks h = Current();
  if (h.message && !NobodyAnswers.load()) {
    h.message(MyUrl_HidePasswords(header), MyUrl_HidePasswords(text));
    return;
  }
  Info(header + "\r\n\r\n" + text, false);
}
int32_t MyUi_YesNoCancel(const std::string& text) { return YesNoCancel(text, false); }
int32_t MyUi_YesNoCancelTop(const std::string& text) { return YesNoCancel(text, true); }
int32_t MyUi_YesNoTop(const std::string& text) { return YesNo(text, true); }
bool MyUi_AskTryAgain(const std::string& text) { return YesNo(text, true) == MY_IDYES; }
