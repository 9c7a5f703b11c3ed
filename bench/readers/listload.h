#pragma once

// A load as the main window makes it: the store read through LoadBookmarks
// into a list control with the bookmark columns.

#include <string>

#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarkview.h"
#include "bookmarks/gui/bookmarktreeview.h"
#include "components/zktree.h"

namespace benchstores {

// Loads `file` as `source` (a browser store's own setting must already name
// it); `look` sees the filled list before it goes.
template <typename F>
void LoadIntoList(const char* source, const std::string& file, F look) {
  TZKTree tree;
  BookmarkTree_AddColumns(tree);
  tree.Loaded();
  TBookmarkTreeView view(tree);
  SetBookmarkView(&view);
  TBookmarkUiHooks ui;
  ui.openFile = [file](const std::string&, const std::string&) { return file; };
  ui.csvFieldIndex = [](const std::string&) { return 1; };
  BookmarkUi_Install(ui);
  CheckFile->Source = source;
  LoadBookmarks(true);
  look(tree);
  SetBookmarkView(nullptr);
  tree.Clear();
}

}  // namespace benchstores
