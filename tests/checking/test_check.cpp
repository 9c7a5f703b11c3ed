#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bookmarks/filereaders.h"
#include "checking/helperrun.h"
#include "checktest.h"
#include "foundation/mytool.h"

namespace {

uint64_t gNow = 1000000;
uint64_t FakeClock() { return gNow; }

// The scheduler with threads that are prepared but never started: the test
// plays their results.
class FakeThreadRunTest : public CheckRunTest {
 protected:
  void SetUp() override {
    CheckRunTest::SetUp();
    check->StartThread = [this](TCheckThread* t) { threads.emplace_back(t); };
    check->Clock = FakeClock;
  }
  void TearDown() override {
    // Unstarted threads never report: the run cannot drain.
    AppState.Checking = false;
    CheckRunTest::TearDown();
    threads.clear();
  }
  // Plays one thread's report and frees it as its end would.
  void Finish(size_t i, int32_t status, const std::string& body = kPage,
              const std::string& finalUrl = "", bool redirected = false) {
    TCheckThread* t = threads.at(i).get();
    t->StatusCode = status;
    t->Body = body;
    t->FinalUrl = finalUrl;
    t->Redirected = redirected;
    t->ReportResultOnMainThread();
    Deliver();
  }
  static inline const std::string kPage = "<html><title>Fine</title><body>fine page</body></html>";
  std::vector<std::unique_ptr<TCheckThread>> threads;
};

std::vector<std::string> Urls(int n) {
  std::vector<std::string> urls;
  for (int i = 0; i < n; ++i) urls.push_back("http://h" + std::to_string(i) + ".example/");
  return urls;
}

TEST_F(FakeThreadRunTest, ThreeRowsPostThreeMessagesAndEnd) {
  AddRows(Urls(3));
  window->sortable = false;
  ASSERT_TRUE(check->CheckBookmarks());
  EXPECT_TRUE(window->posted.empty());  // posted, not called
  Deliver();
  EXPECT_EQ(window->posted, (std::vector<int32_t>{0, 1, 2}));
  ASSERT_EQ(threads.size(), 3u);
  for (int32_t r = 0; r < 3; ++r) {
    EXPECT_EQ(Image(r), kCheckImageChecking);
    EXPECT_EQ(Status(r), "checking...");
    EXPECT_EQ(threads[r]->Index, r);
    EXPECT_EQ(threads[r]->TriesLeft, 2);
    EXPECT_EQ(threads[r]->Timeout, 60);
    EXPECT_FALSE(threads[r]->UseHelper);
  }
  EXPECT_EQ(window->statusTexts.back(), "Check: 3/3");
  for (size_t i = 0; i < 3; ++i) Finish(i, 200);
  EXPECT_FALSE(AppState.Checking);
  for (int32_t r = 0; r < 3; ++r) {
    EXPECT_EQ(Status(r), "OK");
    EXPECT_EQ(Image(r), kCheckImageDone);
  }
  EXPECT_EQ(window->controls, (std::vector<bool>{true, false}));
  EXPECT_EQ(window->cursor, (std::vector<bool>{true, false}));
  EXPECT_EQ(window->statusTexts.back(), "");
  EXPECT_TRUE(window->sortable);
  EXPECT_TRUE(check->Threads.empty());
}

TEST_F(FakeThreadRunTest, TenRowsPostSixThenOnePerResult) {
  AddRows(Urls(10));
  check->CheckBookmarks();
  Deliver();
  EXPECT_EQ(window->posted.size(), 6u);
  EXPECT_EQ(AppState.Running, 6);
  EXPECT_EQ(Image(6), kCheckImageWaiting);
  EXPECT_EQ(window->statusTexts.back(), "Check: 6/10");
  Finish(0, 200);
  EXPECT_EQ(window->posted, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
  for (size_t i = 1; i < threads.size(); ++i) Finish(i, 200);
  EXPECT_EQ(window->posted.size(), 10u);
  EXPECT_FALSE(AppState.Checking);
  EXPECT_EQ(AppState.Done, 10);
}

TEST_F(FakeThreadRunTest, FailureIsRetriedOnceThroughTheHelper) {
  AddRows({"http://gone.example/page"});
  check->CheckBookmarks();
  Deliver();
  Finish(0, 404);
  EXPECT_EQ(AppState.Total, 2);
  EXPECT_EQ(Error(0), "404");
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_TRUE(threads[1]->UseHelper);
  EXPECT_EQ(window->statusTexts.back(), "Check: 2/2");
  Finish(1, 404);
  EXPECT_EQ(AppState.Total, 2);  // no second retry
  EXPECT_FALSE(AppState.Checking);
  EXPECT_EQ(Error(0) + " " + Status(0), "404 file not found");
}

// Where the start said the helper checks nothing this run, a failure is not
// retried through it: the direct result stands at once.
TEST_F(FakeThreadRunTest, WithoutTheHelperAFailureKeepsItsDirectResult) {
  std::filesystem::remove_all(AppState.EdgeDataFolder);
  std::ofstream(AppState.EdgeDataFolder) << "a file where the folder belongs";
  TDataFolderChoice choice;
  choice.Folder = AppState.DataFolder;
  choice.Writable = false;  // as for a folder its user took the write bit from
  InitAppFolders(AppState.ProgramFolder, choice);
  const size_t atStart = messages.size();
  AddRows({"http://gone.example/page"});
  check->CheckBookmarks();
  Deliver();
  Finish(0, 404);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(AppState.Total, 1);
  EXPECT_FALSE(AppState.Checking);
  EXPECT_EQ(Error(0) + " " + Status(0), "404 file not found");
  EXPECT_EQ(messages.size(), atStart);
}

TEST_F(FakeThreadRunTest, ThreadResultsAndRedirections) {
  struct Case {
    const char* url;
    int32_t status;
    const char* finalUrl;
    bool redirected;
    const char* want;
  } cases[] = {
      {"http://a.example/x", 200, "http://a.example/y", true, "redirected, OK"},
      // Back at the address with a query: still a redirection, shown by the placeholder.
      {"http://b.example/x", 200, "http://b.example/x?from=1", true, "redirected, OK"},
      {"http://c.example/x", 200, "", true, "redirected, OK"},
      {"http://d.example/x", 200, "http://www.D.example/x/", true, "OK"},
      {"http://e.example/x", 500, "", false, "error"},
      {"http://f.example/x", 0, "", false, "error"},
      // Where the browser engine ended: the address asked for, in its own form.
      {"http://g.example/bot/plain#x", 200, "http://g.example/bot/plain", false, "OK"},
      {"http://h.example/bot/\xC3\xB6", 200, "http://h.example/bot/%C3%B6", false, "OK"},
      {"http://i.example/bot/\xC3\xB6", 200, "http://i.example/bot/%C3%B7", false,
       "redirected, OK"},
  };
  std::vector<std::string> urls;
  for (const auto& c : cases) urls.push_back(c.url);
  AddRows(urls);
  check->CheckBookmarks();
  Deliver();
  for (size_t i = 0; i < std::size(cases); ++i) {
    Finish(i, cases[i].status, std::string(kPage), cases[i].finalUrl, cases[i].redirected);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].url);
    EXPECT_EQ(bookmarks[i]->Status, cases[i].want);
    // Failed rows already show their retry.
    if (cases[i].status == 200) {
      EXPECT_EQ(Status(static_cast<int32_t>(i)), cases[i].want);
    }
  }
  EXPECT_EQ(bookmarks[1]->FinalUrl, TMyCheck::kRedirectPlaceholder);
  EXPECT_EQ(bookmarks[2]->FinalUrl, TMyCheck::kRedirectPlaceholder);
  EXPECT_EQ(Error(5), "0");
  EXPECT_EQ(bookmarks[6]->FinalUrl, "");
  EXPECT_EQ(bookmarks[7]->FinalUrl, "");
}

// Where the browser engine ended is the address asked for, written its own way:
// no empty or default port, no leading zeros, scheme and host in lower case.
TEST_F(FakeThreadRunTest, TheSameAddressWrittenOtherwiseIsNoRedirection) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://127.0.0.1:/ok", "http://127.0.0.1/ok"},
      {"HTTP://K.example:0080/x", "http://k.example/x"},
      {"https://L.example:443/x", "https://l.example/x"},
      {"http://m.example:028555/x", "http://m.example:28555/x"},
      // The host and path as a browser writes them: IPv4 numbers in dotted
      // decimal, IPv6 short, no trailing dot, dot segments folded.
      {"http://[0:0:0:0:0:0:0:1]:18555/404", "http://[::1]:18555/404"},
      {"http://127.000.000.001:18555/404", "http://127.0.0.1:18555/404"},
      {"http://2130706433:18555/404", "http://127.0.0.1:18555/404"},
      {"http://n.example/a/../404", "http://n.example/404"},
      {"http://127.0.0.1.:18555/ok", "http://127.0.0.1:18555/ok"},
      // The host as a browser maps it: ideographic full stops as dots, fullwidth
      // forms as ASCII.
      {"http://b\u00fccher\u3002localhost:18555/ok", "http://xn--bcher-kva.localhost:18555/ok"},
      {"http://b\u00fccher\uFF0Elocalhost:18555/ok", "http://xn--bcher-kva.localhost:18555/ok"},
      {"http://b\u00fccher\uFF61localhost:18555/ok", "http://xn--bcher-kva.localhost:18555/ok"},
      {"http://\uFF4F.example/x", "http://o.example/x"},
  };
  std::vector<std::string> urls;
  for (const auto& c : cases) urls.push_back(c.first);
  AddRows(urls);
  check->CheckBookmarks();
  Deliver();
  // Six run at a time; each result hands out the next row.
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_LT(i, threads.size());
    Finish(i, 200, std::string(kPage), cases[static_cast<size_t>(threads[i]->Index)].second);
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    EXPECT_EQ(Status(static_cast<int32_t>(i)), "OK");
    EXPECT_EQ(bookmarks[i]->FinalUrl, "");
  }
}

TEST_F(FakeThreadRunTest, AddressesDecidedWithoutARequest) {
  const std::string file = dir.File("a page.htm");
  std::ofstream(file) << "x";
  const std::string folder = dir.File("folder");
  std::filesystem::create_directories(folder);
  // A folder really named "C#", files whose names hold "#", and a link to a
  // folder whose parent holds a file its own parent lacks.
  std::filesystem::create_directories(dir.File("C#"));
  std::ofstream(dir.File("C#/notes.htm")) << "x";
  std::ofstream(dir.File("b.htm#top")) << "x";
  std::ofstream(dir.File("a#b.htm")) << "x";
  std::ofstream(dir.File("exists.html")) << "x";
  std::ofstream(dir.File("manual.pdf")) << "x";
  std::filesystem::create_directories(dir.File("deep/inner"));
  std::ofstream(dir.File("deep/only2.html")) << "x";
  std::filesystem::create_directory_symlink(dir.File("deep/inner"), dir.File("lnkdir"));
  AddExclusion("http://excluded.example/");
  struct Case {
    std::string url;
    const char* error;
    const char* status;
  } cases[] = {
      {"http://excluded.example/", "", "excluded"},
      {"file://" + file, "", "OK"},
      {"file://" + dir.File("a%20page.htm"), "", "OK"},
      {"FILE://localhost" + folder, "", "OK"},
      {"  " + file + "\t", "", "OK"},
      {"file://" + dir.File("missing.htm"), "404", "file not found"},
      // Fragment and query name no part of the file: the fragment starts at the
      // first "#" and the query at the first "?" before it, as a browser reads
      // them. Only where that names nothing is a "#" a name's own.
      {"file://" + file + "#top", "", "OK"},
      {"file://" + file + "?x=1", "", "OK"},
      {"file://" + dir.File("a%20page.htm") + "?x=1#top", "", "OK"},
      {"file://" + dir.File("C#/notes.htm"), "", "OK"},
      {"file://" + dir.File("C%23/notes.htm"), "", "OK"},
      {"file://" + dir.File("b.htm#top"), "", "OK"},
      {"file://" + dir.File("b.htm%23top"), "", "OK"},
      {"file://" + dir.File("missing.htm#top"), "404", "file not found"},
      // Escapes are decoded once: "%2523" names "%23".
      {"file://" + dir.File("a%23b.htm"), "", "OK"},
      {"file://" + dir.File("a%2523b.htm"), "404", "file not found"},
      {"file://" + dir.File("manual.pdf") + "#page=3", "", "OK"},
      {"file://" + dir.File("exists.html") + "#a#b", "", "OK"},
      {"file://" + dir.File("exists.html") + "#/section/2", "", "OK"},
      {"file://" + dir.File("exists.html") + "#top?x=1", "", "OK"},
      {"file://" + dir.File("exists.html") + "?a=1#b/c", "", "OK"},
      {"file://" + dir.File("missing.pdf") + "#page=3", "404", "file not found"},
      {"file://" + dir.File("C#/missing.htm"), "404", "file not found"},
      // Dot segments fold before the file is looked for, escaped dots too.
      {"file://" + dir.File("nosuch/../exists.html"), "", "OK"},
      {"file://" + dir.File("nosuch/%2E%2e/./exists.html"), "", "OK"},
      {"file://" + dir.File("nosuch/../manual.pdf") + "#page=3", "", "OK"},
      {"file://" + dir.File("nosuch/../missing.html"), "404", "file not found"},
      {"file://" + dir.File("exists.html/../exists.html"), "", "OK"},
      // Folded in the address, not through the link: the link's ".." is its own folder.
      {"file://" + dir.File("lnkdir/../only2.html"), "404", "file not found"},
      {"file://" + dir.File("lnkdir/../deep/only2.html"), "", "OK"},
      {dir.File("lnkdir/../only2.html"), "404", "file not found"},
      {dir.File("b.htm#top"), "", "OK"},
      {file + "#top", "404", "file not found"},  // a bare path keeps its "#"
      // A name holding NUL names no file, however much of it exists.
      {"file://" + dir.File("exists.html%00.missing"), "404", "file not found"},
      {dir.File("missing"), "404", "file not found"},
      {"file:///C|/Windows/x.htm", "404", "file not found"},
      {"C:\\Windows\\x.htm", "404", "file not found"},
      {"mailto:someone@example.com", "", "not checked"},
      {"javascript:void(0)", "", "not checked"},
      {"ftp://ftp.example/pub/", "", "not checked"},
      {"http://", "", "error in URL"},
      // Authorities no request can reach as written.
      {"http://127.0.0.1:+18555/a", "", "error in URL"},
      {"http://127.0.0.1:18555abc/a", "", "error in URL"},
      {"http://127.0.0.1:84091/a", "", "error in URL"},
      {"https://127.0.0.1:-1/a", "", "error in URL"},
      {"http://xn--/", "", "error in URL"},
      {"http://127.0.0.1:0/ok", "", "error in URL"},
      {"http://xn--a/", "", "error in URL"},
      {"http://alice:pa/ss9Slash@127.0.0.1:8080/auth", "", "error in URL"},
      {"http://" + std::string(300, 'a') + "/", "", "error in URL"},
      {"http://alice:p@ss@127.0.0.1:8080/authat", "", "error in URL"},
      // Hosts no browser reads, which its engine would load as some other address.
      {"http://a b.localhost:8080/ok", "", "error in URL"},
      {"http://a<b.localhost:8080/ok", "", "error in URL"},
      {"http://127.0.0.1:8080:80/ok", "", "error in URL"},
      {"http://127.0.0.1:8080:/ok", "", "error in URL"},
      // The same once mapped as a browser maps a host.
      {"http://\uFF41\uFF1C\uFF42.localhost:8080/ok", "", "error in URL"},
      {"http://a\uFF0Fb.localhost:8080/ok", "", "error in URL"},
      {"http://a\u3000b.localhost:8080/ok", "", "error in URL"},
      {"http://xn--ab-5v3n.localhost:8080/", "", "error in URL"},
  };
  std::vector<std::string> urls;
  for (const auto& c : cases) urls.push_back(c.url);
  AddRows(urls);
  ASSERT_TRUE(check->CheckBookmarks());
  // A row that started a thread would keep the run going for ever.
  for (int round = 0; AppState.Checking && round < 100; ++round) Deliver();
  EXPECT_TRUE(threads.empty());
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].url);
    EXPECT_EQ(Error(static_cast<int32_t>(i)), cases[i].error);
    EXPECT_EQ(Status(static_cast<int32_t>(i)), cases[i].status);
  }
  EXPECT_EQ(AppState.Total, static_cast<int32_t>(std::size(cases)));  // files are never retried
}

// A local page's links are checked as the browser showing the page follows them:
// a link to a PDF's page names the PDF.
TEST_F(FakeThreadRunTest, LinksOfALocalPageCheckTheFilesTheyName) {
  // In a folder whose name holds what an address reads otherwise.
  const std::string folder = dir.File("C# 50%?");
  std::filesystem::create_directory(folder);
  std::ofstream(folder + "/manual.pdf") << "x";
  std::ofstream(folder + "/exists.html") << "x";
  const std::string page = folder + "/page.html";
  std::ofstream(page) << "<a href=\"manual.pdf#page=3\">1</a>"
                         "<a href=\"exists.html#a#b\">2</a>"
                         "<a href=\"exists.html#/section/2\">3</a>"
                         "<a href=\"exists.html#top?x=1\">4</a>"
                         "<a href=\"nosuch/../manual.pdf#page=4\">5</a>"
                         "<a href=\"missing.pdf#page=3\">6</a>";
  AppState.CmdLineFile = page;
  ReadHtmlBookmarks();
  std::vector<std::string> urls, names;
  for (const auto& b : *Bookmarks) {
    urls.push_back(b->Url);
    names.push_back(b->Name);
  }
  FreeBookmarks();
  CreateBookmarkList();
  ASSERT_FALSE(urls.empty());
  AddRows(urls);
  ASSERT_TRUE(check->CheckBookmarks());
  for (int round = 0; AppState.Checking && round < 100; ++round) Deliver();
  EXPECT_TRUE(threads.empty());
  for (size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(names[i] + " " + urls[i]);
    const bool missing = urls[i].find("missing.pdf") != std::string::npos;
    EXPECT_EQ(Status(static_cast<int32_t>(i)), missing ? "file not found" : "OK");
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "manual.pdf#page=3"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "missing.pdf#page=3"), names.end());
}

TEST_F(FakeThreadRunTest, BrowserSourceAddsHttpsToABareAddress) {
  TBookmarkUiHooks ui;
  ui.currentSource = [] { return std::string("Google Chrome"); };
  BookmarkUi_Install(ui);
  AddRows({"www.example.com/a b#top", "http://x.example/&amp;y"});
  check->CheckBookmarks();
  Deliver();
  ASSERT_EQ(threads.size(), 2u);
  EXPECT_EQ(bookmarks[0]->CheckUrl, "https://www.example.com/a%20b#top");
  EXPECT_EQ(threads[0]->Url, "https://www.example.com/a%20b");
  EXPECT_EQ(threads[1]->Url, "http://x.example/&y");
}

TEST_F(FakeThreadRunTest, AbortLeavesRunningRowsAbortedAndWaitingRowsEmpty) {
  AddRows(Urls(8));
  check->CheckBookmarks();
  Deliver();
  ASSERT_EQ(threads.size(), 6u);
  // The threads answer while the abort waits, as their blocked calls return.
  QTimer::singleShot(0, [this] {
    for (size_t i = 0; i < threads.size(); ++i) Finish(i, 200);
  });
  check->CheckAbort();
  EXPECT_FALSE(AppState.Checking);
  for (int32_t r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(Status(r), r < 6 ? "abort" : "");
    EXPECT_EQ(Image(r), kCheckImageDone);
  }
  EXPECT_EQ(threads.size(), 6u);  // nothing more handed out
}

TEST_F(FakeThreadRunTest, WatchdogGivesUpAnExpiredThreadAndDropsItsLateReport) {
  AddRows(Urls(3));
  check->CheckBookmarks();
  Deliver();
  threads[0]->Deadline.SetSeconds(180);
  threads[2]->UseHelper = true;  // a helper wait is never armed
  gNow += 60000;
  threads[1]->Deadline.SetSeconds(180);
  gNow += 119000;
  check->WatchdogTimer();
  EXPECT_EQ(AppState.Done, 0);
  gNow += 2000;
  check->WatchdogTimer();
  EXPECT_TRUE(threads[0]->StopFlag.Value());
  EXPECT_FALSE(threads[1]->StopFlag.Value());
  EXPECT_EQ(Status(0), "error");
  EXPECT_EQ(AppState.Done, 1);
  EXPECT_EQ(AppState.Total, 4);  // the given-up check gets its retry
  EXPECT_EQ(check->Threads.size(), 2u);
  threads[0]->ReportResultOnMainThread();  // the thread wakes up late
  EXPECT_EQ(AppState.Done, 1);
  EXPECT_EQ(Status(0), "error");
  gNow += 3600000;
  check->WatchdogTimer();
  EXPECT_FALSE(threads[2]->StopFlag.Value());
  EXPECT_TRUE(threads[1]->StopFlag.Value());
}

TEST_F(FakeThreadRunTest, WatchdogSkipsThreadsAlreadyFreed) {
  AddRows(Urls(2));
  check->CheckBookmarks();
  Deliver();
  threads[0]->Deadline.SetSeconds(1);
  threads[1]->Deadline.SetSeconds(1);
  threads.erase(threads.begin());  // freed without a word
  gNow += 5000;
  check->WatchdogTimer();
  EXPECT_EQ(AppState.Done, 1);
  EXPECT_TRUE(check->Threads.empty());
}

TEST_F(FakeThreadRunTest, ExitSwitchSummary) {
  struct Case {
    int32_t status;
    int32_t answer;
    const char* text;
    int sorts;
    int closes;
  } cases[] = {
      {200, 2, "0 warnings found\r\n0 errors found", 0, 1},
      {404, 1, "0 warnings found\r\n<b>1 errors found</b>", 1, 0},
  };
  AppState.CmdLineExit = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    window->summaries.clear();
    window->sortPresses = window->closes = 0;
    window->summaryAnswer = c.answer;
    threads.clear();
    FreeBookmarks();
    CreateBookmarkList();
    window->rows.Clear();
    bookmarks.clear();
    AppState.Total = 0;
    AddRows({"http://x.example/"});
    check->CheckBookmarks();
    Deliver();
    Finish(0, c.status);
    if (AppState.Checking) Finish(1, c.status);
    ASSERT_FALSE(AppState.Checking);
    ASSERT_EQ(window->summaries.size(), 1u);
    EXPECT_EQ(window->summaries[0], c.text);
    EXPECT_EQ(window->sortPresses, c.sorts);
    EXPECT_EQ(window->closes, c.closes);
  }
}

TEST_F(FakeThreadRunTest, RefusedStartsSwitchSortingBackOn) {
  window->sortable = false;
  EXPECT_FALSE(check->CheckBookmarks());  // no rows
  EXPECT_TRUE(window->sortable);
  AddRows(Urls(2));
  window->offline = true;
  window->sortable = false;
  EXPECT_FALSE(check->CheckBookmarks());
  EXPECT_TRUE(window->sortable);
  EXPECT_FALSE(AppState.Checking);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Check not possible\r\nInternet Explorer is in offline mode");
  EXPECT_EQ(Image(0), kCheckImageDone);
  EXPECT_TRUE(window->posted.empty());
}

TEST_F(FakeThreadRunTest, RunWithNothingMarkedEnds) {
  AddRows(Urls(2));
  for (auto* b : bookmarks) b->ToCheck = false;
  AppState.Total = 0;
  EXPECT_TRUE(check->CheckBookmarks());
  EXPECT_FALSE(AppState.Checking);
  EXPECT_EQ(window->controls, (std::vector<bool>{true, false}));
}

// A run's end removes every helper cache folder without holding the window
// up: while another thread holds the library lock (as a long removal or a save
// does), the end still returns; the folders go once the lock is free.
TEST_F(FakeThreadRunTest, RunEndRemovesTheHelperFoldersWithoutWaitingForThem) {
  std::vector<std::string> folders;
  for (int i = 0; i < 3; ++i) {
    folders.push_back(AppState.EdgeDataFolder + "/cache" + std::to_string(i));
    std::filesystem::create_directories(folders.back() + "/Default/Cache");
    std::ofstream(folders.back() + "/Default/Cache/data_0") << "cached";
  }
  std::atomic<bool> holding{false};
  std::atomic<bool> ended{false};
  std::atomic<bool> released{false};
  std::thread holder([&] {
    std::lock_guard<TMyCriticalSection> hold(MyToolLock());
    holding = true;
    // A guard against an end that waits for the lock, not a timing.
    for (int i = 0; i < 2000 && !ended; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    released = true;
  });
  while (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  AddRows(Urls(2));
  for (auto* b : bookmarks) b->ToCheck = false;
  AppState.Total = 0;
  EXPECT_TRUE(check->CheckBookmarks());
  const bool endedWhileHeld = !released;
  ended = true;
  holder.join();
  EXPECT_FALSE(AppState.Checking);
  EXPECT_TRUE(endedWhileHeld) << "the run's end waited for the library lock";
  FinishHelperCacheCleaning();
  for (const std::string& f : folders) EXPECT_FALSE(std::filesystem::exists(f)) << f;
}

}  // namespace
