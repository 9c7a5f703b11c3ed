/*
 * Tests DrawMarkupText, which lays out and draws a small tag markup (b, i, u, font, background, a,
 * br, li and character entities) word by word, wrapping at the given width. FakeCanvas stands in
 * for a real canvas: it measures text with fixed widths per character and records each TextOut
 * together with the font and brush set at that moment, so tests compare words, positions and
 * styles directly. Draw renders with a wide default width, while HrefAt only hit-tests a point and
 * checks that nothing was drawn. The last test draws through TQtMarkupCanvas onto a QImage and
 * measures with a null painter.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "components/markuptext.h"
#include "foundation/gui/mywindows.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

// 7 pixels a character (8 in bold), 13 high (16 from 12 points on); every
// drawn word is recorded with the state it was drawn in.
class FakeCanvas : public IMarkupCanvas {
 public:
  // One record per TextOut call; font, clear and brush are copies of the canvas state at that
  // call, so each word's style can be checked after drawing.
  struct Out {
    int x, y;
    std::string text;
    TMarkupFont font;
    bool clear;
    TColor brush;
  };

  // A name and size distinct from the renderer's default font let tests tell whether a word kept
  // the canvas font or was given another.
  FakeCanvas() {
    font_.Name = "Canvas";
    font_.Size = 11;
  }
  TMarkupFont Font() const override { return font_; }
  void SetFont(const TMarkupFont& f) override { font_ = f; }
  TColor BrushColor() const override { return brush_; }
  // Setting a colour also makes the brush solid, so a background colour set by the markup shows up
  // as clear being false.
  void SetBrushColor(TColor c) override {
    brush_ = c;
    clear_ = false;
  }
  void SetBrushClear(bool clear) override { clear_ = clear; }
  bool BrushClear() const override { return clear_; }
  int TextWidth(const std::string& t) override {
    int chars = 0;
    // Only UTF-8 lead bytes (those not of the form 10xxxxxx) are counted, so the three-byte bullet
    // "\xE2\x80\xA2 " counts as two characters, 14 pixels at normal weight.
    for (unsigned char c : t) chars += (c & 0xC0) != 0x80;
    return chars * (font_.Bold ? 8 : 7);
  }
  // Height depends only on the size: 9 or 11 points give 13 pixels, 12 points and up give 16.
  int TextHeight(const std::string&) override { return font_.Size >= 12 ? 16 : 13; }
  void TextOut(int x, int y, const std::string& t) override {
    outs.push_back({x, y, t, font_, clear_, brush_});
  }

  std::string Joined() const {
    std::string s;
    for (const Out& o : outs) s += o.text;
    return s;
  }

  std::vector<Out> outs;
  // Kept public so tests can inspect the font and brush the renderer leaves behind after drawing.
  TMarkupFont font_;
  TColor brush_ = clWhite;
  bool clear_ = false;
};

class MarkupTest : public testing::Test {
 protected:
  // Pinning the DPI to 96 keeps the pixel values in the expectations valid; TearDown sets the
  // override back to 0.
  void SetUp() override {
    TestApp();
    MyDpi_SetOverride(96);
  }
  void TearDown() override { MyDpi_SetOverride(0); }

  // The default width of 1000 is wide enough that the short texts here never wrap; the point (-1,
  // -1) lies outside the drawing area.
  TMyDrawHtmlInfo Draw(FakeCanvas& c, const std::string& text, int width = 1000, int margin = 0) {
    TMyDrawHtmlInfo info;
    DrawMarkupText(info, c, QRect(0, 0, width, 500), text, true, QPoint(-1, -1), margin, false,
                   true);
    return info;
  }
  // With the last argument false the renderer must only lay out (checked by outs staying empty)
  // and report in Href the link under pt, or an empty string.
  std::string HrefAt(const std::string& text, int width, QPoint pt) {
    FakeCanvas c;
    TMyDrawHtmlInfo info;
    DrawMarkupText(info, c, QRect(0, 0, width, 500), text, true, pt, 0, false, false);
    EXPECT_TRUE(c.outs.empty());
    return info.Href;
  }
};

TEST_F(MarkupTest, UnknownTagsAreLiteralText) {
  // "<p>", "<br/>", "<font>" without attributes and "<a>" without attributes are not tags, nor is
  // "<b >" with a blank before ">"; "<B>" and "</A>" are tags, so they vanish from the joined
  // text.
  for (const std::string text :
       {"see <p>, <br/>, <font> and <a> here", "<p>x", "a <b >c <B>", "x <a>y</A> z"}) {
    FakeCanvas c;
    Draw(c, text);
    std::string want = text;
    if (text == "a <b >c <B>") want = "a <b >c ";  // "<B>" is a tag in any case
    if (text == "x <a>y</A> z") want = "x <a>y z";
    EXPECT_EQ(c.Joined(), want) << text;
    for (const auto& o : c.outs) EXPECT_FALSE(o.font.Underline) << text;
  }
  FakeCanvas c;
  // Entities are decoded after tags are recognised, so "&lt;b&gt;" yields the text "<b>" and no
  // bold.
  Draw(c, "&lt;b&gt;x");
  EXPECT_EQ(c.Joined(), "<b>x");
  for (const auto& o : c.outs) EXPECT_FALSE(o.font.Bold);
}

TEST_F(MarkupTest, LineBreaksBulletsAndDefaultFont) {
  FakeCanvas c;
  // "\r\n" and "\n" are removed rather than breaking the line, so "one", "two" and "three" join
  // into one word; "<br>" breaks, and "<li>" emits a bullet and a blank as a word of its own. With
  // margin 2 the second line starts at x 2 and y 2 + 13.
  Draw(c, "one\r\ntwo\nthree<br>four <li>five", 1000, 2);
  ASSERT_EQ(c.outs.size(), 4u);
  EXPECT_EQ(c.outs[0].text, "onetwothree");
  EXPECT_EQ(c.outs[0].font.Name, MyDefaultFontName());
  EXPECT_EQ(c.outs[0].font.Size, 9);
  EXPECT_EQ(c.outs[1].text, "four ");
  EXPECT_EQ(c.outs[1].x, 2);
  EXPECT_EQ(c.outs[1].y, 2 + 13);
  EXPECT_EQ(c.outs[2].text, "\xE2\x80\xA2 ");
  EXPECT_EQ(c.outs[3].text, "five");

  FakeCanvas b;
  // Unlike the text above, this one keeps the canvas's own name and size, with only Bold switched
  // on and back off.
  Draw(b, "<b>bold</b> rest");
  EXPECT_EQ(b.outs[0].font.Name, "Canvas");
  EXPECT_EQ(b.outs[0].font.Size, 11);
  EXPECT_TRUE(b.outs[0].font.Bold);
  EXPECT_FALSE(b.outs[1].font.Bold);
}

TEST_F(MarkupTest, WrappingPlacesWords) {
  struct Case {
    std::string text;
    int width;
    std::vector<std::pair<std::string, QPoint>> want;
  } cases[] = {
      {"one,two", 40, {{"one,", {0, 0}}, {"two", {0, 13}}}},
      {"one,two", 49, {{"one,", {0, 0}}, {"two", {28, 0}}}},
      // The blank stays with the word before it and counts for the wrap.
      {"ab cd ef", 35, {{"ab ", {0, 0}}, {"cd ", {0, 13}}, {"ef", {21, 13}}}},
      // A word of blanks that would start a new line is dropped.
      {"abcd  x", 35, {{"abcd ", {0, 0}}, {"x", {0, 13}}}},
      {"a/b.c?d", 14, {{"a/", {0, 0}}, {"b.", {0, 13}}, {"c?", {0, 26}}, {"d", {0, 39}}}},
  };
  // Widths: "one," is 28 and "two" 21, so 28 + 21 = 49 fits a width of 49 but not 40 (a word that
  // ends exactly at the width still fits). For "abcd  x" at 35, "abcd " fills 35, the second blank
  // would need 42 and is dropped, and "x" starts the next line.
  for (const Case& k : cases) {
    FakeCanvas c;
    Draw(c, k.text, k.width);
    ASSERT_EQ(c.outs.size(), k.want.size()) << k.text << " " << c.Joined();
    for (size_t i = 0; i < k.want.size(); ++i) {
      EXPECT_EQ(c.outs[i].text, k.want[i].first) << k.text;
      EXPECT_EQ(QPoint(c.outs[i].x, c.outs[i].y), k.want[i].second) << k.text << " " << i;
    }
  }
}

// Layout is one pass: "a" is already at y 0 when the 16-pixel "B" arrives and is not moved; "c"
// then sits 3 lower to share B's bottom, and the next line starts 16 down, the height of the
// tallest word.
TEST_F(MarkupTest, WordsAreBottomAlignedInOnePass) {
  FakeCanvas c;
  Draw(c, "a<font size=\"14\">B</font>c<br>d");
  ASSERT_EQ(c.outs.size(), 4u);
  EXPECT_EQ(c.outs[0].y, 0);  // drawn before the taller word came
  EXPECT_EQ(c.outs[1].y, 0);
  EXPECT_EQ(c.outs[2].y, 3);  // 16 - 13
  EXPECT_EQ(c.outs[3].y, 16);
}

// Width 50: "go " 0..21, "aaa " 21..49, and "bbb" needs 70, so it wraps; (10, 18) hits "bbb" and
// (30, 18) hits " x" at 21..35.
TEST_F(MarkupTest, LinksAreHitOnEveryLineTheyTake) {
  const std::string text = "go <a href=\"u\">aaa bbb</a> x";
  // "go " 0..21, "aaa " 21..49; "bbb" wraps to line two at 0..21, " x" after it.
  EXPECT_EQ(HrefAt(text, 50, {25, 5}), "u");
  EXPECT_EQ(HrefAt(text, 50, {10, 18}), "u");
  EXPECT_EQ(HrefAt(text, 50, {10, 5}), "");
  EXPECT_EQ(HrefAt(text, 50, {30, 18}), "");
  EXPECT_EQ(HrefAt("<a href=\"x\">link</a>", 500, {3, 3}), "x");
  // An unquoted href value is read the same as a quoted one.
  EXPECT_EQ(HrefAt("<a href=x>link</a>", 500, {3, 3}), "x");

  // Bold link text (8 a character): "go " 0..21, "aaa " 21..53, "bbb" wraps
  // to 0..24 on line two, " x" after it.
  const std::string bold = "go <a href=\"u\"><b>aaa bbb</b></a> x";
  // Bold link text widens to 8: "aaa " ends at 53 and "bbb" would end at 77, over 60, so it wraps
  // like the plain case.
  EXPECT_EQ(HrefAt(bold, 60, {25, 5}), "u");
  EXPECT_EQ(HrefAt(bold, 60, {10, 18}), "u");
  EXPECT_EQ(HrefAt(bold, 60, {10, 5}), "");
  EXPECT_EQ(HrefAt(bold, 60, {30, 18}), "");
  // A line break inside the link: both lines are the link.
  const std::string broken = "<a href=\"u\">aaa<br>bbb</a> x";
  EXPECT_EQ(HrefAt(broken, 500, {10, 5}), "u");
  EXPECT_EQ(HrefAt(broken, 500, {10, 18}), "u");
  // On line two "bbb" ends at 21, so x 24 falls in " x" after the link.
  EXPECT_EQ(HrefAt(broken, 500, {24, 18}), "");
}

TEST_F(MarkupTest, LinkTargetIsTheHref) {
  // The href is found whatever the attribute order and through nested font or bold tags; a name
  // alone gives no target, and the point (3, 3) lies in the first of two links.
  const std::pair<std::string, std::string> cases[] = {
      {"<a href=\"x\" name=\"n\">link</a>", "x"},
      {"<a name=\"n\" href=\"x\">link</a>", "x"},
      {"<a href=\"x\"><font color=\"#FF0000\">link</font></a>", "x"},
      {"<a href=\"x\"><b>link</b></a>", "x"},
      {"<a name=\"n\">link</a>", ""},
      {"<a href=\"x\">one</a> <a href=\"y\" name=\"n\">two</a>", "x"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(HrefAt(text, 500, {3, 3}), want) << text;
  // The second link of two, after "one " (28 pixels).
  EXPECT_EQ(HrefAt("<a href=\"x\">one</a> <a href=\"y\" name=\"n\">two</a>", 500, {33, 3}), "y");
}

TEST_F(MarkupTest, TextAfterALinkIsNotTheLink) {
  // With width 140 the text wraps after "for", with width 1000 it does not; in both, the blank and
  // "for" after "</a>" must not report the link.
  const std::string text = "See <a href=\"http://x.example/\">here</a> for more details about it";
  // "here" is at 28..56 on line one; "for" at 63..91 before the line wraps.
  EXPECT_EQ(HrefAt(text, 140, {35, 5}), "http://x.example/");
  EXPECT_EQ(HrefAt(text, 140, {70, 5}), "");
  EXPECT_EQ(HrefAt(text, 1000, {70, 5}), "");
}

TEST_F(MarkupTest, StyleStack) {
  FakeCanvas c;
  // The leading "</b>" closes nothing and is neither drawn nor makes the text bold; outs are
  // "plain ", "it ", "both", " " and "open", so outs[3] is the blank after "</i>".
  Draw(c, "</b>plain <i>it <u>both</u></i> <b>open");
  ASSERT_EQ(c.outs.size(), 5u);
  EXPECT_FALSE(c.outs[0].font.Bold);
  EXPECT_TRUE(c.outs[1].font.Italic);
  EXPECT_TRUE(c.outs[2].font.Italic);
  EXPECT_TRUE(c.outs[2].font.Underline);
  EXPECT_FALSE(c.outs[3].font.Italic);
  EXPECT_TRUE(c.outs[4].font.Bold);
  // Unclosed tags are dropped without restoring.
  EXPECT_TRUE(c.font_.Bold);

  FakeCanvas f;
  // "#FF8000" is read as red, green, blue and stored with the bytes reversed, giving 0x0080FF;
  // after "</font>" the canvas font is back.
  Draw(f, "<font face=\"Mono\" size=\"12\" color=\"#FF8000\">x</font>y");
  EXPECT_EQ(f.outs[0].font.Name, "Mono");
  EXPECT_EQ(f.outs[0].font.Size, 12);
  EXPECT_EQ(f.outs[0].font.Color, 0x0080FFu);
  EXPECT_EQ(f.outs[1].font.Name, "Canvas");

  // A blank before ">" does not open the font a second time.
  FakeCanvas g;
  Draw(g, "<font face=\"Mono\" >x</font>y");
  EXPECT_EQ(g.outs[1].font.Name, "Canvas");

  FakeCanvas bg;
  // Inside "<background>" the brush is solid with #ffffaa reversed to 0xAAFFFF; after it, words
  // are drawn with a clear brush, and the canvas ends solid.
  Draw(bg, "<background color=\"#ffffaa\">x</background>y");
  ASSERT_EQ(bg.outs.size(), 2u);
  EXPECT_FALSE(bg.outs[0].clear);
  EXPECT_EQ(bg.outs[0].brush, 0xAAFFFFu);
  EXPECT_TRUE(bg.outs[1].clear);
  EXPECT_FALSE(bg.clear_);  // solid again at the end

  FakeCanvas link, dark;
  Draw(link, "<a href=\"u\">l</a>");
  // A link gets colour 0xFF0000 and underline; with the eighth argument true it gets 0xF8B48A
  // instead.
  EXPECT_EQ(link.outs[0].font.Color, 0xFF0000u);
  EXPECT_TRUE(link.outs[0].font.Underline);
  TMyDrawHtmlInfo info;
  DrawMarkupText(info, dark, QRect(0, 0, 100, 100), "<a href=\"u\">l</a>", true, {}, 0, true, true);
  EXPECT_EQ(dark.outs[0].font.Color, 0xF8B48Au);
}

TEST_F(MarkupTest, WidthAndHeight) {
  struct Case {
    std::string text;
    int width, margin, wantWidth, wantHeight;
  } cases[] = {
      {"abc", 500, 2, 2 + 21, 2 + 13 + 4},
      {"abc", 500, 6, 6 + 21, 6 + 13 + 6},
      {"abc def", 40, 0, 28, 13 + 13 + 4},
      {"<br>x", 500, 0, 7, 13 + 13 + 4},
      {"<b>x</b><br><br>y", 500, 0, 8, 13 + 13 + 13 + 4},
      {"", 500, 3, 0, 3 + 4},
      {"<p>x", 500, 0, 28, 13 + 4},
  };
  // Width is the absolute right edge, the rect's left 10 plus margin and widest line, except that
  // nothing drawn gives 0. Height adds the margin above and, in these cases, 4 below for margins
  // 0, 2 and 3 but 6 for margin 6; "abc def" at 40 measures 28 because the trailing blank of "abc
  // " counts.
  for (const Case& k : cases) {
    FakeCanvas c;
    TMyDrawHtmlInfo info;
    DrawMarkupText(info, c, QRect(10, 20, k.width, 500), k.text, true, {}, k.margin, false, false);
    EXPECT_EQ(info.Width, k.wantWidth == 0 ? 0 : 10 + k.wantWidth) << k.text;
    EXPECT_EQ(info.Height, k.wantHeight) << k.text;
  }
  // Empty text draws nothing at all.
  FakeCanvas empty;
  Draw(empty, "");
  EXPECT_TRUE(empty.outs.empty());
}

TEST_F(MarkupTest, EntitiesDecodeOnceInsideWords) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"&auml;", "\xC3\xA4"},   {"K&#228;se", "K\xC3\xA4se"}, {"&#x41;&#8226;", "A\xE2\x80\xA2"},
      {"&amp;auml;", "&auml;"}, {"&amp;lt;", "&lt;"},         {"&#60;b&#62;", "<b>"},
      {"&#38;auml;", "&auml;"}, {"a&nbsp;b", "a b"},          {"&#0;", "\xEF\xBF\xBD"},
      {"&#;x", "&#;x"},
  };
  // Each entity is decoded exactly once, so "&amp;auml;" yields the literal "&auml;"; decimal and
  // hex codes become UTF-8, "&nbsp;" a plain blank, "&#0;" the replacement character U+FFFD, and
  // "&#;" with no digits stays literal.
  for (const Case& k : cases) {
    FakeCanvas c;
    Draw(c, k.in);
    EXPECT_EQ(c.Joined(), k.out) << k.in;
  }
}

TEST_F(MarkupTest, PainterCanvasDrawsAndFillsBackground) {
  QImage img(200, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  QFont font("DejaVu Sans");
  font.setPixelSize(14);
  TMyDrawHtmlInfo info;
  {
    // The painter and canvas are scoped so painting ends before the image is read.
    QPainter p(&img);
    TQtMarkupCanvas canvas(&p, font, clBlack);
    DrawMarkupText(info, canvas, QRect(0, 0, 200, 40),
                   "<background color=\"#ffffaa\">WWW</background> <a href=\"u\">link</a>", true,
                   {}, 0, false, true);
  }
  // (1, 1) lies inside "WWW", which must be filled with the background colour.
  EXPECT_EQ(img.pixel(1, 1), qRgb(0xFF, 0xFF, 0xAA));
  int blue = 0;
  for (int y = 0; y < 40; ++y) {
    // Only columns from 60 on are counted, to the right of the background word, where the link is
    // drawn.
    for (int x = 60; x < 200; ++x) blue += img.pixel(x, y) == qRgb(0, 0, 255);
  }
  EXPECT_GT(blue, 5);  // the link's underline at least
  // A null painter gives a canvas that only measures; its height is the font's line height plus
  // the 4 extra pixels seen above.
  TQtMarkupCanvas measure(nullptr, font, clBlack);
  TMyDrawHtmlInfo m;
  DrawMarkupText(m, measure, QRect(0, 0, 200, 40), "<b>x</b>", true, {}, 0, false, false);
  EXPECT_EQ(m.Height, QFontMetrics(font).height() + 4);
}

}  // namespace
