/*
 * Tests the global bookmark list. Records are added with NewBookmark after CreateBookmarkList,
 * ordered by SortBookmarks with a comparer, and released by FreeBookmarks. FreeBookmarks leaves
 * Bookmarks null and empties any view set with SetBookmarkView. A comparer's result is positive
 * when the first record sorts after the second. Tests that touch the global list end with
 * FreeBookmarks, so the next test starts without one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bookmarks/bookmarklist.h"
#include "bookmarks/bookmarkview.h"

namespace {

// Name and address default to empty, so the sorting tests set only error and status.
TBookmark Make(const std::string& error, const std::string& status, const std::string& name = "",
               const std::string& url = "") {
  TBookmark b;
  b.Error = error;
  b.Status = status;
  b.Name = name;
  b.Url = url;
  return b;
}

TEST(BookmarkList, ErrorsFirstOrder) {
  CreateBookmarkList();
  const std::vector<std::pair<std::string, std::string>> input = {
      {"", "OK"},      {"", "excluded"}, {"404", "not found"},       {"", ""},
      {"", "timeout"}, {"500", "error"}, {"10061", "no connection"}, {"", "redirected, OK"},
  };
  // NewBookmark returns a record already held by the list, and it is filled in place.
  for (const auto& [e, s] : input) *NewBookmark() = Make(e, s);
  SortBookmarks(CompareErrorsFirst);
  std::vector<std::string> order;
  for (const auto& b : *Bookmarks) order.push_back(b->Error.str() + "/" + b->Status.str());
  // Class 1 holds "", "excluded" and "redirected, OK"; within it statuses run Z to A.
  const std::vector<std::string> expected = {"10061/no connection",
                                             "500/error",
                                             "404/not found",
                                             "/timeout",
                                             "/redirected, OK",
                                             "/excluded",
                                             "/",
                                             "/OK"};
  // Codes run high to low (10061, 500, 404), then the warning "timeout", then class 1, and "OK"
  // comes last.
  EXPECT_EQ(order, expected);
  FreeBookmarks();
  EXPECT_FALSE(Bookmarks);
}

TEST(BookmarkList, ErrorsFirstWithinAClassByNameThenAddressDescending) {
  TBookmark a = Make("", "", "alpha", "http://z/");
  TBookmark b = Make("", "", "Beta", "http://a/");
  TBookmark c = Make("", "", "beta", "http://b/");
  // "alpha" and "Beta" share a class, and names run Z to A after case folding, so "alpha" sorts
  // after "Beta" and the result is positive.
  EXPECT_GT(CompareErrorsFirst(&a, &b), 0);
  EXPECT_GT(CompareErrorsFirst(&b, &c), 0) << "ASCII case folded, then the address";
  EXPECT_EQ(CompareErrorsFirst(&a, &a), 0);
  // The last ten characters of "12345678901" are "2345678901", which is below "2345678902"; with
  // codes running high to low the longer code sorts after, hence the positive result.
  TBookmark longCode = Make("12345678901", "x");  // only the last ten characters count
  TBookmark shorter = Make("2345678902", "x");
  EXPECT_GT(CompareErrorsFirst(&longCode, &shorter), 0);
}

TEST(BookmarkList, CompareByUrl) {
  const struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"http://www.example.com/", "http://example.com/", 0},
      {"HTTPS://WWW.Example.com/", "https://example.COM/", 0},
      {"http://example.com/WwW.x", "http://example.com/www.x", 0},
      {"www.example.com", "example.com", 0},
      {"WWW.example.com", "example.com", 0},
      {"http://www.a.com/", "http://b.com/", -1},
      {"http://b.com/", "http://www.a.com/", 1},
      {"http://a.com", "http://a.com/", -1},
      {"http://a.com/é", "http://a.com/z", 1},
  };
  for (const auto& c : cases) {
    TBookmark a = Make("", "", "", c.a);
    TBookmark b = Make("", "", "", c.b);
    const int32_t r = CompareByUrl(&a, &b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(BookmarkList, CompareByFolder) {
  TBookmark a, b;
  a.Folder = "bar\tsub";
  b.Folder = "BAR";
  // Folder levels are separated by tabs; "BAR" is a prefix of "bar\tsub" once case is folded, so
  // it sorts first, and "Bar\tSUB" is equal.
  EXPECT_GT(CompareByFolder(&a, &b), 0);
  b.Folder = "Bar\tSUB";
  EXPECT_EQ(CompareByFolder(&a, &b), 0);
}

TEST(BookmarkList, IsWarning) {
  const struct {
    const char* status;
    bool warning;
  } cases[] = {
      {"", false},       {"OK", false}, {"excluded", false},      {"redirected, OK", false},
      {"timeout", true}, {"ok", true},  {"redirected, ok", true}, {"Excluded", true},
      {", OK", false}};
  // Status matching is case-sensitive, and ", OK" shows that a status ending in ", OK" is no
  // warning, not only "redirected, OK".
  for (const auto& c : cases) {
    TBookmark b = Make("", c.status);
    EXPECT_EQ(IsWarning(&b), c.warning) << c.status;
  }
}

TEST(BookmarkList, MarkNodesToCheckAndIsUrlListed) {
  CreateBookmarkList();
  TBookmarkRowList rows;
  SetBookmarkView(&rows);
  for (const char* url : {"http://a/", "http://B/", "http://c/"}) {
    TBookmark* b = NewBookmark();
    b->Url = url;
    b->ToCheck = true;
    rows.AddRow(b, {});
  }
  // No row is selected, so nothing is counted and every ToCheck set above is cleared.
  EXPECT_EQ(MarkNodesToCheck(false), 0);
  for (const auto& b : *Bookmarks) EXPECT_FALSE(b->ToCheck);
  rows.Rows[1].Selected = true;
  EXPECT_EQ(MarkNodesToCheck(false), 1);
  EXPECT_TRUE((*Bookmarks)[1]->ToCheck);
  // Passing true marks every listed bookmark, selected or not.
  EXPECT_EQ(MarkNodesToCheck(true), 3);

  EXPECT_TRUE(IsUrlListed("HTTP://b/"));
  EXPECT_FALSE(IsUrlListed("http://b"));
  // No row is left pointing at a freed bookmark.
  FreeBookmarks();
  EXPECT_TRUE(rows.Rows.empty());
  SetBookmarkView(nullptr);
  EXPECT_FALSE(IsUrlListed("http://a/"));
  FreeBookmarks();  // an empty list again: nothing to do
}

}  // namespace

// A result text reads as the string it was given, an empty one as "", and a
// copy is a text of its own.
TEST(BookmarkList, CheckTextsHoldWhatTheyAreGiven) {
  TBookmark a;
  EXPECT_TRUE(a.Status.empty());
  EXPECT_EQ(a.Status.str(), "");
  a.Status = "file not found";
  a.Error = "404";
  TBookmark b = a;
  a.Status = "OK";
  EXPECT_EQ(b.Status, "file not found");
  EXPECT_EQ(a.Status, "OK");
  EXPECT_EQ(b.Error.size(), 3u);
  b = b;  // NOLINT: assignment to itself keeps the text
  EXPECT_EQ(b.Error, "404");
  b.Error = "";
  EXPECT_TRUE(b.Error.empty());
  b.Status.clear();
  EXPECT_EQ(static_cast<const std::string&>(b.Status), "");
}
