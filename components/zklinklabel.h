#pragma once

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "foundation/gui/mycolor.h"

class ImageList;

// The choices of a link label's menu: fields separated by "|", ";", TAB or
// line breaks; empty fields dropped.
std::vector<std::string> ZKLinkLabel_Choices(const std::string& items);

// A label drawn as a hyperlink: coloured, underlined (always or under the
// mouse), a hand cursor, an optional icon and drop-down arrow, and a menu of
// choices of which the chosen one becomes the caption.
class TZKLinkLabel : public QLabel {
 public:
  explicit TZKLinkLabel(QWidget* parent = nullptr);

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& caption);
  ImageList* Images() const { return FImages; }
  void SetImages(ImageList* images);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int index);
  void SetMyLeftOffset(int pixels);
  void SetMyUnderline(bool on);
  void SetMyAutoSize(bool on);
  void SetMyShowDropDown(bool on);
  void SetMyPopupOnClick(bool on);
  const std::string& MyMenuItems() const { return FMenuItems; }
  void SetMyMenuItems(const std::string& items);
  // The ordinary pop-up menu (not owned).
  void SetPopupMenu(QMenu* menu) { FPopupMenu = menu; }
  QMenu* BuiltMenu() const { return FMenu; }

  TColor LinkColor() const;
  bool Hover() const { return FHover; }
  void Click();
  void MenuItemClick(const std::string& caption);
  // Ticks the menu item equal to the caption, none when no item matches.
  void MenuPopup();

  std::function<void(QObject*)> OnClick;
  std::function<void(QObject*)> OnMyMenuChange;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildMenu();
  bool HasIcon() const;
  int NeededWidth() const;
  void DrawDropDownArrow(QPainter& p);

  std::string FCaption;
  QPointer<ImageList> FImages;
  int FImageIndex = -1;
  int FLeftOffset = 0;
  bool FUnderline = true;
  bool FAutoSize = false;
  bool FShowDropDown = false;
  bool FPopupOnClick = false;
  std::string FMenuItems;
  QMenu* FMenu = nullptr;
  QPointer<QMenu> FPopupMenu;
  bool FHover = false;
};
