// Start-up of the main program, offscreen, each run a fresh process under a
// HOME of its own:
//   - process start to the first painted main window, with an empty profile,
//     and with 5 000 names the program does not read in its results folder;
//   - the same with a 100 000-bookmark Chrome store chosen in the settings, and
//     the time to the first paint of the loaded list;
//   - the lateness of a 10 ms timer on the main thread while a check run over
//     2 000 links on a loopback server (in this process) goes on.
// Goals: first window under 300 ms, loaded 100 000-row list under 1.5 s, the
// event loop never more than 50 ms late during the run.
//
//   bench_startup [runs per start-up case, default 5] [server delay per page in ms, default 0]
//
// The child runs the program's start-up as its entry does, with the window
// watched by an event filter; times are taken on CLOCK_MONOTONIC on both sides.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/mainform.h"
#include "app/startup.h"
#include "bookmarkfixtures.h"
#include "bookmarks/appstate.h"
#include "components/zktree.h"
#include "foundation/mysingleinstance.h"
#include "foundation/myunits.h"
#include "httpserver.h"
#include "testsupport.h"
#include "tracing/gui/myexceptgui.h"
#include "tracing/myroutinetable.h"

extern char** environ;

namespace {

using testsupport::FixtureNode;

// CPU time of the calling thread: tells main-thread work from waiting for a CPU.
int64_t ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// ---- the child: the program's start-up, watched -------------------------------------

std::map<std::string, std::string> gOut;  // written to the result file at the end

void Finish(const std::string& resultFile) {
  std::ofstream out(resultFile);
  for (const auto& [key, value] : gOut) out << key << " " << value << "\n";
  out.close();
  // The figures are taken; a close would only add the save of the list.
  std::fflush(nullptr);
  _exit(0);
}

// Notes the end of the window's first painting pass, and of its first pass
// after the first load: the expose and update requests that start a pass are
// handed on from here, so the time is taken once the pass has painted and flushed.
class PaintWatch : public QObject {
 public:
  PaintWatch(TfrmMain& window, std::function<void()> firstPainted,
             std::function<void()> loadedPainted)
      : window_(window),
        firstPainted_(std::move(firstPainted)),
        loadedPainted_(std::move(loadedPainted)) {}

  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint && o->isWidgetType() &&
        static_cast<QWidget*>(o)->window() == &window_) {
      ++paints_;
      return false;
    }
    // A pass starts at the window's expose, or at an update request to the window.
    const bool pass =
        (e->type() == QEvent::Expose && o == static_cast<QObject*>(window_.windowHandle())) ||
        (e->type() == QEvent::UpdateRequest && o == &window_);
    if (inside_ || !pass) return false;
    inside_ = true;
    const int before = paints_;
    o->event(e);
    inside_ = false;
    if (paints_ > before) Painted();
    return true;
  }

 private:
  void Painted() {
    const int64_t now = NowNs();
    if (!firstPaint_) {
      firstPaint_ = true;
      gOut["first_paint_ns"] = std::to_string(now);
      gOut["loaded_at_first_paint"] = window_.FirstLoadDone() ? "1" : "0";
      QTimer::singleShot(0, firstPainted_);
    }
    if (!loadedPaint_ && window_.FirstLoadDone()) {
      loadedPaint_ = true;
      gOut["loaded_paint_ns"] = std::to_string(now);
      gOut["rows"] = std::to_string(window_.vtBookmarks->GetCount());
      QTimer::singleShot(0, loadedPainted_);
    }
  }

  TfrmMain& window_;
  std::function<void()> firstPainted_;
  std::function<void()> loadedPainted_;
  int paints_ = 0;
  bool inside_ = false;
  bool firstPaint_ = false;
  bool loadedPaint_ = false;
};

// Lateness of a 10 ms timer until the check run ends.
class LatencyProbe : public QObject {
 public:
  explicit LatencyProbe(std::function<void()> done) : done_(std::move(done)) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  }
  void Start() {
    start_ = last_ = NowNs();
    lastCpu_ = ThreadCpuNs();
    timer_.start();
  }

 private:
  void Tick() {
    const int64_t now = NowNs();
    const int64_t cpu = ThreadCpuNs();
    lateMs_.push_back(std::max<double>(0, (now - last_) / 1e6 - 10));
    if (lateMs_.back() > worstMs_) {
      worstMs_ = lateMs_.back();
      worstAtMs_ = (now - start_) / 1e6;
      worstDone_ = AppState.Done;
      worstCpuMs_ = (cpu - lastCpu_) / 1e6;
    }
    last_ = now;
    lastCpu_ = cpu;
    if (AppState.Checking) return;
    timer_.stop();
    std::sort(lateMs_.begin(), lateMs_.end());
    auto at = [this](double q) {
      return lateMs_[std::min(lateMs_.size() - 1, static_cast<size_t>(q * lateMs_.size()))];
    };
    gOut["run_ms"] = std::to_string((now - start_) / 1e6);
    gOut["ticks"] = std::to_string(lateMs_.size());
    gOut["late_median_ms"] = std::to_string(at(0.5));
    gOut["late_p99_ms"] = std::to_string(at(0.99));
    gOut["late_max_ms"] = std::to_string(lateMs_.back());
    gOut["late_max_at_ms"] = std::to_string(worstAtMs_);
    gOut["late_max_at_done"] = std::to_string(worstDone_);
    gOut["late_max_cpu_ms"] = std::to_string(worstCpuMs_);
    gOut["late_over_50ms"] = std::to_string(
        std::count_if(lateMs_.begin(), lateMs_.end(), [](double v) { return v > 50; }));
    gOut["checked"] = std::to_string(AppState.Done);
    done_();
  }

  QTimer timer_;
  std::function<void()> done_;
  std::vector<double> lateMs_;
  int64_t start_ = 0;
  int64_t last_ = 0;
  double worstMs_ = 0;
  double worstAtMs_ = 0;
  int32_t worstDone_ = 0;
  double worstCpuMs_ = 0;  // main-thread CPU time within the worst interval
  int64_t lastCpu_ = 0;
};

int RunChild(int argc, char** argv) {
  gOut["main_ns"] = std::to_string(NowNs());
  const std::string mode = argv[2];
  const std::string resultFile = argv[3];
  // The program's own start-up, in its order (no crash-report re-run).
  MyUnits_Start(1, argv);
  MyRoutineTable_Register();
  MySingleInstance_Check("ZK-Morvane");
  int qtArgc = 1;
  TMyApplication app(qtArgc, argv);
  MorvaneStartGui();

  TfrmMain window;
  gOut["window_made_ns"] = std::to_string(NowNs());
  LatencyProbe probe([&resultFile] { Finish(resultFile); });
  // An empty profile loads nothing, so no later paint need come: the first one ends it.
  auto firstPainted = [&] {
    if (mode == "empty") Finish(resultFile);
  };
  PaintWatch watch(window, firstPainted, [&] {
    if (mode != "run") Finish(resultFile);
    window.findChild<QAction*>("ActionCheckAll")->trigger();
    gOut["run_started"] = AppState.Checking ? "1" : "0";
    if (!AppState.Checking) Finish(resultFile);
    probe.Start();
  });
  app.installEventFilter(&watch);
  window.show();
  // A guard: a start-up that never paints is reported, not waited for.
  QTimer::singleShot(120000, [&resultFile] {
    gOut["gave_up"] = "1";
    Finish(resultFile);
  });
  (void)argc;
  return app.exec();
}

// ---- the parent: profiles, server, runs ----------------------------------------------

struct ChildResult {
  bool ok = false;
  std::map<std::string, double> ms;  // figures relative to the spawn
  std::map<std::string, std::string> raw;
  long maxRssKb = 0;
};

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A HOME with the Chrome store (if any) and the settings that choose it.
std::string MakeHome(const std::string& root, const std::string& storeText) {
  const std::string config = root + "/.config";
  std::filesystem::create_directories(root + "/run");
  std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
  std::filesystem::create_directories(config);
  if (!storeText.empty()) {
    WriteFile(config + "/google-chrome/Default/Bookmarks", storeText);
    WriteFile(config + "/korvel/ZK-Morvane/morvane.ini", "[General]\r\nFileType=Google Chrome\r\n");
  }
  return root;
}

ChildResult Spawn(const std::string& self, const std::string& home, const std::string& mode) {
  const std::string resultFile = home + "/result.txt";
  std::filesystem::remove(resultFile);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string kv = *e;
    const std::string key = kv.substr(0, kv.find('='));
    if (key != "HOME" && key != "XDG_CONFIG_HOME" && key != "XDG_RUNTIME_DIR" &&
        key != "QT_QPA_PLATFORM")
      env.push_back(kv);
  }
  env.push_back("HOME=" + home);
  env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
  env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
  env.push_back("QT_QPA_PLATFORM=offscreen");
  std::vector<char*> envp;
  for (std::string& kv : env) envp.push_back(kv.data());
  envp.push_back(nullptr);
  std::string a0 = self, a1 = "--child", a2 = mode, a3 = resultFile;
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  // The child's messages (Qt's notes on the offscreen platform) go to a log.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  const std::string log = home + "/child.log";
  posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ChildResult r;
  pid_t pid = 0;
  const int64_t start = NowNs();
  if (posix_spawn(&pid, self.c_str(), &files, nullptr, argv, envp.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", self.c_str());
    return r;
  }
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  r.maxRssKb = usage.ru_maxrss;
  std::ifstream in(resultFile);
  for (std::string key, value; in >> key >> value;) {
    r.raw[key] = value;
    if (key.size() > 3 && key.substr(key.size() - 3) == "_ns")
      r.ms[key.substr(0, key.size() - 3)] = (std::stoll(value) - start) / 1e6;
  }
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !r.raw.count("gave_up") &&
         r.ms.count("first_paint");
  if (!r.ok) std::fprintf(stderr, "run failed (%s): see %s\n", mode.c_str(), log.c_str());
  return r;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string StoreText(int sites, int sections, int perSection,
                      const std::function<std::string(int, int, int)>& url) {
  std::vector<FixtureNode> top;
  for (int a = 0; a < sites; ++a) {
    std::vector<FixtureNode> subs;
    for (int b = 0; b < sections; ++b) {
      std::vector<FixtureNode> links;
      for (int c = 0; c < perSection; ++c)
        links.push_back(FixtureNode::Link("Article " + std::to_string(c) + " of section " +
                                              std::to_string(b) + " on site " + std::to_string(a),
                                          url(a, b, c)));
      subs.push_back(FixtureNode::Folder("Section " + std::to_string(b), std::move(links)));
    }
    top.push_back(FixtureNode::Folder("Site " + std::to_string(a), std::move(subs)));
  }
  return testsupport::ChromiumStoreText(FixtureNode::Folder("Bookmarks bar", std::move(top)),
                                        FixtureNode::Folder("Other bookmarks", {}),
                                        FixtureNode::Folder("Mobile bookmarks", {}));
}

// Medians of the first paint and of the loaded list's paint (0 when none).
std::pair<double, double> StartupCase(const std::string& self, const std::string& name,
                                      const std::string& home, const std::string& mode, int runs,
                                      const std::function<void()>& beforeEach = {}) {
  std::printf("\n%s (%d runs; ms from process start)\n", name.c_str(), runs);
  std::printf("%-4s %8s %12s %12s %8s %12s %8s %10s\n", "run", "main", "window made", "first paint",
              "loaded?", "list painted", "rows", "peak RSS MB");
  std::vector<double> first, loaded, own;
  for (int i = 0; i < runs; ++i) {
    if (beforeEach) beforeEach();
    ChildResult r = Spawn(self, home, mode);
    if (!r.ok) continue;
    first.push_back(r.ms["first_paint"]);
    own.push_back(r.ms["first_paint"] - r.ms["main"]);
    const bool hasList = r.ms.count("loaded_paint") != 0;
    if (hasList) loaded.push_back(r.ms["loaded_paint"]);
    std::printf("%-4d %8.1f %12.1f %12.1f %8s %12s %8s %10.1f\n", i, r.ms["main"],
                r.ms["window_made"], r.ms["first_paint"],
                r.raw["loaded_at_first_paint"] == "1" ? "yes" : "no",
                hasList ? std::to_string(static_cast<int>(r.ms["loaded_paint"])).c_str() : "-",
                hasList ? r.raw["rows"].c_str() : "-", r.maxRssKb / 1024.0);
  }
  std::printf("median: first paint %.1f ms (%.1f ms of it from main)", Median(first),
              Median(own));
  if (!loaded.empty()) std::printf(", loaded list painted %.1f ms", Median(loaded));
  std::printf("\n");
  return {Median(first), Median(loaded)};
}

const char* Met(bool met) { return met ? "met" : "NOT met"; }

int RunParent(const std::string& self, int runs, int delayMs) {
  testsupport::TempDir dir;
  std::printf("bench_startup: offscreen, %d runs per start-up case\n", runs);
  const auto empty =
      StartupCase(self, "empty profile", MakeHome(dir.File("empty"), ""), "empty", runs);

  // Names the program does not read, beside its result files, opened to others
  // again before each run: a start judges only the files it reads.
  const std::string crowded = MakeHome(dir.File("crowded"), "");
  const std::string results = crowded + "/.config/korvel/ZK-Morvane/data";
  std::filesystem::create_directories(results);
  for (int i = 0; i < 5000; ++i) WriteFile(results + "/other" + std::to_string(i) + ".dat", "x");
  StartupCase(self, "empty profile, 5 000 other names in data/", crowded, "empty", runs, [&] {
    for (const auto& e : std::filesystem::directory_iterator(results))
      std::filesystem::permissions(e.path(), std::filesystem::perms(0644));
  });

  const std::string big = StoreText(50, 20, 100, [](int a, int b, int c) {
    return "https://site" + std::to_string(a) + ".example.com/section/" + std::to_string(b) +
           "/article-" + std::to_string(c) + ".html";
  });
  const auto full = StartupCase(self, "100 000-bookmark Chrome store",
                                MakeHome(dir.File("big"), big), "open", runs);

  testsupport::HttpServer server;
  server.Fallback([delayMs](const testsupport::HttpRequest& q, testsupport::HttpResponse& r) {
    r.AddHeader("Content-Type", "text/html; charset=utf-8");
    r.stallBeforeHeadersMs = delayMs;
    r.body = "<html><head><title>Page " + q.path + "</title></head><body>A local page for " +
             q.path + ", long enough to be a page.</body></html>";
  });
  const std::string links = StoreText(20, 10, 10, [&server](int a, int b, int c) {
    return server.Url("/s" + std::to_string(a) + "/t" + std::to_string(b) + "/p" +
                      std::to_string(c) + ".html");
  });
  std::printf("\ncheck run over 2 000 loopback links (server delay %d ms per page, %d runs)\n",
              delayMs, runs);
  const std::string runHome = MakeHome(dir.File("run"), links);
  std::vector<double> worst;
  for (int i = 0; i < runs; ++i) {
    server.ClearRequests();
    ChildResult r = Spawn(self, runHome, "run");
    if (!r.ok || !r.raw.count("late_max_ms")) continue;
    worst.push_back(std::stod(r.raw["late_max_ms"]));
    std::printf(
        "run %d: rows %s, checked %s, %.0f ms, %s ticks; 10 ms timer late: median %.2f ms, p99 "
        "%.2f ms, max %.2f ms (at %.0f ms, %s checks done, main thread busy %.1f ms of it), %s "
        "ticks over 50 ms; server saw %zu requests\n",
        i, r.raw["rows"].c_str(), r.raw["checked"].c_str(), std::stod(r.raw["run_ms"]),
        r.raw["ticks"].c_str(), std::stod(r.raw["late_median_ms"]), std::stod(r.raw["late_p99_ms"]),
        worst.back(), std::stod(r.raw["late_max_at_ms"]), r.raw["late_max_at_done"].c_str(),
        std::stod(r.raw["late_max_cpu_ms"]), r.raw["late_over_50ms"].c_str(),
        server.RequestCount());
  }
  if (worst.empty()) return 1;
  const double worstMax = *std::max_element(worst.begin(), worst.end());
  std::printf(
      "\ngoals (medians): first window under 300 ms: %.0f / %.0f ms %s; loaded "
      "100 000-row list under 1500 ms: %.0f ms %s; event loop never over 50 ms late: "
      "max per run median %.1f ms, worst %.1f ms %s\n",
      empty.first, full.first, Met(empty.first < 300 && full.first < 300), full.second,
      Met(full.second > 0 && full.second < 1500), Median(worst), worstMax, Met(worstMax <= 50));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) return RunChild(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int delayMs = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  return RunParent(self, runs, delayMs);
}
