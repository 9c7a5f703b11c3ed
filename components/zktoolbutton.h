#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <string>

#include "foundation/gui/mycolor.h"
#include "foundation/gui/myimagelist.h"

enum TZKToolButtonTheme { tbtSilver, tbtBlue, tbtTaskDialog, tbtToolbar, tbtCloseButton };

// Channels a(1 - x) + b x, rounded half to even.
TColor BlendFraction(TColor a, TColor b, double x);
// The gradient face: a border, then rows blended from 0.8 to 0.4 of the way
// from a to b, the upper half lightened further towards white.
void DrawGradientFace(QPainter& p, const QRect& r, TColor a, TColor b, TColor border);

// A push button drawn entirely by itself in one of five colour themes, with
// hot and pressed looks, an optional image and a caption cut with an
// ellipsis; myCloseButton shows a close cross instead.
class TZKToolButton : public QAbstractButton {
 public:
  explicit TZKToolButton(QWidget* parent = nullptr);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  ImageList* Images() const { return FImages; }
  void SetImages(ImageList* images);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  TZKToolButtonTheme myTheme() const { return FTheme; }
  void SetmyTheme(TZKToolButtonTheme theme);
  bool myCloseButton() const { return FCloseButton; }
  void SetmyCloseButton(bool on);
  bool Hot() const { return FHot; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::string FCaption;
  QPointer<ImageList> FImages;
  int FImageIndex = -1;
  TZKToolButtonTheme FTheme = tbtSilver;
  bool FCloseButton = false;
  bool FHot = false;
};
