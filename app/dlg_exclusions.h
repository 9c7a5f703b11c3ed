#pragma once

// The editor of the exclusion list: addresses that a check run never checks,
// one a line.

#include <QDialog>
#include <string>
#include <vector>

#include "foundation/gui/mywindows.h"

class TPlusMemo;
class TZKButton;
class TZKLabel;

// The editor's text as the list keeps it: each line trimmed and lower-cased,
// blank lines dropped.
std::vector<std::string> ExclusionLines(const std::string& text);

class TdlgExclusionList : public TMyForm<QDialog> {
 public:
  explicit TdlgExclusionList(QWidget* owner);

  void FormShow();
  void ActionESCExecute();
  // The editor's lines become the exclusions, which are written at once.
  void pbOKClick();

  TZKLabel* ZKLabel1 = nullptr;
  TPlusMemo* PlusMemo1 = nullptr;
  TZKButton* pbOK = nullptr;
  TZKButton* pbCancel = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
};
