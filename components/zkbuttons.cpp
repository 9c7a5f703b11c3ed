/*
 * Implements a push button and a tool button that share a TZKButtonExtras record for their image
 * list, pop-up menu, self-sizing and following controls. It also implements a colour button, built
 * on the tool button, with a drop-down grid of 40 swatches. A click runs OnClick and then opens
 * the menu if one is set; the colour button instead opens or closes its panel. Each paint queues
 * at most one Arrange, which resizes to the caption when auto-size is on and then places the
 * following controls. The colour button creates its panel on the first click and deletes it in its
 * destructor; the panel writes picks back through SetMyColor and closes itself by calling the
 * button's Click.
 */
#include "components/zkbuttons.h"

#include <QColorDialog>
#include <QEnterEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include "components/myskin.h"
#include "components/zklinklabel.h"
#include "foundation/gui/myimagelist.h"
#include "foundation/gui/mywindows.h"

namespace {
// Converts the UTF-8 bytes using the string's explicit length, so an embedded zero byte does not
// cut the text short.
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
// Shorthands used throughout: S passes each pixel constant through MyDpi_Scale, and C turns a
// TColor into a QColor.
int S(int n) { return MyDpi_Scale(n); }
QColor C(TColor c) { return ColorToQColor(c); }

// The menu opens only when the flag is set and the menu still exists, since the QPointer becomes
// null once the menu is deleted. PopupPoint is in button coordinates, so it is mapped to global
// coordinates first.
void OpenPopup(QWidget* button, const TZKButtonExtras& x) {
  if (x.myPopupOnClick && x.PopupMenu)
    x.PopupMenu->popup(button->mapToGlobal(x.PopupPoint(button)));
}

// The button's icon is its list's image, at the list's size; the platform
// button draws it, greyed while disabled.
void ShowImage(QAbstractButton* button, const TZKButtonExtras& x) {
  // A missing list, an index of -1 or an index past the list's end all clear the icon, so a stale
  // image is never left showing.
  if (x.Images && x.ImageIndex >= 0 && x.ImageIndex < x.Images->Count()) {
    button->setIconSize(QSize(x.Images->Width(), x.Images->Height()));
    button->setIcon(x.Images->Icon(x.ImageIndex));
  } else {
    button->setIcon(QIcon());
  }
}

// The lambda captures x by reference; x is always the button's own Extras, so it lives as long as
// the button. The final ShowImage shows the new list's image at once, without waiting for a change
// from the list.
void LinkImages(QAbstractButton* button, TZKButtonExtras& x, ImageList* images) {
  MyImageList_Link(x.Images, images, button, [button, &x] { ShowImage(button, x); });
  if (images) {
    // A list that goes first takes its image along.
    QObject::connect(images, &QObject::destroyed, button, [button] { button->setIcon(QIcon()); });
  }
  ShowImage(button, x);
}

void SetIndex(QAbstractButton* button, TZKButtonExtras& x, int index) {
  // An unchanged index returns early, so the icon is not reset needlessly.
  if (index == x.ImageIndex) return;
  x.ImageIndex = index;
  ShowImage(button, x);
}

// Sizing a button and moving what follows it is layout, which a paint never
// does: the paint asks for it once, to run when the paint is over.
void ArrangeAfterPaint(QWidget* button, bool& posted, std::function<void()> arrange) {
  // The flag stays true until Arrange clears it, so a burst of paints queues only one Arrange.
  if (posted) return;
  posted = true;
  // The queued functor runs from the event loop after the paint has returned, and Qt drops it if
  // the button is deleted first.
  QMetaObject::invokeMethod(button, std::move(arrange), Qt::QueuedConnection);
}
}  // namespace

// ---- Shared ----------------------------------------------------------------------

bool TZKButtonExtras::HasImage() const { return Images && ImageIndex != -1; }
// Without a list the image width is 0, so auto-size adds no image width. HasImage, by contrast,
// counts any index other than -1.
int TZKButtonExtras::ImageWidth() const { return Images ? Images->Width() : 0; }

// On the right, the menu opens S(15) in from the right edge at mid-height; otherwise it opens at
// the bottom-left corner, so it drops below the button. For example, a 100x25 button at scale 1
// gives (85,12) or (0,25).
QPoint TZKButtonExtras::PopupPoint(const QWidget* button) const {
  return myPopupOnRight ? QPoint(button->width() - S(15), button->height() / 2)
                        : QPoint(0, button->height());
}

// Example at scale 1: a 16-pixel image, a 40-pixel caption and an extra of 32 give 32+40+32 = 104.
// With no image the same caption gives 32+40 = 72.
int ZKButton_AutoWidth(const QFontMetrics& fm, const std::string& caption, int imageWidth,
                       bool hasImage, int extraWithImage) {
  const int base = hasImage ? 2 * imageWidth : 2 * S(16);
  return base + TextWidthNoAmp(fm, caption) + (hasImage ? extraWithImage : 0);
}

// Builds n+1 horizontal rows that narrow downward to a one-pixel tip. Example: a 100x25 client at
// scale 1 with a caption gives c=90 and rows y=11 (87..93), 12 (88..92), 13 (89..91) and 14
// (90..90). Without a caption or image, c=50 centres the arrow.
std::vector<TZKArrowRow> ZKButton_ArrowRows(const QRect& client, bool captionOrImage) {
  const int n = S(3);
  // R and B are one past the edges, because QRect's right() and bottom() are inclusive.
  const int L = client.left(), T = client.top(), R = client.right() + 1, B = client.bottom() + 1;
  const int c = captionOrImage ? R - S(10) : (R - L) / 2;
  std::vector<TZKArrowRow> rows;
  for (int i = n; i >= 0; --i) rows.push_back({(B - T) / 2 + n - n / 2 - i, c - i, c + i});
  return rows;
}

// ---- Bit button ------------------------------------------------------------------

TZKBitBtn::TZKBitBtn(QWidget* parent) : QPushButton(parent) {
  // Routing clicked through Click gives a mouse click and a direct Click call the same
  // OnClick-then-menu behaviour.
  connect(this, &QPushButton::clicked, this, [this] { Click(); });
}

void TZKBitBtn::SetImages(ImageList* images) { LinkImages(this, Extras, images); }
void TZKBitBtn::SetImageIndex(int index) { SetIndex(this, Extras, index); }

// FCaption keeps the std::string that Arrange measures for auto-size.
void TZKBitBtn::SetCaption(const std::string& caption) {
  FCaption = caption;
  setText(Q(caption));
  update();
}

// Only a repaint is requested here; the resize happens in the Arrange that this paint queues.
void TZKBitBtn::SetMyAutoSize(bool on) {
  if (on == Extras.myAutoSize) return;
  Extras.myAutoSize = on;
  update();
}

// OnClick runs before the menu opens and receives the button as its sender.
void TZKBitBtn::Click() {
  if (OnClick) OnClick(this);
  OpenPopup(this, Extras);
}

void TZKBitBtn::paintEvent(QPaintEvent* event) {
  QPushButton::paintEvent(event);
  ArrangeAfterPaint(this, FArrangePosted, [this] { Arrange(); });
}

// The flag is cleared first so that the repaint caused by a resize can queue the next Arrange.
// Once the width already matches, no resize happens and the cycle ends.
void TZKBitBtn::Arrange() {
  FArrangePosted = false;
  if (Extras.myAutoSize) {
    // With an image, the extra width here is one more image width plus 16 unscaled pixels.
    const int w = ZKButton_AutoWidth(fontMetrics(), FCaption, Extras.ImageWidth(),
                                     Extras.HasImage(), Extras.ImageWidth() + 16);
    if (w != width()) resize(w, height());
  }
  // This runs even when auto-size is off, so a moved or resized button carries its following
  // controls along on the next paint.
  MyNextControls_Place(false, isEnabled(), false, geometry(), false, Extras.Next);
}

// ---- Speed button ----------------------------------------------------------------

TZKSpeedButton::TZKSpeedButton(QWidget* parent) : QToolButton(parent) {
  // Sets an unscaled default height of 25 and keeps the current width.
  resize(width(), 25);
  setAutoRaise(true);
  // Caption and image side by side, as either alone.
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

void TZKSpeedButton::SetImages(ImageList* images) { LinkImages(this, Extras, images); }
void TZKSpeedButton::SetImageIndex(int index) { SetIndex(this, Extras, index); }

void TZKSpeedButton::SetCaption(const std::string& caption) {
  FCaption = caption;
  setText(Q(caption));
  update();
}

void TZKSpeedButton::Click() {
  if (OnClick) OnClick(this);
  OpenPopup(this, Extras);
}

void TZKSpeedButton::enterEvent(QEnterEvent* event) {
  QToolButton::enterEvent(event);
  FHot = true;
  update();
}

void TZKSpeedButton::leaveEvent(QEvent* event) {
  QToolButton::leaveEvent(event);
  FHot = false;
  update();
}

// FDown is set before the base handler runs. On release it is cleared before the base handler
// emits clicked, so Click sees Down() as false.
void TZKSpeedButton::mousePressEvent(QMouseEvent* event) {
  FDown = true;
  update();
  QToolButton::mousePressEvent(event);
}

void TZKSpeedButton::mouseReleaseEvent(QMouseEvent* event) {
  FDown = false;
  update();
  QToolButton::mouseReleaseEvent(event);
}

// A disabled button draws the arrow in the shadow colour. Each row is a line from Left to Right
// inclusive.
void TZKSpeedButton::DrawArrow(QPainter& p, bool captionOrImage) {
  p.setPen(C(isEnabled() ? clWindowText : clBtnShadow));
  for (const TZKArrowRow& r : ZKButton_ArrowRows(rect(), captionOrImage))
    p.drawLine(r.Left, r.Y, r.Right, r.Y);
}

void TZKSpeedButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  QPainter p(this);
  // With a caption or image the arrow sits on the right, clear of them; otherwise it is centred.
  if (myShowDropDown) DrawArrow(p, !FCaption.empty() || Extras.HasImage());
  // Checked state is drawn as a 3-pixel frame just inside the edges, on top of the platform paint.
  if (myChecked) {
    QPen pen(C(0xD77800));
    pen.setWidth(3);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRect r = rect();
    p.drawRect(QRect(QPoint(r.left() + 2, r.top() + 2), QPoint(r.right() - 3, r.bottom() - 3)));
  }
  ArrangeAfterPaint(this, FArrangePosted, [this] { Arrange(); });
}

// Example at scale 1 with a 16-pixel image, a 40-pixel caption and the drop-down arrow:
// 32+40+2*(8+16)+12 = 132.
void TZKSpeedButton::Arrange() {
  FArrangePosted = false;
  if (Extras.myAutoSize) {
    int w = ZKButton_AutoWidth(fontMetrics(), FCaption, Extras.ImageWidth(), Extras.HasImage(),
                               2 * (S(8) + Extras.ImageWidth()));
    if (myShowDropDown) w += S(12);
    if (w != width()) resize(w, height());
  }
  MyNextControls_Place(false, isEnabled(), false, geometry(), false, Extras.Next);
}

// ---- Colour button and panel -----------------------------------------------------

const TColor kZKColorTable[40] = {
    0x000000, 0x003399, 0x003333, 0x003300, 0x663300, 0x800000, 0x993333, 0x333333,
    0x000080, 0x0066FF, 0x008080, 0x008000, 0x808000, 0xFF0000, 0x996666, 0x808080,
    0x0000FF, 0x0099FF, 0x00CC99, 0x669933, 0x999933, 0xFF6633, 0x800080, 0x999999,
    0xFF00FF, 0x00CCFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFCC00, 0x663399, 0xC0C0C0,
    0xCC99FF, 0x99CCFF, 0x99FFFF, 0xCCFFCC, 0xFFFFCC, 0xFFCC99, 0xFF99CC, 0xFFFFFF};

// The default size is an unscaled 60x25. The default AskColor treats an invalid dialog result as a
// cancel: it returns false and leaves chosen untouched.
TZKColorButton::TZKColorButton(QWidget* parent) : TZKSpeedButton(parent) {
  setGeometry(0, 0, 60, 25);
  AskColor = [this](TColor current, TColor& chosen) {
    const QColor c = QColorDialog::getColor(C(current), this, "More Colors");
    if (!c.isValid()) return false;
    chosen = QColorToColor(c);
    return true;
  };
}

// The panel is parented to the window, not to the button, so Qt would not remove it along with the
// button. Deleting it here also keeps its FButton pointer from outliving the button.
TZKColorButton::~TZKColorButton() { delete FPanel; }

// An unchanged colour returns early. The grid's highlight follows every change.
void TZKColorButton::SetMyColor(TColor c) {
  if (c == FColor) return;
  FColor = c;
  update();
  if (FPanel) FPanel->SelectColor(c);
}

// Replaces the speed button's Click, so neither OnClick nor the menu runs. A button with no parent
// widget, or one that is itself a window, does nothing.
void TZKColorButton::Click() {
  QWidget* form = window();
  if (!parentWidget() || !form || form == this) return;
  // The panel is a child of the window, so it can extend beyond the button's own parent.
  if (!FPanel) {
    FPanel = new TZKColorPanel(this, form);
    FPanel->hide();
  }
  // A click while the panel is shown hides it. The panel and its link close the panel through this
  // path.
  if (FPanel->isVisible()) {
    FPanel->hide();
    return;
  }
  // The height is S(100) for the grid plus S(25) for the link row.
  const int w = S(160), h = S(100) + S(25);
  FPanel->resize(w, h);
  const QPoint corner = mapTo(form, QPoint(0, height()));
  // The panel drops below the button unless it would cross the window's bottom edge. Example: in a
  // 300-high window, a 25-high button at y=200 gives corner.y=225, and 225+125 > 300, so top =
  // 225-25-125 = 75.
  const int top = form->height() < corner.y() + h ? corner.y() - height() - h : corner.y();
  // Likewise, the panel aligns with the button's right edge when a left-aligned panel would cross
  // the window's right edge.
  const int left = form->width() < corner.x() + w ? corner.x() + width() - w : corner.x();
  FPanel->move(left, top);
  // The colour is selected before showing, so the highlight matches even after AskColor has
  // changed the colour.
  FPanel->SelectColor(FColor);
  FPanel->show();
  FPanel->raise();
}

// This calls QToolButton's paint directly, skipping TZKSpeedButton's, so the colour button draws
// no checked frame and queues no Arrange.
void TZKColorButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  QPainter p(this);
  p.setPen(Qt::black);
  p.setBrush(C(isEnabled() ? FColor : clBtnShadow));
  // Example at 60x25, scale 1: the swatch runs from (8,6) to (40,18), leaving room on the right
  // for the arrow.
  p.drawRect(QRect(QPoint(S(8), S(6)), QPoint(width() - S(8) - S(11) - 1, height() - S(6) - 1)));
  // Passing true always puts the arrow at R - S(10), to the right of the swatch.
  DrawArrow(p, true);
}

TZKColorPanel::TZKColorPanel(TZKColorButton* button, QWidget* form)
    : TZKPanel(form), FButton(button) {
  SetMyTheme(ptXPTabsheet);
  SetMyThemeLineUpper(true);
  SetMyThemeLineBottom(true);
  SetMyThemeLineLeft(true);
  SetMyThemeLineRight(true);
  FLink = new TZKLinkLabel(this);
  FLink->SetCaption("More Colors...");
  // The button's Click runs before the dialog, so the grid is already hidden while the dialog is
  // open. Only a true return from AskColor applies the chosen colour.
  FLink->OnClick = [this](QObject*) {
    FButton->Click();  // hides the panel first
    TColor chosen;
    if (FButton->AskColor && FButton->AskColor(FButton->MyColor(), chosen))
      FButton->SetMyColor(chosen);
  };
}

void TZKColorPanel::SelectColor(TColor c) {
  // A colour not in the table leaves no cell selected (-1); the first matching entry wins.
  FSelected = -1;
  for (int i = 0; i < 40; ++i)
    if (kZKColorTable[i] == c) {
      FSelected = i;
      break;
    }
  update();
}

// Eight columns and five rows share the area left after S(10) across and S(10)+S(25) down,
// starting S(8) in. Example at 160x125, scale 1: cw = 18 and ch = 18, so index 9 (row 1, column 1)
// is at (26,26) with size 18x18.
QRect TZKColorPanel::CellRect(int index) const {
  const QRect r = rect();
  const int cw = (r.width() - S(10)) / 8;
  const int ch = (r.height() - S(10) - S(25)) / 5;
  const int row = index / 8, col = index % 8;
  return QRect(r.left() + S(8) + col * cw, r.top() + S(8) + row * ch, cw, ch);
}

int TZKColorPanel::CellAt(QPoint p) const {
  // The cells do not overlap, so at most one cell matches. Margins and the link row give -1.
  for (int i = 0; i < 40; ++i)
    if (CellRect(i).contains(p)) return i;
  return -1;
}

void TZKColorPanel::paintEvent(QPaintEvent* event) {
  TZKPanel::paintEvent(event);
  QPainter p(this);
  // The highlight fills the whole cell, and the swatch is drawn S(3) inside it, so the selection
  // shows as a ring.
  if (FSelected >= 0) p.fillRect(CellRect(FSelected), C(clHighlight));
  for (int i = 0; i < 40; ++i) {
    const QRect cell = CellRect(i).adjusted(S(3), S(3), -S(3), -S(3));
    // The swatch gets a one-pixel shadow-coloured border: the inset rect is filled first, then its
    // interior one pixel smaller.
    p.fillRect(cell, C(clBtnShadow));
    p.fillRect(cell.adjusted(1, 1, -1, -1), C(kZKColorTable[i]));
  }
}

void TZKColorPanel::resizeEvent(QResizeEvent* event) {
  TZKPanel::resizeEvent(event);
  const int linkHeight = FLink->sizeHint().height();
  // The link sits S(10) from the left at its preferred size, with its top at least S(25) above the
  // bottom edge.
  FLink->setGeometry(S(10), height() - std::max(S(25), linkHeight), FLink->sizeHint().width(),
                     linkHeight);
}

void TZKColorPanel::mouseReleaseEvent(QMouseEvent* event) {
  // A left-button release over a cell selects it, sends the colour to the button, then calls Click
  // to hide the shown panel. A release outside every cell clears the highlight and leaves the
  // panel open.
  if (event->button() == Qt::LeftButton) {
    FSelected = CellAt(event->position().toPoint());
    update();
    if (FSelected >= 0) {
      FButton->SetMyColor(kZKColorTable[FSelected]);
      FButton->Click();
    }
  }
  TZKPanel::mouseReleaseEvent(event);
}
