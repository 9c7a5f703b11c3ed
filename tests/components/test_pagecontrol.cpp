/*
 * Tests TZKPageControl and its TZKTabSheet pages: the free geometry helpers (slant indent,
 * auto-fit widths, hit testing on a TZKTabStrip), which page becomes active on removal, refusal,
 * z-order changes and moves, how the mouse, keys and wheel act on tabs, the close and tabs-popup
 * buttons, and what may be inserted. ThreePages builds a shown 400 by 200 form with three
 * captioned sheets, the first active, on which most tests act through the events OnChanging,
 * OnChange, OnTabClick, OnPageClose and OnCustomTabsPopup. Painting is checked by pixel colours of
 * grabbed images, by PaintWatchedPages, which counts tab layout done inside a paint, and by
 * PaintRegions, which collects repainted areas.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QTest>
#include <QWheelEvent>
#include <vector>

#include "components/myskin.h"
#include "components/zkpagecontrol.h"
#include "foundation/gui/mywindows.h"
#include "tests/components/componentstest.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

class PageControlTest : public testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    MyDpi_SetOverride(96);
  }
  void TearDown() override { MyDpi_SetOverride(0); }
};

// Members are built in declaration order, so the form exists before the control and the control
// before its sheets; the sheets and control belong to their Qt parents, and tests may delete a
// sheet directly to remove it.
struct ThreePages {
  QWidget form;
  TZKPageControl* pc = new TZKPageControl(&form);
  TZKTabSheet* a = new TZKTabSheet(pc);
  TZKTabSheet* b = new TZKTabSheet(pc);
  TZKTabSheet* c = new TZKTabSheet(pc);
  ThreePages() {
    a->SetCaption("Request");
    b->SetCaption("Response");
    c->SetCaption("Source");
    form.resize(400, 200);
    pc->setGeometry(0, 0, 400, 200);
    pc->SetActivePage(a);
    form.show();
    // Processing events after show lets the tab layout settle before tests read TabRect.
    QApplication::processEvents();
  }
  // A point 3 pixels below the centre of tab i, used as the place to press or hover.
  QPoint TabCentre(int i) const { return pc->TabRect(i).center() + QPoint(0, 3); }
};

// Converts a TColor to the QRgb that pixel() returns from an RGB32 image.
QRgb Rgb(TColor c) { return ColorToQColor(c).rgb(); }

// Notes whether a tab changed size while the control painted.
class PaintWatchedPages : public TZKPageControl {
 public:
  using TZKPageControl::TZKPageControl;
  // Counts paints during which TabRect(0) changed, i.e. layout done inside painting.
  int LaidOutInPaint = 0;

 protected:
  // The rect is taken before the base paint and compared after it, so any relayout inside the
  // paint is caught.
  void paintEvent(QPaintEvent* event) override {
    const QRect first = TabRect(0);
    TZKPageControl::paintEvent(event);
    LaidOutInPaint += first != TabRect(0);
  }
};

// Six long captions cannot fit in 300 pixels; the natural width is read before showing, and after
// two repaints with events processed between them the tabs must have shrunk without any paint
// doing it, the last ending by x 300.
TEST_F(PageControlTest, TabsThatDoNotFitShrinkAfterAPaintNeverInIt) {
  QWidget form;
  form.resize(300, 200);
  auto* pc = new PaintWatchedPages(&form);
  pc->setGeometry(0, 0, 300, 200);
  for (int i = 0; i < 6; ++i) (new TZKTabSheet(pc))->SetCaption("A rather long caption");
  pc->SetActivePage(pc->Pages(0));
  const int natural = pc->TabRect(0).width();
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  pc->repaint();
  QApplication::processEvents();
  pc->repaint();
  EXPECT_EQ(pc->LaidOutInPaint, 0);
  EXPECT_LT(pc->TabRect(0).width(), natural);
  EXPECT_LE(pc->TabRect(5).right(), 300);
}

TEST_F(PageControlTest, GeometryRules) {
  struct Slant {
    int height;
    TTabPosition pos;
    TTabSlant slant;
    bool themed;
    int height2, indent;
  };
  for (const Slant& r : std::initializer_list<Slant>{{25, tpTop, slLeft, true, 26, 13},
                                                     {26, tpTop, slRight, false, 26, 0},
                                                     {25, tpTop, slNone, true, 25, 0},
                                                     {25, tpBottom, slNone, true, 26, 13},
                                                     {25, tpBottom, slNone, false, 26, 0},
                                                     {24, tpBottom, slRight, false, 24, 12}}) {
    // ZKPage_SlantIndent takes the height by reference and may raise it: top tabs slanted left and
    // themed turn 25 into 26 with indent 13, while unthemed top-right keeps 26 and gives 0, and
    // bottom-right 24 keeps 24 and gives 12.
    int h = r.height;
    EXPECT_EQ(ZKPage_SlantIndent(h, r.pos, r.slant, r.themed), r.indent) << r.height;
    EXPECT_EQ(h, r.height2);
  }

  // No tabs give no widths; three tabs of 200 in 300 shrink to 99 each, tabs that fit keep their
  // widths, and ten of 100 in 200 stop at the floor of 40 even though 400 overflows.
  EXPECT_TRUE(ZKPage_AutoFit({}, {}, 300, 40, 1).empty());
  EXPECT_EQ(ZKPage_AutoFit({200, 200, 200}, {true, true, true}, 300, 40, 1),
            (std::vector<int>{99, 99, 99}));
  EXPECT_EQ(ZKPage_AutoFit({50, 60}, {true, true}, 300, 40, 1), (std::vector<int>{50, 60}));
  const std::vector<int> many =
      ZKPage_AutoFit(std::vector<int>(10, 100), std::vector<bool>(10, true), 200, 40, 1);
  for (int w : many) EXPECT_EQ(w, 40);

  // Two tabs of 100 with an overlap of 2; the second is active and drawn over
  // the first one's corner.
  TZKTabStrip s;
  s.Width = 400;
  s.Height = 200;
  s.TabHeight = 25;
  s.X0 = 0;
  s.Overlap = 2;
  s.RightLimit = 384;
  s.Widths = {100, 100};
  s.Shown = {true, true};
  // The second argument is the active tab: in the two-pixel overlap at (99, 24) it wins over the
  // neighbour. y 30 is below the 25-pixel strip and x 300 lies past both tabs, so both give -1.
  EXPECT_EQ(ZKPage_TabAt(s, 1, {10, 10}), 0);
  EXPECT_EQ(ZKPage_TabAt(s, 1, {99, 24}), 1);  // in the corner: the active tab's
  EXPECT_EQ(ZKPage_TabAt(s, 0, {99, 24}), 0);
  EXPECT_EQ(ZKPage_TabAt(s, 1, {150, 10}), 1);
  EXPECT_EQ(ZKPage_TabAt(s, 1, {150, 30}), -1);  // below the strip
  EXPECT_EQ(ZKPage_TabAt(s, 1, {300, 10}), -1);
}

// With no pages nothing is active, and both the page area and the strip are filled with the button
// face.
TEST_F(PageControlTest, WithoutPagesPaintsEverythingAndHasNoActivePage) {
  QWidget form;
  TZKPageControl pc(&form);
  pc.resize(200, 100);
  const QImage img = pc.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(pc.ActivePageIndex(), -1);
  EXPECT_EQ(img.pixel(100, 50), Rgb(clBtnFace));
  EXPECT_EQ(img.pixel(100, 5), Rgb(clBtnFace));
}

TEST_F(PageControlTest, TabControlModeIsTheStripAndLeavingItGivesTheHeightBack) {
  struct Case {
    TTabPosition position;
    int tabHeight;
    int strip;
  };
  // Themed bottom tabs raise an odd height to even: 26 + 2.
  for (const Case& c : {Case{tpTop, 25, 26}, Case{tpTop, 30, 31}, Case{tpBottom, 25, 28}}) {
    // In tab-control mode the control's height is held at the strip, top strips being the tab
    // height plus 1, and a resize does not change it; leaving the mode sets the height to 50,
    // after which resizing works again and a later paint leaves 200 alone.
    SCOPED_TRACE(c.strip);
    ThreePages f;
    f.pc->SetTabPosition(c.position);
    f.pc->SetTabHeight(c.tabHeight);
    f.pc->SetIsTabControl(true);
    (void)f.pc->grab();
    QApplication::processEvents();
    EXPECT_EQ(f.pc->height(), c.strip);
    f.pc->resize(400, 200);
    EXPECT_EQ(f.pc->height(), c.strip);
    f.pc->SetIsTabControl(false);
    EXPECT_EQ(f.pc->height(), 50);
    f.pc->resize(400, 200);
    EXPECT_EQ(f.pc->height(), 200);
    (void)f.pc->grab();
    QApplication::processEvents();
    EXPECT_EQ(f.pc->height(), 200);
  }
}

TEST_F(PageControlTest, RemovingTheActivePageFollowsOneRule) {
  {
    // Each block builds fresh pages so deletions in one do not affect the next.
    ThreePages f;
    f.pc->SetActivePage(f.c);
    delete f.c;
    EXPECT_EQ(f.pc->ActivePage(), f.b);  // the last hands over to the one before
    EXPECT_EQ(f.pc->ActivePageIndex(), 1);
  }
  {
    ThreePages f;
    f.pc->SetActivePage(f.b);
    delete f.b;
    EXPECT_EQ(f.pc->ActivePage(), f.a);  // any other to the first
    EXPECT_EQ(f.pc->PageCount(), 2);
  }
  {
    ThreePages f;
    f.pc->SetActivePage(f.c);
    delete f.a;  // an earlier, inactive page: the index follows
    EXPECT_EQ(f.pc->ActivePage(), f.c);
    EXPECT_EQ(f.pc->ActivePageIndex(), 1);
    // Once every page is gone nothing is active and the index is -1.
    delete f.b;
    delete f.c;
    EXPECT_EQ(f.pc->ActivePage(), nullptr);
    EXPECT_EQ(f.pc->ActivePageIndex(), -1);
  }
}

TEST_F(PageControlTest, ChangingCanBeRefusedAndSettingAgainFiresAgain) {
  ThreePages f;
  int changing = 0, changed = 0;
  bool allow = false;
  // OnChanging is asked on each change, including refused ones; setting ok false keeps the current
  // page shown and fires no OnChange.
  f.pc->OnChanging = [&](QObject*, int, bool& ok) {
    ++changing;
    ok = allow;
  };
  f.pc->OnChange = [&](QObject*) { ++changed; };
  f.pc->SetActivePage(f.b);
  EXPECT_EQ(f.pc->ActivePage(), f.a);
  EXPECT_TRUE(f.a->isVisible());
  EXPECT_EQ(changed, 0);
  allow = true;
  // Setting the page that is already active still asks OnChanging and fires OnChange: 2 changing
  // calls and 1 change.
  f.pc->SetActivePage(f.a);
  EXPECT_EQ(changing, 2);
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(f.a->isVisible());
}

TEST_F(PageControlTest, MouseActivatesOnPressAndClicksOnlyOnTheSameTab) {
  ThreePages f;
  std::vector<int> clicks;
  f.pc->OnTabClick = [&](QObject*, int i) { clicks.push_back(i); };
  QTest::mousePress(f.pc, Qt::LeftButton, {}, f.TabCentre(1));
  EXPECT_EQ(f.pc->ActivePage(), f.b);  // before the release
  QTest::mouseRelease(f.pc, Qt::LeftButton, {}, f.TabCentre(1));
  // Pressing on tab 2 activates it, but releasing on tab 0 is no click, so only tab 1 was clicked.
  QTest::mousePress(f.pc, Qt::LeftButton, {}, f.TabCentre(2));
  QTest::mouseRelease(f.pc, Qt::LeftButton, {}, f.TabCentre(0));
  EXPECT_EQ(clicks, (std::vector<int>{1}));
  EXPECT_EQ(f.pc->ActivePage(), f.c);

  // Keys and the wheel never change the page.
  f.pc->setFocus();
  QTest::keyClick(f.pc, Qt::Key_Right);
  QTest::keyClick(f.pc, Qt::Key_Left);
  // A vertical wheel step of 120 over the strip, sent directly.
  QWheelEvent wheel(QPointF(50, 10), f.pc->mapToGlobal(QPointF(50, 10)), QPoint(), QPoint(0, 120),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(f.pc, &wheel);
  EXPECT_EQ(f.pc->ActivePage(), f.c);
}

TEST_F(PageControlTest, CloseButtonOnlyBeyondTheFirstPageAndAfterTheMouseHandler) {
  ThreePages f;
  delete f.c;
  f.pc->SetOptions(pgTabCloseButton);
  f.pc->repaint();
  // With only two pages and the first active, no close button rect exists; activating the second
  // page gives one.
  EXPECT_TRUE(f.pc->CloseButtonRect().isNull());  // page 0 never has one
  f.pc->SetActivePage(f.b);
  f.pc->repaint();
  const QRect close = f.pc->CloseButtonRect();
  ASSERT_FALSE(close.isNull());
  std::vector<int> closed;
  f.pc->OnPageClose = [&](QObject*, int i) { closed.push_back(i); };
  QTest::mousePress(f.pc, Qt::LeftButton, {}, close.center());
  QTest::mouseRelease(f.pc, Qt::LeftButton, {}, close.center());
  EXPECT_TRUE(closed.empty());  // posted, not called inside the handler
  QApplication::processEvents();
  EXPECT_EQ(closed, (std::vector<int>{1}));
  // Released elsewhere: nothing.
  QTest::mousePress(f.pc, Qt::LeftButton, {}, close.center());
  QTest::mouseRelease(f.pc, Qt::LeftButton, {}, QPoint(5, 100));
  QApplication::processEvents();
  EXPECT_EQ(closed.size(), 1u);
}

TEST_F(PageControlTest, CustomTabsPopupWithoutHandlerDoesNothing) {
  ThreePages f;
  f.pc->SetOptions(pgTabsPopup | pgCustomTabsPopup);
  f.pc->repaint();
  const QPoint button = f.pc->TabsButtonRect().center();
  // With pgCustomTabsPopup and no handler, clicking the tabs button builds no menu; with a handler
  // it calls it once, and without the custom flag the menu holds one action per page.
  QTest::mouseClick(f.pc, Qt::LeftButton, {}, button);
  EXPECT_TRUE(f.pc->TabsMenu()->actions().isEmpty());
  int seen = 0;
  f.pc->OnCustomTabsPopup = [&](QObject*, int, int) { ++seen; };
  QTest::mouseClick(f.pc, Qt::LeftButton, {}, button);
  EXPECT_EQ(seen, 1);
  f.pc->SetOptions(pgTabsPopup);
  QTest::mouseClick(f.pc, Qt::LeftButton, {}, button);
  EXPECT_EQ(f.pc->TabsMenu()->actions().size(), 3);
  // Closed so the popup does not stay open after the test.
  f.pc->TabsMenu()->close();
}

TEST_F(PageControlTest, SheetsZOrderChoosesThePage) {
  ThreePages f;
  int changed = 0;
  f.pc->OnChange = [&](QObject*) { ++changed; };
  f.c->raise();  // never shown yet: no choice of a page
  EXPECT_EQ(f.pc->ActivePage(), f.a);
  // Showing b and a once each before counting, so b has been shown when it is raised.
  f.pc->SetActivePage(f.b);
  f.pc->SetActivePage(f.a);
  changed = 0;
  f.b->raise();  // to the front: it is the page now
  EXPECT_EQ(f.pc->ActivePage(), f.b);
  EXPECT_TRUE(f.b->isVisible());
  EXPECT_FALSE(f.a->isVisible());
  EXPECT_EQ(changed, 1);
  f.b->lower();  // the active page to the back: the topmost sheet takes over
  EXPECT_EQ(f.pc->ActivePage(), f.a);
  EXPECT_TRUE(f.a->isVisible());
  EXPECT_FALSE(f.b->isVisible());
  EXPECT_EQ(changed, 2);
  f.c->lower();  // an inactive page to the back changes nothing
  EXPECT_EQ(f.pc->ActivePage(), f.a);
  EXPECT_EQ(changed, 2);
}

TEST_F(PageControlTest, OnlySheetsCanBeInserted) {
  ThreePages f;
  QWidget elsewhere;
  auto* label = new QLabel(&elsewhere);
  // Anything but a sheet is refused with EInvalidOperation and left with its old parent; this
  // includes another page control.
  try {
    f.pc->InsertControl(label);
    ADD_FAILURE() << "a label went onto the page control";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Cannot insert QLabel into TZKPageControl");
  }
  EXPECT_EQ(label->parentWidget(), &elsewhere);
  EXPECT_THROW(f.pc->InsertControl(new TZKPageControl(&elsewhere)), EInvalidOperation);

  // A sheet of another control moves over and joins the pages at the end.
  TZKPageControl other;
  auto* moved = new TZKTabSheet(&other);
  other.SetActivePage(moved);
  // The sheet moves with its parent and control, lands at index 3, and its old control is left
  // with no pages and no active page.
  f.pc->InsertControl(moved);
  EXPECT_EQ(moved->PageControl(), f.pc);
  EXPECT_EQ(moved->parentWidget(), f.pc);
  EXPECT_EQ(f.pc->IndexOfPage(moved), 3);
  EXPECT_EQ(other.PageCount(), 0);
  EXPECT_EQ(other.ActivePage(), nullptr);
}

TEST_F(PageControlTest, CtrlTabLeavesAShortcutOfTheFormAlone) {
  for (const bool formHasOne : {false, true}) {
    ThreePages f;
    int own = 0;
    if (formHasOne) {
      auto* action = new QAction(&f.form);
      action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab));
      QObject::connect(action, &QAction::triggered, [&] { ++own; });
      f.form.addAction(action);
    }
    // AllowCtrlTab is set before Loaded, and both before the key is pressed; the count of Ctrl+Tab
    // actions under the form is 1 in both cases, so the control adds its own only when the form
    // has none.
    f.pc->AllowCtrlTab = true;
    f.pc->Loaded();
    f.form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.form));
    QTest::keyClick(&f.form, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(own, formHasOne ? 1 : 0);
    EXPECT_EQ(f.pc->ActivePage(), formHasOne ? f.a : f.b) << formHasOne;
    int ctrlTab = 0;
    for (QAction* a : f.form.findChildren<QAction*>())
      ctrlTab += a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Tab);
    EXPECT_EQ(ctrlTab, 1) << formHasOne;
  }
}

TEST_F(PageControlTest, MovingTheActivePageActivatesItAgain) {
  ThreePages f;
  int changed = 0, shown = 0;
  f.pc->OnChange = [&](QObject*) { ++changed; };
  f.a->OnShow = [&](QObject*) { ++shown; };
  // Moving the active page to index 2 fires OnChange once and the sheet's OnShow once, as if
  // activated again.
  f.a->SetPageIndex(2);
  EXPECT_EQ(f.pc->ActivePageIndex(), 2);
  EXPECT_EQ(f.pc->Pages(2), f.a);
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(shown, 1);
  f.b->SetPageIndex(1);  // an inactive page moves quietly
  EXPECT_EQ(f.pc->Pages(1), f.b);
  EXPECT_EQ(changed, 1);
}

// An inactive slanted tab under the mouse wears the orange accent of the XP
// theme along its top edge, as a straight one does.
TEST_F(PageControlTest, HotSlantedTabWearsTheOrangeAccent) {
  for (const TTabSlant slant : {slLeft, slRight}) {
    ThreePages f;
    f.pc->SetThemeXP(true);
    f.pc->SetTabSlant(slant);
    f.pc->SetTabHeight(26);
    const QRect hot = f.pc->TabRect(1);
    // Orange (0x149BF0) is counted two pixels below the tab's top, 15 pixels in from each side;
    // the range left + 15 up to right - 15 holds width - 31 pixels, since right is left + width -
    // 1.
    auto orangeAt = [&](const QRect& tab) {
      const QImage img = f.pc->grab().toImage().convertToFormat(QImage::Format_RGB32);
      int n = 0;
      for (int x = tab.left() + 15; x < tab.right() - 15; ++x)
        n += img.pixel(x, tab.top() + 2) == Rgb(0x149BF0);
      return n;
    };
    EXPECT_EQ(orangeAt(hot), 0) << slant;
    SendMouse(f.pc, QEvent::MouseMove, f.TabCentre(1));
    EXPECT_EQ(orangeAt(hot), hot.width() - 31) << slant;
    EXPECT_EQ(orangeAt(f.pc->TabRect(2)), 0) << slant;
    // Straight from the strip onto the page: the tab is no longer hot.
    QEvent enter(QEvent::Enter);
    // An Enter on the page itself ends the hover even without a Leave for the control.
    QApplication::sendEvent(f.a, &enter);
    EXPECT_EQ(orangeAt(hot), 0) << slant;
  }
}

// Collects the areas the control repaints.
class PaintRegions : public QObject {
 public:
  QRegion painted;

 protected:
  // Returning false lets each paint event go on to the control after its region is added.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
    return false;
  }
};

TEST_F(PageControlTest, HoverRepaintsOnlyTheTabsConcerned) {
  struct Case {
    const char* name;
    TTabPosition position;
    TTabSlant slant;
  } cases[] = {
      {"top", tpTop, slNone},
      {"top slanted right", tpTop, slRight},
      {"top slanted left", tpTop, slLeft},
      {"bottom themed", tpBottom, slNone},
  };
  for (const Case& c : cases) {
    ThreePages f;
    f.pc->SetTabPosition(c.position);
    f.pc->SetTabSlant(c.slant);
    QApplication::processEvents();
    // Auto-fit off and fixed widths of 90 keep TabRect the same for every step, so the centres
    // stay valid.
    f.pc->SetAutoFitTabs(false);
    for (auto* page : {f.a, f.b, f.c}) page->SetTabWidth(90);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.form));
    QApplication::processEvents();
    PaintRegions seen;
    f.pc->installEventFilter(&seen);
    const QPoint page = f.pc->PageArea().center();
    auto tab = [&](int i) { return f.pc->TabRect(i).center(); };

    // The mouse onto tab 1, on to tab 2, then out of the control (-1).
    const struct {
      int to;
      std::vector<int> repainted, untouched;
    } steps[] = {{1, {1}, {0, 2}}, {2, {1, 2}, {0}}, {-1, {2}, {0, 1}}};
    // Moving onto tab 1 repaints only it, moving to tab 2 repaints both 1 and 2, and leaving
    // repaints only 2; tabs not involved and the page centre must not be in the painted region.
    for (const auto& step : steps) {
      seen.painted = QRegion();
      if (step.to >= 0) {
        SendMouse(f.pc, QEvent::MouseMove, tab(step.to));
      } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(f.pc, &leave);
      }
      QApplication::processEvents();
      for (int i : step.repainted)
        EXPECT_TRUE(seen.painted.contains(tab(i))) << c.name << " to " << step.to << " tab " << i;
      for (int i : step.untouched)
        EXPECT_FALSE(seen.painted.contains(tab(i))) << c.name << " to " << step.to << " tab " << i;
      EXPECT_FALSE(seen.painted.contains(page)) << c.name << " to " << step.to;
    }
    f.pc->removeEventFilter(&seen);
  }
}

// Default look: the active tab has a blue bar two pixels below its top and 0xF8F8F8 under it,
// while an inactive tab's top row is still the face because it is drawn lower. The grabs are saved
// to the temp directory for inspection.
TEST_F(PageControlTest, DefaultAndLogLooks) {
  ThreePages f;
  f.pc->repaint();
  QImage img = f.pc->grab().toImage().convertToFormat(QImage::Format_RGB32);
  img.save(QString::fromStdString(testing::TempDir() + "pagecontrol.png"));
  const QRect active = f.pc->TabRect(0);
  const QRect inactive = f.pc->TabRect(1);
  EXPECT_EQ(img.pixel(active.left() + 5, active.top() + 2), Rgb(0xD77800));  // blue bar
  EXPECT_EQ(img.pixel(active.left() + 5, active.top() + 6), Rgb(0xF8F8F8));
  EXPECT_EQ(img.pixel(inactive.center().x(), inactive.top() + 1), Rgb(clBtnFace));  // 3 px lower
  EXPECT_EQ(img.pixel(inactive.center().x() + 20, inactive.top() + 6),
            Rgb(DarkenColorHLS(clBtnFace, 5)));

  // The HTTP log's look: orange accent on slanted tabs, bold active caption.
  f.pc->SetThemeXP(true);
  // The second look sets XP theme, right slant, height 26 and bold active caption, and expects
  // orange somewhere along the active tab's top.
  f.pc->SetTabSlant(slRight);
  f.pc->SetTabHeight(26);
  f.pc->SetOptions(pgBoldActiveTab);
  f.pc->repaint();
  img = f.pc->grab().toImage().convertToFormat(QImage::Format_RGB32);
  img.save(QString::fromStdString(testing::TempDir() + "pagecontrol_log.png"));
  const QRect t = f.pc->TabRect(0);
  bool orange = false;
  for (int x = t.left(); x < t.right(); ++x) orange |= img.pixel(x, t.top() + 2) == Rgb(0x149BF0);
  EXPECT_TRUE(orange);
}

}  // namespace
