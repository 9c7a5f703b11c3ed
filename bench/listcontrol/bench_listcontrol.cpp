// The main window's list at the size of a large bookmark collection, and its
// floor: a plain QTreeView over a minimal table model behind a
// QSortFilterProxyModel, put through the same steps on the same texts.
//
//   bench_listcontrol [zktree|floor] [ROWS]
//
// Steps: adding the rows of seven columns inside one update, the first paint,
// a sort by the address column, a scroll to the end, a numeric sort by the
// status column, select-all and a walk over the selected rows in the shown
// order. Offscreen. Each step's CPU time (user + system) is printed as
// "step <name> <ms>", and the peak resident size above the base as
// "peak_above_base_kb <kb>"; run.sh beside this file runs both sides in
// interleaved rounds and prints medians and ratios.
#include <sys/resource.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTreeView>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "components/zktree.h"

namespace {

constexpr int kColumns = 7;
constexpr int kName = 1, kUrl = 2, kStatus = 3, kFolder = 6;

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

struct Texts {
  std::string name, url, folder;
};

// The same texts for both sides: 2,000 hosts, names and folders as a
// browser's export has them. Made before the base is taken.
std::vector<Texts> MakeTexts(int rows) {
  std::mt19937 rng(7);
  std::vector<std::string> hosts;
  for (int i = 0; i < 2000; ++i) hosts.push_back("host" + std::to_string(rng() % 100000) + ".example");
  std::vector<Texts> data(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    const std::string& h = hosts[rng() % hosts.size()];
    Texts& d = data[static_cast<size_t>(i)];
    d.name.append("Bookmark ").append(std::to_string(rng()));
    d.url.append("https://").append(h).append("/page/").append(std::to_string(i));
    d.folder.append("Bookmarks bar/Folder ").append(std::to_string(i % 97));
  }
  return data;
}

// What each side does for a step; the driver times them alike.
class Side {
 public:
  virtual ~Side() = default;
  virtual QAbstractItemView* View() = 0;
  virtual void Add(const std::vector<Texts>& data) = 0;
  virtual void Sort(int column) = 0;
  virtual size_t WalkSelection() = 0;
};

class ZKTreeSide : public Side {
 public:
  explicit ZKTreeSide(QWidget* form) : FTree(form) {
    for (const char* name : {"colImage", "colName", "colUrl", "colStatus", "colStatusText",
                             "colAbsolutePath", "colFolder"})
      FTree.AddColumn(
          {name, name, 120, std::strcmp(name, "colStatus") == 0 ? Qt::AlignRight : Qt::AlignLeft});
    FTree.SetAllowSort(true);
    FTree.SetMultiSelect(true);
    FTree.Loaded();
    FTree.Widget()->setGeometry(0, 0, 1000, 700);
  }
  QAbstractItemView* View() override { return FTree.VT(); }
  void Add(const std::vector<Texts>& data) override {
    FTree.BeginUpdate();
    for (const Texts& d : data) {
      TZKTreeItem* e = FTree.AddItem();
      e->SetImage(0, 0);
      e->SetText(kName, d.name);
      e->SetText(kUrl, d.url);
      e->SetText(kFolder, d.folder);
    }
    FTree.EndUpdate();
  }
  void Sort(int column) override { FTree.HeaderClick(column); }
  size_t WalkSelection() override {
    size_t n = 0;
    for (TZKTreeItem* e = FTree.GetFirstSelected(); e; e = FTree.GetNextSelected(e)) ++n;
    return n;
  }

 private:
  TZKTree FTree;
};

// The plainest sound list: rows of seven texts, the view asking for them.
class FloorModel : public QAbstractTableModel {
 public:
  using Row = std::array<std::string, kColumns>;
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : kColumns;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const std::string& s = FRows[static_cast<size_t>(index.row())][index.column()];
    if (role == Qt::DisplayRole) return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    if (role == Qt::UserRole) {
      if (index.column() == kStatus) return std::atoi(s.c_str());
      return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toCaseFolded();
    }
    return {};
  }
  void Add(const std::vector<Texts>& data) {
    beginInsertRows({}, 0, static_cast<int>(data.size()) - 1);
    for (const Texts& d : data) {
      Row& r = FRows.emplace_back();
      r[0] = "0";
      r[kName] = d.name;
      r[kUrl] = d.url;
      r[kFolder] = d.folder;
    }
    endInsertRows();
  }

 private:
  std::vector<Row> FRows;
};

class FloorSide : public Side {
 public:
  explicit FloorSide(QWidget* form) : FView(form) {
    FProxy.setSourceModel(&FModel);
    FProxy.setSortRole(Qt::UserRole);
    FView.setModel(&FProxy);
    FView.setRootIsDecorated(false);
    FView.setUniformRowHeights(true);
    FView.setSelectionMode(QAbstractItemView::ExtendedSelection);
    FView.setSelectionBehavior(QAbstractItemView::SelectRows);
    FView.setGeometry(0, 0, 1000, 700);
  }
  QAbstractItemView* View() override { return &FView; }
  void Add(const std::vector<Texts>& data) override { FModel.Add(data); }
  void Sort(int column) override { FView.sortByColumn(column, Qt::AscendingOrder); }
  size_t WalkSelection() override {
    // Shown order: the selected proxy rows, sorted.
    QModelIndexList rows = FView.selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    size_t n = 0;
    for (const QModelIndex& r : rows) n += FProxy.mapToSource(r).isValid();
    return n;
  }

 private:
  FloorModel FModel;
  QSortFilterProxyModel FProxy;
  QTreeView FView;
};

template <typename F>
void Step(const char* name, F&& f) {
  const double t = CpuMs();
  f();
  std::printf("step %s %.1f\n", name, CpuMs() - t);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool floor = argc > 1 && std::strcmp(argv[1], "floor") == 0;
  const int rows = argc > 2 ? std::atoi(argv[2]) : 100000;
  const std::vector<Texts> data = MakeTexts(rows);

  QWidget form;
  form.resize(1000, 700);
  std::unique_ptr<Side> side;
  if (floor)
    side = std::make_unique<FloorSide>(&form);
  else
    side = std::make_unique<ZKTreeSide>(&form);
  form.show();
  app.processEvents();
  const long base = PeakKb();
  QAbstractItemView* view = side->View();

  Step("add", [&] { side->Add(data); });
  Step("first_paint", [&] { view->viewport()->repaint(); });
  Step("sort_address", [&] { side->Sort(kUrl); });
  Step("scroll_end", [&] {
    view->scrollToBottom();
    view->viewport()->repaint();
  });
  Step("sort_status", [&] { side->Sort(kStatus); });
  Step("select_all", [&] { view->selectAll(); });
  size_t walked = 0;
  Step("walk_selection", [&] { walked = side->WalkSelection(); });
  if (walked != static_cast<size_t>(rows)) {
    std::fprintf(stderr, "walked %zu of %d rows\n", walked, rows);
    return 1;
  }
  std::printf("peak_above_base_kb %ld\n", PeakKb() - base);
  return 0;
}
