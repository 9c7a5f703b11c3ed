#pragma once

// The bookmark rows in the main window's list control: each row carries its
// bookmark as user object, the cells are addressed by the columns' design
// names.

#include "bookmarks/bookmarkview.h"

class TZKTree;

// Adds the seven columns of the bookmark list as the main window designs them.
void BookmarkTree_AddColumns(TZKTree& tree);

class TBookmarkTreeView : public TBookmarkView {
 public:
  // The tree's columns must be there; the view does not own the tree.
  explicit TBookmarkTreeView(TZKTree& tree);

  void BeginUpdate() override;
  void EndUpdate() override;
  void Clear() override;
  void SetFolderColumnVisible(bool visible) override;
  int32_t AddRow(TBookmark* bookmark, TBookmarkRowCells cells) override;
  void SetRowImage(int32_t row, int32_t image) override;
  void SetRowText(int32_t row, TBookmarkCell cell, const std::string& text) override;
  int32_t RowCount() const override;
  TBookmark* RowBookmark(int32_t row) const override;
  bool RowSelected(int32_t row) const override;

  TZKTree& Tree;
  int colImage = -1, colName = -1, colUrl = -1, colStatus = -1, colStatusText = -1,
      colAbsolutePath = -1, colFolder = -1;
};
