#pragma once

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/gui/mycolor.h"

class ImageList;
#include "components/zkpanel.h"
class TZKTree;
class ZKTreeModel;
class ZKTreeView;

enum TZKTreeCellType : uint8_t { ctText = 0, ctHtml = 1, ctProgress = 2, ctImage = 3 };

// The cells of one row: each column's text and kind in one block, and the
// text colours only once a cell has one of its own. A list of 100,000 rows
// held 7 strings, 2 vectors and their blocks a row, most of them empty.
//
// A cell may also show a text its row's owner keeps (Borrow): the block holds
// where the text lies, not a copy, so a list of bookmarks keeps each name,
// address and folder once. The owner keeps such a text alive and unchanged
// until the cell is set again or the row is gone.
class TZKTreeCells {
 public:
  TZKTreeCells() = default;
  TZKTreeCells(const TZKTreeCells&) = delete;
  TZKTreeCells& operator=(const TZKTreeCells&) = delete;
  ~TZKTreeCells() { delete[] FData; }

  int Count() const { return FCount; }
  // Keeps the cells of the columns that stay; new ones are empty text cells.
  void Resize(int count);
  std::string_view Text(int column) const;
  TZKTreeCellType Type(int column) const;
  TColor Color(int column) const;
  void Set(int column, std::string_view text, TZKTreeCellType type);
  // A text cell showing `text` where it lies.
  void Borrow(int column, std::string_view text);
  // What a borrowed cell takes of its row's block.
  static constexpr size_t BorrowedBytes() { return kBorrowedArea; }
  bool Borrowed(int column) const;
  void SetColor(int column, TColor color);
  // Makes room for `bytes` more of cell texts at once, so the cells a new row
  // is given one by one do not move it each time.
  void Expect(size_t bytes);

 private:
  // FData: FCount kinds, then FCount area ends (uint32, unaligned), then the
  // areas: a cell's text, or for a borrowed cell where its text lies.
  static constexpr uint8_t kBorrowedFlag = 0x80;
  // A borrowed cell's area: the text's address, then its length (uint32).
  static constexpr size_t kBorrowedArea = sizeof(const char*) + sizeof(uint32_t);
  size_t Header() const { return static_cast<size_t>(FCount) * (1 + sizeof(uint32_t)); }
  uint32_t End(int column) const;
  void SetEnd(int column, uint32_t end);
  size_t Used() const { return FCount ? Header() + End(FCount - 1) : 0; }
  void Reserve(size_t bytes, bool exact = false);
  std::string_view Area(int column) const;
  void SetArea(int column, std::string_view bytes, uint8_t kind);

  char* FData = nullptr;
  uint32_t FCapacity = 0;
  int32_t FCount = 0;
  std::unique_ptr<TColor[]> FColors;
};

// One row. Created and owned by its list control; lives until Clear or the
// control's end. `Data` is the owner's and is never freed here.
class TZKTreeItem {
 public:
  TZKTree* Tree = nullptr;
  TZKTreeCells Cells;
  int32_t ImageIndex = -1;
  bool Checked = false;
  TColor TextColor = clWindowText;
  bool Bold = false;
  bool BottomLine = false;
  TColor BottomLineColor = 0xDE8A6B;
  bool Valid = true;
  void* Data = nullptr;

  std::string GetText(int column) const;
  void SetText(int column, const std::string& text);
  // Shows a text the row's owner keeps, without a copy (see TZKTreeCells).
  void BorrowText(int column, std::string_view text);
  void SetImage(int column, int index);
  TColor GetCellColor(int column) const;
  void SetCellColor(int column, TColor color);
  TColor GetTextColor() const { return TextColor; }
  int32_t GetIntValue(int column) const;
  int32_t GetProgress(int column) const;
  void SetImageIndex(int32_t index);
  bool IsChecked() const;
  bool IsValid() const { return Valid && Tree != nullptr; }

  // Position in creation order and in the shown order among its siblings.
  int Index() const { return FIndex; }
  int Row() const { return FRow; }
  // The row it was added under (nullptr at the top level) and its own child
  // rows in the shown order.
  TZKTreeItem* Parent() const { return FParent; }
  int ChildCount() const { return static_cast<int>(FChildren.size()); }
  TZKTreeItem* Child(int i) const;

 private:
  friend class ZKTreeModel;
  int FIndex = -1;
  int FRow = -1;
  TZKTreeItem* FParent = nullptr;
  std::vector<TZKTreeItem*> FChildren;
};

// What a column is: its design name (the key of InitColumnVariable and of the
// stored widths), the caption shown, width at 96 dpi and alignment.
struct TZKTreeColumn {
  std::string Name;
  std::string Caption;
  int Width = 100;
  Qt::Alignment Alignment = Qt::AlignLeft;
  // The user cannot change the width.
  bool Fixed = false;
};

// Text colour and boldness of one text cell. `color` stays clNone when the
// cell keeps the view's own colour (a focused selection).
struct TZKCellStyle {
  TColor Color = clNone;
  bool Bold = false;
};
TZKCellStyle ZKTree_CellTextStyle(TColor rowColor, TColor cellColor, TColor eventColor,
                                  bool eventBold, bool rowBold, bool selected, bool focused,
                                  bool highlightAlpha);

// The text order of the list: without regard to case, letters by their base
// letter (so accented letters sit with their plain ones), blanks and
// punctuation before digits, digits before letters, other characters last.
// Keys compare bytewise; equal keys are equal texts.
std::string ZKTree_SortKey(std::string_view text);
// What the view shows of a text cell: a CR becomes ";", an LF goes; only the
// first 2048 bytes are shown, cut at the start of a UTF-8 character.
std::string ZKTree_ShownText(std::string_view text);
// The numeric value a right-aligned or progress column sorts by.
int32_t ZKTree_SortNumber(std::string_view text);
// Incremental search: both texts cut to the shorter length and compared
// without regard to case; an empty cell never matches typed text.
bool ZKTree_SearchHit(std::string_view typed, std::string_view cell);

// The system's list: rows in creation order (GetItem) shown in a sortable
// order (GetFirst/GetNext), columns addressed by their design names, inside a
// themed panel. Main thread only.
class TZKTree : public QObject {
  Q_OBJECT

 public:
  using SystemDefaultEvent = std::function<void(QObject* sender)>;
  using SelectRowEvent = std::function<void(QObject* sender, TZKTreeItem* e)>;
  using GetHintEvent =
      std::function<void(QObject* sender, TZKTreeItem* e, int column, std::string& hint)>;
  using FormatCellEvent = std::function<void(QObject* sender, TZKTreeItem* e, bool rowSelected,
                                             int column, TColor& textColor, bool& bold)>;
  using KeyDownEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers)>;

  explicit TZKTree(QWidget* parent = nullptr);
  ~TZKTree() override;

  // The widget to place on a form: the panel that holds the view.
  QWidget* Widget() const;
  ZKTreeView* VT() const { return FView; }
  TZKPanel* Panel() const { return FPanel; }

  // Columns come from the form's design; add them before Loaded.
  void AddColumn(const TZKTreeColumn& column);
  int ColumnCount() const;
  // Applies the options, fonts and colours and fires aaa_OnInitColumnVariables.
  void Loaded();

  // Rows. A child row stands under its parent row (nullptr: top level).
  TZKTreeItem* AddItem();
  TZKTreeItem* AddChildItem(TZKTreeItem* parent);
  TZKTreeItem* GetItem(int i) const;
  int GetCount() const;
  void Clear();

  // Columns.
  void InitColumnVariable(int& variable, const std::string& name);
  void SetColumnCaption(int column, const std::string& text);
  void SetColumnVisible(int column, bool visible);
  void SetColumnWidth(int column, int pixels);
  int ColumnWidth(int column) const;
  // False when the file could not be written.
  [[nodiscard]] bool SaveColumnWidths(const std::string& fileName, const std::string& section);
  void LoadColumnWidths(const std::string& fileName, const std::string& section);

  // Selection and walking in the shown order: a row, then its children.
  TZKTreeItem* GetSelectedItem() const { return GetFirstSelected(); }
  TZKTreeItem* GetFirstSelected() const;
  TZKTreeItem* GetNextSelected(const TZKTreeItem* row) const;
  // Every selected row in the shown order, taken in one pass: a caller that
  // changes rows (and so may move them) walks this instead of GetNextSelected.
  std::vector<TZKTreeItem*> GetSelectedItems() const;
  TZKTreeItem* GetFirst() const;
  TZKTreeItem* GetNext(const TZKTreeItem* row) const;
  bool IsSelected(const TZKTreeItem* row) const;
  void SelectItem(TZKTreeItem* row);
  void SelectFirst();
  void ClearSelection();
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return FUpdateCount > 0; }
  bool Focused() const;
  void SetFocus();
  void SetDarkMode(bool on) { FDark = on; }

  // Re-sorts (when sorted by that column, or any with -1) and repaints.
  void RepaintNode(TZKTreeItem* row, int column);

  // Sorting: -1 = unsorted.
  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortDirection() const { return FSortDirection; }
  void SortBy(int column, Qt::SortOrder direction);
  void HeaderClick(int column);

  // Properties.
  bool AllowSort() const { return FAllowSort; }
  void SetAllowSort(bool on);
  bool Hottrack() const { return FHottrack; }
  void SetHottrack(bool on) { FHottrack = on; }
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool on);
  bool HighlightAlpha() const { return FHighlightAlpha; }
  void SetHighlightAlpha(bool on);
  bool ShowCheckbox() const { return FShowCheckbox; }
  void SetShowCheckbox(bool on);
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool on) { FShowHint = on; }
  bool ShowHeader() const { return FShowHeader; }
  void SetShowHeader(bool on);
  int32_t IncrementalSearch() const { return FIncrementalSearch; }
  void SetIncrementalSearch(int32_t column) { FIncrementalSearch = column; }
  bool AutoSizeSingleColumn() const { return FAutoSizeSingleColumn; }
  void SetAutoSizeSingleColumn(bool on);
  // Tree lines and expand buttons instead of a grid list.
  bool TreeViewStyle() const { return FTreeViewStyle; }
  void SetTreeViewStyle(bool on);
  // The images of image cells and of the rows' ImageIndex (not owned).
  ImageList* Images() const { return FImages; }
  void SetImages(ImageList* images);

  // Painting (see the delegate): colour set and the pieces the cells use.
  void ApplyTreeColors();
  void DrawProgressCell(QPainter& p, const QRect& cell, int percent) const;

  // Events.
  SystemDefaultEvent aaa_OnInitColumnVariables;
  SelectRowEvent OnSelectRow;
  SystemDefaultEvent OnDblClick;
  KeyDownEvent OnKeyDown;
  GetHintEvent OnGetHint;
  FormatCellEvent OnFormatCell;

  // Used by the view, the model and the delegate.
  const TZKTreeColumn& Column(int column) const { return FColumns[column]; }
  bool ValidColumn(int column) const { return column >= 0 && column < ColumnCount(); }
  // The row a node of the view shows; nullptr for none.
  TZKTreeItem* ItemOfNode(const QModelIndex& node) const;
  QModelIndex NodeOf(const TZKTreeItem* row, int column = 0) const;
  void AutoSize();
  void RowChanged(TZKTreeItem* row);
  void CurrentNodeChanged(const QModelIndex& node);
  void DoubleClicked();
  bool KeyDown(int& key, Qt::KeyboardModifiers modifiers);
  std::string Hint(TZKTreeItem* row, int column);
  void Search(const std::string& typed);
  bool RowSelectedAndFocused(const TZKTreeItem* row) const;

 private:
  void ApplyOptions();
  void BuildColumnNames();
  void SelectAndFire(TZKTreeItem* row, bool clearFirst);
  void FireSelectRow(TZKTreeItem* row);

  std::vector<TZKTreeColumn> FColumns;
  std::vector<std::string> FColumnNames;
  // Column -> the width a hidden column comes back with.
  std::map<int, int> FHiddenWidths;
  std::unique_ptr<ZKTreeModel> FModel;
  // Lives in the parent widget too (a main window deletes its central widget),
  // so whichever goes first, the other finds it gone.
  QPointer<TZKPanel> FPanel;
  ZKTreeView* FView = nullptr;
  ImageList* FImages = nullptr;
  const TZKTreeItem* FLastSelected = nullptr;
  int FUpdateCount = 0;
  int FSortColumn = -1;
  Qt::SortOrder FSortDirection = Qt::AscendingOrder;
  bool FAllowSort = false;
  bool FHottrack = true;
  bool FMultiSelect = false;
  bool FHighlightAlpha = false;
  bool FShowCheckbox = false;
  bool FShowHint = false;
  bool FShowHeader = true;
  int32_t FIncrementalSearch = -1;
  bool FAutoSizeSingleColumn = false;
  bool FTreeViewStyle = false;
  bool FDark = false;
  bool FLoaded = false;
  friend class ZKTreeView;
};

// The model under the view: rows in creation order, and the shown order as a
// permutation of the top-level rows, each row holding its children in their
// shown order. Top-level rows added inside an update appear at its end.
class ZKTreeModel : public QAbstractItemModel {
 public:
  explicit ZKTreeModel(TZKTree* tree);
  ~ZKTreeModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  TZKTreeItem* Append(TZKTreeItem* parent);
  TZKTreeItem* Item(int index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  // A shown top-level row.
  TZKTreeItem* AtRow(int row) const;
  TZKTreeItem* ItemOf(const QModelIndex& index) const;
  // Invalid while the row is not shown yet (added inside an update).
  QModelIndex IndexOf(const TZKTreeItem* row, int column) const;
  bool HasChildren() const { return FHasChildren; }
  void Publish();
  void Clear();
  void Sort(int column, Qt::SortOrder direction);
  void ColumnsChanged();
  void RowChanged(const TZKTreeItem* row);
  void CellChanged(const TZKTreeItem* row, int column);
  void AllChanged();

 private:
  bool Published(const TZKTreeItem* row) const;
  void SortList(std::vector<TZKTreeItem*>& list, int column, Qt::SortOrder direction) const;

  TZKTree* FTree;
  // Stable addresses, allocated in blocks; rows are handed out for change.
  mutable std::deque<TZKTreeItem> FItems;
  std::vector<TZKTreeItem*> FShown;  // shown order of the top-level rows
  int FPublished = 0;                // top-level rows the view knows of
  bool FHasChildren = false;
};

class ZKHeaderView : public QHeaderView {
 public:
  ZKHeaderView(TZKTree* tree, QWidget* parent);
  // The clickable (sortable) section under the mouse, whose caption is drawn
  // in the hot colour; -1 for none.
  int HotSection() const { return FHotSection; }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mouseMoveEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void SetHotSection(int section);

  TZKTree* FTree;
  int FHotSection = -1;
};

class ZKTreeDelegate : public QStyledItemDelegate {
 public:
  explicit ZKTreeDelegate(TZKTree* tree, QObject* parent);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TZKTree* FTree;
};

class ZKTreeView : public QTreeView {
 public:
  ZKTreeView(TZKTree* tree, QWidget* parent);
  void keyboardSearch(const QString& search) override;
  // Hot-tracking: the row under the mouse (-1: none) draws its text underlined.
  void SetHotTrack(bool on);
  int HotRow() const { return FHotRow.isValid() ? FHotRow.row() : -1; }
  bool IsHot(const QModelIndex& node) const;
  // Tree lines and buttons, and indented child rows.
  void SetTreeStyle(bool on);
  QRect visualRect(const QModelIndex& index) const override;
  // Makes the row of `node` current, selected by `command`, and the row from
  // which Shift grows the selection, as a click on it does.
  void SelectRowFromHere(const QModelIndex& node, QItemSelectionModel::SelectionFlags command);

 protected:
  QItemSelectionModel::SelectionFlags selectionCommand(
      const QModelIndex& index, const QEvent* event = nullptr) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
  void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;

 private:
  void SetHotRow(const QModelIndex& node);
  void UpdateRow(const QModelIndex& node);

  TZKTree* FTree;
  bool FHotTrack = false;
  // Inside the notice of one changed cell.
  bool FWholeRow = false;
  bool FTreeStyle = false;
  QPersistentModelIndex FHotRow;
  // The command of SelectRowFromHere while it runs.
  std::optional<QItemSelectionModel::SelectionFlags> FCommand;
  // Where the mouse was last seen over the viewport; unset once it left.
  std::optional<QPoint> FMouseAt;
  QString FTyped;
  QTimer FTypedReset;
};

// Painting helpers of the list.
TColor LightenColor(TColor c, int percent);
void DrawHeaderBackground(QPainter& p, const QRect& rect, bool pressed);
// Inner bar width of a progress cell: the inner width times the percentage,
// truncated, never past the inner width and never negative.
int ZKTree_ProgressBarWidth(int innerWidth, int percent);
int32_t MyDpi_ScreenDpi();
int32_t MyDpi_ScaleTree(int32_t pixels);
