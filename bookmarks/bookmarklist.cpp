/*
 * Owns every bookmark of the loaded source in Bookmarks and keeps one copy of each folder path in
 * a set that bookmarks view, so FreeBookmarks releases both together, after emptying the rows that
 * point at them; the comparers feed SortBookmarks with upper-cased byte order.
 */
#include "bookmarks/bookmarklist.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkview.h"
#include "foundation/mycase.h"
#include "tracing/mytrace.h"

std::unique_ptr<TBookmarkList> Bookmarks;

namespace {

// Looked up by view, so a path already kept costs no copy.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
// Node-based: a text keeps its place while others are added.
using TFolderTexts = std::unordered_set<std::string, TextHash, std::equal_to<>>;
// Every TBookmark::Folder views a string held here, so emptying it while bookmarks remain leaves
// their folders dangling.
TFolderTexts gFolderTexts;
// The text SharedFolderText answered last.
std::string_view gLastFolderText;

char UpAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Byte order after upper-casing ASCII letters only; a prefix goes first.
int32_t CompareUpper(std::string_view a, std::string_view b) {
  // For example "abc" against "ABD" gives -1 at the third byte, and "ab" against "abc" gives -1 as
  // the prefix.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(UpAscii(a[i]));
    const auto y = static_cast<unsigned char>(UpAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Groups by a class digit (9 error, 8 warning, 0 status "OK", 1 any other), then error code,
// status, name and address.
std::string ErrorsFirstKey(const TBookmark* b) {
  std::string key;
  if (!b->Error.empty()) {
    key = "9";
  } else if (IsWarning(b)) {
    key = "8";
  } else if (b->Status == "OK") {
    key = "0";
  } else {
    key = "1";
  }
  const std::string padded = "0000000000" + b->Error.str();
  // Left-padding to ten characters turns "404" into "0000000404", so codes of up to ten digits
  // compare by value; a longer code keeps its last ten.
  key += padded.substr(padded.size() - 10);
  key += b->Status == Translate("OK") ? std::string("~~~~~~~~~~") : b->Status.str();
  key += '\t';
  key += b->Name;
  key += '\t';
  key += b->Url;
  return key;
}

}  // namespace

std::string BookmarkUrl_WithoutWww(const std::string& url) {
  if (url.find("//") != std::string::npos) return MyStringReplace(url, "//www.", "//", true);
  return MyStringReplace(url, "www.", "", true);
}

void CreateBookmarkList() {
  MY_TRACE("CreateBookmarkList");
  Bookmarks = std::make_unique<TBookmarkList>();
}

TBookmark* NewBookmark() {
  // The pointer answered stays valid until FreeBookmarks, even across sorts, since only the owning
  // pointers move.
  if (!Bookmarks) CreateBookmarkList();
  Bookmarks->push_back(std::make_unique<TBookmark>());
  return Bookmarks->back().get();
}

TCheckText& TCheckText::operator=(std::string text) {
  // An empty text frees its string, so an unchecked result holds only a null pointer.
  if (text.empty()) {
    FText.reset();
  } else if (FText) {
    *FText = std::move(text);
  } else {
    FText = std::make_unique<std::string>(std::move(text));
  }
  return *this;
}

const std::string& TCheckText::str() const {
  static const std::string kEmpty;
  return FText ? *FText : kEmpty;
}

void FreeBookmarks() {
  MY_TRACE("FreeBookmarks");
  if (!Bookmarks) return;
  // The rows point at the bookmarks and their folders' texts.
  BookmarkView().Clear();
  while (!Bookmarks->empty()) Bookmarks->pop_back();
  Bookmarks.reset();
  // Swapping with an empty set releases its buckets, which clear() may keep.
  TFolderTexts().swap(gFolderTexts);
  // Otherwise the next SharedFolderText could answer a view of a freed string.
  gLastFolderText = {};
}

std::string_view SharedFolderText(std::string_view text) {
  // A reader gives the bookmarks of a folder one after another.
  if (gLastFolderText.data() != nullptr && gLastFolderText == text) return gLastFolderText;
  auto it = gFolderTexts.find(text);
  if (it == gFolderTexts.end()) it = gFolderTexts.emplace(text).first;
  gLastFolderText = *it;
  return gLastFolderText;
}

int32_t CompareByUrl(const TBookmark* a, const TBookmark* b) {
  return CompareUpper(BookmarkUrl_WithoutWww(a->Url), BookmarkUrl_WithoutWww(b->Url));
}

int32_t CompareByFolder(const TBookmark* a, const TBookmark* b) {
  return CompareUpper(a->Folder, b->Folder);
}

int32_t CompareErrorsFirst(const TBookmark* a, const TBookmark* b) {
  // With a and b swapped the order is descending: errors first, then warnings, other statuses, and
  // OK last.
  return CompareUpper(ErrorsFirstKey(b), ErrorsFirstKey(a));
}

void SortBookmarks(int32_t (*compare)(const TBookmark*, const TBookmark*)) {
  MY_TRACE("SortBookmarks");
  if (!Bookmarks) return;
  // std::sort is not stable, so bookmarks that compare equal may end in any order.
  std::sort(Bookmarks->begin(), Bookmarks->end(),
            [compare](const std::unique_ptr<TBookmark>& a, const std::unique_ptr<TBookmark>& b) {
              return compare(a.get(), b.get()) < 0;
            });
}

int32_t MarkNodesToCheck(bool bAll) {
  MY_TRACE("MarkNodesToCheck");
  TBookmarkView& view = BookmarkView();
  int32_t count = 0;
  // Every row's bookmark is set or cleared; bookmarks without a row keep their earlier mark.
  for (int32_t row = view.RowCount() - 1; row >= 0; --row) {
    TBookmark* b = view.RowBookmark(row);
    if (!b) continue;
    b->ToCheck = bAll || view.RowSelected(row);
    if (b->ToCheck) ++count;
  }
  return count;
}

bool IsWarning(const TBookmark* bookmark) {
  const std::string& s = bookmark->Status;
  if (s.empty() || s == "OK" || s == "excluded") return false;
  // A status such as "Moved, OK" is no warning; any other nonempty status but "excluded" is.
  return !(s.size() >= 4 && s.compare(s.size() - 4, 4, ", OK") == 0);
}

bool IsUrlListed(const std::string& url) {
  if (!Bookmarks) return false;
  const std::string lower = MyLowerCase(url);
  for (const auto& b : *Bookmarks) {
    if (b->Url.size() == url.size() && MyLowerCase(b->Url) == lower) return true;
  }
  return false;
}
