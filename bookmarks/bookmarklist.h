#pragma once

// The record of one bookmark with its last check result, and the one list
// that owns every bookmark of the loaded source. Rows of the list control
// point at the records and never own them. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A text of a check's result. Most bookmarks of a large store are never
// checked, so an empty one takes a pointer's room rather than a string's.
// Reads as a const std::string&.
class TCheckText {
 public:
  TCheckText() = default;
  TCheckText(const TCheckText& other) { *this = other.str(); }
  TCheckText& operator=(const TCheckText& other) {
    if (this != &other) *this = other.str();
    return *this;
  }
  TCheckText& operator=(std::string text);

  const std::string& str() const;
  operator const std::string&() const { return str(); }
  bool empty() const { return !FText || FText->empty(); }
  size_t size() const { return FText ? FText->size() : 0; }
  void clear() { FText.reset(); }
  friend bool operator==(const TCheckText& a, std::string_view b) { return a.str() == b; }

 private:
  std::unique_ptr<std::string> FText;
};

// Name, Url and Folder are set once, as the bookmark is made: the rows of the
// list control show them where they lie. A folder's path is kept once for all
// its bookmarks (SharedFolderText).
class TBookmark {
 public:
  std::string Name;
  std::string Url;          // as the source gives it
  std::string_view Folder;  // levels from the outermost inwards, joined by TAB
  TCheckText Error;         // error code of the last check as text
  TCheckText Status;        // status text of the last check
  TCheckText FinalUrl;
  bool ToCheck = false;
  bool Retried = false;
  TCheckText CheckUrl;
};

using TBookmarkList = std::vector<std::unique_ptr<TBookmark>>;

// The list of the loaded source, in reading order until a sort; null before
// CreateBookmarkList and after FreeBookmarks.
extern std::unique_ptr<TBookmarkList> Bookmarks;

void CreateBookmarkList();
TBookmark* NewBookmark();
// The rows of the list in use, which show the bookmarks' texts, are cleared
// first.
void FreeBookmarks();
// A folder path, as the bookmarks or the rows hold it, kept once for all the
// bookmarks and rows of that folder until FreeBookmarks.
std::string_view SharedFolderText(std::string_view text);

// The address without a "www." after its "//" (any "www." when it has no
// "//"), letters in any case: what the address order and the duplicates
// comparison leave out.
std::string BookmarkUrl_WithoutWww(const std::string& url);

// Negative when a goes before b.
int32_t CompareByUrl(const TBookmark* a, const TBookmark* b);
int32_t CompareByFolder(const TBookmark* a, const TBookmark* b);
int32_t CompareErrorsFirst(const TBookmark* a, const TBookmark* b);
// Sorts Bookmarks with one of the comparers above.
void SortBookmarks(int32_t (*compare)(const TBookmark*, const TBookmark*));

// Marks the bookmarks of the list control's rows (all, or the selected ones)
// and answers how many were marked.
int32_t MarkNodesToCheck(bool bAll);
bool IsWarning(const TBookmark* bookmark);
// Some bookmark has this address, case ignored.
bool IsUrlListed(const std::string& url);
