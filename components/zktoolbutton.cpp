/*
 * Paints a flat button in several colour themes, plus a small close-cross variant. ColorsOf maps
 * the theme and the close flag to normal, hot and pressed colours. paintEvent picks the state from
 * isEnabled, isDown and the hover flag that the enter and leave handlers keep. It then draws a
 * solid or gradient face, followed by either the cross or the image and caption. DrawGradientFace
 * is also used by TzkTabsheetLink for its selected face.
 */
#include "components/zktoolbutton.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

#include "components/myskin.h"
#include "foundation/gui/mywindows.h"

namespace {

struct StateColors {
  TColor A, B, Border;
};
struct ThemeColors {
  StateColors Normal, Hot, Down;
};

// The close flag wins over any theme; themes without a case, such as tbtSilver, take the default
// set.
ThemeColors ColorsOf(TZKToolButtonTheme theme, bool closeButton) {
  if (theme == tbtCloseButton || closeButton) {
    return {{clBtnFace, clBtnFace, clBtnShadow},
            {0xF7E3CB, 0xF7E3CB, 0xD77800},
            {0xF7E4CD, 0xF7E4CD, 0xD77800}};
  }
  switch (theme) {
    case tbtBlue:
      return {{0xF0E0DA, 0xFFFFFF, 0xC0C0C0},
              {0xD2A58E, 0xFFFFFF, 0xC08463},
              {0xC58C6D, 0xFFFFFF, 0x9D6140}};
    case tbtTaskDialog:
      return {{0xF0E0DA, 0xFFFFFF, 0xC0C0C0},
              {0xFDE0C8, 0xFFFCFA, 0xE0C0A0},
              {0xEFD0B0, 0xFFFFFF, 0xC0A080}};
    case tbtToolbar:
      return {{0xF7E3CB, 0xF7E3CB, 0xD77800},
              {0xF7E3CB, 0xF7E3CB, 0xD77800},
              {0xFFEED0, 0xF7E4CD, 0xD77800}};
    default:
      return {{0xF0E0DA, 0xFFFFFF, 0xC0C0C0},
              {0x25A5F1, 0xFFFFFF, 0x7ABAF3},
              {0x149BF0, 0xC9E9FC, 0x4285B7}};
  }
}

// One-pixel border with a flat fill inside.
void SolidFace(QPainter& p, const QRect& r, const StateColors& c) {
  p.fillRect(r, ColorToQColor(c.Border));
  p.fillRect(r.adjusted(1, 1, -1, -1), ColorToQColor(c.A));
}

}  // namespace

TColor BlendFraction(TColor a, TColor b, double x) {
  // Rows past the middle of an odd height give x a little over 1.
  return BlendColors(a, b, std::clamp(x, 0.0, 1.0));
}

// Each inner row blends between two stops, taken at 0.8 and 0.4 from a towards b, by f = y / (2 *
// half). Rows above the middle also blend towards 0xFFFFFF by f. E.g. a 25-high rect has inner
// rows 1..23 and half 11, so row 1 uses f of about 0.05 and row 23 about 1.05, which is clamped to
// 1.
void DrawGradientFace(QPainter& p, const QRect& rect, TColor a, TColor b, TColor border) {
  p.fillRect(rect, ColorToQColor(border));
  const QRect r = rect.adjusted(1, 1, -1, -1);
  if (r.height() <= 0 || r.width() <= 0) return;
  const int half = r.height() / 2;
  const TColor c1 = BlendFraction(a, b, 0.8);
  const TColor c2 = BlendFraction(a, b, 0.4);
  for (int y = r.top(); y < r.top() + r.height(); ++y) {
    const double f = half > 0 ? double(y) / (2 * half) : 0;
    TColor c = BlendFraction(c1, c2, f);
    if (y < half) c = BlendFraction(c, 0xFFFFFF, f);
    p.fillRect(QRect(r.left(), y, r.width(), 1), ColorToQColor(c));
  }
}

TZKToolButton::TZKToolButton(QWidget* parent) : QAbstractButton(parent) {
  resize(MyDpi_Scale(120), MyDpi_Scale(25));
  setAttribute(Qt::WA_Hover, true);
}

QSize TZKToolButton::sizeHint() const { return QSize(MyDpi_Scale(120), MyDpi_Scale(25)); }

void TZKToolButton::SetCaption(const std::string& caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  setText(QString::fromStdString(caption));
  update();
}

void TZKToolButton::SetImages(ImageList* images) {
  if (!MyImageList_Link(FImages, images, this, [this] { update(); })) FImageIndex = -1;
  update();
}

void TZKToolButton::SetImageIndex(int index) {
  FImageIndex = index;
  update();
}

void TZKToolButton::SetmyTheme(TZKToolButtonTheme theme) {
  if (theme == FTheme) return;
  FTheme = theme;
  update();
}

void TZKToolButton::SetmyCloseButton(bool on) {
  if (on == FCloseButton) return;
  FCloseButton = on;
  update();
}

void TZKToolButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  FHot = true;
  update();
}

void TZKToolButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  FHot = false;
  update();
}

void TZKToolButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
}

void TZKToolButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont f = font();
  const QString defaultName = QString::fromStdString(MyDefaultFontName());
  if (f.family() != defaultName) f.setFamily(defaultName);
  // The family is always the system default. A point size below the default is raised, and
  // pixel-sized fonts, whose pointSize is -1, are left alone.
  if (f.pointSize() > 0 && f.pointSize() < MyDefaultFontSize()) f.setPointSize(MyDefaultFontSize());

  const ThemeColors colors = ColorsOf(FTheme, FCloseButton);
  TColor textColor = FTheme == tbtTaskDialog ? TColor(0xAA3300) : clWindowText;
  if (!isEnabled()) textColor = 0x808080;
  // Toolbar and close themes get solid faces; the others get gradients.
  const bool solid = FTheme == tbtToolbar || FTheme == tbtCloseButton || FCloseButton;
  const QRect r = rect();
  if (isEnabled()) {
    const bool down = isDown();
    // Pressed takes precedence over hot. At rest only close buttons and the silver and blue themes
    // draw a face, and other themes leave the background unpainted. Disabled silver, blue and
    // task-dialog buttons get a flat face with a frame.
    if (down || FHot) {
      const StateColors& c = down ? colors.Down : colors.Hot;
      if (solid) {
        SolidFace(p, r, c);
      } else {
        DrawGradientFace(p, r, c.A, c.B, c.Border);
      }
      if (down && FTheme == tbtTaskDialog) textColor = 0xFF0000;
    } else if (FCloseButton) {
      SolidFace(p, r, colors.Normal);
    } else if (FTheme == tbtSilver || FTheme == tbtBlue) {
      DrawGradientFace(p, r, colors.Normal.A, colors.Normal.B, colors.Normal.Border);
    }
  } else if (FTheme == tbtSilver || FTheme == tbtBlue || FTheme == tbtTaskDialog) {
    p.fillRect(r, ColorToQColor(clBtnFace));
    p.setPen(QPen(ColorToQColor(clBtnShadow), 0));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }

  const int w = width(), h = height();
  if (FCloseButton) {
    const int s1 = MyDpi_Scale(1), s6 = MyDpi_Scale(6), s7 = MyDpi_Scale(7);
    // The cross is two S(1)-wide parallelograms spanning S(6) around the centre. E.g. a 25 by 25
    // button at S(x)=x gives x0 = y0 = 12 - 3 - 1 = 8, so the cross spans 8..15. A close button
    // draws no caption or image.
    const int x0 = w / 2 - s6 / 2 - 1;
    const int y0 = h / 2 - s6 / 2 - 1;
    const QPoint a[] = {{x0, y0}, {x0 + s6, y0 + s6}, {x0 + s7, y0 + s6}, {x0 + s1, y0}};
    const QPoint b[] = {{x0, y0 + s6}, {x0 + s6, y0}, {x0 + s7, y0}, {x0 + s1, y0 + s6}};
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::black);
    p.drawPolygon(a, 4);
    p.drawPolygon(b, 4);
    return;
  }
  p.setFont(f);
  p.setPen(ColorToQColor(textColor));
  const int th = QFontMetrics(f).height();
  const bool image = FImages && FImageIndex != -1;
  // An image with no caption is centred horizontally; with a caption it sits at S(5) and the
  // caption follows it. Without an image the caption starts at S(10).
  if (image) {
    const int iw = FImages->Width(), ih = FImages->Height();
    if (!FCaption.empty()) {
      const int x = MyDpi_Scale(5) + MyDpi_Scale(4) + iw;
      MyDrawTextSingleLine(p, FCaption, QRect(x, (h - th) / 2, w - x, h - (h - th) / 2));
    }
    const int ix = FCaption.empty() ? (w - iw) / 2 : MyDpi_Scale(5);
    const int iy = (h - ih) / 2;
    DrawListImage(p, ix, iy, *FImages, FImageIndex, isEnabled());
  } else {
    const int x = MyDpi_Scale(10);
    MyDrawTextSingleLine(p, FCaption, QRect(x, (h - th) / 2, w - x, h - (h - th) / 2));
  }
}
