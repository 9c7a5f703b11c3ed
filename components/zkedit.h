#pragma once

#include <QLineEdit>

#include "components/zklabel.h"

// An edit box with up to nine controls following it in a row, S(3) apart.
// The first three, when they are push or tool buttons, take the edit's
// height, and a button captioned "..." or nothing becomes square; a button
// with an icon is at least the icon's height + S(5) high.
class TZKEdit : public QLineEdit {
 public:
  explicit TZKEdit(QWidget* parent = nullptr);

  QWidget* MyNextControl(int n) const;
  // n is 1..9; a control that is deleted drops out by itself.
  void SetMyNextControl(int n, QWidget* control);
  // Sizes the attached buttons and lines up the following controls.
  void Arrange();

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  TZKNextControls FNext;
};
