#pragma once

// The dialogs in which the user picks the field of a CSV or tab-delimited
// bookmark file that holds the address: the fields of the file's first
// non-empty line, one a row.

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/gui/mywindows.h"

class QListWidget;
class QListWidgetItem;

// The rows "#n:  field" of the first non-empty line; a blank field shows "<empty>".
// Only the fields a reader can take are listed (kMaxUrlField + 1 rows at most).
std::vector<std::string> UrlFieldRows(const std::string& text, bool csv);

class TdlgUrlFields : public TMyForm<QDialog> {
 public:
  TdlgUrlFields(QWidget* owner, const std::string& text, bool csv);

  void OKBtnClick();
  void ListView1DblClick(QListWidgetItem* item);

  // The chosen field, 0-based; 0 when none was chosen.
  int32_t FieldIndex = 0;
  QListWidget* ListView1 = nullptr;
};

class TdlgCsvFields : public TdlgUrlFields {
 public:
  TdlgCsvFields(QWidget* owner, const std::string& text) : TdlgUrlFields(owner, text, true) {}
};

class TdlgTabFields : public TdlgUrlFields {
 public:
  TdlgTabFields(QWidget* owner, const std::string& text) : TdlgUrlFields(owner, text, false) {}
};

// The bookmark readers' questions go to the main window's dialogs: the
// open-file dialog, the hourglass and the two field dialogs.
void BookmarkUi_InstallDialogs();
