#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include "components/zktree.h"
#include "foundation/gui/myimagelist.h"
#include "foundation/gui/mywindows.h"
#include "foundation/myfiles.h"
#include "foundation/myinifiles.h"
#include "tests/components/componentstest.h"
#include "tests/foundation_gui/guitestsupport.h"
#include "tests/support/testsupport.h"

namespace {

// The main window's seven columns: design names differ from the captions.
struct Fixture {
  QWidget form;
  TZKTree tree{&form};
  int colImage = -1, colName = -1, colUrl = -1, colStatus = -1, colStatusText = -1,
      colAbsolutePath = -1, colFolder = -1;

  Fixture() {
    for (const char* name : {"colImage", "colName", "colUrl", "colStatus", "colStatusText",
                             "colAbsolutePath", "colFolder"})
      tree.AddColumn(
          {name, name, 80, std::string(name) == "colStatus" ? Qt::AlignRight : Qt::AlignLeft});
    tree.aaa_OnInitColumnVariables = [this](QObject*) {
      tree.InitColumnVariable(colImage, "colImage");
      tree.InitColumnVariable(colName, "colName");
      tree.InitColumnVariable(colUrl, "colUrl");
      tree.InitColumnVariable(colStatus, "colStatus");
      tree.InitColumnVariable(colStatusText, "colStatusText");
      tree.InitColumnVariable(colAbsolutePath, "colAbsolutePath");
      tree.InitColumnVariable(colFolder, "colFolder");
    };
    tree.SetAllowSort(true);
    tree.SetMultiSelect(true);
    tree.Loaded();
    tree.Widget()->setGeometry(0, 0, 600, 300);
  }

  TZKTreeItem* Add(const std::string& name, const std::string& status = "") {
    TZKTreeItem* e = tree.AddItem();
    e->SetText(colName, name);
    e->SetText(colStatus, status);
    return e;
  }

  // Names in the shown order.
  std::string Shown() const {
    std::string out;
    for (TZKTreeItem* e = tree.GetFirst(); e; e = tree.GetNext(e))
      out += (out.empty() ? "" : ",") + e->GetText(colName);
    return out;
  }
  std::string Created() const {
    std::string out;
    for (int i = 0; i < tree.GetCount(); ++i)
      out += (out.empty() ? "" : ",") + tree.GetItem(i)->GetText(colName);
    return out;
  }

  void ClickHeader(int column) {
    QHeaderView* header = tree.VT()->header();
    const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
  }
};

class ZKTreeTest : public testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    MyDpi_SetOverride(96);
  }
  void TearDown() override { MyDpi_SetOverride(0); }
};

TEST_F(ZKTreeTest, ColumnsAreFoundByDesignNameNotCaption) {
  Fixture f;
  EXPECT_EQ(f.colImage, 0);
  EXPECT_EQ(f.colFolder, 6);
  f.tree.SetColumnCaption(1, "Name");
  int v = -1;
  f.tree.InitColumnVariable(v, "COLNAME");
  EXPECT_EQ(v, 1);
  int unknown = 42;
  f.tree.InitColumnVariable(unknown, "Name");
  EXPECT_EQ(unknown, 42);
  EXPECT_EQ(f.tree.VT()->model()->headerData(1, Qt::Horizontal).toString(), "Name");
}

// The list's panel belongs to its parent widget as well: a main window that
// replaces (and so deletes) its central widget, or goes first, leaves the list
// nothing to delete twice.
TEST_F(ZKTreeTest, PanelDeletedByItsWindowFirstIsNotDeletedAgain) {
  {
    QMainWindow window;
    auto* tree = new TZKTree(&window);
    window.setCentralWidget(tree->Widget());
    window.setCentralWidget(new QWidget);  // the old one goes at the next deferred delete
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(tree->Panel(), nullptr);
    delete tree;
  }
  {
    auto* window = new QMainWindow;
    auto* tree = new TZKTree(window);
    window->setCentralWidget(tree->Widget());
    QPointer<TZKTree> alive(tree);
    delete window;
    EXPECT_TRUE(alive.isNull());
  }
}

TEST_F(ZKTreeTest, HeaderClicksSortWithoutTouchingCreationOrder) {
  Fixture f;
  f.Add("b", "10");
  f.Add("Apple", "9");
  f.Add("c", "n/a");
  f.Add("apple", "1-2");
  f.Add("d", "-5");
  f.tree.Widget()->show();

  f.ClickHeader(f.colName);
  // Equal under the case-blind order, so creation order stays.
  EXPECT_EQ(f.Shown(), "Apple,apple,b,c,d");
  EXPECT_EQ(f.tree.SortDirection(), Qt::AscendingOrder);
  f.ClickHeader(f.colName);
  EXPECT_EQ(f.Shown(), "d,c,b,Apple,apple");
  f.ClickHeader(f.colName);
  EXPECT_EQ(f.Shown(), "Apple,apple,b,c,d");

  // A right-aligned column sorts by its digits alone: 10, 9, 0, 12, 5.
  f.ClickHeader(f.colStatus);
  EXPECT_EQ(f.Shown(), "c,d,Apple,b,apple");
  EXPECT_EQ(f.Created(), "b,Apple,c,apple,d");
  EXPECT_EQ(f.tree.GetItem(2)->GetText(f.colName), "c");
}

TEST_F(ZKTreeTest, TextOrderIgnoresCaseAndAccentsAndPutsPunctuationFirst) {
  struct Row {
    const char* a;
    const char* b;
    int sign;
  };
  for (const Row& r : std::initializer_list<Row>{{"apple", "Apple", 0},
                                                 {"Äpfel", "apfel", 0},
                                                 {"école", "Ecole", 0},
                                                 {"Zürich", "Zurich", 0},
                                                 {"Zürich", "Zz", -1},
                                                 {"_x", "0", -1},
                                                 {"-", "9", -1},
                                                 {"9", "a", -1},
                                                 {"ab", "abc", -1},
                                                 {"", "a", -1},
                                                 {"z", "\xce\xb1", -1}}) {  // alpha after Latin
    const int c = ZKTree_SortKey(r.a).compare(ZKTree_SortKey(r.b));
    EXPECT_EQ((c > 0) - (c < 0), r.sign) << r.a << " / " << r.b;
  }
}

TEST_F(ZKTreeTest, SwitchingSortingOffKeepsTheShownOrder) {
  Fixture f;
  for (const char* n : {"c", "a", "d", "b"}) f.Add(n);
  f.tree.SortBy(f.colName, Qt::AscendingOrder);
  ASSERT_EQ(f.Shown(), "a,b,c,d");
  f.tree.SetAllowSort(false);
  EXPECT_EQ(f.Shown(), "a,b,c,d");
  EXPECT_EQ(f.tree.SortColumn(), -1);
  EXPECT_FALSE(f.tree.VT()->header()->sectionsClickable());
  EXPECT_FALSE(f.tree.VT()->header()->isSortIndicatorShown());
  // A click now changes nothing.
  f.tree.Widget()->show();
  f.ClickHeader(f.colName);
  f.ClickHeader(f.colName);
  EXPECT_EQ(f.Shown(), "a,b,c,d");
  // New rows go to the end of what is shown.
  f.Add("0");
  EXPECT_EQ(f.Shown(), "a,b,c,d,0");
}

// Rows added after a Clear stand in the order they come: no arrow is left
// from the old rows, and the next click sorts as a first click does.
TEST_F(ZKTreeTest, ClearedListIsNoLongerSorted) {
  Fixture f;
  f.tree.Widget()->show();
  for (const char* n : {"b", "a"}) f.Add(n);
  f.ClickHeader(f.colName);
  f.ClickHeader(f.colName);
  ASSERT_EQ(f.Shown(), "b,a");
  ASSERT_EQ(f.tree.VT()->header()->sortIndicatorSection(), f.colName);
  f.tree.Clear();
  f.tree.BeginUpdate();
  for (const char* n : {"c", "a", "d", "b"}) f.Add(n);
  f.tree.EndUpdate();
  EXPECT_EQ(f.Shown(), "c,a,d,b");
  EXPECT_EQ(f.tree.SortColumn(), -1);
  EXPECT_EQ(f.tree.VT()->header()->sortIndicatorSection(), -1);
  EXPECT_TRUE(f.tree.AllowSort());
  f.ClickHeader(f.colName);
  EXPECT_EQ(f.Shown(), "a,b,c,d");
  EXPECT_EQ(f.tree.SortDirection(), Qt::AscendingOrder);
  EXPECT_EQ(f.tree.VT()->header()->sortIndicatorSection(), f.colName);
}

// The selected rows at once, in the shown order, as GetFirstSelected and
// GetNextSelected walk them.
TEST_F(ZKTreeTest, SelectedItemsInShownOrder) {
  Fixture f;
  std::vector<TZKTreeItem*> rows;
  for (const char* n : {"d", "b", "a", "c", "e"}) rows.push_back(f.Add(n));
  f.tree.SortBy(f.colName, Qt::AscendingOrder);
  EXPECT_TRUE(f.tree.GetSelectedItems().empty());
  for (int i : {4, 0, 2, 1}) f.tree.SelectItem(rows[i]);  // e, d, a, b
  std::vector<TZKTreeItem*> walked;
  for (TZKTreeItem* e = f.tree.GetFirstSelected(); e; e = f.tree.GetNextSelected(e))
    walked.push_back(e);
  EXPECT_EQ(walked, (std::vector<TZKTreeItem*>{rows[2], rows[1], rows[0], rows[4]}));
  EXPECT_EQ(f.tree.GetSelectedItems(), walked);
}

TEST_F(ZKTreeTest, ChangedCellResortsOnlyWhenItsColumnIsTheSortColumn) {
  Fixture f;
  TZKTreeItem* a = f.Add("a", "1");
  f.Add("b", "2");
  f.Add("c", "3");
  f.tree.SortBy(f.colStatus, Qt::AscendingOrder);
  a->SetText(f.colStatus, "9");
  EXPECT_EQ(f.Shown(), "b,c,a");
  a->SetText(f.colName, "z");  // another column: no re-sort
  f.tree.GetItem(1)->SetText(f.colName, "y");
  EXPECT_EQ(f.Shown(), "y,c,z");
  // Inside an update nothing is re-sorted.
  f.tree.BeginUpdate();
  a->SetText(f.colStatus, "0");
  EXPECT_EQ(f.Shown(), "y,c,z");
  f.tree.EndUpdate();
}

// A changed cell tells the view of that cell alone, which the view then has
// to find on its own, not of the row's seven. A re-sort still tells of the
// whole row.
TEST_F(ZKTreeTest, ChangedCellIsToldAloneUnlessTheListResorts) {
  Fixture f;
  TZKTreeItem* a = f.Add("a", "1");
  TZKTreeItem* b = f.Add("b", "2");
  f.tree.SortBy(f.colStatus, Qt::AscendingOrder);
  QAbstractItemModel* model = f.tree.VT()->model();
  QSignalSpy told(model, &QAbstractItemModel::dataChanged);
  auto cells = [&] {
    std::vector<std::string> out;
    for (const QList<QVariant>& args : told) {
      const auto from = args[0].value<QModelIndex>(), to = args[1].value<QModelIndex>();
      out.push_back(std::to_string(from.row()) + "," + std::to_string(from.column()) + "-" +
                    std::to_string(to.row()) + "," + std::to_string(to.column()));
    }
    told.clear();
    return out;
  };
  const std::string lastColumn = std::to_string(f.colFolder);
  b->SetText(f.colStatusText, "OK");
  b->SetImage(f.colImage, 0);
  b->SetImageIndex(3);
  EXPECT_EQ(cells(), (std::vector<std::string>{"1,4-1,4", "1,0-1,0", "1,0-1,0"}));
  // The sort column: the rows change places and both are told in full.
  b->SetText(f.colStatus, "0");
  EXPECT_EQ(f.Shown(), "b,a");
  EXPECT_EQ(cells(), (std::vector<std::string>{"0,0-0," + lastColumn}));
  // Sorting off: the sort column's cell is one cell like any other.
  f.tree.SetAllowSort(false);
  a->SetText(f.colStatus, "");
  EXPECT_EQ(f.Shown(), "b,a");
  EXPECT_EQ(cells(), (std::vector<std::string>{"1,3-1,3"}));
  // Inside an update nothing is told until its end.
  f.tree.BeginUpdate();
  a->SetText(f.colName, "c");
  EXPECT_TRUE(cells().empty());
  f.tree.EndUpdate();
}

// Still the whole row in sight is painted again, its colour may follow the
// changed cell, and nothing for a row out of sight.
TEST_F(ZKTreeTest, ChangedCellRepaintsItsWholeRowOnly) {
  Fixture f;
  f.tree.OnFormatCell = [&](QObject*, TZKTreeItem* e, bool, int, TColor& color, bool&) {
    if (e->GetText(f.colStatus) == "404") color = clRed;
  };
  std::vector<TZKTreeItem*> rows;
  for (int i = 0; i < 60; ++i) rows.push_back(f.Add("row " + std::to_string(i)));
  f.tree.SetAllowSort(false);
  struct Painted : QObject {
    QRegion region;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) {
        region += static_cast<QPaintEvent*>(e)->region();
        ++paints;
      }
      return false;
    }
  } painted;
  QWidget* viewport = f.tree.VT()->viewport();
  viewport->installEventFilter(&painted);
  f.form.resize(600, 300);
  f.form.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return painted.paints > 0; }));
  QApplication::processEvents();
  painted.region = QRegion();
  painted.paints = 0;

  rows[50]->SetText(f.colStatus, "404");  // out of sight
  rows[2]->SetText(f.colStatus, "404");
  ASSERT_TRUE(QTest::qWaitFor([&] { return painted.paints > 0; }));
  const QRect name = f.tree.VT()->visualRect(f.tree.VT()->model()->index(2, f.colName));
  EXPECT_EQ(painted.region.boundingRect().top(), name.top());
  EXPECT_EQ(painted.region.boundingRect().bottom(), name.bottom());
  for (int column = 0; column < f.tree.ColumnCount(); ++column)
    EXPECT_TRUE(
        painted.region.contains(f.tree.VT()->visualRect(f.tree.VT()->model()->index(2, column))))
        << column;
}

// A hostile bookmark file can carry names of megabytes; the style shapes all
// of a shown text on every paint, so the view shows only a head no column can
// outgrow, cut at a character start. The cell keeps the whole text.
TEST_F(ZKTreeTest, ShownTextOfAHugeCellIsItsHead) {
  Fixture f;
  const std::string head(2047, 'n');
  const std::string huge = head + "\xC3\xA9" + std::string(10 << 20, 'x');
  TZKTreeItem* e = f.Add(huge);
  f.Add(std::string(2048, 'w'));
  QAbstractItemModel* model = f.tree.VT()->model();
  EXPECT_EQ(model->index(0, f.colName).data(Qt::DisplayRole).toString(),
            QString::fromStdString(head));
  EXPECT_EQ(model->index(1, f.colName).data(Qt::DisplayRole).toString(), QString(2048, 'w'));
  EXPECT_EQ(e->GetText(f.colName), huge);
}

TEST_F(ZKTreeTest, ShownTextFoldsLineBreaksButTheCellKeepsThem) {
  Fixture f;
  TZKTreeItem* e = f.Add("a\r\nb");
  const QModelIndex i = f.tree.VT()->model()->index(0, f.colName);
  EXPECT_EQ(i.data(Qt::DisplayRole).toString(), "a;b");
  EXPECT_EQ(e->GetText(f.colName), "a\r\nb");
  e->SetImage(f.colImage, 2);
  EXPECT_EQ(e->GetText(f.colImage), "2");
  EXPECT_FALSE(f.tree.VT()->model()->index(0, f.colImage).data(Qt::DisplayRole).isValid());
  // Invalid columns: empty getters, ignored setters.
  EXPECT_EQ(e->GetText(99), "");
  EXPECT_EQ(e->GetCellColor(-1), 0u);
  EXPECT_EQ(e->GetIntValue(f.colUrl), -1);
  EXPECT_EQ(e->GetProgress(f.colUrl), 0);
  e->SetText(99, "x");
}

// A row's cells share one block: every change of one cell, longer, shorter,
// emptied, or set from a text inside the block itself, leaves the others as
// they were; a change of the columns keeps the cells that stay.
TEST(ZKTreeCells, EveryChangeOfOneCellKeepsTheOthers) {
  TZKTreeCells cells;
  cells.Resize(4);
  std::vector<std::string> want(4);
  auto check = [&](const char* step) {
    for (int c = 0; c < cells.Count(); ++c)
      EXPECT_EQ(cells.Text(c), want[static_cast<size_t>(c)]) << step << ", column " << c;
  };
  const struct {
    int column;
    std::string text;
  } steps[] = {{1, "https://host.example/page"}, {0, "0"},  {3, "Bookmarks bar/Folder"},
               {1, "x"},  {2, std::string(5000, 'l')},  {2, ""},  {0, "200"},  {3, ""},
               {3, "last"},  {1, std::string(70000, 'u')}, {1, "short again"}};
  for (const auto& s : steps) {
    cells.Set(s.column, s.text, ctText);
    want[static_cast<size_t>(s.column)] = s.text;
    check(s.text.substr(0, 20).c_str());
  }
  cells.Set(0, cells.Text(3), ctImage);  // from the block itself, then into it again
  want[0] = want[3];
  cells.Set(3, cells.Text(1).substr(2), ctText);
  want[3] = want[1].substr(2);
  check("self");
  EXPECT_EQ(cells.Type(0), ctImage);
  EXPECT_EQ(cells.Type(1), ctText);

  cells.SetColor(2, clRed);
  cells.Resize(6);
  want.resize(6);
  check("grown");
  EXPECT_EQ(cells.Color(2), clRed);
  EXPECT_EQ(cells.Color(5), clWindowText);
  EXPECT_EQ(cells.Type(0), ctImage);
  cells.Resize(2);
  want.resize(2);
  check("shrunk");
  EXPECT_EQ(cells.Text(2), "");
  EXPECT_EQ(cells.Color(-1), 0u);
}

// A borrowed cell reads its owner's text where it lies, through every change
// of the other cells and of the columns, until it is set to a text of its own.
TEST(ZKTreeCells, ABorrowedCellShowsItsOwnersTextUntilSetAgain) {
  std::string owner = "https://host.example/page";
  TZKTreeCells cells;
  cells.Resize(3);
  cells.Expect(64);
  cells.Set(0, "before", ctText);
  cells.Borrow(1, owner);
  cells.Set(2, "after", ctText);
  EXPECT_TRUE(cells.Borrowed(1));
  EXPECT_EQ(cells.Text(1).data(), owner.data());
  EXPECT_EQ(cells.Type(1), ctText);
  cells.Set(0, std::string(300, 'x'), ctText);
  cells.Set(2, "", ctText);
  cells.Resize(5);
  EXPECT_EQ(cells.Text(1).data(), owner.data());
  owner[0] = 'H';  // changed in place: the cell shows it
  EXPECT_EQ(cells.Text(1), "Https://host.example/page");
  EXPECT_EQ(cells.Text(0), std::string(300, 'x'));

  cells.Set(1, owner, ctText);  // the same text, now the cell's own
  EXPECT_FALSE(cells.Borrowed(1));
  owner = "gone";
  EXPECT_EQ(cells.Text(1), "Https://host.example/page");
  cells.Borrow(4, owner);
  cells.Resize(4);
  EXPECT_FALSE(cells.Borrowed(3));
  EXPECT_EQ(cells.Text(3), "");
}

TEST_F(ZKTreeTest, SelectionAddsFiresOnceAndWalksTheShownOrder) {
  Fixture f;
  std::vector<std::string> fired;
  f.tree.OnSelectRow = [&](QObject*, TZKTreeItem* e) { fired.push_back(e->GetText(f.colName)); };
  TZKTreeItem* c = f.Add("c");
  TZKTreeItem* a = f.Add("a");
  TZKTreeItem* b = f.Add("b");
  f.tree.SortBy(f.colName, Qt::AscendingOrder);

  f.tree.SelectItem(c);
  f.tree.SelectItem(c);
  f.tree.SelectItem(a);
  EXPECT_EQ(fired, (std::vector<std::string>{"c", "a"}));
  EXPECT_TRUE(f.tree.IsSelected(c));
  EXPECT_TRUE(f.tree.IsSelected(a));
  EXPECT_FALSE(f.tree.IsSelected(b));
  EXPECT_EQ(f.tree.GetFirstSelected(), a);
  EXPECT_EQ(f.tree.GetNextSelected(a), c);
  EXPECT_EQ(f.tree.GetNextSelected(c), nullptr);
  EXPECT_EQ(f.tree.GetNextSelected(nullptr), nullptr);

  f.tree.SelectFirst();
  EXPECT_TRUE(f.tree.IsSelected(a));
  EXPECT_FALSE(f.tree.IsSelected(c));
  EXPECT_EQ(f.tree.GetNextSelected(a), nullptr);
  f.tree.ClearSelection();
  EXPECT_EQ(f.tree.GetSelectedItem(), nullptr);
}

TEST_F(ZKTreeTest, SingleColumnFillsTheViewportOnceShownAndAfterResizes) {
  Fixture f;
  f.tree.SetAutoSizeSingleColumn(true);
  f.form.resize(700, 400);
  f.form.show();
  QApplication::processEvents();
  QWidget* viewport = f.tree.VT()->viewport();
  EXPECT_EQ(f.tree.ColumnWidth(f.colImage), viewport->width());
  f.tree.Widget()->resize(500, 300);
  QApplication::processEvents();
  EXPECT_EQ(f.tree.ColumnWidth(f.colImage), viewport->width());
}

TEST_F(ZKTreeTest, ColumnWidthsRoundTripThroughTheIniSection) {
  testsupport::TempDir dir;
  const std::string file = dir.File("morvane.ini");
  ASSERT_TRUE(
      MyFile_SaveString(file, "[MainWindow]\nfoo=1\ncolname_width=3\n[Other]\nx=1\n", true));
  {
    Fixture f;
    f.tree.LoadColumnWidths(file, "MainWindow");
    EXPECT_EQ(f.tree.ColumnWidth(f.colName), 10);  // raised to the minimum
    EXPECT_EQ(f.tree.ColumnWidth(f.colUrl), 80);   // absent: kept
    f.tree.SetColumnWidth(f.colUrl, 250);
    EXPECT_TRUE(f.tree.SaveColumnWidths(file, "MainWindow"));
    // A folder in the file's place: the failure is answered.
    const std::string folder = dir.File("folder.ini");
    ASSERT_TRUE(MyDir_Force(folder));
    EXPECT_FALSE(f.tree.SaveColumnWidths(folder, "MainWindow"));
  }
  TMyIniFile ini(file);
  EXPECT_EQ(ini.ReadString("MainWindow", "foo", "gone"), "gone");
  EXPECT_EQ(ini.ReadInteger("MainWindow", "colurl_width", 0), 250);
  EXPECT_EQ(ini.ReadInteger("MainWindow", "colname_width", 0), 10);
  EXPECT_EQ(ini.FindKey("MainWindow", "name_width"), -1);
  EXPECT_EQ(ini.ReadInteger("Other", "x", 0), 1);

  // A stored width wider than the screen is cut to it; twice the size at 192 dpi.
  ini.WriteInteger("MainWindow", "colurl_width", 1000000);
  ini.WriteInteger("MainWindow", "colfolder_width", 50);
  ASSERT_TRUE(ini.UpdateFile());
  Fixture g;
  MyDpi_SetOverride(192);
  g.tree.LoadColumnWidths(file, "MainWindow");
  EXPECT_EQ(g.tree.ColumnWidth(g.colUrl), MyDpi_ClampToScreenWidth(1000000));
  EXPECT_LT(g.tree.ColumnWidth(g.colUrl), 1000000);
  EXPECT_EQ(g.tree.ColumnWidth(g.colFolder), 100);
}

// A hidden column keeps its width: it is saved with it, a width set meanwhile
// is the one it comes back with, and a 0 that earlier versions saved for it
// leaves the column as wide as it is.
TEST_F(ZKTreeTest, HiddenColumnKeepsItsWidth) {
  testsupport::TempDir dir;
  const std::string file = dir.File("morvane.ini");
  {
    Fixture f;
    f.tree.SetColumnWidth(f.colFolder, 150);
    f.tree.SetColumnVisible(f.colFolder, false);
    f.tree.SetColumnVisible(f.colFolder, false);
    EXPECT_EQ(f.tree.VT()->header()->sectionSize(f.colFolder), 0);
    EXPECT_EQ(f.tree.ColumnWidth(f.colFolder), 150);
    ASSERT_TRUE(f.tree.SaveColumnWidths(file, "MainWindow"));
    EXPECT_EQ(TMyIniFile(file).ReadInteger("MainWindow", "colfolder_width", -1), 150);

    f.tree.SetColumnWidth(f.colFolder, 120);
    EXPECT_TRUE(f.tree.VT()->header()->isSectionHidden(f.colFolder));
    f.tree.SetColumnVisible(f.colFolder, true);
    EXPECT_EQ(f.tree.VT()->header()->sectionSize(f.colFolder), 120);
    EXPECT_EQ(f.tree.ColumnWidth(f.colFolder), 120);
  }
  {
    // Loaded while hidden: shown with the stored width.
    Fixture f;
    f.tree.SetColumnVisible(f.colFolder, false);
    f.tree.LoadColumnWidths(file, "MainWindow");
    f.tree.SetColumnVisible(f.colFolder, true);
    EXPECT_EQ(f.tree.VT()->header()->sectionSize(f.colFolder), 150);
  }
  ASSERT_TRUE(MyFile_SaveString(
      file, "[MainWindow]\ncolfolder_width=0\ncolurl_width=-5\ncolname_width=1\n", true));
  Fixture f;
  f.tree.LoadColumnWidths(file, "MainWindow");
  EXPECT_EQ(f.tree.ColumnWidth(f.colFolder), 80);
  EXPECT_EQ(f.tree.ColumnWidth(f.colUrl), 80);
  EXPECT_EQ(f.tree.ColumnWidth(f.colName), 10);  // a width the user chose: raised to the minimum
}

TEST_F(ZKTreeTest, ClearFreesRowsButNeverTheirData) {
  struct Counted {
    int* alive;
    ~Counted() { --*alive; }
  };
  int alive = 2;
  Counted one{&alive}, two{&alive};
  {
    Fixture f;
    f.Add("a")->Data = &one;
    f.Add("b")->Data = &two;
    f.tree.SelectFirst();
    f.tree.Clear();
    EXPECT_EQ(f.tree.GetCount(), 0);
    EXPECT_EQ(f.tree.GetFirst(), nullptr);
    EXPECT_EQ(f.tree.GetSelectedItem(), nullptr);
  }
  EXPECT_EQ(alive, 2);
}

TEST_F(ZKTreeTest, CtrlCBelongsToTheOwner) {
  Fixture f;
  f.Add("cell text");
  int seen = 0;
  f.tree.OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers mods) {
    if (key == Qt::Key_C && (mods & Qt::ControlModifier)) {
      ++seen;
      QApplication::clipboard()->setText("owner's copy");
    }
  };
  f.tree.Widget()->show();
  f.tree.SelectFirst();
  f.tree.SetFocus();
  QTest::keyClick(f.tree.VT(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(QApplication::clipboard()->text(), "owner's copy");
}

TEST_F(ZKTreeTest, IncrementalSearchMatchesPrefixesButNotEmptyCells) {
  struct Row {
    const char* typed;
    const char* cell;
    bool hit;
  };
  for (const Row& r : std::initializer_list<Row>{{"exa", "Example", true},
                                                 {"example.org", "exam", true},
                                                 {"EXAM", "example", true},
                                                 {"exb", "Example", false},
                                                 {"x", "", false},
                                                 {"", "", true}})
    EXPECT_EQ(ZKTree_SearchHit(r.typed, r.cell), r.hit) << r.typed << " / " << r.cell;

  Fixture f;
  f.tree.SetIncrementalSearch(f.colName);
  f.Add("");
  f.Add("beta");
  f.Add("Example");
  f.tree.Widget()->show();
  f.tree.SetFocus();
  QTest::keyClicks(f.tree.VT(), "exa");
  ASSERT_NE(f.tree.GetSelectedItem(), nullptr);
  EXPECT_EQ(f.tree.GetSelectedItem()->GetText(f.colName), "Example");
}

TEST_F(ZKTreeTest, CellTextStyleFollowsEventCellRowPrecedence) {
  struct Row {
    TColor row, cell, event;
    bool eventBold, rowBold, selected, focused, alpha;
    TColor color;
    bool bold;
  };
  const TColor red = clRed, blue = clBlue, green = 0x00FF00, def = clWindowText;
  const Row rows[] = {
      {def, def, def, false, false, false, false, false, def, false},     // plain
      {def, def, red, true, false, false, true, false, red, true},        // error row: red, bold
      {def, def, blue, false, false, false, true, false, blue, false},    // warning: blue
      {green, def, def, false, false, false, true, false, green, false},  // row colour
      {green, blue, def, false, false, false, true, false, blue, false},  // cell beats row
      {green, blue, red, false, true, false, true, false, red, true},     // event beats cell
      {def, def, red, true, false, true, true, false, clNone, true},      // focused selection wins
      {def, def, red, true, false, true, false, false, red, true},        // unfocused: red again
      {def, def, red, true, false, true, true, true, red, true},          // light highlight: red
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    const TZKCellStyle s = ZKTree_CellTextStyle(r.row, r.cell, r.event, r.eventBold, r.rowBold,
                                                r.selected, r.focused, r.alpha);
    EXPECT_EQ(s.Color, r.color) << "row " << i;
    EXPECT_EQ(s.Bold, r.bold) << "row " << i;
  }
}

TEST_F(ZKTreeTest, ColourAndProgressArithmetic) {
  EXPECT_EQ(LightenColor(0x000000, 50), 0x808080u);
  EXPECT_EQ(LightenColor(0xFFFFFF, -50), 0x7F7F7Fu);
  EXPECT_EQ(LightenColor(clBtnFace, 70), 0xFBFBFBu);
  EXPECT_EQ(LightenColor(clBtnFace, -7), 0xDFDFDFu);
  // Out-of-range percentages saturate instead of wrapping a channel.
  EXPECT_EQ(LightenColor(0x000000, 127), 0xFFFFFFu);
  EXPECT_EQ(LightenColor(0xFFFFFF, -128), 0x000000u);
  EXPECT_EQ(LightenColor(0x123456, 0), 0x123456u);

  EXPECT_EQ(ZKTree_ProgressBarWidth(100, 0), 0);
  EXPECT_EQ(ZKTree_ProgressBarWidth(100, 150), 100);
  EXPECT_EQ(ZKTree_ProgressBarWidth(57, 50), 28);
  EXPECT_EQ(ZKTree_ProgressBarWidth(57, -5), 0);
}

TEST_F(ZKTreeTest, WithoutColumnsEveryRowStillComesWithAMessage) {
  QWidget form;
  TZKTree tree(&form);
  tree.Loaded();
  QString text;
  ModalAnswerer answer([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) text = box->text();
    w->close();
  });
  TZKTreeItem* e = tree.AddItem();
  EXPECT_EQ(text, "ZKTree: No columns defined");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Cells.Count(), 0);
  EXPECT_EQ(e->GetText(0), "");
  EXPECT_EQ(tree.GetCount(), 1);
}

TEST_F(ZKTreeTest, PaintsImageCellsErrorRowsSelectionAndHeader) {
  Fixture f;
  ImageList images(12, 12);
  QPixmap green(12, 12);
  green.fill(QColor(0, 200, 0));
  images.Add(QIcon(green));
  f.tree.SetImages(&images);
  f.tree.OnFormatCell = [&](QObject*, TZKTreeItem* e, bool, int, TColor& color, bool& bold) {
    if (e->GetText(f.colStatus) == "404") {
      color = clRed;
      bold = true;
    }
  };
  TZKTreeItem* ok = f.Add("good", "200");
  ok->SetImage(f.colImage, 0);
  f.Add("broken", "404");
  TZKTreeItem* chosen = f.Add("chosen", "404");
  chosen->BottomLine = true;
  f.form.resize(600, 300);
  f.form.show();
  QApplication::setActiveWindow(&f.form);
  f.tree.SelectItem(chosen);
  f.tree.SetFocus();
  QApplication::processEvents();
  ASSERT_TRUE(f.tree.Focused());

  const QImage img =
      f.tree.VT()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  f.tree.Widget()->grab().save(QString::fromStdString(testing::TempDir() + "zktree.png"));
  const QRect cell = f.tree.VT()->visualRect(f.tree.VT()->model()->index(0, f.colImage));
  EXPECT_EQ(img.pixel(cell.left() + 3, cell.top() + 2), qRgb(0, 200, 0));
  EXPECT_EQ(img.pixel(cell.left() + 3 + 11, cell.top() + 2 + 11), qRgb(0, 200, 0));

  // The error row's text is red; the focused selection shows the highlight.
  const QRect errorRow = f.tree.VT()->visualRect(f.tree.VT()->model()->index(1, f.colName));
  bool red = false;
  for (int x = errorRow.left(); x < errorRow.right() && !red; ++x)
    for (int y = errorRow.top(); y < errorRow.bottom() && !red; ++y)
      red = QColor(img.pixel(x, y)).red() > 180 && QColor(img.pixel(x, y)).green() < 80;
  EXPECT_TRUE(red);
  const QRect selected = f.tree.VT()->visualRect(f.tree.VT()->model()->index(2, f.colUrl));
  EXPECT_EQ(img.pixel(selected.center()), ColorToQColor(clHighlight).rgb());
  // The selection's text keeps the highlight text colour even on an error row.
  const QRect chosenName = f.tree.VT()->visualRect(f.tree.VT()->model()->index(2, f.colName));
  bool redOnSelection = false;
  for (int x = chosenName.left(); x < chosenName.right(); ++x)
    for (int y = chosenName.top(); y < chosenName.bottom(); ++y)
      redOnSelection |= QColor(img.pixel(x, y)).red() > 180 && QColor(img.pixel(x, y)).green() < 80;
  EXPECT_FALSE(redOnSelection);
  // Its bottom line, two pixels high.
  EXPECT_EQ(img.pixel(selected.center().x(), selected.bottom()), ColorToQColor(0xDE8A6B).rgb());

  const QImage head = f.tree.VT()->header()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  head.save(QString::fromStdString(testing::TempDir() + "zktree_header.png"));
  EXPECT_EQ(head.pixel(10, 0), qRgb(0xFB, 0xFB, 0xFB));
  EXPECT_EQ(head.pixel(10, head.height() - 1), qRgb(0xDF, 0xDF, 0xDF));
}

// With sorting on, the caption of the header section under the mouse is drawn
// in the header's hot colour; without sorting no section is hot.
TEST_F(ZKTreeTest, HeaderCaptionUnderTheMouseTakesTheHotColour) {
  for (const bool sortable : {true, false}) {
    SCOPED_TRACE(sortable);
    Fixture f;
    f.tree.SetAllowSort(sortable);
    f.form.resize(600, 300);
    f.form.show();
    QApplication::processEvents();
    auto* header = static_cast<ZKHeaderView*>(f.tree.VT()->header());
    QWidget* viewport = header->viewport();
    auto hotPixels = [&](int column) {
      const QImage img = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const int left = header->sectionViewportPosition(column);
      int n = 0;
      for (int x = left; x < left + header->sectionSize(column); ++x)
        for (int y = 0; y < img.height(); ++y)
          n += img.pixel(x, y) == ColorToQColor(clBtnShadow).rgb();
      return n;
    };
    const int coldName = hotPixels(f.colName), coldUrl = hotPixels(f.colUrl);
    const int x = header->sectionViewportPosition(f.colName) + 10;
    SendMouse(viewport, QEvent::MouseMove, QPoint(x, header->height() / 2));
    EXPECT_EQ(header->HotSection(), sortable ? f.colName : -1);
    // The caption's strokes take the colour.
    EXPECT_EQ(hotPixels(f.colName) > coldName + 10, sortable);
    EXPECT_EQ(hotPixels(f.colUrl), coldUrl);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(header->HotSection(), -1);
    EXPECT_EQ(hotPixels(f.colName), coldName);
  }
}

TEST_F(ZKTreeTest, HotTrackingUnderlinesTheRowUnderTheMouse) {
  for (const bool hottrack : {true, false}) {
    SCOPED_TRACE(hottrack);
    QWidget form;
    TZKTree tree(&form);
    tree.AddColumn({"colName", "Name", 200, Qt::AlignLeft});
    tree.SetHottrack(hottrack);
    tree.Loaded();
    tree.Widget()->setGeometry(0, 0, 300, 200);
    for (const char* name : {"first", "second", "third"}) tree.AddItem()->SetText(0, name);
    form.resize(300, 200);
    form.show();
    QApplication::processEvents();
    QWidget* viewport = tree.VT()->viewport();
    auto grab = [&] { return viewport->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const QImage before = grab();
    const QRect second = tree.VT()->visualRect(tree.VT()->model()->index(1, 0));
    SendMouse(viewport, QEvent::MouseMove, second.center());
    EXPECT_EQ(tree.VT()->HotRow(), hottrack ? 1 : -1);
    const QImage hot = grab();
    // Only the hot row changes: its text gains an underline.
    auto rowOf = [](const QImage& img, const QRect& r) {
      return img.copy(0, r.top(), img.width(), r.height());
    };
    const QRect first = tree.VT()->visualRect(tree.VT()->model()->index(0, 0));
    EXPECT_EQ(rowOf(hot, first), rowOf(before, first));
    EXPECT_EQ(rowOf(hot, second) != rowOf(before, second), hottrack);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(tree.VT()->HotRow(), -1);
    EXPECT_EQ(grab(), before);
  }
}

TEST_F(ZKTreeTest, ChildRowsStandUnderTheirParentAndWalkInTreeOrder) {
  Fixture f;
  TZKTreeItem* fruit = f.Add("fruit");
  TZKTreeItem* veg = f.Add("veg");
  auto child = [&](TZKTreeItem* parent, const std::string& name) {
    TZKTreeItem* e = f.tree.AddChildItem(parent);
    e->SetText(f.colName, name);
    return e;
  };
  TZKTreeItem* pear = child(fruit, "pear");
  TZKTreeItem* apple = child(fruit, "apple");
  TZKTreeItem* red = child(apple, "red apple");
  // A row of another list cannot be a parent here: the row goes to the top.
  Fixture other;
  TZKTreeItem* stray = child(other.Add("x"), "stray");

  EXPECT_EQ(pear->Parent(), fruit);
  EXPECT_EQ(red->Parent(), apple);
  EXPECT_EQ(stray->Parent(), nullptr);
  EXPECT_EQ(fruit->ChildCount(), 2);
  QAbstractItemModel* model = f.tree.VT()->model();
  EXPECT_EQ(model->rowCount(), 3);  // fruit, veg, stray
  const QModelIndex fruitNode = f.tree.NodeOf(fruit);
  EXPECT_EQ(model->rowCount(fruitNode), 2);
  EXPECT_EQ(model->index(1, f.colName, fruitNode).data().toString(), "apple");
  EXPECT_EQ(f.tree.ItemOfNode(model->index(0, 0, f.tree.NodeOf(apple))), red);
  EXPECT_EQ(f.tree.NodeOf(red).parent(), f.tree.NodeOf(apple));
  // Creation order holds every row; the walk takes each row before its children.
  EXPECT_EQ(f.Created(), "fruit,veg,pear,apple,red apple,stray");
  EXPECT_EQ(f.Shown(), "fruit,pear,apple,red apple,veg,stray");

  // Sorting sorts every level among itself.
  f.tree.SortBy(f.colName, Qt::AscendingOrder);
  EXPECT_EQ(f.Shown(), "fruit,apple,red apple,pear,stray,veg");
  f.tree.SortBy(f.colName, Qt::DescendingOrder);
  EXPECT_EQ(f.Shown(), "veg,stray,fruit,pear,apple,red apple");
  EXPECT_EQ(f.Created(), "fruit,veg,pear,apple,red apple,stray");

  // Selecting a child row.
  std::vector<TZKTreeItem*> fired;
  f.tree.OnSelectRow = [&](QObject*, TZKTreeItem* e) { fired.push_back(e); };
  f.tree.SelectItem(red);
  f.tree.SelectItem(veg);
  EXPECT_TRUE(f.tree.IsSelected(red));
  EXPECT_FALSE(f.tree.IsSelected(apple));
  EXPECT_EQ(fired, (std::vector<TZKTreeItem*>{red, veg}));
  EXPECT_EQ(f.tree.GetFirstSelected(), veg);
  EXPECT_EQ(f.tree.GetNextSelected(veg), red);
  EXPECT_EQ(f.tree.GetNextSelected(red), nullptr);
  EXPECT_EQ(f.tree.GetSelectedItems(), (std::vector<TZKTreeItem*>{veg, red}));

  f.tree.Clear();
  EXPECT_EQ(f.tree.GetCount(), 0);
  EXPECT_EQ(f.tree.GetFirst(), nullptr);
}

TEST_F(ZKTreeTest, TreeViewStyleDrawsTreeLinesAndButtons) {
  QWidget form;
  TZKTree tree(&form);
  tree.AddColumn({"colName", "Name", 200, Qt::AlignLeft});
  tree.SetTreeViewStyle(true);
  tree.Loaded();
  tree.Widget()->setGeometry(0, 0, 300, 200);
  auto add = [&](TZKTreeItem* parent, const char* name) {
    TZKTreeItem* e = tree.AddChildItem(parent);
    e->SetText(0, name);
    return e;
  };
  TZKTreeItem* parent = add(nullptr, "parent");
  TZKTreeItem* child = add(parent, "child");
  add(nullptr, "other");
  form.resize(300, 200);
  form.show();
  QApplication::processEvents();

  ZKTreeView* view = tree.VT();
  EXPECT_TRUE(view->rootIsDecorated());
  const QModelIndex parentNode = tree.NodeOf(parent);
  EXPECT_FALSE(view->isExpanded(parentNode));
  const int step = view->indentation();
  const int mid = view->visualRect(parentNode).center().y();
  const int x = step / 2;  // the button's centre on the top level
  auto grab = [&] {
    return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  const QRgb shadow = ColorToQColor(clBtnShadow).rgb();
  const QRgb ink = ColorToQColor(clWindowText).rgb();

  // Collapsed: a framed plus in front of the parent.
  QImage img = grab();
  EXPECT_EQ(img.pixel(x - 4, mid), shadow);
  EXPECT_EQ(img.pixel(x, mid), ink);
  EXPECT_EQ(img.pixel(x, mid - 2), ink);
  // No grid line under the row in the tree style.
  EXPECT_NE(img.pixel(step + 50, view->visualRect(parentNode).bottom()),
            ColorToQColor(clBtnFace).rgb());

  // Selecting the child opens its parent: a minus, and the child's line.
  tree.SelectItem(child);
  EXPECT_TRUE(view->isExpanded(parentNode));
  QApplication::processEvents();
  img = grab();
  EXPECT_EQ(img.pixel(x, mid), ink);
  EXPECT_NE(img.pixel(x, mid - 2), ink);
  const QRect childRow = view->visualRect(tree.NodeOf(child));
  EXPECT_GE(childRow.left(), 2 * step);  // indented by its depth
  int dots = 0;
  for (int px = step; px < 2 * step; ++px) dots += img.pixel(px, childRow.center().y()) == shadow;
  EXPECT_GE(dots, step / 4 - 1);  // every other pixel over half a level
  // The parent's level carries the line down to the next top-level row.
  EXPECT_TRUE(img.pixel(x, childRow.center().y()) == shadow ||
              img.pixel(x, childRow.center().y() + 1) == shadow);

  // Back to the list style: no lines, no buttons, children closed.
  tree.SetTreeViewStyle(false);
  QApplication::processEvents();
  EXPECT_FALSE(view->rootIsDecorated());
  EXPECT_FALSE(view->isExpanded(parentNode));
  img = grab();
  for (int px = 0; px < step; ++px) EXPECT_NE(img.pixel(px, mid), shadow) << px;
}

// When the list scrolls under a mouse that stands still, the hot row is the
// one under the mouse now.
TEST_F(ZKTreeTest, HotRowFollowsTheScrolledList) {
  enum class Scroll { EndKey, Wheel };
  for (const Scroll how : {Scroll::EndKey, Scroll::Wheel}) {
    SCOPED_TRACE(int(how));
    QWidget form;
    TZKTree tree(&form);
    tree.AddColumn({"colName", "Name", 200, Qt::AlignLeft});
    tree.Loaded();
    tree.Widget()->setGeometry(0, 0, 300, 200);
    for (int i = 0; i < 100; ++i) tree.AddItem()->SetText(0, "row " + std::to_string(i));
    form.resize(300, 200);
    form.show();
    QApplication::processEvents();
    ZKTreeView* view = tree.VT();
    QWidget* viewport = view->viewport();
    const QPoint mouse = view->visualRect(view->model()->index(1, 0)).center();
    SendMouse(viewport, QEvent::MouseMove, mouse);
    ASSERT_EQ(view->HotRow(), 1);
    if (how == Scroll::EndKey) {
      view->setCurrentIndex(view->model()->index(0, 0));
      QTest::keyClick(view, Qt::Key_End);
    } else {
      QWheelEvent wheel(QPointF(mouse), QPointF(viewport->mapToGlobal(mouse)), QPoint(),
                        QPoint(0, -120 * 5), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                        false);
      QApplication::sendEvent(viewport, &wheel);
    }
    QApplication::processEvents();
    const int under = view->indexAt(mouse).row();
    EXPECT_GT(under, 1);
    EXPECT_EQ(view->HotRow(), under);
  }
}

}  // namespace

namespace {

// A row selected alone by the list or its owner: Shift grows the selection
// from it, not from the row clicked before.
TEST_F(ZKTreeTest, ShiftGrowsTheSelectionFromTheRowSelectedAlone) {
  enum class Alone { ClearAndSelectItem, SelectFirst, TypedSearch };
  enum class Grow { ShiftDownTwice, ShiftPageDown, ShiftClick, ShiftEnd };
  struct Case {
    Alone alone;
    int row;  // the row selected alone
  } alones[] = {{Alone::ClearAndSelectItem, 33}, {Alone::SelectFirst, 0}, {Alone::TypedSearch, 3}};
  for (const Case& c : alones) {
    for (const Grow grow :
         {Grow::ShiftDownTwice, Grow::ShiftPageDown, Grow::ShiftClick, Grow::ShiftEnd}) {
      SCOPED_TRACE(testing::Message() << "alone " << int(c.alone) << ", grow " << int(grow));
      Fixture f;
      f.tree.SetIncrementalSearch(f.colName);
      std::vector<TZKTreeItem*> rows;
      for (int i = 0; i < 40; ++i) rows.push_back(f.Add("item " + std::to_string(i)));
      f.form.resize(600, 300);
      f.form.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
      ZKTreeView* view = f.tree.VT();
      auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
        const QModelIndex node = view->model()->index(row, f.colName);
        view->scrollTo(node);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                          view->visualRect(node).center());
      };
      click(11, {});
      ASSERT_EQ(f.tree.GetSelectedItems(), std::vector<TZKTreeItem*>{rows[11]});

      switch (c.alone) {
        case Alone::ClearAndSelectItem:
          f.tree.ClearSelection();
          f.tree.SelectItem(rows[33]);
          break;
        case Alone::SelectFirst:
          f.tree.SelectFirst();
          break;
        case Alone::TypedSearch:
          f.tree.SetFocus();
          QTest::keyClicks(view, "item 3");
          break;
      }
      ASSERT_EQ(f.tree.GetSelectedItems(), std::vector<TZKTreeItem*>{rows[c.row]});

      switch (grow) {
        case Grow::ShiftDownTwice:
          QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
          QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
          break;
        case Grow::ShiftPageDown:
          QTest::keyClick(view, Qt::Key_PageDown, Qt::ShiftModifier);
          break;
        case Grow::ShiftClick:
          click(c.row + 3, Qt::ShiftModifier);
          break;
        case Grow::ShiftEnd:
          QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
          break;
      }
      const int current = view->currentIndex().row();
      ASSERT_GT(current, c.row);
      if (grow == Grow::ShiftDownTwice) {
        EXPECT_EQ(current, c.row + 2);
      }
      if (grow == Grow::ShiftClick) {
        EXPECT_EQ(current, c.row + 3);
      }
      std::string selected;
      for (TZKTreeItem* e : f.tree.GetSelectedItems()) selected += e->GetText(f.colName) + ",";
      std::string want;
      for (int i = c.row; i <= current; ++i) want += "item " + std::to_string(i) + ",";
      EXPECT_EQ(selected, want);
    }
  }
}

}  // namespace
