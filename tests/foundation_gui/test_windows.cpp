#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QPainter>

#include "foundation/gui/myimagelist.h"
#include "foundation/gui/mywindows.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

class DpiTest : public testing::Test {
 protected:
  void SetUp() override { TestApp(); }
  void TearDown() override { MyDpi_SetOverride(0); }
};

TEST_F(DpiTest, ScaleUnscaleAndIconSizes) {
  struct Case {
    int dpi;
    int in;
    int scaled;
    int unscaled;
  } cases[] = {
      {96, 20, 20, 20}, {120, 20, 25, 16},  {120, -20, -25, -16}, {144, 7, 10, 4},
      {192, 13, 26, 6}, {144, -7, -10, -4}, {120, 0, 0, 0},
  };
  for (const Case& c : cases) {
    MyDpi_SetOverride(c.dpi);
    EXPECT_EQ(MyDpi_PixelsPerInch(), c.dpi);
    EXPECT_EQ(MyDpi_Scale(c.in), c.scaled) << c.dpi << " " << c.in;
    EXPECT_EQ(MyDpi_Unscale(c.in), c.unscaled) << c.dpi << " " << c.in;
  }
  struct Icon {
    int nominal, at96, at120, at144, at191, at192;
  } icons[] = {
      {12, 12, 12, 16, 16, 24}, {16, 16, 16, 24, 24, 32}, {24, 24, 24, 32, 32, 48},
      {32, 32, 32, 48, 48, 64}, {20, 20, 20, 20, 20, 20}, {48, 48, 48, 48, 48, 48},
  };
  for (const Icon& i : icons) {
    const int dpis[] = {96, 120, 144, 191, 192};
    const int want[] = {i.at96, i.at120, i.at144, i.at191, i.at192};
    for (int k = 0; k < 5; ++k) {
      MyDpi_SetOverride(dpis[k]);
      EXPECT_EQ(MyDpi_IconSize(i.nominal), want[k]) << i.nominal << " at " << dpis[k];
    }
  }
}

TEST_F(DpiTest, ScreenDpiIsLogicalAndWidthClamps) {
  // Qt scales by device pixel ratio itself; the arithmetic here sees 96.
  EXPECT_EQ(MyDpi_PixelsPerInch(), 96);
  const int screenWidth = MyScreen_Info(nullptr).Primary.width();
  ASSERT_GT(screenWidth, 0);
  EXPECT_EQ(MyDpi_ClampToScreenWidth(screenWidth + 500), screenWidth);
  EXPECT_EQ(MyDpi_ClampToScreenWidth(100), 100);
}

TMyScreenInfo OneMonitor() {
  TMyScreenInfo s;
  s.MonitorCount = 1;
  s.Primary = QRect(0, 0, 1280, 1024);
  s.WorkArea = QRect(0, 0, 1280, 984);
  s.Desktop = s.Primary;
  s.FormWorkArea = s.WorkArea;
  s.CaptionHeight = 30;
  return s;
}

TEST_F(DpiTest, PlacementOnOneMonitor) {
  MyDpi_SetOverride(96);
  const TMyScreenInfo s = OneMonitor();
  struct Case {
    QRect frame;
    bool clientIsWhole;
    QRect want;
  } cases[] = {
      // Fits with room to spare: stays.
      {{100, 100, 400, 300}, false, {100, 100, 400, 300}},
      // Left 0 or top 0: centred although it fits.
      {{0, 100, 400, 300}, false, {440, 342, 400, 300}},
      {{100, 0, 400, 300}, false, {440, 342, 400, 300}},
      // Height without the caption yet: the caption is allowed for.
      {{0, 0, 400, 300}, true, {440, 327, 400, 300}},
      // Too close to the right edge.
      {{900, 100, 400, 300}, false, {440, 342, 400, 300}},
      // Larger than the work area: work area less 80.
      {{0, 0, 2000, 1500}, false, {40, 40, 1200, 904}},
      {{0, 0, 2000, 1500}, true, {40, 40, 1200, 874}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MyForm_PlaceOnShowRect(c.frame, c.clientIsWhole, s), c.want)
        << c.frame.x() << "," << c.frame.y() << " " << c.frame.width() << "x" << c.frame.height();
  }
}

TEST_F(DpiTest, KeepOnScreenWithSeveralMonitors) {
  MyDpi_SetOverride(96);
  TMyScreenInfo s = OneMonitor();
  s.MonitorCount = 2;
  s.Desktop = QRect(-1280, 0, 2560, 1024);
  struct Case {
    QRect frame;
    QRect want;
  } cases[] = {
      {{100, 100, 400, 300}, {100, 100, 400, 300}},
      {{-1000, 100, 400, 300}, {-1000, 100, 400, 300}},
      // Off the right: the desktop's width without its origin counts.
      {{2500, 100, 400, 300}, {2010, 100, 400, 300}},
      {{100, 900, 400, 300}, {100, 574, 400, 300}},
      {{-1500, -20, 400, 300}, {10, 10, 400, 300}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MyForm_PlaceOnShowRect(c.frame, false, s), c.want)
        << c.frame.x() << "," << c.frame.y();
  }
}

TEST_F(DpiTest, PlacementConstantsScale) {
  MyDpi_SetOverride(192);
  const TMyScreenInfo s = OneMonitor();
  // Work area 1280 - 40 (20 scaled) < 1250: width becomes 1280 - 160.
  EXPECT_EQ(MyForm_CenterRect(QRect(0, 0, 1250, 300), false, s), QRect(80, 342, 1120, 300));
}

TEST_F(DpiTest, FormBaseClassPlacesOnShow) {
  TMyForm<QDialog> form;
  form.resize(300, 200);
  form.move(0, 0);
  form.show();
  QApplication::processEvents();
  // Centred: the offscreen platform frames the window after it is placed,
  // so only the neighbourhood of the centred rectangle is certain.
  const QRect want = MyForm_CenterRect(QRect(0, 0, 300, 200), true, MyScreen_Info(&form));
  EXPECT_GT(want.left(), 20);
  EXPECT_NEAR(form.frameGeometry().left(), want.left(), 10);
  EXPECT_NEAR(form.frameGeometry().top(), want.top(), 20);
  TMyForm<QDialog> fits;
  fits.resize(100, 80);
  fits.move(50, 60);
  fits.show();
  QApplication::processEvents();
  EXPECT_EQ(fits.pos(), QPoint(50, 60));
  EXPECT_FALSE(MyForm_IsMinimizedOrHidden(&form));
  form.showMinimized();
  QApplication::processEvents();
  EXPECT_TRUE(MyForm_IsMinimizedOrHidden(&form));
  form.hide();
  EXPECT_TRUE(MyForm_IsMinimizedOrHidden(&form));
  EXPECT_FALSE(MyForm_IsMinimizedOrHidden(nullptr));
  QWidget never;
  EXPECT_FALSE(MyForm_IsMinimizedOrHidden(&never));
}

TEST_F(DpiTest, SetupRaisesShortLabelsAndFontsAnswer) {
  QWidget form;
  auto* shortLabel = new QLabel("a", &form);
  shortLabel->setGeometry(0, 0, 50, 5);
  auto* autoLabel = new QLabel("b", &form);
  autoLabel->setProperty("autoSize", true);
  autoLabel->setGeometry(0, 0, 50, 5);
  MyForm_Setup(&form);
  EXPECT_GE(MyLabelTextHeight(), 13);
  EXPECT_EQ(shortLabel->height(), MyLabelTextHeight());
  EXPECT_EQ(autoLabel->height(), 5);
  EXPECT_FALSE(MyDefaultFontName().empty());
  EXPECT_EQ(MyDefaultFontSize(), 9);
  EXPECT_EQ(MyTheme_PanelColor(), 0xF8F8F8u);
  EXPECT_EQ(MyWindowsVersion(), 10);
}

// A dialog makes its labels in its own constructor, after the form's: the
// label step still reaches them before the dialog is first shown.
TEST_F(DpiTest, ShortLabelsOfADialogAreRaisedBeforeItIsShown) {
  struct Dialog : TMyForm<QDialog> {
    QLabel* label = new QLabel("a", this);
    Dialog() { label->setGeometry(0, 0, 50, 5); }
  } dialog;
  EXPECT_EQ(dialog.label->height(), 5);
  dialog.show();
  EXPECT_EQ(dialog.label->height(), MyLabelTextHeight());
}

QIcon TwoSizeIcon() {
  QIcon icon;
  for (int size : {16, 32}) {
    QPixmap pm(size, size);
    pm.fill(size == 16 ? Qt::red : Qt::blue);
    icon.addPixmap(pm);
  }
  return icon;
}

TEST_F(DpiTest, ImageListRescaleKeepsTheDesignedImages) {
  ImageList list(16, 16), master;
  list.Add(TwoSizeIcon());
  list.Add(TwoSizeIcon());
  int changes = 0;
  QObject::connect(&list, &ImageList::changed, [&] { ++changes; });
  MyDpi_SetOverride(192);
  MyImageList_Rescale(list, master, 16);
  EXPECT_EQ(changes, 1);  // one notice for the whole rebuild
  EXPECT_EQ(master.Count(), 2);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Width(), 32);
  // The 32-pixel rendering of the designed icon, not a blown-up 16.
  EXPECT_EQ(list.Pixmap(1).toImage().pixel(5, 5), QColor(Qt::blue).rgb());
  MyDpi_SetOverride(96);
  MyImageList_Rescale(list, master, 16);
  EXPECT_EQ(list.Width(), 16);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Pixmap(0).toImage().pixel(5, 5), QColor(Qt::red).rgb());
  EXPECT_TRUE(list.Pixmap(2).isNull());
  // Larger than every designed image: the best one is blown up to fill the size.
  ImageList large(24, 24), largeMaster;
  large.Add(TwoSizeIcon());
  MyDpi_SetOverride(192);
  MyImageList_Rescale(large, largeMaster, 24);
  EXPECT_EQ(large.Pixmap(0).size(), QSize(48, 48));
  EXPECT_EQ(large.Pixmap(0).toImage().pixel(40, 40), QColor(Qt::blue).rgb());
}

}  // namespace
