/*
 * Tests how TBookmarkTreeView fills a TZKTree with loaded bookmarks. Each row's Data points at its
 * bookmark, and the name, address, folder and path cells mostly borrow the bookmark's own strings
 * instead of copying them. SetUp adds the columns, marks the tree as loaded and registers the view
 * with SetBookmarkView, so that Load fills it. TearDown unregisters the view and clears the rows
 * before the bookmarks are freed, so no row is left pointing at a freed bookmark.
 */
#include <gtest/gtest.h>

#include "bookmarks/gui/bookmarktreeview.h"
#include "bookmarktest.h"
#include "components/zktree.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

class TreeViewTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    BookmarkTree_AddColumns(tree);
    tree.Loaded();
    view = std::make_unique<TBookmarkTreeView>(tree);
    SetBookmarkView(view.get());
  }
  // The order matters: the rows go first, then the bookmarks they point at, and only then the
  // view.
  void TearDown() override {
    SetBookmarkView(nullptr);
    tree.Clear();
    FreeBookmarks();
    view.reset();
    ReaderTest::TearDown();
  }
  TZKTree tree;
  std::unique_ptr<TBookmarkTreeView> view;
};

TEST_F(TreeViewTest, RowsOfTheListControl) {
  AppState.BookmarkFileVivaldi = WriteFile("Bookmarks", R"({"roots":{"bookmark_bar":{"children":[
      {"name":"Say \"hi\"","type":"url","url":"http://a/"},
      {"children":[{"name":"in","type":"url","url":"http://b/"}],"name":"Sub","type":"folder"}],
      "name":"Bar","type":"folder"}}})");
  Load(kSourceVivaldi);
  ASSERT_EQ(tree.GetCount(), 2);
  const TZKTreeItem* first = tree.GetItem(0);
  EXPECT_EQ(first->Data, (*Bookmarks)[0].get());
  // The row shows the name with its JSON escapes decoded, while the bookmark keeps the escapes as
  // written.
  EXPECT_EQ(first->GetText(view->colName), "Say \"hi\"");
  EXPECT_EQ(first->GetText(view->colUrl), "http://a/");
  EXPECT_EQ(first->GetText(view->colImage), "0");
  const TZKTreeItem* second = tree.GetItem(1);
  // The path cell joins the folder levels with a backslash, and the folder cell shows only the
  // last level.
  EXPECT_EQ(second->GetText(view->colAbsolutePath), "Bar\\Sub");
  EXPECT_EQ(second->GetText(view->colFolder), "Sub");
  EXPECT_FALSE(tree.Updating());

  // With nothing selected no bookmark is marked; selecting row 1 marks only the bookmark behind
  // it.
  EXPECT_EQ(MarkNodesToCheck(false), 0);
  tree.SelectItem(tree.GetItem(1));
  EXPECT_EQ(MarkNodesToCheck(false), 1);
  EXPECT_TRUE((*Bookmarks)[1]->ToCheck);
  EXPECT_FALSE((*Bookmarks)[0]->ToCheck);

  // Loading again clears the rows before the bookmarks they point at go.
  Load(kSourceHtml, WriteFile("p.html", "<a href=\"http://c/\">c</a>"));
  ASSERT_EQ(tree.GetCount(), 1);
  EXPECT_EQ(tree.GetItem(0)->Data, (*Bookmarks)[0].get());
}

// The rows point at the bookmarks' names and addresses and keep one path for
// each folder; a text the row shows otherwise than the bookmark holds it is
// the row's own. A check's status texts change nothing of that.
TEST_F(TreeViewTest, RowsShowTheBookmarksTextsWithoutCopies) {
  AppState.BookmarkFileVivaldi = WriteFile("Bookmarks", R"({"roots":{"bookmark_bar":{"children":[
      {"name":"Say \"hi\"","type":"url","url":"http://a/"},
      {"children":[{"name":"first in sub","type":"url","url":"http://b/long/enough/to/leave/sso"},
                   {"name":"second in sub","type":"url","url":"http://c/"}],
       "name":"Sub","type":"folder"}],
      "name":"Bar","type":"folder"}}})");
  Load(kSourceVivaldi);
  ASSERT_EQ(tree.GetCount(), 3);
  const auto cell = [&](int row, int column) { return tree.GetItem(row)->Cells.Text(column); };
  const auto borrowed = [&](int row, int column) {
    return tree.GetItem(row)->Cells.Borrowed(column);
  };

  const TBookmark& quoted = *(*Bookmarks)[0];
  EXPECT_EQ(quoted.Name, "Say \\\"hi\\\"");
  // The displayed name differs from the stored one, so this cell is an owned copy rather than a
  // borrowed one.
  EXPECT_FALSE(borrowed(0, view->colName));
  EXPECT_EQ(cell(0, view->colName), "Say \"hi\"");
  // Equal data pointers show that the cell reads the bookmark's own buffer.
  EXPECT_EQ(cell(0, view->colUrl).data(), quoted.Url.data());
  EXPECT_EQ(cell(0, view->colAbsolutePath).data(), quoted.Folder.data());

  for (int row : {1, 2}) {
    const TBookmark& b = *(*Bookmarks)[static_cast<size_t>(row)];
    EXPECT_EQ(cell(row, view->colName).data(), b.Name.data()) << row;
    EXPECT_EQ(cell(row, view->colUrl).data(), b.Url.data()) << row;
    EXPECT_EQ(cell(row, view->colAbsolutePath), "Bar\\Sub") << row;
    EXPECT_EQ(cell(row, view->colFolder), "Sub") << row;
  }
  // Both rows in Sub share one path buffer. The folder cell points 4 characters into it, just past
  // "Bar\".
  EXPECT_EQ(cell(1, view->colAbsolutePath).data(), cell(2, view->colAbsolutePath).data());
  EXPECT_EQ(cell(1, view->colFolder).data(), cell(1, view->colAbsolutePath).data() + 4);

  view->SetRowText(1, TBookmarkCell::Status, "404");
  view->SetRowText(1, TBookmarkCell::StatusText, "file not found");
  EXPECT_EQ(cell(1, view->colStatusText), "file not found");
  // Setting status texts on a row leaves its other cells pointing at the bookmark's strings.
  EXPECT_EQ(cell(1, view->colName).data(), (*Bookmarks)[1]->Name.data());
  EXPECT_EQ(cell(1, view->colUrl), "http://b/long/enough/to/leave/sso");
  EXPECT_EQ(cell(1, view->colFolder), "Sub");
}

}  // namespace
