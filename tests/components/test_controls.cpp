/*
 * Tests the label family, check box, tool button, progress bar, icon image and tab-sheet links by
 * building them on a parent widget, driving them with setters and synthetic mouse and enter
 * events, and reading back text, geometry, fonts and rendered pixels. The ControlsTest fixture
 * sets the DPI override to 96 for each test and back to 0 after it, so pixel and size expectations
 * stay fixed. Grab and Rgb bring both sides of a pixel comparison to QRgb values. Caption
 * templates with %1, %2 markers are checked both through MyNextControls_SplitCaption called
 * directly and through the controls' own SetCaption with next controls attached.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <cmath>
#include <functional>

#include "components/markuptext.h"
#include "components/myskin.h"
#include "components/zkcheckbox.h"
#include "components/zkhtmlabel.h"
#include "components/zkiconimage.h"
#include "components/zklabel.h"
#include "components/zklinklabel.h"
#include "components/zkpagecontrol.h"
#include "components/zkpanel.h"
#include "components/zkprogressbar.h"
#include "components/zktabsheetlink.h"
#include "components/zktoolbutton.h"
#include "foundation/gui/mywindows.h"
#include "tests/components/componentstest.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

class ControlsTest : public testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    MyDpi_SetOverride(96);
  }
  void TearDown() override { MyDpi_SetOverride(0); }
};

// RGB32 images hold opaque pixels, so comparisons against Rgb values are not thrown off by alpha.
QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }
// Converts a TColor through ColorToQColor into the QRgb form that QImage::pixel answers.
QRgb Rgb(TColor c) { return ColorToQColor(c).rgb(); }

TEST_F(ControlsTest, SplitCaptionHandsPiecesToFollowingLabels) {
  QWidget form;
  auto* spin = new QSpinBox(&form);
  auto* l1 = new QLabel("old1", &form);
  auto* l2 = new QLabel("old2", &form);
  // The spin box gets no piece: the text after %1 goes to l1, the text after %2 to l2, and the
  // text before %1 is what the call returns.
  TZKNextControls next{spin, l1, l2};
  EXPECT_EQ(MyNextControls_SplitCaption("Every %1 minutes %2 seconds", next), "Every");
  EXPECT_EQ(l1->text(), "minutes");
  EXPECT_EQ(l2->text(), "seconds");

  l1->setText("x");
  l2->setText("y");
  // A caption without markers comes back whole and leaves every label untouched.
  EXPECT_EQ(MyNextControls_SplitCaption("No template here", next), "No template here");
  EXPECT_EQ(l1->text(), "x");
  EXPECT_EQ(l2->text(), "y");

  // The rest runs out: later labels keep their text, but still count.
  auto* l3 = new QLabel("z", &form);
  TZKNextControls three{l1, l2, l3};
  // With no %2, everything after %1, the literal %3 included, lands in l1, while l2 and l3 keep
  // their earlier text.
  EXPECT_EQ(MyNextControls_SplitCaption("Own %1 all the rest %3 third", three), "Own");
  EXPECT_EQ(l1->text(), "all the rest %3 third");
  EXPECT_EQ(l2->text(), "y");
  EXPECT_EQ(l3->text(), "z");
  // With all three markers each label takes its own piece, in order.
  EXPECT_EQ(MyNextControls_SplitCaption("Own %1 a %2 b %3 c", three), "Own");
  EXPECT_EQ(l1->text(), "a");
  EXPECT_EQ(l2->text(), "b");
  EXPECT_EQ(l3->text(), "c");
}

// Every kind of label takes its piece of a template; the icon image, a
// picture, takes none and keeps its image.
TEST_F(ControlsTest, SplitCaptionPassesOverTheIconImage) {
  ImageList list(16, 16);
  AddFilledImage(list, Qt::blue);
  // Each case names the label kind for failure messages, builds one on a parent and reads its
  // caption back.
  struct Case {
    const char* kind;
    std::function<QWidget*(QWidget*)> make;
    std::function<std::string(QWidget*)> caption;
  } cases[] = {
      {"label", [](QWidget* p) { return new TZKLabel(p); },
       [](QWidget* w) { return static_cast<TZKLabel*>(w)->Caption(); }},
      {"mark-up label", [](QWidget* p) { return new TZKHtmLabel(p); },
       [](QWidget* w) { return static_cast<TZKHtmLabel*>(w)->Caption(); }},
      {"link label", [](QWidget* p) { return new TZKLinkLabel(p); },
       [](QWidget* w) { return static_cast<TZKLinkLabel*>(w)->Caption(); }},
      {"tab-sheet link", [](QWidget* p) { return new TzkTabsheetLink(p); },
       [](QWidget* w) { return static_cast<TzkTabsheetLink*>(w)->Caption(); }},
      {"platform label", [](QWidget* p) { return new QLabel(p); },
       [](QWidget* w) { return static_cast<QLabel*>(w)->text().toStdString(); }},
  };
  for (const Case& c : cases) {
    QWidget form;
    auto* icon = new TZKIconImage(&form);
    icon->SetImages(&list);
    icon->SetImageIndex(0);
    QWidget* first = c.make(&form);
    auto* last = new QLabel(&form);
    // The icon image comes first; "first" must still reach the second control, the icon's text
    // stays empty and its pixmap survives.
    const TZKNextControls next{icon, first, last};
    EXPECT_EQ(MyNextControls_SplitCaption("Own %1 first %2 second", next), "Own") << c.kind;
    EXPECT_EQ(c.caption(first), "first") << c.kind;
    EXPECT_EQ(last->text(), "second") << c.kind;
    EXPECT_TRUE(icon->text().isEmpty()) << c.kind;
    EXPECT_FALSE(icon->pixmap().isNull()) << c.kind;
  }
}

TEST_F(ControlsTest, LabelLinesUpItsTemplate) {
  QWidget form;
  form.resize(600, 100);
  auto* label = new TZKLabel(&form);
  auto* spin = new QSpinBox(&form);
  spin->resize(50, 24);
  auto* l1 = new TZKLabel(&form);
  l1->resize(60, 14);
  auto* l2 = new TZKLabel(&form);
  l2->resize(60, 14);
  label->setGeometry(10, 10, 60, 20);
  label->SetMyNextControl(1, spin);
  label->SetMyNextControl(2, l1);
  label->SetMyNextControl(3, l2);
  label->SetCaption("Every %1 minutes %2 seconds");
  EXPECT_EQ(label->text(), "Every");
  EXPECT_EQ(l1->text(), "minutes");
  EXPECT_EQ(l2->text(), "seconds");
  // The label is 60 wide at x 10 with its middle at y 20; each follower sits 5 pixels after the
  // previous one, centred on that middle: spin x 10 + 60 + 5 = 75, y 20 - 24 / 2 = 8; l1 x 75 + 50
  // + 5 = 130, y 20 - 14 / 2 = 13; l2 x 130 + 60 + 5 = 195.
  EXPECT_EQ(spin->geometry(), QRect(75, 8, 50, 24));
  EXPECT_EQ(l1->geometry(), QRect(130, 13, 60, 14));
  EXPECT_EQ(l2->geometry(), QRect(195, 13, 60, 14));
  form.show();
  // Moving the label by (10, 20) after showing moves its followers by the same amount: the spin
  // box goes from (75, 8) to (85, 28).
  label->move(20, 30);
  EXPECT_EQ(spin->pos(), QPoint(85, 28));
}

TEST_F(ControlsTest, LabelFontIncrement) {
  QWidget form;
  auto* label = new TZKLabel("x", &form);
  // The inherited size is read before any increment so that a return to 0 can be checked against
  // it.
  const int inherited = label->font().pointSize();
  // A non-zero increment counts from MyDefaultFontSize(), not from the inherited size.
  label->Setaaa_FontIncSize(2);
  EXPECT_EQ(label->font().pointSize(), MyDefaultFontSize() + 2);
  label->Setaaa_FontIncSize(0);
  EXPECT_EQ(label->font().pointSize(), inherited);

  // Only the size goes back: a bold label in its own family stays so.
  QFont own = label->font();
  own.setBold(true);
  own.setFamily("Serif");
  own.setPointSize(20);
  label->setFont(own);
  // The label now has its own bold serif font at 20 points; the increment must replace only the
  // point size.
  label->Setaaa_FontIncSize(3);
  EXPECT_EQ(label->font().pointSize(), MyDefaultFontSize() + 3);
  EXPECT_TRUE(label->font().bold());
  label->Setaaa_FontIncSize(0);
  EXPECT_EQ(label->font().pointSize(), inherited);
  EXPECT_TRUE(label->font().bold());
  EXPECT_EQ(label->font().family(), "Serif");
  // The size follows the parent's from then on.
  QFont big = form.font();
  big.setPointSize(inherited + 5);
  form.setFont(big);
  EXPECT_EQ(label->font().pointSize(), inherited + 5);
  EXPECT_TRUE(label->font().bold());

  // The rule holds from the first showing: a size given before it goes, or
  // becomes the increment's.
  for (const int increment : {0, 2}) {
    QWidget shown;
    auto* l = new TZKLabel("y", &shown);
    // The increment is set before the label gets its own 30-point italic font; at the first show
    // the 30 points must give way to the parent's size, or to the default plus 2, while italic
    // stays.
    l->Setaaa_FontIncSize(increment);
    QFont sized = l->font();
    sized.setPointSize(30);
    sized.setItalic(true);
    l->setFont(sized);
    shown.show();
    EXPECT_EQ(l->font().pointSize(),
              increment > 0 ? MyDefaultFontSize() + increment : shown.font().pointSize());
    EXPECT_TRUE(l->font().italic());
  }
}

TEST_F(ControlsTest, CheckBoxEnablesFollowersAndSilentChecked) {
  QWidget form;
  auto* box = new TZKCheckBox("Use a proxy", &form);
  auto* edit = new QLineEdit(&form);
  box->SetMyNextControl(1, edit);
  // Auto-enable disables the edit at once because the box starts unchecked.
  box->SetMyNextAutoEnable(true);
  EXPECT_FALSE(edit->isEnabled());
  int clicks = 0;
  QObject::connect(box, &QAbstractButton::clicked, [&] { ++clicks; });
  // SetChecked changes the state without emitting clicked, yet still enables the follower.
  box->SetChecked(true);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(box->Checked());
  EXPECT_TRUE(edit->isEnabled());
  // Followers also track the box's own enabled state, not only its checked state.
  box->setEnabled(false);
  EXPECT_FALSE(edit->isEnabled());
  box->setEnabled(true);
  EXPECT_TRUE(edit->isEnabled());
  // A real click emits clicked once and unchecks the box, which disables the edit again.
  box->click();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(edit->isEnabled());
  // A partially checked tristate box does not count as checked.
  box->setTristate(true);
  box->setCheckState(Qt::PartiallyChecked);
  EXPECT_FALSE(box->Checked());
}

TEST_F(ControlsTest, MarkupCheckBoxSizesToItsCaptionAndTakesClicks) {
  QWidget form;
  form.resize(400, 100);
  auto* box = new TZKCheckBox(&form);
  QFont f("DejaVu Sans");
  f.setPixelSize(12);
  box->setFont(f);
  // In mark-up mode text() stays empty, so the width cannot come from the style's plain-text
  // metrics.
  box->SetMyIsHtml(true);
  box->SetMyAutoSize(true);
  box->SetCaption("Do <b>not</b> show again");
  EXPECT_TRUE(box->text().isEmpty());
  // The expected width comes from drawing the same mark-up on a canvas that starts at the box's
  // width: box width plus drawn text width plus 2.
  TQtMarkupCanvas canvas(nullptr, box->font(), clBlack);
  TMyDrawHtmlInfo info;
  DrawMarkupText(info, canvas, QRect(box->BoxWidth(), 0, 1000, 20), box->MarkupCaption(), false, {},
                 1, false, false);
  EXPECT_EQ(box->width(), box->BoxWidth() + info.Width + 2);
  box->resize(box->width(), 20);
  form.show();
  // A press and release 5 pixels from the right edge, within the caption, must check the box, so
  // the whole sized width takes clicks.
  SendMouse(box, QEvent::MouseButtonPress, QPoint(box->width() - 5, 10));
  SendMouse(box, QEvent::MouseButtonRelease, QPoint(box->width() - 5, 10));
  EXPECT_TRUE(box->Checked());
}

// Where the caption of a button `width` wide ends on an image at this pixel
// ratio: one past the rightmost pixel right of the box that is not background.
template <class Button>
int CaptionEnd(Button& button, int width, qreal ratio) {
  // The button is made wider than needed so its caption is drawn unclipped.
  button.resize(width, button.height());
  // The image holds width times ratio device pixels and is filled with a fixed background so that
  // drawn pixels can be told apart.
  QImage img(QSize(width, button.height()) * ratio, QImage::Format_RGB32);
  img.setDevicePixelRatio(ratio);
  const QColor background(0x12, 0x34, 0x56);
  img.fill(background);
  button.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  int end = 0;
  // Only columns right of the box, scaled to device pixels, are scanned; end becomes one past the
  // rightmost drawn column.
  for (int y = 0; y < img.height(); ++y)
    for (int x = int(button.BoxWidth() * ratio); x < img.width(); ++x)
      if (img.pixelColor(x, y) != background) end = std::max(end, x + 1);
  // Converting back to logical pixels rounds up: at ratio 2 a device end of 181 gives ceil(90.5) =
  // 91.
  return int(std::ceil(end / ratio));
}

// A self-sized box or radio button is wide enough for its whole caption, as
// the style draws it after its box, at every pixel ratio.
template <class Button>
void SelfSizedButtonShowsItsWholeCaption(const char* kind, bool html) {
  for (const char* caption : {"Do not show again", "Tab-delimited file", "&Wide WMW caption"}) {
    for (const qreal ratio : {1.0, 2.0}) {
      // Three captions, one with a mnemonic ampersand, at ratios 1 and 2, with and without
      // mark-up.
      SCOPED_TRACE(testing::Message()
                   << kind << " '" << caption << "' at " << ratio << (html ? ", mark-up" : ""));
      QWidget form;
      auto* sized = new Button(&form);
      sized->SetMyIsHtml(html);
      sized->SetMyAutoSize(true);
      sized->SetCaption(caption);
      // wide is a second button with the same caption, not self-sized, rendered at the sized width
      // plus 100; its caption must end past the box yet within the self-sized width.
      auto* wide = new Button(caption, &form);
      wide->SetMyIsHtml(html);
      wide->resize(wide->width(), sized->height());
      const int width = sized->width();
      EXPECT_GT(CaptionEnd(*wide, width + 100, ratio), sized->BoxWidth());
      EXPECT_LE(CaptionEnd(*wide, width + 100, ratio), width);
    }
  }
}

TEST_F(ControlsTest, SelfSizedCheckBoxAndRadioButtonShowTheirWholeCaption) {
  for (const bool html : {false, true}) {
    SelfSizedButtonShowsItsWholeCaption<TZKCheckBox>("check box", html);
    SelfSizedButtonShowsItsWholeCaption<TZKRadioButton>("radio button", html);
  }
}

TEST_F(ControlsTest, HtmLabelHeightCursorAndLinkClick) {
  QWidget form;
  form.resize(400, 300);
  auto* label = new TZKHtmLabel(&form);
  QFont f("DejaVu Sans");
  f.setPixelSize(12);
  label->setFont(f);
  // The label starts one line high; vertical auto-size must grow it to heightForWidth(120) once
  // the caption wraps.
  label->setGeometry(0, 0, 120, 17);
  label->Setaaa_AutoSizeVertical(true);
  label->SetCaption(
      "Some words that wrap onto more lines, then <a href=\"http://x.test/\">a link</a>");
  const int lineHeight = QFontMetrics(f).height();
  EXPECT_EQ(label->height(), label->heightForWidth(120));
  EXPECT_GT(label->height(), 2 * lineHeight);
  EXPECT_EQ(label->height() % lineHeight, (1 + 4) % lineHeight);  // lines + margin + 4
  form.show();

  // FindLinkPoint scans every second pixel, row by row, for a point whose href is not empty.
  const QPoint onLink = FindLinkPoint(label);
  ASSERT_GE(onLink.x(), 0);
  SendMouse(label, QEvent::MouseMove, onLink);
  EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
  SendMouse(label, QEvent::MouseMove, {1, 1});
  EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);
  QString clicked;
  QObject::connect(label, &TZKHtmLabel::linkClick, [&](const QString& h) { clicked = h; });
  // Only releases are sent: a release off the link emits nothing, while a release on it emits
  // linkClick with the href.
  SendMouse(label, QEvent::MouseButtonRelease, {1, 1});
  EXPECT_TRUE(clicked.isEmpty());
  SendMouse(label, QEvent::MouseButtonRelease, onLink);
  EXPECT_EQ(clicked, "http://x.test/");
}

TEST_F(ControlsTest, HtmLabelIndentAndBackground) {
  TZKHtmLabel label;
  // The indent is 1 by default, 4 with a border, and an explicit indent overrides both.
  EXPECT_EQ(label.TextIndent(), 1);
  label.Setaaa_Border(true);
  EXPECT_EQ(label.TextIndent(), 4);
  label.Setaaa_Indent(9);
  EXPECT_EQ(label.TextIndent(), 9);
  label.Setaaa_InfoStyle(true);
  EXPECT_EQ(label.BackgroundColor(), 0xE1FFFFu);
  // (3, 10) lies left of the 9-pixel indent, where no text is drawn, so it shows the background.
  label.resize(60, 20);
  const QImage img = Grab(label);
  EXPECT_EQ(img.pixel(0, 0), Rgb(clBtnShadow));  // the border
  EXPECT_EQ(img.pixel(3, 10), Rgb(0xE1FFFF));
}

TEST_F(ControlsTest, HtmLabelOnATabSheetTakesTheSheetColour) {
  TZKPageControl pages;
  pages.resize(200, 120);
  auto* sheet = new TZKTabSheet(&pages);
  pages.SetActivePage(sheet);
  auto* label = new TZKHtmLabel(sheet);
  label->SetCaption("on the sheet");
  label->setGeometry(5, 5, 150, 20);
  pages.show();
  // The themed control paints its sheets in the window colour, the label too.
  ASSERT_TRUE(pages.ThemeUser());
  EXPECT_EQ(label->BackgroundColor(), 0xF8F8F8u);
  // (149, 19) is the bottom-right pixel of the 150 by 20 label, away from the caption.
  EXPECT_EQ(Grab(*label).pixel(149, 19), Rgb(0xF8F8F8));
  // Without a theme the sheet's own colour.
  pages.SetThemeUser(false);
  // Without the theme, the colour set on the sheet is what the label reports and paints.
  sheet->SetColor(0x00FF00);
  EXPECT_EQ(label->BackgroundColor(), 0x00FF00u);
  EXPECT_EQ(Grab(*label).pixel(149, 19), Rgb(0x00FF00));
  // The information style still wins.
  label->Setaaa_InfoStyle(true);
  EXPECT_EQ(label->BackgroundColor(), 0xE1FFFFu);
}

TEST_F(ControlsTest, ToolButtonLooks) {
  TZKPanel parent;
  parent.SetColor(0x00FF00);
  parent.resize(200, 60);
  auto* b = new TZKToolButton(&parent);
  b->SetmyTheme(tbtTaskDialog);
  b->SetCaption("Go");
  b->setGeometry(10, 10, 120, 25);
  parent.show();
  QApplication::processEvents();
  // Normal: no face, the parent shows through.
  QImage img = Grab(parent);
  EXPECT_EQ(img.pixel(12, 12), Rgb(0x00FF00));
  // Hot: a gradient face with its edge.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(b, &enter);
  ASSERT_TRUE(b->Hot());
  img = Grab(parent);
  EXPECT_EQ(img.pixel(10, 10), Rgb(0xE0C0A0));
  // c1 and c2 are the gradient's two ends, each blended from the same pair of colours, at 0.8 and
  // 0.4.
  const TColor c1 = BlendFraction(0xFDE0C8, 0xFFFCFA, 0.8);
  const TColor c2 = BlendFraction(0xFDE0C8, 0xFFFCFA, 0.4);
  // Row 20 of the inset face (23 rows, half 11): past the middle, no whitening.
  EXPECT_EQ(img.pixel(11, 10 + 20), Rgb(BlendFraction(c1, c2, 20.0 / 22)));
  // Pressed: the caption turns blue.
  b->setDown(true);
  img = Grab(parent);
  int blue = 0;
  // Pressed, at least 6 pixels within the button's rectangle, x 10 to 129 and y 10 to 34, must be
  // strongly blue: blue above 200, red and green below 120.
  for (int y = 10; y < 35; ++y) {
    for (int x = 10; x < 130; ++x) {
      const QRgb px = img.pixel(x, y);
      blue += qBlue(px) > 200 && qRed(px) < 120 && qGreen(px) < 120;
    }
  }
  EXPECT_GT(blue, 5);
  b->setDown(false);
  // Leave clears the hot state that the enter event set.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(b, &leave);
  EXPECT_FALSE(b->Hot());
}

TEST_F(ControlsTest, DisabledToolButtonGreysItsImage) {
  ImageList list(16, 16);
  AddFilledImage(list, Qt::red);
  TZKToolButton b;
  b.resize(40, 30);
  b.SetImages(&list);
  b.SetImageIndex(0);
  QImage img = Grab(b);
  EXPECT_EQ(img.pixel(20, 15), qRgb(255, 0, 0));  // centred without a caption
  b.setEnabled(false);
  img = Grab(b);
  // 75 / 3 + 170 = 195, and 0xF0 * 195 >> 8 = 46800 >> 8 = 182, the grey expected in every
  // channel.
  const int shade = 0xF0 * (75 / 3 + 170) >> 8;
  EXPECT_EQ(img.pixel(20, 15), qRgb(shade, shade, shade));
  EXPECT_EQ(img.pixel(0, 0), Rgb(clBtnShadow));
  {
    // The list is destroyed at the end of this block; the button must drop it, and a later grab
    // must not read it.
    ImageList gone(16, 16);
    b.SetImages(&gone);
  }
  EXPECT_EQ(b.Images(), nullptr);
  Grab(b);  // draws without the destroyed list
}

// A disabled icon is greyed over whatever face lies under it: its transparent
// corners keep that face, its body takes the face's shade, never a grey square.
TEST_F(ControlsTest, DisabledIconIsGreyedOverTheFaceBelowIt) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  {
    // A cross: its 5 x 5 corners stay transparent.
    QPainter p(&pm);
    p.fillRect(5, 0, 6, 16, Qt::red);
    p.fillRect(0, 5, 16, 6, Qt::red);
  }
  ImageList list(16, 16);
  list.Add(QIcon(pm));
  struct Case {
    const char* face;
    bool selected;
  } cases[] = {{"white panel", false}, {"selected entry", true}};
  for (const Case& c : cases) {
    TZKPanel column;
    column.SetColor(0xFFFFFF);
    column.resize(150, 40);
    auto* link = new TzkTabsheetLink(&column);
    link->SetImages(&list);
    link->setGeometry(0, 0, 150, 18);
    column.show();
    // Pressing first selects the entry, so the face grabbed next and compared below is the
    // selected one.
    if (c.selected) SendMouse(link, QEvent::MouseButtonPress, {5, 5});
    const QImage face = Grab(column);  // no image yet: the bare face
    link->SetImageIndex(0);
    link->setEnabled(false);
    const QImage img = Grab(column);
    // The image stands at (1, 0): its corner at (2, 1), its body at (9, 8).
    EXPECT_EQ(img.pixel(2, 1), face.pixel(2, 1)) << c.face;
    // (15, 14) is image pixel (14, 14), inside the bottom-right transparent corner, so it too must
    // show the face.
    EXPECT_EQ(img.pixel(15, 14), face.pixel(15, 14)) << c.face;
    const QRgb under = face.pixel(9, 8);
    const int v = 75 / 3 + 170;  // red: luminance 75
    // Each channel of the face below is scaled by 195 / 256, so the body takes the face's shade
    // rather than a fixed grey.
    EXPECT_EQ(img.pixel(9, 8),
              qRgb(qRed(under) * v >> 8, qGreen(under) * v >> 8, qBlue(under) * v >> 8))
        << c.face;
  }
}

TEST_F(ControlsTest, ProgressBarLimitsAndFill) {
  TZKProgressBar bar;
  EXPECT_EQ(bar.size(), QSize(120, 20));
  struct Case {
    int set, want;
    QRgb inner;
  } cases[] = {
      {150, 100, Rgb(0xD77800)},
      {-5, 0, Rgb(DarkenColorHLS(clBtnFace, 10))},
      {50, 50, Rgb(DarkenColorHLS(clBtnFace, 10))},
  };
  // Positions are clamped to 0..100: 150 gives 100, whose fill reaches the inner right edge at
  // column 118; -5 gives 0 and 50 stays 50, both leaving that column in the darkened face colour,
  // while column 119 is always the border.
  for (const Case& c : cases) {
    bar.SetPosition(c.set);
    EXPECT_EQ(bar.Position(), c.want);
    const QImage img = Grab(bar);
    EXPECT_EQ(img.pixel(118, 10), c.inner) << c.set;  // the inner right edge
    EXPECT_EQ(img.pixel(119, 10), Rgb(clBtnShadow));
  }
  // The bar still holds 50 from the last case.
  const QImage half = Grab(bar);
  EXPECT_EQ(half.pixel(1, 10), Rgb(0xD77800));
  EXPECT_EQ(half.pixel(59, 10), Rgb(0xD77800));  // 118 * 50 / 100 = 59 columns
  EXPECT_NE(half.pixel(60, 10), Rgb(0xD77800));
}

TEST_F(ControlsTest, IconImageFollowsItsList) {
  QPixmap pm(32, 32);
  pm.fill(Qt::blue);
  ImageList list(16, 16);
  list.Add(QIcon(pm));
  TZKIconImage icon;
  EXPECT_EQ(icon.size(), QSize(16, 16));
  // With auto-size on, the icon and its pixmap follow the list's size: the 32-pixel source shows
  // at 16, then at 24 once the list grows.
  icon.SetAutoSize(true);
  icon.SetImages(&list);
  icon.SetImageIndex(0);
  EXPECT_EQ(icon.pixmap().size(), QSize(16, 16));
  list.SetSize(24, 24);
  EXPECT_EQ(icon.size(), QSize(24, 24));
  EXPECT_EQ(icon.pixmap().size(), QSize(24, 24));
  // Clearing the list resets the index to -1 and empties the pixmap.
  icon.SetImages(nullptr);
  EXPECT_EQ(icon.ImageIndex(), -1);
  EXPECT_TRUE(icon.pixmap().isNull());
}

TEST_F(ControlsTest, TabsheetLinksSelectShowAndHint) {
  TZKPanel column;
  column.resize(150, 200);
  TZKPanel header;
  TZKPageControl pages;
  auto* page1 = new TZKTabSheet(&pages);
  auto* page2 = new TZKTabSheet(&pages);
  pages.SetActivePage(page1);
  int changes = 0;
  bool allow = true;
  // The handler sets ok from allow, so the test can veto a page change.
  pages.OnChanging = [&](QObject*, int, bool& ok) { ok = allow; };
  pages.OnChange = [&](QObject*) { ++changes; };
  auto* a = new TzkTabsheetLink(&column);
  auto* b = new TzkTabsheetLink(&column);
  EXPECT_EQ(a->height(), 18);
  a->SetCaption("General");
  b->SetCaption("Connection");
  a->Setaaa_TabSheet(page1);
  b->Setaaa_TabSheet(page2);
  a->Setaaa_UpdateZKPanel(&header);
  b->Setaaa_UpdateZKPanel(&header);
  a->setGeometry(0, 0, 150, 18);
  b->setGeometry(0, 18, 150, 18);
  column.show();
  // Pressing an entry selects it and copies its caption to the header panel; page1 is already
  // active, so no change is counted.
  SendMouse(a, QEvent::MouseButtonPress, {5, 5});
  EXPECT_TRUE(a->Selected());
  EXPECT_EQ(header.MyHeaderCaption(), "General");
  EXPECT_EQ(changes, 0);  // its page was already the active one
  SendMouse(b, QEvent::MouseButtonPress, {5, 5});
  EXPECT_TRUE(b->Selected());
  EXPECT_FALSE(a->Selected());
  EXPECT_EQ(pages.ActivePage(), page2);
  EXPECT_TRUE(page2->isVisibleTo(&pages));
  EXPECT_FALSE(page1->isVisibleTo(&pages));
  EXPECT_EQ(header.MyHeaderCaption(), "Connection");
  // Pressing the already selected entry again counts no second change.
  SendMouse(b, QEvent::MouseButtonPress, {5, 5});
  EXPECT_TRUE(b->Selected());
  EXPECT_EQ(changes, 1);
  // The page control may refuse the change; the entry is selected all the same.
  allow = false;
  SendMouse(a, QEvent::MouseButtonPress, {5, 5});
  EXPECT_TRUE(a->Selected());
  EXPECT_EQ(pages.ActivePage(), page2);
  allow = true;
  SendMouse(b, QEvent::MouseButtonPress, {5, 5});
  // Selected entries wear the orange face.
  EXPECT_EQ(Grab(*b).pixel(0, 0), Rgb(0x7ABAF3));

  EXPECT_TRUE(b->toolTip().isEmpty());
  // The hint appears only while the entry is too narrow for its caption: at 20 pixels it shows the
  // caption, at 150 none.
  b->resize(20, 18);
  EXPECT_EQ(b->toolTip(), "Connection");
  b->resize(150, 18);
  EXPECT_TRUE(b->toolTip().isEmpty());

  ImageList big(32, 32);
  a->SetImages(&big);
  // With a 32-pixel list the entry grows from 18 to 34, the image height plus 2.
  EXPECT_EQ(a->height(), 34);
}

}  // namespace
