#include "checking/check2.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <exception>
#include <vector>

#include "bookmarks/appstate.h"
#include "platform/mythread.h"
#include "checking/check.h"
#include "checking/helperrun.h"
#include "tracing/myexcept.h"
#include "tracing/mytrace.h"
#include "web/mypunycode.h"
#include "web/myurltools.h"
#include "web/mywininet.h"

TCheckThread::TCheckThread(TMyCheck* owner, TMyTickSource clock)
    : Deadline(clock), FOwner(owner) {
  setStackSize(kStackSize);
  setObjectName("TCheckThread");
}

TCheckThread::~TCheckThread() = default;

namespace {

// Never freed: a thread the watchdog gave up on may end while the program's
// statics are being destroyed, and it still lists itself here.
struct TEndedThreads {
  std::mutex Lock;
  std::vector<TCheckThread*> Threads;
};
TEndedThreads& Ended() {
  static auto* ended = new TEndedThreads;
  return *ended;
}

}  // namespace

void TCheckThread::run() {
  MyPlatform_ArmSignalStack();
  SetTraceThreadName("TCheckThread", MyUrl_HidePassword(Url));
  Execute();
  SetTraceThreadName("TCheckThread", "");
  // The last touch of this object on this thread.
  TEndedThreads& ended = Ended();
  std::lock_guard<std::mutex> hold(ended.Lock);
  ended.Threads.push_back(this);
}

size_t TCheckThread::FreeEndedThreads() {
  std::vector<TCheckThread*> done;
  size_t left = 0;
  {
    TEndedThreads& ended = Ended();
    std::lock_guard<std::mutex> hold(ended.Lock);
    auto& list = ended.Threads;
    auto firstDone = std::stable_partition(list.begin(), list.end(),
                                           [](TCheckThread* t) { return !t->isFinished(); });
    done.assign(firstDone, list.end());
    list.erase(firstDone, list.end());
    left = list.size();
  }
  for (TCheckThread* t : done) delete t;
  return left;
}

void TCheckThread::Execute() {
  MY_TRACE("TCheckThread::Execute");
  try {
    if (BeforeCheck) BeforeCheck();
    if (UseHelper) {
      CheckThroughHelper();
    } else {
      CheckWithWinInet();
    }
  } catch (...) {
    MyExcept_Instance()->ApplicationException(this, std::current_exception());
  }
  // A failed check still counts, or the run would wait for it for ever.
  if (!FReported && !StopFlag.Value()) {
    StatusCode = 0;
    Body.clear();
    ReportResult();
  }
}

void TCheckThread::CheckWithWinInet() {
  MY_TRACE("TCheckThread::CheckWithWinInet");
  bool ok = false;
  bool success = false;
  while (!(ok && success) && TriesLeft > 0) {
    --TriesLeft;
    if (MyUrl_HasScheme(Url, "https") || MyUrl_HasScheme(Url, "http")) {
      ok = RequestOnce();
      success = StatusCode >= 200 && StatusCode <= 299;
    }
    // After an abort the result is "abort" whatever comes: no second request
    // that the abort's close of the first one could not reach.
    if (StopFlag.Value() || IsAborted()) break;
  }
  if (!StopFlag.Value()) ReportResult();
}

bool TCheckThread::RequestOnce() {
  MY_TRACE("TCheckThread::RequestOnce");
  Deadline.SetSeconds(Timeout + 120);
  auto client = std::make_shared<TMyWinInet>();
  client->OnAbortQuery = [](TMyWinInet*, bool& abort) { abort = IsAborted(); };
  client->Url = MyPunycode_EncodeUrl(Url);
  client->UseWinInetCookies = SystemCookies;
  client->UserAgent = UserAgent;
  client->UsePreconfigProxy = UsePreconfigProxy;
  client->TimeoutSec = Timeout;
  client->FollowMetaRefreshOn = false;
  client->AcceptLanguage = "en";
  client->MaxSizeKB = kMyCheckMaxSizeKB;
  {
    std::lock_guard<std::mutex> hold(FClientLock);
    WinInet = client;
  }
  ++FRequests;
  bool ok = false;
  try {
    // A close that came before the client was published would be lost.
    if (StopFlag.Value()) client->CloseHandles();
    ok = client->Get();
    Body = client->Body;
    StatusCode = client->StatusCode < 0 ? 0 : client->StatusCode;
    Redirected = Redirected || client->Redirected;
    if (Redirected) FinalUrl = client->Url;
  } catch (...) {
    Deadline.Clear();
    std::lock_guard<std::mutex> hold(FClientLock);
    WinInet.reset();
    throw;
  }
  Deadline.Clear();
  std::lock_guard<std::mutex> hold(FClientLock);
  WinInet.reset();
  return ok;
}

void TCheckThread::CheckThroughHelper() {
  MY_TRACE("TCheckThread::CheckThroughHelper");
  HelperAnswered = CheckWithHelper(Url, StatusCode, FinalUrl, Body);
  ReportResult();
}

void TCheckThread::CloseHandles() {
  std::shared_ptr<TMyWinInet> client;
  {
    std::lock_guard<std::mutex> hold(FClientLock);
    client = WinInet;
  }
  if (client) client->CloseHandles();
}

void TCheckThread::ReportResult() {
  MY_TRACE("TCheckThread::ReportResult");
  FReported = true;
  if (StopFlag.Value()) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // Blocks until the main thread ran it; the main thread never waits on this thread.
  QMetaObject::invokeMethod(app, [this] { ReportResultOnMainThread(); },
                            Qt::BlockingQueuedConnection);
}

void TCheckThread::ReportResultOnMainThread() {
  MY_TRACE("TCheckThread::ReportResultOnMainThread");
  // The watchdog may have given this thread up after the thread's own test.
  if (StopFlag.Value() || FOwner.isNull()) return;
  FOwner->ThreadFinished(this);
}
