/*
 * Adapts the bookmark view to a TZKTree list control. The constructor looks up each column index
 * once by its design name, and every row operation then reaches cells through those indices.
 * AddRow appends a row that stores the bookmark pointer as its data and lets cells point at the
 * bookmark's own strings instead of copying them. The later per-row setters only touch the image
 * and the two status columns, and each checks the row index against the tree's count first.
 */
#include "bookmarks/gui/bookmarktreeview.h"

#include "bookmarks/bookmarklist.h"
#include "components/zktree.h"

// The names listed here are the ones the view's constructor looks up with InitColumnVariable.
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
  // A column index still at its initial -1 is skipped.
  if (colFolder >= 0) Tree.SetColumnVisible(colFolder, visible);
}

int32_t TBookmarkTreeView::AddRow(TBookmark* bookmark, TBookmarkRowCells cells) {
  TZKTreeItem* row = Tree.AddItem();
  row->Data = bookmark;
  // A cell that shows what the bookmark holds points at it, and a folder's
  // path is kept once for all its rows: a store's texts are not held twice.
  std::string_view path = cells.colAbsolutePath;
  if (!path.empty()) {
    // When the path equals the bookmark's folder, the cell views the bookmark's own string;
    // otherwise it views the shared copy that SharedFolderText returns.
    path = path == bookmark->Folder ? std::string_view(bookmark->Folder)
                                    : SharedFolderText(cells.colAbsolutePath);
  }
  // When the path ends with the folder text, the folder cell views that tail of the path. Path
  // "/a/b" with folder "b" gives a view of the final "b" inside the path, so no second copy is
  // made; an empty folder gives an empty view.
  const std::string_view folder = path.ends_with(cells.colFolder)
                                      ? path.substr(path.size() - cells.colFolder.size())
                                      : std::string_view();
  const struct {
    int column;
    const std::string& text;
    std::string_view kept;
  } texts[] = {
      {colName, cells.colName, bookmark->Name},
      {colUrl, cells.colUrl, bookmark->Url},
      {colStatus, cells.colStatus, {}},
      {colStatusText, cells.colStatusText, {}},
      {colAbsolutePath, cells.colAbsolutePath, path},
      {colFolder, cells.colFolder, folder},
  };
  // One block for the row, with room for the short status texts a check writes.
  constexpr size_t kStatusRoom = 16;
  size_t bytes = kStatusRoom;
  bool borrow[std::size(texts)];
  // A cell whose text equals the string it could point at is borrowed and costs BorrowedBytes; any
  // other nonempty text costs its length. Status cells have nothing to borrow, so their texts are
  // always copied. Example: a name equal to bookmark->Name plus a one-character URL that differs
  // from bookmark->Url cost BorrowedBytes() + 1 on top of the 16.
  for (size_t i = 0; i < std::size(texts); ++i) {
    const auto& t = texts[i];
    borrow[i] = !t.text.empty() && t.text == t.kept;
    if (!t.text.empty()) bytes += borrow[i] ? TZKTreeCells::BorrowedBytes() : t.text.size();
  }
  // Reserving the total before any text is set lets the cells fill one block; borrow[] carries
  // each decision to the second loop so both loops agree.
  row->Cells.Expect(bytes);
  for (size_t i = 0; i < std::size(texts); ++i) {
    const auto& t = texts[i];
    if (borrow[i])
      row->BorrowText(t.column, t.kept);
    else if (!t.text.empty())
      row->SetText(t.column, t.text);
  }
  row->SetImage(colImage, cells.colImage);
  return row->Index();
}

void TBookmarkTreeView::SetRowImage(int32_t row, int32_t image) {
  if (row >= 0 && row < Tree.GetCount()) Tree.GetItem(row)->SetImage(colImage, image);
}

void TBookmarkTreeView::SetRowText(int32_t row, TBookmarkCell cell, const std::string& text) {
  if (row < 0 || row >= Tree.GetCount()) return;
  // Any cell other than Status is written to the status-text column.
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
