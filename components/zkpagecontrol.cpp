/*
 * A tab page control: TZKPageControl keeps an ordered list of TZKTabSheet children, only the
 * active one visible and sized to PageArea. A sheet adds itself to its control when it is built
 * and removes itself when destroyed; SetActivePage hides the old sheet, shows the new one and
 * calls the change handlers. Strip collects the tab widths and visibility into a TZKTabStrip that
 * the pure functions ZKPage_TabAt and ZKPage_AutoFit use, as do TabRect and painting;
 * ZKPage_Scheme picks the colours. Mouse handling keeps a hot tab, a pressed tab and close-button
 * state bits (1 under the mouse, 8 pressed). Auto-fitting and height changes are queued to run
 * after a paint rather than inside it.
 */
#include "components/zkpagecontrol.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "components/myskin.h"
#include "foundation/gui/myimagelist.h"
#include "foundation/gui/mywindows.h"
#include "tracing/mymapfile.h"

namespace {

int S(int n) { return MyDpi_Scale(n); }
QColor C(TColor c) { return ColorToQColor(c); }
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// GDI-style filled rectangle: right and bottom are one past the last pixel.
void FillR(QPainter& p, int l, int t, int r, int b, TColor c) {
  // Empty or inverted rectangles draw nothing.
  if (r > l && b > t) p.fillRect(QRect(l, t, r - l, b - t), C(c));
}

// Pen and brush stay set after the call, so callers that need them back use save and restore.
void Polygon(QPainter& p, const QPolygon& poly, TColor fill, TColor pen) {
  p.setPen(C(pen));
  p.setBrush(C(fill));
  p.drawPolygon(poly);
}

}  // namespace

// ---- Colours ---------------------------------------------------------------------

TColor BlendPercent(TColor a, TColor b, int percent) {
  // percent is a's share. Up to 2 gives pure b and from 99 on pure a. Worked example: channels 101
  // and 100 at 50 give 100.5, which rounds to 100; 200 and 100 at 30 give 60 + 70 = 130.
  if (percent <= 2) return b;
  if (percent >= 99) return a;
  const TColor x = ColorToRGB(a), y = ColorToRGB(b);
  auto mix = [percent](int ca, int cb) {
    const double v = ca * percent / 100.0 + cb * (100 - percent) / 100.0;
    return static_cast<uint8_t>(std::nearbyint(v));  // half to even
  };
  return MyRGB(mix(MyRed(x), MyRed(y)), mix(MyGreen(x), MyGreen(y)), mix(MyBlue(x), MyBlue(y)));
}

// Without an active theme it is always clBtnFace. Any of the three theme flags gives the same
// colour whatever the style, and styles not listed fall back to clBtnFace.
TColor TabBackColor(bool themeUser, bool themeXP, bool themeWindows, TTabStyle style) {
  if (!MyTheme_Active()) return clBtnFace;
  if (themeUser || themeXP || themeWindows) return 0xF8F8F8;
  switch (style) {
    case tsSkinSilver:
      return 0xDDD4D0;
    case tsSkinBlue:
      return 0xF2E1D5;
    case tsWinXP:
      return 0xFCFCFC;
    case tsContrast:
    case tsWin:
    case tsWinBlue:
      return 0xF8F8F8;
    default:
      return clBtnFace;
  }
}

// The faces and borders are chosen in this order: no theme active, then the user or XP theme with
// top tabs, the same themes with bottom tabs, the Windows theme, and last the tab style. The
// aggregate lists fill members in declaration order, and every path below then sets Hot, Accent
// and Gap.
TZKTabScheme ZKPage_Scheme(bool themeUser, bool themeXP, bool themeWindows, TTabStyle style,
                           TTabPosition position, TTabSlant slant) {
  TZKTabScheme s{};
  const bool styles = MyTheme_Active();
  const bool top = position == tpTop;
  const TColor back = TabBackColor(themeUser, themeXP, themeWindows, style);
  const TColor half = BlendPercent(0xFFFFFF, clBtnFace, 55);
  if (!styles)
    s = {clBtnFace, clBtnFace, clBtnShadow, clBtnShadow, 0, 0, 0};
  else if ((themeUser || themeXP) && top)
    s = {back, DarkenColorHLS(clBtnFace, 5), clBtnShadow, clBtnShadow, 0, 0, 0};
  else if (themeUser || themeXP) {
    const TColor edge = BlendPercent(clBtnFace, clBtnShadow, 30);
    s = {0xF8F8F8, 0xDDD4D0, edge, edge, 0, 0, 0};
  } else if (themeWindows)
    s = {back, clBtnFace, clBtnShadow, clBtnShadow, 0, 0, 0};
  else
    switch (style) {
      case tsSkinSilver:
        s = {0xDDD4D0, half, 0xDDD4D0, clBtnShadow, 0, 0, 0};
        break;
      case tsSkinBlue:
        s = {0xF2E1D5, half, 0xF2E1D5, clBtnShadow, 0, 0, 0};
        break;
      case tsContrast:
        s = {0xF8F8F8, 0xDDD4D0, clBtnShadow, clBtnShadow, 0, 0, 0};
        break;
      case tsWin:
      case tsWinXP:
      case tsWinBlue:
        s = {back, clBtnFace, clBtnShadow, clBtnShadow, 0, 0, 0};
        break;
      case tsSystem:
        s = {back, BlendPercent(clWindow, clBtnFace, 30), clBtnShadow, clBtnShadow, 0, 0, 0};
        break;
      case tsClassic:
        s = {clBtnFace, clBtnFace, clBtnShadow, clBtnShadow, 0, 0, 0};
        break;
    }
  // Hot face.
  s.Hot = s.IF;
  if (!top && (slant != slNone || themeUser || themeXP)) {
    s.Hot = BlendPercent(s.IF, s.AF, 60);
  } else if (styles) {
    if (themeUser)
      s.Hot = top ? 0xF9EAD8 : BlendPercent(s.IF, s.AF, 60);
    else if (themeXP)
      s.Hot = BlendPercent(s.IF, s.AF, top ? 50 : 60);
    else if (themeWindows)
      s.Hot = 0xF9EAD8;
    else
      switch (style) {
        case tsSkinSilver:
        case tsSkinBlue:
        case tsWinXP:
        case tsWinBlue:
          s.Hot = BlendPercent(s.IF, s.AF, 50);
          break;
        case tsContrast:
          s.Hot = BlendPercent(s.IF, s.AF, top ? 65 : 60);
          break;
        case tsWin:
        case tsSystem:
          s.Hot = 0xF9EAD8;
          break;
        case tsClassic:
          s.Hot = clBtnFace;
          break;
      }
  }
  // An accent band is given only to tabs at the top.
  s.Accent = clNone;
  if (top && (themeUser || style == tsWinBlue))
    s.Accent = 0xD77800;
  else if (top && (themeXP || style == tsWinXP))
    s.Accent = 0x149BF0;
  // Gap is the colour of the baseline under the active tab, where the tab joins its page.
  if (!styles || style == tsClassic ||
      (style == tsSystem && !(themeUser || themeXP || themeWindows)))
    s.Gap = clBtnFace;
  else if (themeUser || themeXP || themeWindows || style == tsContrast || style == tsWin ||
           style == tsWinXP || style == tsWinBlue)
    s.Gap = 0xF8F8F8;
  else if (style == tsSkinSilver)
    s.Gap = 0xDDD4D0;
  else if (style == tsSkinBlue)
    s.Gap = 0xF2E1D5;
  else
    s.Gap = clBtnFace;
  return s;
}

// ---- Geometry --------------------------------------------------------------------

int ZKPage_SlantIndent(int& tabHeight, TTabPosition position, TTabSlant slant, bool themeUserOrXP) {
  // The caller's tabHeight may be rounded up to even: always at the bottom, and at the top only
  // when slanted. Example: height 21 at the top with slLeft becomes 22 and gives an indent of 11;
  // with slRight it also becomes 22 but gives 0.
  if (position == tpBottom) {
    if (tabHeight % 2) ++tabHeight;
    return slant != slNone || themeUserOrXP ? tabHeight / 2 : 0;
  }
  if (slant != slNone && tabHeight % 2) ++tabHeight;
  return slant == slLeft ? tabHeight / 2 : 0;
}

// Shown tabs are walked from X0, each starting Overlap pixels before the previous one ends. A tab
// that would cross RightLimit ends the walk, as it is not drawn.
int ZKPage_TabAt(const TZKTabStrip& strip, int activeIndex, QPoint pt) {
  const int bandTop = strip.Bottom ? strip.Height - strip.TabHeight : 0;
  const int bandBottom = bandTop + strip.TabHeight;
  if (pt.x() < strip.X0 || pt.x() >= strip.RightLimit || pt.y() < bandTop || pt.y() >= bandBottom)
    return -1;
  int x = strip.X0;
  const int n = static_cast<int>(strip.Widths.size());
  for (int i = 0; i < n; ++i) {
    if (!strip.Shown[i]) continue;
    const int right = x + strip.Widths[i];
    if (right > strip.RightLimit) break;
    if (pt.x() >= x && pt.x() < right) {
      int next = i + 1;
      while (next < n && !strip.Shown[next]) ++next;
      if (next != activeIndex) return i;
      // The active tab is drawn over this one's corner.
      const int d = pt.x() - (right - strip.Overlap);
      const int e =
          strip.Bottom ? strip.Overlap - (pt.y() - bandTop) : pt.y() - (bandBottom - strip.Overlap);
      if (d + e < strip.Overlap - 1) return i;
    }
    x += strip.Widths[i] - strip.Overlap;
  }
  return -1;
}

// The input vectors must have the same length. First every visible width above max(share, floor)
// is cut down to it, with share reckoned over all pages, hidden ones too. Example: three tabs of
// 120, limit 300, floor 40, onePixel 1: share = 99, giving 99 each, 297 in all, which fits. If
// five tabs of 100 must fit 180, share is 35 but the floor gives 40 each, 200 in all; the loop
// then takes 4 off each, which the floor undoes, so it stops still over the limit.
std::vector<int> ZKPage_AutoFit(const std::vector<int>& natural,
                                const std::vector<bool>& tabVisible, int rightLimit, int floor,
                                int onePixel) {
  std::vector<int> w = natural;
  const int pages = static_cast<int>(w.size());
  if (pages == 0) return w;
  auto sum = [&] {
    int s = 0;
    for (int i = 0; i < pages; ++i)
      if (tabVisible[i]) s += w[i];
    return s;
  };
  int total = sum();
  const int share = rightLimit / pages - onePixel;
  if (total > rightLimit) {
    // Never below the floor, also when the even share is smaller.
    const int cut = std::max(share, floor);
    for (int i = 0; i < pages; ++i)
      if (tabVisible[i] && w[i] > cut) w[i] = cut;
    total = sum();
  }
  // Each round takes an equal part of the excess from every visible tab, stopping after 100
  // rounds, when the part rounds down to zero, or when nothing moved.
  for (int round = 0; round < 100 && total > rightLimit; ++round) {
    const int f = (total - rightLimit) / pages;
    if (f <= 0) break;
    for (int i = 0; i < pages; ++i)
      if (tabVisible[i]) w[i] = std::max(floor, w[i] - f);
    const int again = sum();
    if (again == total) break;  // every tab at the floor
    total = again;
  }
  return w;
}

// ---- Sheets ----------------------------------------------------------------------

TZKTabSheet::TZKTabSheet(TZKPageControl* control) : QWidget(control), FPageControl(control) {
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  if (control) control->AddPage(this);
}

// After the control's destructor has run, FPageControl is null and nothing is called back.
TZKTabSheet::~TZKTabSheet() {
  if (FPageControl) FPageControl->RemovePage(this);
}

// Only auto-fitting reads the dirty flag in paint, so it is set only when auto-fit is on.
void TZKTabSheet::SetCaption(const std::string& caption) {
  FCaption = caption;
  if (FPageControl) {
    if (FPageControl->FAutoFitTabs) FPageControl->FLayoutDirty = true;
    FPageControl->update();
  }
}

void TZKTabSheet::SetColor(TColor c) {
  FColor = c;
  update();
}

void TZKTabSheet::SetImageIndex(int index) {
  if (index == FImageIndex) return;
  FImageIndex = index;
  if (FPageControl) FPageControl->update();
}

// The sheet is shown only if it also is its control's active page; a detached sheet is always
// hidden.
void TZKTabSheet::SetPageVisible(bool on) {
  FPageVisible = on;
  setVisible(FPageControl && on && FPageControl->ActivePage() == this);
  if (FPageControl) FPageControl->update();
}

void TZKTabSheet::SetTabVisible(bool on) {
  FTabVisible = on;
  if (FPageControl) FPageControl->update();
}

void TZKTabSheet::SetTabWidth(int width) {
  FTabWidth = width;
  if (FPageControl) FPageControl->update();
}

int TZKTabSheet::PageIndex() const { return FPageControl ? FPageControl->IndexOfPage(this) : -1; }

// An unattached sheet, an index out of range or the same index leaves the order unchanged.
// Re-activating runs OnChanging, OnChange and the show steps for the new position.
void TZKTabSheet::SetPageIndex(int index) {
  if (!FPageControl) return;
  auto& pages = FPageControl->FPages;
  const int from = PageIndex();
  if (from < 0 || index < 0 || index >= static_cast<int>(pages.size()) || index == from) return;
  pages.erase(pages.begin() + from);
  pages.insert(pages.begin() + index, this);
  // Activated again, so everything that follows the active index hears of it.
  if (FPageControl->FActivePage == this) FPageControl->SetActivePage(this);
  FPageControl->update();
}

// A detached sheet falls back to its own colour, with clNone and clDefault meaning clBtnFace.
TColor TZKTabSheet::SheetColor() const {
  if (FPageControl) return FPageControl->SheetColor(this);
  return (FColor == clNone || FColor == clDefault) ? clBtnFace : FColor;
}

// FShowGuard is set while SetActivePage raises the sheet, so that raise does not come back here as
// a z-order change.
bool TZKTabSheet::event(QEvent* event) {
  const bool done = QWidget::event(event);
  if (event->type() == QEvent::ZOrderChange && !FShowGuard && FPageControl)
    FPageControl->SheetZOrderChanged(this);
  // The mouse went from the strip straight onto the page: the control itself
  // hears no leave then, as the page is its child.
  if (event->type() == QEvent::Enter && FPageControl) FPageControl->MouseLeft();
  return done;
}

void TZKTabSheet::paintEvent(QPaintEvent*) {
  if (!FPageControl) return;
  // clDefault is stored back as clBtnFace, so later reads see a concrete colour.
  if (FColor == clDefault) FColor = clBtnFace;
  QPainter p(this);
  p.fillRect(rect(), C(SheetColor()));
  // The painter is ended before OnPaint, since a widget can have only one active painter and the
  // handler may open its own.
  p.end();
  if (OnPaint) OnPaint(this);
}

// ---- The control -----------------------------------------------------------------

TZKPageControl::TZKPageControl(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  resize(300, 150);
  FTabsMenu = new QMenu(this);
  RecomputeSlantIndent();
}

// QWidget's destructor deletes the sheets after this body has run. Detaching them here means their
// destructors do not call RemovePage on a control that is being torn down, and FDestroying stops
// any hand-over of the active page.
TZKPageControl::~TZKPageControl() {
  FDestroying = true;
  // Sheets are children: let them leave quietly, last first.
  while (!FPages.empty()) {
    TZKTabSheet* page = FPages.back();
    FPages.pop_back();
    page->FPageControl = nullptr;
  }
  FActivePage = FHotPage = FPressedPage = nullptr;
}

TZKTabSheet* TZKPageControl::Pages(int index) const {
  return index >= 0 && index < PageCount() ? FPages[index] : nullptr;
}

int TZKPageControl::IndexOfPage(const TZKTabSheet* page) const {
  for (int i = 0; i < PageCount(); ++i)
    if (FPages[i] == page) return i;
  return -1;
}

// A page added here stays hidden until SetActivePage shows it.
void TZKPageControl::AddPage(TZKTabSheet* page) {
  page->setVisible(false);
  FPages.push_back(page);
  page->setGeometry(PageArea());
  FLayoutDirty = true;
  update();
}

void TZKPageControl::RemovePage(TZKTabSheet* page) {
  const int index = IndexOfPage(page);
  if (index < 0) return;
  const bool wasActive = page == FActivePage;
  FPages.erase(FPages.begin() + index);
  if (FHotPage == page) FHotPage = nullptr;
  if (FPressedPage == page) FPressedPage = nullptr;
  if (ActivePageDefault == page) ActivePageDefault = nullptr;
  page->FPageControl = nullptr;
  if (wasActive && !FDestroying) {
    // The last page hands over to the one before it, any other to the first.
    FActivePage = nullptr;
    // Example with pages [A,B,C]: removing an active C (index 2, 2 pages left) gives B; removing
    // an active A or B gives the new first page. FActivePage is cleared first, so the removed page
    // is not hidden again or sent OnHide.
    TZKTabSheet* next = FPages.empty()         ? nullptr
                        : index >= PageCount() ? FPages.back()
                                               : FPages.front();
    if (next) SetActivePage(next);
  }
  FLayoutDirty = true;
  update();
}

// OnChanging may veto the change and gets -1 for a null page. Then the old page is hidden with
// OnHide, the new one placed, shown, sent OnShow and raised, the close-button state reset and the
// focus moved; OnChange always comes last. Passing the current page runs the whole sequence again.
// A page whose FPageVisible is false becomes active but stays hidden.
void TZKPageControl::SetActivePage(TZKTabSheet* page) {
  if (FDestroying) return;
  if (page && page->FPageControl != this) return;
  const int newIndex = IndexOfPage(page);
  bool allow = true;
  if (OnChanging) OnChanging(this, newIndex, allow);
  if (!allow) return;
  if (FActivePage) {
    FActivePage->setVisible(false);
    if (FActivePage->OnHide) FActivePage->OnHide(FActivePage);
  }
  FActivePage = page;
  if (page) {
    if (page->FPageVisible) {
      page->setGeometry(PageArea());
      page->setVisible(true);
      if (page->OnShow) page->OnShow(page);
      page->FShowGuard = true;
      page->raise();
      page->FShowGuard = false;
    }
    FCloseButtonState = 0;
    // The page's first focusable control takes the focus.
    for (QWidget* w : page->findChildren<QWidget*>()) {
      if (w->focusPolicy() != Qt::NoFocus && w->isEnabled()) {
        if (isVisible()) w->setFocus(Qt::TabFocusReason);
        break;
      }
    }
  }
  update();
  if (OnChange) OnChange(this);
}

void TZKPageControl::SheetZOrderChanged(TZKTabSheet* sheet) {
  // The stacking order of the control's children, bottom first; pop-up
  // windows it owns stand apart.
  QWidget* bottom = nullptr;
  QWidget* topmost = nullptr;
  for (QObject* child : children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w->isWindow()) continue;
    if (!bottom) bottom = w;
    topmost = w;
  }
  // A sheet raised to the top becomes active. An active sheet lowered to the bottom hands over to
  // whatever is now on top, if that is a sheet.
  if (sheet == topmost) {
    if (sheet != FActivePage) SetActivePage(sheet);
  } else if (sheet == bottom && sheet == FActivePage) {
    if (auto* next = dynamic_cast<TZKTabSheet*>(topmost)) SetActivePage(next);
  }
}

// Null and sheets are accepted; any other widget throws EInvalidOperation naming both types.
void TZKPageControl::ValidateInsert(const QWidget* control) const {
  if (!control || dynamic_cast<const TZKTabSheet*>(control)) return;
  throw EInvalidOperation("Cannot insert " + TraceDemangle(typeid(*control).name()) + " into " +
                          TraceDemangle(typeid(*this).name()));
}

// A sheet already owned by another control is taken out of it first; inserting it again into this
// control does nothing.
void TZKPageControl::InsertControl(QWidget* control) {
  ValidateInsert(control);
  if (!control) return;
  auto* sheet = static_cast<TZKTabSheet*>(control);
  if (sheet->FPageControl == this) return;
  if (sheet->FPageControl) sheet->FPageControl->RemovePage(sheet);
  sheet->setParent(this);
  sheet->FPageControl = this;
  AddPage(sheet);
}

void TZKPageControl::SetActivePageIndex(int index) {
  if (index >= 0 && index < PageCount()) SetActivePage(FPages[index]);
}

// The search runs past the active page to the end, then wraps from the start, leaving out the
// active page; with no other visible tab nothing changes. With no active page, index -1, it starts
// at page 0.
void TZKPageControl::SelectNextPage() {
  const int active = ActivePageIndex();
  for (int i = active + 1; i < PageCount(); ++i)
    if (FPages[i]->HasVisibleTab()) return SetActivePage(FPages[i]);
  for (int i = 0; i < PageCount(); ++i)
    if (i != active && FPages[i]->HasVisibleTab()) return SetActivePage(FPages[i]);
}

void TZKPageControl::Loaded() {
  if (ActivePageDefault) SetActivePage(ActivePageDefault);
  if (AllowCtrlTab && parentWidget()) {
    // The form's own Ctrl+Tab wins: two would block each other.
    QWidget* form = window();
    const QKeySequence ctrlTab(Qt::CTRL | Qt::Key_Tab);
    QList<QAction*> actions = form->actions();
    actions += form->findChildren<QAction*>();
    const bool taken = std::any_of(actions.begin(), actions.end(), [&](const QAction* a) {
      return a->shortcuts().contains(ctrlTab);
    });
    // A second Loaded finds the action added by the first, so the shortcut is never added twice.
    if (!taken) {
      auto* action = new QAction(form);
      action->setShortcut(ctrlTab);
      action->setShortcutContext(Qt::WindowShortcut);
      connect(action, &QAction::triggered, this, [this] { SelectNextPage(); });
      form->addAction(action);
    }
  }
  FLayoutDirty = true;
}

// The three theme flags exclude each other, and each turns out false while no theme is active.
void TZKPageControl::SetThemeUser(bool on) {
  FThemeUser = on && MyTheme_Active();
  if (FThemeUser) FThemeXP = FThemeWindows = false;
  update();
}
void TZKPageControl::SetThemeXP(bool on) {
  FThemeXP = on && MyTheme_Active();
  if (FThemeXP) FThemeUser = FThemeWindows = false;
  update();
}
void TZKPageControl::SetThemeWindows(bool on) {
  FThemeWindows = on && MyTheme_Active();
  if (FThemeWindows) FThemeUser = FThemeXP = false;
  update();
}
void TZKPageControl::SetAutoFitTabs(bool on) {
  FAutoFitTabs = on;
  if (on) FLayoutDirty = true;
  update();
}
void TZKPageControl::SetBackgroundWinColor(bool on) {
  FBackgroundWinColor = on && MyTheme_Active();
  update();
}
void TZKPageControl::SetTabListColor(TColor c) {
  FTabListColor = c;
  update();
}
void TZKPageControl::SetTabListThemed(bool on) {
  FTabListThemed = on;
  update();
}
void TZKPageControl::SetImages(ImageList* images) {
  if (FImages) disconnect(FImages, nullptr, this, nullptr);
  FImages = images;
  if (images) {
    connect(images, &ImageList::changed, this, [this] { update(); });
    connect(images, &QObject::destroyed, this, [this] { FImages = nullptr; });
  }
  update();
}
void TZKPageControl::SetIndent(int indent) {
  FIndent = indent;
  update();
}
void TZKPageControl::SetOptions(TPageOptions options) {
  FOptions = options;
  Realign();
}
void TZKPageControl::SetShowTabs(bool on) {
  FShowTabs = on;
  FLayoutDirty = true;
  Realign();
}
void TZKPageControl::SetTabAlignment(TTabAlignment a) {
  FTabAlignment = a;
  update();
}
// RecomputeSlantIndent may round FTabHeight up to even before the fixed height is worked out from
// it.
void TZKPageControl::SetTabHeight(int h) {
  FTabHeight = h;
  RecomputeSlantIndent();
  ApplyTabControlHeight();
  Realign();
}
void TZKPageControl::SetTabPosition(TTabPosition p) {
  FTabPosition = p;
  if (FAutoFitTabs) FLayoutDirty = true;
  ApplyTabControlHeight();
  Realign();
}
void TZKPageControl::SetTabSlant(TTabSlant s) {
  FTabSlant = s;
  RecomputeSlantIndent();
  ApplyTabControlHeight();
  update();
}
void TZKPageControl::SetTabStyle(TTabStyle s) {
  FTabStyle = s;
  update();
}
// Turning tab-control mode off lets go of the fixed height and gives the control at least S(50) of
// height.
void TZKPageControl::SetIsTabControl(bool on) {
  const bool was = FIsTabControl;
  FIsTabControl = on;
  if (on) {
    ApplyTabControlHeight();
  } else {
    // The strip's fixed height is let go, so the pages get room again.
    if (was) {
      setMinimumHeight(0);
      setMaximumHeight(QWIDGETSIZE_MAX);
    }
    if (height() < S(50)) resize(width(), S(50));
  }
  update();
}

// With S as identity and tab height 20: 21 with tabs at the top, 22 at the bottom.
int TZKPageControl::TabControlHeight() const {
  return S(FTabHeight) + (FTabPosition == tpTop ? 1 : 2);
}

void TZKPageControl::ApplyTabControlHeight() {
  if (!FIsTabControl) return;
  const int want = TabControlHeight();
  // setFixedHeight is called only when something differs, so resizes that change nothing are not
  // repeated.
  if (height() != want || minimumHeight() != want || maximumHeight() != want) setFixedHeight(want);
}

void TZKPageControl::RecomputeSlantIndent() {
  FSlantIndent = ZKPage_SlantIndent(FTabHeight, FTabPosition, FTabSlant, FThemeUser || FThemeXP);
}

// Example: 300x150, tabs at the top, S(FTabHeight) = 20, with a border: the top moves to 21, then
// the border leaves left 1, right 298, bottom 148, so the page area is 298x128. Bottom tabs take
// th + 1 rows off the inclusive bottom edge instead.
QRect TZKPageControl::PageArea() const {
  QRect r = rect();
  const int th = S(FTabHeight);
  if (FShowTabs) {
    if (FTabPosition == tpTop)
      r.setTop(r.top() + th + 1);
    else
      r.setBottom(r.bottom() - th - 1);
  }
  if (!(FOptions & pgHideBorder)) r.adjust(1, (FShowTabs && FTabPosition == tpTop) ? 0 : 1, -1, -1);
  return r;
}

// Hidden pages are resized too, so a page is already the right size when it is shown.
void TZKPageControl::Realign() {
  for (TZKTabSheet* page : FPages) page->setGeometry(PageArea());
  update();
}

void TZKPageControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FLayoutDirty = true;
  Realign();
}

// An explicit tab width wins. Otherwise the bold caption width (S(8) when empty) plus S(12) is
// used. Example with S as identity: caption 50 gives 62; a 16-pixel image adds 8 + 16, giving 86;
// slanting with height 20 adds 10 more.
int TZKPageControl::TabWidthOf(const TZKTabSheet* page) const {
  if (page->FTabWidth != 0) return page->FTabWidth;
  QFont bold = font();
  bold.setBold(true);
  int w = TextWidthNoAmp(QFontMetrics(bold), page->FCaption);
  if (w == 0) w = S(8);
  w += S(12);
  if (FImages && page->FImageIndex >= 0 && page->FImageIndex < FImages->Count())
    w += S(8) + FImages->Width();
  if (FTabSlant != slNone || (FTabPosition == tpBottom && (FThemeUser || FThemeXP)))
    w += S(FTabHeight) / 2;
  return w;
}

TZKTabStrip TZKPageControl::Strip() const {
  TZKTabStrip s;
  s.Width = width();
  s.Height = height();
  s.TabHeight = S(FTabHeight);
  s.X0 = S(FIndent) + S(FSlantIndent);
  const bool slanted = FTabSlant != slNone;
  // Only straight tabs overlap their neighbour, by S(2); RightLimit keeps S(16) free and another
  // S(16) when the tabs pop-up button is shown.
  s.Overlap = (slanted || (FTabPosition == tpBottom && (FThemeUser || FThemeXP))) ? 0 : S(2);
  s.RightLimit = width() - S(16) - ((FOptions & pgTabsPopup) ? S(16) : 0);
  s.Bottom = FTabPosition == tpBottom;
  for (TZKTabSheet* page : FPages) {
    s.Widths.push_back(TabWidthOf(page));
    s.Shown.push_back(page->HasVisibleTab());
  }
  return s;
}

// Hidden tabs before the index take no room; the rectangle is still worked out for a hidden tab.
QRect TZKPageControl::TabRect(int index) const {
  const TZKTabStrip s = Strip();
  if (index < 0 || index >= PageCount()) return {};
  int left = s.X0;
  for (int i = 0; i < index; ++i)
    if (s.Shown[i]) left += s.Widths[i] - s.Overlap;
  const int top = s.Bottom ? s.Height - s.TabHeight : 0;
  return QRect(left, top, s.Widths[index], s.TabHeight);
}

TZKTabSheet* TZKPageControl::TabAt(QPoint p) const {
  if (!FShowTabs) return nullptr;
  // A miss gives index -1, which Pages turns into null.
  return Pages(ZKPage_TabAt(Strip(), ActivePageIndex(), p));
}

QRect TZKPageControl::TabsButtonRect() const {
  if (!(FOptions & pgTabsPopup)) return {};
  const int th = S(FTabHeight);
  const int y0 = FTabPosition == tpTop ? 0 : height() - th - S(1);
  return QRect(width() - S(4) - S(16), y0 + th / 2 - S(8), S(16), S(16));
}

// Slanted edges are outside TabRect, so the repaint area is widened on the slanted side. Bottom
// tabs also take one row above and three below.
QRect TZKPageControl::HotRect(const TZKTabSheet* page) const {
  const QRect r = TabRect(IndexOfPage(page));
  const int half = S(FTabHeight) / 2;
  if (FTabPosition == tpTop) {
    if (FTabSlant == slLeft) return r.adjusted(-half, 0, 0, 0);
    if (FTabSlant == slRight) return r.adjusted(0, 0, half, 0);
    return r;
  }
  const int side = (FTabSlant != slNone || FThemeUser || FThemeXP) ? half + 2 : 0;
  return r.adjusted(-side, -1, side, 3);
}

// A close button is offered only on an active page that is not the first one, with at least two
// pages.
bool TZKPageControl::CloseButtonAllowed() const {
  return (FOptions & pgTabCloseButton) && PageCount() >= 2 && ActivePageIndex() > 0 && FActivePage;
}

// FCloseTabRect is recorded only while the active tab is painted, so there is no button before the
// first paint. Example: tab height 20, S(16) = 16: shift = round(10 - 8) = 2, and the button's
// left is the tab's right edge minus 20.
QRect TZKPageControl::CloseButtonRect() const {
  if (FCloseTabRect.isNull() || !CloseButtonAllowed()) return {};
  const int h = FCloseTabRect.height();
  const int shift = static_cast<int>(std::nearbyint(h / 2.0 - S(16) / 2.0));
  return QRect(FCloseTabRect.right() + 1 - S(20), FCloseTabRect.top() + shift, S(16), S(16));
}

// Any theme flag or the window colour option overrides the sheet's own colour.
TColor TZKPageControl::SheetColor(const TZKTabSheet* sheet) const {
  if (FThemeUser || FThemeXP || FThemeWindows || FBackgroundWinColor) return 0xF8F8F8;
  const TColor c = sheet->FColor;
  return (c == clNone || c == clDefault) ? clBtnFace : c;
}

// Widths are cleared first, so TabWidthOf gives natural widths; the floor is S(40) and visibility
// is taken from FTabVisible alone.
void TZKPageControl::AutoFitTabs() {
  std::vector<int> natural;
  std::vector<bool> visible;
  for (TZKTabSheet* page : FPages) {
    page->FTabWidth = 0;
    natural.push_back(TabWidthOf(page));
    visible.push_back(page->FTabVisible);
  }
  const std::vector<int> fitted = ZKPage_AutoFit(natural, visible, Strip().RightLimit, S(40), S(1));
  bool changed = false;
  for (int i = 0; i < PageCount(); ++i) {
    // A natural width stays 0 (natural), so the caption keeps following the font.
    const int w = fitted[i] == natural[i] ? 0 : fitted[i];
    changed |= FPages[i]->FTabWidth != w;
    FPages[i]->FTabWidth = w;
  }
  if (changed) update();
}

// ---- Mouse and keys --------------------------------------------------------------

void TZKPageControl::SetCloseState(unsigned state) {
  if (state == FCloseButtonState) return;
  FCloseButtonState = state;
  if (FOptions & pgTabCloseButton) update(CloseButtonRect().adjusted(-2, 0, 2, 0));
}

void TZKPageControl::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const QPoint pt = event->position().toPoint();
  TZKTabSheet* wasActive = FActivePage;
  TZKTabSheet* page = TabAt(pt);
  // Pressing on another tab activates it at once.
  if (page && page != FActivePage) SetActivePage(page);
  FPressedPage = page;
  FPopupButtonPressed = TabsButtonRect().contains(pt);
  // The close press is armed only when the press did not change the active page, so a click that
  // brings up a tab cannot also close it.
  if (CloseButtonAllowed() && event->button() == Qt::LeftButton && FActivePage == wasActive &&
      CloseButtonRect().contains(pt))
    SetCloseState(FCloseButtonState | 8);
}

void TZKPageControl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  const bool hot = TabsButtonRect().contains(pt);
  if (hot != FPopupButtonHot) {
    FPopupButtonHot = hot;
    update(TabsButtonRect());
  }
  TZKTabSheet* page = TabAt(pt);
  if (page != FHotPage) {
    // The old hot tab is repainted only while it is still in the list.
    if (IndexOfPage(FHotPage) >= 0) update(HotRect(FHotPage));
    FHotPage = page;
    if (page) update(HotRect(page));
  }
  if (CloseButtonAllowed())
    SetCloseState(CloseButtonRect().contains(pt) ? (FCloseButtonState | 1)
                                                 : (FCloseButtonState & ~1u));
}

void TZKPageControl::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  if (FPopupButtonPressed && TabsButtonRect().contains(pt)) {
    ShowTabsPopup();
    // popup returns at once, so if the cursor is already off the button its hot look is dropped
    // now.
    if (!TabsButtonRect().contains(mapFromGlobal(QCursor::pos()))) {
      FPopupButtonHot = false;
      update(TabsButtonRect());
    }
  }
  TZKTabSheet* page = TabAt(pt);
  // OnTabClick needs the press and the release on the same tab.
  if (page && page == FPressedPage && OnTabClick) OnTabClick(this, IndexOfPage(page));
  if ((FOptions & pgTabCloseButton) && (FCloseButtonState & 8) && CloseButtonAllowed() &&
      CloseButtonRect().contains(pt)) {
    // The index is taken at release, before the queued handler runs.
    const int index = ActivePageIndex();
    // After the mouse handling has finished, as a posted message would.
    QMetaObject::invokeMethod(
        this,
        [this, index] {
          if (OnPageClose) OnPageClose(this, index);
        },
        Qt::QueuedConnection);
  }
  // Release always disarms bit 8, whether or not the button was hit.
  SetCloseState(FCloseButtonState & ~8u);
  FPopupButtonPressed = false;
  FPressedPage = nullptr;
}

void TZKPageControl::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  MouseLeft();
}

// Clears the hot tab, the pop-up button's hot look and close-button bits 1 and 8 (mask 9).
void TZKPageControl::MouseLeft() {
  if (FHotPage) {
    if (IndexOfPage(FHotPage) >= 0) update(HotRect(FHotPage));
    FHotPage = nullptr;
  }
  if (FPopupButtonHot) {
    FPopupButtonHot = false;
    update(TabsButtonRect());
  }
  SetCloseState(FCloseButtonState & ~9u);
}

void TZKPageControl::keyPressEvent(QKeyEvent* event) {
  // Arrow keys are wanted but never change the page.
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

// An ignored wheel event goes on to the parent, so wheeling over the tabs never changes the page.
void TZKPageControl::wheelEvent(QWheelEvent* event) { event->ignore(); }

// In custom mode only the screen position is passed on. Otherwise the menu is rebuilt each time
// from pages with visible tabs, and each item activates its page by index.
void TZKPageControl::ShowTabsPopup() {
  const QRect b = TabsButtonRect();
  const QPoint at = mapToGlobal(QPoint(b.left(), b.bottom() + 1));
  if (FOptions & pgCustomTabsPopup) {
    if (OnCustomTabsPopup) OnCustomTabsPopup(this, at.x(), at.y());
    return;
  }
  FTabsMenu->clear();
  for (int i = 0; i < PageCount(); ++i) {
    TZKTabSheet* page = FPages[i];
    if (!page->HasVisibleTab()) continue;
    QAction* a = FTabsMenu->addAction(Q(page->FCaption));
    if (FImages && page->FImageIndex >= 0 && page->FImageIndex < FImages->Count())
      a->setIcon(FImages->Icon(page->FImageIndex));
    a->setData(i);
    connect(a, &QAction::triggered, this, [this, i] { SetActivePageIndex(i); });
  }
  FTabsMenu->popup(at);
}

// ---- Painting --------------------------------------------------------------------

void TZKPageControl::paintEvent(QPaintEvent*) {
  const int th = S(FTabHeight);
  const bool top = FTabPosition == tpTop;
  if (FIsTabControl && height() != TabControlHeight()) {
    // A new screen scale: the height follows after this paint, never inside it.
    QMetaObject::invokeMethod(
        this, [this] { ApplyTabControlHeight(); }, Qt::QueuedConnection);
    return;
  }
  // Recomputed on each paint, which may also round FTabHeight up to even.
  RecomputeSlantIndent();
  QPainter p(this);
  const int W = width(), H = height();
  if (FPages.empty()) {
    const bool winColor =
        MyTheme_Active() && !FThemeUser && !FThemeXP && (FThemeWindows || FBackgroundWinColor);
    p.fillRect(rect(), C(winColor ? TColor(0xF8F8F8) : clBtnFace));
  }
  QRect area = rect();
  if (FShowTabs) area = top ? QRect(0, th + 1, W, H - th - 1) : QRect(0, 0, W, H - th - 1);
  // With no visible active page, the page area is filled here, since no sheet covers it.
  if (!FActivePage || !FActivePage->FPageVisible) p.fillRect(area, C(clBtnFace));
  // With tabs, the border is an open polyline whose open side lies toward the tabs, where the
  // baseline is drawn later.
  if (!FIsTabControl && (!(FOptions & pgHideBorder) || FPages.empty())) {
    p.setPen(C(clBtnShadow));
    if (FShowTabs) {
      if (top) {
        const QPoint line[] = {{0, th - 1}, {0, H - 1}, {W - 1, H - 1}, {W - 1, th - 1}};
        p.drawPolyline(line, 4);
      } else {
        const QPoint line[] = {{0, H - th - 2}, {0, 0}, {W - 1, 0}, {W - 1, H - th - 2}};
        p.drawPolyline(line, 4);
      }
    } else {
      p.drawRect(0, 0, W - 1, H - 1);
    }
  }
  if (!FShowTabs) return;
  const TColor stripColor = FTabListThemed ? TColor(0xF8F8F8) : FTabListColor;
  if (FIsTabControl)
    p.fillRect(rect(), C(stripColor));
  else if (top)
    p.fillRect(QRect(0, 0, W, th), C(stripColor));
  else
    p.fillRect(QRect(0, H - th - 1, W, th + 1), C(stripColor));
  // Without an active page no tabs are drawn and the close-button rectangle is forgotten.
  if (!FActivePage) {
    FCloseTabRect = QRect();
    return;
  }
  p.setFont(font());

  const TZKTabStrip s = Strip();
  // x is moved to the end of the strip and the tabs are drawn from last to first, so each tab
  // covers the overlapping edge of the one to its right. The active tab is kept back and drawn
  // last, over all others.
  int x = s.X0;
  for (int i = 0; i < PageCount(); ++i)
    if (s.Shown[i]) x += s.Widths[i] - s.Overlap;
  const int y0 = top ? 0 : H - th - 2;
  QRect activeRect;
  FCloseTabRect = QRect();
  for (int i = PageCount() - 1; i >= 0; --i) {
    if (!s.Shown[i]) continue;
    x -= s.Widths[i] - s.Overlap;
    const QRect r(x, y0, s.Widths[i], th);
    // Tabs wholly left of the control are skipped.
    if (r.right() < 0) continue;
    if (FPages[i] == FActivePage)
      activeRect = r;
    else
      DrawTab(p, r, FPages[i], false);
  }
  const TZKTabScheme scheme =
      ZKPage_Scheme(FThemeUser, FThemeXP, FThemeWindows, FTabStyle, FTabPosition, FTabSlant);
  const int y = top ? th : H - th - 2;
  // Example, top, not slanted, not themed: an active tab covering x 100..159 gives gapStart = 101
  // and gapEnd = 159. The baseline is the shadow colour up to 101, Gap up to 159 and the shadow
  // colour again to the right edge.
  if (!activeRect.isNull()) {
    const bool themed = FThemeUser || FThemeXP;
    const bool sideways = top ? false : (FTabSlant != slNone || themed);
    const int leftExt = ((top && FTabSlant == slLeft) || sideways) ? FSlantIndent : 0;
    const int rightExt = ((top && FTabSlant == slRight) || sideways) ? FTabHeight / 2 : 0;
    const int al = activeRect.left(), ar = activeRect.right() + 1;
    const int gapStart = al + S(1) - S(leftExt);
    const int gapEnd = themed ? ar + S(rightExt) - S(1) : ar - S(1);
    p.setPen(C(clBtnShadow));
    p.drawLine(0, y, gapStart, y);
    p.setPen(C(scheme.Gap));
    p.drawLine(gapStart, y, gapEnd, y);
    p.setPen(C(clBtnShadow));
    p.drawLine(gapEnd, y, W, y);
    DrawTab(p, activeRect, FActivePage, true);
  } else {
    // With no active tab on the strip, one unbroken baseline is drawn in a colour chosen by theme
    // and style.
    TColor line = clBtnShadow;
    if (FThemeUser || FThemeXP || FTabStyle == tsSkinSilver || FTabStyle == tsSkinBlue)
      line = BlendPercent(clBtnFace, clBtnShadow, 50);
    else if (FThemeWindows || FTabStyle == tsContrast || FTabStyle == tsWin ||
             FTabStyle == tsWinXP || FTabStyle == tsWinBlue)
      line = 0xF8F8F8;
    p.setPen(C(line));
    p.drawLine(0, y, W, y);
  }
  // A hot button gets a highlighted frame; the arrow is always drawn.
  if (FOptions & pgTabsPopup) {
    const QRect b = TabsButtonRect();
    if (FPopupButtonHot) {
      p.setPen(C(clHighlight));
      p.setBrush(C(BlendPercent(clHighlight, clWindow, 20)));
      p.drawRect(b.adjusted(0, 0, -1, -1));
    }
    const int bx = b.left(), by = b.top();
    const QPoint arrow[] = {{bx + S(4), by + S(7)},
                            {bx + S(11), by + S(7)},
                            {bx + S(8), by + S(10)},
                            {bx + S(7), by + S(10)}};
    Polygon(p, QPolygon(QList<QPoint>(std::begin(arrow), std::end(arrow))), clBlack, clBlack);
  }
  // Fitting the tabs is layout: it runs after this paint, never inside it.
  if (FLayoutDirty) {
    FLayoutDirty = false;
    if (FAutoFitTabs)
      QMetaObject::invokeMethod(
          this, [this] { AutoFitTabs(); }, Qt::QueuedConnection);
  }
}

// Four shapes are drawn: straight top tabs as filled rectangles, slanted top tabs as polygons with
// one sloping side, bottom tabs that are slanted or themed as trapezoids, and straight bottom tabs
// with cut lower corners. Then the image and caption are drawn, and for the active tab the close
// button.
void TZKPageControl::DrawTab(QPainter& p, const QRect& r, TZKTabSheet* page, bool active) {
  const TZKTabScheme sc =
      ZKPage_Scheme(FThemeUser, FThemeXP, FThemeWindows, FTabStyle, FTabPosition, FTabSlant);
  const bool hot = page == FHotPage && !active;
  const TColor face = active ? sc.AF : hot ? sc.Hot : sc.IF;
  const int L = r.left(), T = r.top(), Rt = r.right() + 1, B = r.bottom() + 1;
  const int height = B - T;
  const int h = S(FTabHeight) / 2;
  const bool top = FTabPosition == tpTop;
  const bool slanted = FTabSlant != slNone;
  p.save();
  if (top && !slanted) {
    if (active) {
      // Top tabs start at y 0 with the baseline at y = tab height, so filling to B + S(1) covers
      // the baseline row and joins the active tab to its page; inactive tabs start S(3) lower.
      FillR(p, L, T, Rt, B + S(1), sc.AB);
      FillR(p, L + 1, T + 1, Rt - 1, B + S(1) + S(1), sc.AF);
      if (sc.Accent != clNone) FillR(p, L + 1, T + 1, Rt - 1, T + 1 + S(3), sc.Accent);
    } else {
      FillR(p, L, T + S(3), Rt, B + S(1), sc.IB);
      FillR(p, L + 1, T + S(3) + 1, Rt - 1, B + S(1) + S(1), face);
      if (hot && (FThemeXP || FTabStyle == tsWinXP) && MyTheme_Active())
        FillR(p, L + 1, T + S(3) + 1, Rt - 1, T + S(3) + 1 + S(3), 0x149BF0);
    }
  } else if (top) {
    QPolygon poly;
    QPolygon accent;
    const int T2 = T + 1;
    if (FTabSlant == slLeft) {
      // The sloping side is as wide as the tab is high, so the polygon reaches left of L by height
      // - h.
      poly << QPoint(L + h - height, B) << QPoint(L + h, T) << QPoint(Rt - S(2), T)
           << QPoint(Rt, T + S(2)) << QPoint(Rt, B);
      accent << QPoint(L + h - S(2), T2 + S(2)) << QPoint(L + h, T2) << QPoint(Rt - S(2), T2)
             << QPoint(Rt, T2 + S(2));
    } else {
      poly << QPoint(L, B) << QPoint(L, T + S(2)) << QPoint(L + S(2), T) << QPoint(Rt - h, T)
           << QPoint(Rt - h + height, B);
      accent << QPoint(L, T2 + S(2)) << QPoint(L + S(2), T2) << QPoint(Rt - h, T2)
             << QPoint(Rt - h + S(2), T2 + S(2));
    }
    if (active) {
      p.setPen(Qt::NoPen);
      p.setBrush(C(sc.AF));
      p.drawPolygon(poly);
      if (sc.Accent != clNone) {
        p.setBrush(C(sc.Accent));
        p.drawPolygon(accent);
      }
      p.setPen(C(sc.AB));
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(poly);
      p.setPen(C(sc.AF));
      // A line in the active face across the bottom, slope included, covers the baseline.
      if (FTabSlant == slRight)
        p.drawLine(L + 1, B, Rt + height / 2, B);
      else
        p.drawLine(L - height / 2 + 1, B, Rt, B);
    } else {
      p.setPen(Qt::NoPen);
      p.setBrush(C(face));
      p.drawPolygon(poly);
      if (hot && (FThemeXP || FTabStyle == tsWinXP) && MyTheme_Active()) {
        p.setBrush(C(0x149BF0));
        p.drawPolygon(accent);
      }
      p.setPen(C(sc.IB));
      p.setBrush(Qt::NoBrush);
      p.drawPolygon(poly);
    }
  } else if (slanted || FThemeUser || FThemeXP) {
    // The trapezoid widens toward the top, where the page is, with both sides sloping.
    QPolygon poly;
    poly << QPoint(L + h - height, T) << QPoint(L + h, B) << QPoint(Rt - h, B)
         << QPoint(Rt - h + height, T);
    Polygon(p, poly, face, active ? clBtnShadow : sc.IB);
    if (active) {
      p.setPen(C(0xF8F8F8));
      p.drawLine(L - height / 2 + 1, T, Rt + height / 2, T);
    }
  } else {
    // d cuts the lower corners; inactive tabs are e pixels shorter, so the active one reaches
    // further down.
    const int d = S(2), e = active ? 0 : S(1);
    const int R2 = Rt - S(2);
    QPolygon poly;
    poly << QPoint(L, T) << QPoint(L, B - d - e) << QPoint(L + d, B - e) << QPoint(R2 - d, B - e)
         << QPoint(R2, B - d - e) << QPoint(R2, T);
    Polygon(p, poly, face, active ? clBtnShadow : sc.IB);
    if (active) {
      p.setPen(C(sc.AF));
      p.drawLine(L + 1, T, R2, T);
    }
  }

  // Caption and image.
  QRect c(L + S(2), T, Rt - L - S(2), height);
  if (FTabAlignment == taLeftJustify) c.setLeft(c.left() + S(2));
  if (FTabAlignment == taRightJustify) c.setRight(c.right() - S(2));
  const bool image = FImages && page->FImageIndex >= 0 && page->FImageIndex < FImages->Count();
  // The image is placed by alignment and shifted a further S(4). It is centred on the tab height
  // plus S(2), and raised S(3) on an active straight tab, whose face starts higher.
  if (image) {
    const int w = FImages->Width(), ih = FImages->Height();
    int ix;
    if (FTabAlignment == taLeftJustify) {
      ix = c.left() + S(4);
      c.setLeft(ix + w + S(6));
    } else if (FTabAlignment == taRightJustify) {
      ix = c.right() + 1 - w - S(2);
      c.setRight(ix - S(2) - 1);
    } else {
      ix = c.left() + S(4);
      c.setLeft(c.left() + w);
    }
    ix += S(4);
    int iy = T + S(FTabHeight) / 2 - ih / 2 + S(2);
    if (active && !slanted) iy -= S(3);
    p.drawPixmap(ix, iy, FImages->Pixmap(page->FImageIndex));
  }
  QFont f = font();
  f.setBold(active && (FOptions & pgBoldActiveTab));
  p.setFont(f);
  // Inactive straight top tabs start S(4) lower, so their caption follows them down.
  if (top && !slanted && !active) c.setTop(c.top() + S(4));
  if (top && slanted) {
    if (!image) c.setLeft(c.left() + S(8));
    // On slanted top tabs the caption stops S(6) before the tab's right edge, and S(16) earlier
    // still on an active page that has a close button.
    int right = TabRect(IndexOfPage(page)).right() + 1 - S(6);
    if (active && (FOptions & pgTabCloseButton) && IndexOfPage(page) > 0) right -= S(16);
    c.setRight(right - 1);
  }
  const Qt::Alignment align = FTabAlignment == taLeftJustify    ? Qt::AlignLeft
                              : FTabAlignment == taRightJustify ? Qt::AlignRight
                                                                : Qt::AlignHCenter;
  p.setPen(C(clWindowText));
  const QString caption =
      QFontMetrics(f).elidedText(Q(page->FCaption), Qt::ElideRight, std::max(0, c.width()));
  p.drawText(c, int(align | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic), caption);
  p.restore();
  if (active && CloseButtonAllowed()) {
    // The rectangle is recorded while painting, as CloseButtonRect needs it; the active tab is
    // drawn last, so the button lies on top.
    FCloseTabRect = r;
    DrawCloseButton(p);
  }
}

// When not hot, the button area, widened by 2 pixels as SetCloseState repaints it, is refilled
// with the tab background to erase any old frame. The cross is two thin diagonal polygons centred
// in a 10-pixel square.
void TZKPageControl::DrawCloseButton(QPainter& p) {
  const QRect b = CloseButtonRect();
  if (b.isNull()) return;
  p.save();
  const bool hotState = FCloseButtonState & 1;
  const bool down = FCloseButtonState & 8;
  if (hotState) {
    p.setPen(C(down ? TColor(0x333333) : clBlack));
    p.setBrush(C(down ? DarkenColorHLS(clBtnFace, 20) : clBtnFace));
    p.drawRect(b.adjusted(0, 0, -1, -1));
  } else {
    p.fillRect(b.adjusted(-2, 0, 2, 0),
               C(TabBackColor(FThemeUser, FThemeXP, FThemeWindows, FTabStyle)));
  }
  const TColor cross = down ? TColor(0x444444) : hotState ? clBlack : TColor(0x808080);
  const int x = b.left() + (b.width() - S(10)) / 2;
  const int y = b.top() + (b.height() - S(10)) / 2;
  QPolygon one, two;
  one << QPoint(x, y) << QPoint(x + S(8), y + S(8)) << QPoint(x + S(9), y + S(8))
      << QPoint(x + S(1), y) << QPoint(x, y);
  two << QPoint(x, y + S(8)) << QPoint(x + S(8), y) << QPoint(x + S(9), y)
      << QPoint(x + S(1), y + S(8)) << QPoint(x, y + S(8));
  Polygon(p, one, cross, cross);
  Polygon(p, two, cross, cross);
  p.restore();
}
