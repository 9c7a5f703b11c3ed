#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <filesystem>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarkview.h"
#include "checking/helperrun.h"
#include "checking/laststatus.h"
#include "checktest.h"
#include "foundation/myfiles.h"
#include "httpserver.h"
#include "tracing/myexcept.h"
#include "web/mywininet.h"

namespace {

using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::HttpServer;

size_t CountPath(const HttpServer& server, const std::string& path) {
  size_t n = 0;
  for (const auto& r : server.Requests()) n += r.path == path ? 1 : 0;
  return n;
}

// Real check threads against the loopback server.
class RealThreadRunTest : public CheckRunTest {
 protected:
  void SetUp() override {
    CheckRunTest::SetUp();
    // The program's check threads run in the idle class, and what they start
    // inherits it: two busy loops per processor hold such a run back for
    // minutes. No case here is about the class.
    check->StartThread = [](TCheckThread* t) { t->start(); };
    server.Route("/ok", [](const HttpRequest&, HttpResponse& r) {
      r.body = "<html><title>Fine</title><body>a fine page</body></html>";
    });
    server.Route("/missing", [](const HttpRequest&, HttpResponse& r) {
      r.status = 404;
      r.body = "<html><title>Not here</title></html>";
    });
    server.Route("/hop1", testsupport::Redirect(301, "/hop2"));
    server.Route("/hop2", testsupport::Redirect(302, "/final"));
    server.Route("/final", [](const HttpRequest&, HttpResponse& r) {
      r.body = "<html><title>Arrived</title><body>the last page</body></html>";
    });
    server.Route("/stall",
                 [](const HttpRequest&, HttpResponse& r) { r.stallBeforeHeadersMs = 120000; });
  }
  void TearDown() override {
    CheckRunTest::TearDown();
    MyExcept_Instance()->OnException = nullptr;
  }
  HttpServer server;
};

TEST_F(RealThreadRunTest, AnswersRedirectsAndOneRetryThroughTheHelper) {
  // The helper answers the retry with the same 404.
  FakeHelper(
      "printf 'Statuscode=404\\nUrlAfterCheck=%s\\nMem=Og==\\n' \"$(grep ^url= \"$ini\" | "
      "cut -d= -f2-)\" > \"$ini.tmp\" && mv \"$ini.tmp\" \"$ini\" && printf 1 > \"$ini.done\"\n");
  AddRows({server.Url("/ok"), server.Url("/missing"), server.Url("/hop1")});
  ASSERT_TRUE(check->CheckBookmarks());
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(CountPath(server, "/ok"), 1u);
  EXPECT_EQ(CountPath(server, "/missing"), 2u);  // two direct attempts; the helper asks nothing
  EXPECT_EQ(CountPath(server, "/final"), 1u);
  EXPECT_EQ(Error(0) + "|" + Status(0), "|OK");
  EXPECT_EQ(Error(1) + "|" + Status(1), "404|file not found");
  EXPECT_EQ(Error(2) + "|" + Status(2), "|redirected, OK");
  EXPECT_EQ(bookmarks[2]->FinalUrl, server.Url("/final"));
  EXPECT_EQ(AppState.Total, 4);
  EXPECT_EQ(AppState.Done, 4);
  for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(Image(r), kCheckImageDone);
  // The exchange files are gone.
  EXPECT_TRUE(std::filesystem::is_empty(AppState.TempFolder));
}

// The server names the final page; a TAB, CR or LF in that name must not reach a
// stored status, where it would make another field of the result file.
TEST_F(RealThreadRunTest, ServerTextInAStatusCannotAddAField) {
  server.Route("/to-tab", testsupport::Redirect(302, "/ok/x\t404.html"));
  server.Fallback([](const HttpRequest&, HttpResponse& r) {
    r.body = "<html><title>Fine</title><body>a fine page</body></html>";
  });
  TBookmarkUiHooks ui;
  ui.currentSource = [] { return std::string(kSourceChrome); };
  BookmarkUi_Install(ui);
  AddRows({server.Url("/to-tab")});
  ASSERT_TRUE(check->CheckBookmarks());
  ASSERT_TRUE(WaitForRunEnd());
  ASSERT_NE(bookmarks[0]->FinalUrl.str().find('\t'), std::string::npos)
      << "the server's name as sent";
  EXPECT_EQ(Status(0), "redirected, file not found (file name / x 404.html)");
  EXPECT_EQ(bookmarks[0]->Status, Status(0));
  SaveLastStatus(kSourceChrome);
  const std::string stored = MyFile_ReadString(StatusFileName(kSourceChrome));
  EXPECT_EQ(stored,
            server.Url("/to-tab") + "\t\tredirected, file not found (file name / x 404.html)\r\n");
}

// A page's meta refresh through the whole road: the classification judges it
// against the address the check asked for (blanks escaped), split once.
TEST_F(RealThreadRunTest, MetaRefreshIsJudgedAgainstTheAddressAsAsked) {
  server.Fallback([](const HttpRequest& q, HttpResponse& r) {
    const bool stays = q.path.find("stay") != std::string::npos;
    r.body = std::string("<html><head><meta http-equiv=\"refresh\" content=\"0; url=") +
             (stays ? "next.html" : "/other/next.html") + "\"></head><body>moving on</body></html>";
  });
  AddRows(
      {server.Url("/two words/stay"), server.Url("/two words/leave"), server.Url("/plain/stay")});
  ASSERT_TRUE(check->CheckBookmarks());
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Status(0), "OK");
  EXPECT_EQ(Status(1), "HTML-Redirection");
  EXPECT_EQ(Status(2), "OK");
  EXPECT_EQ(bookmarks[0]->CheckUrl, server.Url("/two%20words/stay"));
}

TEST_F(RealThreadRunTest, EndedThreadsAreFreedWithoutAWaitOnThem) {
  std::vector<QPointer<TCheckThread>> started;
  check->StartThread = [&started](TCheckThread* t) {
    started.emplace_back(t);
    t->start();
  };
  AddRows({server.Url("/ok"), server.Url("/final"), server.Url("/ok")});
  ASSERT_TRUE(check->CheckBookmarks());
  ASSERT_TRUE(WaitForRunEnd());
  ASSERT_EQ(started.size(), 3u);
  // The run's last threads end after their reports; the watchdog's next
  // sweep (or the next run's first start) frees them.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (TCheckThread::FreeEndedThreads() > 0 ||
         std::any_of(started.begin(), started.end(),
                     [](const QPointer<TCheckThread>& t) { return !t.isNull(); })) {
    ASSERT_LT(std::chrono::steady_clock::now(), until);
    check->WatchdogTimer();
    QThread::msleep(5);
  }
  EXPECT_TRUE(check->Threads.empty());
}

TEST_F(RealThreadRunTest, AbortBreaksAHangingRequest) {
  AddRows({server.Url("/stall"), server.Url("/ok")});
  ASSERT_TRUE(check->CheckBookmarks());
  while (CountPath(server, "/stall") == 0 || AppState.Done == 0) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  check->CheckAbort();
  EXPECT_FALSE(AppState.Checking);
  EXPECT_EQ(Status(0), "abort");
  EXPECT_EQ(Status(1), "OK");
  // The client closed the connection rather than waiting the stall out.
  EXPECT_TRUE(server.WaitForStallsCutShort(1));
  EXPECT_EQ(CountPath(server, "/stall"), 1u);
}

std::atomic<uint64_t> gGivenUpNow{1000000};
uint64_t GivenUpClock() { return gGivenUpNow.load(); }

// A thread the watchdog gave up on may go on after the window closed and freed
// its state, and while the program's statics go: it must find nothing freed
// (the ThreadSanitizer build of this test sees any such touch).
TEST_F(RealThreadRunTest, ThreadGivenUpByTheWatchdogEndsSafelyAfterTheClose) {
  FakeHelper(
      "printf 'Statuscode=404\\nUrlAfterCheck=x\\nMem=Og==\\n' > \"$ini.tmp\" && "
      "mv \"$ini.tmp\" \"$ini\" && printf 1 > \"$ini.done\"\n");
  struct TLatch {
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
  };
  auto latch = std::make_shared<TLatch>();
  std::vector<QPointer<TCheckThread>> started;
  check->Clock = GivenUpClock;
  check->StartThread = [&started, latch](TCheckThread* t) {
    if (started.empty()) {
      // The first check hangs before its request until the test lets it go.
      t->BeforeCheck = [latch] {
        std::unique_lock<std::mutex> hold(latch->lock);
        latch->changed.wait(hold, [&latch] { return latch->open; });
      };
    }
    started.emplace_back(t);
    t->start();
  };
  AddRows({server.Url("/ok")});
  ASSERT_TRUE(check->CheckBookmarks());
  while (started.empty()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  QPointer<TCheckThread> hung = started[0];
  hung->Deadline.SetSeconds(1);
  gGivenUpNow += 5000;
  check->WatchdogTimer();
  ASSERT_TRUE(hung->StopFlag.Value());
  ASSERT_TRUE(WaitForRunEnd());  // its retry went through the helper

  // The window closes: the scheduler and the application state are freed.
  check->MyFree();
  FreeAppState();
  {
    std::lock_guard<std::mutex> hold(latch->lock);
    latch->open = true;
  }
  latch->changed.notify_all();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!hung.isNull() && !hung->isFinished()) {
    ASSERT_LT(std::chrono::steady_clock::now(), until);
    QThread::msleep(5);
  }
  while (TCheckThread::FreeEndedThreads() > 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), until);
    QThread::msleep(5);
  }
  EXPECT_TRUE(hung.isNull());
  // It ended without a report: the row keeps the run's verdict.
  EXPECT_EQ(CountPath(server, "/ok"), 1u);
  AppState.Exclusions = std::make_unique<TExclusionList>();
}

TEST_F(RealThreadRunTest, ThreadThatThrowsStillEndsTheRun) {
  std::atomic<int> reports{0};
  MyExcept_Instance()->OnException = [&reports](const void*, const std::string&, bool& handled) {
    ++reports;
    handled = true;
  };
  // Each report reads the program's debug information, seconds of work in a
  // sanitized build.
  check->StartThread = [](TCheckThread* t) {
    t->BeforeCheck = [] { throw std::runtime_error("injected fault"); };
    t->start();
  };
  AddRows({server.Url("/ok")});
  ASSERT_TRUE(check->CheckBookmarks());
  // A guard against a hung run only.
  ASSERT_TRUE(WaitForRunEnd(240000));
  EXPECT_EQ(Error(0) + "|" + Status(0), "0|error");
  EXPECT_EQ(AppState.Done, 2);  // the failed check and its retry
  EXPECT_EQ(reports.load(), 2);
  EXPECT_EQ(server.RequestCount(), 0u);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(check->Threads.empty());
}

TEST_F(RealThreadRunTest, HelperRouteMakesNoRequestAndIsNeverArmed) {
  FakeHelper(
      "sleep 0.5\nprintf 'Statuscode=200\\nUrlAfterCheck=\\nMem=%s\\n' "
      "\"$(printf '1:<html><title>Helper page</title></html>' | base64 -w0)\" > \"$ini\"\n"
      "printf 1 > \"$ini.done\"\n");
  AddRows({server.Url("/missing")});
  ASSERT_TRUE(check->CheckBookmarks());
  bool sawHelperThread = false;
  while (AppState.Checking) {
    for (const auto& t : check->Threads) {
      if (t && t->UseHelper) {
        sawHelperThread = true;
        EXPECT_EQ(t->Deadline.Deadline(), 0);
      }
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  EXPECT_TRUE(sawHelperThread);
  EXPECT_EQ(Status(0), "OK");  // the helper's page after the direct 404s
  EXPECT_EQ(CountPath(server, "/missing"), 2u);
}

// A retry through the helper that brought no answer tells nothing about the
// address: each row keeps what the direct check found. A helper that failed is
// told once per run; one that ended a load at its memory bounds, or one still
// loading when the wait ran out, failed in nothing.
TEST_F(RealThreadRunTest, RetryWithoutAnAnswerKeepsTheDirectResult) {
  server.Route("/forbidden", [](const HttpRequest&, HttpResponse& r) {
    r.status = 403;
    r.body = "<html><title>Go away</title></html>";
  });
  server.Route("/hop-to-missing", testsupport::Redirect(301, "/missing"));
  struct Case {
    const char* name;
    std::string script;
    bool told;
    int32_t waitMs;
  } cases[] = {
      {"ended without a word", "exit 0\n", true, 60000},
      {"crashed", "kill -SEGV $$\n", true, 60000},
      // As when the disk fills: the answer is written, its marker is not.
      {"answer without its marker",
       "printf 'Statuscode=200\\nUrlAfterCheck=\\nMem=Og==\\n' > \"$ini\"\nexit 1\n", true, 60000},
      {"load ended at the memory bounds",
       "exit " + std::to_string(kMyCheckHelperExitNoVerdict) + "\n", false, 60000},
      {"still loading", "sleep 5\n", false, 300},
  };
  AddRows({server.Url("/missing"), server.Url("/forbidden"), server.Url("/hop-to-missing")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHelper(c.script);
    HelperWaitMs = c.waitMs;
    messages.clear();
    for (TBookmark* b : bookmarks) b->ToCheck = true;
    AppState.Total = static_cast<int32_t>(bookmarks.size());
    ASSERT_TRUE(check->CheckBookmarks());
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(AppState.Done, 6);  // each row and its retry
    EXPECT_EQ(Error(0) + "|" + Status(0), "404|file not found");
    EXPECT_EQ(Error(1) + "|" + Status(1), "403|access forbidden");
    EXPECT_EQ(Error(2) + "|" + Status(2), "404|redirected, file not found");
    EXPECT_EQ(bookmarks[2]->Error.str() + "|" + bookmarks[2]->Status.str(),
              "404|redirected, file not found");
    EXPECT_EQ(bookmarks[2]->FinalUrl, server.Url("/missing"));
    QCoreApplication::processEvents();
    if (c.told) {
      ASSERT_EQ(messages.size(), 1u) << "one box for the run, not one per address";
      EXPECT_EQ(
          messages[0].rfind("Helper program ended without an answer:\r\n" + server.Url("/"), 0), 0u)
          << messages[0];
    } else {
      EXPECT_TRUE(messages.empty()) << messages[0];
    }
  }
}

#ifdef QVEDGE_EXE
// The whole road of a failing address with the real helper program: two direct
// attempts, then one retry through the browser engine, whose answer decides the row.
TEST_F(RealThreadRunTest, RetryThroughTheRealHelperDecidesTheRow) {
  // Only a browser gets past this page: its script sets the cookie that the
  // server wants, then loads the page again.
  server.Route("/guarded", [](const HttpRequest& q, HttpResponse& r) {
    r.AddHeader("Content-Type", "text/html; charset=utf-8");
    if (q.Header("Cookie").find("passed=1") != std::string::npos) {
      r.body = "<html><head><title>Welcome</title></head><body>the guarded page</body></html>";
      return;
    }
    r.status = 403;
    r.body =
        "<html><head><script>document.cookie = 'passed=1; path=/';"
        "location.replace(location.href);</script></head>"
        "<body>Checking your browser first</body></html>";
  });
  // A login page: the engine gives no credentials, so the server's refusal stands.
  server.Route("/login", [](const HttpRequest&, HttpResponse& r) {
    r.status = 401;
    r.AddHeader("WWW-Authenticate", "Basic realm=\"members\"");
    r.AddHeader("Content-Type", "text/html");
    r.body = "<html><body>Members only</body></html>";
  });
  UseRealHelper();
  AddRows({server.Url("/guarded"), server.Url("/missing"), server.Url("/login")});
  ASSERT_TRUE(check->CheckBookmarks());
  // A guard against a hung run only: each helper run is bounded by the check's wait.
  ASSERT_TRUE(WaitForRunEnd(2 * kRealHelperWaitMs));

  // The direct client was refused twice; the browser engine got through.
  EXPECT_EQ(Error(0) + "|" + Status(0), "|OK");
  EXPECT_EQ(bookmarks[0]->FinalUrl, "");
  // The helper saw the same 404, so the row keeps it.
  EXPECT_EQ(Error(1) + "|" + Status(1), "404|file not found");
  EXPECT_EQ(Error(2) + "|" + Status(2), "401|authentication failure");
  EXPECT_EQ(AppState.Total, 6);
  EXPECT_EQ(AppState.Done, 6);
  for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(Image(r), kCheckImageDone);

  // Who asked what: the check threads with the program's own User-Agent, the
  // helper with the browser engine's; only the engine ran the page's script.
  struct Seen {
    int direct = 0;
    int engine = 0;
    int withCookie = 0;
  };
  std::map<std::string, Seen> seen;
  for (const HttpRequest& q : server.Requests()) {
    Seen& s = seen[q.path];
    const bool direct = q.Header("User-Agent") == GetUserAgent();
    (direct ? s.direct : s.engine) += 1;
    if (q.Header("Cookie").find("passed=1") != std::string::npos) {
      EXPECT_FALSE(direct) << q.head;
      ++s.withCookie;
    }
  }
  EXPECT_EQ(seen["/guarded"].direct, 2);
  EXPECT_GE(seen["/guarded"].engine, 2);
  EXPECT_EQ(seen["/guarded"].withCookie, 1);
  EXPECT_EQ(seen["/missing"].direct, 2);
  EXPECT_EQ(seen["/missing"].engine, 1);
  EXPECT_EQ(seen["/login"].direct, 2);
  EXPECT_EQ(seen["/login"].engine, 1);
  // The exchange files are gone. (A helper still ending after its answer may
  // write its cache folder again; the next clean-up takes it.)
  EXPECT_TRUE(std::filesystem::is_empty(AppState.TempFolder));
}

// The browser engine ends at the address it was given in its own form: no
// fragment, escaped. That is no redirection.
TEST_F(RealThreadRunTest, RetryThroughTheRealHelperIsNoRedirectionWhereItStayed) {
  // Refuses the check's client, serves a browser.
  server.Fallback([](const HttpRequest& q, HttpResponse& r) {
    r.AddHeader("Content-Type", "text/html; charset=utf-8");
    if (q.path.rfind("/bot/", 0) != 0) {
      r.status = 404;
      return;
    }
    if (q.Header("User-Agent") == GetUserAgent()) {
      r.status = 403;
      r.body = "<html><title>No robots</title></html>";
      return;
    }
    r.body = "<html><head><title>Welcome</title></head><body>for browsers only</body></html>";
  });
  UseRealHelper();
  AddRows({server.Url("/bot/plain#x"), server.Url("/bot/\xC3\xB6")});
  ASSERT_TRUE(check->CheckBookmarks());
  ASSERT_TRUE(WaitForRunEnd(2 * kRealHelperWaitMs));
  EXPECT_EQ(Error(0) + "|" + Status(0), "|OK");
  EXPECT_EQ(Error(1) + "|" + Status(1), "|OK");
  EXPECT_EQ(AppState.Total, 4);  // both went through the helper
}

// A live page too big for the helper's memory bounds, refused to the check:
// the helper's load says nothing, so the refusal stands and nobody is told.
TEST_F(RealThreadRunTest, RetryEndedAtTheHelpersMemoryBoundsKeepsTheDirectResult) {
  server.Route("/big", [](const HttpRequest& q, HttpResponse& r) {
    r.AddHeader("Content-Type", "text/html; charset=utf-8");
    if (q.Header("User-Agent") == GetUserAgent()) {
      r.status = 403;
      r.body = "<html><title>No robots</title></html>";
      return;
    }
    // Memory outside the script heap, really used, while an image keeps the
    // load open (whether the engine gets to ask for it before the bound ends
    // the load is a matter of timing).
    r.body =
        "<html><body>big<script>var keep = [];"
        "for (var i = 0; i < 16; ++i) keep.push(new Uint8Array(50 << 20).fill(1));"
        "</script><img src=\"/slow.png\"></body></html>";
  });
  server.Route("/slow.png", [](const HttpRequest&, HttpResponse& r) {
    // Never, within the waits: only the bound ends the load.
    r.stallBeforeHeadersMs = 3 * kRealHelperWaitMs;
    r.AddHeader("Content-Type", "image/png");
  });
  // The helper inherits a lower bound, to see it without building a gigabyte.
  const char* old = std::getenv("QVEDGE_MEMORY_LIMIT_MB");
  const std::string saved = old ? old : "";
  setenv("QVEDGE_MEMORY_LIMIT_MB", "400", 1);
  const std::string endings = dir.File("helper-endings.txt");
  // Only the helper's end ends the retry: a wait that ran out would tell
  // nobody either, and say nothing of how the helper ended.
  UseRealHelperRecordingItsEnds(endings);
  AddRows({server.Url("/big")});
  ASSERT_TRUE(check->CheckBookmarks());
  const bool ended = WaitForRunEnd(2 * kRealHelperWaitMs);
  if (old) {
    setenv("QVEDGE_MEMORY_LIMIT_MB", saved.c_str(), 1);
  } else {
    unsetenv("QVEDGE_MEMORY_LIMIT_MB");
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(Error(0) + "|" + Status(0), "403|access forbidden");
  // The engine asked for the page, and the bound ended its load.
  size_t engineAsked = 0;
  for (const HttpRequest& q : server.Requests())
    engineAsked += q.path == "/big" && q.Header("User-Agent") != GetUserAgent() ? 1 : 0;
  EXPECT_EQ(engineAsked, 1u);
  EXPECT_EQ(MyFile_ReadString(endings), std::to_string(kMyCheckHelperExitNoVerdict) + "\n");
  QCoreApplication::processEvents();
  EXPECT_TRUE(messages.empty()) << messages[0];
}
#endif

}  // namespace
