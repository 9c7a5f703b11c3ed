/*
 * Exports the rows of a bookmark list to a CSV or tab-delimited file, with the user choosing which
 * columns go out. The constructor builds a group of field check boxes and a group of format radio
 * buttons; name, absolute path and folder are checked and enabled only for a browser source. On OK
 * a save dialog asks for the file name, ExportText turns each row of the list into one line
 * through ExportLine, and the text is written. A write that fails or throws is reported, and the
 * dialog closes either way.
 */
#include "app/dlg_export.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "bookmarks/appstate.h"
#include "components/zkcheckbox.h"
#include "components/zkgroupbox.h"
#include "components/zkplaincontrols.h"
#include "components/zktree.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/myfiles.h"
#include "tracing/mytrace.h"

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

TZKGroupBox* Group(QWidget* parent, const std::string& caption) {
  auto* group = new TZKGroupBox(parent);
  group->SetCaption(Translate(caption));
  return group;
}

// Room below the group's caption band.
void GroupMargins(QBoxLayout* layout) {
  layout->setContentsMargins(MyDpi_Scale(10), MyDpi_Scale(22), MyDpi_Scale(10), MyDpi_Scale(8));
}

}  // namespace

std::string ExportLine(const std::vector<std::string>& values, bool csv) {
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    // Values are joined by "," for CSV and by TAB otherwise; {"a", "b"} gives "a","b" as CSV and
    // a, TAB, b otherwise.
    if (i > 0) line += csv ? "," : "\t";
    if (csv) line += '"';
    // A break or TAB inside a value would split the line or its fields when read back.
    for (const char c : values[i]) line += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
    if (csv) line += '"';
  }
  return line;
}

TdlgExport::TdlgExport(QWidget* owner, TZKTree& list, bool browserSource)
    : TMyForm<QDialog>(owner), FList(list) {
  MY_TRACE("TdlgExport.FormCreate");
  setObjectName("dlgExport");
  setWindowTitle(Q(Translate("Export to file")));
  setFixedSize(MyDpi_Scale(460), MyDpi_Scale(257));

  auto* fields = Group(this, "Fields");
  auto* fieldGrid = new QVBoxLayout(fields);
  GroupMargins(fieldGrid);
  auto box = [&](TZKCheckBox*& member, const char* name, const char* caption) {
    member = new TZKCheckBox(Translate(caption), fields);
    member->setObjectName(name);
    member->setChecked(true);
    fieldGrid->addWidget(member);
  };
  box(cbName, "cbName", "Name");
  box(cbUrl, "cbUrl", "Url");
  box(cbError, "cbError", "Error");
  box(cbStatus, "cbStatus", "Status");
  box(cbAbsolutePath, "cbAbsolutePath", "Absolute Path");
  box(cbFolder, "cbFolder", "Folder");
  fieldGrid->addStretch(1);

  auto* format = Group(this, "Format");
  auto* formatColumn = new QVBoxLayout(format);
  GroupMargins(formatColumn);
  cbCSV = new TZKRadioButton(Translate("CSV file"), format);
  cbCSV->setObjectName("cbCSV");
  cbCSV->setChecked(true);
  cbTabDelimited = new TZKRadioButton(Translate("Tab-delimited file"), format);
  cbTabDelimited->setObjectName("cbTabDelimited");
  formatColumn->addWidget(cbCSV);
  formatColumn->addWidget(cbTabDelimited);
  formatColumn->addStretch(1);

  OKBtn = new TZKButton(Q(Translate("OK")), this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new TZKButton(Q(Translate("Cancel")), this);
  CancelBtn->setObjectName("CancelBtn");
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  // Esc rejects the dialog, as the Cancel button does.
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  auto* groups = new QHBoxLayout;
  groups->addWidget(fields, 1);
  groups->addWidget(format, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(groups, 1);
  layout->addLayout(buttons);

  // Done after the boxes were checked: for a non-browser source these three are unchecked and
  // disabled, so their columns never reach the export.
  for (TZKCheckBox* b : {cbName, cbAbsolutePath, cbFolder}) {
    b->setChecked(browserSource);
    b->setEnabled(browserSource);
  }

  // A member so tests can answer the save dialog; an empty function means nothing is written.
  SaveFileDialog = [](QWidget* dialogOwner, const std::string& folder, const std::string& filter) {
    return MyDialog_SaveFile(dialogOwner, folder, "", filter, true);
  };
}

std::string TdlgExport::ExportText() const {
  struct Field {
    const TZKCheckBox* box;
    const char* column;
  };
  // Columns leave in this fixed order; the Error box exports the status column and the Status box
  // the status text.
  const Field order[] = {{cbName, "colName"},
                         {cbUrl, "colUrl"},
                         {cbError, "colStatus"},
                         {cbStatus, "colStatusText"},
                         {cbAbsolutePath, "colAbsolutePath"},
                         {cbFolder, "colFolder"}};
  std::vector<int> columns;
  for (const Field& f : order) {
    if (!f.box->isChecked()) continue;
    int column = -1;
    // Starts at -1 and is given the column's index by the list from the column's name.
    FList.InitColumnVariable(column, f.column);
    columns.push_back(column);
  }
  const bool csv = cbCSV->isChecked();
  std::string text;
  std::vector<std::string> values;
  // Every row of the list is exported, each line ended by CRLF; an empty list gives empty text.
  for (int i = 0; i < FList.GetCount(); ++i) {
    const TZKTreeItem* row = FList.GetItem(i);
    values.clear();
    for (const int column : columns) values.push_back(row->GetText(column));
    text += ExportLine(values, csv);
    text += "\r\n";
  }
  return text;
}

void TdlgExport::OKBtnClick() {
  MY_TRACE("TdlgExport.OKBtnClick");
  // The dialog opens in the data folder and offers every file.
  const std::string name =
      SaveFileDialog ? SaveFileDialog(this, AppState.DataFolder, "*.*|*.*") : std::string();
  if (!name.empty()) {
    bool written = false;
    // The text is built inside the try too, so an exception while building it or while writing is
    // reported like a failed write.
    try {
      written = MyFile_SaveText(name, ExportText(), false);
    } catch (const std::exception&) {
      written = false;
    }
    if (!written) MyMsgBox_Info(Translate("Error exporting file"));
  }
  // Closes as accepted even when the save dialog was cancelled or the write failed.
  accept();
}
