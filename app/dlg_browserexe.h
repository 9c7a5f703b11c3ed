#pragma once

// The dialog that sets the program file used to open addresses in one
// browser: the stored path (searched for and stored at once when it names no
// file), an automatic search, a choice through the open-file dialog.

#include <QDialog>
#include <functional>
#include <string>

#include "foundation/gui/mywindows.h"

class QPushButton;
class TZKEdit;
class TZKLabel;

class TdlgBrowserEXE : public TMyForm<QDialog> {
 public:
  // browserName: the browser's source name ("Google Chrome", "Microsoft Edge", ...).
  TdlgBrowserEXE(QWidget* owner, const std::string& browserName);

  void FormShow();
  void ActionCloseExecute();
  void pbAutoSearchClick();
  void pbEXEClick();
  void pbOKClick();
  void pbCancelClick();

  const std::string& BrowserName() const { return FBrowserName; }

  TZKLabel* LabelEXE = nullptr;
  TZKEdit* dfEXE = nullptr;
  QPushButton* pbEXE = nullptr;
  QPushButton* pbAutoSearch = nullptr;
  QPushButton* pbOK = nullptr;
  QPushButton* pbCancel = nullptr;
  // The open-file dialog (initial folder, "description|patterns" filter);
  // tests answer it.
  std::function<std::string(const std::string& folder, const std::string& filter)> OpenFileDialog;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::string FBrowserName;
};
