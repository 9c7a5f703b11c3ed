#include "app/duplicatesview.h"

#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarklist.h"
#include "bookmarks/bookmarkview.h"
#include "foundation/mycase.h"
#include "foundation/mypaths.h"
#include "tracing/mytrace.h"
#include "web/myurltools.h"

namespace {

std::string SameUrlKey(const std::string& url) {
  return MyPath_IncludeSlash(MyUrl_StripFragment(MyLowerCase(BookmarkUrl_WithoutWww(url))));
}

// Ends the view's update however the filling ends.
class ViewUpdate {
 public:
  ViewUpdate() : FView(BookmarkView()) {
    FView.BeginUpdate();
    FView.Clear();
  }
  ~ViewUpdate() { FView.EndUpdate(); }
  ViewUpdate(const ViewUpdate&) = delete;
  ViewUpdate& operator=(const ViewUpdate&) = delete;

 private:
  TBookmarkView& FView;
};

int32_t AddRowOf(TBookmark* b) {
  return AddBookmarkNode(b, b->Folder, b->Url, b->Name, b->Error, b->Status);
}

}  // namespace

bool IsSameUrl(const std::string& a, const std::string& b) {
  return SameUrlKey(a) == SameUrlKey(b);
}

void ShowAllBookmarks() {
  MY_TRACE("ShowAllBookmarks");
  ViewUpdate update;
  if (!Bookmarks) return;
  for (const auto& b : *Bookmarks) AddRowOf(b.get());
}

void ShowDuplicates() {
  MY_TRACE("ShowDuplicates");
  SortBookmarks(CompareByUrl);
  ViewUpdate update;
  if (!Bookmarks) return;
  const TBookmarkList& list = *Bookmarks;
  TBookmarkView& view = BookmarkView();
  // Each run is compared with its first bookmark, so a run ends where one
  // address no longer equals the first, even if it equals its neighbour.
  size_t i = 1;
  while (i < list.size()) {
    TBookmark* first = list[i - 1].get();
    bool firstShown = false;
    while (i < list.size() && IsSameUrl(list[i]->Url, first->Url)) {
      if (!firstShown) {
        view.SetRowImage(AddRowOf(first), kImageDuplicateFirst);
        firstShown = true;
      }
      view.SetRowImage(AddRowOf(list[i].get()), kImageDuplicateMore);
      ++i;
    }
    ++i;
  }
}
