#pragma once

#include <QObject>
#include <QToolBar>

#include "foundation/gui/mycolor.h"

class QWidget;

// One per form: sizes its tool bars (buttons image height + 8, at least 26,
// square; the bar as high as a button plus its edge lines) and keeps the
// colours the skin style paints them with.
class TMyToolbarSkinMgr : public QObject {
  Q_OBJECT

 public:
  explicit TMyToolbarSkinMgr(QWidget* form);
  void SetColors();
  void HookToolBars();

  TColor LineColor = 0;
  TColor SeparatorColor = 0;
  TColor FrameColor = 0;
  TColor FillColor = 0;
  bool Dark = false;

 private:
  QWidget* FForm;
};

void MyToolbarSkin_Attach(QWidget* form, bool dark);

// Button height and bar height of the skin at the current DPI.
int MyToolbarSkin_ButtonSize(int imageHeight);
int MyToolbarSkin_BarHeight(int buttonHeight, bool edgeTop, bool edgeBottom);

// The system's tool bar: remembers its items in their designed order and,
// after the owner showed or hid some, hides separators that would show first,
// last or doubled; the layout packs what is shown from the indent on.
class TZKToolBar : public QToolBar {
 public:
  explicit TZKToolBar(QWidget* parent = nullptr);

  // Edge lines at the top and bottom.
  void SetEdgeBorders(bool top, bool bottom);
  bool EdgeTop() const;
  bool EdgeBottom() const;

  void HideSurplusSeparators();
  void ArrangeButtons();
  // The indent before the first item, at 96 dpi.
  void SetIndent(int pixels);

 private:
  QAction* FIndent;  // a blank first item: the bar's layout keeps no margin of its own
};
