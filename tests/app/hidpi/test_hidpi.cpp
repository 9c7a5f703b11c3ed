// The main window at a device pixel ratio of 2: CTest starts this program with
// QT_SCALE_FACTOR=2, and it sets that itself when started by hand. Qt then
// keeps the logical DPI at 96 and draws every logical pixel with four.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <cstdlib>

#include "app/dlg_about.h"
#include "app/mainform.h"
#include "apptest.h"
#include "components/myskin.h"
#include "components/myskinmenu.h"
#include "components/mytaskdialog.h"
#include "components/zkiconimage.h"
#include "components/zklinklabel.h"
#include "components/zktoolbar.h"
#include "components/zktree.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/gui/myimagelist.h"
#include "foundation/gui/mywindows.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

const bool kScaled = [] {
  setenv("QT_SCALE_FACTOR", "2", 0);
  return true;
}();

// The rectangle of the pixels in which two renderings of one place differ.
QRect Difference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  QRect box;
  for (int r = 0; r < std::min(x.height(), y.height()); ++r)
    for (int c = 0; c < std::min(x.width(), y.width()); ++c)
      if (x.pixel(c, r) != y.pixel(c, r)) box |= QRect(c, r, 1, 1);
  return box;
}

// The rectangle of the pixels an image paints (alpha above 0).
QRect Painted(const QImage& image) {
  const QImage x = image.convertToFormat(QImage::Format_ARGB32);
  QRect box;
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c)
      if (qAlpha(x.pixel(c, r)) > 0) box |= QRect(c, r, 1, 1);
  return box;
}

class HiDpiTest : public MainWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kScaled);
    MainWindowTest::SetUp();
    MySkin_Install();  // as the program starts
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0) << "QT_SCALE_FACTOR=2 did not reach Qt";
  }

  // The button drawn with its icon and without it.
  static QRect IconOn(QToolButton* button, QAction* action) {
    const QIcon icon = action->icon();
    const QImage with = button->grab().toImage();
    action->setIcon(QIcon());
    const QImage without = button->grab().toImage();
    action->setIcon(icon);
    return Difference(with, without);
  }
};

TEST_F(HiDpiTest, SizesStayLogicalAndPixmapsGetTheDevicesPixels) {
  EXPECT_EQ(MyDpi_PixelsPerInch(), 96);
  for (int nominal : {12, 16, 24, 32}) EXPECT_EQ(MyDpi_IconSize(nominal), nominal) << nominal;
  TfrmMain& w = OpenChrome({{"One", "http://127.0.0.1:1/a"}});
  ImageList* states = w.vtBookmarks->Images();
  ASSERT_NE(states, nullptr);
  EXPECT_EQ(states->Width(), 12);
  const QPixmap state = states->Pixmap(1);
  EXPECT_EQ(state.size(), QSize(24, 24));
  EXPECT_EQ(state.devicePixelRatio(), 2.0);
  EXPECT_EQ(w.ZKToolbar1->iconSize(), QSize(24, 24));
}

// A tool button is as high as at 1x in logical pixels, its icon fills 24
// logical pixels with 48 device pixels, and the greyed icon lies exactly
// where the normal one does.
TEST_F(HiDpiTest, ToolButtonsAndTheirGreyedIconsAtTheirSize) {
  TfrmMain& w = OpenChrome({{"One", "http://127.0.0.1:1/a"}});
  QAction* cancel = w.findChild<QAction*>("pbCancel");
  ASSERT_NE(cancel, nullptr);
  auto* button = qobject_cast<QToolButton*>(w.ZKToolbar1->widgetForAction(cancel));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->height(), MyToolbarSkin_ButtonSize(24));

  const QPixmap icon = cancel->icon().pixmap(QSize(24, 24), 2.0);
  EXPECT_EQ(icon.size(), QSize(48, 48)) << "the device's pixels, not a blown-up smaller image";
  const QRect designed = Painted(icon.toImage());
  ASSERT_FALSE(designed.isEmpty());
  cancel->setEnabled(true);
  const QRect normal = IconOn(button, cancel);
  cancel->setEnabled(false);
  const QRect greyed = IconOn(button, cancel);
  EXPECT_EQ(normal.size(), designed.size());
  EXPECT_EQ(greyed, normal);

  // The style greys a high-density pixmap over its whole area.
  QPixmap solid(48, 48);
  solid.fill(Qt::red);
  solid.setDevicePixelRatio(2.0);
  const QPixmap grey = qApp->style()->generatedIconPixmap(QIcon::Disabled, solid, nullptr);
  EXPECT_EQ(grey.devicePixelRatio(), 2.0);
  const QImage g = grey.toImage();
  ASSERT_EQ(g.size(), QSize(48, 48));
  EXPECT_EQ(g.pixel(47, 47), g.pixel(0, 0)) << "greyed only in a corner";
  EXPECT_NE(g.pixel(47, 47), qRgb(255, 0, 0));

  // The skin's greying of an image-list icon, as the system's own buttons draw
  // it: in place and in the device's pixels (stripes one pixel wide stay).
  QImage stripes(48, 48, QImage::Format_ARGB32);
  for (int x = 0; x < 48; ++x)
    for (int y = 0; y < 48; ++y) stripes.setPixel(x, y, x % 2 ? qRgb(0, 0, 255) : qRgb(255, 0, 0));
  QPixmap striped = QPixmap::fromImage(stripes);
  striped.setDevicePixelRatio(2.0);
  ImageList list(24, 24);
  list.Add(QIcon(striped));
  QImage canvas(100, 100, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  canvas.setDevicePixelRatio(2.0);
  {
    QPainter p(&canvas);
    DrawImageListIcon(p, QRect(10, 10, 24, 24), 0, 0, list, 0, false, clBtnFace);
  }
  EXPECT_EQ(canvas.pixel(19, 30), qRgb(255, 255, 255));
  EXPECT_NE(canvas.pixel(20, 30), canvas.pixel(21, 30));
  EXPECT_NE(canvas.pixel(66, 66), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.pixel(68, 30), qRgb(255, 255, 255));
}

// A row's state image stays inside its cell: 12 logical pixels in the
// 20-pixel image column, no taller than the row.
TEST_F(HiDpiTest, StateImagesStayInTheirCell) {
  TfrmMain& w = OpenChrome({{"One", "http://127.0.0.1:1/a"}, {"Two", "http://127.0.0.1:1/b"}});
  QWidget* view = w.vtBookmarks->VT();
  QWidget* viewport = view->findChild<QWidget*>("qt_scrollarea_viewport");
  ASSERT_NE(viewport, nullptr);
  TZKTreeItem* row = w.vtBookmarks->GetItem(0);
  w.vtBookmarks->ClearSelection();
  const QImage plain = viewport->grab().toImage();
  row->SetImage(w.colImage, 1);
  QApplication::processEvents();
  const QImage checking = viewport->grab().toImage();
  const QRect drawn = Difference(checking, plain);
  ASSERT_FALSE(drawn.isEmpty());
  // Edge pixels faint enough to blend into the white are not seen.
  const QSize painted = Painted(w.vtBookmarks->Images()->Pixmap(1).toImage()).size();
  EXPECT_NEAR(drawn.width(), painted.width(), 1);
  EXPECT_NEAR(drawn.height(), painted.height(), 1);
  EXPECT_LE(drawn.right(), 2 * w.vtBookmarks->ColumnWidth(w.colImage));
  EXPECT_LE(drawn.height(), 2 * 12);
}

}  // namespace

namespace {

// Without settings the window asks for 800 x 600 in the middle of the screen;
// a screen of fewer logical pixels gets the whole window on it.
TEST_F(HiDpiTest, TheDefaultWindowStaysOnTheScreen) {
  TfrmMain& w = Open();
  const QRect area = w.screen()->availableGeometry();
  ASSERT_LT(area.height(), 600) << "a screen smaller than the default window";
  const QRect frame = w.frameGeometry();
  EXPECT_TRUE(area.contains(frame))
      << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
}

}  // namespace

namespace {

// The About box at 2x: its program icon has the device's pixels (not a small
// image blown up), the home-page address is shown whole, and every label
// fits the fixed dialog above its button.
TEST_F(HiDpiTest, AboutShowsASharpIconAndTheWholeAddress) {
  TfrmMain& w = Open();
  TdlgAbout about(&w);
  about.show();
  QApplication::processEvents();
  const QPixmap icon = about.ProgramIcon->pixmap();
  EXPECT_EQ(icon.devicePixelRatio(), 2.0);
  EXPECT_EQ(icon.size(), QSize(96, 96));
  EXPECT_EQ(icon.toImage(), About_ProgramIcon().pixmap(QSize(48, 48), 2.0).toImage());
  TZKLinkLabel* link = about.LabelHomepage;
  EXPECT_GE(link->width(), link->fontMetrics().horizontalAdvance(QString(kHomepageUrl)));
  EXPECT_LE(link->geometry().right(), about.width());
  for (QLabel* label : {about.ProductName, about.Version, about.Copyright, about.LabelKorvel}) {
    SCOPED_TRACE(label->objectName().toStdString());
    EXPECT_GE(label->width(), label->sizeHint().width());
    EXPECT_LE(label->geometry().bottom(), about.OKButton->geometry().top());
  }
  EXPECT_LE(link->geometry().bottom(), about.OKButton->geometry().top());
}

// The marks of both kinds of message box get the device's pixels: the style's
// own are 32-pixel images that a ratio of 2 blew up.
TEST_F(HiDpiTest, MessageBoxMarksHaveTheDevicesPixels) {
  QPixmap shown;
  {
    ModalAnswerer answer([&](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        shown = box->iconPixmap();
      }
      w->close();
    });
    MyMsgBox_Info("A mark at twice the pixels");
  }
  ASSERT_FALSE(shown.isNull());
  EXPECT_EQ(shown.devicePixelRatio(), 2.0);
  const int size = QApplication::style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
  EXPECT_EQ(shown.size(), QSize(2 * size, 2 * size));

  TMyTaskDialog dialog;
  dialog.show();
  QApplication::processEvents();
  const TZKIconImage* mark = dialog.findChild<TZKIconImage*>();
  ASSERT_NE(mark, nullptr);
  const QPixmap pm = mark->pixmap();
  EXPECT_EQ(pm.devicePixelRatio(), 2.0);
  EXPECT_EQ(pm.size(), 2 * mark->size());
}

}  // namespace
