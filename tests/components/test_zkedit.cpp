#include <gtest/gtest.h>

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <memory>

#include "components/zkbuttons.h"
#include "components/zkedit.h"
#include "components/zkgroupbox.h"
#include "components/zkscrollbox.h"
#include "foundation/gui/myimagelist.h"
#include "foundation/gui/mywindows.h"
#include "tests/components/componentstest.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

class SmallControlsTest : public testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    MyDpi_SetOverride(96);
    form.resize(600, 200);
    edit = new TZKEdit(&form);
    edit->setGeometry(10, 40, 100, 23);
    form.show();
  }
  void TearDown() override { MyDpi_SetOverride(0); }

  QPushButton* Button(const QString& caption, int width, int iconSize = 0) {
    auto* b = new QPushButton(caption, &form);
    b->resize(width, 30);
    if (iconSize > 0) {
      QPixmap pixmap(iconSize, iconSize);
      pixmap.fill(Qt::red);
      b->setIcon(QIcon(pixmap));
      b->setIconSize(QSize(iconSize, iconSize));
    }
    return b;
  }

  QWidget form;
  TZKEdit* edit = nullptr;
};

}  // namespace

TEST_F(SmallControlsTest, AttachedButtonTakesTheEditHeightAndSitsThreePixelsRight) {
  struct Case {
    const char* name;
    QString caption;
    int width, iconSize;
    QRect expected;  // edit at (10, 40), 100 x 23
  };
  const Case cases[] = {
      {"ellipsis is square", "...", 60, 0, QRect(113, 40, 23, 23)},
      {"blank caption is square", "  ", 60, 0, QRect(113, 40, 23, 23)},
      {"captioned keeps its width", "Browse", 80, 0, QRect(113, 40, 80, 23)},
      // 24-pixel image: 24 + 5 high, centred on the edit.
      {"icon button", "...", 60, 24, QRect(113, 37, 29, 29)},
      {"small icon stays at edit height", "Go", 40, 16, QRect(113, 40, 40, 23)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QPushButton> b(Button(c.caption, c.width, c.iconSize));
    edit->SetMyNextControl(1, b.get());
    EXPECT_EQ(b->geometry(), c.expected);
    edit->SetMyNextControl(1, nullptr);
  }
}

TEST_F(SmallControlsTest, SystemButtonsShowTheirListImageAndTheEditSizesThemByTheList) {
  ImageList big(24, 24), small(16, 16);
  AddFilledImage(big, Qt::red);
  AddFilledImage(small, Qt::red);
  struct Case {
    const char* name;
    bool speed;
    ImageList* list;
    int index;
    QString caption;
    QRect expected;  // edit at (10, 40), 100 x 23
  };
  const Case cases[] = {
      // 24-pixel list beside a 23-pixel edit: 24 + 5 high, centred, square.
      {"bit button, 24-pixel list", false, &big, 0, "...", QRect(113, 37, 29, 29)},
      {"speed button, 24-pixel list", true, &big, 0, "", QRect(113, 37, 29, 29)},
      // The list sizes the button also while no image of it is shown.
      {"list without an image shown", false, &big, -1, "...", QRect(113, 37, 29, 29)},
      {"16-pixel list stays at edit height", false, &small, 0, "...", QRect(113, 40, 23, 23)},
      {"no list", true, nullptr, 0, "...", QRect(113, 40, 23, 23)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<QAbstractButton> b;
    if (c.speed) {
      auto* speed = new TZKSpeedButton(&form);
      speed->SetImages(c.list);
      speed->SetImageIndex(c.index);
      speed->SetCaption(c.caption.toStdString());
      b.reset(speed);
    } else {
      auto* bit = new TZKBitBtn(&form);
      bit->SetImages(c.list);
      bit->SetImageIndex(c.index);
      bit->SetCaption(c.caption.toStdString());
      b.reset(bit);
    }
    b->resize(60, 30);
    edit->SetMyNextControl(1, b.get());
    EXPECT_EQ(b->geometry(), c.expected);
    edit->SetMyNextControl(1, nullptr);
    // The image is drawn: a block of red pixels on the button.
    const bool shown = c.list && c.index >= 0;
    b->resize(80, 30);
    const QImage img = b->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) red += img.pixel(x, y) == QColor(Qt::red).rgb();
    EXPECT_EQ(red >= 100, shown) << red;
  }

  // The button follows its list: another image, then the list's end.
  TZKBitBtn button(&form);
  auto* list = new ImageList(16, 16);
  AddFilledImage(*list, Qt::blue);
  button.SetImages(list);
  button.SetImageIndex(1);
  EXPECT_TRUE(button.icon().isNull());
  AddFilledImage(*list, Qt::blue);
  EXPECT_FALSE(button.icon().isNull());
  EXPECT_EQ(button.iconSize(), QSize(16, 16));
  delete list;
  EXPECT_TRUE(button.icon().isNull());
  EXPECT_EQ(button.Extras.Images, nullptr);
}

TEST_F(SmallControlsTest, FollowersLineUpAndFollowTheEdit) {
  auto* tool = new QToolButton(&form);
  tool->setText("...");
  tool->resize(40, 40);
  auto* label = new QLabel("units", &form);
  label->resize(50, 15);
  auto* late = Button("...", 60);  // fourth: placed, never sized, slot 3 empty
  edit->SetMyNextControl(1, tool);
  edit->SetMyNextControl(2, label);
  edit->SetMyNextControl(4, late);
  EXPECT_EQ(tool->geometry(), QRect(113, 40, 23, 23));
  EXPECT_EQ(label->geometry(), QRect(139, 44, 50, 15));
  EXPECT_EQ(late->geometry(), QRect(192, 36, 60, 30));  // centred on the label

  // Moving and growing the edit carries the row along.
  edit->setGeometry(20, 50, 120, 31);
  EXPECT_EQ(tool->geometry(), QRect(143, 50, 31, 31));
  EXPECT_EQ(label->geometry(), QRect(177, 58, 50, 15));

  // A deleted follower drops out; the next one closes the gap.
  delete tool;
  EXPECT_EQ(edit->MyNextControl(1), nullptr);
  edit->Arrange();
  EXPECT_EQ(label->geometry(), QRect(143, 58, 50, 15));
}

TEST_F(SmallControlsTest, GroupBoxCaptionIsTheHeaderCaption) {
  TZKGroupBox box;
  box.resize(160, 80);
  EXPECT_EQ(box.MyTheme(), ptGroupBox);
  const QImage blank = box.grab().toImage();
  box.SetCaption("Options");
  EXPECT_EQ(box.MyHeaderCaption(), "Options");
  // Drawn as a panel with that header caption, and not like a blank box.
  TZKPanel panel;
  panel.resize(160, 80);
  panel.SetMyTheme(ptGroupBox);
  panel.SetMyHeaderCaption("Options");
  const QImage shown = box.grab().toImage();
  EXPECT_EQ(shown, panel.grab().toImage());
  EXPECT_NE(shown, blank);

  box.Setaaa_ThemeHeader(true);
  EXPECT_EQ(box.MyTheme(), ptHeader);
  box.Setaaa_ThemeHeader(false);
  EXPECT_EQ(box.MyTheme(), ptGroupBox);
}

TEST_F(SmallControlsTest, ScrollBoxScrollsOnlyVerticallyInDpiSteps) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    MyDpi_SetOverride(dpi);
    TZKScrollBox box;
    EXPECT_EQ(box.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(box.verticalScrollBar()->singleStep(), MyDpi_Scale(100));
    EXPECT_EQ(box.verticalScrollBar()->singleStep(), dpi == 96 ? 100 : 150);
    EXPECT_TRUE(box.verticalScrollBar()->hasTracking());
  }
}
