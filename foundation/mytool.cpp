#include "foundation/mytool.h"

#include <time.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/myascii.h"
#include "foundation/mycase.h"
#include "foundation/mydevtools.h"
#include "platform/myinet.h"
#include "platform/myclock.h"
#include "platform/myfileio.h"
#include "platform/myfolders.h"
#include "platform/myprocess.h"
#include "platform/mythread.h"
#include "tracing/myprofiler.h"
#include "tracing/mytrace.h"

bool MyDevPC = false;
bool MyBeepOn = false;
int32_t MyUniqueCounter = 1;

namespace {

bool started = false;

TMyKeyStateHooks& KeyHooks() {
  static TMyKeyStateHooks hooks;
  return hooks;
}

std::string& StoredCmdLine() {
  static std::string text;
  return text;
}

unsigned char UpAscii(unsigned char c) { return MyAscii_Upper(c); }

bool SameTextAt(std::string_view text, size_t pos, std::string_view what) {
  if (pos + what.size() > text.size()) return false;
  for (size_t i = 0; i < what.size(); ++i) {
    if (UpAscii(static_cast<unsigned char>(text[pos + i])) !=
        UpAscii(static_cast<unsigned char>(what[i])))
      return false;
  }
  return true;
}

size_t FindText(std::string_view text, std::string_view what) {
  if (what.size() > text.size()) return std::string::npos;
  for (size_t i = 0; i + what.size() <= text.size(); ++i) {
    if (SameTextAt(text, i, what)) return i;
  }
  return std::string::npos;
}

std::string TrimControls(std::string_view s) {
  size_t a = 0;
  size_t b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) < 33) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) < 33) --b;
  return std::string(s.substr(a, b - a));
}

bool InsideQuotes(std::string_view text, size_t pos) {
  size_t quotes = 0;
  for (size_t i = 0; i < pos; ++i) {
    if (text[i] == '"') ++quotes;
  }
  return quotes % 2 == 1;
}

// Removes every occurrence of `what` that lies outside a double-quoted value,
// matching on the text as it was (as a replace-all does).
bool RemoveOutsideQuotes(std::string& text, std::string_view what) {
  if (what.empty()) return false;
  std::string out;
  out.reserve(text.size());
  bool quoted = false;
  bool removed = false;
  size_t i = 0;
  while (i < text.size()) {
    if (!quoted && SameTextAt(text, i, what)) {
      i += what.size();
      removed = true;
      continue;
    }
    if (text[i] == '"') quoted = !quoted;
    out += text[i];
    ++i;
  }
  if (removed) text = std::move(out);
  return removed;
}

bool RemoveTrailing(std::string& text, std::string_view what) {
  if (text.size() < what.size()) return false;
  const size_t pos = text.size() - what.size();
  if (!SameTextAt(text, pos, what) || InsideQuotes(text, pos)) return false;
  text.erase(pos);
  return true;
}

// Key=value, where the key is a word, optionally led by "/" or "-" ("/cmd=...").
bool IsKeyValueArg(const std::string& arg) {
  const size_t eq = arg.find('=');
  if (eq == std::string::npos) return false;
  const size_t start = (arg[0] == '/' || arg[0] == '-') ? 1 : 0;
  if (eq <= start) return false;
  for (size_t i = start; i < eq; ++i) {
    const char c = arg[i];
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-' || c == '.';
    if (!word) return false;
  }
  // A value that already carries its quotes is left alone.
  return !(arg.size() >= eq + 3 && arg[eq + 1] == '"' && arg.back() == '"');
}

}  // namespace

// ---- Locks and deadlines ------------------------------------------------------

TMyCriticalSection& MyToolLock() {
  // Deliberately never destroyed: threads may still finish file work during exit.
  static TMyCriticalSection* lock = new TMyCriticalSection;
  return *lock;
}

TMyTimeout::TMyTimeout(TMyTickSource now) : FNow(now) {}

uint64_t TMyTimeout::Now() const { return FNow != nullptr ? FNow() : MyPlatform_TickCount64(); }

void TMyTimeout::Clear() {
  MY_TRACE("TMyTimeout::Clear");
  std::lock_guard<TMyCriticalSection> guard(FLock);
  FDeadline = 0;
}

void TMyTimeout::SetSeconds(int32_t n) {
  MY_TRACE("TMyTimeout::SetSeconds");
  if (n < 1) n = 120;
  std::lock_guard<TMyCriticalSection> guard(FLock);
  FDeadline = static_cast<int64_t>(Now() + static_cast<uint64_t>(n) * 1000u);
}

void TMyTimeout::SetMilliseconds(int32_t n) {
  MY_TRACE("TMyTimeout::SetMilliseconds");
  if (n < 1) n = 500;
  std::lock_guard<TMyCriticalSection> guard(FLock);
  FDeadline = static_cast<int64_t>(Now() + static_cast<uint64_t>(n));
}

bool TMyTimeout::IsExpired() {
  MY_TRACE("TMyTimeout::IsExpired");
  std::lock_guard<TMyCriticalSection> guard(FLock);
  if (FDeadline == 0) return false;
  return Now() > static_cast<uint64_t>(FDeadline);
}

int64_t TMyTimeout::Deadline() {
  std::lock_guard<TMyCriticalSection> guard(FLock);
  return FDeadline;
}

bool MyIsMainThread() { return MyPlatform_IsMainThread(); }

void MyDelay(int32_t n) {
  MY_TRACE("MyDelay");
  if (n < 1) n = 1;
  TMyTimeout timeout;
  timeout.SetMilliseconds(n);
  const bool pump = MyIsMainThread() && QCoreApplication::instance() != nullptr;
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (pump) QCoreApplication::processEvents(QEventLoop::AllEvents);
  } while (!timeout.IsExpired());
}

bool MyWaitFor(const std::function<bool()>& done, int32_t maxMs, int32_t pollMs) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    // Called while the loop's own posted events are handed out (a queued
    // close), this loop is not handed the events posted before it began, as
    // a check's first bookmark: they are sent here.
    QCoreApplication::sendPostedEvents();
    if (done()) loop.quit();
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  poll.start(pollMs < 1 ? 1 : pollMs);
  if (maxMs >= 0) limit.start(maxMs);
  loop.exec();
  return done();
}

// ---- Start-up -----------------------------------------------------------------

void MyTool_Start() {
  if (started) return;
  // The library units before the utility unit, in their order: the
  // development-environment cache, the profiler, the debug log.
  MyDevTools_Start();
  Profiler_Start();
  MyCaseTable_Build();
  // The internet client's process-wide set-up belongs on the main thread, before any check runs.
  MyInet_GlobalInit();
  std::srand(static_cast<unsigned>(MyPlatform_TickCount64()));
  started = true;
  const std::string home = MyPlatform_HomeFolder();
  MyDevPC = !home.empty() && MyPlatform_FileExists(home + "/mysys/korvel_dlog.exe") &&
            MyPlatform_FileExists(home + "/mysys/korvel.ini");
  MyBeepOn = true;
  {
    std::lock_guard<TMyCriticalSection> guard(MyToolLock());
    MyUniqueCounter = 1;
  }
  // The development-environment cache, filled once the developer machine is known.
  (void)MyIsUnderIDE();
}

void MyTool_Stop() {
  if (!started) return;
  started = false;
  Profiler_Stop();
  MyDevTools_Stop();
}

std::string MyUniqueId(std::string_view prefix) {
  MY_TRACE("MyUniqueId");
  int32_t counter = 0;
  {
    std::lock_guard<TMyCriticalSection> guard(MyToolLock());
    ++MyUniqueCounter;
    if (MyUniqueCounter > 999999) MyUniqueCounter = 1;
    counter = MyUniqueCounter;
  }
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
  const time_t secs = static_cast<time_t>(ms.count() / 1000);
  tm local{};
  localtime_r(&secs, &local);
  char stamp[48];
  snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d%03d%d", local.tm_year + 1900,
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
           static_cast<int>(ms.count() % 1000), counter);
  std::string result(prefix);
  result += stamp;
  return result;
}

void MyTerminateNow(int exitCode) { MyPlatform_TerminateNow(exitCode); }

// ---- Keyboard state and beep --------------------------------------------------

void MyKeyState_SetHooks(const TMyKeyStateHooks& hooks) { KeyHooks() = hooks; }

bool MyShiftDown() { return KeyHooks().ShiftDown != nullptr && KeyHooks().ShiftDown(); }
bool MyCtrlDown() { return KeyHooks().CtrlDown != nullptr && KeyHooks().CtrlDown(); }
bool MyAltDown() { return KeyHooks().AltDown != nullptr && KeyHooks().AltDown(); }

void MyBeep() {
  if (MyBeepOn && KeyHooks().Beep != nullptr) KeyHooks().Beep();
}

// ---- Command line -------------------------------------------------------------

std::string MyCmdLine_FromArgs(const std::vector<std::string>& args) {
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (i > 0) text += ' ';
    if (i == 0) {
      text += '"' + arg + '"';
    } else if (IsKeyValueArg(arg)) {
      const size_t eq = arg.find('=');
      text += arg.substr(0, eq + 1) + '"' + arg.substr(eq + 1) + '"';
    } else if (arg.find(' ') != std::string::npos || arg.empty()) {
      text += '"' + arg + '"';
    } else {
      text += arg;
    }
  }
  return text;
}

void MyCmdLine_Set(int argc, char* argv[]) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  StoredCmdLine() = MyCmdLine_FromArgs(args);
}

std::string MyCmdLine() { return StoredCmdLine(); }

std::string MyGetKeyValue(std::string& text, std::string key) {
  MY_TRACE("MyGetKeyValue");
  std::erase(key, '=');
  if (key.empty()) return {};
  const size_t pos = FindText(text, key + "=");
  if (pos == std::string::npos) return {};
  text.erase(pos, key.size());
  const size_t eq = pos;
  const size_t open = text.find('"', eq);
  if (open == std::string::npos) return {};
  const size_t close = text.find('"', open + 1);
  if (close == std::string::npos) return {};
  std::string value = text.substr(open + 1, close - open - 1);
  text.erase(open, close - open + 1);
  text = TrimControls(text);
  return value;
}

bool MyCmdLine_Switch(std::string& text, std::string name) {
  MY_TRACE("MyCmdLine_Switch");
  if (!name.empty() && name[0] == '/') name.erase(0, 1);
  if (!name.empty() && name[0] == '-') name.erase(0, 1);
  if (name.empty()) return false;
  bool removed = RemoveOutsideQuotes(text, "-" + name + " ");
  removed = RemoveOutsideQuotes(text, "/" + name + " ") || removed;
  removed = RemoveTrailing(text, " /" + name) || removed;
  removed = RemoveTrailing(text, " -" + name) || removed;
  return removed;
}
