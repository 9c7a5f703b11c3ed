#pragma once

#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <string>

#include "components/zklabel.h"
#include "components/zkpanel.h"
#include "foundation/gui/mycolor.h"

class QMenu;
class ImageList;
class TZKLinkLabel;
class TZKColorPanel;

// What the bit button and the speed button share: a pop-up menu on a plain
// click, a width that follows caption and image, nine following controls.
struct TZKButtonExtras {
  bool myPopupOnClick = false;
  bool myPopupOnRight = false;
  bool myAutoSize = false;
  QPointer<QMenu> PopupMenu;
  TZKNextControls Next;
  // Set through the button's SetImages and SetImageIndex, which show the image.
  QPointer<ImageList> Images;
  int ImageIndex = -1;
  bool HasImage() const;
  int ImageWidth() const;
  // Where the menu opens, in the button's client coordinates.
  QPoint PopupPoint(const QWidget* button) const;
};

// Width of a self-sizing button: base (two image widths, or 2 x S(16)) plus
// the caption without accelerator marks, plus `extra` when it has an image.
int ZKButton_AutoWidth(const QFontMetrics& fm, const std::string& caption, int imageWidth,
                       bool hasImage, int extraWithImage);
// The rows of the drop-down triangle: (y, left, right) inclusive, tip last.
struct TZKArrowRow {
  int Y, Left, Right;
};
std::vector<TZKArrowRow> ZKButton_ArrowRows(const QRect& client, bool captionOrImage);

class TZKBitBtn : public QPushButton {
 public:
  explicit TZKBitBtn(QWidget* parent = nullptr);
  TZKButtonExtras Extras;
  // The button shows image ImageIndex of the list and follows the list's changes.
  void SetImages(ImageList* images);
  void SetImageIndex(int index);
  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return FCaption; }
  void SetMyAutoSize(bool on);
  std::function<void(QObject*)> OnClick;
  void Click();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The width that follows caption and image, and the following controls.
  void Arrange();
  std::string FCaption;
  bool FArrangePosted = false;
};

class TZKSpeedButton : public QToolButton {
 public:
  explicit TZKSpeedButton(QWidget* parent = nullptr);
  TZKButtonExtras Extras;
  void SetImages(ImageList* images);
  void SetImageIndex(int index);
  bool myShowDropDown = false;
  bool myChecked = false;
  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return FCaption; }
  bool Hot() const { return FHot; }
  bool Down() const { return FDown; }
  std::function<void(QObject*)> OnClick;
  virtual void Click();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void DrawArrow(QPainter& p, bool captionOrImage);

 private:
  void Arrange();
  std::string FCaption;
  bool FArrangePosted = false;
  bool FHot = false;
  bool FDown = false;
};

// The 40 colours of the drop-down grid, five rows of eight.
extern const TColor kZKColorTable[40];

// A swatch with an arrow; a click opens or closes the colour grid.
class TZKColorButton : public TZKSpeedButton {
 public:
  explicit TZKColorButton(QWidget* parent = nullptr);
  ~TZKColorButton() override;
  TColor MyColor() const { return FColor; }
  void SetMyColor(TColor c);
  void Click() override;
  TZKColorPanel* Panel() const { return FPanel; }
  // Asks for a colour (the platform dialog unless replaced); false: cancelled.
  std::function<bool(TColor current, TColor& chosen)> AskColor;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor FColor = 0xFF0000;
  TZKColorPanel* FPanel = nullptr;
};

class TZKColorPanel : public TZKPanel {
 public:
  TZKColorPanel(TZKColorButton* button, QWidget* form);
  int Selected() const { return FSelected; }
  void SelectColor(TColor c);
  // The cell under the point, or -1.
  int CellAt(QPoint p) const;
  QRect CellRect(int index) const;
  TZKLinkLabel* Link() const { return FLink; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  TZKColorButton* FButton;
  TZKLinkLabel* FLink;
  int FSelected = -1;
};
