// Loading 100 000 bookmarks through LoadBookmarks from each kind of store.
// Goal on this machine's class of hardware: under 1 s each, peak memory under
// 200 MB (the counter peak_rss_MB is the process's peak so far).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>

#include "bookmarkfixtures.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarkview.h"
#include "bookmarks/gui/bookmarktreeview.h"
#include "components/zktree.h"
#include "testsupport.h"

namespace {

using testsupport::FixtureNode;

constexpr int kTop = 50, kSub = 20, kPerFolder = 100;  // 100 000 bookmarks

std::string Url(int a, int b, int c) {
  return "https://site" + std::to_string(a) + ".example.com/section/" + std::to_string(b) +
         "/article-" + std::to_string(c) + ".html?ref=bookmarks";
}

std::string Title(int a, int b, int c) {
  return "Article " + std::to_string(c) + " of section " + std::to_string(b) + " on site " +
         std::to_string(a) + " – Zürich café";
}

std::vector<FixtureNode> Tree() {
  std::vector<FixtureNode> top;
  for (int a = 0; a < kTop; ++a) {
    std::vector<FixtureNode> subs;
    for (int b = 0; b < kSub; ++b) {
      std::vector<FixtureNode> links;
      for (int c = 0; c < kPerFolder; ++c)
        links.push_back(FixtureNode::Link(Title(a, b, c), Url(a, b, c)));
      subs.push_back(FixtureNode::Folder("Section " + std::to_string(b), std::move(links)));
    }
    top.push_back(FixtureNode::Folder("Site " + std::to_string(a), std::move(subs)));
  }
  return top;
}

struct Stores {
  testsupport::TempDir dir;
  std::string chromium, places, html, page;

  Stores() {
    chromium = dir.File("Bookmarks");
    html = dir.File("bookmarks.html");
    page = dir.File("links.html");
    places = dir.File("places.sqlite");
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
    AppState.Exclusions = std::make_unique<TStringList>();
  }

  void Write() const {
    const std::vector<FixtureNode> tree = Tree();
    std::ofstream(chromium) << testsupport::ChromiumStoreText(
        FixtureNode::Folder("Bookmarks bar", tree), FixtureNode::Folder("Other bookmarks", {}),
        FixtureNode::Folder("Mobile bookmarks", {}));
    std::ofstream(html) << testsupport::NetscapeHtmlText(tree);
    // The same links on a plain page: read by its links, each looked up in the list.
    std::ofstream links(page);
    links << "<html><body>\n";
    for (int a = 0; a < kTop; ++a)
      for (int b = 0; b < kSub; ++b)
        for (int c = 0; c < kPerFolder; ++c)
          links << "<a href=\"" << Url(a, b, c) << "\">" << Title(a, b, c) << "</a>\n";
    links << "</body></html>\n";
    testsupport::PlacesDb db(places);
    db.Begin();
    for (int a = 0; a < kTop; ++a) {
      const int64_t site = db.Folder(testsupport::PlacesDb::kMenu, "Site " + std::to_string(a));
      for (int b = 0; b < kSub; ++b) {
        const int64_t section = db.Folder(site, "Section " + std::to_string(b));
        for (int c = 0; c < kPerFolder; ++c) db.Bookmark(section, Title(a, b, c), Url(a, b, c));
      }
    }
    db.Commit();
  }
};

Stores& TheStores() {
  static Stores stores;
  return stores;
}

// Argument 1: the rows go into the list control (offscreen); 0: into the plain row list.
void Load(benchmark::State& state, const char* source, bool plainPage = false) {
  Stores& s = TheStores();
  static int argc = 1;
  static char name[] = "bench_readers";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  (void)app;
  std::unique_ptr<TZKTree> tree;
  std::unique_ptr<TBookmarkTreeView> view;
  if (state.range(0) == 1) {
    tree = std::make_unique<TZKTree>();
    BookmarkTree_AddColumns(*tree);
    tree->Loaded();
    view = std::make_unique<TBookmarkTreeView>(*tree);
  }
  SetBookmarkView(view.get());
  AppState.BookmarkFileChrome = s.chromium;
  AppState.BookmarkFileFirefox = s.places;
  TBookmarkUiHooks ui;
  ui.openFile = [&s, plainPage](const std::string&, const std::string&) {
    return plainPage ? s.page : s.html;
  };
  BookmarkUi_Install(ui);
  CheckFile->Source = source;
  for (auto _ : state) {
    LoadBookmarks(true);
    if (Bookmarks->size() != static_cast<size_t>(kTop * kSub * kPerFolder)) {
      state.SkipWithError("wrong number of bookmarks");
      break;
    }
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["bookmarks"] = static_cast<double>(Bookmarks->size());
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  SetBookmarkView(nullptr);
  if (tree) tree->Clear();
  FreeBookmarks();
}

void BM_ChromiumStore(benchmark::State& state) { Load(state, kSourceChrome); }
void BM_FirefoxPlaces(benchmark::State& state) { Load(state, kSourceFirefox); }
void BM_NetscapeHtml(benchmark::State& state) { Load(state, kSourceHtml); }
void BM_PageLinks(benchmark::State& state) { Load(state, kSourceHtml, true); }

BENCHMARK(BM_ChromiumStore)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirefoxPlaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NetscapeHtml)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageLinks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
