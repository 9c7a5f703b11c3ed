/*
 * Skins Qt menus, menu bars and toolbar buttons, and tidies the menus. A Fusion-based proxy style
 * paints menu items, bar titles, panels, separators and toolbar buttons in colours from one table
 * that MySkin_Colors builds once, and it sizes items to match that drawing. Each form gets a
 * TMyMenuSkinMgr, kept as the form's direct child under the name "TMyMenuSkinMgr". The manager
 * hides doubled and edge separators and gives each sibling list its own accelerator letters.
 * MySkin_Install sets the style and registers the callback through which forms reach
 * MyMenuSkin_Attach and the toolbar skin; attaching again reuses the manager and reruns both
 * passes.
 */
#include "components/myskinmenu.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>

#include "components/myskin.h"
#include "components/zktoolbar.h"
#include "foundation/gui/mywindows.h"

namespace {

QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string S(const QString& s) { return s.toUtf8().toStdString(); }

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // rescanned: "&&&&" becomes "{amp}{amp}" in two steps.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

QColor C(TColor c) { return ColorToQColor(c); }

// A 1-pixel frame in one colour with a fill inside it.
void FramedFill(QPainter& p, const QRect& r, TColor frame, TColor fill) {
  // The whole rectangle is filled in the frame colour, then the fill is drawn one pixel in from
  // each edge. Below 3 pixels wide or high, the inside is empty and everything is frame.
  p.fillRect(r, C(frame));
  p.fillRect(r.adjusted(1, 1, -1, -1), C(fill));
}

// Only a direct QToolBar parent counts, and a null widget gives false.
bool OnToolBar(const QWidget* w) { return w && qobject_cast<const QToolBar*>(w->parentWidget()); }

}  // namespace

// ---- Behaviour -------------------------------------------------------------------

std::vector<bool> MySkin_SeparatorVisibility(const std::vector<bool>& separator,
                                             const std::vector<bool>& visible) {
  // visible must have at least as many entries as separator; the callers pass vectors of equal
  // length.
  const size_t n = separator.size();
  std::vector<bool> shown(n);
  // Separators start out shown, and items start as visible as they are.
  for (size_t i = 0; i < n; ++i) shown[i] = separator[i] || visible[i];
  bool lastWasSeparator = false;
  // A separator is hidden when the last shown entry before it, skipping hidden items, was a
  // separator. For [S, A, S, S, B hidden, S, C], this pass keeps only the first two separators.
  for (size_t i = 0; i < n; ++i) {
    if (separator[i]) {
      if (lastWasSeparator)
        shown[i] = false;
      else
        lastWasSeparator = true;
    } else if (shown[i]) {
      lastWasSeparator = false;
    }
  }
  // Separators and hidden items are cleared from each end up to the first visible item, which
  // drops leading and trailing separators. The example above ends as A, S, C.
  for (size_t i = 0; i < n && (separator[i] || !shown[i]); ++i) shown[i] = false;
  for (size_t i = n; i > 0 && (separator[i - 1] || !shown[i - 1]); --i) shown[i - 1] = false;
  // Items get back exactly their own visibility, so only the separators' entries can differ from
  // `visible`.
  for (size_t i = 0; i < n; ++i)
    if (!separator[i]) shown[i] = visible[i];
  return shown;
}

void AssignMenuAccelerators(std::string& caption, std::string& used) {
  std::string shortcut;
  // Only the first TAB splits the caption; the shortcut after it is set aside and appended back
  // unchanged.
  const size_t tab = caption.find('\t');
  const bool hasTab = tab != std::string::npos;
  if (hasTab) {
    shortcut = caption.substr(tab + 1);
    caption.erase(tab);
  }
  // Existing marks are removed while shown ampersands survive: "&&" is parked as "{amp}", every
  // lone '&' is erased, then the pairs return. Because marks are stripped first, a repeated run
  // gives the same result.
  ReplaceAll(caption, "&&", "{amp}");
  caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
  ReplaceAll(caption, "{amp}", "&&");
  static const std::string kLetters = "abcdefghijklmnopqrstuvwxyz0123456789";
  // The mark goes on the first letter or digit, case-folded for A..Z only, that no sibling has
  // taken. With used "f", "&File Open" becomes "F&ile Open" and used becomes "fi". Bytes outside
  // kLetters, including UTF-8 ones, are passed over, and with no free character the caption is
  // left unmarked.
  for (size_t i = 0; i < caption.size(); ++i) {
    // An "&&" is an ampersand shown, never a place for the mark.
    if (caption[i] == '&') {
      ++i;
      continue;
    }
    char c = caption[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (kLetters.find(c) == std::string::npos || used.find(c) != std::string::npos) continue;
    caption.insert(i, "&");
    used += c;
    break;
  }
  if (hasTab) caption += "\t" + shortcut;
}

void HideSurplusMenuSeparators(const QList<QAction*>& actions) {
  std::vector<bool> separator, visible;
  for (QAction* a : actions) {
    // Sub-menus are handled first, depth first.
    if (!a->isSeparator() && a->menu()) HideSurplusMenuSeparators(a->menu()->actions());
    separator.push_back(a->isSeparator());
    // Separators enter as visible so that the rule, not their current state, decides; a separator
    // hidden by an earlier run can therefore come back.
    visible.push_back(a->isSeparator() || a->isVisible());
  }
  const std::vector<bool> shown = MySkin_SeparatorVisibility(separator, visible);
  for (qsizetype i = 0; i < actions.size(); ++i)
    if (separator[i]) actions[i]->setVisible(shown[i]);
}

namespace {

void AssignSiblings(const QList<QAction*>& actions) {
  // There is one `used` set per sibling list. A bar's titles share it and each sub-menu starts
  // afresh, so letters can repeat across levels but not within one.
  std::string used;
  for (QAction* a : actions) {
    if (a->isSeparator()) continue;
    std::string caption = S(a->text());
    AssignMenuAccelerators(caption, used);
    a->setText(Q(caption));
  }
  // Sub-menus are processed after every sibling at this level has its letter.
  for (QAction* a : actions)
    if (a->menu()) AssignSiblings(a->menu()->actions());
}

}  // namespace

void AssignMenuAcceleratorsAll(QMenuBar* bar) {
  if (bar) AssignSiblings(bar->actions());
}

// The manager is parented to the form, which owns it; MyMenuSkin_Attach finds it again by its
// object name.
TMyMenuSkinMgr::TMyMenuSkinMgr(QWidget* form) : QObject(form), FForm(form) {
  setObjectName("TMyMenuSkinMgr");
  SetColors();
}

// The table behind MySkin_Colors is fixed after its first build, so calling this again copies the
// same values.
void TMyMenuSkinMgr::SetColors() {
  const TMySkinColors& c = MySkin_Colors();
  FrameColor = c.MenuFrame;
  FillColor = c.MenuFill;
  LineColor = c.MenuLine;
}

void TMyMenuSkinMgr::SkinPopupMenu(QMenu* menu) {
  if (!menu) return;
  HideSurplusMenuSeparators(menu->actions());
  // The owner may show or hide items before it opens: apply the rule then.
  if (!menu->property("zkSkinned").toBool()) {
    menu->setProperty("zkSkinned", true);
    connect(menu, &QMenu::aboutToShow, menu,
            [menu] { HideSurplusMenuSeparators(menu->actions()); });
  }
}

void TMyMenuSkinMgr::AttachAll() {
  // findChildren searches the whole tree under the form, so menus parented elsewhere are not
  // reached. Bars get the separator rule first, then their letters.
  for (QMenuBar* bar : FForm->findChildren<QMenuBar*>()) {
    HideSurplusMenuSeparators(bar->actions());
    AssignMenuAcceleratorsAll(bar);
  }
  // Each menu found gets the separator rule now and the hook that repeats it on every opening.
  for (QMenu* menu : FForm->findChildren<QMenu*>()) SkinPopupMenu(menu);
}

void MyMenuSkin_Attach(QWidget* form, bool dark) {
  if (!form) return;
  auto* mgr = form->findChild<TMyMenuSkinMgr*>("TMyMenuSkinMgr", Qt::FindDirectChildrenOnly);
  if (mgr) {
    // Dark only ever turns on: a later attach with false keeps an earlier true.
    mgr->Dark = mgr->Dark || dark;
  } else {
    mgr = new TMyMenuSkinMgr(form);
    mgr->Dark = dark;
  }
  // Colours and both passes rerun on every attach, so menus added since the last attach are
  // covered.
  mgr->SetColors();
  mgr->AttachAll();
}

const TMySkinColors& MySkin_Colors() {
  // The table is built once, on the first call, from the system colours of that moment;
  // initialising a function-local static is thread-safe in C++. fill is 77/255 (about 30 %)
  // highlight over window, lightened by 15 on the 240 scale.
  static const TMySkinColors colors = [] {
    TMySkinColors c;
    const TColor fill = LightenColorHLS(MixColors(clHighlight, clWindow, 77), 15);
    c.MenuFrame = clHighlight;
    c.MenuFill = fill;
    c.MenuLine = DarkenColorHLS(clBtnFace, 25);
    c.BarLine = DarkenColorHLS(clBtnFace, 40);
    c.BarSeparator = MixColors(clBtnFace, clBtnShadow, 30);
    c.BarFrame = clHighlight;
    c.BarFill = fill;
    return c;
  }();
  return colors;
}

// ---- Painting --------------------------------------------------------------------

TMySkinStyle::TMySkinStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

void TMySkinStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  // Only menu bars are watched, for the activation events handled below.
  if (qobject_cast<QMenuBar*>(widget)) widget->installEventFilter(this);
}

void TMySkinStyle::unpolish(QWidget* widget) {
  // The filter is removed before the base unpolish, mirroring the order in polish.
  if (qobject_cast<QMenuBar*>(widget)) widget->removeEventFilter(this);
  QProxyStyle::unpolish(widget);
}

bool TMySkinStyle::eventFilter(QObject* watched, QEvent* event) {
  // The bar's palette is the same active or not, so Qt does not paint it again.
  if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
    // This repaint is needed because CE_MenuBarItem greys the titles by isActiveWindow. The event
    // still goes on to the base filter and is not consumed.
    if (auto* bar = qobject_cast<QMenuBar*>(watched)) bar->update();
  }
  return QProxyStyle::eventFilter(watched, event);
}

void DrawCheckMark(QPainter& p, QRect box, bool enabled, bool radio, bool icon) {
  const TMySkinColors& c = MySkin_Colors();
  const int one = MyDpi_Scale(1);
  // The box is inset one scaled pixel all round, plus two more at the right.
  box.adjust(one, one, -one - MyDpi_Scale(2), -one);
  if (enabled)
    FramedFill(p, box, c.MenuFrame, c.MenuFill);
  else
    FramedFill(p, box, DarkenColorHLS(clBtnFace, 50), DarkenColorHLS(clBtnFace, 20));
  // The item's icon goes into the box in place of a mark.
  if (icon) return;
  p.save();
  const int l = box.left(), t = box.top();
  if (radio) {
    // h comes from the box, which is scaled already.
    const int h = box.width() / 2 - 1;
    p.setPen(Qt::NoPen);
    p.setBrush(C(0x333333));
    p.setRenderHint(QPainter::Antialiasing, true);
    // A dot five scaled pixels across, from centre - 2 to centre + 2 at 100 %.
    p.drawEllipse(QRect(QPoint(l + h - MyDpi_Scale(2), t + h - MyDpi_Scale(2)),
                        QPoint(l + h + MyDpi_Scale(3) - 1, t + h + MyDpi_Scale(3) - 1)));
  } else {
    p.setPen(C(0x555555));
    // The tick, from (7, 11) to (9, 13) to (15, 7) at 100 %, is drawn Scale(2) + 1 times, each
    // copy one pixel lower, to make a thick stroke.
    for (int i = 0; i <= MyDpi_Scale(2); ++i) {
      const QPoint pts[] = {QPoint(l + MyDpi_Scale(7), t + MyDpi_Scale(11) + i),
                            QPoint(l + MyDpi_Scale(9), t + MyDpi_Scale(13) + i),
                            QPoint(l + MyDpi_Scale(15), t + MyDpi_Scale(7) + i)};
      p.drawPolyline(pts, 3);
    }
  }
  p.restore();
}

namespace {

// The owner-drawn item leaves the arrow of an item that opens a sub-menu to
// the system; here the skin draws it: a small solid triangle at the right.
constexpr int kSubMenuArrowRoom = 14;

// Draws a right-pointing triangle 8 scaled pixels high, centred vertically, with its tip 6 scaled
// pixels inside the item's right edge.
void DrawSubMenuArrow(QPainter& p, const QRect& item, bool enabled) {
  const int half = MyDpi_Scale(4);
  const int right = item.right() - MyDpi_Scale(6);
  const int y = item.top() + item.height() / 2;
  const QPoint arrow[] = {{right - half, y - half}, {right, y}, {right - half, y + half}};
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(C(enabled ? clMenuText : clGrayText));
  p.drawPolygon(arrow, 3);
  p.restore();
}

}  // namespace

void TMySkinStyle::DrawMenuItem(const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (!mi) return;
  QPainter& p = *painter;
  const TMySkinColors& colors = MySkin_Colors();
  const QRect r = mi->rect;
  // Without icons, the column is sized as if for a 16-pixel icon.
  const int iconWidth = mi->maxIconWidth > 0 ? mi->maxIconWidth : MyDpi_Scale(16);
  // The column is at least as wide as the row is high, so it is never narrower than a square.
  const int columnWidth = std::max(iconWidth + MyDpi_Scale(8), r.height());
  const QRect column(r.left(), r.top(), columnWidth, r.height());
  QRect text = r;
  // The text starts just right of the column, and 6 scaled pixels more are added below.
  text.setLeft(column.right() + 1);
  const bool enabled = (mi->state & State_Enabled) != 0;
  const bool selected = (mi->state & State_Selected) != 0;
  const bool checked = mi->checkType != QStyleOptionMenuItem::NotCheckable && mi->checked;
  const bool radio = mi->checkType == QStyleOptionMenuItem::Exclusive;

  if (mi->menuItemType == QStyleOptionMenuItem::Separator) {
    p.fillRect(r, C(clMenu));
    // The line runs from the text column to one space's width short of the right edge, 3 scaled
    // pixels down, inside the 7-pixel separator height that sizeFromContents gives.
    const int blank = mi->fontMetrics.horizontalAdvance(' ');
    p.setPen(C(colors.MenuLine));
    const int y = r.top() + MyDpi_Scale(3);
    p.drawLine(text.left(), y, r.right() - blank, y);
    return;
  }
  // A selected but disabled item is painted like an unselected one.
  if (selected && enabled)
    FramedFill(p, r, colors.MenuFrame, colors.MenuFill);
  else
    p.fillRect(r, C(clMenu));
  // The check box is drawn before the icon, so the icon lies over the framed box instead of a
  // mark.
  if (checked) DrawCheckMark(p, column, enabled, radio, !mi->icon.isNull());
  text.setLeft(text.left() + MyDpi_Scale(6));

  if (!mi->icon.isNull()) {
    const QPixmap pm =
        mi->icon.pixmap(QSize(iconWidth, iconWidth), enabled ? QIcon::Normal : QIcon::Disabled);
    // The height is divided by the ratio so the icon is centred by its logical height.
    const int h = static_cast<int>(pm.height() / pm.devicePixelRatio());
    p.drawPixmap(column.left() + MyDpi_Scale(3), r.top() + (r.height() - h) / 2, pm);
  }

  // Caption before the TAB, the shortcut right-aligned.
  QString caption = mi->text;
  QString shortcut;
  const qsizetype tab = caption.indexOf('\t');
  if (tab >= 0) {
    shortcut = caption.mid(tab + 1);
    caption.truncate(tab);
  }
  QFont font = mi->font;
  // The caption of a default item is bold.
  font.setBold(mi->menuItemType == QStyleOptionMenuItem::DefaultItem);
  p.save();
  p.setFont(font);
  p.setPen(C(enabled ? clMenuText : clGrayText));
  int flags = Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine | Qt::TextShowMnemonic;
  // The style hint decides whether '&' letters are underlined; the mark itself is consumed either
  // way.
  if (!styleHint(SH_UnderlineShortcut, mi, widget)) flags |= Qt::TextHideMnemonic;
  p.drawText(text, flags, caption);
  // The shortcut ends 10 scaled pixels from the right, which is the room sizeFromContents adds
  // after the caption.
  if (!shortcut.isEmpty())
    p.drawText(text.adjusted(0, 0, -MyDpi_Scale(10), 0),
               Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, shortcut);
  if (mi->menuItemType == QStyleOptionMenuItem::SubMenu) DrawSubMenuArrow(p, r, enabled);
  p.restore();
}

void TMySkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
  switch (element) {
    case PE_PanelMenu:
    case PE_FrameMenu:
      // The panel is filled and outlined one pixel wide in the shadow colour. The -1 keeps the
      // outline inside the rectangle, and PM_MenuPanelWidth 1 leaves room for it.
      painter->fillRect(option->rect, C(clMenu));
      painter->setPen(C(clBtnShadow));
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      return;
    case PE_PanelMenuBar:
      painter->fillRect(option->rect, C(clMenu));
      return;
    case PE_IndicatorToolBarHandle:
      // No handle is drawn, and PM_ToolBarHandleExtent 0 gives it no room either.
      return;
    case PE_IndicatorToolBarSeparator: {
      const QRect& r = option->rect;
      // One line near the middle, 2 scaled pixels short at both ends, within the 8 pixels of
      // PM_ToolBarSeparatorExtent.
      const int x = r.left() + r.width() / 2 - MyDpi_Scale(1);
      painter->setPen(C(MySkin_Colors().BarSeparator));
      painter->drawLine(x, r.top() + MyDpi_Scale(2), x, r.bottom() - MyDpi_Scale(2));
      return;
    }
    default:
      QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
}

void TMySkinStyle::drawControl(ControlElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
  switch (element) {
    case CE_MenuItem:
      DrawMenuItem(option, painter, widget);
      return;
    case CE_MenuBarEmptyArea:
      painter->fillRect(option->rect, C(clMenu));
      return;
    case CE_MenuBarItem: {
      const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
      // Without a menu-item option, the base style draws the title.
      if (!mi) break;
      // The Sunken state covers a title whose menu is open.
      const bool hot = (mi->state & (State_Selected | State_Sunken)) != 0;
      if (hot && (mi->state & State_Enabled))
        FramedFill(*painter, mi->rect, MySkin_Colors().MenuFrame, MySkin_Colors().MenuFill);
      else
        painter->fillRect(mi->rect, C(clMenu));
      painter->save();
      // The captions of an inactive window's bar are grey, as disabled ones are.
      const bool inactive = widget && !widget->isActiveWindow();
      painter->setPen(C((mi->state & State_Enabled) && !inactive ? clMenuText : clGrayText));
      int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
      if (!styleHint(SH_UnderlineShortcut, mi, widget)) flags |= Qt::TextHideMnemonic;
      painter->drawText(mi->rect, flags, mi->text);
      painter->restore();
      return;
    }
    case CE_ToolBar: {
      painter->fillRect(option->rect, C(clBtnFace));
      // Edge lines are drawn only for a TZKToolBar; any other toolbar gets the plain face.
      const auto* bar = dynamic_cast<const TZKToolBar*>(widget);
      painter->setPen(C(MySkin_Colors().BarLine));
      const QRect& r = option->rect;
      if (bar && bar->EdgeTop()) painter->drawLine(r.left(), r.top(), r.right(), r.top());
      if (bar && bar->EdgeBottom()) painter->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
      return;
    }
    default:
      break;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void TMySkinStyle::DrawToolButton(const QStyleOptionComplex* option, QPainter* painter,
                                  const QWidget* widget) const {
  const auto* tb = qstyleoption_cast<const QStyleOptionToolButton*>(option);
  if (!tb) return;
  QPainter& p = *painter;
  const TMySkinColors& colors = MySkin_Colors();
  const bool enabled = (tb->state & State_Enabled) != 0;
  const bool hot = (tb->state & State_MouseOver) != 0;
  const bool pressed = (tb->state & State_Sunken) != 0;
  const bool checked = (tb->state & State_On) != 0;
  const QRect button = subControlRect(CC_ToolButton, tb, SC_ToolButton, widget);
  const bool drop = (tb->subControls & SC_ToolButtonMenu) != 0;
  QRect arrow = drop ? subControlRect(CC_ToolButton, tb, SC_ToolButtonMenu, widget) : QRect();
  // The two parts share one frame line.
  if (drop) arrow.setLeft(arrow.left() - 1);

  p.fillRect(tb->rect, C(clBtnFace));
  if (enabled && (hot || pressed || checked)) {
    // A checked or pressed button darkens the hover fill by 20 on the 240 scale.
    const TColor fill = (checked || pressed) ? DarkenColorHLS(colors.BarFill, 20)
                        : hot                ? colors.BarFill
                                             : clBtnFace;
    FramedFill(p, button, colors.BarFrame, fill);
    // The arrow part gets its own frame, which overlaps the button's right line by the pixel added
    // above.
    if (drop) FramedFill(p, arrow, colors.BarFrame, fill);
  }
  if (drop) {
    p.setPen(C(enabled ? clWindowText : clBtnShadow));
    const int right = arrow.right() + 1;
    // The downward triangle is built from rows: row k is 2k + 1 pixels wide and k pixels above the
    // tip. The tip lies 2 pixels below the middle, centred 7 scaled pixels from the right.
    const int tip = arrow.top() + arrow.height() / 2 + 2;
    const int rows = MyDpi_Scale(3) + 1;
    for (int k = 0; k < rows; ++k)
      p.drawLine(right - MyDpi_Scale(7) - k, tip - k, right - MyDpi_Scale(7) + k, tip - k);
  }
  QStyleOptionToolButton label(*tb);
  label.rect = button;
  // The pressed, checked and hover bits are cleared so the label is drawn in its plain state over
  // the frame painted here.
  label.state &= ~(State_Sunken | State_On | State_MouseOver);
  label.palette.setColor(QPalette::ButtonText, C(enabled ? clWindowText : clGrayText));
  drawControl(CE_ToolButtonLabel, &label, painter, widget);
}

void TMySkinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                      QPainter* painter, const QWidget* widget) const {
  // Tool buttons that are not on a toolbar keep the base look.
  if (control == CC_ToolButton && OnToolBar(widget)) {
    DrawToolButton(option, painter, widget);
    return;
  }
  QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QSize TMySkinStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                     const QSize& size, const QWidget* widget) const {
  if (type == CT_MenuItem && !qobject_cast<const QMenuBar*>(widget)) {
    const auto* mi = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (mi && mi->menuItemType == QStyleOptionMenuItem::Separator)
      return QSize(size.width(), MyDpi_Scale(7));
    if (mi) {
      QString caption = mi->text;
      const qsizetype tab = caption.indexOf('\t');
      // The shortcut is measured after five spaces, the gap kept between caption and shortcut.
      if (tab >= 0) caption = caption.left(tab) + "     " + caption.mid(tab + 1);
      const QFontMetrics fm(mi->font);
      const bool icons = mi->maxIconWidth > 0;
      const int icon = icons ? mi->maxIconWidth : MyDpi_Scale(16);
      const int textHeight = fm.size(Qt::TextSingleLine, "Yy").height() + MyDpi_Scale(7);
      const int width = TextWidthNoAmp(fm, S(caption)) + icon + MyDpi_Scale(20);
      // The height is the text height plus 7, or the icon size plus 7 when that is taller.
      const int height = icons ? std::max(icon + MyDpi_Scale(7), textHeight) : textHeight;
      // Room for the icon column and the shortcut gap the drawing uses, and
      // for the arrow of an item that opens a sub-menu.
      const int column = std::max(icon + MyDpi_Scale(8), height);
      const int arrow =
          mi->menuItemType == QStyleOptionMenuItem::SubMenu ? MyDpi_Scale(kSubMenuArrowRoom) : 0;
      // The width is the larger of two estimates. One is the caption with marks stripped, plus the
      // icon and 20. The other is the drawing's own layout: column, 6, the caption as Qt measures
      // it with marks and spaces, then 10. A sub-menu item adds 14 scaled pixels for its arrow.
      return QSize(std::max(width, column + MyDpi_Scale(6) + fm.horizontalAdvance(caption) +
                                       MyDpi_Scale(10)) +
                       arrow,
                   height);
    }
  }
  if (type == CT_ToolButton && OnToolBar(widget)) {
    // OnToolBar has already ensured the parent is a toolbar, so bar is not null.
    const auto* bar = qobject_cast<const QToolBar*>(widget->parentWidget());
    const int side = MyToolbarSkin_ButtonSize(bar->iconSize().height());
    const QSize base = QProxyStyle::sizeFromContents(type, option, size, widget);
    // Buttons are square at the toolbar's button size, and wider only when the base style needs
    // it.
    return QSize(std::max(side, base.width()), side);
  }
  return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int TMySkinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                              const QWidget* widget) const {
  switch (metric) {
    case PM_ToolBarItemSpacing:
    case PM_ToolBarItemMargin:
    case PM_ToolBarFrameWidth:
    case PM_ToolBarHandleExtent:
      // Buttons touch each other, with no spacing, margin, frame or handle room.
      return 0;
    case PM_ToolBarSeparatorExtent:
      return MyDpi_Scale(8);
    case PM_MenuPanelWidth:
      return 1;
    case PM_MenuHMargin:
      return 0;
    case PM_MenuVMargin:
      return MyDpi_Scale(2);
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

QPixmap TMySkinStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                                          const QStyleOption* option) const {
  // Only disabled, non-empty pixmaps are greyed here.
  if (mode != QIcon::Disabled || pixmap.isNull())
    return QProxyStyle::generatedIconPixmap(mode, pixmap, option);
  // Greyed on the plain face the bars and menus share.
  QImage background(pixmap.size(), QImage::Format_ARGB32);
  background.fill(C(clBtnFace));
  QImage icon = background;
  {
    // Pixel for pixel: drawn by its ratio a high-density pixmap would cover a
    // corner of the plain image.
    QImage source = pixmap.toImage();
    source.setDevicePixelRatio(1.0);
    QPainter p(&icon);
    p.drawImage(0, 0, source);
  }
  DrawGrayImage(icon, background, false);
  QPixmap out = QPixmap::fromImage(background);
  // The result keeps the source's ratio, so its logical size is unchanged.
  out.setDevicePixelRatio(pixmap.devicePixelRatio());
  return out;
}

void MySkin_Install() {
  // The style is replaced only if it is not already this skin; QApplication takes ownership of the
  // new style.
  if (!dynamic_cast<TMySkinStyle*>(QApplication::style())) QApplication::setStyle(new TMySkinStyle);
  // Each form the callback receives gets the menu skin first, then the toolbar skin.
  MyForm_SetSkinAttacher([](QWidget* form, bool dark) {
    MyMenuSkin_Attach(form, dark);
    MyToolbarSkin_Attach(form, dark);
  });
}
