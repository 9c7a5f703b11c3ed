#pragma once

#include <QCheckBox>
#include <string>

#include "components/zklabel.h"

// A check box whose caption may be mark-up (MyIsHtml: the box is drawn by the
// style, the caption by the renderer), that can size itself to its caption,
// and that lines up, and with MyNextAutoEnable enables, the controls after it.
// Checked set from code emits no `clicked`.
class TZKCheckBox : public QCheckBox {
 public:
  explicit TZKCheckBox(QWidget* parent = nullptr);
  explicit TZKCheckBox(const std::string& caption, QWidget* parent = nullptr);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  // True only when checked, not when partly checked.
  bool Checked() const { return checkState() == Qt::Checked; }
  void SetChecked(bool on) { setChecked(on); }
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
  // Box width: the indicator and one pixel.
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
  bool FAutoSize = false;
  bool FNextAutoEnable = false;
  bool FIsHtml = false;
  TZKNextControls FNext;
};
