/*
 * Lists the fields of a bookmark file's first non-empty line so the user can pick the one that
 * holds the address, and installs that question, with the file chooser and busy cursor, as the
 * bookmark readers' hooks. UrlFieldRows turns the line into numbered rows, the dialog lists them,
 * and the chosen row comes back through FieldIndex after exec. CSV text is first converted by
 * CsvLineToFields; in either format the fields are then cut at TABs or line breaks.
 */
#include "app/dlg_csv_fields.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkview.h"
#include "bookmarks/filereaders.h"
#include "components/zktree.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/mystrings.h"
#include "tracing/mytrace.h"

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

int32_t AskField(const std::string& text, bool csv) {
  TdlgUrlFields dialog(MyMsgBox_OwnerWindow(), text, csv);
  dialog.exec();
  // Read after exec however the dialog closed; closing without OK leaves the default 0.
  return dialog.FieldIndex;
}

}  // namespace

std::vector<std::string> UrlFieldRows(const std::string& text, bool csv) {
  MY_TRACE("UrlFieldRows");
  // Positions instead of cutting from the front: a file of many blank lines or
  // a line of many fields is read in one pass.
  std::string_view rest(text);
  std::string_view first;
  // Stops at the first non-empty line, or at the last line when all are empty; empty text yields
  // one empty line and so one "<empty>" row.
  do {
    const size_t end = rest.find_first_of("\r\n");
    first = rest.substr(0, end);
    if (end == std::string_view::npos) {
      rest = {};
    } else {
      // A CR followed by LF counts as one break; a lone CR or LF is one as well.
      rest.remove_prefix(
          end + (rest[end] == '\r' && end + 1 < rest.size() && rest[end + 1] == '\n' ? 2 : 1));
    }
  } while (first.empty() && !rest.empty());
  const std::string fields = csv ? CsvLineToFields(first) : std::string(first);
  std::string_view line(fields);
  // One row per field; a line ending in a separator has no empty last row.
  std::vector<std::string> rows;
  // Stops once kMaxUrlField + 1 rows are listed, even when the line has more fields.
  do {
    const size_t end = line.find_first_of("\t\r\n");
    const std::string_view field = line.substr(0, end);
    // After the last field the rest is empty, so a trailing separator ends the loop rather than
    // adding an empty row.
    line = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);
    // As the list shows a cell: a field of megabytes froze the dialog for a minute.
    const std::string shown = MyTrimControls(field).empty() ? "<empty>" : ZKTree_ShownText(field);
    // Rows are numbered from 1, so row "#1" is FieldIndex 0.
    rows.push_back("#" + std::to_string(rows.size() + 1) + ":  " + shown);
  } while (!line.empty() && rows.size() <= static_cast<size_t>(kMaxUrlField));
  return rows;
}

TdlgUrlFields::TdlgUrlFields(QWidget* owner, const std::string& text, bool csv)
    : TMyForm<QDialog>(owner) {
  MY_TRACE("TdlgUrlFields.FormCreate");
  setWindowTitle(Q(Translate("Fields")));
  setFixedSize(MyDpi_Scale(297), MyDpi_Scale(253));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      new QLabel(Q(Translate("Please select the field that contains the URL:")), this));
  ListView1 = new QListWidget(this);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  for (const std::string& row : UrlFieldRows(text, csv)) ListView1->addItem(Q(row));
  layout->addWidget(ListView1, 1);
  auto* ok = new QPushButton(Q(Translate("OK")), this);
  ok->setObjectName("OKBtn");
  ok->setDefault(true);
  layout->addWidget(ok, 0, Qt::AlignRight);
  connect(ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(ListView1, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { ListView1DblClick(item); });
}

void TdlgUrlFields::OKBtnClick() {
  const QList<QListWidgetItem*> selected = ListView1->selectedItems();
  // The list row is the field's 0-based index; with nothing selected the first field, 0, is taken.
  FieldIndex = selected.isEmpty() ? 0 : ListView1->row(selected.first());
  accept();
}

void TdlgUrlFields::ListView1DblClick(QListWidgetItem*) {
  // A double click that leaves nothing selected is ignored rather than taken as field 0.
  if (ListView1->selectedItems().isEmpty()) return;
  OKBtnClick();
}

void BookmarkUi_InstallDialogs() {
  MY_TRACE("BookmarkUi_InstallDialogs");
  // Starts from the installed hooks, so any hook not set here keeps its value.
  TBookmarkUiHooks hooks = BookmarkUi();
  hooks.openFile = [](const std::string& folder, const std::string& filter) {
    return MyDialog_OpenFile(MyMsgBox_OwnerWindow(), folder, filter, true);
  };
  hooks.busyCursor = [](bool busy) { MySetCursor(busy ? 1 : 0); };
  hooks.csvFieldIndex = [](const std::string& text) { return AskField(text, true); };
  hooks.tabFieldIndex = [](const std::string& text) { return AskField(text, false); };
  BookmarkUi_Install(hooks);
}
