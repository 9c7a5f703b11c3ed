// The largest stores a load takes, each read in a fresh process into the list
// control: a Chromium "Bookmarks" file just under the 256 MB cap, laid out as
// Chrome writes it, and a Netscape file of the same size. Prints each store's
// size, the load's peak resident memory and the goal of 2.5 times the store's
// size plus 150 MB.
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <QApplication>

#include "bench/readers/benchstores.h"
#include "bench/readers/childrun.h"
#include "bench/readers/listload.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarkview.h"
#include "bookmarks/gui/bookmarktreeview.h"
#include "components/zktree.h"
#include "testsupport.h"

namespace {

// 250 MB unless the command line gives another size in MB, for profiling.
uintmax_t kStoreBytes = 250ull * 1024 * 1024;

// Sites of 20 sections of 100 links until the store has its size.
void WriteChromium(const std::string& path) {
  std::ofstream out(path);
  out << "{\n   \"checksum\": \"0123456789abcdef0123456789abcdef\",\n   \"roots\": {\n"
         "      \"bookmark_bar\": {\n         \"children\": [ ";
  int64_t id = 10;
  for (int a = 0; out.tellp() < static_cast<std::streamoff>(kStoreBytes - 100000); ++a) {
    out << (a ? ", " : "") << "{\n            \"children\": [ ";
    for (int b = 0; b < 20; ++b) {
      out << (b ? ", " : "") << "{\n               \"children\": [ ";
      for (int c = 0; c < 100; ++c) {
        char guid[48];
        std::snprintf(guid, sizeof guid, "%08x-1f2e-4d3c-8b7a-%012llx", a * 2000 + b * 100 + c,
                      static_cast<unsigned long long>(id));
        out << (c ? ", " : "") << "{\n                  \"date_added\": \"13320000000000000\",\n"
            << "                  \"date_last_used\": \"0\",\n"
            << "                  \"guid\": \"" << guid << "\",\n"
            << "                  \"id\": \"" << id << "\",\n"
            << "                  \"name\": \"" << benchstores::Title(a, b, c) << "\",\n"
            << "                  \"type\": \"url\",\n"
            << "                  \"url\": \"" << benchstores::Url(a, b, c) << "\"\n"
            << "               }";
        ++id;
      }
      out << " ],\n               \"date_added\": \"13320000000000000\",\n"
          << "               \"guid\": \"folder-" << id << "\",\n"
          << "               \"id\": \"" << id << "\",\n"
          << "               \"name\": \"Section " << b << "\",\n"
          << "               \"type\": \"folder\"\n            }";
      ++id;
    }
    out << " ],\n            \"id\": \"" << id++ << "\",\n            \"name\": \"Site " << a
        << "\",\n            \"type\": \"folder\"\n         }";
  }
  out << " ],\n         \"id\": \"1\",\n         \"name\": \"Bookmarks bar\",\n"
         "         \"type\": \"folder\"\n      },\n"
         "      \"other\": { \"children\": [  ], \"id\": \"2\", \"name\": \"Other bookmarks\", "
         "\"type\": \"folder\" },\n"
         "      \"synced\": { \"children\": [  ], \"id\": \"3\", \"name\": \"Mobile bookmarks\", "
         "\"type\": \"folder\" }\n   },\n   \"version\": 1\n}\n";
}

void WriteNetscape(const std::string& path) {
  std::ofstream out(path);
  out << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- This is an automatically generated file.\n"
         "     It will be read and overwritten.\n     DO NOT EDIT! -->\n"
         "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
         "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
  for (int a = 0; out.tellp() < static_cast<std::streamoff>(kStoreBytes - 100000); ++a) {
    out << "    <DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000000\">Site " << a
        << "</H3>\n    <DL><p>\n";
    for (int b = 0; b < 20; ++b) {
      out << "        <DT><H3 ADD_DATE=\"1700000000\">Section " << b << "</H3>\n        <DL><p>\n";
      for (int c = 0; c < 100; ++c)
        out << "            <DT><A HREF=\"" << benchstores::Url(a, b, c)
            << "\" ADD_DATE=\"1700000000\">" << benchstores::Title(a, b, c) << "</A>\n";
      out << "        </DL><p>\n";
    }
    out << "    </DL><p>\n";
  }
  out << "</DL><p>\n";
}

struct Result {
  double peakMB = 0;
  size_t bookmarks = 0;
};

// One load in a fresh child; its peak resident memory, Qt and all.
Result LoadInChild(const char* source, const std::string& file) {
  return benchstores::InChild([source, &file] {
    static int argc = 1;
    static char name[] = "bench_largestore";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    std::filesystem::path data = std::filesystem::path(file).parent_path() / "data";
    std::filesystem::create_directories(data / "temp");
    AppState.DataFolder = data.string();
    AppState.TempFolder = (data / "temp").string();
    AppState.Exclusions = std::make_unique<TExclusionList>();
    AppState.BookmarkFileChrome = file;
    benchstores::LoadIntoList(source, file, [](TZKTree&) {});
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Result{static_cast<double>(usage.ru_maxrss) / 1024.0, Bookmarks ? Bookmarks->size() : 0};
  });
}

}  // namespace

// Arguments: a store size in MB, and the one kind to load ("Chromium" or
// "Netscape HTML"); both optional.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc > 1) kStoreBytes = std::stoull(argv[1]) * 1024 * 1024;
  const std::string only = argc > 2 ? argv[2] : "";
  testsupport::TempDir dir;
  const struct {
    const char* kind;
    const char* source;
    std::string file;
    void (*write)(const std::string&);
  } stores[] = {{"Chromium", kSourceChrome, dir.File("Bookmarks"), WriteChromium},
                {"Netscape HTML", kSourceHtml, dir.File("bookmarks.html"), WriteNetscape}};
  std::printf("%-14s %9s %10s %9s %9s\n", "store", "size MB", "bookmarks", "peak MB", "goal MB");
  for (const auto& s : stores) {
    if (!only.empty() && only != s.kind) continue;
    s.write(s.file);
    const double sizeMB = static_cast<double>(std::filesystem::file_size(s.file)) / 1048576.0;
    const Result r = LoadInChild(s.source, s.file);
    std::printf("%-14s %9.1f %10zu %9.1f %9.1f\n", s.kind, sizeMB, r.bookmarks, r.peakMB,
                2.5 * sizeMB + 150);
    std::filesystem::remove(s.file);
  }
  return 0;
}
