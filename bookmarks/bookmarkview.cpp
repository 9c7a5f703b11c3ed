/*
 * Routes the readers' rows to a plugged-in list control, or to the built-in in-memory row list
 * while gView is null, and keeps the main window's hooks, whose default-constructed members are
 * all unset.
 */
#include "bookmarks/bookmarkview.h"

#include <utility>

namespace {

TBookmarkView* gView = nullptr;
TBookmarkUiHooks gHooks;

}  // namespace

int32_t TBookmarkRowList::AddRow(TBookmark* bookmark, TBookmarkRowCells cells) {
  // A new row starts unselected; the index answered is its position in Rows.
  Rows.push_back(Row{bookmark, std::move(cells), false});
  return static_cast<int32_t>(Rows.size()) - 1;
}

void TBookmarkRowList::SetRowImage(int32_t row, int32_t image) {
  // Rows out of range are ignored, as in SetRowText, RowBookmark and RowSelected.
  if (row >= 0 && row < RowCount()) Rows[static_cast<size_t>(row)].Cells.colImage = image;
}

void TBookmarkRowList::SetRowText(int32_t row, TBookmarkCell cell, const std::string& text) {
  if (row < 0 || row >= RowCount()) return;
  TBookmarkRowCells& cells = Rows[static_cast<size_t>(row)].Cells;
  (cell == TBookmarkCell::Status ? cells.colStatus : cells.colStatusText) = text;
}

TBookmark* TBookmarkRowList::RowBookmark(int32_t row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  return Rows[static_cast<size_t>(row)].Bookmark;
}

bool TBookmarkRowList::RowSelected(int32_t row) const {
  if (row < 0 || row >= RowCount()) return false;
  return Rows[static_cast<size_t>(row)].Selected;
}

TBookmarkRowList& DefaultBookmarkRows() {
  static TBookmarkRowList rows;
  return rows;
}

TBookmarkView& BookmarkView() { return gView ? *gView : DefaultBookmarkRows(); }

void SetBookmarkView(TBookmarkView* view) { gView = view; }

void BookmarkUi_Install(const TBookmarkUiHooks& hooks) { gHooks = hooks; }

// Resets every hook to unset, so the readers fall back to their headless answers.
void BookmarkUi_Clear() { gHooks = TBookmarkUiHooks(); }

const TBookmarkUiHooks& BookmarkUi() { return gHooks; }
