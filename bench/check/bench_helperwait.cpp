// The launcher's own cost of one helper answer: CheckWithHelper against a
// stand-in helper that answers at once (a shell script writing the answer and
// its marker), so what is left is the start, the wait for the marker and the
// read. Prints the median and the spread over the runs.
//
//   bench_helperwait [runs]

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bookmarks/appstate.h"
#include "checking/helperrun.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("bench_helperwait." + std::to_string(getpid()));
  AppState.ProgramFolder = (root / "program").string();
  AppState.DataFolder = (root / "data").string();
  AppState.TempFolder = (root / "data/temp").string();
  AppState.EdgeDataFolder = (root / "data/edgedata").string();
  for (const auto& f : {AppState.ProgramFolder, AppState.TempFolder, AppState.EdgeDataFolder})
    fs::create_directories(f);
  const std::string helper = AppState.ProgramFolder + "/qvedge";
  std::ofstream(helper) << "#!/bin/sh\n"
                           "ini=\"${1#/cmd=\\\"}\"\n"
                           "ini=\"${ini%\\\"}\"\n"
                           "printf 'Statuscode=200\\nUrlAfterCheck=http://a.example/\\nMem=MTo8aHRtbD4=\\n'"
                           " > \"$ini\"\n"
                           "printf 1 > \"$ini.done\"\n";
  fs::permissions(helper, fs::perms::owner_all);

  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    int32_t status = 0;
    std::string finalUrl, body;
    const auto start = std::chrono::steady_clock::now();
    CheckWithHelper("http://a.example/", status, finalUrl, body);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                     .count());
    if (status != 200 || body != "<html>") {
      std::fprintf(stderr, "run %d: no answer (status %d)\n", i, status);
      return 1;
    }
  }
  std::sort(ms.begin(), ms.end());
  std::printf("helper answers: %d, median %.1f ms, min %.1f ms, max %.1f ms\n", runs,
              ms[ms.size() / 2], ms.front(), ms.back());
  fs::remove_all(root);
  return 0;
}
