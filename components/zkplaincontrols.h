#pragma once

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

// The system's names for platform controls it uses as they are.
class TZKButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
};

class TZKComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
};

class TZKSpinEdit : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;
};

class TZKMemo : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
};
