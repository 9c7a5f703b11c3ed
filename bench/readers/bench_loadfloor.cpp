// Loading 100 000 bookmarks from each kind of source until the list is
// painted, beside its floor: the same file read the plainest sound way into a
// plain QTreeView over a minimal model. Every measurement runs in a fresh
// child process, program and floor interleaved, and the medians of CPU time
// and of peak memory above the child's base are printed with their ratios.
// Argument: the number of rounds (7 when not given).
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QAbstractTableModel>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeView>

#include "bench/readers/benchstores.h"
#include "bench/readers/childrun.h"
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

// 50 sites × 20 sections × 100 links gives 100 000; every run, program or floor, is checked
// against this count.
constexpr size_t kBookmarks = size_t{kTop} * kSub * kPerFolder;

// The paths of the five stores in the temporary folder; RunProgram picks one through a pointer to
// member, FloorRead by kind.
struct Files {
  std::string chromium, places, html, csv, text;
};

// Writes all five stores with the same 100 000 links: CSV as title,url lines ended by CRLF, text
// as one address per LF line, then the places database and the Chromium and Netscape files built
// from benchstores::Tree(). The CSV's \r is left for Lines to strip.
void WriteStores(const Files& f) {
  std::ofstream csv(f.csv), text(f.text);
  for (int a = 0; a < kTop; ++a) {
    for (int b = 0; b < kSub; ++b) {
      for (int c = 0; c < kPerFolder; ++c) {
        csv << Title(a, b, c) << ',' << Url(a, b, c) << "\r\n";
        text << Url(a, b, c) << "\n";
      }
    }
  }
  benchstores::WritePlaces(f.places);
  const std::vector<FixtureNode> top = benchstores::Tree();
  // The tree goes under the bookmark bar root; the other two roots are empty folders.
  std::ofstream(f.chromium) << testsupport::ChromiumStoreText(
      FixtureNode::Folder("Bookmarks bar", top), FixtureNode::Folder("Other bookmarks", {}),
      FixtureNode::Folder("Mobile bookmarks", {}));
  std::ofstream(f.html) << testsupport::NetscapeHtmlText(top);
}

// ---- the floor: plain parsing, a minimal model, a plain tree view ----------

struct FloorRow {
  // The three columns the floor shows: title, address and the backslash-joined folder path, which
  // stays empty for CSV and text.
  QString name, url, folder;
};

// A flat three-column table over rows, filled before the view is given it, so it never has to
// signal a change.
class FloorModel : public QAbstractTableModel {
 public:
  std::vector<FloorRow> rows;
  int rowCount(const QModelIndex& parent) const override {
    // Only the invisible root has children; rows report none, so the tree view draws a flat list.
    return parent.isValid() ? 0 : static_cast<int>(rows.size());
  }
  int columnCount(const QModelIndex&) const override { return 3; }
  QVariant data(const QModelIndex& index, int role) const override {
    // Only display text is served; every other role gets an empty QVariant, so no icons, fonts or
    // size hints are given.
    if (role != Qt::DisplayRole) return {};
    const FloorRow& r = rows[static_cast<size_t>(index.row())];
    // Column 0 is the title, 1 the address, any other the folder.
    return index.column() == 0 ? r.name : index.column() == 1 ? r.url : r.folder;
  }
};

// Reads the whole file into one string; binary mode keeps the \r bytes, which Lines removes. A
// file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Calls each with every line of text as a view into it, without its \n and a trailing \r. For
// a\r\nb it gives a then b; a final \n yields no extra empty line, but blank lines inside are
// passed on.
template <typename F>
void Lines(std::string_view text, F each) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    pos = end + 1;
  }
}

// A string_view is not null-terminated, so its length is passed to the UTF-8 conversion.
QString Q(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Walks one node of Chromium's JSON: a node of type url becomes a row under path; any other node
// is taken as a folder, and its children are walked with its name appended after a backslash.
// Under a root named R, a link in Site 0, Section 3 gets the folder R\Site 0\Section 3.
void ChromiumFloor(const QJsonObject& node, const QString& path, std::vector<FloorRow>& rows) {
  if (node.value("type").toString() == "url") {
    rows.push_back({node.value("name").toString(), node.value("url").toString(), path});
    return;
  }
  const QString inner =
      path.isEmpty() ? node.value("name").toString() : path + '\\' + node.value("name").toString();
  for (const QJsonValue& child : node.value("children").toArray())
    ChromiumFloor(child.toObject(), inner, rows);
}

void FloorRead(const std::string& kind, const Files& f, std::vector<FloorRow>& rows) {
  if (kind == "Chromium") {
    QFile file(QString::fromStdString(f.chromium));
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonObject roots =
        QJsonDocument::fromJson(file.readAll()).object().value("roots").toObject();
    // Each entry of roots starts a path of its own from an empty prefix.
    for (const QJsonValue& root : roots) ChromiumFloor(root.toObject(), {}, rows);
  } else if (kind == "Firefox") {
    // Two passes: first every folder (type 2) with its parent and title, then every row joined to
    // its place, whose folder path is built from that map.
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(f.places.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
    std::unordered_map<int64_t, std::pair<int64_t, QString>> folders;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, parent, title FROM moz_bookmarks WHERE type = 2", -1, &st,
                       nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      folders[sqlite3_column_int64(st, 0)] = {
          sqlite3_column_int64(st, 1),
          QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)))};
    sqlite3_finalize(st);
    std::unordered_map<int64_t, QString> paths;
    // The inner join keeps only rows whose fk matches a moz_places id.
    sqlite3_prepare_v2(db,
                       "SELECT b.title, p.url, b.parent FROM moz_bookmarks b JOIN moz_places p ON "
                       "b.fk = p.id",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const int64_t parent = sqlite3_column_int64(st, 2);
      // Paths are cached by parent id, so each of the 1 000 sections is walked up once rather than
      // once per link.
      auto it = paths.find(parent);
      if (it == paths.end()) {
        QString path;
        // Climbs parent links while the id is a known folder, putting each title in front; it
        // stops at the first id not in folders. count is checked before operator[], so no empty
        // entries are inserted.
        for (int64_t p = parent; folders.count(p);) {
          path = path.isEmpty() ? folders[p].second : folders[p].second + '\\' + path;
          p = folders[p].first;
        }
        it = paths.emplace(parent, path).first;
      }
      rows.push_back({QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))),
                      QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
                      it->second});
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
  } else if (kind == "Netscape HTML") {
    // A line-based scan with one tag per line: an H3 heading pushes a folder, an anchor becomes a
    // row under the current path, and a closing DL pops one level.
    const std::string text = ReadAll(f.html);
    std::vector<std::string_view> path;
    QString joined;
    Lines(text, [&](std::string_view line) {
      const size_t lt = line.find('<');
      if (lt == std::string_view::npos) return;
      line.remove_prefix(lt);
      if (line.starts_with("<DT><H3")) {
        // 7 is the length of <DT><H3; the heading text runs from the next > to the following <, so
        // <DT><H3 ADD_DATE="1">Site 0</H3> gives Site 0.
        const size_t gt = line.find('>', 7), end = line.find('<', gt);
        path.push_back(line.substr(gt + 1, end - gt - 1));
        joined.clear();
        // joined is rebuilt on each push and pop, so each anchor only copies it.
        for (std::string_view p : path) joined += (joined.isEmpty() ? "" : "\\") + Q(p);
      } else if (line.starts_with("<DT><A HREF=\"")) {
        // 13 is the length of <DT><A HREF="; the address runs to the next quote, and the title
        // from the > after it to the last <. <DT><A HREF="u" X>T</A> gives u and T.
        const size_t end = line.find('"', 13), gt = line.find('>', end), close = line.rfind('<');
        rows.push_back(
            {Q(line.substr(gt + 1, close - gt - 1)), Q(line.substr(13, end - 13)), joined});
      } else if (line.starts_with("</DL>") && !path.empty()) {
        path.pop_back();
        joined.clear();
        for (std::string_view p : path) joined += (joined.isEmpty() ? "" : "\\") + Q(p);
      }
    });
  } else {
    // CSV and text share this reader; any kind not named above is read as the text file.
    const bool csv = kind == "CSV";
    const std::string text = ReadAll(csv ? f.csv : f.text);
    Lines(text, [&](std::string_view line) {
      if (line.empty()) return;
      if (!csv) {
        // A text line is only an address, with no title and no folder.
        rows.push_back({{}, Q(line), {}});
        return;
      }
      const size_t comma = line.find(',');
      // The address is the field after the first comma, cut at any next comma; a line without a
      // comma gives an empty address.
      const std::string_view url =
          comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
      rows.push_back({Q(line), Q(url.substr(0, url.find(','))), {}});
    });
  }
}

// The floor run: read the rows, then show and paint them. model is declared before view, so the
// view is destroyed first and never outlives its model.
size_t RunFloor(const std::string& kind, const Files& f) {
  FloorModel model;
  FloorRead(kind, f, model.rows);
  QTreeView view;
  view.setRootIsDecorated(false);
  // Uniform heights let the view size every row from one, instead of asking each of 100 000.
  view.setUniformRowHeights(true);
  view.setModel(&model);
  view.resize(1200, 800);
  view.show();
  // grab renders the widget into a pixmap, which forces layout and the paint of the visible rows
  // without an event loop.
  view.grab();
  // The row count goes back to Measure, which checks it against kBookmarks.
  return model.rows.size();
}

// ---- the program: LoadBookmarks into the list control --------------------------

size_t RunProgram(const std::string& kind, const Files& f) {
  // Maps each kind to the program's source setting and to the Files member holding its file; at
  // throws for an unknown kind.
  static const std::map<std::string, std::pair<const char*, std::string Files::*>> kSources = {
      {"Chromium", {kSourceChrome, &Files::chromium}},
      {"Firefox", {kSourceFirefox, &Files::places}},
      {"Netscape HTML", {kSourceHtml, &Files::html}},
      {"CSV", {kSourceCsv, &Files::csv}},
      {"text", {kSourceText, &Files::text}}};
  const auto& [source, field] = kSources.at(kind);
  const std::string file = f.*field;
  // Both browser paths are set whatever the kind, since a browser store is read from its own
  // setting.
  AppState.BookmarkFileChrome = f.chromium;
  AppState.BookmarkFileFirefox = f.places;
  size_t n = 0;
  // The callback runs while the list is still filled, before LoadIntoList's TListLoad goes, so
  // painting and the count happen then.
  benchstores::LoadIntoList(source, file, [&n](TZKTree& tree) {
    // Sized like the floor's view, so both paint the same area.
    tree.Widget()->resize(1200, 800);
    tree.Widget()->show();
    tree.Widget()->grab();
    n = Bookmarks->size();
  });
  return n;
}

// ---- measuring --------------------------------------------------------------

struct Figures {
  // CPU milliseconds and peak megabytes above the base; ok is set only when the run gave
  // kBookmarks rows, and stays false in the value-initialised Figures returned for a failed child.
  double cpuMs = 0, peakMB = 0;
  bool ok = false;
};

// CPU time of the whole process, all threads included, in milliseconds: 2 s and 500 000 000 ns
// give 2500.
double CpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Resident size now: the second field of /proc/self/statm is resident pages, multiplied by the
// page size. Gives 0 when the file cannot be read or parsed.
double ResidentMB() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// One run in a fresh child: the CPU time of the run and its peak above the
// child's resident size once Qt is up.
Figures Measure(const std::function<size_t()>& run) {
  return benchstores::InChild([&run] {
    // QApplication keeps references to argc and argv, so they must outlive it, which statics do.
    static int argc = 1;
    static char name[] = "bench_loadfloor";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QTreeView warm;  // the widget classes' first use is no reader's cost
    warm.grab();
    // The base is taken after Qt and the warm-up view are up, so the peak counts only what the run
    // adds.
    const double base = ResidentMB();
    const double start = CpuMs();
    const size_t n = run();
    Figures out;
    out.cpuMs = CpuMs() - start;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux, ru_maxrss is in kilobytes and is the child's peak since it started, Qt start-up
    // included; subtracting the base leaves the run's growth.
    out.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0 - base;
    out.ok = n == kBookmarks;
    return out;
  });
}

// Takes a copy, so the callers' vectors keep round order. With an even count it returns the upper
// middle value: of 4 values, the third smallest. Gives 0 when empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // Set before any QApplication exists, so every child's application draws offscreen without a
  // display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Arguments: rounds (7), and the one kind to measure, for profiling.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  // A non-numeric round count reads as 0 and is raised to 1 above; an empty kind measures all
  // five.
  const std::string only = argc > 2 ? argv[2] : "";
  testsupport::TempDir dir;
  Files f{dir.File("Bookmarks"), dir.File("places.sqlite"), dir.File("bookmarks.html"),
          dir.File("bookmarks.csv"), dir.File("urls.txt")};
  // The stores are written in a child, so the memory used to generate them is not in the parent
  // that each measuring child is forked from.
  if (const pid_t child = fork(); child == 0) {
    WriteStores(f);
    _exit(0);
  } else {
    int status = 0;
    waitpid(child, &status, 0);
  }
  // Set once in the parent, so every forked measurement inherits these folders and the exclusion
  // list.
  std::filesystem::create_directories(dir.File("data/temp"));
  AppState.DataFolder = dir.File("data");
  AppState.TempFolder = dir.File("data/temp");
  AppState.Exclusions = std::make_unique<TExclusionList>();

  // "by round": the median of each round's CPU ratio, which a host that slows
  // down for a while moves less than it moves the two medians apart.
  std::printf("%-14s %10s %10s %7s %9s %10s %10s %7s  (medians of %d rounds)\n", "kind", "CPU ms",
              "floor ms", "ratio", "by round", "peak MB", "floor MB", "ratio", rounds);
  for (const std::string kind : {"Chromium", "Firefox", "Netscape HTML", "CSV", "text"}) {
    if (!only.empty() && kind != only) continue;
    std::vector<double> cpu, floorCpu, peak, floorPeak, byRound;
    bool ok = true;
    // Program and floor alternate within each round, so a slowdown of the host lands on both
    // series rather than on one.
    for (int r = 0; r < rounds; ++r) {
      const Figures p = Measure([&] { return RunProgram(kind, f); });
      const Figures q = Measure([&] { return RunFloor(kind, f); });
      // One failed or short run marks the whole kind.
      ok = ok && p.ok && q.ok;
      cpu.push_back(p.cpuMs);
      peak.push_back(p.peakMB);
      floorCpu.push_back(q.cpuMs);
      floorPeak.push_back(q.peakMB);
      // A floor time of 0, as from a failed child, would divide by zero, so that round is left out
      // of the per-round ratios.
      if (q.cpuMs > 0) byRound.push_back(p.cpuMs / q.cpuMs);
    }
    // Each series takes its own median, so c and fc may come from different rounds.
    const double c = Median(cpu), fc = Median(floorCpu), m = Median(peak), fm = Median(floorPeak);
    // Ratios print as 0 when the floor median is 0.
    std::printf("%-14s %10.0f %10.0f %6.2fx %8.2fx %10.1f %10.1f %6.2fx%s\n", kind.c_str(), c, fc,
                fc > 0 ? c / fc : 0, Median(byRound), m, fm, fm > 0 ? m / fm : 0,
                ok ? "" : "  (a run did not give 100 000 rows)");
    std::fflush(stdout);
  }
  return 0;
}
