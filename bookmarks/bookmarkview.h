#pragma once

// What the bookmark readers need from the main window: the list control the
// rows go into, and the questions they ask the user. The main window plugs in
// its list control and dialogs; until it does, rows go to a plain in-memory
// row list and questions get their cancel answers.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBookmark;

// The cells of one row, by the header names of the list control's columns.
struct TBookmarkRowCells {
  std::string colName;
  std::string colUrl;
  std::string colStatus;      // error code
  std::string colStatusText;  // status
  std::string colAbsolutePath;
  std::string colFolder;
  int32_t colImage = 0;
};

// The cells a check run writes.
enum class TBookmarkCell { Status, StatusText };

class TBookmarkView {
 public:
  virtual ~TBookmarkView() = default;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Removes every row; the bookmarks they point at are not touched.
  virtual void Clear() = 0;
  virtual void SetFolderColumnVisible(bool visible) = 0;
  // A new top-level row carrying the bookmark; answers its index.
  virtual int32_t AddRow(TBookmark* bookmark, TBookmarkRowCells cells) = 0;
  // The state image of a row (column colImage).
  virtual void SetRowImage(int32_t row, int32_t image) = 0;
  virtual void SetRowText(int32_t row, TBookmarkCell cell, const std::string& text) = 0;
  virtual int32_t RowCount() const = 0;
  virtual TBookmark* RowBookmark(int32_t row) const = 0;
  virtual bool RowSelected(int32_t row) const = 0;
};

// The rows in memory: what the readers fill when no list control is plugged in.
class TBookmarkRowList : public TBookmarkView {
 public:
  struct Row {
    TBookmark* Bookmark = nullptr;
    TBookmarkRowCells Cells;
    bool Selected = false;
  };

  void BeginUpdate() override { ++UpdateDepth; }
  void EndUpdate() override { --UpdateDepth; }
  void Clear() override { Rows.clear(); }
  void SetFolderColumnVisible(bool visible) override { FolderColumnVisible = visible; }
  int32_t AddRow(TBookmark* bookmark, TBookmarkRowCells cells) override;
  void SetRowImage(int32_t row, int32_t image) override;
  void SetRowText(int32_t row, TBookmarkCell cell, const std::string& text) override;
  int32_t RowCount() const override { return static_cast<int32_t>(Rows.size()); }
  TBookmark* RowBookmark(int32_t row) const override;
  bool RowSelected(int32_t row) const override;

  std::vector<Row> Rows;
  bool FolderColumnVisible = true;
  int32_t UpdateDepth = 0;
};

// The view the readers use; never null (the in-memory row list when nothing
// else is plugged in). The caller keeps ownership of a plugged-in view.
TBookmarkView& BookmarkView();
void SetBookmarkView(TBookmarkView* view);
// The built-in row list behind BookmarkView() when nothing is plugged in.
TBookmarkRowList& DefaultBookmarkRows();

// The main window's side of the readers. Unset members keep the headless
// answers noted on each.
struct TBookmarkUiHooks {
  // The text of the main window's source list; unset: CheckFile->Source.
  std::function<std::string()> currentSource;
  // An open-file dialog; `filter` is "description|patterns" pairs. Unset: "" (cancelled).
  std::function<std::string(const std::string& initialFolder, const std::string& filter)> openFile;
  // The URL-field dialogs of the CSV and tab-delimited readers, given the
  // file's text; the 0-based field. Unset: 0.
  std::function<int32_t(const std::string& text)> csvFieldIndex;
  std::function<int32_t(const std::string& text)> tabFieldIndex;
  // The main window shows the file being read in its caption. Unset: nothing.
  std::function<void()> fileChanged;
  // Hourglass while reading (true), the normal cursor after (false). Unset: nothing.
  std::function<void(bool busy)> busyCursor;
  // The stored result of an address of the current browser source (the
  // last-result lines), used up by the call; false when there is none.
  std::function<bool(const std::string& url, std::string& error, std::string& status)>
      takeLastStatus;
};

void BookmarkUi_Install(const TBookmarkUiHooks& hooks);
void BookmarkUi_Clear();
const TBookmarkUiHooks& BookmarkUi();
