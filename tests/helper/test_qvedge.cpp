// The helper program started for real, offscreen, against the loopback server:
// what it writes into the exchange file for each kind of page.

#include <gtest/gtest.h>
#include <zlib.h>

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/mysimpleini.h"
#include "httpserver.h"
#include "platform/myprocess.h"
#include "testsupport.h"
#include "tracing/mybase64.h"
#include "tracing/mycrashsignal.h"
#include "web/mywininet.h"

namespace fs = std::filesystem;
using testsupport::HttpRequest;
using testsupport::HttpResponse;
using testsupport::HttpServer;
using testsupport::TempDir;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

testsupport::HttpHandler Page(const std::string& html, int status = 200) {
  return [html, status](const HttpRequest&, HttpResponse& r) {
    r.status = status;
    r.AddHeader("Content-Type", "text/html; charset=utf-8");
    r.body = html;
  };
}

struct Answer {
  int exitCode = -1;
  std::string errors;              // what the helper wrote to stderr
  std::vector<std::string> lines;  // the exchange file afterwards
  std::string marker;              // empty when there is none
  int32_t status = -1;
  std::string urlAfterCheck;
  std::string mem;
};

struct HelperRun {
  int exitCode = -1;
  std::string errors;  // what it wrote to stderr
};

// The helper's waits for a page and for its HTML where a case expects the
// page: guards a loaded machine does not outlast, so that only the outcome
// decides, not how fast the engine came.
constexpr int kLoadWaitMs = 240000;
constexpr int kHtmlWaitMs = 120000;

// How long a helper with these waits may take before it counts as hung.
int HelperEndGuardMs(int navigationMs) {
  return (navigationMs > 0 ? navigationMs : kLoadWaitMs) + kHtmlWaitMs + 120000;
}

// Starts the real helper with `args`, HOME inside `dir` (so a download would
// land there), and waits for it to end. `navigationMs` > 0 shortens the
// navigation wait; `memoryLimitMb` > 0 lowers the helper's memory limit.
QProcessEnvironment HelperEnvironment(const TempDir& dir, int navigationMs, int memoryLimitMb) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString(dir.File("home")));
  env.insert("XDG_DOWNLOAD_DIR", QString::fromStdString(dir.File("home/Downloads")));
  // The engine's own log rules as a user has them.
  env.remove("QT_LOGGING_RULES");
  env.insert("QVEDGE_NAVIGATION_MS",
             QString::number(navigationMs > 0 ? navigationMs : kLoadWaitMs));
  env.insert("QVEDGE_HTML_MS", QString::number(kHtmlWaitMs));
  if (memoryLimitMb > 0) env.insert("QVEDGE_MEMORY_LIMIT_MB", QString::number(memoryLimitMb));
  return env;
}

HelperRun StartHelper(const TempDir& dir, const QStringList& args, int navigationMs = 0,
                      int memoryLimitMb = 0) {
  QProcess helper;
  helper.setProcessEnvironment(HelperEnvironment(dir, navigationMs, memoryLimitMb));
  helper.start(QVEDGE_EXE, args);
  EXPECT_TRUE(helper.waitForStarted(60000)) << "qvedge did not start: " << QVEDGE_EXE;
  EXPECT_TRUE(helper.waitForFinished(HelperEndGuardMs(navigationMs))) << "qvedge did not end";
  HelperRun r;
  r.exitCode = helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
  r.errors = helper.readAllStandardError().toStdString();
  return r;
}

std::string WriteTask(const TempDir& dir, const std::string& url, const std::string& cacheDir) {
  const std::string ini = dir.File("task.ini");
  TMySimpleIni task;
  task.WriteString("configdir", dir.Path());
  task.WriteString("tempdir", dir.Path());
  task.WriteString("cachedir", cacheDir);
  task.WriteString("url", url);
  EXPECT_TRUE(task.SaveToFile(ini));
  return ini;
}

// One helper run for `url`, its exchange file and cache folder inside `dir`.
Answer RunHelper(const TempDir& dir, const std::string& url, int navigationMs = 0,
                 int memoryLimitMb = 0) {
  const std::string ini = WriteTask(dir, url, dir.File("edgedata/run1"));
  const HelperRun run =
      StartHelper(dir, {QString::fromStdString("/cmd=" + ini)}, navigationMs, memoryLimitMb);
  Answer a;
  a.exitCode = run.exitCode;
  a.errors = run.errors;
  a.lines = Lines(ReadFile(ini));
  if (fs::exists(ini + ".done")) a.marker = ReadFile(ini + ".done");
  TMySimpleIni answer;
  answer.LoadFromFile(ini);
  a.status = answer.ReadInteger("Statuscode", -1);
  a.urlAfterCheck = answer.ReadString("UrlAfterCheck", "?");
  a.mem = answer.ReadString("Mem", "?");
  return a;
}

// The page text of a "Mem" value, after checking that its checksum is zlib's
// CRC-32 of that text.
std::string UnpackMem(const std::string& mem) {
  const std::string plain = TraceBase64Decode(mem);
  const size_t colon = plain.find(':');
  EXPECT_NE(colon, std::string::npos) << mem;
  if (colon == std::string::npos) return {};
  const std::string html = plain.substr(colon + 1);
  const uLong crc =
      crc32(0L, reinterpret_cast<const Bytef*>(html.data()), static_cast<uInt>(html.size()));
  EXPECT_EQ(plain.substr(0, colon), html.empty() ? std::string() : std::to_string(crc));
  return html;
}

// Every answer: the three keys in their order and nothing else, then the marker.
void ExpectAnswerShape(const Answer& a) {
  EXPECT_EQ(a.exitCode, 0);
  ASSERT_EQ(a.lines.size(), 3u);
  EXPECT_EQ(a.lines[0].rfind("Statuscode=", 0), 0u) << a.lines[0];
  EXPECT_EQ(a.lines[1].rfind("UrlAfterCheck=", 0), 0u) << a.lines[1];
  EXPECT_EQ(a.lines[2].rfind("Mem=", 0), 0u) << a.lines[2];
  EXPECT_EQ(a.marker, "1");
}

class QVEdgeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(QVEDGE_EXE)) << "the helper program is missing: " << QVEDGE_EXE;
  }
  HttpServer server;
  TempDir dir;
};

struct PageCase {
  const char* name;
  const char* path;       // first address loaded
  int status;             // expected "Statuscode"
  const char* finalPath;  // expected "UrlAfterCheck"
  const char* marker;     // text the packed page must hold; null: "Mem" is "Og=="
};

}  // namespace

TEST_F(QVEdgeRun, AnswersStatusFinalAddressAndPackedPage) {
  server.Route("/ok", Page("<html><head><title>Fine</title></head><body>page-ok</body></html>"));
  server.Route("/missing",
               Page("<html><head><title>404</title></head><body>gone-body</body></html>", 404));
  server.Route("/broken", Page("<html><body>server-broke</body></html>", 500));
  server.Route("/moved", testsupport::Redirect(302, "/final"));
  server.Route("/final", Page("<html><body>final-page</body></html>"));
  server.Route("/scripted", Page("<html><head><script>location.replace('/final');</script></head>"
                                 "<body>first</body></html>"));
  server.Route("/login", [](const HttpRequest&, HttpResponse& r) {
    r.status = 401;
    r.AddHeader("WWW-Authenticate", "Basic realm=\"members\"");
    r.AddHeader("Content-Type", "text/html");
    r.body = "<html><body>login-needed</body></html>";
  });
  const PageCase cases[] = {
      {"plain page", "/ok", 200, "/ok", "page-ok"},
      {"not found with a body", "/missing", 404, "/missing", nullptr},
      {"server error", "/broken", 500, "/broken", nullptr},
      {"redirect followed", "/moved", 200, "/final", "final-page"},
      {"script redirect", "/scripted", 200, "/final", "final-page"},
      // No login is given: the server's own refusal is the answer.
      {"login asked", "/login", 401, "/login", nullptr},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    const Answer a = RunHelper(run, server.Url(c.path));
    ExpectAnswerShape(a);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.urlAfterCheck, server.Url(c.finalPath));
    if (c.marker == nullptr) {
      EXPECT_EQ(a.mem, "Og==");
    } else {
      EXPECT_NE(UnpackMem(a.mem).find(c.marker), std::string::npos) << a.mem;
    }
    // The engine's set-up block is not printed in the background.
    EXPECT_EQ(a.errors.find("qt.webengine"), std::string::npos) << a.errors;
    EXPECT_EQ(a.errors.find("Init Parameters"), std::string::npos) << a.errors;
  }
  // The login was asked for once, never answered with empty credentials.
  size_t logins = 0;
  for (const HttpRequest& q : server.Requests()) logins += q.path == "/login" ? 1 : 0;
  EXPECT_EQ(logins, 1u);
}

TEST_F(QVEdgeRun, NoDocumentAnswersZeroAtTheAddressTried) {
  server.Route("/empty", [](const HttpRequest&, HttpResponse& r) { r.status = 204; });
  std::string refused;
  {
    HttpServer closed;
    refused = closed.Url("/closed");
  }
  struct Case {
    std::string url;
    bool keepsAddress;  // the refused address stays as the page's (error) address;
                        // a 204 commits nothing, so a fresh page keeps none
  };
  for (const Case& c : {Case{server.Url("/empty"), false}, Case{refused, true}}) {
    SCOPED_TRACE(c.url);
    TempDir run;
    const Answer a = RunHelper(run, c.url);
    ExpectAnswerShape(a);
    EXPECT_EQ(a.status, 0);
    if (c.keepsAddress) {
      EXPECT_EQ(a.urlAfterCheck, c.url);
    }
    EXPECT_EQ(a.mem, "Og==");
  }
}

TEST_F(QVEdgeRun, NeverFinishingPageTimesOutEmpty) {
  server.Route("/never", [](const HttpRequest&, HttpResponse& r) {
    r.stallBeforeHeadersMs = 120000;
    r.body = "late";
  });
  const Answer a = RunHelper(dir, server.Url("/never"), 3000);
  ExpectAnswerShape(a);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.urlAfterCheck, "");
  EXPECT_EQ(a.mem, "Og==");
}

TEST_F(QVEdgeRun, DownloadIsCancelledAndWritesNoFile) {
  server.Route("/file.bin", [](const HttpRequest&, HttpResponse& r) {
    r.AddHeader("Content-Type", "application/octet-stream");
    r.AddHeader("Content-Disposition", "attachment; filename=\"file.bin\"");
    r.body = std::string(200000, 'x');
  });
  const Answer a = RunHelper(dir, server.Url("/file.bin"), 10000);
  ExpectAnswerShape(a);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.mem, "Og==");
  // Nothing named like the file anywhere under the run's folders.
  for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
    EXPECT_EQ(e.path().filename().string().find("file.bin"), std::string::npos) << e.path();
}

TEST_F(QVEdgeRun, PopUpIsNeverOpened) {
  server.Route("/opener",
               Page("<html><body>opener-page<script>window.open('/popup-target');</script>"
                    "</body></html>"));
  server.Route("/popup-target", Page("<html><body>popup</body></html>"));
  const Answer a = RunHelper(dir, server.Url("/opener"));
  ExpectAnswerShape(a);
  EXPECT_EQ(a.status, 200);
  EXPECT_NE(UnpackMem(a.mem).find("opener-page"), std::string::npos);
  for (const HttpRequest& r : server.Requests()) EXPECT_NE(r.path, "/popup-target");
}

// The XDG layout holds a relative folder name invalid: the helper and the
// engine under it make nothing below the working folder for one.
TEST_F(QVEdgeRun, RelativeXdgFoldersMakeNothingInTheWorkingFolder) {
  server.Route("/page", Page("<html><body>page</body></html>"));
  const std::string ini = WriteTask(dir, server.Url("/page"), dir.File("edgedata/run1"));
  const std::string work = dir.File("work");
  ASSERT_TRUE(fs::create_directories(work));
  ASSERT_TRUE(fs::create_directories(dir.File("tmp")));
  QProcessEnvironment env = HelperEnvironment(dir, 0, 0);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                           "XDG_RUNTIME_DIR"})
    env.insert(name, QString(name).toLower());
  // Where Qt makes a runtime folder of its own when none is set.
  env.insert("TMPDIR", QString::fromStdString(dir.File("tmp")));
  QProcess helper;
  helper.setProcessEnvironment(env);
  helper.setWorkingDirectory(QString::fromStdString(work));
  helper.start(QVEDGE_EXE, {QString::fromStdString("/cmd=" + ini)});
  ASSERT_TRUE(helper.waitForStarted(60000)) << "qvedge did not start: " << QVEDGE_EXE;
  ASSERT_TRUE(helper.waitForFinished(HelperEndGuardMs(0))) << "qvedge did not end";
  EXPECT_EQ(helper.exitCode(), 0);
  TMySimpleIni answer;
  answer.LoadFromFile(ini);
  EXPECT_EQ(answer.ReadInteger("Statuscode", -1), 200);
  std::string made;
  for (const auto& e : fs::directory_iterator(work)) made += e.path().filename().string() + " ";
  EXPECT_EQ(made, "");
}

TEST_F(QVEdgeRun, MissingTaskFileEndsWithoutWritingAnything) {
  const std::string ini = dir.File("absent.ini");
  const HelperRun run = StartHelper(dir, {QString::fromStdString("/cmd=" + ini)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.errors.find("ZK-Morvane Help Tool"), std::string::npos) << run.errors;
  EXPECT_FALSE(fs::exists(ini));
  EXPECT_FALSE(fs::exists(ini + ".done"));
}

TEST_F(QVEdgeRun, UnusableCacheFolderEndsWithoutAnswer) {
  // A plain file where the cache folder's parent should be.
  std::ofstream(dir.File("blocker")) << "x";
  server.Route("/ok", Page("<html><body>never-loaded</body></html>"));
  const std::string ini = WriteTask(dir, server.Url("/ok"), dir.File("blocker/run1"));
  const std::string task = ReadFile(ini);
  const HelperRun run = StartHelper(dir, {QString::fromStdString("/cmd=" + ini)});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.errors.find(dir.File("blocker/run1")), std::string::npos) << run.errors;
  EXPECT_EQ(ReadFile(ini), task);
  EXPECT_FALSE(fs::exists(ini + ".done"));
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST_F(QVEdgeRun, BarePathIsNotLoadedAsLocalFile) {
  std::ofstream(dir.File("local.html")) << "<html><body>local-secret</body></html>";
  const Answer a = RunHelper(dir, dir.File("local.html"));
  ExpectAnswerShape(a);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.urlAfterCheck.find("file:"), std::string::npos) << a.urlAfterCheck;
  EXPECT_EQ(a.mem, "Og==");
}

TEST_F(QVEdgeRun, AnswerThatCannotBeWrittenLeavesNoMarker) {
  const std::string ini = dir.File("task.ini");
  // While the page loads, a folder takes the exchange file's place: the task
  // was read, but the answer cannot be written over it.
  server.Route("/ok", [ini](const HttpRequest&, HttpResponse& r) {
    fs::remove(ini);
    fs::create_directory(ini);
    r.AddHeader("Content-Type", "text/html");
    r.body = "<html><body>page-ok</body></html>";
  });
  ASSERT_EQ(WriteTask(dir, server.Url("/ok"), dir.File("edgedata/run1")), ini);
  const HelperRun run = StartHelper(dir, {QString::fromStdString("/cmd=" + ini)});
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_FALSE(server.Requests().empty());
  EXPECT_EQ(server.Requests()[0].path, "/ok");
  EXPECT_TRUE(fs::is_directory(ini));
  EXPECT_FALSE(fs::exists(ini + ".done"));
}

TEST_F(QVEdgeRun, PageIsCappedLikeADirectCheck) {
  // 10240 KB of 1000 bytes, as the direct check's body.
  const size_t cap = 10240 * 1000;
  struct Case {
    const char* name;
    std::string unit;  // the page's text, repeated past the cap
  } cases[] = {{"one byte a character", "a"}, {"two bytes a character", "\xC3\xA4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    while (text.size() < cap + 65536) text += c.unit;
    // In a comment: the engine keeps it in the page without laying it out.
    server.Route("/big", Page("<html><body><!--start" + text + "--></body></html>"));
    TempDir run;
    const Answer a = RunHelper(run, server.Url("/big"));
    ExpectAnswerShape(a);
    EXPECT_EQ(a.status, 200);
    const std::string page = UnpackMem(a.mem);
    EXPECT_LE(page.size(), cap);
    EXPECT_GT(page.size(), cap - c.unit.size());
    EXPECT_NE(page.find("<!--start" + c.unit), std::string::npos);
    // Cut between characters, never inside one.
    EXPECT_EQ(page.substr(page.size() - c.unit.size()), c.unit);
  }
}

TEST_F(QVEdgeRun, ScriptHeapIsBounded) {
  server.Route("/heap", Page("<html><body><script>document.write('heap-' + 'limit=' + "
                             "performance.memory.jsHeapSizeLimit + ';');</script></body></html>"));
  const Answer a = RunHelper(dir, server.Url("/heap"));
  ExpectAnswerShape(a);
  const std::string page = UnpackMem(a.mem);
  const size_t at = page.find("heap-limit=");
  ASSERT_NE(at, std::string::npos) << page;
  const long long limit = std::atoll(page.c_str() + at + 11);
  EXPECT_GT(limit, 0);
  // The engine's own default on this machine is several GB.
  EXPECT_LE(limit, 1024LL * 1024 * 1024) << page;
}

// A page that takes more memory than a check may spend ends the helper at
// once (not after the navigation wait) without an answer: a live page can be
// that big, so the load is no verdict on the address.
TEST_F(QVEdgeRun, PageThatHoardsMemoryEndsWithoutAVerdict) {
  // Memory outside the script heap, filled so that it is really used, while
  // an image keeps the load open; then the page would finish normally.
  server.Route("/hoard", Page("<html><body>hoarder<script>var keep = [];"
                              "for (var i = 0; i < 16; ++i) keep.push(new Uint8Array(50 << 20)"
                              ".fill(1));</script><img src=\"/slow.png\"></body></html>"));
  // Longer than the navigation wait: only the limit ends the load.
  server.Route("/slow.png", [](const HttpRequest&, HttpResponse& r) {
    r.stallBeforeHeadersMs = kLoadWaitMs + 60000;
    r.AddHeader("Content-Type", "image/png");
  });
  // Objects of the script heap until it is full: the renderer ends itself.
  // Large steps, so that few collections run before the heap is full.
  server.Route("/eater", Page("<html><body>eater<script>var keep = [];"
                              "for (;;) keep.push(new Array(1e7).fill(1.5));"
                              "</script></body></html>"));
  // The navigation wait is a guard, longer than a loaded machine needs to
  // fill the heap: a load that ends before it ended at the memory bounds.
  struct Case {
    const char* name;
    const char* path;
    int memoryLimitMb;  // 0: the helper's own
  } cases[] = {{"past the process tree's limit", "/hoard", 400},
               {"out of the script heap", "/eater", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir run;
    const Answer a = RunHelper(run, server.Url(c.path), 0, c.memoryLimitMb);
    EXPECT_EQ(a.exitCode, kMyCheckHelperExitNoVerdict);
    EXPECT_EQ(a.marker, "");
    // The task as it was written.
    ASSERT_EQ(a.lines.size(), 4u);
    EXPECT_EQ(a.lines[3], "url=" + server.Url(c.path));
  }
}

namespace {

struct CrashedHelper {
  bool crashed = false;  // false: `crash` could not make it crash
  int exitCode = -1;     // -1: ended by a signal
  std::string url;
  std::string report;                // what its reporter wrote into the error log
  bool answered = false;             // the task's answer marker is there
  std::vector<std::string> records;  // crash records left in its private folder
};

// Starts the helper on a page that never answers and has `crash` end it in
// the middle of its check; then reads the report its reporter writes. The
// private folder of the records is the test's own.
void CrashMidCheck(HttpServer& server, const TempDir& dir,
                   const std::function<bool(pid_t)>& crash, CrashedHelper& out,
                   const std::vector<std::pair<std::string, std::string>>& extraEnv = {}) {
  server.Route("/never", [](const HttpRequest&, HttpResponse& r) {
    r.stallBeforeHeadersMs = 60000;
    r.body = "late";
  });
  out.url = server.Url("/never");
  const std::string ini = WriteTask(dir, out.url, dir.File("edgedata/run1"));
  const std::string run = dir.File("run");
  ASSERT_TRUE(fs::create_directory(run));
  fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
  QProcessEnvironment env = HelperEnvironment(dir, 0, 0);
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(run));
  for (const auto& [name, value] : extraEnv)
    env.insert(QString::fromStdString(name), QString::fromStdString(value));
  QProcess helper;
  helper.setProcessEnvironment(env);
  helper.start(QVEDGE_EXE, {QString::fromStdString("/cmd=" + ini)});
  ASSERT_TRUE(helper.waitForStarted(60000));
  // Once the page is asked for, the helper is in the middle of its check.
  // Guards against a helper that never asks or never reports, not timings.
  for (int i = 0; i < kLoadWaitMs / 50 && server.RequestCount() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_GT(server.RequestCount(), 0u);
  out.crashed = crash(static_cast<pid_t>(helper.processId()));
  if (!out.crashed) {
    helper.kill();
    helper.waitForFinished(30000);
    return;
  }
  // Its record has a time of its own, after which the handler ends it.
  EXPECT_TRUE(helper.waitForFinished((kMyCrashRecordSeconds + 100) * 1000));
  if (helper.exitStatus() == QProcess::NormalExit) out.exitCode = helper.exitCode();
  // The reporter, a process of its own, writes the report before its dialog.
  for (int i = 0; i < 3600 && out.report.empty(); ++i) {
    out.report = ReadFile(dir.File("morvane.err"));
    if (out.report.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  out.answered = fs::exists(ini + ".done");
  for (const auto& e : fs::directory_iterator(run))
    if (e.path().filename().string().rfind("crash-", 0) == 0)
      out.records.push_back(e.path().filename().string());
  // Its countdown would end it within a minute; the test does not wait. Only
  // this run's reporter, named its record in this test's folder: helpers and
  // reporters of other tests may be running meanwhile.
  for (int32_t pid : MyPlatform_FindProcessesByExe(fs::canonical(QVEDGE_EXE).string())) {
    if (ReadFile("/proc/" + std::to_string(pid) + "/cmdline").find("--crash-report=" + run) !=
        std::string::npos)
      MyPlatform_EndProcess(pid, true);
  }
}

// Makes the process's main thread call `to` as a call through a bad pointer
// does: the return address pushed, the instruction pointer there. False where
// the system allows no tracing.
bool CallNowhere(pid_t pid, uint64_t to) {
#if defined(__x86_64__)
  if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0) return false;
  int status = 0;
  user_regs_struct regs{};
  const bool stopped = ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) == 0 &&
                       waitpid(pid, &status, __WALL) == pid && WIFSTOPPED(status) &&
                       ptrace(PTRACE_GETREGS, pid, nullptr, &regs) == 0;
  if (!stopped) {
    ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
    return false;
  }
  regs.rsp -= 8;
  ptrace(PTRACE_POKEDATA, pid, reinterpret_cast<void*>(regs.rsp),
         reinterpret_cast<void*>(regs.rip));
  regs.rip = to;
  // Not back into a system call it was waiting in: the restart would move
  // the instruction pointer.
  regs.orig_rax = static_cast<unsigned long long>(-1);
  const bool set = ptrace(PTRACE_SETREGS, pid, nullptr, &regs) == 0;
  ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
  return set;
#else
  (void)pid;
  (void)to;
  return false;
#endif
}

// The thread of the helper's trace commands: its socket is named after it.
pid_t TraceThreadOf(pid_t pid) {
  const std::string sockets = ReadFile("/proc/net/unix");
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    const std::string tid = e.path().filename().string();
    if (sockets.find("@com.korvel.mytrace." + tid + "\n") != std::string::npos)
      return static_cast<pid_t>(std::stol(tid));
  }
  return 0;
}

// Points the thread's stack pointer where nothing is; its next use of the
// stack faults. False where the system allows no tracing.
bool PointStackNowhere(pid_t tid) {
#if defined(__x86_64__)
  if (tid <= 0 || ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) != 0) return false;
  int status = 0;
  user_regs_struct regs{};
  const bool stopped = ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0 &&
                       waitpid(tid, &status, __WALL) == tid && WIFSTOPPED(status) &&
                       ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0;
  if (!stopped) {
    ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    return false;
  }
  regs.rsp = 0x1000;
  regs.orig_rax = static_cast<unsigned long long>(-1);
  const bool set = ptrace(PTRACE_SETREGS, tid, nullptr, &regs) == 0;
  ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
  return set;
#else
  (void)tid;
  return false;
#endif
}

}  // namespace

// Crashes where the handler has little to stand on: a thread the helper
// started (its trace thread) whose stack pointer leads nowhere, and a double
// free that glibc finds while it holds the heap's lock. Each ends the helper
// as any crash does, with its report and no record left.
TEST_F(QVEdgeRun, ACrashWithoutStackOrHeapIsReportedAsAnyOther) {
  struct Case {
    const char* name;
    const char* report;
    bool heapBreaker;
  } cases[] = {
      {"a stack pointer that leads nowhere",
       "Exception class: SIGSEGV\r\nMessage: Access violation at address ", false},
      {"a double free", "Exception class: SIGABRT\r\nMessage: Program aborted\r\n", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TempDir run;
    HttpServer pages;
    CrashedHelper c;
    const std::string cue = run.File("cue");
    std::vector<std::pair<std::string, std::string>> env;
    if (k.heapBreaker) env = {{"LD_PRELOAD", HEAPBREAK_LIB}, {"HEAPBREAK_CUE", cue}};
    pid_t thread = 0;
    CrashMidCheck(
        pages, run,
        [&](pid_t pid) {
          if (k.heapBreaker) return static_cast<bool>(std::ofstream(cue) << "1");
          thread = TraceThreadOf(pid);
          return PointStackNowhere(thread);
        },
        c, env);
    if (!c.crashed && !k.heapBreaker) {
      EXPECT_NE(thread, 0) << "the helper's trace thread was not found";
      if (thread != 0) GTEST_SKIP() << "the system allows no tracing of the helper";
      continue;
    }
    ASSERT_TRUE(c.crashed);
    // The crash's own end, not the signal's nor the record's limit.
    EXPECT_EQ(c.exitCode, 0);
    EXPECT_NE(c.report.find(k.report), std::string::npos) << c.report;
    if (!k.heapBreaker) {
      EXPECT_NE(c.report.find("\r\nThread (#" + std::to_string(thread) + ") "), std::string::npos)
          << c.report;
    }
    EXPECT_NE(c.report.find("URL: " + c.url), std::string::npos) << c.report;
    EXPECT_FALSE(c.answered);
    EXPECT_TRUE(c.records.empty()) << (c.records.empty() ? "" : c.records.front());
  }
}

TEST_F(QVEdgeRun, CrashReportLandsInTheMainProgramsErrorLog) {
  CrashedHelper c;
  CrashMidCheck(server, dir, [](pid_t pid) { return kill(pid, SIGSEGV) == 0; }, c);
  EXPECT_NE(c.report.find("Exception class: SIGSEGV\r\n"), std::string::npos) << c.report;
  EXPECT_NE(c.report.find("URL: " + c.url), std::string::npos) << c.report;
  EXPECT_FALSE(c.answered);
}

// A call to where no code is in the helper: walking its stack from there
// faults inside the crash handler. The record is finished all the same and
// reported; none is left cut short.
TEST_F(QVEdgeRun, AJumpToNowhereIsReportedAsAnyCrash) {
  for (const uint64_t to : {uint64_t{0xdeadbeef}, uint64_t{0x1000}}) {
    SCOPED_TRACE(to);
    TempDir run;
    HttpServer pages;
    CrashedHelper c;
    CrashMidCheck(pages, run, [to](pid_t pid) { return CallNowhere(pid, to); }, c);
    if (!c.crashed) GTEST_SKIP() << "the system allows no tracing of the helper";
    char at[17];
    std::snprintf(at, sizeof at, "%016llX", static_cast<unsigned long long>(to));
    EXPECT_NE(c.report.find(std::string("Exception class: SIGSEGV\r\nMessage: Access violation at "
                                        "address ") +
                            at + ", accessing " + at + "\r\n"),
              std::string::npos)
        << c.report;
    EXPECT_NE(c.report.find("URL: " + c.url), std::string::npos) << c.report;
    EXPECT_FALSE(c.answered);
    EXPECT_TRUE(c.records.empty()) << (c.records.empty() ? "" : c.records.front());
  }
}
