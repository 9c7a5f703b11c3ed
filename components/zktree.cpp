/*
 * A list or tree control built on Qt's model/view classes, where each row keeps its cells in one
 * packed byte block. TZKTreeCells holds a type byte per column, a table of 32-bit end offsets and
 * then the texts. A borrowed cell holds a pointer and a size instead of the text. TZKTreeItem rows
 * change their cells and then call TZKTree::RepaintNode, which can re-sort and tells ZKTreeModel
 * which indexes changed. The model shows new top-level rows only when the outermost EndUpdate
 * publishes them. The header, delegate and view paint every cell, selection, branch and grid line
 * themselves, with colours that follow the view's focus.
 */
#include "components/zktree.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "components/markuptext.h"
#include "components/myskin.h"
#include "components/zkpanel.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/gui/myimagelist.h"
#include "foundation/gui/mywindows.h"
#include "foundation/myinifiles.h"
#include "foundation/mystrings.h"

namespace {

// Converts with an explicit length, so a text with embedded zero bytes is converted in full.
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Lowers only A to Z and leaves every other byte alone, including UTF-8 bytes, so column names
// compare without case only in their ASCII letters.
std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Bytes of a cell the view shows: far more than the widest column can hold,
// while the style measures and shapes all of a text on every paint (a 10 MB
// name took 20 s a paint).
constexpr size_t kShownTextMax = 2048;

}  // namespace

// Returns the text as the view shows it: at most kShownTextMax bytes, with each carriage return
// turned into ';' and each line feed dropped. For example "a\r\nb" becomes "a;b".
std::string ZKTree_ShownText(std::string_view text) {
  size_t end = text.size();
  if (end > kShownTextMax) {
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls before a character,
    // never inside one. With a three-byte character at bytes 2046 to 2048, bytes 2048 and 2047 are
    // continuations, so end stops at 2046 and 2046 bytes are kept.
    end = kShownTextMax;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  std::string out;
  out.reserve(end);
  for (char c : text.substr(0, end)) {
    if (c == '\r')
      out += ';';
    else if (c != '\n')
      out += c;
  }
  return out;
}

// ---- Cells -----------------------------------------------------------------------

uint32_t TZKTreeCells::End(int column) const {
  // The end offsets come right after the FCount type bytes and are not aligned, so they are read
  // and written with memcpy rather than through a uint32_t pointer.
  uint32_t end;
  std::memcpy(&end, FData + FCount + column * sizeof(uint32_t), sizeof end);
  return end;
}

void TZKTreeCells::SetEnd(int column, uint32_t end) {
  std::memcpy(FData + FCount + column * sizeof(uint32_t), &end, sizeof end);
}

void TZKTreeCells::Reserve(size_t bytes, bool exact) {
  // Never shrinks. A block that is already big enough is left where it is, so views onto it stay
  // valid.
  if (bytes <= FCapacity) return;
  // Room for a few more texts, so a row's first cells and later status
  // changes rarely move it.
  const size_t capacity = exact ? bytes : bytes + bytes / 2 + 32;
  // Offsets and the capacity are 32-bit, so a larger block could not be addressed.
  if (capacity > UINT32_MAX) throw std::length_error("list cell texts too long");
  char* data = new char[capacity];
  // Only the used bytes are copied. Any view into the old block is invalid once it is deleted.
  if (FData) std::memcpy(data, FData, Used());
  delete[] FData;
  FData = data;
  FCapacity = static_cast<uint32_t>(capacity);
}

// Grows the block to hold exactly this many more bytes, so a caller that knows the coming sizes
// avoids the spare room Reserve otherwise adds.
void TZKTreeCells::Expect(size_t bytes) { Reserve(Used() + bytes, true); }

void TZKTreeCells::Resize(int count) {
  // A negative count is treated as zero columns.
  count = std::max(count, 0);
  if (count == FCount) return;
  // Built anew: a change of the columns is rare. Areas are copied as they
  // are, so a borrowed cell stays borrowed.
  TZKTreeCells fresh;
  fresh.FCount = count;
  size_t areas = 0;
  for (int c = 0; c < std::min(count, FCount); ++c) areas += Area(c).size();
  // Header() is taken after FCount is set, so it sizes the header for the new column count.
  // Dropped columns add no bytes.
  fresh.Reserve(fresh.Header() + areas);
  uint32_t end = 0;
  for (int c = 0; c < count; ++c) {
    const std::string_view area = c < FCount ? Area(c) : std::string_view();
    // Kept columns keep their type byte, including the borrowed flag. New columns start as empty
    // text.
    fresh.FData[c] = c < FCount ? FData[c] : static_cast<char>(ctText);
    std::memcpy(fresh.FData + fresh.Header() + end, area.data(), area.size());
    end += static_cast<uint32_t>(area.size());
    fresh.SetEnd(c, end);
  }
  // The colour table exists only if the old cells had one. New columns get the default text
  // colour.
  if (FColors) {
    fresh.FColors = std::make_unique<TColor[]>(static_cast<size_t>(count));
    for (int c = 0; c < count; ++c) fresh.FColors[c] = c < FCount ? FColors[c] : clWindowText;
  }
  // After the swaps, fresh holds the old block and table and frees them as it goes out of scope.
  std::swap(FData, fresh.FData);
  std::swap(FCapacity, fresh.FCapacity);
  std::swap(FCount, fresh.FCount);
  std::swap(FColors, fresh.FColors);
}

std::string_view TZKTreeCells::Area(int column) const {
  // Column 0 starts at offset 0. Every other column starts where the one before it ends.
  const uint32_t start = column ? End(column - 1) : 0;
  return {FData + Header() + start, End(column) - start};
}

bool TZKTreeCells::Borrowed(int column) const {
  return column >= 0 && column < FCount && (FData[column] & kBorrowedFlag) != 0;
}

// Out-of-range columns read as empty. A borrowed cell returns a view onto the caller's memory, so
// that memory must outlive the cell or be replaced first.
std::string_view TZKTreeCells::Text(int column) const {
  if (column < 0 || column >= FCount) return {};
  const std::string_view area = Area(column);
  if (!Borrowed(column)) return area;
  const char* data;
  uint32_t size;
  std::memcpy(&data, area.data(), sizeof data);
  std::memcpy(&size, area.data() + sizeof data, sizeof size);
  return {data, size};
}

TZKTreeCellType TZKTreeCells::Type(int column) const {
  if (column < 0 || column >= FCount) return ctText;
  // The borrowed flag is masked off, so a borrowed cell reports itself as text.
  return static_cast<TZKTreeCellType>(FData[column] & ~kBorrowedFlag);
}

TColor TZKTreeCells::Color(int column) const {
  // With no colour table, every cell has the default text colour. Out-of-range columns give 0.
  if (column < 0 || column >= FCount) return 0;
  return FColors ? FColors[column] : clWindowText;
}

void TZKTreeCells::Set(int column, std::string_view text, TZKTreeCellType type) {
  if (column < 0 || column >= FCount) return;
  // Skips the rewrite when nothing would change. A borrowed cell is always rewritten, so setting
  // it turns it into an owned copy even when the texts are equal.
  if (!Borrowed(column) && Type(column) == type && Area(column) == text) return;
  SetArea(column, text, type);
}

// Stores only a pointer and a 32-bit size, not the text. The text must stay alive and unmoved for
// as long as the cell is borrowed.
void TZKTreeCells::Borrow(int column, std::string_view text) {
  if (column < 0 || column >= FCount) return;
  if (text.size() > UINT32_MAX) throw std::length_error("list cell texts too long");
  char area[kBorrowedArea];
  const char* data = text.data();
  const auto size = static_cast<uint32_t>(text.size());
  std::memcpy(area, &data, sizeof data);
  std::memcpy(area + sizeof data, &size, sizeof size);
  SetArea(column, std::string_view(area, sizeof area), ctText | kBorrowedFlag);
}

// Replaces one column's bytes in place. The type byte is written first, then the later texts are
// moved by the size difference and every end offset from this column on is shifted.
void TZKTreeCells::SetArea(int column, std::string_view bytes, uint8_t kind) {
  FData[column] = static_cast<char>(kind);
  const uint32_t start = column ? End(column - 1) : 0;
  const size_t oldSize = End(column) - start;
  const size_t used = Used();
  if (used - oldSize + bytes.size() > UINT32_MAX)
    throw std::length_error("list cell texts too long");
  // The text may lie in this very block (a cell set from another's view).
  std::string copy;
  // The text is copied when it points into this block, because Reserve may move the block and
  // memmove may shift the bytes before memcpy reads them.
  if (bytes.data() >= FData && bytes.data() < FData + FCapacity) bytes = copy.assign(bytes);
  Reserve(used - oldSize + bytes.size());
  char* at = FData + Header() + start;
  // Moves every byte after the old area: the later columns' texts up to Used().
  std::memmove(at + bytes.size(), at + oldSize, used - (Header() + start + oldSize));
  std::memcpy(at, bytes.data(), bytes.size());
  // For example, with ends [3, 8, 10], setting column 1 (5 bytes) to 2 bytes gives delta -3, so
  // the ends become [3, 5, 7].
  const int64_t delta = static_cast<int64_t>(bytes.size()) - static_cast<int64_t>(oldSize);
  for (int c = column; c < FCount; ++c) SetEnd(c, static_cast<uint32_t>(End(c) + delta));
}

void TZKTreeCells::SetColor(int column, TColor color) {
  if (column < 0 || column >= FCount) return;
  // The table is allocated only when a cell first gets a colour other than the default. Setting
  // the default on a row without a table costs nothing.
  if (!FColors) {
    if (color == clWindowText) return;
    FColors = std::make_unique<TColor[]>(static_cast<size_t>(FCount));
    std::fill_n(FColors.get(), FCount, clWindowText);
  }
  FColors[column] = color;
}

// ---- Rows ------------------------------------------------------------------------

std::string TZKTreeItem::GetText(int column) const { return std::string(Cells.Text(column)); }

// Every setter ignores columns outside the row's cell count. After a change it calls RepaintNode,
// which may also re-sort the list.
void TZKTreeItem::SetText(int column, const std::string& text) {
  if (column < 0 || column >= Cells.Count()) return;
  Cells.Set(column, text, ctText);
  if (Tree) Tree->RepaintNode(this, column);
}

void TZKTreeItem::BorrowText(int column, std::string_view text) {
  if (column < 0 || column >= Cells.Count()) return;
  Cells.Borrow(column, text);
  if (Tree) Tree->RepaintNode(this, column);
}

void TZKTreeItem::SetImage(int column, int index) {
  if (column < 0 || column >= Cells.Count()) return;
  // An image cell keeps its index as decimal text with the ctImage type. GetIntValue reads it back
  // for the delegate.
  Cells.Set(column, std::to_string(index), ctImage);
  if (Tree) Tree->RepaintNode(this, column);
}

TColor TZKTreeItem::GetCellColor(int column) const { return Cells.Color(column); }

void TZKTreeItem::SetCellColor(int column, TColor color) {
  // An unchanged colour returns before any repaint or re-sort.
  if (column < 0 || column >= Cells.Count() || Cells.Color(column) == color) return;
  Cells.SetColor(column, color);
  if (Tree) Tree->RepaintNode(this, column);
}

int32_t TZKTreeItem::GetIntValue(int column) const {
  // The delegate draws an image only for an index of 0 or more. The -1 passed here differs from
  // the 0 GetProgress passes.
  return MyStrToIntDigits(Cells.Text(column), -1);
}

int32_t TZKTreeItem::GetProgress(int column) const {
  return MyStrToIntDigits(Cells.Text(column), 0);
}

void TZKTreeItem::SetImageIndex(int32_t index) {
  if (index == ImageIndex) return;
  ImageIndex = index;
  if (Tree) Tree->RepaintNode(this, 0);
}

// A row that is no longer valid reports itself unchecked, whatever its Checked field holds.
bool TZKTreeItem::IsChecked() const { return IsValid() && Checked; }

TZKTreeItem* TZKTreeItem::Child(int i) const {
  // Out-of-range indexes give nullptr. GetNext and drawBranches rely on this to detect the last
  // sibling.
  return i >= 0 && i < ChildCount() ? FChildren[static_cast<size_t>(i)] : nullptr;
}

// ---- Pure rules ------------------------------------------------------------------

TZKCellStyle ZKTree_CellTextStyle(TColor rowColor, TColor cellColor, TColor eventColor,
                                  bool eventBold, bool rowBold, bool selected, bool focused,
                                  bool highlightAlpha) {
  TZKCellStyle style;
  // On a focused selection with the normal highlight the selection text wins.
  const bool mayColour = !selected || !focused || highlightAlpha;
  if (mayColour) {
    // The cell colour beats the row colour, and the event colour beats both. For example, a red
    // row with default cell and event colours paints red, and a blue event colour makes it blue.
    if (cellColor == clWindowText) {
      if (rowColor != clWindowText) style.Color = rowColor;
    } else {
      style.Color = cellColor;
    }
    if (eventColor != clWindowText) style.Color = eventColor;
    // clNone from any of the sources falls back to the default text colour.
    if (style.Color == clNone) style.Color = clWindowText;
  }
  // Bold comes from the row or from the event. The event cannot clear the row's bold.
  style.Bold = rowBold || eventBold;
  return style;
}

// Sorts right-aligned and progress cells by the number in the digits MyDigitsOnly keeps, with 0 as
// the fallback MyStrToIntDigits is given.
int32_t ZKTree_SortNumber(std::string_view text) { return MyStrToIntDigits(MyDigitsOnly(text), 0); }

namespace {

// Ranks of the ASCII characters: controls, blanks and punctuation in code
// order, then digits, then letters without regard to case.
struct RankTable {
  // Ranks start at 1. The 66 non-alphanumeric ASCII codes get 1 to 66, the digits 67 to 76, and
  // each letter pair 77 to 102. 'A' and 'a' share a rank, which makes the sort ignore case.
  uint8_t rank[128];
  RankTable() {
    uint8_t next = 1;
    for (int c = 0; c < 128; ++c)
      if (!std::isalnum(c)) rank[c] = next++;
    for (int c = '0'; c <= '9'; ++c) rank[c] = next++;
    for (int c = 'a'; c <= 'z'; ++c) rank[c] = rank[c - 'a' + 'A'] = next++;
  }
};
const RankTable kRanks;
// Marks a non-ASCII code point in a sort key. Because std::string compares bytes as unsigned,
// every such character sorts after all ASCII ranks.
constexpr uint8_t kOtherMark = 0xF0;  // above every ASCII rank

// One code point from UTF-8; a stray byte stands for itself.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length. A continuation byte standing alone counts as one byte and is
  // returned as its own value.
  const int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // A sequence cut off by the end of the text, or with a bad continuation byte, advances by one
  // and returns the lead byte, so the caller always makes progress.
  if (len == 1 || i + len > s.size()) {
    ++i;
    return b;
  }
  // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. For example C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
  char32_t cp = b & (0x3F >> (len - 1));
  for (int k = 1; k < len; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return b;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += len;
  return cp;
}

}  // namespace

// Builds a byte string whose plain byte comparison gives the list's order. Each ASCII byte becomes
// its one-byte rank. Any other character becomes one base-letter rank or four bytes: kOtherMark
// and then its case-folded code point, big-endian.
std::string ZKTree_SortKey(std::string_view text) {
  std::string key;
  key.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      key += static_cast<char>(kRanks.rank[b]);
      ++i;
      continue;
    }
    char32_t cp = NextCodePoint(text, i);
    // An accented Latin letter sorts as its base letter.
    if (cp <= 0xFFFF) {
      // Only BMP characters are looked up. For example é (U+00E9) decomposes to 'e' plus a
      // combining accent, so it gets the rank of 'e' and sorts as "e".
      const QString base = QChar(static_cast<char16_t>(cp)).decomposition();
      if (!base.isEmpty() && base[0].unicode() < 0x80 && std::isalpha(base[0].unicode())) {
        key += static_cast<char>(kRanks.rank[base[0].unicode()]);
        continue;
      }
    }
    cp = QChar::toCaseFolded(cp);
    key += static_cast<char>(kOtherMark);
    // Three bytes, high first, keep non-ASCII characters in code point order among themselves.
    key += static_cast<char>((cp >> 16) & 0xFF);
    key += static_cast<char>((cp >> 8) & 0xFF);
    key += static_cast<char>(cp & 0xFF);
  }
  return key;
}

// An empty search matches every cell and an empty cell matches no search. Otherwise both texts are
// cut to the shorter one's length in characters. For example, typed "abc" against cell "AB"
// compares "ab" with "AB" through their sort keys and matches.
bool ZKTree_SearchHit(std::string_view typed, std::string_view cell) {
  if (typed.empty()) return true;
  if (cell.empty()) return false;
  // Cut to the shorter text in characters, then compared as the sort compares.
  auto cut = [](std::string_view s, size_t chars) {
    size_t i = 0;
    // Counts characters with NextCodePoint, so a multi-byte character or a stray byte each counts
    // as one.
    for (size_t k = 0; k < chars && i < s.size(); ++k) NextCodePoint(s, i);
    return s.substr(0, i);
  };
  auto count = [](std::string_view s) {
    size_t i = 0, k = 0;
    for (; i < s.size(); ++k) NextCodePoint(s, i);
    return k;
  };
  const size_t n = std::min(count(typed), count(cell));
  return ZKTree_SortKey(cut(typed, n)) == ZKTree_SortKey(cut(cell, n));
}

// ---- Model -----------------------------------------------------------------------

ZKTreeModel::ZKTreeModel(TZKTree* tree) : FTree(tree) {}
ZKTreeModel::~ZKTreeModel() = default;

// A node's internal pointer is its parent row (nullptr at the top level).
QModelIndex ZKTreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Top-level rows exist for the view only below FPublished. Rows appended but not yet published
  // are invisible to it.
  if (row < 0 || column < 0 || column >= columnCount()) return {};
  if (!parent.isValid())
    return row < FPublished ? createIndex(row, column, nullptr) : QModelIndex();
  TZKTreeItem* p = ItemOf(parent);
  if (!p || row >= p->ChildCount()) return {};
  return createIndex(row, column, p);
}

QModelIndex ZKTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  // The internal pointer is the parent row, so a top-level index has none and its parent is the
  // invalid root.
  const auto* p = static_cast<const TZKTreeItem*>(child.internalPointer());
  if (!p) return {};
  // The parent's own FRow and FParent rebuild its index. Sort keeps FRow current, so this stays
  // right after sorting.
  return createIndex(p->FRow, 0, p->FParent);
}

int ZKTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return FPublished;
  // Only column 0 carries children, as QTreeView expects.
  if (parent.column() > 0) return 0;
  const TZKTreeItem* e = ItemOf(parent);
  return e ? e->ChildCount() : 0;
}

int ZKTreeModel::columnCount(const QModelIndex&) const { return FTree->ColumnCount(); }

TZKTreeItem* ZKTreeModel::AtRow(int row) const {
  if (row < 0 || row >= FPublished) return nullptr;
  return FShown[row];
}

TZKTreeItem* ZKTreeModel::ItemOf(const QModelIndex& index) const {
  // Indexes from another model are rejected, so their internal pointers are never read as rows.
  if (!index.isValid() || index.model() != this) return nullptr;
  const auto* p = static_cast<const TZKTreeItem*>(index.internalPointer());
  return p ? p->Child(index.row()) : AtRow(index.row());
}

// A row is published when its top-level ancestor sits at its FRow within the published rows.
bool ZKTreeModel::Published(const TZKTreeItem* row) const {
  while (row->FParent) row = row->FParent;
  return row->FRow >= 0 && row->FRow < FPublished && FShown[row->FRow] == row;
}

QModelIndex ZKTreeModel::IndexOf(const TZKTreeItem* row, int column) const {
  // A row of another tree, or one not yet published, gives an invalid index. Every change
  // notification built on it is then skipped.
  if (!row || row->Tree != FTree || !Published(row) || column < 0 || column >= columnCount())
    return {};
  return createIndex(row->FRow, column, row->FParent);
}

QVariant ZKTreeModel::data(const QModelIndex& index, int role) const {
  TZKTreeItem* e = ItemOf(index);
  const int col = index.column();
  if (!e || col < 0) return {};
  switch (role) {
    case Qt::DisplayRole:
      // Only text cells give display text. HTML, progress and image cells are painted by the
      // delegate, which would otherwise draw their raw text under them.
      if (col >= e->Cells.Count() || e->Cells.Type(col) != ctText) return {};
      // The text is cut and its line breaks removed by ZKTree_ShownText, so a huge or multi-line
      // cell stays cheap to paint.
      return Q(ZKTree_ShownText(e->Cells.Text(col)));
    case Qt::DecorationRole:
      if (col == 0 && FTree->Images() && e->ImageIndex >= 0 &&
          e->ImageIndex < FTree->Images()->Count())
        return FTree->Images()->Pixmap(e->ImageIndex);
      return {};
    case Qt::ToolTipRole: {
      const std::string hint = FTree->Hint(e, col);
      return hint.empty() ? QVariant() : QVariant(Q(hint));
    }
    case Qt::CheckStateRole:
      if (col == 0 && FTree->ShowCheckbox()) return e->Checked ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::TextAlignmentRole:
      // The column's alignment also reaches the delegate, and right alignment makes SortList sort
      // the column as numbers.
      return QVariant::fromValue(FTree->Column(col).Alignment | Qt::AlignVCenter);
    default:
      return {};
  }
}

bool ZKTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  TZKTreeItem* e = ItemOf(index);
  // Only the check state can be set, and only while checkboxes are shown. The whole row is
  // reported changed, as OnFormatCell may colour it by its state.
  if (!e || role != Qt::CheckStateRole || !FTree->ShowCheckbox()) return false;
  e->Checked = value.toInt() == Qt::Checked;
  emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(columnCount() - 1));
  return true;
}

QVariant ZKTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || !FTree->ValidColumn(section)) return {};
  if (role == Qt::DisplayRole) return Q(FTree->Column(section).Caption);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(FTree->Column(section).Alignment | Qt::AlignVCenter);
  return {};
}

Qt::ItemFlags ZKTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  const TZKTreeItem* e = ItemOf(index);
  // A row without children is flagged so the view draws no expander for it.
  if (!e || e->FChildren.empty()) f |= Qt::ItemNeverHasChildren;
  if (FTree->ShowCheckbox() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

TZKTreeItem* ZKTreeModel::Append(TZKTreeItem* parent) {
  TZKTreeItem* e = &FItems.emplace_back();
  // FIndex is the row's position in creation order, the order GetItem uses.
  e->FIndex = Count() - 1;
  if (!parent) {
    // A top-level row joins FShown without any notice. Publish announces it, so a batch of rows
    // reaches the view as one insert.
    e->FRow = static_cast<int>(FShown.size());
    FShown.push_back(e);
    return e;
  }
  // Under a shown parent the view learns of the child at once; a parent that
  // is not shown yet brings its children along when it is.
  FHasChildren = true;
  // The child goes at the end of its parent's children, and the view hears of it only when IndexOf
  // finds the parent published.
  const int row = parent->ChildCount();
  const QModelIndex node = IndexOf(parent, 0);
  if (node.isValid()) beginInsertRows(node, row, row);
  e->FParent = parent;
  e->FRow = row;
  parent->FChildren.push_back(e);
  if (node.isValid()) endInsertRows();
  return e;
}

TZKTreeItem* ZKTreeModel::Item(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &FItems[index];
}

// Announces every shown row not yet published as one insertion. For example, with 3 published and
// 10 shown, rows 3 to 9 are inserted.
void ZKTreeModel::Publish() {
  const int total = static_cast<int>(FShown.size());
  if (total == FPublished) return;
  beginInsertRows(QModelIndex(), FPublished, total - 1);
  FPublished = total;
  endInsertRows();
}

// A reset, so the view drops every index, including persistent ones, before the rows are
// destroyed.
void ZKTreeModel::Clear() {
  beginResetModel();
  FShown.clear();
  FPublished = 0;
  FHasChildren = false;
  // Last first, as rows were made.
  while (!FItems.empty()) FItems.pop_back();
  endResetModel();
}

// Sorts one sibling list and renumbers FRow to the new positions. Right-aligned columns compare as
// numbers, so "9" comes before "10", where keys would put "10" first.
void ZKTreeModel::SortList(std::vector<TZKTreeItem*>& list, int column,
                           Qt::SortOrder direction) const {
  if (list.size() < 2) return;
  // Keys once per row, then a stable sort: equal rows keep their shown order.
  const size_t n = list.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  const bool numeric = (FTree->Column(column).Alignment & Qt::AlignRight) != 0;
  auto cellOf = [&](size_t i) { return list[i]->Cells.Text(column); };
  auto isProgress = [&](size_t i) { return list[i]->Cells.Type(column) == ctProgress; };
  bool anyProgress = false;
  // The scan stops early. Numbers are needed for a right-aligned column, or for any row whose cell
  // in this column is a progress bar.
  for (size_t i = 0; i < n && !numeric && !anyProgress; ++i) anyProgress = isProgress(i);
  std::vector<int32_t> numbers(numeric || anyProgress ? n : 0);
  std::vector<std::string> keys(numeric ? 0 : n);
  for (size_t i = 0; i < n; ++i) {
    if (!numbers.empty()) numbers[i] = ZKTree_SortNumber(cellOf(i));
    if (!keys.empty()) keys[i] = ZKTree_SortKey(cellOf(i));
  }
  // The kind of the first of the two rows decides, as the list always did.
  auto compare = [&](size_t a, size_t b) {
    // Yields -1, 0 or 1 without subtraction, so large numbers cannot overflow.
    if (numeric || isProgress(a)) return (numbers[a] > numbers[b]) - (numbers[a] < numbers[b]);
    return keys[a].compare(keys[b]);
  };
  // Descending swaps the arguments instead of reversing the result. Equal rows therefore keep
  // their shown order in both directions.
  if (direction == Qt::AscendingOrder)
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return compare(a, b) < 0; });
  else
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return compare(b, a) < 0; });

  std::vector<TZKTreeItem*> sorted(n);
  for (size_t i = 0; i < n; ++i) {
    sorted[i] = list[order[i]];
    sorted[i]->FRow = static_cast<int>(i);
  }
  list.swap(sorted);
}

void ZKTreeModel::Sort(int column, Qt::SortOrder direction) {
  // A flat list with fewer than two rows has nothing to reorder.
  if (!FTree->ValidColumn(column) || (FShown.size() < 2 && !FHasChildren)) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Persistent indexes (current row, selection) are mapped to their rows before sorting and back
  // to those rows' new positions afterwards. Without this the selection would stay at the old
  // places.
  const QModelIndexList before = persistentIndexList();
  std::vector<TZKTreeItem*> held;
  held.reserve(before.size());
  for (const QModelIndex& i : before) held.push_back(ItemOf(i));

  // Every level is sorted, each row's children among themselves.
  SortList(FShown, column, direction);
  if (FHasChildren) {
    // Each row's children are sorted among themselves, so every level is ordered.
    for (TZKTreeItem& e : FItems) SortList(e.FChildren, column, direction);
  }

  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i)
    after.push_back(held[i] ? IndexOf(held[i], before[i].column()) : QModelIndex());
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ZKTreeModel::ColumnsChanged() {
  beginResetModel();
  for (auto& e : FItems) {
    // Each row's cells follow the column count inside a reset, so the view never asks for a column
    // a row does not have.
    e.Cells.Resize(FTree->ColumnCount());
  }
  endResetModel();
}

void ZKTreeModel::RowChanged(const TZKTreeItem* row) {
  const QModelIndex first = IndexOf(row, 0);
  if (!first.isValid()) return;
  emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
}

void ZKTreeModel::CellChanged(const TZKTreeItem* row, int column) {
  const QModelIndex cell = IndexOf(row, column);
  if (cell.isValid()) emit dataChanged(cell, cell);
}

void ZKTreeModel::AllChanged() {
  // Skipped when nothing is published or there are no columns, since index() would give invalid
  // corners.
  if (FPublished == 0 || columnCount() == 0) return;
  emit dataChanged(index(0, 0), index(FPublished - 1, columnCount() - 1));
}

// ---- The control -----------------------------------------------------------------

TZKTree::TZKTree(QWidget* parent) : QObject(parent), FModel(std::make_unique<ZKTreeModel>(this)) {
  // The panel, not the tree object, is the widget that goes into a window. It holds the view with
  // no margins and draws a theme line on all four sides.
  FPanel = new TZKPanel(parent);
  FPanel->SetMyTheme(ptWindows);
  FPanel->SetMyThemeLineLeft(true);
  FPanel->SetMyThemeLineUpper(true);
  FPanel->SetMyThemeLineRight(true);
  FPanel->SetMyThemeLineBottom(true);
  auto* layout = new QVBoxLayout(FPanel);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FView = new ZKTreeView(this, FPanel);
  FView->setModel(FModel.get());
  layout->addWidget(FView);
}

TZKTree::~TZKTree() {
  // The view goes first so that nothing paints or asks for a freed row.
  delete FPanel.data();
  FView = nullptr;
}

QWidget* TZKTree::Widget() const { return FPanel; }

void TZKTree::AddColumn(const TZKTreeColumn& column) {
  FColumns.push_back(column);
  // Clears the cached lowercase names so that InitColumnVariable rebuilds them with the new
  // column.
  FColumnNames.clear();
  // Resets the model first, so the header already has the new section when it is sized below.
  FModel->ColumnsChanged();
  const int i = ColumnCount() - 1;
  FView->header()->resizeSection(i, MyDpi_Scale(column.Width));
  if (column.Fixed) FView->header()->setSectionResizeMode(i, QHeaderView::Fixed);
}

int TZKTree::ColumnCount() const { return static_cast<int>(FColumns.size()); }

void TZKTree::ApplyOptions() {
  // Reapplies every view option from the stored fields, so each setter can be called before the
  // view exists in its final form.
  FView->SetTreeStyle(FTreeViewStyle);
  FView->setUniformRowHeights(true);
  FView->setAllColumnsShowFocus(true);
  FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FView->setSelectionBehavior(QAbstractItemView::SelectRows);
  FView->SetHotTrack(FHottrack);
  FView->setFrameShape(QFrame::NoFrame);
  SetShowHeader(FShowHeader);
  SetAllowSort(FAllowSort);
  SetMultiSelect(FMultiSelect);
  SetShowCheckbox(FShowCheckbox);
  ApplyTreeColors();
}

void TZKTree::SetTreeViewStyle(bool on) {
  FTreeViewStyle = on;
  // Before Loaded the style is only stored. Loaded applies it with the other options.
  if (FLoaded) ApplyOptions();
}

void TZKTree::Loaded() {
  SetShowHeader(FShowHeader);
  BuildColumnNames();
  ApplyOptions();
  // Fonts and heights: the default UI font; rows at least 17 pixels.
  QFont font(Q(MyDefaultFontName()));
  font.setPointSize(MyDefaultFontSize());
  FView->setFont(font);
  FView->header()->setFont(font);
  const QFontMetrics fm(font);
  // The header is at least 20 pixels tall, or the font height plus 2.
  FView->header()->setMinimumHeight(std::max(fm.height() + 2, 20));
  // Set before the callback, so a handler that changes options sees them applied at once.
  FLoaded = true;
  if (aaa_OnInitColumnVariables) aaa_OnInitColumnVariables(this);
}

TZKTreeItem* TZKTree::AddItem() { return AddChildItem(nullptr); }

TZKTreeItem* TZKTree::AddChildItem(TZKTreeItem* parent) {
  // A row of another list, or one already cleared, cannot hold children here.
  if (parent && (parent->Tree != this || !parent->IsValid())) parent = nullptr;
  // Only a warning: the row is still added, with no cells.
  if (FColumns.empty()) MyMsgBox_InfoTop("ZKTree: No columns defined");
  // Outside any other update this publishes the row at once. Inside an outer BeginUpdate the row
  // stays hidden until the outermost EndUpdate.
  BeginUpdate();
  TZKTreeItem* e = FModel->Append(parent);
  e->Tree = this;
  e->Cells.Resize(ColumnCount());
  EndUpdate();
  return e;
}

TZKTreeItem* TZKTree::GetItem(int i) const { return FModel->Item(i); }
int TZKTree::GetCount() const { return FModel->Count(); }

void TZKTree::Clear() {
  BeginUpdate();
  FModel->Clear();
  EndUpdate();
  // New rows may take the old rows' addresses, so the last selected row is forgotten and
  // FireSelectRow fires again for them.
  FLastSelected = nullptr;
  // Rows added from now on stand in the order they come: an arrow kept from
  // the old rows would tell a sort that is not there.
  FSortColumn = -1;
  FSortDirection = Qt::AscendingOrder;
  FView->header()->setSortIndicator(-1, Qt::AscendingOrder);
}

void TZKTree::BuildColumnNames() {
  // Built once and kept until AddColumn clears it.
  if (!FColumnNames.empty()) return;
  for (const auto& c : FColumns) FColumnNames.push_back(LowerAscii(c.Name));
}

// Matches the name without regard to ASCII case; the first column of that name wins. An unknown
// name leaves the variable unchanged.
void TZKTree::InitColumnVariable(int& variable, const std::string& name) {
  BuildColumnNames();
  const std::string key = LowerAscii(name);
  for (size_t i = 0; i < FColumnNames.size(); ++i) {
    if (FColumnNames[i] == key) {
      variable = static_cast<int>(i);
      return;
    }
  }
}

void TZKTree::SetColumnCaption(int column, const std::string& text) {
  if (!ValidColumn(column)) return;
  FColumns[column].Caption = text;
  // The header rereads the caption through headerData and repaints that section.
  emit FModel->headerDataChanged(Qt::Horizontal, column, column);
}

void TZKTree::SetColumnVisible(int column, bool visible) {
  if (!ValidColumn(column)) return;
  QHeaderView* header = FView->header();
  // Nothing to do when the section is already in the asked state. A hidden column's kept width
  // would otherwise be overwritten with zero.
  if (visible == !header->isSectionHidden(column)) return;
  // The header gives a hidden section no size, so the column's width is kept
  // here while it is hidden: it is saved as it is and comes back with it.
  if (visible) {
    header->setSectionHidden(column, false);
    const auto kept = FHiddenWidths.find(column);
    if (kept != FHiddenWidths.end()) {
      header->resizeSection(column, kept->second);
      FHiddenWidths.erase(kept);
    }
  } else {
    FHiddenWidths[column] = header->sectionSize(column);
    header->setSectionHidden(column, true);
  }
}

void TZKTree::SetColumnWidth(int column, int pixels) {
  if (!ValidColumn(column)) return;
  if (FView->header()->isSectionHidden(column)) {
    // A hidden column only stores the width. SetColumnVisible applies it when the column is shown.
    FHiddenWidths[column] = pixels;
    return;
  }
  FView->header()->resizeSection(column, pixels);
}

int TZKTree::ColumnWidth(int column) const {
  if (!ValidColumn(column)) return 0;
  const auto kept = FHiddenWidths.find(column);
  // A hidden column reports its kept width, not the header's zero.
  return kept != FHiddenWidths.end() ? kept->second : FView->header()->sectionSize(column);
}

bool TZKTree::SaveColumnWidths(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  // The section is erased first, so keys of columns no longer present do not linger.
  ini.EraseSection(section);
  for (int i = 0; i < ColumnCount(); ++i)
    ini.WriteInteger(section, LowerAscii(FColumns[i].Name) + "_width",
                     MyDpi_Unscale(ColumnWidth(i)));
  // Succeeds when nothing changed or when the file was written.
  return !ini.Modified() || ini.UpdateFile();
}

void TZKTree::LoadColumnWidths(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  for (int i = 0; i < ColumnCount(); ++i) {
    const int stored = ini.ReadInteger(section, LowerAscii(FColumns[i].Name) + "_width",
                                       MyDpi_Unscale(ColumnWidth(i)));
    // Earlier versions saved a hidden column as 0: no width the user chose,
    // so the column keeps the one it has.
    if (stored <= 0) continue;
    int width = MyDpi_ClampToScreenWidth(MyDpi_Scale(stored));
    // Kept within the screen and at least 10 scaled pixels wide, so no loaded width hides a
    // column.
    width = std::max(width, MyDpi_Scale(10));
    SetColumnWidth(i, width);
  }
}

TZKTreeItem* TZKTree::ItemOfNode(const QModelIndex& node) const { return FModel->ItemOf(node); }

QModelIndex TZKTree::NodeOf(const TZKTreeItem* row, int column) const {
  return FModel->IndexOf(row, column);
}

TZKTreeItem* TZKTree::GetFirst() const { return FModel->AtRow(0); }

// Walks in display order, depth first, visiting children whether or not they are expanded. It
// returns nullptr after the last published row.
TZKTreeItem* TZKTree::GetNext(const TZKTreeItem* row) const {
  if (!row || !row->IsValid() || row->Tree != this) return nullptr;
  if (row->ChildCount() > 0) return row->Child(0);
  // Else the next sibling of the row or of the nearest parent that has one.
  for (const TZKTreeItem* e = row; e; e = e->Parent()) {
    // A top-level row's next sibling is the next published row. AtRow returns nullptr past the
    // end, which ends the walk.
    if (!e->Parent()) return FModel->AtRow(e->Row() + 1);
    if (TZKTreeItem* next = e->Parent()->Child(e->Row() + 1)) return next;
  }
  return nullptr;
}

bool TZKTree::IsSelected(const TZKTreeItem* row) const {
  if (!row || !row->IsValid() || row->Tree != this) return false;
  const QModelIndex node = FModel->IndexOf(row, 0);
  return node.isValid() && FView->selectionModel()->isRowSelected(node.row(), node.parent());
}

TZKTreeItem* TZKTree::GetFirstSelected() const {
  // With children, selection is checked row by row in display order. A flat list reads the
  // selection ranges directly.
  if (FModel->HasChildren()) {
    for (TZKTreeItem* e = GetFirst(); e; e = GetNext(e))
      if (IsSelected(e)) return e;
    return nullptr;
  }
  int best = -1;
  for (const QItemSelectionRange& r : FView->selectionModel()->selection())
    if (best < 0 || r.top() < best) best = r.top();
  return FModel->AtRow(best);
}

TZKTreeItem* TZKTree::GetNextSelected(const TZKTreeItem* row) const {
  if (!row || !row->IsValid() || row->Tree != this) return nullptr;
  if (FModel->HasChildren()) {
    for (TZKTreeItem* e = GetNext(row); e; e = GetNext(e))
      if (IsSelected(e)) return e;
    return nullptr;
  }
  const int after = row->Row() + 1;
  int best = -1;
  for (const QItemSelectionRange& r : FView->selectionModel()->selection()) {
    // The first selected row after the given one within each range. For example, with ranges 2–4
    // and 7–9, row 3 gives 4 and row 4 gives 7.
    const int candidate = r.bottom() < after ? -1 : std::max(r.top(), after);
    if (candidate >= 0 && (best < 0 || candidate < best)) best = candidate;
  }
  return FModel->AtRow(best);
}

std::vector<TZKTreeItem*> TZKTree::GetSelectedItems() const {
  std::vector<TZKTreeItem*> out;
  if (FModel->HasChildren()) {
    for (TZKTreeItem* e = GetFirst(); e; e = GetNext(e))
      if (IsSelected(e)) out.push_back(e);
    return out;
  }
  const int rows = FModel->rowCount();
  // Marks rows instead of listing ranges, so overlapping ranges give each row once and the result
  // is in row order.
  std::vector<char> marked(static_cast<size_t>(rows), 0);
  for (const QItemSelectionRange& r : FView->selectionModel()->selection())
    for (int row = std::max(r.top(), 0); row <= std::min(r.bottom(), rows - 1); ++row)
      marked[static_cast<size_t>(row)] = 1;
  for (int row = 0; row < rows; ++row)
    if (marked[static_cast<size_t>(row)])
      if (TZKTreeItem* e = FModel->AtRow(row)) out.push_back(e);
  return out;
}

void TZKTree::SelectAndFire(TZKTreeItem* row, bool clearFirst) {
  if (!row || !row->IsValid() || row->Tree != this) return;
  const QModelIndex index = FModel->IndexOf(row, 0);
  if (!index.isValid()) return;
  // Added to the selection, as the list always did; SelectFirst clears first.
  FView->SelectRowFromHere(
      index, (clearFirst ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) |
                 QItemSelectionModel::Rows);
  FView->scrollTo(index, QAbstractItemView::EnsureVisible);
  FireSelectRow(row);
}

void TZKTree::SelectItem(TZKTreeItem* row) { SelectAndFire(row, false); }

// Clears first and then adds the first row, so it ends up the only selected row.
void TZKTree::SelectFirst() {
  FView->selectionModel()->clearSelection();
  SelectAndFire(GetFirst(), false);
}

void TZKTree::ClearSelection() { FView->selectionModel()->clearSelection(); }

void TZKTree::FireSelectRow(TZKTreeItem* row) {
  // Fires once per row: selecting the row that was last reported again does nothing.
  if (!OnSelectRow || !row || row == FLastSelected) return;
  FLastSelected = row;
  OnSelectRow(FView, row);
}

void TZKTree::CurrentNodeChanged(const QModelIndex& node) { FireSelectRow(FModel->ItemOf(node)); }

void TZKTree::BeginUpdate() {
  // Counts nesting. Only the first call stops painting.
  if (FUpdateCount++ == 0) FView->setUpdatesEnabled(false);
}

void TZKTree::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate is ignored.
  if (FUpdateCount == 0) return;
  // Only the outermost call publishes new rows, reports all data changed and paints again. For
  // example, Begin, Begin, End does nothing and the second End publishes.
  if (--FUpdateCount > 0) return;
  FModel->Publish();
  FModel->AllChanged();
  FView->setUpdatesEnabled(true);
}

bool TZKTree::Focused() const { return FView->hasFocus(); }
void TZKTree::SetFocus() { FView->setFocus(Qt::OtherFocusReason); }

void TZKTree::RepaintNode(TZKTreeItem* row, int column) {
  // During an update nothing is reported. EndUpdate's AllChanged covers every change made
  // meanwhile.
  if (Updating()) return;
  bool sorted = false;
  // A change in the sort column, or a column of -1 for any column, re-sorts at once. The changed
  // row is then scrolled into view at its new place.
  if (FAllowSort && FSortColumn >= 0 && (column == FSortColumn || column == -1)) {
    FModel->Sort(FSortColumn, FSortDirection);
    sorted = true;
    if (row && row->IsValid()) FView->scrollTo(FModel->IndexOf(row, 0));
  }
  if (!row) {
    FView->viewport()->update();
  } else if (sorted || !ValidColumn(column)) {
    // After a sort, or when the column is not valid (such as -1), the whole row is reported.
    FModel->RowChanged(row);
  } else {
    // The view finds each cell it is told of on its own, so it hears of this
    // one alone (and paints its row again, see ZKTreeView::dataChanged).
    FModel->CellChanged(row, column);
  }
}

void TZKTree::RowChanged(TZKTreeItem* row) { FModel->RowChanged(row); }

void TZKTree::SortBy(int column, Qt::SortOrder direction) {
  if (!FAllowSort || !ValidColumn(column)) return;
  FSortColumn = column;
  FSortDirection = direction;
  FView->header()->setSortIndicator(column, direction);
  FModel->Sort(column, direction);
}

void TZKTree::HeaderClick(int column) {
  if (!FAllowSort || !ValidColumn(column)) return;
  // Clicking the column already sorted ascending turns it descending. Any other click sorts
  // ascending, so clicking one column three times gives ascending, descending, ascending.
  const Qt::SortOrder direction = (column == FSortColumn && FSortDirection == Qt::AscendingOrder)
                                      ? Qt::DescendingOrder
                                      : Qt::AscendingOrder;
  SortBy(column, direction);
  // Keeps the first selected row in view after the rows move.
  if (TZKTreeItem* first = GetFirstSelected()) FView->scrollTo(FModel->IndexOf(first, 0));
}

void TZKTree::SetAllowSort(bool on) {
  FAllowSort = on;
  QHeaderView* header = FView->header();
  header->setSectionsClickable(on);
  header->setHighlightSections(false);
  header->setSortIndicatorShown(on);
  header->setSortIndicator(on ? FSortColumn : -1, FSortDirection);
  // Turning sorting off forgets the column and direction, so turning it on again starts unsorted.
  if (!on) {
    // The rows keep the order they are shown in.
    FSortColumn = -1;
    FSortDirection = Qt::AscendingOrder;
    header->setSortIndicator(-1, Qt::AscendingOrder);
  }
}

void TZKTree::SetMultiSelect(bool on) {
  FMultiSelect = on;
  FView->setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                             : QAbstractItemView::SingleSelection);
}

void TZKTree::SetHighlightAlpha(bool on) {
  FHighlightAlpha = on;
  ApplyTreeColors();
}

void TZKTree::SetShowCheckbox(bool on) {
  FShowCheckbox = on;
  if (!on) {
    // Hiding the checkboxes unchecks every row, created or not yet published.
    for (int i = 0; i < GetCount(); ++i) GetItem(i)->Checked = false;
  }
  if (!Updating()) FModel->AllChanged();
}

void TZKTree::SetShowHeader(bool on) {
  FShowHeader = on;
  FView->setHeaderHidden(!on);
}

void TZKTree::SetAutoSizeSingleColumn(bool on) {
  FAutoSizeSingleColumn = on;
  AutoSize();
}

void TZKTree::SetImages(ImageList* images) {
  FImages = images;
  // The connection's context is the viewport, so it ends when the viewport is destroyed.
  if (images)
    connect(images, &ImageList::changed, FView->viewport(),
            [this] { FView->viewport()->update(); });
}

void TZKTree::AutoSize() {
  if (!FAutoSizeSingleColumn || FColumns.empty()) return;
  // Sizes the first visible column to the viewport's width. When every column is hidden, column 0
  // is sized.
  int column = 0;
  for (int i = 0; i < ColumnCount(); ++i) {
    if (!FView->header()->isSectionHidden(i)) {
      column = i;
      break;
    }
  }
  FView->header()->resizeSection(column, FView->viewport()->width());
}

void TZKTree::DoubleClicked() {
  if (OnDblClick && FView->selectionModel()->hasSelection()) OnDblClick(FView);
}

bool TZKTree::KeyDown(int& key, Qt::KeyboardModifiers modifiers) {
  // The handler swallows a key by setting it to 0. The view then does nothing more with it.
  if (OnKeyDown) OnKeyDown(FView, key, modifiers);
  return key == 0;
}

std::string TZKTree::Hint(TZKTreeItem* row, int column) {
  std::string hint;
  // Empty unless hints are on and a handler is set. An empty hint gives the view no tooltip.
  if (FShowHint && OnGetHint && row) OnGetHint(FView, row, column, hint);
  return hint;
}

void TZKTree::Search(const std::string& typed) {
  // A negative FIncrementalSearch column turns searching off.
  if (FIncrementalSearch < 0 || !ValidColumn(FIncrementalSearch) || typed.empty()) return;
  // Always from the top, as the list searched.
  for (TZKTreeItem* e = GetFirst(); e; e = GetNext(e)) {
    if (ZKTree_SearchHit(typed, e->Cells.Text(FIncrementalSearch))) {
      // The hit becomes the only selected row.
      FView->selectionModel()->clearSelection();
      SelectAndFire(e, false);
      return;
    }
  }
}

bool TZKTree::RowSelectedAndFocused(const TZKTreeItem* row) const {
  return Focused() && IsSelected(row);
}

void TZKTree::ApplyTreeColors() {
  QPalette pal = FView->palette();
  // With the alpha highlight, the selection is a fixed colour with normal text. Otherwise it uses
  // the system highlight colours.
  const QColor selection = ColorToQColor(FHighlightAlpha ? TColor(0xF2E4D7) : clHighlight);
  const QColor selectionText = ColorToQColor(FHighlightAlpha ? clWindowText : clHighlightText);
  // Active and Inactive get the same colours, so a window losing activation does not change the
  // list's look. Focus is handled by the delegate.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    pal.setColor(g, QPalette::Base, ColorToQColor(clWindow));
    pal.setColor(g, QPalette::Window, ColorToQColor(clWindow));
    pal.setColor(g, QPalette::Text, ColorToQColor(clWindowText));
    pal.setColor(g, QPalette::Button, ColorToQColor(clBtnFace));
    pal.setColor(g, QPalette::ButtonText, ColorToQColor(clWindowText));
    pal.setColor(g, QPalette::Highlight, selection);
    pal.setColor(g, QPalette::HighlightedText, selectionText);
  }
  pal.setColor(QPalette::Disabled, QPalette::Text, ColorToQColor(clBtnShadow));
  FView->setPalette(pal);
  FView->viewport()->update();
}

void TZKTree::DrawProgressCell(QPainter& p, const QRect& cell, int percent) const {
  // Inset 6 scaled pixels left and right and 2 top and bottom. A cell too small for that draws
  // nothing.
  QRect r = cell.adjusted(MyDpi_Scale(6), MyDpi_Scale(2), -MyDpi_Scale(6), -MyDpi_Scale(2));
  if (r.width() <= 0 || r.height() <= 0) return;
  p.fillRect(r, ColorToQColor(clWindow));
  p.setPen(ColorToQColor(0xE0E0E0));
  p.setBrush(Qt::NoBrush);
  p.drawRect(r.adjusted(0, 0, -1, -1));
  // The bar fills the inside of the one-pixel frame.
  r.adjust(1, 1, -1, -1);
  const int bar = ZKTree_ProgressBarWidth(r.width(), percent);
  if (bar <= 0 || r.height() <= 0) return;
  const QRect filled(r.left(), r.top(), bar, r.height());
  p.fillRect(filled, ColorToQColor(0xD77800));
}

// ---- Painting helpers ------------------------------------------------------------

TColor LightenColor(TColor c, int percent) {
  const TColor rgb = ColorToRGB(c);
  if (percent == 0) return rgb;
  // A positive percentage moves a channel towards 255 by that share, rounding up. A negative one
  // moves it towards 0. For example 100 at 70% gives 100 + (155 × 70 + 99) / 100 = 209, and 200 at
  // -7% gives 186.
  auto channel = [percent](int v) {
    int out;
    if (percent >= 0)
      out = v + ((255 - v) * percent + 99) / 100;
    else
      out = static_cast<int>(v + v * percent / 100.0);
    // Clamped: a wide percentage must not wrap a channel round.
    return std::clamp(out, 0, 255);
  };
  return MyRGB(static_cast<uint8_t>(channel(MyRed(rgb))),
               static_cast<uint8_t>(channel(MyGreen(rgb))),
               static_cast<uint8_t>(channel(MyBlue(rgb))));
}

int ZKTree_ProgressBarWidth(int innerWidth, int percent) {
  // For example, 37% of 100 pixels is 37 and 150% is capped at 100. Zero or negative percentages
  // and widths give no bar.
  if (innerWidth <= 0 || percent <= 0) return 0;
  // Computed in 64 bits, so a large width times a large percentage cannot overflow.
  const int64_t w = int64_t(innerWidth) * percent / 100;
  return static_cast<int>(std::min<int64_t>(w, innerWidth));
}

void DrawHeaderBackground(QPainter& p, const QRect& rect, bool pressed) {
  // The fill shows through only in the bottom pixel row, which serves as the line under the
  // header.
  const TColor line = LightenColor(clBtnFace, -7);
  p.fillRect(rect, ColorToQColor(line));
  QRect r = rect.adjusted(0, 0, 0, -MyDpi_Scale(1));
  // A pressed section shows no gradient, only a highlight line on its left edge.
  if (pressed) {
    // A raised outer edge on the left side.
    p.setPen(ColorToQColor(clBtnHighlight));
    p.drawLine(r.left(), r.top(), r.left(), r.bottom());
    return;
  }
  // Gradient from a lighter face at the top to the face colour, with a separator line at the right
  // edge.
  VerticalGradient(p, r, LightenColor(clBtnFace, 70), clBtnFace);
  r.adjust(0, 0, 0, -1);
  p.setPen(ColorToQColor(line));
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
}

int32_t MyDpi_ScreenDpi() { return MyDpi_PixelsPerInch(); }
int32_t MyDpi_ScaleTree(int32_t pixels) { return MyDpi_Scale(pixels); }

// ---- Header ----------------------------------------------------------------------

ZKHeaderView::ZKHeaderView(TZKTree* tree, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), FTree(tree) {
  setSectionsMovable(false);
  setMinimumSectionSize(0);
  setStretchLastSection(false);
  setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  connect(this, &QHeaderView::sectionClicked, this,
          [this](int section) { FTree->HeaderClick(section); });
  // Move events arrive without a button pressed, so the hot section can follow the mouse.
  setMouseTracking(true);
}

void ZKHeaderView::SetHotSection(int section) {
  // Only the old and the new section repaint, and only on a change.
  if (section == FHotSection) return;
  const int old = FHotSection;
  FHotSection = section;
  if (old >= 0) updateSection(old);
  if (section >= 0) updateSection(section);
}

void ZKHeaderView::mouseMoveEvent(QMouseEvent* event) {
  QHeaderView::mouseMoveEvent(event);
  // Only sections that sort on a click are hot.
  SetHotSection(sectionsClickable() ? logicalIndexAt(event->position().toPoint()) : -1);
}

bool ZKHeaderView::viewportEvent(QEvent* event) {
  // Leaving the header clears the hot section, so no section stays highlighted.
  if (event->type() == QEvent::Leave || event->type() == QEvent::HoverLeave) SetHotSection(-1);
  return QHeaderView::viewportEvent(event);
}

void ZKHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!rect.isValid()) return;
  painter->save();
  // Pressed is read from the live mouse state: left button down and the cursor over this section
  // of this header.
  const bool pressed = sectionsClickable() && (QApplication::mouseButtons() & Qt::LeftButton) &&
                       logicalIndexAt(mapFromGlobal(QCursor::pos())) == logicalIndex &&
                       underMouse();
  DrawHeaderBackground(*painter, rect, pressed);
  QStyleOptionHeader opt;
  initStyleOption(&opt);
  opt.rect = rect;
  opt.section = logicalIndex;
  // The caption comes through the model, so SetColumnCaption's headerDataChanged repaints with the
  // new text.
  opt.text = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
  opt.textAlignment = FTree->ValidColumn(logicalIndex)
                          ? (FTree->Column(logicalIndex).Alignment | Qt::AlignVCenter)
                          : Qt::AlignLeft | Qt::AlignVCenter;
  const bool hot = logicalIndex == FHotSection && sectionsClickable();
  // A hot section draws its caption in the shadow colour.
  opt.palette.setColor(QPalette::ButtonText, ColorToQColor(hot ? clBtnShadow : clWindowText));
  opt.sortIndicator = QStyleOptionHeader::None;
  if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
    opt.sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                   : QStyleOptionHeader::SortUp;
  // The label is inset 4 pixels on each side, and the arrow is drawn separately below.
  opt.rect = rect.adjusted(4, 0, -4, 0);
  style()->drawControl(QStyle::CE_HeaderLabel, &opt, painter, this);
  if (opt.sortIndicator != QStyleOptionHeader::None) {
    QStyleOptionHeader arrow = opt;
    const int size = rect.height() / 2;
    // A square half the section's height, 4 pixels from the right edge and centred vertically.
    arrow.rect =
        QRect(rect.right() - size - 4, rect.top() + (rect.height() - size) / 2, size, size);
    style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
  }
  painter->restore();
}

// ---- Delegate --------------------------------------------------------------------

ZKTreeDelegate::ZKTreeDelegate(TZKTree* tree, QObject* parent)
    : QStyledItemDelegate(parent), FTree(tree) {}

QSize ZKTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize s = QStyledItemDelegate::sizeHint(option, index);
  const QFontMetrics fm(option.font);
  // Rows are at least 17 pixels tall, or the font height plus 2.
  s.setHeight(std::max({17, fm.height() + 2, s.height()}));
  return s;
}

void ZKTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  TZKTreeItem* e = FTree->ItemOfNode(index);
  const int col = index.column();
  // Cells the row does not have fall back to the base delegate.
  if (!e || col < 0 || col >= e->Cells.Count()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const bool focused = FTree->Focused();
  const bool selected = (option.state & QStyle::State_Selected) != 0;
  QStyleOptionViewItem opt(option);
  // The selection is painted here, in colours that follow the view's focus
  // (not the window's activation), whatever the style would do.
  opt.state &= ~(QStyle::State_HasFocus | QStyle::State_Selected);
  const QPalette& pal = FTree->VT()->palette();
  QColor textColor = pal.color(QPalette::Active, QPalette::Text);
  if (selected) {
    // A focused view fills the highlight colour. An unfocused one fills the button face and keeps
    // normal text, so the selection fades when focus leaves.
    painter->fillRect(option.rect, focused ? pal.color(QPalette::Active, QPalette::Highlight)
                                           : ColorToQColor(clBtnFace));
    if (focused) textColor = pal.color(QPalette::Active, QPalette::HighlightedText);
  }
  // Sets both colour groups, so the style picks the colour whatever the window's activation.
  auto setText = [&opt](const QColor& c) {
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
      opt.palette.setColor(g, QPalette::Text, c);
  };
  setText(textColor);

  const TZKTreeCellType kind = e->Cells.Type(col);
  if (kind == ctText) {
    TColor eventColor = clWindowText;
    bool eventBold = false;
    // The handler can change the colour and bold; it is told only whether the cell is selected in
    // a focused view.
    if (FTree->OnFormatCell)
      FTree->OnFormatCell(FTree, e, selected && focused, col, eventColor, eventBold);
    const TZKCellStyle style =
        ZKTree_CellTextStyle(e->TextColor, e->Cells.Color(col), eventColor, eventBold, e->Bold,
                             selected, focused, FTree->HighlightAlpha());
    // A default style colour leaves the highlight or normal text colour set above.
    if (style.Color != clNone) setText(ColorToQColor(style.Color));
    opt.font.setBold(style.Bold);
    // The hot row underlines its text cells only.
    if (FTree->VT()->IsHot(index)) opt.font.setUnderline(true);
    QStyledItemDelegate::paint(painter, opt, index);
  } else {
    // The base paint draws the background, icon and checkbox. Non-text cells give no display text,
    // so nothing is drawn over them.
    QStyledItemDelegate::paint(painter, opt, index);
    painter->save();
    // Leaves room for the checkbox in column 0's layout.
    const int check = FTree->ShowCheckbox() ? MyDpi_Scale(22) : 0;
    if (kind == ctHtml) {
      QFont font(QString::fromStdString(MyDefaultFontName()));
      font.setPointSize(MyDefaultFontSize());
      // Normal text on a focused selection with the normal highlight uses the highlight text
      // colour, as ZKTree_CellTextStyle does for plain text.
      const TColor color =
          (selected && focused && !FTree->HighlightAlpha()) ? clHighlightText : clWindowText;
      TQtMarkupCanvas canvas(painter, font, color);
      const QRect r = option.rect.adjusted(MyDpi_Scale(4) + check, 0, -MyDpi_Scale(6), 0);
      TMyDrawHtmlInfo info;
      DrawMarkupText(info, canvas, r, e->GetText(col), false, QPoint(0, 0), MyDpi_Scale(1), false,
                     true);
    } else if (kind == ctProgress) {
      FTree->DrawProgressCell(*painter, option.rect, e->GetProgress(col));
    } else if (kind == ctImage) {
      const int image = e->GetIntValue(col);
      ImageList* images = FTree->Images();
      if (images && image >= 0 && image < images->Count())
        painter->drawPixmap(option.rect.left() + MyDpi_Scale(3) + check,
                            option.rect.top() + MyDpi_Scale(2), images->Pixmap(image));
    }
    painter->restore();
  }
  // The list style draws grid lines. The tree style draws none.
  if (FTree->TreeViewStyle()) return;
  // Grid lines at each cell's right and bottom.
  painter->save();
  painter->setPen(ColorToQColor(clBtnFace));
  painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
  painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
  painter->restore();
}

// ---- View ------------------------------------------------------------------------

ZKTreeView::ZKTreeView(TZKTree* tree, QWidget* parent) : QTreeView(parent), FTree(tree) {
  setHeader(new ZKHeaderView(tree, this));
  setItemDelegate(new ZKTreeDelegate(tree, this));
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // Typed letters gather into one search until the timer fires; keyboardSearch restarts it.
  FTypedReset.setSingleShot(true);
  connect(&FTypedReset, &QTimer::timeout, this, [this] { FTyped.clear(); });
}

void ZKTreeView::SetHotTrack(bool on) {
  FHotTrack = on;
  // Tracking delivers moves with no button pressed, so the hot row can follow the mouse.
  viewport()->setMouseTracking(on);
  if (!on) SetHotRow(QModelIndex());
}

void ZKTreeView::SetTreeStyle(bool on) {
  FTreeStyle = on;
  // The list style shows no children: no root lines, nothing to expand.
  setRootIsDecorated(on);
  setItemsExpandable(on);
  setExpandsOnDoubleClick(on);
  // Collapses so that no children stay shown while the list style hides expanders.
  if (!on) collapseAll();
  viewport()->update();
}

bool ZKTreeView::IsHot(const QModelIndex& node) const {
  // Compares row and parent only, so every cell of the hot row counts as hot.
  return FHotRow.isValid() && node.row() == FHotRow.row() && node.parent() == FHotRow.parent();
}

void ZKTreeView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                             const QList<int>& roles) {
  // A changed cell paints its whole row again, as the row's colour may follow
  // it (OnFormatCell): the view asks for the cell's place to repaint it, only
  // when shown and laid out, and gets the row's.
  FWholeRow = topLeft == bottomRight;
  QTreeView::dataChanged(topLeft, bottomRight, roles);
  FWholeRow = false;
}

QRect ZKTreeView::visualRect(const QModelIndex& index) const {
  const QRect cell = QTreeView::visualRect(index);
  if (!FWholeRow || cell.isEmpty()) return cell;
  // Widened to the viewport's width, so every cell of the row repaints.
  return QRect(0, cell.top(), viewport()->width(), cell.height());
}

void ZKTreeView::UpdateRow(const QModelIndex& node) {
  if (!node.isValid()) return;
  const QRect r = visualRect(node);
  // Full width, as the hot row's underline and colours may cover every column.
  viewport()->update(QRect(0, r.top(), viewport()->width(), r.height()));
}

void ZKTreeView::SetHotRow(const QModelIndex& node) {
  const QModelIndex row = node.isValid() ? node.siblingAtColumn(0) : QModelIndex();
  if (row == FHotRow) return;
  // The old row repaints to lose its underline and the new one to gain it.
  const QModelIndex old = FHotRow;
  FHotRow = row;
  UpdateRow(old);
  UpdateRow(row);
}

bool ZKTreeView::viewportEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
      // Kept so that a scroll can find the row now under a still mouse.
      FMouseAt = static_cast<QMouseEvent*>(event)->position().toPoint();
      if (FHotTrack) SetHotRow(indexAt(*FMouseAt));
      break;
    case QEvent::Leave:
      FMouseAt.reset();
      SetHotRow(QModelIndex());
      break;
    default:
      break;
  }
  return QTreeView::viewportEvent(event);
}

void ZKTreeView::scrollContentsBy(int dx, int dy) {
  QTreeView::scrollContentsBy(dx, dy);
  // The rows move under a mouse that stands still: the hot row is the one
  // under it now.
  if (FHotTrack && FMouseAt) SetHotRow(indexAt(*FMouseAt));
}

void ZKTreeView::keyboardSearch(const QString& search) {
  // With searching off, typed letters do nothing, not even the view's own search.
  if (FTree->IncrementalSearch() < 0) return;
  FTyped += search;
  FTypedReset.start(QApplication::keyboardInputInterval());
  const QByteArray typed = FTyped.toUtf8();
  FTree->Search(std::string(typed.constData(), static_cast<size_t>(typed.size())));
}

void ZKTreeView::SelectRowFromHere(const QModelIndex& node,
                                   QItemSelectionModel::SelectionFlags command) {
  // The view keeps where Shift grows the selection from and moves it only when
  // it makes a row current itself, with a command that starts a selection; the
  // selection model alone would leave it at the row clicked before.
  FCommand = command;
  // FCommand is set only while setCurrentIndex runs, so later mouse and key selections use the
  // view's normal commands.
  setCurrentIndex(node);
  FCommand.reset();
}

QItemSelectionModel::SelectionFlags ZKTreeView::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
  if (FCommand) return *FCommand;
  return QTreeView::selectionCommand(index, event);
}

void ZKTreeView::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  // The owner's handler comes first and may swallow the key.
  if (FTree->KeyDown(key, event->modifiers())) {
    event->accept();
    return;
  }
  // The list never copied cells by itself; Ctrl+C belongs to the owner.
  if (event->matches(QKeySequence::Copy)) {
    event->accept();
    return;
  }
  QTreeView::keyPressEvent(event);
}

void ZKTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
  QTreeView::mouseDoubleClickEvent(event);
  // OnDblClick fires only when some row is selected.
  FTree->DoubleClicked();
}

void ZKTreeView::resizeEvent(QResizeEvent* event) {
  QTreeView::resizeEvent(event);
  // Keeps a single auto-sized column as wide as the viewport.
  FTree->AutoSize();
}

void ZKTreeView::showEvent(QShowEvent* event) {
  QTreeView::showEvent(event);
  // Shown, the viewport has its width; later changes come as resizes. Never
  // from a paint: a column resized there would paint again.
  FTree->AutoSize();
}

void ZKTreeView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  // Each shown column's cell goes straight to the delegate, which paints
  // selection and text itself, so no style adds its own look. In the tree
  // style the first column is indented by the row's depth, with its branches
  // in front.
  const bool selected = selectionModel()->isRowSelected(index.row(), index.parent());
  int depth = 0;
  for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++depth;
  const QHeaderView* h = header();
  for (int v = 0; v < h->count(); ++v) {
    const int logical = h->logicalIndex(v);
    if (h->isSectionHidden(logical)) continue;
    QStyleOptionViewItem cell(option);
    cell.rect = QRect(h->sectionViewportPosition(logical), option.rect.top(),
                      h->sectionSize(logical), option.rect.height());
    if (FTreeStyle && logical == 0) {
      // The indent is one step per depth, plus one more when root lines are shown.
      const int indent = indentation() * (depth + (rootIsDecorated() ? 1 : 0));
      QRect branches = cell.rect;
      branches.setWidth(std::min(indent, cell.rect.width()));
      painter->fillRect(branches, palette().color(QPalette::Base));
      drawBranches(painter, branches, index.siblingAtColumn(0));
      cell.rect.setLeft(cell.rect.left() + indent);
      // A first column narrower than its indent shows only branches.
      if (cell.rect.width() <= 0) continue;
    }
    if (selected)
      cell.state |= QStyle::State_Selected;
    else
      cell.state &= ~QStyle::State_Selected;
    itemDelegate()->paint(painter, cell, index.siblingAtColumn(logical));
  }
  TZKTreeItem* e = FTree->ItemOfNode(index);
  if (!e || !e->BottomLine) return;
  const QRect r = option.rect;
  painter->save();
  painter->setPen(ColorToQColor(e->BottomLineColor));
  // Two lines; right and bottom one past the rectangle as the list counts.
  const int right = r.right() + 1;
  const int bottom = r.bottom() + 1;
  painter->drawLine(r.left() + 1, bottom - 2, right, bottom - 2);
  painter->drawLine(r.left(), bottom - 1, right, bottom - 1);
  painter->restore();
}

// Dotted lines in the tree-line colour from each row to its parent's line,
// and a box with a plus or a minus in front of a row that has children.
void ZKTreeView::drawBranches(QPainter* painter, const QRect& rect,
                              const QModelIndex& index) const {
  const TZKTreeItem* e = FTree->ItemOfNode(index);
  if (!e || !FTreeStyle) return;
  const int step = indentation();
  // One level per indentation step. For example, with a step of 20 and a rect 60 wide, there are 3
  // levels, the row's own at x + 40 with its line at x + 50.
  const int levels = rect.width() / std::max(1, step);
  if (levels <= 0) return;
  const int top = rect.top(), bottom = rect.bottom();
  const int mid = top + rect.height() / 2;
  // A row has a next sibling when its row number is below the last of its parent's children, or of
  // the shown top-level rows.
  auto hasNext = [this](const TZKTreeItem* row) {
    const int siblings =
        row->Parent() ? row->Parent()->ChildCount() : model()->rowCount(QModelIndex());
    return row->Row() + 1 < siblings;
  };
  painter->save();
  painter->setPen(ColorToQColor(clBtnShadow));
  // Every other pixel: the list's dotted line style.
  auto vertical = [&](int x, int y0, int y1) {
    for (int y = y0; y <= y1; ++y)
      if ((x + y) % 2 == 0) painter->drawPoint(x, y);
  };
  auto horizontal = [&](int x0, int x1, int y) {
    for (int x = x0; x <= x1; ++x)
      if ((x + y) % 2 == 0) painter->drawPoint(x, y);
  };
  // The row's own level is the last; its ancestors' levels stand before it.
  const int own = rect.left() + (levels - 1) * step;
  const int x = own + step / 2;
  // The first top-level row's line starts at its middle, so nothing rises above the first row.
  const bool first = !e->Parent() && e->Row() == 0;
  vertical(x, first ? mid : top, hasNext(e) ? bottom : mid);
  horizontal(x, own + step - 1, mid);
  int level = levels - 2;
  // An ancestor with later siblings draws a line through this row at its own level, linking to
  // those siblings.
  for (const TZKTreeItem* a = e->Parent(); a && level >= 0; a = a->Parent(), --level)
    if (hasNext(a)) vertical(rect.left() + level * step + step / 2, top, bottom);
  if (e->ChildCount() > 0) {
    const int size = MyDpi_Scale(9);
    const QRect box(x - size / 2, mid - size / 2, size, size);
    painter->fillRect(box, ColorToQColor(clWindow));
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    painter->setPen(ColorToQColor(clWindowText));
    const int arm = size / 2 - MyDpi_Scale(2);
    painter->drawLine(x - arm, mid, x + arm, mid);
    // The minus is always drawn. A collapsed row gets the vertical stroke too and shows a plus.
    if (!isExpanded(index)) painter->drawLine(x, mid - arm, x, mid + arm);
  }
  painter->restore();
}

void ZKTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  // An invalid current index, as during a clear, fires nothing.
  if (current.isValid()) FTree->CurrentNodeChanged(current);
}

void ZKTreeView::focusInEvent(QFocusEvent* event) {
  QTreeView::focusInEvent(event);
  // Selection colours follow the view's focus, so the rows repaint on each change of focus.
  viewport()->update();
}

void ZKTreeView::focusOutEvent(QFocusEvent* event) {
  QTreeView::focusOutEvent(event);
  viewport()->update();
}
