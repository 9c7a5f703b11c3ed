#include <QCoreApplication>
#include <QThread>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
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
#include "privatexserver.h"
#include "platform/myprocess.h"
#include "tracing/mycrashsignal.h"
#include "tracing/myexcept.h"
#include "web/mywininet.h"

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
  EXPECT_TRUE(CheckWithHelper("http://before.example/x", status, finalUrl, body));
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
  EXPECT_FALSE(CheckWithHelper("http://a.example/", status, finalUrl, body));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(finalUrl, "");
  EXPECT_EQ(body, "");
  EXPECT_TRUE(fs::is_empty(AppState.TempFolder));
  // It may still answer: no failure to tell.
  QCoreApplication::processEvents();
  EXPECT_TRUE(messages.empty());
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
// the full wait. False when it did not come back before that wait would have
// run out: each case below ends without waiting for the helper.
struct OneCheck {
  std::string url = "http://a.example/";
  bool answered = true;
  int32_t status = -1;
  std::string finalUrl = "x";
  std::string body = "y";
};
bool CheckOnAThread(OneCheck& c) {
  auto done = std::async(std::launch::async, [&c] {
    c.answered = CheckWithHelper(c.url, c.status, c.finalUrl, c.body);
  });
  return done.wait_for(std::chrono::milliseconds(HelperWaitMs - 10000)) ==
         std::future_status::ready;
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
         std::ofstream(program) << "\x7F"
                                   "ELF but not really";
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
      EXPECT_FALSE(check.answered);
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

// A start in a data folder its user cannot write, where "temp" or
// "edgedata" is not a folder of its user's, says at start that the helper
// checks nothing this run. A check then does without it: no task, no helper,
// no further word.
TEST_F(HelperRunTest, AHelperTheStartLeftOutIsNotTriedNorToldAgain) {
  const std::string started = dir.File("started");
  FakeHelper("touch '" + started + "'\n" + kAnswer);
  for (const char* folder : {"temp", "edgedata"}) {
    SCOPED_TRACE(folder);
    fs::remove_all(AppState.TempFolder);
    fs::remove_all(AppState.EdgeDataFolder);
    std::ofstream(AppState.DataFolder + "/" + folder) << "a file where the folder belongs";
    TDataFolderChoice choice;
    choice.Folder = AppState.DataFolder;
    choice.Writable = false;  // as for a folder its user took the write bit from
    InitAppFolders(AppState.ProgramFolder, choice);
    QCoreApplication::processEvents();
    ASSERT_FALSE(messages.empty());
    EXPECT_NE(messages.back().find("the helper program checks nothing"), std::string::npos)
        << messages.back();
    const size_t atStart = messages.size();
    ResetHelperMessages();
    for (int run = 0; run < 2; ++run) {
      OneCheck check;
      ASSERT_TRUE(CheckOnAThread(check));
      EXPECT_FALSE(check.answered);
      EXPECT_EQ(check.status, 0);
      EXPECT_EQ(check.body, "");
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(messages.size(), atStart) << messages.back();
    fs::remove(AppState.DataFolder + "/" + folder);
  }
  EXPECT_FALSE(fs::exists(started)) << "a helper was started";
}

// A helper that ended without its marker will not answer any more. It
// failed, which the user hears of once per run, unless it ended a load at its
// memory bounds.
TEST_F(HelperRunTest, HelperThatEndsWithoutAnAnswerIsNotWaitedFor) {
  const std::string bounded = "exit " + std::to_string(kMyCheckHelperExitNoVerdict) + "\n";
  struct Case {
    std::string script;
    size_t told;  // boxes of the run so far
  } cases[] = {{bounded, 0},
               {"exit 0\n", 1},
               {"kill -SEGV $$\n", 1},
               {"printf 1 > \"$ini.other\"\n", 1},
               {bounded, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    FakeHelper(c.script);
    OneCheck check;
    ASSERT_TRUE(CheckOnAThread(check));
    EXPECT_FALSE(check.answered);
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.body, "");
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), c.told);
  }
  EXPECT_EQ(messages[0], "Helper program ended without an answer:\r\nhttp://a.example/");
}

// The message names the address without its password, as the logs do.
TEST_F(HelperRunTest, AHelperWithoutAnAnswerIsToldWithoutTheLoginsPassword) {
  FakeHelper("exit 0\n");
  // A password holding "@" before a "/" is hidden whole.
  for (const char* url : {"http://alice:S3cret@a.example/", "http://alice:p@ss/w0rd9@a.example/"}) {
    SCOPED_TRACE(url);
    ResetHelperMessages();
    messages.clear();
    OneCheck check;
    check.url = url;
    ASSERT_TRUE(CheckOnAThread(check));
    QCoreApplication::processEvents();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Helper program ended without an answer:\r\nhttp://alice:***@a.example/");
  }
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

// Two check threads' retries end at once and each cleans up: both find the
// same folders by age (the ThreadSanitizer build sees any unordered touch).
TEST_F(HelperRunTest, TwoChecksCleanTheCacheAtOnce) {
  const std::string cache = AppState.EdgeDataFolder;
  for (const char* name : {"young1", "young2", "old1", "old2"}) {
    fs::create_directories(cache + "/" + name + "/sub");
    SetAge(cache + "/" + name, name[0] == 'o' ? 3 * 60 + 1 : 2 * 60 + 30);
  }
  std::atomic<bool> go{false};
  const auto clean = [&go] {
    while (!go.load()) std::this_thread::yield();
    CleanHelperCache(false);
  };
  std::thread first(clean);
  std::thread second(clean);
  go = true;
  first.join();
  second.join();
  EXPECT_TRUE(fs::exists(cache + "/young1/sub"));
  EXPECT_TRUE(fs::exists(cache + "/young2/sub"));
  EXPECT_FALSE(fs::exists(cache + "/old1"));
  EXPECT_FALSE(fs::exists(cache + "/old2"));
}

// Only this copy's helpers end: a helper is this copy's when it runs this
// program folder's helper file on a task in this copy's temp folder.
TEST_F(HelperRunTest, KillEndsOnlyThisCopysHelpers) {
  // A copy of bash stands in for the helper: its own file, any arguments, and
  // a loop (not a last command bash would run in its place).
  const std::string ours = AppState.ProgramFolder + "/qvedge";
  const std::string other = dir.File("other/qvedge");
  fs::create_directories(dir.File("other"));
  fs::copy_file("/bin/bash", ours);
  fs::copy_file("/bin/bash", other);
  const std::string temp = AppState.TempFolder;
  struct Case {
    const char* name;
    std::string program;
    std::string arg;
    bool ended;
  } cases[] = {
      {"this copy's helper", ours, "/cmd=\"" + temp + "/a.ini\"", true},
      {"key written in capitals", ours, "/CMD=\"" + temp + "/b.ini\"", true},
      {"another data folder's helper", ours, "/cmd=\"" + dir.File("data2/temp/a.ini") + "\"",
       false},
      {"a folder that only starts like ours", ours, "/cmd=\"" + temp + "2/a.ini\"", false},
      {"a helper's crash reporter", ours, "--crash-report=" + temp + "/a.dmp", false},
      {"another program folder's helper", other, "/cmd=\"" + temp + "/c.ini\"", false},
  };
  std::vector<int32_t> pids;
  for (const Case& c : cases) {
    pids.push_back(MyPlatform_SpawnProcess(
        c.program, {"-c", "while :; do sleep 0.2; done", "qvedge", c.arg}, ""));
    ASSERT_GT(pids.back(), 0) << c.name;
  }
  // Wait until each runs its program file, not the spawner's.
  const auto running = [&] {
    for (size_t i = 0; i < pids.size(); ++i) {
      const std::string exe = fs::canonical(cases[i].program).string();
      const auto found = MyPlatform_FindProcessesByExe(exe);
      if (std::find(found.begin(), found.end(), pids[i]) == found.end()) return false;
    }
    return true;
  };
  while (!running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  KillHelperProcesses();
  for (size_t i = 0; i < pids.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    int32_t code = 0;
    if (cases[i].ended) {
      EXPECT_TRUE(MyPlatform_WaitProcess(pids[i], 10000, &code));
      EXPECT_EQ(code, 128 + SIGTERM);
    } else {
      EXPECT_FALSE(MyPlatform_WaitProcess(pids[i], 0));
    }
  }
  for (int32_t pid : pids) {
    MyPlatform_EndProcess(pid, true);
    MyPlatform_WaitProcess(pid, 10000);
  }
}

// The crash records in a private folder: those being written and those whole.
std::vector<std::string> CrashRecords(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("crash-", 0) == 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A helper that crashed is writing its crash record when the window closes,
// or has it whole and is about to start its reporter: ended by force after
// the grace, it would leave a cut record, or a whole one nobody reports. A
// copy of bash stands in for a slow one.
TEST_F(HelperRunTest, KillLeavesAHelperWritingItsCrashRecordToFinish) {
  const std::string run = dir.File("run");
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", run.c_str());
  const std::string ours = AppState.ProgramFolder + "/qvedge";
  fs::copy_file("/bin/bash", ours);
  struct Case {
    const char* name;
    const char* crash;  // after the close's request has come; never a last
                        // command bash would run in its own place
  } cases[] = {
      {"writing", "sleep 3; mv \"$part\" \"${part%.part}\""},
      {"whole, its reporter not started yet", "mv \"$part\" \"${part%.part}\"; sleep 3; exit 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ready = dir.File("ready");
    fs::remove(ready);
    const int32_t pid = MyPlatform_SpawnProcess(
        ours,
        {"-c",
         "trap '' TERM; part=\"$XDG_RUNTIME_DIR/crash-$$.dmp.part\"; printf 'signal=11\\n' > "
         "\"$part\"; : > '" +
             ready + "'; " + c.crash,
         "qvedge", "/cmd=\"" + AppState.TempFolder + "/a.ini\""},
        "");
    ASSERT_GT(pid, 0);
    // A guard against a stand-in that never starts, not a timing.
    for (int i = 0; i < 6000 && !fs::exists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(ready));
    KillHelperProcesses();
    int32_t code = -1;
    EXPECT_TRUE(MyPlatform_WaitProcess(pid, 10000, &code));
    EXPECT_EQ(code, 0) << "it ended by itself";
    const std::string record = "crash-" + std::to_string(pid) + ".dmp";
    EXPECT_EQ(CrashRecords(run), std::vector<std::string>{record});
    fs::remove(run + "/" + record);
  }
}

// A helper runs at the program's scheduling class, not at the idle class of
// the check thread that starts it: else any busy program starves it, and a
// crash record it writes then runs out of its time.
TEST_F(HelperRunTest, AHelperStartedByAnIdleCheckThreadRunsAtTheProgramsClass) {
  // Its nice value and policy, fields 19 and 41 of its stat line.
  FakeHelper(std::string("read -r -a f < /proc/$$/stat\n"
                         "echo \"${f[18]} ${f[40]}\" > \"$ini.class\"\n") +
             kAnswer);
  // Its end is told through a future: a thread sanitizer sees no order in Qt's own wait.
  std::promise<void> ended;
  std::unique_ptr<QThread> check(QThread::create([&ended] {
    int32_t status = 0;
    std::string finalUrl, body;
    CheckWithHelper("http://a.example/", status, finalUrl, body);
    ended.set_value();
  }));
  check->start(QThread::IdlePriority);
  // A guard against a hang, not a timing: the check's own wait runs out later.
  ASSERT_EQ(ended.get_future().wait_for(std::chrono::milliseconds(HelperWaitMs - 10000)),
            std::future_status::ready);
  check->wait();
  std::string found;
  for (const auto& e : fs::directory_iterator(AppState.TempFolder))
    if (e.path().extension() == ".class") found = e.path().string();
  ASSERT_FALSE(found.empty());
  int nice = 99, policy = -1;
  std::ifstream(found) >> nice >> policy;
  EXPECT_EQ(policy, sched_getscheduler(getpid()));
  errno = 0;
  EXPECT_EQ(nice, getpriority(PRIO_PROCESS, static_cast<id_t>(getpid())));
}

#ifdef CRASHHELPER_EXE
// A helper that crashed just before the close, whose handler has begun but
// not yet made its record's file (a loaded machine may hold it there past
// the close's grace), is left to write the record and start its reporter.
TEST_F(HelperRunTest, KillLeavesAHelperWhoseCrashHandlerHasJustBegun) {
  const std::string run = dir.File("run");
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", run.c_str());
  const std::string ours = AppState.ProgramFolder + "/qvedge";
  fs::copy_file(CRASHHELPER_EXE, ours);
  const std::string held = dir.File("held");
  const int32_t pid =
      MyPlatform_SpawnProcess(ours, {"/cmd=\"" + AppState.TempFolder + "/a.ini\""}, "", nullptr,
                              {"CRASHHELPER_HELD=" + held});
  ASSERT_GT(pid, 0);
  // Whatever the outcome, the stand-in does not outlive the test.
  const std::unique_ptr<const int32_t, void (*)(const int32_t*)> end(&pid, [](const int32_t* p) {
    MyPlatform_EndProcess(*p, true);
    MyPlatform_WaitProcess(*p, 10000);
  });
  // Guards against a stand-in that never gets there, not timings.
  int32_t code = -1;
  bool ended = false;
  for (int i = 0; i < 6000 && !fs::exists(held) && !ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ended = MyPlatform_WaitProcess(pid, 0, &code);
  }
  if (ended && code == 6) GTEST_SKIP() << "no system call filter to hold the handler with";
  ASSERT_TRUE(fs::exists(held)) << "ended with " << code;
  EXPECT_TRUE(MyCrash_InHandler(pid)) << "held at its first other system call, it shows its sign";
  KillHelperProcesses();
  EXPECT_TRUE(MyPlatform_WaitProcess(pid, 30000, &code));
  // Not 0 everywhere: a thread sanitizer ends a program it reported on with its own code.
  EXPECT_NE(code, 128 + SIGKILL) << "it was ended by force";
  const std::string record = run + "/crash-" + std::to_string(pid) + ".dmp";
  for (int i = 0; i < 3000 && !fs::exists(record + ".reported"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(record + ".reported")) << "its reporter ran";
  std::ifstream in(record, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(text.rfind("signal=11\n", 0), 0u) << text;
  EXPECT_NE(text.find("\ntrace="), std::string::npos) << "the record is whole";
  EXPECT_FALSE(fs::exists(record + ".part"));
}
#endif

#ifdef QVEDGE_EXE
// Guards against a helper that never asks for its page, not timings: as
// long as a loaded machine may take to start the engine.
void WaitUntilAsked(const std::atomic<bool>& asked) {
  for (int i = 0; i < kRealHelperWaitMs / 10 && !asked; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The one helper of `exe`, once it asked for its stalled page; 0 when it never
// asked or is not alone.
int32_t TheHelperThatAsked(const std::atomic<bool>& asked, const std::string& exe) {
  WaitUntilAsked(asked);
  const std::vector<int32_t> helpers = MyPlatform_FindProcessesByExe(exe);
  EXPECT_TRUE(asked.load());
  EXPECT_EQ(helpers.size(), 1u);
  return asked && helpers.size() == 1 ? helpers[0] : 0;
}

// A folder made private to the test, for its name to be handed on.
const char* MadePrivate(const std::string& path) {
  EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << path;
  return path.c_str();
}

// A check of a page the engine asks for and never gets, whose crash records
// go to a runtime folder of the test's own.
struct AStalledCheck {
  explicit AStalledCheck(const std::string& runFolder)
      : run(runFolder), runtime("XDG_RUNTIME_DIR", MadePrivate(run)) {
    // `asked` tells the engine asked.
    server.Route("/slow", [this](const testsupport::HttpRequest&, testsupport::HttpResponse& r) {
      asked = true;
      r.stallBeforeHeadersMs = 60000;
    });
    check.url = server.Url("/slow");
  }
  const std::string run;
  testsupport::ScopedEnv runtime;
  testsupport::HttpServer server;
  std::atomic<bool> asked{false};
  OneCheck check;
};

// The real helper's program, as the processes running it name it.
std::string RealHelperExe() {
  return fs::canonical(AppState.ProgramFolder + "/qvedge").string();
}

// The data folder's error log once a crash report is in it (a guard, not a timing).
std::string WaitForCrashReport() {
  const std::string errorLog = AppState.DataFolder + "/" + kMyErrorLogName;
  std::string report;
  for (int i = 0; i < 12000 && report.find("===== CRASH-CALLSTACK") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(errorLog, std::ios::binary);
    report.assign(std::istreambuf_iterator<char>(in), {});
  }
  return report;
}

// The reporter counts down on its own; the test does not wait for it.
void EndReporters(const std::string& exe) {
  for (int32_t pid : MyPlatform_FindProcessesByExe(exe)) MyPlatform_EndProcess(pid, true);
  for (int i = 0; i < 3000 && !MyPlatform_FindProcessesByExe(exe).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// The real helper crashes while it loads and the window closes at once: the
// helper writes its record whole and its reporter puts the report into the
// data folder's error log.
TEST_F(HelperRunTest, RealHelperThatCrashedBeforeTheCloseKeepsItsReport) {
  AStalledCheck stall(dir.File("run"));
  const std::string& run = stall.run;
  OneCheck& check = stall.check;
  UseRealHelper();
  const std::string exe = RealHelperExe();
  auto done = std::async(std::launch::async, [&check] { return CheckOnAThread(check); });
  const int32_t helper = TheHelperThatAsked(stall.asked, exe);
  ASSERT_NE(helper, 0);
  ASSERT_EQ(kill(helper, SIGSEGV), 0);
  for (int i = 0; i < 6000 && CrashRecords(run).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  KillHelperProcesses();
  EXPECT_TRUE(done.get());
  const std::string report = WaitForCrashReport();
  EXPECT_NE(report.find("Exception class: SIGSEGV\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("URL: " + check.url + "\r\n"), std::string::npos) << report;
  EndReporters(exe);
  EXPECT_TRUE(CrashRecords(run).empty()) << "the reporter took the record";
}

// The real helper loading a page that never comes stops (as a helper the
// machine starves or a debugger holds) before the window closes: it is ended
// by force after the close's grace, not waited for as a crash. On a screen
// the engine's renderer has threads that hold back the close signals and
// fatal ones for good; that is no crash handler.
TEST_F(HelperRunTest, RealHelperThatDoesNotEndWhenAskedIsEndedAfterTheGrace) {
  AStalledCheck stall(dir.File("run"));
  const std::string& run = stall.run;
  OneCheck& check = stall.check;
  testsupport::PrivateXServer screen(dir.Path());
  if (!screen.Running()) GTEST_SKIP() << "no X server (Xvfb) to render on";
  UseRealHelper();
  const std::string exe = RealHelperExe();
  auto done = std::async(std::launch::async, [&check] { return CheckOnAThread(check); });
  const int32_t helper = TheHelperThatAsked(stall.asked, exe);
  ASSERT_NE(helper, 0);
  EXPECT_FALSE(MyCrash_InHandler(helper));
  ASSERT_EQ(kill(helper, SIGSTOP), 0);
  const auto began = std::chrono::steady_clock::now();
  KillHelperProcesses();
  const auto waited = std::chrono::steady_clock::now() - began;
  // Far below the crash record's limit, which a wait for a crash runs out.
  EXPECT_LT(waited, std::chrono::seconds(kMyCrashRecordSeconds * 3 / 4))
      << "it was waited for as a crash";
  // The check collects the helper's end.
  EXPECT_TRUE(done.get());
  EXPECT_FALSE(check.answered);
  EXPECT_FALSE(MyPlatform_ProcessAlive(helper)) << "it was ended";
  EXPECT_TRUE(CrashRecords(run).empty());
}

// Puts every thread of the process on the one processor.
void PinProcess(int32_t pid, int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
    sched_setaffinity(std::atoi(e.path().filename().c_str()), sizeof one, &one);
}

// The real helper, started by a check thread at the idle class, crashes on a
// processor that two busy programs keep busy while the window closes: it
// writes its record at the program's class and its reporter puts the report
// into the error log. At the idle class the busy ones starve it, and its
// record runs out of its time.
TEST_F(HelperRunTest, RealHelperThatCrashesOnABusyProcessorKeepsItsReport) {
  AStalledCheck stall(dir.File("run"));
  const std::string& run = stall.run;
  OneCheck& check = stall.check;
  UseRealHelper();
  const std::string exe = RealHelperExe();
  std::promise<void> ended;
  std::future<void> checked = ended.get_future();
  std::unique_ptr<QThread> checkThread(QThread::create([&check, &ended] {
    check.answered = CheckWithHelper(check.url, check.status, check.finalUrl, check.body);
    ended.set_value();
  }));
  checkThread->start(QThread::IdlePriority);
  const int32_t helper = TheHelperThatAsked(stall.asked, exe);
  ASSERT_NE(helper, 0);
  // The last processor this test may use, for the helper and two busy loops.
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int cpu = 0;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) cpu = c;
  PinProcess(helper, cpu);
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < 2; ++i)
    busy.emplace_back([&stop, cpu] {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      sched_setaffinity(0, sizeof one, &one);
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  EXPECT_EQ(kill(helper, SIGSEGV), 0);
  for (int i = 0; i < 6000 && CrashRecords(run).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  KillHelperProcesses();
  stop = true;
  for (std::thread& t : busy) t.join();
  // The check ends with its helper, not when its own wait runs out.
  EXPECT_EQ(checked.wait_for(std::chrono::milliseconds(HelperWaitMs - 10000)),
            std::future_status::ready);
  checkThread->wait();
  const std::string report = WaitForCrashReport();
  EXPECT_NE(report.find("Exception class: SIGSEGV\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("===== CRASH-CALLSTACK"), std::string::npos) << report;
  EndReporters(exe);
}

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
