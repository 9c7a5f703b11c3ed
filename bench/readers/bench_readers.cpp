// Loading 100 000 bookmarks through LoadBookmarks from each kind of store.
// Goal on this machine's class of hardware: under 1 s each, peak memory under
// 200 MB (the counter peak_rss_MB is the process's peak so far). The deep
// stores (10 000 links under 100 000 folder levels): peak under 400 MB.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>

#include "bench/readers/benchstores.h"
#include "bench/readers/listload.h"
#include "bookmarkfixtures.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarkview.h"
#include "bookmarks/gui/bookmarktreeview.h"
#include "components/zktree.h"
#include "testsupport.h"

namespace {

using testsupport::FixtureNode;

using benchstores::kPerFolder;
using benchstores::kSub;
using benchstores::kTop;
using benchstores::Title;
using benchstores::Url;

// The hostile shapes: 100 000 nested folders (a Chromium store of about 5 MB)
// and 100 000 headings never closed (a Netscape file of about 2 MB), with
// 10 000 links at the bottom.
constexpr int kDeepLevels = 100000, kDeepLinks = 10000;

std::string DeepChromiumText() {
  std::string out = R"({"roots":{"bookmark_bar":{"children":[)";
  for (int i = 0; i < kDeepLevels; ++i) out += R"({"children":[)";
  for (int i = 0; i < kDeepLinks; ++i)
    out += std::string(i ? "," : "") + R"({"name":"t","type":"url","url":"http://x)" +
           std::to_string(i) + R"(/"})";
  for (int i = 0; i < kDeepLevels; ++i) out += R"(],"name":"f","type":"folder"})";
  return out + R"(],"name":"Bar","type":"folder"}}})";
}

std::string DeepNetscapeText() {
  std::string out =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- DO NOT EDIT! -->\n<TITLE>Bookmarks</TITLE>\n"
      "<DL><p>\n";
  for (int i = 0; i < kDeepLevels; ++i) out += "<DT><H3>f</H3>\n";
  for (int i = 0; i < kDeepLinks; ++i)
    out += "<DT><A HREF=\"http://x" + std::to_string(i) + "/\">t</A>\n";
  return out;
}

struct Stores {
  testsupport::TempDir dir;
  std::string chromium, places, html, page, deepChromium, deepHtml;

  Stores() {
    chromium = dir.File("Bookmarks");
    html = dir.File("bookmarks.html");
    page = dir.File("links.html");
    places = dir.File("places.sqlite");
    deepChromium = dir.File("DeepBookmarks");
    deepHtml = dir.File("deep.html");
    // Made in a child process, so the peak memory counted is the readers' own.
    const pid_t child = fork();
    if (child == 0) {
      Write();
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    std::filesystem::create_directories(dir.File("data/temp"));
    AppState.DataFolder = dir.File("data");
    AppState.TempFolder = dir.File("data/temp");
    AppState.Exclusions = std::make_unique<TExclusionList>();
  }

  void Write() const {
    const std::vector<FixtureNode> tree = benchstores::Tree();
    std::ofstream(chromium) << testsupport::ChromiumStoreText(
        FixtureNode::Folder("Bookmarks bar", tree), FixtureNode::Folder("Other bookmarks", {}),
        FixtureNode::Folder("Mobile bookmarks", {}));
    std::ofstream(html) << testsupport::NetscapeHtmlText(tree);
    std::ofstream(deepChromium) << DeepChromiumText();
    std::ofstream(deepHtml) << DeepNetscapeText();
    // The same links on a plain page: read by its links, each looked up in the list.
    std::ofstream links(page);
    links << "<html><body>\n";
    for (int a = 0; a < kTop; ++a)
      for (int b = 0; b < kSub; ++b)
        for (int c = 0; c < kPerFolder; ++c)
          links << "<a href=\"" << Url(a, b, c) << "\">" << Title(a, b, c) << "</a>\n";
    links << "</body></html>\n";
    benchstores::WritePlaces(places);
  }
};

Stores& TheStores() {
  static Stores stores;
  return stores;
}

// Argument 1: the rows go into the list control (offscreen); 0: into the plain row list.
void Load(benchmark::State& state, const char* source, bool plainPage = false, bool deep = false) {
  Stores& s = TheStores();
  static int argc = 1;
  static char name[] = "bench_readers";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  (void)app;
  AppState.BookmarkFileChrome = deep ? s.deepChromium : s.chromium;
  AppState.BookmarkFileFirefox = s.places;
  {
    benchstores::TListLoad load(deep ? s.deepHtml : plainPage ? s.page : s.html);
    if (state.range(0) == 0) SetBookmarkView(nullptr);
    for (auto _ : state) {
      load.Load(source);
      if (Bookmarks->size() != static_cast<size_t>(deep ? kDeepLinks : kTop * kSub * kPerFolder)) {
        state.SkipWithError("wrong number of bookmarks");
        break;
      }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["bookmarks"] = static_cast<double>(Bookmarks->size());
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // What stays once the list is loaded.
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
      std::fclose(statm);
    }
    state.counters["rss_after_MB"] =
        static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
  }
  // The rows are gone with the list; the bookmarks they pointed at go now.
  FreeBookmarks();
}

void BM_ChromiumStore(benchmark::State& state) { Load(state, kSourceChrome); }
void BM_FirefoxPlaces(benchmark::State& state) { Load(state, kSourceFirefox); }
void BM_NetscapeHtml(benchmark::State& state) { Load(state, kSourceHtml); }
void BM_PageLinks(benchmark::State& state) { Load(state, kSourceHtml, true); }

void BM_DeepChromium(benchmark::State& state) { Load(state, kSourceChrome, false, true); }
void BM_DeepNetscape(benchmark::State& state) { Load(state, kSourceHtml, false, true); }

BENCHMARK(BM_ChromiumStore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirefoxPlaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetscapeHtml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageLinks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepChromium)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepNetscape)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
