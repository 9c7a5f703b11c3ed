#pragma once

#include <QObject>
#include <QProxyStyle>
#include <string>
#include <vector>

#include "foundation/gui/mycolor.h"

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// Which separators of a list of items stay shown: none first, none last and
// never two in a row (items hidden between them do not count). `separator`
// and `visible` describe the items in order; the answer is the visibility of
// every item (non-separators keep theirs).
std::vector<bool> MySkin_SeparatorVisibility(const std::vector<bool>& separator,
                                             const std::vector<bool>& visible);

// Puts "&" before the first letter or digit of the caption that `used` does not
// hold yet and adds it to `used`; existing marks are dropped first ("&&"
// stays), and a shortcut part after a TAB is kept.
void AssignMenuAccelerators(std::string& caption, std::string& used);

// Applies the separator rule to a menu and, recursively, its sub-menus.
void HideSurplusMenuSeparators(const QList<QAction*>& actions);
// Siblings share one set of used letters; each sub-menu gets a fresh one.
void AssignMenuAcceleratorsAll(QMenuBar* bar);

// One per form: the colours of its menus and the behaviour applied at each
// show (separators, accelerators). The painting is TMySkinStyle's.
class TMyMenuSkinMgr : public QObject {
  Q_OBJECT

 public:
  explicit TMyMenuSkinMgr(QWidget* form);

  void SetColors();
  void AttachAll();
  // Skins a pop-up menu of a control; hooked again before it opens.
  void SkinPopupMenu(QMenu* menu);

  TColor LineColor = 0;
  TColor FrameColor = 0;
  TColor FillColor = 0;
  bool Dark = false;

 private:
  QWidget* FForm;
};

void MyMenuSkin_Attach(QWidget* form, bool dark);

// The colours the menu skin and the tool-bar skin paint with.
struct TMySkinColors {
  TColor MenuLine;
  TColor MenuFrame;
  TColor MenuFill;
  TColor BarLine;
  TColor BarSeparator;
  TColor BarFrame;
  TColor BarFill;
};
const TMySkinColors& MySkin_Colors();

// The application-wide style that paints menus, menu bars and tool bars as the
// skins describe; everything else is the base style's.
class TMySkinStyle : public QProxyStyle {
 public:
  TMySkinStyle();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override;
  QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                              const QStyleOption* option) const override;
  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  using QProxyStyle::polish;
  using QProxyStyle::unpolish;

 protected:
  // A menu bar paints its captions again when its window gains or loses activation.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DrawMenuItem(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
  void DrawToolButton(const QStyleOptionComplex* option, QPainter* painter,
                      const QWidget* widget) const;
};

// Installs the style application-wide and has every form's show attach the
// menu and tool-bar skins.
void MySkin_Install();

// The check box of a checked menu item in the icon column `box`; an item
// with an icon gets the box alone, its icon drawn in it.
void DrawCheckMark(QPainter& p, QRect box, bool enabled, bool radio, bool icon = false);
