#include "bookmarks/gui/bookmarktreeview.h"

#include "components/zktree.h"

void BookmarkTree_AddColumns(TZKTree& tree) {
  const struct {
    const char* name;
    const char* caption;
    int width;
  } columns[] = {
      {"colImage", "", 24},
      {"colName", "Name", 200},
      {"colUrl", "URL", 250},
      {"colStatus", "Error", 50},
      {"colStatusText", "Status", 100},
      {"colAbsolutePath", "Absolute Path", 150},
      {"colFolder", "Folder", 100},
  };
  for (const auto& c : columns) tree.AddColumn(TZKTreeColumn{c.name, c.caption, c.width});
}

TBookmarkTreeView::TBookmarkTreeView(TZKTree& tree) : Tree(tree) {
  Tree.InitColumnVariable(colImage, "colImage");
  Tree.InitColumnVariable(colName, "colName");
  Tree.InitColumnVariable(colUrl, "colUrl");
  Tree.InitColumnVariable(colStatus, "colStatus");
  Tree.InitColumnVariable(colStatusText, "colStatusText");
  Tree.InitColumnVariable(colAbsolutePath, "colAbsolutePath");
  Tree.InitColumnVariable(colFolder, "colFolder");
}

void TBookmarkTreeView::BeginUpdate() { Tree.BeginUpdate(); }
void TBookmarkTreeView::EndUpdate() { Tree.EndUpdate(); }
void TBookmarkTreeView::Clear() { Tree.Clear(); }

void TBookmarkTreeView::SetFolderColumnVisible(bool visible) {
  if (colFolder >= 0) Tree.SetColumnVisible(colFolder, visible);
}

int32_t TBookmarkTreeView::AddRow(TBookmark* bookmark, TBookmarkRowCells cells) {
  TZKTreeItem* row = Tree.AddItem();
  row->Data = bookmark;
  row->SetText(colName, cells.colName);
  row->SetText(colUrl, cells.colUrl);
  row->SetText(colStatus, cells.colStatus);
  row->SetText(colStatusText, cells.colStatusText);
  row->SetText(colAbsolutePath, cells.colAbsolutePath);
  row->SetText(colFolder, cells.colFolder);
  row->SetImage(colImage, cells.colImage);
  return row->Index();
}

void TBookmarkTreeView::SetRowImage(int32_t row, int32_t image) {
  if (row >= 0 && row < Tree.GetCount()) Tree.GetItem(row)->SetImage(colImage, image);
}

void TBookmarkTreeView::SetRowText(int32_t row, TBookmarkCell cell, const std::string& text) {
  if (row < 0 || row >= Tree.GetCount()) return;
  Tree.GetItem(row)->SetText(cell == TBookmarkCell::Status ? colStatus : colStatusText, text);
}

int32_t TBookmarkTreeView::RowCount() const { return Tree.GetCount(); }

TBookmark* TBookmarkTreeView::RowBookmark(int32_t row) const {
  if (row < 0 || row >= Tree.GetCount()) return nullptr;
  return static_cast<TBookmark*>(Tree.GetItem(row)->Data);
}

bool TBookmarkTreeView::RowSelected(int32_t row) const {
  if (row < 0 || row >= Tree.GetCount()) return false;
  return Tree.IsSelected(Tree.GetItem(row));
}
