/*
 * Checks the colour and drawing helpers of myskin with exact values: HLS conversion on a 0 to 240
 * scale, darkening and lightening, mixing and blending, the fixed system colour table, greyed
 * image drawing, text width without accelerator marks, frame and gradient pixels, and ellipsis
 * that cuts at word boundaries. Colours are TColor values with red in the low byte, and system
 * colours resolve through the table before any arithmetic. The text tests use DejaVu Sans at 12
 * pixels and compare against QFontMetrics, so they hold for whatever that font measures on the
 * machine.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "components/myskin.h"
#include "foundation/gui/myimagelist.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

// Hue, lightness and saturation run from 0 to 240: red has lightness 120 and saturation 240, green
// hue 80, blue 160, and greys saturation 0. clBtnFace resolves to F0F0F0 first, giving lightness
// 226.
TEST(SkinColors, HlsOfKnownColours) {
  struct Case {
    TColor c;
    int h, l, s;
  } cases[] = {
      {clRed, 0, 120, 240},    {clWhite, 0, 240, 0},   {clBlack, 0, 0, 0}, {0x00FF00, 80, 120, 240},
      {clBlue, 160, 120, 240}, {clBtnFace, 0, 226, 0},  // system colours resolve first: F0F0F0
  };
  for (const Case& c : cases) {
    const TMyHLS v = ColorToHLS(c.c);
    EXPECT_EQ(v.H, c.h) << std::hex << c.c;
    EXPECT_EQ(v.L, c.l) << std::hex << c.c;
    EXPECT_EQ(v.S, c.s) << std::hex << c.c;
  }
}

TEST(SkinColors, HlsBackToColour) {
  // The second argument acts as saturation and the third as lightness here: (0, 240, 120) is red
  // and (0, 0, 240) is white.
  EXPECT_EQ(HLSToColor(0, 240, 120), clRed);
  // The hue is divided by 239, so a pure blue picks up a little red.
  EXPECT_EQ(HLSToColor(160, 240, 120), 0xFF0004u);
  EXPECT_EQ(HLSToColor(0, 0, 240), clWhite);
  EXPECT_EQ(HLSToColor(0, 0, 0), clBlack);
}

TEST(SkinColors, DarkenAndLighten) {
  // Black cannot get darker, clBtnFace darkened by 50 is BBBBBB, and an amount past the lightness
  // clamps at black.
  EXPECT_EQ(DarkenColorHLS(clBlack, 30), clBlack);
  EXPECT_EQ(DarkenColorHLS(clBtnFace, 50), 0xBBBBBBu);
  EXPECT_EQ(DarkenColorHLS(clRed, 500), clBlack);
  // The round trip through HLS is lossy: no change asked, yet a change.
  EXPECT_EQ(DarkenColorHLS(clHighlight, 0), 0xD77300u);
  // Lightening by 255 reaches white from every one of these colours.
  for (TColor c : {clBlack, clRed, clHighlight, TColor(0x123456)}) {
    EXPECT_EQ(LightenColorHLS(c, 255), clWhite) << std::hex << c;
  }
}

// MixColors weighs the first colour from 0 to 255, so 0 gives b, 255 gives a and 128 halfway gives
// 808080; clBtnFace resolves to F0F0F0. BlendColors moves a fraction from 0 to 1 towards the
// second colour.
TEST(SkinColors, MixAndBlend) {
  const TColor a = 0x102030, b = 0xF0E0D0;
  EXPECT_EQ(MixColors(a, b, 0), b);
  EXPECT_EQ(MixColors(a, b, 255), a);
  EXPECT_EQ(MixColors(clWhite, clBlack, 128), 0x808080u);
  EXPECT_EQ(MixColors(clBtnFace, clBlack, 255), 0xF0F0F0u);
  EXPECT_EQ(BlendColors(a, b, 0), a);
  EXPECT_EQ(BlendColors(a, b, 1), b);
  EXPECT_EQ(BlendColors(clBlack, clWhite, 0.5), 0x808080u);
}

// System colours come from a fixed table, not the running desktop; with red in the low byte,
// D77800 is QColor(0x00, 0x78, 0xD7). A plain colour passes through unchanged.
TEST(SkinColors, SystemColoursFromTheFixedTable) {
  EXPECT_EQ(ColorToRGB(clHighlight), 0xD77800u);
  EXPECT_EQ(ColorToQColor(clHighlight), QColor(0x00, 0x78, 0xD7));
  EXPECT_EQ(ColorToRGB(clGrayText), 0x6D6D6Du);
  EXPECT_EQ(ColorToRGB(clBtnShadow), 0xA0A0A0u);
  EXPECT_EQ(ColorToRGB(0x00123456), 0x123456u);
  EXPECT_EQ(QColorToColor(QColor(1, 2, 3)), MyRGB(1, 2, 3));
}

// Where an icon pixel equals the background the background is kept; other pixels shade the
// background by a factor that grows with the icon pixel's luminance.
TEST(SkinImages, GrayImageKeepsEqualPixelsAndShadesTheOthers) {
  QImage icon(2, 2, QImage::Format_ARGB32);
  QImage back(2, 2, QImage::Format_ARGB32);
  back.fill(qRgb(200, 200, 200));
  icon.fill(qRgb(200, 200, 200));
  icon.setPixel(1, 0, qRgb(255, 255, 255));
  icon.setPixel(0, 1, qRgb(0, 0, 0));
  DrawGrayImage(icon, back, false);
  EXPECT_EQ(back.pixel(0, 0), qRgb(200, 200, 200));
  EXPECT_EQ(back.pixel(1, 1), qRgb(200, 200, 200));
  // White: luminance (29 + 150 + 76) * 255 >> 8 = 254, factor 84 + 170.
  const int white = 200 * 254 >> 8;
  EXPECT_EQ(back.pixel(1, 0), qRgb(white, white, white));
  // Black: luminance 0, factor 170.
  const int black = 200 * 170 >> 8;
  EXPECT_EQ(back.pixel(0, 1), qRgb(black, black, black));
}

// The 1, 1 offsets put the 4x4 icon at pixels 3 to 6 inside the rectangle that starts at 2, so
// (2,2) and (7,7) keep the canvas grey.
TEST(SkinImages, ImageListIconIsDrawnGreyedOnThePaintersPixels) {
  TestApp();
  QPixmap red(4, 4);
  red.fill(Qt::red);
  ImageList list(4, 4);
  list.Add(QIcon(red));
  QImage canvas(10, 10, QImage::Format_ARGB32);
  canvas.fill(qRgb(100, 100, 100));
  {
    // The painter's scope ends before the pixels are read, so all drawing is finished on the
    // image.
    QPainter p(&canvas);
    DrawImageListIcon(p, QRect(2, 2, 8, 8), 1, 1, list, 0, false);
  }
  // Red has luminance 75: factor 25 + 170.
  const int shade = 100 * 195 >> 8;
  EXPECT_EQ(canvas.pixel(3, 3), qRgb(shade, shade, shade));
  EXPECT_EQ(canvas.pixel(6, 6), qRgb(shade, shade, shade));
  EXPECT_EQ(canvas.pixel(7, 7), qRgb(100, 100, 100));
  EXPECT_EQ(canvas.pixel(2, 2), qRgb(100, 100, 100));
}

// Single '&' marks take no room, a trailing one included, while "a&&b" is measured as written.
TEST(SkinText, WidthWithoutAcceleratorMarks) {
  TestApp();
  QFont f("DejaVu Sans");
  f.setPixelSize(12);
  const QFontMetrics fm(f);
  EXPECT_EQ(TextWidthNoAmp(fm, "&Open"), fm.horizontalAdvance("Open"));
  EXPECT_EQ(TextWidthNoAmp(fm, "a&&b"), fm.horizontalAdvance("a&&b"));
  EXPECT_EQ(TextWidthNoAmp(fm, "Save &as&"), fm.horizontalAdvance("Save as"));
}

// A 5x5 frame from (1,1) has its edges at 1 and 6 and leaves its inside white; the gradient runs
// from black to white over four rows.
TEST(SkinText, FrameRectAndGradientPixels) {
  TestApp();
  QImage img(12, 12, QImage::Format_ARGB32);
  img.fill(Qt::white);
  {
    QPainter p(&img);
    DrawFrameRect(p, QRect(1, 1, 5, 5), clBlack);
    VerticalGradient(p, QRect(8, 0, 4, 4), clBlack, clWhite);
  }
  // Right and bottom lie one past the rectangle, as the system counts them.
  EXPECT_EQ(img.pixel(1, 1), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(6, 6), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(6, 1), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(3, 3), qRgb(255, 255, 255));
  // Rows 0..3 at 0, 1/4, 1/2, 3/4 of the way.
  EXPECT_EQ(img.pixel(9, 0), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(9, 2), qRgb(128, 128, 128));
  EXPECT_EQ(img.pixel(9, 3), qRgb(191, 191, 191));
}

// Dark mode is reported off.
TEST(SkinDarkMode, NeverOn) { EXPECT_FALSE(MyDarkMode_IsOn()); }

}  // namespace

namespace {

// With DT_CALCRECT, MyDrawText returns the text height and sets the rectangle's width from the
// measured text.
TEST(SkinText, DrawTextMeasuresAndElides) {
  TestApp();
  QFont f("DejaVu Sans");
  f.setPixelSize(12);
  const QFontMetrics fm(f);
  QImage img(300, 60, QImage::Format_ARGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  p.setFont(f);
  // Accelerator marks take no room unless DT_NOPREFIX keeps them.
  QRect r(0, 0, 300, 60);
  EXPECT_EQ(MyDrawText(p, "&Open", r, DT_SINGLELINE | DT_CALCRECT), fm.height());
  EXPECT_EQ(r.width(), fm.horizontalAdvance("Open"));
  r = QRect(0, 0, 300, 60);
  MyDrawText(p, "&Open", r, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  EXPECT_EQ(r.width(), fm.horizontalAdvance("&Open"));
  // Word breaks give more lines in a narrow rectangle.
  r = QRect(0, 0, 60, 60);
  EXPECT_GE(MyDrawText(p, "one two three four", r, DT_WORDBREAK | DT_CALCRECT), 2 * fm.height());
  // A caption wider than its rectangle is cut with an ellipsis and stays inside.
  MyDrawTextSingleLine(p, "A caption far wider than the space it is given", QRect(0, 20, 80, 20));
  p.end();
  // The rightmost dark pixel in the caption's rows 20 to 39 must lie past 40, so text was drawn,
  // and before 80, so it stayed inside its rectangle.
  int inkRight = -1;
  for (int y = 20; y < 40; ++y) {
    for (int x = 0; x < 300; ++x) {
      if (qGray(img.pixel(x, y)) < 128) inkRight = std::max(inkRight, x);
    }
  }
  EXPECT_GT(inkRight, 40);
  EXPECT_LT(inkRight, 80);
}

// A word ellipsis cuts after the last whole word that fits; only a first word
// that does not fit alone is cut inside.
TEST(SkinText, WordEllipsisCutsAtAWordBoundary) {
  TestApp();
  QFont f("DejaVu Sans");
  f.setPixelSize(12);
  const QFontMetrics fm(f);
  const QString e(QChar(0x2026));
  // Gives the width that just holds a string, used as the space each case is given.
  auto fits = [&](const QString& s) { return fm.horizontalAdvance(s); };
  // Full width keeps the text; room for "Check all book…" cuts back to "Check all…"; exact room
  // for "Check all bookmarks…" keeps that word and one pixel less drops it; a double space still
  // cuts at "Check…"; a lone word or a first word too wide falls back to Qt's end elision.
  struct Case {
    QString text;
    int width;
    QString want;
  } cases[] = {
      {"Check all bookmarks now", fits("Check all bookmarks now"), "Check all bookmarks now"},
      {"Check all bookmarks now", fits("Check all book" + e), "Check all" + e},
      {"Check all bookmarks now", fits("Check all bookmarks" + e), "Check all bookmarks" + e},
      {"Check all bookmarks now", fits("Check all bookmarks" + e) - 1, "Check all" + e},
      {"Check  all bookmarks", fits("Check  a" + e), "Check" + e},
      {"Bookmarks", fits("Book" + e), fm.elidedText("Bookmarks", Qt::ElideRight, fits("Book" + e))},
      {"Check all", fits("Che" + e), fm.elidedText("Check all", Qt::ElideRight, fits("Che" + e))},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MyElideAtWord(fm, c.text, c.width), c.want) << c.text.toStdString() << " " << c.width;

  // The shared single-line drawing shows the same cut, and so does a plain
  // end ellipsis show the cut inside the word.
  auto drawn = [&](const QString& text, uint32_t flags) {
    // Draws black text on white in a rectangle as wide as "Check all book…" and returns the image,
    // so two drawings can be compared pixel for pixel.
    QImage img(200, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(f);
    p.setPen(Qt::black);
    QRect r(0, 0, fits("Check all book" + e), 20);
    MyDrawText(p, text.toStdString(), r, flags);
    return img;
  };
  // DT_WORD_ELLIPSIS must draw the same pixels as the pre-cut "Check all…", and DT_END_ELLIPSIS
  // the same as Qt's own end elision.
  const uint32_t single = DT_SINGLELINE | DT_VCENTER;
  EXPECT_EQ(drawn("Check all bookmarks now", single | DT_WORD_ELLIPSIS),
            drawn("Check all" + e, single));
  EXPECT_EQ(
      drawn("Check all bookmarks now", single | DT_END_ELLIPSIS),
      drawn(fm.elidedText("Check all bookmarks now", Qt::ElideRight, fits("Check all book" + e)),
            single));
}

}  // namespace
