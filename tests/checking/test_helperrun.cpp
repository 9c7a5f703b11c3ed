#include <QCoreApplication>

#include <sys/time.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "checking/checkresult.h"
#include "checking/helperrun.h"
#include "checktest.h"
#include "foundation/mysimpleini.h"
#include "httpserver.h"
#include "platform/myprocess.h"

namespace {

namespace fs = std::filesystem;

class HelperRunTest : public CheckRunTest {};

// The answer of a fake helper: a fixed page with its checksum.
const char* const kAnswer =
    "printf 'Statuscode=200\\nUrlAfterCheck=http://after.example/x\\nMem=%s\\n' "
    "\"$(printf '3245:<html><title>404 Not Found</title></html>' | base64 -w0)\" > \"$ini\"\n"
    "printf 1 > \"$ini.done\"\n";

TEST_F(HelperRunTest, AnswerIsReadAndFilesAreRemoved) {
  FakeHelper(std::string("cp \"$ini\" \"$ini.task\"\n") + kAnswer);
  int32_t status = -1;
  std::string finalUrl, body;
  CheckWithHelper("http://before.example/x", status, finalUrl, body);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(finalUrl, "http://after.example/x");
  EXPECT_EQ(body, "<html><title>404 Not Found</title></html>");
  // The task the helper got; only its copy is left behind.
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(AppState.TempFolder)) left.push_back(e.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].extension(), ".task");
  TMySimpleIni task;
  ASSERT_TRUE(task.LoadFromFile(left[0].string()));
  EXPECT_EQ(task.ReadString("url", ""), "http://before.example/x");
  EXPECT_EQ(task.ReadString("configdir", ""), AppState.DataFolder);
  EXPECT_EQ(task.ReadString("tempdir", ""), AppState.TempFolder);
  EXPECT_EQ(fs::path(task.ReadString("cachedir", "")).parent_path(), AppState.EdgeDataFolder);
  EXPECT_EQ(task.Lines()[0].substr(0, 10), "configdir=");
  EXPECT_EQ(ClassifyCheck(false, body, "https", 0, 0, "http://before.example/x", finalUrl).Status,
            "file not found (document title)");
}

TEST_F(HelperRunTest, AnswerWithoutAPageIsAnOpenError) {
  struct Case {
    const char* mem;
    const char* body;
  } cases[] = {{"Og==", ""}, {"", ""}, {"bm8gY29sb24=", ""}, {"MTo6eA==", ":x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mem);
    const std::string ini = dir.File("answer.ini");
    std::ofstream(ini) << "Statuscode=200\r\nUrlAfterCheck=\r\nMem=" << c.mem << "\r\n";
    int32_t status = 0;
    std::string finalUrl, body = "stale";
    ReadHelperAnswer(ini, status, finalUrl, body);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, c.body);
  }
  EXPECT_EQ(ClassifyCheck(false, "", "https", 0, 0, "http://a/", "").Status, "error open URL");
}

TEST_F(HelperRunTest, ExchangeFileKeepsBackslashesAndInnerLineBreaks) {
  const std::string ini = dir.File("task.ini");
  const std::string url = "http://a.example/x\\y\nz\r\nw";
  ASSERT_TRUE(WriteHelperTask(ini, "/c", "\n" + url + "\n"));
  TMySimpleIni back;
  ASSERT_TRUE(back.LoadFromFile(ini));
  EXPECT_EQ(back.Lines().Count(), 4);
  EXPECT_EQ(back.ReadString("url", ""), url);  // the outer breaks are trimmed away
}

TEST_F(HelperRunTest, SilentHelperRunsOutTheWait) {
  FakeHelper("sleep 5\n");
  HelperWaitMs = 300;
  int32_t status = -1;
  std::string finalUrl = "x", body = "y";
  CheckWithHelper("http://a.example/", status, finalUrl, body);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(finalUrl, "");
  EXPECT_EQ(body, "");
  EXPECT_TRUE(fs::is_empty(AppState.TempFolder));
}

TEST_F(HelperRunTest, AbortEndsTheWait) {
  FakeHelper("touch \"$ini.started\"\nsleep 5\n");
  std::atomic<int32_t> status{-1};
  std::thread waiter([&status] {
    int32_t s = -1;
    std::string f, b;
    CheckWithHelper("http://a.example/", s, f, b);
    status = s;
  });
  // Abort once the helper runs; with the full 60 s wait only the abort can end it soon.
  for (bool started = false; !started;) {
    for (const auto& e : fs::directory_iterator(AppState.TempFolder)) {
      started = started || e.path().extension() == ".started";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  SetAbort(true);
  waiter.join();
  EXPECT_EQ(status.load(), 0);
}

// One helper check on a thread of its own, as a check thread makes it, with
// the full wait. False when it did not come back within the guard (a hang,
// not a timing: each case below ends without waiting for the helper).
struct OneCheck {
  int32_t status = -1;
  std::string finalUrl = "x";
  std::string body = "y";
};
bool CheckOnAThread(OneCheck& c) {
  auto done = std::async(std::launch::async, [&c] {
    CheckWithHelper("http://a.example/", c.status, c.finalUrl, c.body);
  });
  return done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

// Where no helper can answer, the check ends at once with the result of no
// answer, and the user hears of it once per check run, from the main thread.
TEST_F(HelperRunTest, HelperThatCannotRunEndsTheCheckAtOnceAndIsToldOncePerRun) {
  const std::string program = AppState.ProgramFolder + "/qvedge";
  const std::string started = dir.File("started");
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string told;
  } cases[] = {
      {"missing", [] {}, "File not found:\r\n" + program},
      {"not a program",
       [&program] {
         std::ofstream(program) << "\x7F" "ELF but not really";
         fs::permissions(program, fs::perms::owner_all);
       },
       "Helper program could not be started:\r\n" + program + ": "},
      {"task cannot be written",
       [this, &started] {
         FakeHelper("touch '" + started + "'\n");
         fs::remove_all(AppState.TempFolder);
         std::ofstream(AppState.TempFolder) << "a file where the folder belongs";
       },
       "Helper task could not be written:\r\n" + AppState.TempFolder + "/"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetHelperMessages();
    messages.clear();
    c.arrange();
    for (int run = 0; run < 2; ++run) {
      OneCheck check;
      ASSERT_TRUE(CheckOnAThread(check));
      EXPECT_EQ(check.status, 0);
      EXPECT_EQ(check.finalUrl, "");
      EXPECT_EQ(check.body, "");
    }
    EXPECT_TRUE(messages.empty());  // not from the check thread
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1u) << "one box for the run, not one per address";
    EXPECT_EQ(messages[0].substr(0, c.told.size()), c.told);
    // The next run tells it again.
    ResetHelperMessages();
    OneCheck again;
    ASSERT_TRUE(CheckOnAThread(again));
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.size(), 2u);
  }
  EXPECT_FALSE(fs::exists(started)) << "a helper without its task was started";
}

// A helper that ended without its marker will not answer any more.
TEST_F(HelperRunTest, HelperThatEndsWithoutAnAnswerIsNotWaitedFor) {
  for (const char* script : {"exit 0\n", "kill -SEGV $$\n", "printf 1 > \"$ini.other\"\n"}) {
    SCOPED_TRACE(script);
    FakeHelper(script);
    OneCheck check;
    ASSERT_TRUE(CheckOnAThread(check));
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.body, "");
  }
  EXPECT_TRUE(messages.empty());
}

void SetAge(const std::string& path, int seconds) {
  struct timeval times[2];
  gettimeofday(&times[0], nullptr);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  ASSERT_EQ(utimes(path.c_str(), times), 0);
}

TEST_F(HelperRunTest, CacheFoldersAgeOutAfterThreeMinutes) {
  const std::string cache = AppState.EdgeDataFolder;
  fs::create_directories(cache + "/young/sub");
  fs::create_directories(cache + "/old/sub");
  std::ofstream(cache + "/old/sub/file") << "x";
  std::ofstream(cache + "/plain.txt") << "x";
  SetAge(cache + "/young", 2 * 60 + 30);
  SetAge(cache + "/old", 3 * 60 + 1);
  SetAge(cache + "/plain.txt", 3600);
  CleanHelperCache(false);
  EXPECT_TRUE(fs::exists(cache + "/young/sub"));
  EXPECT_FALSE(fs::exists(cache + "/old"));
  EXPECT_TRUE(fs::exists(cache + "/plain.txt"));
  CleanHelperCache(true);
  EXPECT_FALSE(fs::exists(cache + "/young"));
  EXPECT_TRUE(fs::exists(cache + "/plain.txt"));
}

TEST_F(HelperRunTest, KillEndsOnlyThisFoldersHelper) {
  const std::string ours = AppState.ProgramFolder + "/qvedge";
  const std::string other = dir.File("other/qvedge");
  fs::create_directories(dir.File("other"));
  fs::copy_file("/bin/sleep", ours);
  fs::copy_file("/bin/sleep", other);
  const int32_t a = MyPlatform_SpawnProcess(ours, {"60"}, "");
  const int32_t b = MyPlatform_SpawnProcess(other, {"60"}, "");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  // Wait until both run their program files, not the spawner's.
  while (MyPlatform_FindProcessesByExe(ours).empty() ||
         MyPlatform_FindProcessesByExe(other).empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  KillHelperProcesses();
  int32_t code = 0;
  EXPECT_TRUE(MyPlatform_WaitProcess(a, 10000, &code));
  EXPECT_EQ(code, 128 + SIGTERM);
  EXPECT_FALSE(MyPlatform_WaitProcess(b, 0));
  MyPlatform_EndProcess(b, true);
  EXPECT_TRUE(MyPlatform_WaitProcess(b, 10000));
}

#ifdef QVEDGE_EXE
TEST_F(HelperRunTest, RealHelperLoadsAPage) {
  testsupport::HttpServer server;
  server.Route("/soft404", [](const testsupport::HttpRequest&, testsupport::HttpResponse& r) {
    r.AddHeader("Content-Type", "text/html");
    r.body = "<html><head><title>404 Not Found</title></head><body>gone</body></html>";
  });
  UseRealHelper();
  int32_t status = -1;
  std::string finalUrl, body;
  CheckWithHelper(server.Url("/soft404"), status, finalUrl, body);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(finalUrl, server.Url("/soft404"));
  EXPECT_NE(body.find("404 Not Found"), std::string::npos);
  EXPECT_EQ(ClassifyCheck(false, body, "https", 0, 0, server.Url("/soft404"), "").Status,
            "file not found (document title)");
  EXPECT_TRUE(fs::is_empty(AppState.TempFolder));
}
#endif

}  // namespace
