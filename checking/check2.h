#pragma once

// One check of a web address away from the main thread: up to two requests
// with the HTTP client, or one helper-program run for the retry of an address
// that failed. The result goes back through a call that runs on the main
// thread; a thread given up by the watchdog ends without reporting.

#include <QPointer>
#include <QThread>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/mythread.h"
#include "foundation/mytool.h"
#include "web/myurltools.h"

class TMyCheck;
class TMyWinInet;

// A started thread frees itself when it ends: its body's last step puts it on
// a list that the main thread sweeps whenever it is awake for the run anyway
// (FreeEndedThreads), deleting those Qt has finished with. So ending costs the
// main thread no wake-up of its own and never a wait for Qt's thread teardown.
// No Q_OBJECT: it adds no signals or slots.
class TCheckThread : public QThread {
 public:
  static constexpr uint32_t kStackSize = 4 * 1024 * 1024;

  // clock: the deadline's tick source (null: the system's).
  explicit TCheckThread(TMyCheck* owner, TMyTickSource clock = nullptr);
  ~TCheckThread() override;

  bool UseHelper = false;
  TMyTimeout Deadline;  // armed only while a request runs
  int32_t Index = 0;
  int32_t TriesLeft = 2;
  bool UsePreconfigProxy = true;
  bool SystemCookies = false;
  int32_t Timeout = 60;
  TMyThreadSafeBoolean StopFlag;
  std::string Url;
  // The bookmark's address as the scheduler split it; main thread only.
  RCrackUrl Checked;
  std::string UserAgent;
  std::string Body;
  std::string FinalUrl;
  int32_t StatusCode = 0;
  bool Redirected = false;
  // The helper route brought an answer; without one the direct check's result stands.
  bool HelperAnswered = false;
  // Runs on the thread before the check (a test's fault injection).
  std::function<void()> BeforeCheck;

  // Main thread: breaks the request that runs now, if any.
  void CloseHandles();
  // What the report does on the main thread: nothing once StopFlag is set.
  void ReportResultOnMainThread();
  // Requests made, for the helper route's "no direct request" promise.
  int32_t RequestCount() const { return FRequests; }

  // Main thread: deletes the ended threads that Qt has finished with; the
  // others stay listed for a later sweep. Answers how many are still listed.
  static size_t FreeEndedThreads();

 protected:
  void run() override;

 private:
  void Execute();
  void CheckWithWinInet();
  bool RequestOnce();
  void CheckThroughHelper();
  void ReportResult();

  QPointer<TMyCheck> FOwner;
  std::mutex FClientLock;  // guards WinInet only, never held across a request
  std::shared_ptr<TMyWinInet> WinInet;
  bool FReported = false;
  int32_t FRequests = 0;
};
