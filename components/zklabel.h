#pragma once

#include <QLabel>
#include <QPointer>
#include <array>
#include <string>

// Up to nine controls that follow a label, check box or button in a row.
using TZKNextControls = std::array<QPointer<QWidget>, 9>;

// The owner's own caption of a template "own %1 first %2 second ...": each
// following label, in order, takes the next piece; other controls take none.
// A text without "%1" is the own caption unchanged.
std::string MyNextControls_SplitCaption(const std::string& text, const TZKNextControls& next);

// Lines the following controls up S(gap) apart (S(5) unless told) to the right
// of the owner, each centred on the one before; with autoEnable (not designing)
// they are enabled only while the owner is enabled and checked.
void MyNextControls_Place(bool designing, bool enabled, bool checked, const QRect& owner,
                          bool autoEnable, const TZKNextControls& next, int gap = 5);

// A transparent label whose caption may be a template for the labels after it.
class TZKLabel : public QLabel {
 public:
  explicit TZKLabel(QWidget* parent = nullptr);
  explicit TZKLabel(const std::string& caption, QWidget* parent = nullptr);

  // The caption as written, template markers included.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  QWidget* MyNextControl(int n) const { return FNext[size_t(n - 1)]; }
  void SetMyNextControl(int n, QWidget* control);
  int aaa_FontIncSize() const { return FFontIncSize; }
  void Setaaa_FontIncSize(int n);
  // Splits the caption and lines the following controls up again.
  void Arrange();

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ApplyFontSize();

  std::string FCaption;
  TZKNextControls FNext;
  int FFontIncSize = 0;
  bool FFontApplied = false;
};
