/*
 * Draws a QLabel itself as a link: the caption in LinkColor, underlined under the mouse or always,
 * with an optional list icon and a drop-down arrow at the right. A left release inside the label
 * runs Click, which calls OnClick and then pops up, under the label, either the menu built from
 * the item string or the ordinary pop-up menu. BuildMenu turns the item string into checkable
 * choices. MenuPopup ticks the current caption before the menu shows, and a chosen item becomes
 * the caption, with OnMyMenuChange called only when the caption really changes. When auto size or
 * the arrow is on, the size hint is worked out from the caption, icon and arrow.
 */
#include "components/zklinklabel.h"

#include <QActionGroup>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "components/myskin.h"
#include "foundation/gui/myimagelist.h"
#include "foundation/gui/mywindows.h"
#include "foundation/mystrings.h"

namespace {
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
int S(int n) { return MyDpi_Scale(n); }
}  // namespace

// '|' and ';' are turned into tabs before MyNextField reads the text field by field. Empty fields
// are dropped, so doubled separators add no choice. The loop ends only because MyNextField removes
// from text what it reads.
std::vector<std::string> ZKLinkLabel_Choices(const std::string& items) {
  std::string text = items;
  for (char& c : text)
    if (c == '|' || c == ';') c = '\t';
  std::vector<std::string> out;
  std::string field;
  while (!text.empty()) {
    MyNextField(text, field);
    if (!field.empty()) out.push_back(field);
  }
  return out;
}

TZKLinkLabel::TZKLinkLabel(QWidget* parent) : QLabel(parent) {
  setAttribute(Qt::WA_TranslucentBackground, true);
  setMouseTracking(true);
}

void TZKLinkLabel::SetCaption(const std::string& caption) {
  FCaption = caption;
  setText(Q(caption));
  updateGeometry();
  update();
}

// All connections from the old list to this label are cut before the new one is taken. A null list
// also resets the index, so HasIcon is false until both are given again.
void TZKLinkLabel::SetImages(ImageList* images) {
  if (FImages) disconnect(FImages, nullptr, this, nullptr);
  FImages = images;
  if (images)
    connect(images, &ImageList::changed, this, [this] { update(); });
  else
    FImageIndex = -1;
  update();
}

void TZKLinkLabel::SetImageIndex(int index) {
  FImageIndex = index;
  updateGeometry();
  update();
}
void TZKLinkLabel::SetMyLeftOffset(int pixels) {
  FLeftOffset = pixels;
  update();
}
void TZKLinkLabel::SetMyUnderline(bool on) {
  FUnderline = on;
  update();
}
void TZKLinkLabel::SetMyAutoSize(bool on) {
  FAutoSize = on;
  updateGeometry();
  update();
}
void TZKLinkLabel::SetMyShowDropDown(bool on) {
  FShowDropDown = on;
  updateGeometry();
  update();
}
void TZKLinkLabel::SetMyPopupOnClick(bool on) {
  FPopupOnClick = on;
  update();
}

void TZKLinkLabel::SetMyMenuItems(const std::string& items) {
  FMenuItems = items;
  BuildMenu();
}

// The menu is rebuilt from scratch on every item change. Deleting it also deletes its actions and
// the exclusive group, which is its child. Each action keeps its own copy of its choice text for
// the click handler.
void TZKLinkLabel::BuildMenu() {
  delete FMenu;
  FMenu = nullptr;
  if (FMenuItems.empty()) return;
  FMenu = new QMenu(this);
  auto* group = new QActionGroup(FMenu);
  group->setExclusive(true);
  for (const std::string& choice : ZKLinkLabel_Choices(FMenuItems)) {
    QAction* a = FMenu->addAction(Q(choice));
    a->setCheckable(true);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, choice] { MenuItemClick(choice); });
  }
  connect(FMenu, &QMenu::aboutToShow, this, [this] { MenuPopup(); });
}

// Only the first action whose text equals the caption is ticked, so duplicate choices tick once;
// the comparison goes through toStdString, which gives UTF-8.
void TZKLinkLabel::MenuPopup() {
  if (!FMenu) return;
  bool ticked = false;
  for (QAction* a : FMenu->actions()) {
    const bool hit = !ticked && a->text().toStdString() == FCaption;
    a->setChecked(hit);
    ticked |= hit;
  }
}

// Choosing the current caption again does nothing and calls no handler.
void TZKLinkLabel::MenuItemClick(const std::string& caption) {
  if (caption == FCaption) return;
  SetCaption(caption);
  if (OnMyMenuChange) OnMyMenuChange(this);
}

// A disabled label uses clBtnShadow. While a menu exists, or a pop-up menu is shown on click, the
// label keeps the same colour as under the mouse, even when the mouse is elsewhere.
TColor TZKLinkLabel::LinkColor() const {
  if (!isEnabled()) return clBtnShadow;
  if (FHover || FMenu || (FPopupOnClick && FPopupMenu)) return 0x008000;
  return 0xAA5500;
}

bool TZKLinkLabel::HasIcon() const { return FImages && FImageIndex != -1; }

// OnClick runs before the menus are checked, so a handler may still change them before one pops
// up. The menu opens at the label's bottom-left corner in screen coordinates.
void TZKLinkLabel::Click() {
  if (OnClick) OnClick(this);
  const QPoint at = mapToGlobal(QPoint(0, height()));
  if (FMenu)
    FMenu->popup(at);
  else if (FPopupOnClick && FPopupMenu)
    FPopupMenu->popup(at);
}

void TZKLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A press that is dragged off the label and released outside it is not a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
}

void TZKLinkLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  FHover = true;
  update();
}

void TZKLinkLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  FHover = false;
  update();
}

void TZKLinkLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
}

// Worked example with S as identity: offset 0 and caption width 60 give 60; the drop-down arrow
// adds 10, giving 70; an icon 16 wide adds 4 + 16, giving 90.
int TZKLinkLabel::NeededWidth() const {
  const int caption = TextWidthNoAmp(fontMetrics(), FCaption);
  int w = S(FLeftOffset) + caption + (FShowDropDown ? S(10) : 0);
  if (HasIcon()) w += S(4) + FImages->Width();
  return w;
}

// Without auto size or arrow the label's own hint is used. Otherwise the height is the larger of
// the font height and the icon height.
QSize TZKLinkLabel::sizeHint() const {
  if (!FAutoSize && !FShowDropDown) return QLabel::sizeHint();
  int h = fontMetrics().height();
  if (HasIcon()) h = std::max(h, FImages->Height());
  return QSize(NeededWidth(), h);
}

// The cursor is chosen on every paint from the hover state, so it follows enter, leave and enable
// changes without separate handling.
void TZKLinkLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const bool enabled = isEnabled();
  const bool underline = enabled && (FHover || FUnderline);
  setCursor(enabled && FHover ? Qt::PointingHandCursor : Qt::ArrowCursor);
  QFont f = font();
  f.setUnderline(underline);
  p.setFont(f);
  p.setPen(ColorToQColor(LinkColor()));
  const QFontMetrics fm(f);
  QRect text = rect();
  // With an icon, the text starts after the offset, a 4-pixel gap and the icon, and the icon is
  // centred vertically.
  if (HasIcon()) {
    text.setLeft(S(FLeftOffset) + S(4) + FImages->Width());
    text.setTop((height() - fm.height()) / 2 - 1);
    DrawListImage(p, S(FLeftOffset), (height() - FImages->Height()) / 2, *FImages, FImageIndex,
                  enabled);
  } else {
    text.setLeft(S(FLeftOffset));
  }
  // The same S(10) that NeededWidth adds for the arrow is kept free at the right of the text.
  if (FShowDropDown) text.setRight(text.right() - S(10));
  const uint32_t h = (alignment() & Qt::AlignRight) ? DT_RIGHT : DT_LEFT;
  MyDrawText(p, FCaption, text, h | DT_SINGLELINE | DT_WORD_ELLIPSIS);
  if (FShowDropDown) DrawDropDownArrow(p);
}

// Draws a downward triangle from n+1 horizontal lines that grow one pixel each way per row going
// up. With S as identity and no icon: n = 2, d = 1; row i = 0 is at y = h/2 + 2 from right-6 to
// right-6 (1 pixel), i = 1 one row up is 3 pixels wide, i = 2 is 5 pixels wide. With an icon the
// triangle sits two rows higher.
void TZKLinkLabel::DrawDropDownArrow(QPainter& p) {
  p.setPen(ColorToQColor(isEnabled() ? TColor(0xA0A0A0) : TColor(0xC0C0C0)));
  const int n = S(2);
  const int d = HasIcon() ? -S(1) : S(1);
  const int right = width();
  for (int i = 0; i <= n; ++i) {
    const int y = height() / 2 + n - n / 2 + d - i;
    p.drawLine(right - S(6) - i, y, right - S(5) + i - 1, y);
  }
}
