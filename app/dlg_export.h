#pragma once

// The export of the main window's list to a CSV or tab-delimited file with
// the columns the user ticks: no header line, CR LF after every line, UTF-8
// without byte-order mark.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "foundation/gui/mywindows.h"

class QRadioButton;
class TZKButton;
class TZKCheckBox;
class TZKTree;

// One export line: CSV puts every value in double quotes, a quote inside one
// written as it is, and joins them with ","; tab-delimited joins them as they
// are. A TAB, CR or LF inside a value becomes a blank in either form.
std::string ExportLine(const std::vector<std::string>& values, bool csv);

class TdlgExport : public TMyForm<QDialog> {
 public:
  // `list` is the main window's list; its rows are written in the order
  // they were added. Name, path and folder are offered for browser sources only.
  TdlgExport(QWidget* owner, TZKTree& list, bool browserSource);

  // Asks for the file and writes it; the dialog closes with OK in any case.
  void OKBtnClick();

  // The save-file dialog (owner, initial folder, filter); "" when cancelled.
  using SaveFileDialogFn = std::function<std::string(QWidget* owner, const std::string& folder,
                                                     const std::string& filter)>;
  SaveFileDialogFn SaveFileDialog;

  TZKCheckBox* cbName = nullptr;
  TZKCheckBox* cbUrl = nullptr;
  TZKCheckBox* cbError = nullptr;
  TZKCheckBox* cbStatus = nullptr;
  TZKCheckBox* cbAbsolutePath = nullptr;
  TZKCheckBox* cbFolder = nullptr;
  QRadioButton* cbCSV = nullptr;
  QRadioButton* cbTabDelimited = nullptr;
  TZKButton* OKBtn = nullptr;
  TZKButton* CancelBtn = nullptr;

 private:
  std::string ExportText() const;

  TZKTree& FList;
};
