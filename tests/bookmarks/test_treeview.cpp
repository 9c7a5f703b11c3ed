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
  void TearDown() override {
    SetBookmarkView(nullptr);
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
  EXPECT_EQ(first->GetText(view->colName), "Say \"hi\"");
  EXPECT_EQ(first->GetText(view->colUrl), "http://a/");
  EXPECT_EQ(first->GetText(view->colImage), "0");
  const TZKTreeItem* second = tree.GetItem(1);
  EXPECT_EQ(second->GetText(view->colAbsolutePath), "Bar\\Sub");
  EXPECT_EQ(second->GetText(view->colFolder), "Sub");
  EXPECT_FALSE(tree.Updating());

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

}  // namespace
