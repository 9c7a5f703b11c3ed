/*
 * Checks when two addresses count as the same and how the main window's duplicates view is built
 * from that match. IsSameUrl is tried in both argument orders on a table of pairs. The window
 * cases load a Chrome store, turn the view on with the mnuDoubleBookmarks action and read each row
 * as name and image value. In the view the first row of a group carries 3 and the rows after it 4;
 * leaving it brings every bookmark back with 0. Other cases check which commands the view turns
 * off and that leaving it keeps results.
 */
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include "app/duplicatesview.h"
#include "apptest.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarklist.h"
#include "components/zktree.h"
#include "foundation/myfiles.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

using testsupport::FixtureNode;

QAction* Action(TfrmMain& w, const char* name) { return w.findChild<QAction*>(name); }

// "name:image" of every row in the order the rows were added.
std::string Rows(TfrmMain& w) {
  std::string out;
  for (int i = 0; i < w.vtBookmarks->GetCount(); ++i) {
    TZKTreeItem* e = w.vtBookmarks->GetItem(i);
    // Data holds the row's bookmark; a row without one shows as "?" so the gap is visible in the
    // compared string.
    const auto* b = static_cast<const TBookmark*>(e->Data);
    if (!out.empty()) out += ' ';
    out += (b ? b->Name : std::string("?")) + ":" + std::to_string(e->GetIntValue(w.colImage));
  }
  return out;
}

}  // namespace

TEST(IsSameUrl, WhatCountsAsTheSameAddress) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"http://www.example.test/a", "http://example.test/a/", true},
      {"http://WWW.Example.TEST/A", "http://example.test/a", true},
      {"HTTP://EXAMPLE.TEST/Page", "http://example.test/page/", true},
      {"http://example.test/a", "https://example.test/a", false},
      {"http://example.test/a", "ftp://example.test/a", false},
      // A fragment goes, unless the address has a query or the fragment is a route.
      {"http://example.test/page#top", "http://example.test/page", true},
      {"http://example.test/p?q=1#top", "http://example.test/p?q=1", false},
      {"http://example.test/#!/inbox", "http://example.test/", false},
      // Only a "www." right after the "//" goes; without a "//" every one does.
      {"http://example.test/www.x", "http://example.test/x", false},
      {"www.example.test", "example.test/", true},
      {"http://example.test/a", "http://example.test/b", false},
      {"", "/", true},
  };
  // "" and "/" count as the same, so a lone trailing slash is dropped even from an empty address.
  for (const auto& c : cases) {
    // Each pair is checked both ways, so the match must not depend on which address comes first.
    EXPECT_EQ(IsSameUrl(c.a, c.b), c.same) << c.a << " | " << c.b;
    EXPECT_EQ(IsSameUrl(c.b, c.a), c.same) << c.b << " | " << c.a;
  }
}

TEST_F(MainWindowTest, DuplicatesViewShowsOnlyTheGroups) {
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> links;
    const char* want;  // rows of the view, "name:image"
  } cases[] = {
      {"empty", {}, ""},
      {"one", {{"A", "http://example.test/a"}}, ""},
      {"three equal",
       {{"A", "http://example.test/x"},
        {"B", "http://www.example.test/x/"},
        {"C", "http://example.test/x#top"},
        {"D", "http://example.test/y"}},
       "A:3 C:4 B:4"},
      {"www and trailing slash",
       {{"A", "http://www.example.test"}, {"B", "http://example.test/"}},
       "A:3 B:4"},
      {"http and https", {{"A", "http://example.test/a"}, {"B", "https://example.test/a"}}, ""},
      {"fragment with a query stays",
       {{"A", "http://example.test/p?q=1#top"}, {"B", "http://example.test/p?q=1"}},
       ""},
      {"two groups and singles",
       {{"A", "http://b.test/"},
        {"B", "http://a.test/"},
        {"C", "http://c.test/"},
        {"D", "http://b.test"},
        {"E", "http://a.test"}},
       "E:3 B:4 D:3 A:4"},
      // The address order keeps case, fragment and trailing slash, so "a/" sorts
      // after "a-b" and the two equal addresses never stand together.
      {"equal addresses sorted apart",
       {{"A", "http://example.test/a"},
        {"B", "http://example.test/a-b"},
        {"C", "http://example.test/a/"}},
       ""},
  };
  TfrmMain& w = OpenChrome({{"Start", "http://example.test/start"}});
  // One window serves every case; each writes a new store and reloads it through cmbBrowserChange
  // before entering the view.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    WriteChromeStore(c.links);
    w.cmbBrowserChange();
    ASSERT_EQ(Bookmarks->size(), c.links.size());
    Action(w, "mnuDoubleBookmarks")->trigger();
    EXPECT_TRUE(w.InDuplicatesView());
    // Rows come in address order, where "x" < "x#top" < "x/" because '#' sorts before '/', so the
    // three-equal case reads A, C, B; in the last case '-' sorts before '/', which puts "a-b"
    // between "a" and "a/".
    EXPECT_EQ(Rows(w), c.want);
    // Every bookmark is back when the view is left, none of them marked.
    Action(w, "pbCloseDuplicates")->trigger();
    EXPECT_FALSE(w.InDuplicatesView());
    // Leaving the view restores every bookmark row, each with image value 0.
    ASSERT_EQ(w.vtBookmarks->GetCount(), static_cast<int>(c.links.size()));
    for (int i = 0; i < w.vtBookmarks->GetCount(); ++i)
      EXPECT_EQ(w.vtBookmarks->GetItem(i)->GetIntValue(w.colImage), 0);
  }
}

TEST_F(MainWindowTest, FindDuplicatesTogglesTheViewAndLeavesItInFolderOrder) {
  WriteChromeBar(FixtureNode::Folder(
      "Bar", {FixtureNode::Folder("Zeta", {FixtureNode::Link("Z1", "http://a.test/x"),
                                           FixtureNode::Link("Z2", "http://b.test/")}),
              FixtureNode::Folder("Alpha", {FixtureNode::Link("A1", "http://www.a.test/x/"),
                                            FixtureNode::Link("A2", "http://c.test/")}),
              FixtureNode::Link("Top", "http://b.test")}));
  WriteSettings("[General]\r\nFileType=Google Chrome\r\n");
  TfrmMain& w = Open();
  QAction* menu = Action(w, "mnuDoubleBookmarks");
  QAction* close = Action(w, "pbCloseDuplicates");
  ASSERT_TRUE(menu->isCheckable());
  ASSERT_EQ(w.vtBookmarks->GetCount(), 5);
  EXPECT_FALSE(close->isVisible());

  menu->trigger();
  EXPECT_TRUE(menu->isChecked());
  EXPECT_TRUE(close->isVisible());
  // Header sorting is off in the view, so the group order stays as built.
  EXPECT_FALSE(w.vtBookmarks->AllowSort());
  // Rows follow address order, not folders: Z1 in Zeta comes before A1 in Alpha, and "b.test"
  // before "b.test/".
  EXPECT_EQ(Rows(w), "Z1:3 A1:4 Top:3 Z2:4");
  for (const char* name : {"pbCheck", "pbSort", "mnuCheck", "mnuCheckSingle", "mnuSort"})
    EXPECT_FALSE(Action(w, name)->isEnabled()) << name;
  EXPECT_TRUE(menu->isEnabled());
  // The status bar still counts all five bookmarks, not the four rows shown.
  EXPECT_EQ(w.StatusPanel0->text().toStdString(), "Bookmarks: 5");

  // While a run goes on the view stays as it is, whichever way it is asked.
  AppState.Checking = true;
  menu->trigger();
  w.pbCloseDuplicatesClick();
  EXPECT_TRUE(menu->isChecked());
  EXPECT_EQ(Rows(w), "Z1:3 A1:4 Top:3 Z2:4");
  AppState.Checking = false;

  // The menu item leaves the view as the button does: all rows, sorted by folder.
  menu->trigger();
  EXPECT_FALSE(menu->isChecked());
  EXPECT_FALSE(close->isVisible());
  EXPECT_TRUE(w.vtBookmarks->AllowSort());
  // Back in folder order: Bar's own link first, then Alpha's two, then Zeta's two.
  EXPECT_EQ(ColumnTexts(w, w.colFolder), "Bar Alpha Alpha Zeta Zeta");
  EXPECT_EQ(w.vtBookmarks->GetItem(0)->GetText(w.colName), "Top");
  for (const char* name : {"pbCheck", "pbSort", "mnuCheck", "mnuSort"})
    EXPECT_TRUE(Action(w, name)->isEnabled()) << name;

  // A reload of the source leaves the view first.
  menu->trigger();
  ASSERT_TRUE(menu->isChecked());
  // Reloading the source while in the view unchecks the menu and shows all five rows again.
  w.cmbBrowserChange();
  EXPECT_FALSE(menu->isChecked());
  EXPECT_FALSE(close->isVisible());
  EXPECT_EQ(w.vtBookmarks->GetCount(), 5);
  EXPECT_TRUE(Action(w, "pbCheck")->isEnabled());
}

TEST_F(MainWindowTest, InTheDuplicatesViewChecksSortAndExcludeDoNothing) {
  TfrmMain& w = OpenChrome({{"A", "http://127.0.0.1:1/a"},
                            {"B", "http://127.0.0.1:1/a/"},
                            {"C", "http://127.0.0.1:1/c"}});
  TZKTree& t = *w.vtBookmarks;
  int runs = 0;
  // runs counts every call of CheckRun, so a key or command that starts a check shows as a higher
  // count.
  w.CheckRun = [&runs] {
    ++runs;
    return false;
  };
  int boxes = 0;
  // Any modal window is counted and closed, so a prompt from the exclusion command would show in
  // boxes.
  ModalAnswerer countBoxes(
      [&boxes](QWidget* box) {
        ++boxes;
        box->close();
      },
      true);
  // F9 to the window, Ctrl+K to the list with a row selected.
  auto pressKeys = [&] {
    t.ClearSelection();
    t.SelectItem(t.GetItem(0));
    QTest::keyClick(&w, Qt::Key_F9);
    QTest::keyClick(t.VT(), Qt::Key_K, Qt::ControlModifier);
  };
  pressKeys();
  ASSERT_EQ(runs, 2) << "the keys reach the check commands outside the view";
  // ToCheck is reset after the runs outside the view, so any flag seen later was set inside it.
  for (const auto& b : *Bookmarks) b->ToCheck = false;

  Action(w, "mnuDoubleBookmarks")->trigger();
  const std::string view = Rows(w);
  // A and its trailing-slash twin form the group; C has no match and is left out.
  ASSERT_EQ(view, "A:3 B:4");
  pressKeys();
  w.ActionCheckAllExecute();
  w.mnuCheckSelectedBookmarksClick();
  // Neither the keys nor the two commands called directly start a run inside the view.
  EXPECT_EQ(runs, 2);
  for (int i = 0; i < t.GetCount(); ++i)
    EXPECT_FALSE(static_cast<TBookmark*>(t.GetItem(i)->Data)->ToCheck);

  Action(w, "pbSort")->trigger();
  Action(w, "mnuSort")->trigger();
  w.pbSortClick();
  // Three ways of sorting leave the rows unchanged and the view still open.
  EXPECT_EQ(Rows(w), view);
  EXPECT_TRUE(w.InDuplicatesView());

  t.ClearSelection();
  t.SelectItem(t.GetItem(1));
  // Adding to the exclusion list asks nothing, writes no status text and creates no exclusions
  // file.
  w.mnuAddToExclusionListClick();
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(t.GetItem(1)->GetText(w.colStatusText), "");
  EXPECT_FALSE(MyFile_Exists(DataFile("exclusions.dat")));

  Action(w, "pbCloseDuplicates")->trigger();
  EXPECT_EQ(t.GetCount(), 3);
  EXPECT_EQ(boxes, 0);
}

// Leaving a source from a duplicates view without duplicates keeps the
// source's results: the view has no rows, the bookmark list has them all.
TEST_F(MainWindowTest, LeavingAnEmptyDuplicatesViewKeepsTheResults) {
  TfrmMain& w = OpenChrome({{"A", "http://127.0.0.1:1/a"}, {"B", "http://127.0.0.1:1/b"}});
  ASSERT_EQ(Bookmarks->size(), 2u);
  for (const auto& b : *Bookmarks) {
    // Each bookmark gets a result, so the stored file can show that results survive.
    b->Error = "404";
    b->Status = "file not found";
  }
  Action(w, "mnuDoubleBookmarks")->trigger();
  ASSERT_TRUE(w.InDuplicatesView());
  // The two addresses differ, so the view has no rows while the bookmark list still holds both.
  ASSERT_EQ(w.vtBookmarks->GetCount(), 0);
  const std::string stored = DataFile("data/Chrome.dat");
  ASSERT_FALSE(MyFile_Exists(stored));
  // Switching the source writes the Chrome results, one line per bookmark: address, error and
  // status split by TAB and ended by CR LF.
  w.cmbBrowser->setCurrentText("Brave");
  EXPECT_EQ(MyFile_ReadString(stored),
            "http://127.0.0.1:1/a\t404\tfile not found\r\n"
            "http://127.0.0.1:1/b\t404\tfile not found\r\n");
}
