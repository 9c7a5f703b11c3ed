#pragma once

#include <QFrame>
#include <QString>
#include <string>

#include "foundation/gui/mycolor.h"

struct TMyDrawHtmlInfo;

// A label whose caption is mark-up text, with links that can be clicked.
// Its height for a width is that of the wrapped text.
class TZKHtmLabel : public QFrame {
  Q_OBJECT

 public:
  explicit TZKHtmLabel(QWidget* parent = nullptr);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);

  bool aaa_AutoSizeVertical() const { return FAutoSizeVertical; }
  void Setaaa_AutoSizeVertical(bool on);
  bool aaa_Border() const { return FBorder; }
  void Setaaa_Border(bool on);
  TColor aaa_BorderColor() const { return FBorderColor; }
  void Setaaa_BorderColor(TColor c);
  bool aaa_Themed() const { return FThemed; }
  void Setaaa_Themed(bool on);
  bool aaa_ForceTahomaFont() const { return FForceTahoma; }
  void Setaaa_ForceTahomaFont(bool on);
  bool aaa_WordWrap() const { return FWordWrap; }
  void Setaaa_WordWrap(bool on);
  bool aaa_InfoStyle() const { return FInfoStyle; }
  void Setaaa_InfoStyle(bool on);
  int aaa_Indent() const { return FIndent; }
  void Setaaa_Indent(int n);
  // Setting a colour of its own ends taking the parent's.
  TColor Color() const { return FColor; }
  void SetColor(TColor c);
  bool ParentColor() const { return FParentColor; }

  // The caption wrapped in a font tag of the label's font.
  std::string MarkupText() const;
  // The margin of the text inside the label.
  int TextIndent() const;
  TColor BackgroundColor() const;
  // Measures (no point) or hit-tests the caption in a client area of `width`.
  TMyDrawHtmlInfo Measure(int width, QPoint query = QPoint(-1, -1)) const;
  QString HrefAt(QPoint pos) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 signals:
  void linkClick(const QString& href);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Changed();
  void FitHeight();

  std::string FCaption;
  bool FAutoSizeVertical = false;
  bool FBorder = false;
  TColor FBorderColor = clBtnShadow;
  bool FThemed = false;
  bool FForceTahoma = false;
  bool FWordWrap = true;
  bool FInfoStyle = false;
  int FIndent = 0;
  TColor FColor = clBtnFace;
  bool FParentColor = true;
  bool FOverLink = false;
};
