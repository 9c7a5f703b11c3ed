/*
 * Tests how TZKPanel paints and sizes itself in its themes by grabbing it into RGB32 images and
 * comparing pixels with theme colours: the plain upper line, the Windows frame that insets
 * children by the border width, header bands that appear only with a caption, the group box frame
 * broken by its caption, and a gradient band. Further tests check setter limits, the panel colour
 * taken from a themed parent panel or from the page control of a tab sheet, and wizard header
 * heights.
 */
#include <gtest/gtest.h>

#include <QVBoxLayout>

#include "components/myskin.h"
#include "components/zkpagecontrol.h"
#include "components/zkpanel.h"
#include "foundation/gui/mywindows.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

// grab renders the widget even when not shown; RGB32 makes pixel() comparable with qRgb values.
QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Converts a TColor to the QRgb seen in a grabbed image.
QRgb Rgb(TColor c) { return ColorToQColor(c).rgb(); }

class PanelTest : public testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    MyDpi_SetOverride(96);
  }
  void TearDown() override { MyDpi_SetOverride(0); }
};

TEST_F(PanelTest, UpperLineOnPlainPanel) {
  TZKPanel panel;
  panel.resize(120, 60);
  panel.SetColor(0xE0E0E0);
  panel.SetMyLineUpper(true);
  const QImage img = Grab(panel);
  // The line is the top row only, in button shadow across the full width; row 1 and below are the
  // panel colour.
  for (int x : {0, 60, 119}) {
    EXPECT_EQ(img.pixel(x, 0), Rgb(clBtnShadow)) << x;
    EXPECT_EQ(img.pixel(x, 1), Rgb(0xE0E0E0)) << x;
  }
  EXPECT_EQ(img.pixel(0, 30), Rgb(0xE0E0E0));
}

TEST_F(PanelTest, WindowsFrameWithChildInsetByOne) {
  TZKPanel panel;
  panel.resize(120, 60);
  panel.SetMyTheme(ptWindows);
  panel.SetMyThemeLineUpper(true);
  panel.SetMyThemeLineLeft(true);
  panel.SetMyThemeLineRight(true);
  panel.SetMyThemeLineBottom(true);
  auto* layout = new QVBoxLayout(&panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* child = new QWidget;
  layout->addWidget(child);
  panel.show();
  QApplication::processEvents();
  // Four theme lines give a one-pixel border, so the zero-margin layout places the child at (1, 1)
  // with two pixels less each way.
  EXPECT_EQ(child->geometry(), QRect(1, 1, 118, 58));
  panel.hide();
  // The child is hidden before grabbing so only the panel's own frame and face are in the image.
  child->hide();
  const QImage img = Grab(panel);
  const QRgb line = Rgb(DarkenColorHLS(clBtnFace, 50));
  EXPECT_EQ(line, qRgb(0xBB, 0xBB, 0xBB));
  for (QPoint pt : {QPoint(0, 0), QPoint(60, 0), QPoint(0, 30), QPoint(119, 30), QPoint(60, 59),
                    QPoint(119, 59)}) {
    EXPECT_EQ(img.pixel(pt), line) << pt.x() << "," << pt.y();
  }
  EXPECT_EQ(img.pixel(60, 30), Rgb(clBtnFace));
}

TEST_F(PanelTest, ThemeWithoutHeaderCaptionPaintsNoBand) {
  TZKPanel panel;
  panel.resize(120, 60);
  panel.SetMyTheme(ptBlue);
  panel.SetMyThemeLineBottom(true);
  QImage img = Grab(panel);
  // With no header caption the top rows show the theme's body colour, not a band; the bottom line
  // is 0xFACBB7, and setting a caption brings the band back.
  EXPECT_EQ(img.pixel(60, 2), Rgb(0xEDE4DE));
  EXPECT_EQ(img.pixel(60, 59), Rgb(0xFACBB7));
  panel.SetMyHeaderCaption("Title");
  img = Grab(panel);
  EXPECT_EQ(img.pixel(100, 0), Rgb(0xFDF4EE));  // the band's top colour
}

TEST_F(PanelTest, GroupBoxFrameBrokenByTheCaption) {
  TZKPanel panel;
  panel.resize(160, 80);
  panel.SetMyTheme(ptGroupBox);
  panel.SetMyHeaderCaption("Options");
  const QImage img = Grab(panel);
  const QRgb frame = Rgb(DarkenColorHLS(clBtnFace, 30));
  // The frame's top line runs at half the header height, the row on which the caption sits.
  const int y = panel.EffectiveHeaderHeight() / 2;
  EXPECT_EQ(img.pixel(4, y), frame);     // left of the caption
  EXPECT_EQ(img.pixel(150, y), frame);   // right of it
  EXPECT_EQ(img.pixel(159, 40), frame);  // right edge
  EXPECT_EQ(img.pixel(80, 79), frame);   // bottom edge
  // Over the caption the frame line is absent: the text's own pixels are
  // the caption colour or the panel colour, never the frame colour.
  int framePixels = 0;
  for (int x = 12; x < 40; ++x) framePixels += img.pixel(x, y) == frame;
  EXPECT_EQ(framePixels, 0);
}

TEST_F(PanelTest, HeaderBandGradientAndLine) {
  TZKPanel panel;
  panel.resize(100, 60);
  panel.SetMyTheme(ptSilver);
  panel.SetMyHeaderCaption("X");
  panel.SetMyHeaderHeight(20);
  const QImage img = Grab(panel);
  EXPECT_EQ(img.pixel(90, 0), Rgb(0xFAF8F5));
  // The band runs 20 rows, row 19 being the blend at 19/20 of the way to its bottom colour; row 20
  // is already the body colour.
  EXPECT_EQ(img.pixel(90, 19), Rgb(BlendColors(0xFAF8F5, 0xD3C5BC, 19.0 / 20)));
  EXPECT_EQ(img.pixel(90, 20), Rgb(0xF1EDEB));  // no line under the band in this theme
}

TEST_F(PanelTest, SettersAndInheritedColour) {
  TZKPanel panel;
  panel.resize(100, 50);
  // 10, 15, 201 and 250 are each replaced by 28, while 40 is kept.
  for (int v : {10, 15, 201, 250}) {
    panel.SetMyHeaderHeight(v);
    EXPECT_EQ(panel.MyHeaderHeight(), 28) << v;
  }
  panel.SetMyHeaderHeight(40);
  EXPECT_EQ(panel.MyHeaderHeight(), 40);
  // Border width follows the theme lines, and the contents margins follow it, so children inset by
  // the same amount.
  EXPECT_EQ(panel.BorderWidth(), 0);
  panel.SetMyThemeLineLeft(true);
  EXPECT_EQ(panel.BorderWidth(), 1);
  EXPECT_EQ(panel.contentsMargins().left(), 1);

  panel.SetMyTheme(ptInfo);
  // An inner ptHeader panel on a ptInfo panel takes 0xE8FFFF, while a ptWindows panel without a
  // parent has the button face.
  TZKPanel inner(&panel);
  inner.SetMyTheme(ptHeader);
  EXPECT_EQ(inner.PanelColor(), 0xE8FFFFu);
  TZKPanel alone;
  alone.SetMyTheme(ptWindows);
  EXPECT_EQ(alone.PanelColor(), clBtnFace);
}

// A panel on a page of a page control takes the theme's panel colour while
// that control is themed, the plain face otherwise.
TEST_F(PanelTest, OnATabSheetFollowsItsPageControlsTheme) {
  struct Case {
    const char* theme;
    void (TZKPageControl::*set)(bool);
    TColor want;
  } cases[] = {
      {"user", &TZKPageControl::SetThemeUser, MyTheme_PanelColor()},
      {"XP", &TZKPageControl::SetThemeXP, MyTheme_PanelColor()},
      {"Windows", &TZKPageControl::SetThemeWindows, MyTheme_PanelColor()},
      {"window colour", &TZKPageControl::SetBackgroundWinColor, MyTheme_PanelColor()},
      {"none", nullptr, clBtnFace},
  };
  for (const Case& c : cases) {
    TZKPageControl pages;
    pages.resize(200, 120);
    // The user theme is switched off first so that only the case's setter decides whether the
    // control is themed.
    pages.SetThemeUser(false);
    if (c.set) (pages.*c.set)(true);
    auto* sheet = new TZKTabSheet(&pages);
    pages.SetActivePage(sheet);
    auto* panel = new TZKPanel(sheet);
    panel->SetMyTheme(ptStatusbar);
    panel->resize(100, 40);
    EXPECT_EQ(panel->PanelColor(), c.want) << c.theme;
    EXPECT_EQ(Grab(*panel).pixel(50, 20), Rgb(c.want)) << c.theme;
  }
  // A plain widget is no tab sheet, whatever it carries.
  QWidget plain;
  TZKPanel onPlain(&plain);
  onPlain.SetMyTheme(ptStatusbar);
  EXPECT_EQ(onPlain.PanelColor(), clBtnFace);
}

TEST_F(PanelTest, WizardHeaderHeightFollowsThePanel) {
  TZKPanel panel;
  panel.resize(100, 50);
  panel.SetMyTheme(ptWizardHeader);
  panel.SetMyHeaderHeight(40);
  // ptWizardHeader makes the panel one pixel taller than its header, 41 for 40; ptWizardHeader2
  // reports 41 as the effective header height, where ptWizardHeader reported 40.
  EXPECT_EQ(panel.height(), 41);
  EXPECT_EQ(panel.EffectiveHeaderHeight(), 40);
  panel.SetMyTheme(ptWizardHeader2);
  EXPECT_EQ(panel.EffectiveHeaderHeight(), 41);
}

}  // namespace
