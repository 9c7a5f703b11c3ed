// The helper program for 20 local pages in a row, side by side with the floor
// of one engine per address (helper_floor: a bare engine that loads the page,
// writes the same answer and ends), each page by one and then the other: the
// time from the start to the answer (the marker file), and the peak memory of
// the process tree (the program and the browser engine's processes), sampled
// every 5 ms from /proc. Further programs named on the command line (another
// build of the helper) run beside them the same way.
//
//   bench_helper [pages] [other helper...]

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "httpserver.h"
#include "testsupport.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Parent of every process, from /proc/PID/stat.
std::map<pid_t, pid_t> Parents() {
  std::map<pid_t, pid_t> parents;
  DIR* d = opendir("/proc");
  if (d == nullptr) return parents;
  while (dirent* e = readdir(d)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
    if (pid <= 0) continue;
    std::ifstream in("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parents[pid] = ppid;
  }
  closedir(d);
  return parents;
}

std::set<pid_t> Tree(pid_t root) {
  const std::map<pid_t, pid_t> parents = Parents();
  std::set<pid_t> tree{root};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, ppid] : parents)
      if (tree.count(ppid) != 0 && tree.insert(pid).second) grew = true;
  }
  return tree;
}

// kB of one field ("Rss:", "Pss:") of /proc/PID/smaps_rollup; 0 when gone.
long RollupKb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
  return 0;
}

struct Sample {
  double answerMs = 0;  // start to marker
  double exitMs = 0;    // start to the process's end
  long peakRssKb = 0;   // summed over the tree (shared pages counted in each process)
  long peakPssKb = 0;   // summed over the tree (shared pages split between them)
  size_t peakProcesses = 0;
  double cpuMs = 0;  // user + system time of the helper and the processes it reaped
};

Sample RunOne(const std::string& exe, const std::string& folder, const std::string& url) {
  const std::string ini = folder + "/task.ini";
  std::ofstream(ini) << "configdir=" << folder << "\ntempdir=" << folder << "\ncachedir=" << folder
                     << "/edgedata/run\nurl=" << url << "\n";
  const std::string arg = "/cmd=" + ini;
  char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>(arg.c_str()), nullptr};
  Sample s;
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", exe.c_str());
    std::exit(1);
  }
  bool answered = false;
  for (;;) {
    if (!answered && std::filesystem::exists(ini + ".done")) {
      answered = true;
      s.answerMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    const std::set<pid_t> tree = Tree(pid);
    long rss = 0, pss = 0;
    for (pid_t p : tree) {
      rss += RollupKb(p, "Rss:");
      pss += RollupKb(p, "Pss:");
    }
    s.peakRssKb = std::max(s.peakRssKb, rss);
    s.peakPssKb = std::max(s.peakPssKb, pss);
    s.peakProcesses = std::max(s.peakProcesses, tree.size());
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
      s.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  s.exitMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!answered) std::fprintf(stderr, "no answer for %s\n", url.c_str());
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

struct Program {
  std::string name;
  std::string exe;
  std::vector<double> answers, exits, cpu;
  long peakRss = 0, peakPss = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  setenv("NO_PROXY", "127.0.0.1,localhost", 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  std::vector<Program> programs = {{"qvedge", QVEDGE_EXE, {}, {}, {}, 0, 0},
                                   {"floor", FLOOR_EXE, {}, {}, {}, 0, 0}};
  for (int i = 2; i < argc; ++i) programs.push_back({argv[i], argv[i], {}, {}, {}, 0, 0});
  testsupport::HttpServer server;
  for (int i = 0; i < pages; ++i) {
    server.Route("/page" + std::to_string(i), [i](const testsupport::HttpRequest&,
                                                  testsupport::HttpResponse& r) {
      r.AddHeader("Content-Type", "text/html; charset=utf-8");
      r.body = "<html><head><title>Page " + std::to_string(i) + "</title></head><body>";
      for (int j = 0; j < 200; ++j)
        r.body += "<p><a href=\"/link" + std::to_string(j) + "\">link " + std::to_string(j) +
                  "</a> some text of the page</p>";
      r.body += "</body></html>";
    });
  }
  testsupport::TempDir dir;
  std::printf("%-6s %-8s %10s %10s %8s %12s %12s %6s\n", "page", "program", "answer ms", "exit ms",
              "cpu ms", "peak RSS MB", "peak PSS MB", "procs");
  for (int i = 0; i < pages; ++i) {
    for (size_t k = 0; k < programs.size(); ++k) {
      Program& p = programs[k];
      const std::string folder = dir.File("run" + std::to_string(i) + "-" + std::to_string(k));
      std::filesystem::create_directories(folder);
      const Sample s = RunOne(p.exe, folder, server.Url("/page" + std::to_string(i)));
      p.answers.push_back(s.answerMs);
      p.exits.push_back(s.exitMs);
      p.cpu.push_back(s.cpuMs);
      p.peakRss = std::max(p.peakRss, s.peakRssKb);
      p.peakPss = std::max(p.peakPss, s.peakPssKb);
      std::printf("%-6d %-8.8s %10.0f %10.0f %8.0f %12.1f %12.1f %6zu\n", i, p.name.c_str(),
                  s.answerMs, s.exitMs, s.cpuMs, s.peakRssKb / 1024.0, s.peakPssKb / 1024.0,
                  s.peakProcesses);
    }
  }
  std::printf("\n%d pages each:\n", pages);
  const double floor = Median(programs[1].answers);
  for (const Program& p : programs) {
    double total = 0;
    for (double a : p.answers) total += a;
    std::printf(
        "%-8s answer mean %.0f ms, median %.0f ms (%.2fx the floor), max %.0f ms; exit median "
        "%.0f ms; CPU median %.0f ms; peak RSS %.1f MB, PSS %.1f MB\n",
        p.name.c_str(), total / pages, Median(p.answers), floor > 0 ? Median(p.answers) / floor : 0,
        *std::max_element(p.answers.begin(), p.answers.end()), Median(p.exits), Median(p.cpu),
        p.peakRss / 1024.0, p.peakPss / 1024.0);
  }
  return 0;
}
