/*
 * Tests menu and toolbar skinning: automatic accelerator letters, hiding of surplus separators,
 * skin colours, toolbar sizes and button packing, and the painted pixels of popup menus, the menu
 * bar, sub-menu arrows, icons in check boxes and the radio dot. The SkinTest fixture fixes DPI at
 * 96 and installs the skin before each test; TearDown clears only the DPI override, which also
 * undoes the DPI changes some tests make inside. Pixel tests grab the widget into an RGB32 image
 * and look for the highlight, menu fill, tick grey or dark text in computed regions.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOption>
#include <QTest>
#include <QToolButton>

#include "components/myskin.h"
#include "components/myskinmenu.h"
#include "components/zktoolbar.h"
#include "foundation/gui/mywindows.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

class SkinTest : public testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    MyDpi_SetOverride(96);
    MySkin_Install();
  }
  void TearDown() override { MyDpi_SetOverride(0); }
};

// One shared used string across all sibling captions, so each caption sees the letters taken by
// earlier ones.
std::vector<std::string> Accelerate(std::vector<std::string> captions) {
  std::string used;
  for (auto& c : captions) AssignMenuAccelerators(c, used);
  return captions;
}

// The first letter no earlier sibling used gets the mark; "&&" is a literal ampersand, the text
// after a tab is ignored, an existing single mark is chosen again ("Save && &close" becomes "&Save
// && close" since O is taken), letters count regardless of case ("A" after "a" gets none), digits
// can be chosen, and captions without letters stay as they are.
TEST_F(SkinTest, AcceleratorsGoToTheFirstLetterNoSiblingUses) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Accelerate({"File", "Find", "Favourites"}), (V{"&File", "F&ind", "F&avourites"}));
  EXPECT_EQ(Accelerate({"Tom && Jerry"}), (V{"&Tom && Jerry"}));
  EXPECT_EQ(Accelerate({"Open\tCtrl+O", "Save && &close\tCtrl+S"}),
            (V{"&Open\tCtrl+O", "&Save && close\tCtrl+S"}));
  EXPECT_EQ(Accelerate({"...", "&& &&"}), (V{"...", "&& &&"}));
  EXPECT_EQ(Accelerate({"a", "A", "1a"}), (V{"&a", "A", "&1a"}));
  // Again over its own output: the same captions, no second mark.
  const V once = Accelerate({"&File", "F&ind", "Favourites", "Tom && Jerry"});
  EXPECT_EQ(Accelerate(once), once);
}

// A separator stays only between two visible items: leading, trailing and repeated ones hide, and
// the two around a hidden item collapse into one, so "A-b-C" shows "A-C".
TEST_F(SkinTest, SurplusSeparatorsAreHidden) {
  struct Case {
    const char* items;  // '-' separator, upper case visible item, lower case hidden item
    const char* shown;
  };
  for (const Case& c : std::initializer_list<Case>{{"-A---B-", "A-B"},
                                                   {"---", ""},
                                                   {"A-b-C", "A-C"},
                                                   {"A-b", "A"},
                                                   {"ab-", ""},
                                                   {"A--B", "A-B"},
                                                   {"AB", "AB"}}) {
    // Separators are passed as visible; only letters carry the hidden flag.
    std::vector<bool> sep, vis;
    for (const char* p = c.items; *p; ++p) {
      sep.push_back(*p == '-');
      vis.push_back(*p == '-' || std::isupper(static_cast<unsigned char>(*p)));
    }
    const std::vector<bool> shown = MySkin_SeparatorVisibility(sep, vis);
    std::string out;
    for (size_t i = 0; i < shown.size(); ++i)
      if (shown[i]) out += c.items[i];
    EXPECT_EQ(out, c.shown) << c.items;
  }
}

// The menu fill is a fixed colour, the frame uses clHighlight, and the bar shares the menu fill.
TEST_F(SkinTest, ColoursOfTheSkins) {
  EXPECT_EQ(MySkin_Colors().MenuFill, 0xF7E4CDu);
  EXPECT_EQ(MySkin_Colors().MenuFrame, clHighlight);
  EXPECT_EQ(MySkin_Colors().BarFill, MySkin_Colors().MenuFill);
}

// Attaching twice must add no second marks and only one manager. "Other" gets "O&ther" because
// Open took O, and the leading, doubled and trailing separators of File hide.
TEST_F(SkinTest, AttachingAFormAssignsMenuLettersAndTidiesMenus) {
  QMainWindow form;
  QMenu* file = form.menuBar()->addMenu("File");
  file->addSeparator();
  file->addAction("Open\tCtrl+O");
  file->addSeparator();
  file->addSeparator();
  file->addAction("Other");
  file->addSeparator();
  form.menuBar()->addMenu("Find");
  form.menuBar()->addMenu("Favourites");
  MyMenuSkin_Attach(&form, false);
  MyMenuSkin_Attach(&form, false);
  QStringList bar;
  for (QAction* a : form.menuBar()->actions()) bar << a->text();
  EXPECT_EQ(bar, (QStringList{"&File", "F&ind", "F&avourites"}));
  QString shown;
  for (QAction* a : file->actions())
    if (a->isVisible()) shown += a->isSeparator() ? QString("-") : a->text() + ";";
  EXPECT_EQ(shown, "&Open\tCtrl+O;-O&ther;");
  EXPECT_EQ(form.findChildren<TMyMenuSkinMgr*>().size(), 1);
}

// A 24-pixel image gives 32-pixel buttons, 16 and 0 give 26; the two flags of BarHeight add up to
// 30 or 27 from 26. At 192 DPI both 16 and 32 give 52.
TEST_F(SkinTest, ToolBarSizesFollowTheImageHeight) {
  EXPECT_EQ(MyToolbarSkin_ButtonSize(24), 32);
  EXPECT_EQ(MyToolbarSkin_ButtonSize(16), 26);
  EXPECT_EQ(MyToolbarSkin_ButtonSize(0), 26);
  EXPECT_EQ(MyToolbarSkin_BarHeight(26, true, true), 30);
  EXPECT_EQ(MyToolbarSkin_BarHeight(26, false, false), 27);
  MyDpi_SetOverride(192);
  EXPECT_EQ(MyToolbarSkin_ButtonSize(16), 52);
  EXPECT_EQ(MyToolbarSkin_ButtonSize(32), 52);
}

// Separators sit before A, three between A and B, and after B; only one between A and B should
// take room.
TEST_F(SkinTest, ArrangeButtonsShowsOnlyNeededSeparatorsPackedFromTheIndent) {
  QMainWindow form;
  auto* bar = new TZKToolBar(&form);
  form.addToolBar(bar);
  bar->setIconSize(QSize(16, 16));
  bar->addSeparator();
  QAction* a = bar->addAction("A");
  bar->addSeparator();
  QAction* middle = bar->addSeparator();
  bar->addSeparator();
  QAction* b = bar->addAction("B");
  bar->addSeparator();
  form.resize(400, 100);
  form.show();
  MyToolbarSkin_Attach(&form, false);
  bar->ArrangeButtons();
  QApplication::processEvents();

  // A visible separator packed to 4 pixels or less does not count as shown.
  QString shown;
  for (QAction* x : bar->actions())
    if (x->isVisible() && bar->widgetForAction(x)->width() > 4)
      shown += x->isSeparator() ? QString("-") : x->text();
  EXPECT_EQ(shown, "A-B");
  bar->grab().save(QString::fromStdString(testing::TempDir() + "toolbar.png"));
  QWidget* wa = bar->widgetForAction(a);
  QWidget* wb = bar->widgetForAction(b);
  ASSERT_TRUE(wa && wb);
  // A starts at the indent of 4, at the 26-pixel button size for a 16-pixel image.
  EXPECT_EQ(wa->x(), 4);
  EXPECT_EQ(wa->height(), 26);
  // The one separator between them, and nothing else.
  EXPECT_EQ(wb->x(), wa->geometry().right() + 1 + 8);

  // Hiding every button leaves no separator.
  a->setVisible(false);
  b->setVisible(false);
  bar->ArrangeButtons();
  for (QAction* x : bar->actions()) {
    if (x->isSeparator()) {
      EXPECT_FALSE(x->isVisible());
    }
  }
  (void)middle;
}

// The hovered item shows the highlight colour at its left edge with the menu fill inside, and the
// checked item's tick is found by its 0x555555 grey in a square 7 to 17 pixels from the item's
// top-left.
TEST_F(SkinTest, PopupMenuPaintsTicksAndTheHighlightFrame) {
  QMenu menu;
  QAction* plain = menu.addAction("Plain");
  QAction* checked = menu.addAction("Checked");
  checked->setCheckable(true);
  checked->setChecked(true);
  menu.addSeparator();
  QAction* off = menu.addAction("Disabled\tCtrl+D");
  off->setEnabled(false);
  menu.popup(QPoint(10, 10));
  QApplication::processEvents();
  menu.setActiveAction(plain);
  QApplication::processEvents();
  const QImage img = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
  img.save(QString::fromStdString(testing::TempDir() + "menu.png"));

  const QRect hot = menu.actionGeometry(plain);
  EXPECT_EQ(img.pixel(hot.left(), hot.center().y()), ColorToQColor(clHighlight).rgb());
  EXPECT_EQ(img.pixel(hot.center()), ColorToQColor(MySkin_Colors().MenuFill).rgb());
  // The tick of the checked item, in its box.
  const QRect box = menu.actionGeometry(checked);
  bool tick = false;
  for (int x = box.left() + 7; x <= box.left() + 17; ++x)
    for (int y = box.top() + 7; y <= box.top() + 17; ++y)
      tick |= img.pixel(x, y) == qRgb(0x55, 0x55, 0x55);
  EXPECT_TRUE(tick);
  menu.close();
}

// The captions of a window's menu bar are grey while another window is
// active, and the bar paints itself again when the activation moves.
TEST_F(SkinTest, MenuBarCaptionsAreGreyWhileTheirWindowIsInactive) {
  QMainWindow form;
  QMenu* file = form.menuBar()->addMenu("File");
  file->addAction("Open");
  form.resize(300, 200);
  form.show();
  QWidget other;
  other.resize(100, 100);
  other.show();
  QMenuBar* bar = form.menuBar();
  const QRect item = bar->actionGeometry(file->menuAction());
  auto darkest = [&] {
    const QImage img = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int low = 255;
    for (int x = item.left(); x <= item.right(); ++x)
      for (int y = item.top(); y <= item.bottom(); ++y) low = std::min(low, qGray(img.pixel(x, y)));
    return low;
  };
  // Counts paint events reaching the bar and returns false so each is still handled.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      paints += e->type() == QEvent::Paint;
      return false;
    }
  } counter;
  bar->installEventFilter(&counter);
  int& paints = counter.paints;

  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  EXPECT_LT(darkest(), 60);  // menu text

  // Counting restarts so only paints after the activation moves are seen.
  paints = 0;
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  QApplication::processEvents();
  ASSERT_FALSE(form.isActiveWindow());
  EXPECT_GT(paints, 0);
  // With another window active, the darkest caption pixel is exactly the grey of clGrayText.
  EXPECT_EQ(darkest(), qGray(ColorToQColor(clGrayText).rgb()));
}

// An item that opens a sub-menu shows an arrow to the right of its caption,
// selected or not; other items show none.
TEST_F(SkinTest, SubMenuItemsShowTheirArrow) {
  QMenu menu;
  QAction* plain = menu.addAction("Find");
  QMenu* sub = menu.addMenu("Browser EXE");
  sub->addAction("Google Chrome");
  QAction* opens = sub->menuAction();
  menu.popup(QPoint(10, 10));
  QApplication::processEvents();
  // Dark pixels between the end of the longer caption and the item's right edge.
  const QRect item = menu.actionGeometry(opens);
  // The caption ends after the check column (the larger of scaled 24 and the item height), a
  // scaled 6 gap and the width of the longer caption, so only an arrow can be dark right of it.
  const int textEnd = item.left() + std::max(MyDpi_Scale(24), item.height()) + MyDpi_Scale(6) +
                      QFontMetrics(menu.font()).horizontalAdvance("Browser EXE");
  auto arrowIn = [&menu, textEnd](QAction* a) {
    const QImage img = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect r = menu.actionGeometry(a);
    int dark = 0;
    for (int x = textEnd + MyDpi_Scale(2); x <= r.right(); ++x)
      for (int y = r.top(); y <= r.bottom(); ++y) dark += qGray(img.pixel(x, y)) < 100;
    return dark;
  };
  EXPECT_GT(arrowIn(opens), 6);
  EXPECT_EQ(arrowIn(plain), 0);
  menu.setActiveAction(opens);
  QApplication::processEvents();
  EXPECT_GT(arrowIn(opens), 6);
  menu.close();
}

}  // namespace

namespace {

// A checked item with an icon shows the icon in the check box and no tick.
TEST_F(SkinTest, ACheckedItemWithAnIconShowsItInTheBoxWithoutATick) {
  // A blue ring: the box shows through its middle.
  QPixmap blue(16, 16);
  // Transparent inside the 2-pixel ring, so the check box fill shows through the middle.
  blue.fill(Qt::transparent);
  {
    QPainter p(&blue);
    p.setPen(QPen(QColor(0, 0, 255), 2));
    p.drawRect(1, 1, 14, 14);
  }
  QMenu menu;
  menu.addAction("Plain");
  QAction* withIcon = menu.addAction(QIcon(blue), "With icon");
  withIcon->setCheckable(true);
  withIcon->setChecked(true);
  QAction* ticked = menu.addAction("Ticked");
  ticked->setCheckable(true);
  ticked->setChecked(true);
  menu.popup(QPoint(10, 10));
  QApplication::processEvents();
  const QImage img = menu.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Counts pixels of one colour in the check column only: from the item's left across the larger
  // of scaled 24 and the item height.
  auto count = [&img](const QRect& r, QRgb colour) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.left() + std::max(MyDpi_Scale(24), r.height()); ++x)
        n += img.pixel(x, y) == colour;
    return n;
  };
  const QRgb tick = qRgb(0x55, 0x55, 0x55);
  const QRect iconRow = menu.actionGeometry(withIcon);
  EXPECT_EQ(count(iconRow, tick), 0);
  EXPECT_GT(count(iconRow, qRgb(0, 0, 255)), 40) << "the icon";
  EXPECT_GT(count(iconRow, ColorToQColor(MySkin_Colors().MenuFill).rgb()), 0) << "the box";
  EXPECT_GT(count(menu.actionGeometry(ticked), tick), 0);
  menu.close();
}

// The radio dot sits in the middle of its box at every DPI: its offsets are
// scaled once.
TEST_F(SkinTest, RadioDotIsCentredInItsBoxAtEveryDpi) {
  // At each DPI the mark is drawn into a square column, and the dot is found as the dark
  // low-saturation pixels, apart from the blue frame.
  for (int dpi : {96, 144, 192}) {
    MyDpi_SetOverride(dpi);
    const int side = std::max(MyDpi_Scale(24), MyDpi_Scale(22));
    const QRect column(0, 0, side, side);
    QImage img(column.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
      QPainter p(&img);
      DrawCheckMark(p, column, true, true);
    }
    QRect dot;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (const QColor c = img.pixelColor(x, y);
            c.value() < 0x80 && c.saturation() < 0x20)  // the dark grey dot, not the blue frame
          dot |= QRect(x, y, 1, 1);
    const int one = MyDpi_Scale(1);
    // The box is inset by a scaled pixel on each side and by a further scaled 2 on the right.
    const QRect box = column.adjusted(one, one, -one - MyDpi_Scale(2), -one);
    ASSERT_FALSE(dot.isEmpty()) << dpi;
    EXPECT_TRUE(box.contains(dot)) << dpi;
    EXPECT_NEAR(dot.center().x(), box.center().x(), 1) << dpi;
    // The dot's vertical offset from the box top matches its horizontal offset from the box left
    // within a pixel, so it is centred in both directions.
    EXPECT_NEAR(dot.center().y() - box.top(), dot.center().x() - box.left(), 1) << dpi;
    // The dot is about five scaled pixels wide.
    EXPECT_NEAR(dot.width(), MyDpi_Scale(5), 1) << dpi;
  }
}

}  // namespace
