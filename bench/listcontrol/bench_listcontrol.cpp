// The main window's list at the size of a large bookmark collection: adding
// 100,000 rows of seven columns inside one update, the first paint, a sort by
// the address column and a scroll to the end. Run offscreen; prints wall times
// and the peak resident size.
#include <sys/resource.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "components/zktree.h"

namespace {

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

long PeakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  std::printf("start: peak %ld KB\n", PeakKb());

  QWidget form;
  form.resize(1000, 700);
  TZKTree tree(&form);
  for (const char* name : {"colImage", "colName", "colUrl", "colStatus", "colStatusText",
                           "colAbsolutePath", "colFolder"})
    tree.AddColumn(
        {name, name, 120, std::string(name) == "colStatus" ? Qt::AlignRight : Qt::AlignLeft});
  tree.SetAllowSort(true);
  tree.SetMultiSelect(true);
  tree.Loaded();
  tree.Widget()->setGeometry(0, 0, 1000, 700);
  form.show();
  app.processEvents();

  std::mt19937 rng(7);
  std::vector<std::string> hosts;
  for (int i = 0; i < 2000; ++i)
    hosts.push_back("host" + std::to_string(rng() % 100000) + ".example");
  // Texts made up front, so only the list's own cost is timed.
  struct Texts {
    std::string name, url, folder;
  };
  std::vector<Texts> data(rows);
  for (int i = 0; i < rows; ++i) {
    const std::string& h = hosts[rng() % hosts.size()];
    Texts& d = data[i];
    d.name.append("Bookmark ").append(std::to_string(rng()));
    d.url.append("https://").append(h).append("/page/").append(std::to_string(i));
    d.folder.append("Bookmarks bar/Folder ").append(std::to_string(i % 97));
  }

  auto t = std::chrono::steady_clock::now();
  tree.BeginUpdate();
  for (int i = 0; i < rows; ++i) {
    TZKTreeItem* e = tree.AddItem();
    e->SetImage(0, 0);
    e->SetText(1, data[i].name);
    e->SetText(2, data[i].url);
    e->SetText(6, data[i].folder);
  }
  const double loop = Ms(t);
  tree.EndUpdate();
  std::printf("add %d rows: %.1f ms (of which the end of the update %.1f ms)\n", rows, Ms(t),
              Ms(t) - loop);

  t = std::chrono::steady_clock::now();
  tree.VT()->viewport()->repaint();
  std::printf("first paint: %.1f ms\n", Ms(t));

  t = std::chrono::steady_clock::now();
  tree.HeaderClick(2);
  std::printf("sort by address: %.1f ms\n", Ms(t));

  t = std::chrono::steady_clock::now();
  tree.VT()->scrollToBottom();
  tree.VT()->viewport()->repaint();
  std::printf("scroll to end and paint: %.1f ms\n", Ms(t));

  t = std::chrono::steady_clock::now();
  tree.HeaderClick(3);
  std::printf("sort by status (numeric): %.1f ms\n", Ms(t));
  std::printf("peak resident: %ld KB\n", PeakKb());
  return 0;
}
