#pragma once

#include <QFrame>
#include <string>

#include "foundation/gui/mycolor.h"

enum TZKPanelTheme {
  ptNone,
  ptWizard,
  ptWizard2,
  ptWizardHeader,
  ptWizardHeader2,
  ptHeader,
  ptGroupBox,
  ptBlue,
  ptBlue2010,
  ptSilver,
  ptWindows,
  ptWhite,
  ptXPTabsheet,
  ptInfo,
  ptStatusbar
};

// The system's container panel: no bevel, no border, no caption of its own;
// paints one of its themes (background, header band, group-box frame, edge
// lines), a top line and a fading separator. A line on an edge gives the
// panel a border of one pixel, which keeps children that fill it off the lines.
// On a tab sheet of a themed page control it takes the theme's panel colour.
class TZKPanel : public QFrame {
 public:
  explicit TZKPanel(QWidget* parent = nullptr);

  // The panel colour: the theme's background, else the own colour.
  TColor PanelColor() const;
  TColor Color() const { return FColor; }
  void SetColor(TColor c);

  bool MyLineUpper() const { return FLineUpper; }
  void SetMyLineUpper(bool on);
  bool MyLineSeparator() const { return FLineSeparator; }
  void SetMyLineSeparator(bool on);
  TColor MyColorSeparator() const { return FColorSeparator; }
  void SetMyColorSeparator(TColor c);
  TZKPanelTheme MyTheme() const { return FTheme; }
  void SetMyTheme(TZKPanelTheme theme);
  bool MyThemeLineUpper() const { return FThemeLines[0]; }
  bool MyThemeLineLeft() const { return FThemeLines[1]; }
  bool MyThemeLineRight() const { return FThemeLines[2]; }
  bool MyThemeLineBottom() const { return FThemeLines[3]; }
  void SetMyThemeLineUpper(bool on) { SetThemeLine(0, on); }
  void SetMyThemeLineLeft(bool on) { SetThemeLine(1, on); }
  void SetMyThemeLineRight(bool on) { SetThemeLine(2, on); }
  void SetMyThemeLineBottom(bool on) { SetThemeLine(3, on); }
  const std::string& MyHeaderCaption() const { return FHeaderCaption; }
  void SetMyHeaderCaption(const std::string& caption);
  int MyHeaderCaptionLeft() const { return FHeaderCaptionLeft; }
  void SetMyHeaderCaptionLeft(int left);
  int MyHeaderHeight() const { return FHeaderHeight; }
  void SetMyHeaderHeight(int height);
  int MyHeaderFontSize() const { return FHeaderFontSize; }
  void SetMyHeaderFontSize(int size);
  // The border inside the panel's edge, in pixels on every side.
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int width);

  // The band height and caption offset the themes give, at 96 dpi.
  int EffectiveHeaderHeight() const;
  int EffectiveHeaderCaptionLeft() const;

  void Paint(QPainter& p);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void SetThemeLine(int edge, bool on);
  void LineSwitchedOn();
  QFont HeaderFont() const;

  TColor FColor = clDefault;
  bool FLineUpper = false;
  bool FLineSeparator = false;
  TColor FColorSeparator = 0xAA6644;
  TZKPanelTheme FTheme = ptNone;
  bool FThemeLines[4] = {false, false, false, false};
  std::string FHeaderCaption;
  int FHeaderCaptionLeft = 8;
  int FHeaderHeight = 28;
  int FHeaderFontSize = 0;
  int FBorderWidth = 0;
};
