#pragma once

// The list's two views of the bookmark list: every bookmark, or only the
// groups of bookmarks whose addresses count as the same. Rows go through the
// bookmark view and carry their bookmark; the module keeps no state, the view
// in force is the main window's "Find duplicates" check mark. Main thread only.

#include <cstdint>
#include <string>

// State images of the duplicates view: the first of a group, every further one.
inline constexpr int32_t kImageDuplicateFirst = 3;
inline constexpr int32_t kImageDuplicateMore = 4;

// True when the addresses differ at most in a "www." after the "//", letter
// case, a fragment that can go (none while there is a query) and a trailing "/".
bool IsSameUrl(const std::string& a, const std::string& b);

// Empties the rows and adds one for every bookmark, in list order.
void ShowAllBookmarks();

// Sorts the bookmark list by address and shows only the runs of bookmarks
// that equal the first of their run.
void ShowDuplicates();
