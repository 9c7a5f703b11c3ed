#pragma once

#include <QCheckBox>
#include <QRadioButton>
#include <string>

#include "components/zklabel.h"

// A check box or radio button whose caption may be mark-up (MyIsHtml: the box
// is drawn by the style, the caption by the renderer), that can size itself to
// its caption (plus MyAutoSizeBorderRight), and that lines up, and with
// MyNextAutoEnable enables, the controls after it. Checked set from code emits
// no `clicked`.
template <class Base>
class TZKMarkupButton : public Base {
 public:
  explicit TZKMarkupButton(QWidget* parent = nullptr);
  explicit TZKMarkupButton(const std::string& caption, QWidget* parent = nullptr);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  // True only when checked, not when partly checked.
  bool Checked() const;
  void SetChecked(bool on) { this->setChecked(on); }
  int MyAutoSizeBorderRight() const { return FBorderRight; }
  void SetMyAutoSizeBorderRight(int pixels);
  bool MyAutoSize() const { return FAutoSize; }
  void SetMyAutoSize(bool on);
  bool MyNextAutoEnable() const { return FNextAutoEnable; }
  void SetMyNextAutoEnable(bool on);
  bool MyIsHtml() const { return FIsHtml; }
  void SetMyIsHtml(bool on);
  QWidget* MyNextControl(int n) const { return FNext[size_t(n - 1)]; }
  void SetMyNextControl(int n, QWidget* control);

  // The caption wrapped in a font tag of the box's font.
  std::string MarkupCaption() const;
  // Box width: what the style puts before the caption, and one pixel.
  int BoxWidth() const;
  // The width the caption needs, box included.
  int CaptionWidth() const;
  void Arrange();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  void checkStateSet() override;
  void nextCheckState() override;

 private:
  void TakeCaption();

  std::string FCaption;
  int FBorderRight = 0;
  bool FAutoSize = false;
  bool FNextAutoEnable = false;
  bool FIsHtml = false;
  TZKNextControls FNext;
};

extern template class TZKMarkupButton<QCheckBox>;
extern template class TZKMarkupButton<QRadioButton>;

class TZKCheckBox : public TZKMarkupButton<QCheckBox> {
 public:
  using TZKMarkupButton::TZKMarkupButton;
};

class TZKRadioButton : public TZKMarkupButton<QRadioButton> {
 public:
  using TZKMarkupButton::TZKMarkupButton;
};
