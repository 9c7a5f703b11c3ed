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

// The list control, its view and the hooks of a load, set up as the main
// window sets them; every Load goes into it. `file` is what the open-file
// dialog answers.
class TListLoad {
 public:
  explicit TListLoad(std::string file) : FView(WithColumns(FTree)) {
    SetBookmarkView(&FView);
    TBookmarkUiHooks ui;
    ui.openFile = [file = std::move(file)](const std::string&, const std::string&) { return file; };
    ui.csvFieldIndex = [](const std::string&) { return 1; };
    BookmarkUi_Install(ui);
  }
  ~TListLoad() {
    SetBookmarkView(nullptr);
    FTree.Clear();
  }
  TListLoad(const TListLoad&) = delete;
  TListLoad& operator=(const TListLoad&) = delete;

  void Load(const char* source) {
    CheckFile->Source = source;
    LoadBookmarks(true);
  }
  TZKTree& Tree() { return FTree; }

 private:
  // The view finds its columns as it is made.
  static TZKTree& WithColumns(TZKTree& tree) {
    BookmarkTree_AddColumns(tree);
    tree.Loaded();
    return tree;
  }

  TZKTree FTree;
  TBookmarkTreeView FView;
};

// Loads `file` as `source` (a browser store's own setting must already name
// it); `look` sees the filled list before it goes.
template <typename F>
void LoadIntoList(const char* source, const std::string& file, F look) {
  TListLoad load(file);
  load.Load(source);
  look(load.Tree());
}

}  // namespace benchstores
