#pragma once

// The Find dialog: the text to search the list for, starting with the last one.

#include <QDialog>

#include "foundation/gui/mywindows.h"

class QPushButton;
class TZKEdit;

class TdlgFind : public TMyForm<QDialog> {
 public:
  explicit TdlgFind(QWidget* owner);

  void ActionCloseExecute();
  // Keeps the text as the last find text and closes with OK.
  void pbOKClick();

  TZKEdit* dfFindText = nullptr;
  QPushButton* pbOK = nullptr;
  QPushButton* pbCancel = nullptr;
};
