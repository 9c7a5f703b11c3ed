/*
 * Exercises the link label, radio button, bit and speed buttons and the colour button through
 * their setters, hooks and simulated mouse input. The ButtonsTest fixture creates the test
 * application and sets the DPI override to 96 before each test, then back to 0 after it. Most
 * tests build widgets on a throwaway parent form that owns them, then check the result through
 * rendered pixels, geometry or counters bumped by event hooks. PaintWatched and
 * SizesAndPlacesAfterItsPaint form a reusable check, run for two button types, that self-sizing
 * and placing of a following control happen after a paint and never during it.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>

#include "components/zkbuttons.h"
#include "components/zkcheckbox.h"
#include "components/zklinklabel.h"
#include "foundation/gui/myimagelist.h"
#include "foundation/gui/mywindows.h"
#include "tests/components/componentstest.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

class ButtonsTest : public testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    MyDpi_SetOverride(96);
  }
  // Setting the override back to 0 after every test keeps 96 from carrying into the next one.
  void TearDown() override { MyDpi_SetOverride(0); }
};

TEST_F(ButtonsTest, LinkLabelMenuOfChoices) {
  EXPECT_EQ(ZKLinkLabel_Choices("Red|Green;Blue"),
            (std::vector<std::string>{"Red", "Green", "Blue"}));
  // The control characters between a and b and the empty pieces after the bars add no entries, so
  // only two choices remain.
  EXPECT_EQ(ZKLinkLabel_Choices("a\r\n\tb||"), (std::vector<std::string>{"a", "b"}));
  TZKLinkLabel label;
  label.SetCaption("Red");
  label.SetMyMenuItems("Red|Green;Blue");
  ASSERT_NE(label.BuiltMenu(), nullptr);
  ASSERT_EQ(label.BuiltMenu()->actions().size(), 3);
  int changes = 0;
  label.OnMyMenuChange = [&](QObject*) { ++changes; };
  // The second action is Green; triggering it again while Green is already the caption must not
  // count as a further change, so changes stays at 1.
  label.BuiltMenu()->actions()[1]->trigger();
  EXPECT_EQ(label.Caption(), "Green");
  label.BuiltMenu()->actions()[1]->trigger();
  EXPECT_EQ(changes, 1);
  // MenuPopup refreshes the check marks from the current caption: the matching entry is checked,
  // and a caption that is none of the choices leaves every entry unchecked.
  label.MenuPopup();
  EXPECT_TRUE(label.BuiltMenu()->actions()[1]->isChecked());
  label.SetCaption("Purple");
  label.MenuPopup();
  for (QAction* a : label.BuiltMenu()->actions()) EXPECT_FALSE(a->isChecked());
  EXPECT_EQ(label.LinkColor(), 0x008000u);  // a label with a menu
}

TEST_F(ButtonsTest, LinkLabelColoursAndImages) {
  QWidget form;
  auto* label = new TZKLinkLabel(&form);
  label->SetCaption("www.example.com");
  label->resize(150, 20);
  EXPECT_EQ(label->LinkColor(), 0xAA5500u);
  label->setEnabled(false);
  // The scan masks each pixel with 0xFFFFFF because ARGB32 pixels carry alpha in the top byte.
  EXPECT_EQ(label->LinkColor(), clBtnShadow);
  const QImage img = label->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  bool shadow = false;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      shadow |= (img.pixel(x, y) & 0xFFFFFF) == (ColorToQColor(clBtnShadow).rgb() & 0xFFFFFF);
  EXPECT_TRUE(shadow);
  EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);
  // Clearing the image list must also drop the chosen index back to -1.
  ImageList images(16, 16);
  label->SetImages(&images);
  label->SetImageIndex(0);
  label->SetImages(nullptr);
  EXPECT_EQ(label->ImageIndex(), -1);
}

TEST_F(ButtonsTest, LinkLabelGreysItsIconWhenDisabled) {
  ImageList images(16, 16);
  AddFilledImage(images, Qt::red);
  QWidget form;
  auto* label = new TZKLinkLabel(&form);
  label->SetCaption("Home");
  label->SetImages(&images);
  label->SetImageIndex(0);
  label->resize(100, 20);
  const QPoint inIcon(8, 10);  // the icon stands at the left, centred
  auto pixel = [&] {
    return label->grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(inIcon);
  };
  // Enabled, the pixel is the image's own red; disabled, it must be a grey with three equal
  // channels; re-enabled, red again.
  EXPECT_EQ(pixel(), qRgb(255, 0, 0));
  label->setEnabled(false);
  const QRgb grey = pixel();
  EXPECT_EQ(qRed(grey), qGreen(grey));
  EXPECT_EQ(qGreen(grey), qBlue(grey));
  EXPECT_NE(grey, qRgb(255, 0, 0));
  label->setEnabled(true);
  EXPECT_EQ(pixel(), qRgb(255, 0, 0));
}

// A caption wider than the label ends with an ellipsis after its last whole word.
TEST_F(ButtonsTest, LinkLabelCutsItsCaptionAtAWord) {
  QWidget form;
  // Room for "Check all book…": the old cut inside the word.
  const int width = QFontMetrics(TZKLinkLabel(&form).font())
                        .horizontalAdvance(QString::fromUtf8("Check all book\u2026"));
  // Each call renders a fresh label at the same fixed width, so the real caption and the two
  // hand-cut candidates are compared pixel for pixel.
  auto grabbed = [&](const std::string& caption) {
    TZKLinkLabel label(&form);
    label.SetCaption(caption);
    label.resize(width, 20);
    return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
  };
  // The width has room for "Check all book…", yet the rendering must equal "Check all…": the cut
  // falls back to the last whole word.
  const QImage cut = grabbed("Check all bookmarks now");
  EXPECT_EQ(cut, grabbed("Check all\u2026"));
  EXPECT_NE(cut, grabbed("Check all book\u2026"));
}

TEST_F(ButtonsTest, RadioButtonSizesAndEnablesWhatFollows) {
  QWidget form;
  auto* one = new TZKRadioButton(&form);
  auto* two = new TZKRadioButton(&form);
  auto* label = new TZKLabel(&form);
  auto* edit = new QWidget(&form);
  // Next control 1 takes the caption piece after %1; the text before %1 stays on the button
  // itself.
  one->SetMyNextControl(1, label);
  one->SetMyNextControl(2, edit);
  one->SetMyNextAutoEnable(true);
  one->SetCaption("Wait %1 seconds %2");
  EXPECT_EQ(one->text(), "Wait");
  EXPECT_EQ(label->text().trimmed(), "seconds");
  // With auto-enable on, the edit's enabled state tracks this button's checked state; checking the
  // sibling on the same form unchecks this one and so disables the edit.
  one->SetChecked(true);
  EXPECT_TRUE(edit->isEnabled());
  two->SetChecked(true);  // the group unchecks the first
  EXPECT_FALSE(one->Checked());
  EXPECT_FALSE(edit->isEnabled());

  TZKRadioButton a(&form), b(&form);
  a.SetCaption("Same caption");
  b.SetCaption("Same caption");
  // Both share a caption and b gets its 10-pixel right border before auto-size turns on, so that
  // border must be the only width difference.
  a.SetMyAutoSize(true);
  b.SetMyAutoSizeBorderRight(10);
  b.SetMyAutoSize(true);
  EXPECT_EQ(b.width(), a.width() + 10);
}

// A button that notes whether it or a control after it was sized or moved
// while it painted.
template <class Button>
class PaintWatched : public Button {
 public:
  using Button::Button;
  // Count of paints that changed the button's or the follower's geometry; each paint adds 0 or 1.
  int LaidOutInPaint = 0;
  // A widget whose geometry is watched along with the button's own; null watches only the button.
  QWidget* Follower = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override {
    // Geometries are read before the base paint so that any resize or move made inside it shows up
    // as a difference afterwards.
    const QRect own = this->geometry();
    const QRect follower = Follower ? Follower->geometry() : QRect();
    Button::paintEvent(event);
    LaidOutInPaint += own != this->geometry() || (Follower && follower != Follower->geometry());
  }
};

// The width follows the caption and what follows lines up after a paint,
// never inside it: the paint only draws.
template <class Button>
void SizesAndPlacesAfterItsPaint(int expectedWidth) {
  QWidget form;
  form.resize(400, 100);
  auto* button = new PaintWatched<Button>(&form);
  auto* follower = new QWidget(&form);
  follower->resize(30, 10);
  button->Follower = follower;
  button->Extras.Next[0] = follower;
  button->setGeometry(10, 10, 40, 25);
  button->SetCaption("&OK");
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Auto-size is switched on only after the window is exposed, so the sizing has to come from the
  // later paint cycle.
  button->Extras.myAutoSize = true;
  // repaint() paints at once; a count of 0 means the paint did no sizing or moving itself.
  button->repaint();
  EXPECT_EQ(button->LaidOutInPaint, 0);
  QApplication::processEvents();
  // The ampersand marks a mnemonic and is not drawn, so only the advance of "OK" is added to the
  // fixed part.
  const int width = expectedWidth + button->fontMetrics().horizontalAdvance("OK");
  EXPECT_EQ(button->width(), width);
  // The follower is centred on the button's height with integer division: y = 10 + 25 / 2 - 10 / 2
  // = 10 + 12 - 5 = 17.
  EXPECT_EQ(follower->pos(), QPoint(10 + width + MyDpi_Scale(5), 10 + 25 / 2 - 10 / 2));
  // Sized and placed, the next paint asks for nothing more.
  button->repaint();
  QApplication::processEvents();
  EXPECT_EQ(button->width(), width);
  EXPECT_EQ(button->LaidOutInPaint, 0);
}

TEST_F(ButtonsTest, BitAndSpeedButtonSizesAndArrows) {
  SizesAndPlacesAfterItsPaint<TZKBitBtn>(32);
  SizesAndPlacesAfterItsPaint<TZKSpeedButton>(32);

  // No caption: centred; with one: 10 pixels from the right edge.
  const auto centred = ZKButton_ArrowRows(QRect(0, 0, 40, 20), false);
  // In a 40 by 20 rect the span Right minus Left goes from 6 on the first row to 0 at the tip over
  // 4 rows; the tip at x 20 is the rect's middle.
  ASSERT_EQ(centred.size(), 4u);
  EXPECT_EQ(centred.back().Left, 20);
  EXPECT_EQ(centred.back().Right, 20);  // the tip, one pixel
  EXPECT_EQ(centred.front().Right - centred.front().Left, 6);
  const auto right = ZKButton_ArrowRows(QRect(0, 0, 80, 20), true);
  EXPECT_EQ(right.back().Left, 70);

  // A pop-up asked for without a menu: only the click.
  QWidget form;
  TZKSpeedButton speed(&form);
  speed.Extras.myPopupOnClick = true;
  int clicks = 0;
  speed.OnClick = [&](QObject*) { ++clicks; };
  speed.resize(40, 25);
  form.show();
  QTest::mouseClick(&speed, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
}

TEST_F(ButtonsTest, ColourButtonGrid) {
  QWidget form;
  form.resize(400, 300);
  auto* button = new TZKColorButton(&form);
  button->move(10, 10);
  form.show();
  QApplication::processEvents();

  // The first click opens the panel at the button's left edge, 25 pixels below its top.
  button->Click();
  TZKColorPanel* panel = button->Panel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->pos(), QPoint(10, 35));
  EXPECT_EQ(panel->Selected(), 13);  // the default blue
  // A second click on the button closes the open panel.
  button->Click();
  EXPECT_FALSE(panel->isVisible());

  // Picking a cell sets the colour and closes the panel.
  button->Click();
  QTest::mouseClick(panel, Qt::LeftButton, {}, panel->CellRect(16).center());
  EXPECT_EQ(button->MyColor(), 0x0000FFu);
  EXPECT_FALSE(panel->isVisible());
  // A point at (1, 1) lies in no cell, so CellAt answers -1.
  EXPECT_EQ(panel->CellAt(QPoint(1, 1)), -1);

  // A colour that matches no cell leaves nothing selected.
  button->SetMyColor(0x123456);
  EXPECT_EQ(panel->Selected(), -1);

  // Cancelling the colour dialog keeps the colour; the panel closes anyway.
  button->AskColor = [](TColor, TColor&) { return false; };
  button->Click();
  panel->Link()->Click();
  EXPECT_EQ(button->MyColor(), 0x123456u);
  EXPECT_FALSE(panel->isVisible());

  // Near the bottom right the panel opens above and right-aligned.
  button->move(350, 270);
  button->Click();
  // QRect's bottom() and right() are inclusive, hence the +1: the panel's bottom meets the
  // button's top at 270 and its right edge meets the button's right edge.
  EXPECT_EQ(panel->geometry().bottom() + 1, 270);
  EXPECT_EQ(panel->geometry().right() + 1, 350 + button->width());
}

}  // namespace
