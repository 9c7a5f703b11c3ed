/*
 * Sizes a form's tool bars and keeps the bar colours from the current skin. MyToolbarSkin_Attach
 * finds or creates the form's manager, then HookToolBars fixes each bar's height, margins and
 * label sizes. These come from the image height and the edge flags that TZKToolBar keeps as
 * dynamic properties. TZKToolBar adds a blank leading widget as its indent and re-decides which
 * separators show after items are shown or hidden.
 */
#include "components/zktoolbar.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QToolButton>

#include "components/myskin.h"
#include "components/myskinmenu.h"
#include "foundation/gui/mywindows.h"

int MyToolbarSkin_ButtonSize(int imageHeight) {
  // A zero or negative image height falls back to S(26). E.g. at S(x)=x a 16-high image gives 24,
  // which is raised to 26, and a 24-high image gives 32.
  const int side = imageHeight > 0 ? imageHeight + MyDpi_Scale(8) : MyDpi_Scale(26);
  return std::max(side, MyDpi_Scale(26));
}

int MyToolbarSkin_BarHeight(int buttonHeight, bool edgeTop, bool edgeBottom) {
  // The added rows match the margins HookToolBars sets: S(2) above for a top edge, one row below
  // for a bottom edge, and one more row below.
  return buttonHeight + (edgeTop ? MyDpi_Scale(2) : 0) + (edgeBottom ? 1 : 0) + 1;
}

TMyToolbarSkinMgr::TMyToolbarSkinMgr(QWidget* form) : QObject(form), FForm(form) {
  setObjectName("TMyToolbarSkinMgr");
  SetColors();
}

void TMyToolbarSkinMgr::SetColors() {
  const TMySkinColors& c = MySkin_Colors();
  LineColor = c.BarLine;
  SeparatorColor = c.BarSeparator;
  FrameColor = c.BarFrame;
  FillColor = c.BarFill;
}

void TMyToolbarSkinMgr::HookToolBars() {
  for (QToolBar* bar : FForm->findChildren<QToolBar*>()) {
    bar->setMovable(false);
    bar->setFloatable(false);
    const int button = MyToolbarSkin_ButtonSize(bar->iconSize().height());
    auto* zk = dynamic_cast<TZKToolBar*>(bar);
    const bool top = zk && zk->EdgeTop();
    const bool bottom = zk && zk->EdgeBottom();
    // The edge lines and the indent live in the margins, so buttons never cover them.
    if (bar->layout())
      bar->layout()->setContentsMargins(0, top ? MyDpi_Scale(2) : 0, 0, (bottom ? 1 : 0) + 1);
    if (zk) zk->SetIndent(4);
    bar->setFixedHeight(MyToolbarSkin_BarHeight(button, top, bottom));
    const QFontMetrics fm(bar->font());
    for (QLabel* label : bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      const int width = fm.horizontalAdvance(label->text()) + MyDpi_Scale(8);
      // Labels get the button height and their text width plus S(8); sizes that already match are
      // left alone.
      if (label->height() != button || label->width() != width) label->setFixedSize(width, button);
      label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    bar->update();
  }
}

void MyToolbarSkin_Attach(QWidget* form, bool dark) {
  if (!form) return;
  // The manager is looked up by object name among direct children, so a form keeps one manager.
  // Once dark it stays dark, and every call hooks all bars again, including bars added since the
  // last call.
  auto* mgr = form->findChild<TMyToolbarSkinMgr*>("TMyToolbarSkinMgr", Qt::FindDirectChildrenOnly);
  if (mgr) {
    mgr->Dark = mgr->Dark || dark;
    mgr->SetColors();
  } else {
    mgr = new TMyToolbarSkinMgr(form);
    mgr->Dark = dark;
  }
  mgr->HookToolBars();
}

TZKToolBar::TZKToolBar(QWidget* parent) : QToolBar(parent) {
  setMovable(false);
  setFloatable(false);
  auto* indent = new QWidget(this);
  FIndent = addWidget(indent);
  SetIndent(4);
}

void TZKToolBar::SetIndent(int pixels) {
  // When widgetForAction returns null, nothing changes.
  if (QWidget* w = widgetForAction(FIndent)) w->setFixedWidth(MyDpi_Scale(pixels));
}

void TZKToolBar::SetEdgeBorders(bool top, bool bottom) {
  setProperty("zkEdgeTop", top);
  setProperty("zkEdgeBottom", bottom);
  update();
}

bool TZKToolBar::EdgeTop() const { return property("zkEdgeTop").toBool(); }
bool TZKToolBar::EdgeBottom() const { return property("zkEdgeBottom").toBool(); }

void TZKToolBar::HideSurplusSeparators() {
  QList<QAction*> items = actions();
  // The indent is left out so it never counts as an item. Separators are reported as visible
  // whatever their current state, and only separators get their visibility changed.
  items.removeOne(FIndent);
  std::vector<bool> separator, visible;
  for (QAction* a : items) {
    separator.push_back(a->isSeparator());
    visible.push_back(a->isSeparator() || a->isVisible());
  }
  const std::vector<bool> shown = MySkin_SeparatorVisibility(separator, visible);
  for (qsizetype i = 0; i < items.size(); ++i)
    if (separator[i]) items[i]->setVisible(shown[i]);
}

void TZKToolBar::ArrangeButtons() {
  HideSurplusSeparators();
  // The layout packs the shown items from the indent on by itself.
  if (layout()) {
    layout()->invalidate();
    layout()->activate();
  }
}
