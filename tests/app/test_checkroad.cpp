// The main road end to end: a Chrome store under a temporary HOME whose
// addresses live on the loopback server, the real main window offscreen, a
// check of all pages with the real helper program beside it, the result file
// written at close, and the results shown again at the next start.

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "apptest.h"
#include "bookmarks/appstate.h"
#include "checking/helperrun.h"
#include "components/zktree.h"
#include "foundation/myfiles.h"
#include "foundation/mysimpleini.h"
#include "foundation/myuihooks.h"
#include "httpserver.h"
#include "privatexserver.h"
#include "platform/myprocess.h"
#include "tests/foundation_gui/guitestsupport.h"
#include "testsupport.h"

#ifdef QVEDGE_EXE

namespace {

using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::HttpServer;

testsupport::HttpHandler Page(const std::string& title, int status = 200) {
  return [title, status](const HttpRequest&, HttpResponse& r) {
    r.status = status;
    r.AddHeader("Content-Type", "text/html; charset=utf-8");
    r.body = "<html><head><title>" + title + "</title></head><body>The page called " + title +
             ", with enough text in it.</body></html>";
  };
}

// Refuses the check's own requests (403); a browser's are answered by `engine`.
testsupport::HttpHandler RefusedToTheCheck(std::function<void(HttpResponse&)> engine) {
  return [engine](const HttpRequest& q, HttpResponse& r) {
    r.AddHeader("Content-Type", "text/html; charset=utf-8");
    if (q.Header("User-Agent") == GetUserAgent()) {
      r.status = 403;
      r.body = "<html><head><title>Refused</title></head><body>Not for robots.</body></html>";
      return;
    }
    engine(r);
  };
}

std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(MyFile_ReadString(path));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

class CheckRoadTest : public MainWindowTest {
 protected:
  // Eight addresses that never answer: more than checks run at once, so some wait.
  std::vector<std::pair<std::string, std::string>> HangingLinks() {
    server.Route("/hang",
                 [](const HttpRequest&, HttpResponse& r) { r.stallBeforeHeadersMs = 120000; });
    std::vector<std::pair<std::string, std::string>> links;
    for (int i = 0; i < 8; ++i)
      links.emplace_back("Hang " + std::to_string(i), server.Url("/hang?n=" + std::to_string(i)));
    return links;
  }

  void SetUp() override {
    MainWindowTest::SetUp();
    // A busy machine holds the engine back past the waits the program gives
    // it: here they are guards, and what the engine makes of a page decides.
    HelperWaitMs = kHelperWaitMs;
    // The real helper, copied so that the window's start and close end only
    // helpers of this program folder, never those of other tests.
    std::filesystem::copy_file(QVEDGE_EXE, program + "/qvedge");
    server.Route("/good", Page("Good"));
    server.Route("/stop", Page("Stop"));
    server.Route("/to-fullwidth-angle",
                 testsupport::Redirect(302, "http://\uFF41\uFF1C\uFF42.localhost:" +
                                                std::to_string(server.Port()) + "/never"));
    server.Route("/moved", testsupport::Redirect(301, "/moved-here"));
    server.Route("/moved-here", Page("Moved here"));
    server.Route("/missing", Page("Nothing here", 404));
    server.Route("/broken", Page("Server fault", 500));
    server.Route("/soft", Page("404 Not Found"));
    server.Route("/excluded", Page("Never asked"));
    // Real pages often quote the address of a refresh; this one stays in its folder.
    server.Route("/dir/a.html", [](const HttpRequest&, HttpResponse& r) {
      r.AddHeader("Content-Type", "text/html; charset=utf-8");
      r.body =
          "<html><head><meta http-equiv=\"refresh\" content=\"0; url='/dir/b.html'\">"
          "</head><body>On to the next page.</body></html>";
    });
    server.Route("/auth", [](const HttpRequest& q, HttpResponse& r) {
      // alice:S3cretPass
      if (q.Header("Authorization") == "Basic YWxpY2U6UzNjcmV0UGFzcw==") return Page("In")(q, r);
      r.status = 401;
      r.AddHeader("WWW-Authenticate", "Basic realm=\"members\"");
      r.AddHeader("Content-Type", "text/html; charset=utf-8");
      r.body = "<html><head><title>Members</title></head><body>Log in first.</body></html>";
    });
    server.Route("/login", [](const HttpRequest&, HttpResponse& r) {
      r.status = 401;
      r.AddHeader("WWW-Authenticate", "Basic realm=\"members\"");
      r.AddHeader("Content-Type", "text/html; charset=utf-8");
      r.body = "<html><head><title>Members</title></head><body>Log in first.</body></html>";
    });
  }

  void TearDown() override {
    MainWindowTest::TearDown();
    HelperWaitMs = 60000;
  }

  // The check's wait for the helper, and within it the helper's for the page
  // and its HTML.
  static constexpr int32_t kHelperWaitMs = 200000;
  testsupport::ScopedEnv navigationWait{"QVEDGE_NAVIGATION_MS", "150000"};
  testsupport::ScopedEnv htmlWait{"QVEDGE_HTML_MS", "40000"};

  // Rows as "error|status", in the order the store lists them.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    TZKTree& t = *window->vtBookmarks;
    for (int i = 0; i < t.GetCount(); ++i)
      rows.push_back(t.GetItem(i)->GetText(window->colStatus) + "|" +
                     t.GetItem(i)->GetText(window->colStatusText));
    return rows;
  }

  HttpServer server;
};

TEST_F(CheckRoadTest, CheckAllClassifiesEveryAddressAndKeepsTheResults) {
  HttpServer dead;
  const std::string deadUrl = dead.Url("/nobody");
  dead.Stop();  // its port now refuses connections
  const std::string present = dir.Path() + "/present.html";
  const std::string port = std::to_string(server.Port());
  ASSERT_TRUE(MyFile_SaveString(present, "<html>here</html>", false));
  server.Route("/engine-only", RefusedToTheCheck([](HttpResponse& r) {
                 r.body =
                     "<html><head><title>Shown</title></head><body>For browsers.</body></html>";
               }));

  struct Case {
    const char* name;
    std::string url;
    const char* result;  // error|status
  } cases[] = {
      {"Good", server.Url("/good"), "|OK"},
      {"Moved", server.Url("/moved"), "|redirected, OK"},
      {"Missing", server.Url("/missing"), "404|file not found"},
      {"Broken", server.Url("/broken"), "500|error"},
      {"Login", server.Url("/login"), "401|authentication failure"},
      {"Soft", server.Url("/soft"), "|file not found (document title)"},
      {"Excluded", server.Url("/excluded"), "|excluded"},
      {"Dead", deadUrl, "0|error"},
      {"Local", "file://" + present, "|OK"},
      {"Gone", "file://" + dir.Path() + "/gone.html", "404|file not found"},
      {"Quoted refresh", server.Url("/dir/a.html"), "|OK"},
      // Addresses no request can reach as written are never asked for.
      {"Signed port", "http://127.0.0.1:+" + port + "/good", "|error in URL"},
      {"Port and letters", "http://127.0.0.1:" + port + "abc/good", "|error in URL"},
      {"Port out of range", "http://127.0.0.1:84091/good", "|error in URL"},
      {"Empty Punycode", "http://xn--/", "|error in URL"},
      {"Password with @", "http://alice:p@ss@127.0.0.1:" + port + "/authat", "|error in URL"},
      // Hosts no browser reads: its engine would load some other address and
      // name that, which is no move.
      {"Blank in the host", "http://a b.localhost:" + port + "/blank-host", "|error in URL"},
      {"< in the host", "http://a<b.localhost:" + port + "/angle-host", "|error in URL"},
      {"Two ports", "http://127.0.0.1:" + port + ":80/two-ports", "|error in URL"},
      {"Empty second port", "http://127.0.0.1:" + port + ":/empty-second-port", "|error in URL"},
      // The same once mapped as a browser maps a host, and a Punycode label
      // that decodes to one.
      {"Fullwidth < in the host",
       "http://\uFF41\uFF1C\uFF42.localhost:" + port + "/fullwidth-angle", "|error in URL"},
      {"Fullwidth / in the host", "http://a\uFF0Fb.localhost:" + port + "/fullwidth-solidus",
       "|error in URL"},
      {"Punycode of a fullwidth <", "http://xn--ab-5v3n.localhost:" + port + "/punycode-angle",
       "|error in URL"},
      // A move to such a host is not followed, by the check nor by the engine.
      {"Moved to a fullwidth <", server.Url("/to-fullwidth-angle"), "0|error"},
      // Asked under the name a browser gives it, which is where its engine would be.
      {"Ideographic full stop", "http://b\u00fccher\u3002localhost:" + port + "/stop", "|OK"},
      // The browser engine names these without the zeros or the empty port (the
      // default port, where nothing listens here): no move.
      {"Port with zeros", "http://127.0.0.1:0" + port + "/engine-only", "|OK"},
      {"Empty port", "http://127.0.0.1:/nobody", "0|error"},
      // The engine writes these in the standard form a browser gives: no move.
      {"Zeros in the host", "http://127.000.000.001:" + port + "/absent", "404|file not found"},
      {"Host as one number", "http://2130706433:" + port + "/absent", "404|file not found"},
      {"Host with a dot", "http://127.0.0.1.:" + port + "/absent", "404|file not found"},
      {"Dot segments", "http://127.0.0.1:" + port + "/a/../absent", "404|file not found"},
      // The login goes with the host's Punycode form.
      {"International login",
       "http://alice:S3cretPass@b\xC3\xBC"
       "cher.localhost:" +
           port + "/auth",
       "|OK"},
      {"Port 0", "http://127.0.0.1:0/good", "|error in URL"},
      {"No name in Punycode", "http://xn--a/", "|error in URL"},
      {"Local with fragment", "file://" + present + "#top", "|OK"},
      {"Local with query", "file://" + present + "?x=1", "|OK"},
      // A browser's reading: the fragment from the first "#", dot segments folded.
      {"Local PDF page", "file://" + present + "#page=3", "|OK"},
      {"Local route", "file://" + present + "#/section/2", "|OK"},
      {"Local dot segments", "file://" + dir.Path() + "/nosuch/../present.html", "|OK"},
  };
  std::vector<std::pair<std::string, std::string>> links;
  for (const Case& c : cases) links.emplace_back(c.name, c.url);
  WriteChromeStore(links);
  WriteSettings("[General]\r\nFileType=Google Chrome\r\n");
  ASSERT_TRUE(
      MyFile_SaveString(DataFile("exclusions.dat"), server.Url("/excluded") + "\r\n", false));

  TfrmMain& w = Open();
  ASSERT_EQ(w.vtBookmarks->GetCount(), static_cast<int>(std::size(cases)));
  QAction* checkAll = w.findChild<QAction*>("ActionCheckAll");
  ASSERT_NE(checkAll, nullptr);
  checkAll->trigger();
  ASSERT_TRUE(AppState.Checking);

  // Wait for the run, noting what the window showed meanwhile. The limit only
  // guards against a hung run: each helper run is bounded by its wait.
  bool sawProgress = false;
  bool checkLocked = true;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(13);
  while (AppState.Checking && std::chrono::steady_clock::now() < limit) {
    sawProgress = sawProgress || w.StatusPanel1->text().startsWith("Check: ");
    checkLocked = checkLocked && !w.findChild<QAction*>("pbCheck")->isEnabled();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(5);
  }
  ASSERT_FALSE(AppState.Checking) << "the run did not end";
  EXPECT_TRUE(sawProgress);
  EXPECT_TRUE(checkLocked);
  EXPECT_TRUE(w.findChild<QAction*>("pbCheck")->isEnabled());
  EXPECT_EQ(w.StatusPanel1->text(), "OK");
  // Thirty-nine rows and one retry for each failed web address.
  EXPECT_EQ(AppState.Total, 50);
  EXPECT_EQ(AppState.Done, 50);

  std::vector<std::string> want;
  for (const Case& c : cases) want.push_back(c.result);
  EXPECT_EQ(Rows(), want);

  // The server's view: a good page once; a failing one twice by the program
  // (its own User-Agent), then once by the helper's browser engine; the
  // excluded address never.
  std::map<std::string, std::pair<int, int>> asked;  // path: direct, engine
  for (const HttpRequest& q : server.Requests()) {
    auto& n = asked[q.path];
    (q.Header("User-Agent") == GetUserAgent() ? n.first : n.second) += 1;
  }
  using Asked = std::pair<int, int>;
  EXPECT_EQ(asked["/good"], Asked(1, 0));
  EXPECT_EQ(asked["/moved"], Asked(1, 0));
  EXPECT_EQ(asked["/moved-here"], Asked(1, 0));
  EXPECT_EQ(asked["/soft"], Asked(1, 0));
  EXPECT_EQ(asked["/dir/a.html"], Asked(1, 0));
  EXPECT_EQ(asked["/missing"], Asked(2, 1));
  EXPECT_EQ(asked["/broken"], Asked(2, 1));
  EXPECT_EQ(asked["/login"], Asked(2, 1));
  EXPECT_EQ(asked["/engine-only"], Asked(2, 1));
  // Asked without a login first, then with it; never by the engine.
  EXPECT_EQ(asked["/auth"], Asked(2, 0));
  EXPECT_EQ(asked.count("/excluded"), 0u);
  EXPECT_EQ(asked.count("/authat"), 0u);
  for (const char* path : {"/blank-host", "/angle-host", "/two-ports", "/empty-second-port",
                           "/fullwidth-angle", "/fullwidth-solidus", "/punycode-angle", "/never"})
    EXPECT_EQ(asked.count(path), 0u) << path;
  EXPECT_EQ(asked["/stop"], Asked(1, 0));

  // Closing writes the browser's result file: address, error and status.
  ASSERT_TRUE(Close());
  window.reset();
  std::vector<std::string> stored;
  for (const Case& c : cases) {
    std::string line = c.url + "\t" + c.result;
    line[line.find('|')] = '\t';
    stored.push_back(line);
  }
  EXPECT_EQ(FileLines(DataFile("data/Chrome.dat")), stored);
  EXPECT_FALSE(MyDir_Exists(DataFile("edgedata")));
  EXPECT_FALSE(MyDir_Exists(DataFile("temp")));

  // The next start shows the stored results without checking anything.
  AppState = RAAA();
  server.ClearRequests();
  Open();
  EXPECT_EQ(Rows(), want);
  EXPECT_EQ(server.RequestCount(), 0u);
}

// Abort and close while requests hang: the running checks end as "abort",
// the waiting ones stay unchecked, and a close confirmed with Yes stops the run
// and keeps its results.
TEST_F(CheckRoadTest, AbortAndCloseWhileRequestsHang) {
  const auto links = HangingLinks();
  WriteChromeStore(links);
  WriteSettings("[General]\r\nFileType=Google Chrome\r\n");
  TfrmMain& w = Open();
  ASSERT_EQ(w.vtBookmarks->GetCount(), 8);
  auto startRun = [&] {
    server.ClearRequests();
    w.findChild<QAction*>("ActionCheckAll")->trigger();
    // Six requests hang at the server: the checks are inside their requests.
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 6; }));
  };
  std::vector<std::string> want(8, "|");
  for (int i = 0; i < 6; ++i) want[i] = "|abort";

  startRun();
  std::vector<std::string> running(8, "|");
  for (int i = 0; i < 6; ++i) running[i] = "|checking...";
  EXPECT_EQ(Rows(), running);
  w.findChild<QAction*>("pbCancel")->trigger();
  EXPECT_FALSE(AppState.Checking);
  EXPECT_EQ(Rows(), want);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w.vtBookmarks->GetItem(i)->GetText(w.colImage), "0");
  // The clients closed their connections instead of waiting the stalls out.
  EXPECT_TRUE(server.WaitForStallsCutShort(6));
  EXPECT_TRUE(w.findChild<QAction*>("pbCheck")->isEnabled());

  // Again, and close during the run: Yes stops it and the results are kept.
  // (A run still going after the wait ends the process at once; a slow machine
  // must not end the test program that way.)
  w.CloseWaitMs = 60000;
  startRun();
  ModalAnswerer yes([](QWidget* d) {
    auto* box = qobject_cast<QMessageBox*>(d);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith("A check is currently running."))
        << box->text().toStdString();
    box->button(QMessageBox::Yes)->click();
  });
  ASSERT_TRUE(Close());
  EXPECT_FALSE(AppState.Checking);
  std::vector<std::string> stored;
  for (int i = 0; i < 8; ++i) {
    std::string line = links[i].second + "\t" + want[i];
    line[line.find('|')] = '\t';
    stored.push_back(line);
  }
  EXPECT_EQ(FileLines(DataFile("data/Chrome.dat")), stored);
}

// A helper of an earlier run that hangs (stopped here, as one a debugger holds)
// and renders on a screen is ended by the next start after the grace for
// helpers that end when asked. Its renderer's threads hold back every signal
// for good; that is no crash to wait for.
TEST_F(CheckRoadTest, AStartEndsAHangingHelperOfAnEarlierRunAfterTheGrace) {
  testsupport::PrivateXServer screen(dir.Path());
  if (!screen.Running()) GTEST_SKIP() << "no X server (Xvfb) to render on";
  auto asked = std::make_shared<std::atomic<bool>>(false);
  server.Route("/stall", [asked](const HttpRequest&, HttpResponse& r) {
    *asked = true;
    r.stallBeforeHeadersMs = 60000;
  });
  // Its task in the temp folder of the data folder the window will use.
  const std::string temp = DataFile("temp");
  ASSERT_TRUE(MyDir_Force(temp));
  const std::string task = temp + "/earlier.ini";
  TMySimpleIni ini;
  ini.WriteString("configdir", DataFile(""));
  ini.WriteString("tempdir", temp);
  ini.WriteString("cachedir", DataFile("edgedata/earlier"));
  ini.WriteString("url", server.Url("/stall"));
  ASSERT_TRUE(ini.SaveToFile(task));
  const int32_t pid =
      MyPlatform_SpawnProcess(program + "/qvedge", {"/cmd=\"" + task + "\""}, program);
  ASSERT_GT(pid, 0);
  // A guard against a helper that never loads, not a timing.
  for (int i = 0; i < 6000 && !*asked; ++i) QThread::msleep(10);
  ASSERT_TRUE(asked->load());
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  // The window's making ends the helpers of an earlier run.
  const auto began = std::chrono::steady_clock::now();
  Make();
  const auto took = std::chrono::steady_clock::now() - began;
  int32_t code = -1;
  EXPECT_TRUE(MyPlatform_WaitProcess(pid, 10000, &code));
  EXPECT_EQ(code, 128 + SIGKILL) << "it was ended by force";
  // Far below the crash record's limit, which a wait for a crash runs out.
  EXPECT_LT(took, std::chrono::seconds(15)) << "it was waited for as a crash";
  if (code == -1) {
    MyPlatform_EndProcess(pid, true);
    MyPlatform_WaitProcess(pid, 10000);
  }
}

// Two copies of one program folder on two data folders: the second one's start
// ends its own stray helpers only, so the first one's retry, under way
// meanwhile, ends with the helper's verdict.
TEST_F(CheckRoadTest, ASecondCopyOnAnotherDataFolderLeavesTheFirstOnesHelperAlone) {
  // The real program beside the helper, as the second copy.
  std::filesystem::remove(program + "/morvane");
  std::filesystem::copy_file(MORVANE_EXE, program + "/morvane");
  const std::string home2 = dir.Path() + "/home2";
  // A stray cache folder of the second copy: its start deletes it right
  // after ending its helpers.
  const std::string stray = home2 + "/.config/korvel/ZK-Morvane/edgedata/stray";
  ASSERT_TRUE(MyDir_Force(stray));
  // Refused to the check, shown to a browser, once the second copy has started.
  auto engineAsked = std::make_shared<std::atomic<bool>>(false);
  server.Route(
      "/guarded", RefusedToTheCheck([engineAsked, stray](HttpResponse& r) {
        *engineAsked = true;
        // A guard, well within the helper's wait for its page.
        for (int i = 0; i < 5000 && std::filesystem::exists(stray); ++i) QThread::msleep(20);
        r.body = "<html><head><title>Welcome</title></head><body>The guarded page.</body></html>";
      }));
  TfrmMain& w = OpenChrome({{"Guarded", server.Url("/guarded")}});
  w.findChild<QAction*>("ActionCheckAll")->trigger();
  ASSERT_TRUE(AppState.Checking);
  pid_t second = -1;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHelperWaitMs) +
                     std::chrono::minutes(1);
  while (AppState.Checking && std::chrono::steady_clock::now() < limit) {
    if (*engineAsked && second < 0) {
      second = StartProgram(program + "/morvane", {{"HOME", home2},
                                                   {"XDG_CONFIG_HOME", home2 + "/.config"},
                                                   {"QT_QPA_PLATFORM", "offscreen"}});
      ASSERT_GT(second, 0);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QTest::qWait(5);
  }
  const bool strayGone = !std::filesystem::exists(stray);
  if (second > 0) {
    kill(second, SIGKILL);
    waitpid(second, nullptr, 0);
  }
  ASSERT_FALSE(AppState.Checking) << "the run did not end";
  ASSERT_GT(second, 0) << "the helper never asked";
  EXPECT_TRUE(strayGone) << "the second copy never came past its start";
  EXPECT_EQ(Rows(), std::vector<std::string>{"|OK"});
}

// A helper that crashes during its retry: the row keeps the direct check's
// result, the user hears that the helper gave no answer, and a close right
// after leaves the helper's crash reporter to write its report.
TEST_F(CheckRoadTest, HelperThatCrashesLeavesTheResultAndItsReport) {
  auto engineAsked = std::make_shared<std::atomic<bool>>(false);
  server.Route("/refused", RefusedToTheCheck([engineAsked](HttpResponse& r) {
                 *engineAsked = true;
                 r.stallBeforeHeadersMs = 60000;
               }));
  TfrmMain& w = OpenChrome({{"Refused", server.Url("/refused")}});
  std::vector<std::string> told;
  TMyUiHooks hooks;
  hooks.info = [&told](const std::string& text, bool) { told.push_back(text); };
  MyUiHooks_Install(hooks);
  w.findChild<QAction*>("ActionCheckAll")->trigger();
  // Guards against a hang only: the helper's start and its wait are bounded.
  const auto until = [](const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHelperWaitMs);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QTest::qWait(5);
    }
    return done();
  };
  ASSERT_TRUE(until([&] { return *engineAsked || !AppState.Checking; }));
  const std::string helper = std::filesystem::canonical(program + "/qvedge").string();
  const auto reporters = [&helper] {
    std::vector<int32_t> found;
    for (int32_t pid : MyPlatform_FindProcessesByExe(helper)) {
      const auto args = MyPlatform_ProcessArguments(pid);
      if (!args.empty() && args[0].rfind("--crash-report=", 0) == 0) found.push_back(pid);
    }
    return found;
  };
  const std::vector<int32_t> helpers = MyPlatform_FindProcessesByExe(helper);
  ASSERT_EQ(helpers.size(), 1u);
  kill(helpers[0], SIGSEGV);
  ASSERT_TRUE(until([&] { return !AppState.Checking && !reporters().empty(); }));
  EXPECT_EQ(Rows(), std::vector<std::string>{"403|access forbidden"});
  MyUiHooks_Clear();
  EXPECT_EQ(told, std::vector<std::string>{"Helper program ended without an answer:\r\n" +
                                           server.Url("/refused")});
  ASSERT_TRUE(Close());
  window.reset();
  std::string report;
  for (int i = 0; i < 6000 && report.find("SIGSEGV") == std::string::npos; ++i) {
    report = MyFile_ReadString(DataFile("morvane.err"));
    QThread::msleep(20);
  }
  EXPECT_NE(report.find("Exception class: SIGSEGV\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("URL: " + server.Url("/refused")), std::string::npos) << report;
  // Its countdown would end it within a minute; the test does not wait.
  for (int32_t pid : reporters()) MyPlatform_EndProcess(pid, true);
}

// A logout or `kill` during a run ends it as a confirmed close does, without
// the question: the run aborted, its results and the settings saved, temp
// and the helpers' folders removed. A question already open is cancelled and
// the close goes on.
TEST_F(CheckRoadTest, ASignalClosesDuringARunAsAConfirmedCloseDoes) {
  const auto links = HangingLinks();
  WriteChromeStore(links);
  std::vector<std::string> stored;
  for (int i = 0; i < 8; ++i) stored.push_back(links[i].second + (i < 6 ? "\t\tabort" : "\t\t"));

  for (const bool questionOpen : {false, true}) {
    SCOPED_TRACE(questionOpen ? "while the close's question is open" : "no question open");
    WriteSettings("[General]\r\nFileType=Google Chrome\r\n");
    std::filesystem::remove(DataFile("data/Chrome.dat"));
    TfrmMain& w = Open();
    ASSERT_EQ(w.vtBookmarks->GetCount(), 8);
    w.CloseWaitMs = 60000;
    const std::string temp = AppState.TempFolder;
    const std::string edgeData = AppState.EdgeDataFolder;
    std::filesystem::create_directories(edgeData + "/cache1");
    ASSERT_TRUE(MyFile_SaveString(temp + "/left.tmp", "x", false));
    server.ClearRequests();
    w.findChild<QAction*>("ActionCheckAll")->trigger();
    ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 6; }));

    int questions = 0;
    ModalAnswerer signalArrives([&](QWidget*) {
      ++questions;
      w.CloseBySignal();
    });
    if (questionOpen) {
      w.close();
    } else {
      w.CloseBySignal();
    }
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    EXPECT_EQ(questions, questionOpen ? 1 : 0);
    EXPECT_FALSE(AppState.Checking);
    EXPECT_EQ(FileLines(DataFile("data/Chrome.dat")), stored);
    EXPECT_NE(ReadSettings().find("[Window]"), std::string::npos) << ReadSettings();
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_FALSE(std::filesystem::exists(edgeData));
    window.reset();
    // The signal's close leaves nobody to answer for the rest of the process.
    MyUi_SetNobodyAnswers(false);
  }
}

}  // namespace

#endif
