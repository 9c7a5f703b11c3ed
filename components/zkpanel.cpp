/*
 * Paints a frameless container whose look comes from one theme value, a few line flags and the
 * header settings. Each setter stores its value and schedules a repaint, and Paint derives
 * everything at that point. PanelColor picks the background, walking up through parent panels or a
 * themed page control for themes without a colour of their own. EffectiveHeaderHeight and
 * EffectiveHeaderCaptionLeft place the caption band, and the edge lines are drawn last. Switching
 * an edge line or the upper line on also calls SetBorderWidth, whose contents margins keep child
 * widgets off the painted lines.
 */
#include "components/zkpanel.h"

#include <QEvent>
#include <QPainter>

#include "components/myskin.h"
#include "components/zkpagecontrol.h"
#include "foundation/gui/mywindows.h"

namespace {

// Band gradient colours and caption colour; Paint starts from fixed defaults and overwrites them
// per theme.
struct ThemeLook {
  TColor BandTop;
  TColor BandBottom;
  TColor Caption;
  bool Bold;
};

QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

TZKPanel::TZKPanel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  // The attribute tells Qt that Paint covers every pixel, which holds because Paint starts by
  // filling rect() with the panel colour.
  setAttribute(Qt::WA_OpaquePaintEvent, true);
}

// Themes with a fixed background return it directly, and ptNone uses the own colour unless it is
// clDefault or clNone, which fall back to clBtnFace. The themes with no case here (the two wizard
// headers, header, group box, windows and status bar) inherit. They take a parent TZKPanel's
// colour recursively, or MyTheme_PanelColor on a tab sheet whose page control uses any theme or
// the window background colour, or else clBtnFace. E.g. a ptGroupBox panel inside a ptBlue panel
// paints with the ptBlue background.
TColor TZKPanel::PanelColor() const {
  auto inherited = [this]() -> TColor {
    QWidget* parent = parentWidget();
    if (auto* panel = dynamic_cast<TZKPanel*>(parent)) return panel->PanelColor();
    if (auto* sheet = dynamic_cast<TZKTabSheet*>(parent); sheet && sheet->PageControl()) {
      const TZKPageControl* control = sheet->PageControl();
      if (control->ThemeUser() || control->ThemeXP() || control->ThemeWindows() ||
          control->BackgroundWinColor())
        return MyTheme_PanelColor();
    }
    return clBtnFace;
  };
  switch (FTheme) {
    case ptNone:
      return FColor == clDefault || FColor == clNone ? clBtnFace : FColor;
    case ptWizard:
      return clBtnFace;
    case ptWizard2:
    case ptWhite:
      return 0xFFFFFF;
    case ptBlue:
      return 0xEDE4DE;
    case ptBlue2010:
      return 0xFDF4EE;
    case ptSilver:
      return 0xF1EDEB;
    case ptXPTabsheet:
      return MyTheme_PanelColor();
    case ptInfo:
      return 0xE8FFFF;
    default:
      return inherited();
  }
}

void TZKPanel::SetColor(TColor c) {
  if (c == FColor) return;
  FColor = c;
  update();
}

// Switching on reserves a border through LineSwitchedOn; switching off leaves the border as it is.
void TZKPanel::SetMyLineUpper(bool on) {
  if (on == FLineUpper) return;
  FLineUpper = on;
  if (on) LineSwitchedOn();
  update();
}

void TZKPanel::SetMyLineSeparator(bool on) {
  if (on == FLineSeparator) return;
  FLineSeparator = on;
  update();
}

void TZKPanel::SetMyColorSeparator(TColor c) {
  if (c == FColorSeparator) return;
  FColorSeparator = c;
  update();
}

void TZKPanel::SetMyTheme(TZKPanelTheme theme) {
  if (theme == FTheme) return;
  FTheme = theme;
  update();
  // Panels inside take their inherited colour from this one.
  for (QWidget* child : findChildren<QWidget*>()) child->update();
}

void TZKPanel::SetThemeLine(int edge, bool on) {
  if (FThemeLines[edge] == on) return;
  FThemeLines[edge] = on;
  if (on) LineSwitchedOn();
  update();
}

void TZKPanel::LineSwitchedOn() {
  // Only a width below 2 is changed, and it becomes exactly 1: a zero border grows so the line is
  // not covered, while a wider border set earlier is kept.
  if (FBorderWidth < 2) SetBorderWidth(1);
}

void TZKPanel::SetBorderWidth(int width) {
  FBorderWidth = std::max(width, 0);
  setContentsMargins(FBorderWidth, FBorderWidth, FBorderWidth, FBorderWidth);
  update();
}

void TZKPanel::SetMyHeaderCaption(const std::string& caption) {
  if (caption == FHeaderCaption) return;
  FHeaderCaption = caption;
  update();
}

void TZKPanel::SetMyHeaderCaptionLeft(int left) {
  if (left == FHeaderCaptionLeft) return;
  FHeaderCaptionLeft = left;
  update();
}

void TZKPanel::SetMyHeaderHeight(int height) {
  // Values outside 16..200 become 28 rather than being rejected; e.g. 10 and 300 both store 28.
  // For ptWizardHeader the panel gets one extra row for the line drawn under the band, which
  // EffectiveHeaderHeight subtracts again when it reads the height back.
  if (height < 16 || height > 200) height = 28;
  FHeaderHeight = height;
  if (FTheme == ptWizardHeader) resize(width(), MyDpi_Scale(height + 1));
  if (FTheme == ptWizardHeader2) resize(width(), MyDpi_Scale(height));
  update();
}

void TZKPanel::SetMyHeaderFontSize(int size) {
  if (size == FHeaderFontSize) return;
  FHeaderFontSize = size;
  update();
}

QFont TZKPanel::HeaderFont() const {
  QFont f(Q(MyDefaultFontName()));
  f.setPointSize(FHeaderFontSize > 0 ? FHeaderFontSize : MyDefaultFontSize());
  const bool plain = FTheme == ptGroupBox || FTheme == ptStatusbar;
  f.setBold(!plain);
  return f;
}

// Results are in 96-dpi units that callers scale. The wizard headers take the band from the
// panel's current height, and the header and group box take it from the caption font height plus
// 2. Every other theme uses FHeaderHeight capped at the panel height, so the band never runs past
// the bottom.
int TZKPanel::EffectiveHeaderHeight() const {
  switch (FTheme) {
    case ptWizardHeader:
      return MyDpi_Unscale(height()) - 1;
    case ptWizardHeader2:
      return MyDpi_Unscale(height());
    case ptHeader:
    case ptGroupBox:
      return MyDpi_Unscale(QFontMetrics(HeaderFont()).height()) + 2;
    default:
      return std::min(FHeaderHeight, MyDpi_Unscale(height()));
  }
}

int TZKPanel::EffectiveHeaderCaptionLeft() const {
  if (FTheme == ptHeader) return 2;
  if (FTheme == ptGroupBox) return 10;
  return FHeaderCaptionLeft;
}

void TZKPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Paint(p);
}

void TZKPanel::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  // Repaints on enable changes because the group-box caption colour depends on isEnabled.
  if (event->type() == QEvent::EnabledChange) update();
}

// Background, upper line and separator are drawn for every theme. For the other themes the band or
// group-box frame with its caption follows, and the edge lines come last so they sit on top of the
// band.
void TZKPanel::Paint(QPainter& p) {
  const int w = width();
  const int h = height();
  const TColor panel = PanelColor();
  p.fillRect(rect(), ColorToQColor(panel));
  auto hline = [&p](int x0, int x1, int y, TColor c) {
    if (x1 > x0) p.fillRect(QRect(x0, y, x1 - x0, 1), ColorToQColor(c));
  };
  auto vline = [&p](int x, int y0, int y1, TColor c) {
    if (y1 > y0) p.fillRect(QRect(x, y0, 1, y1 - y0), ColorToQColor(c));
  };

  if (FLineUpper)
    hline(0, w, 0, FTheme == ptStatusbar ? DarkenColorHLS(clBtnFace, 25) : clBtnShadow);
  if (FLineSeparator) {
    HorizontalGradient(p, QRect(0, h / 2, w - MyDpi_Scale(5), 1), FColorSeparator, 0xFFFFFF, true);
  }
  // ptNone panels stop here, so they get no band, caption or edge lines even when those are set.
  if (FTheme == ptNone) return;

  // The themes the switch leaves alone, such as ptWizardHeader2, keep these defaults; clNone in
  // bandLine means no line under the band.
  ThemeLook look{0xFDF8F1, 0xE9D0B9, 0x75452F, true};
  TColor bandLine = clNone;
  TColor themeLine = DarkenColorHLS(clBtnFace, 50);
  switch (FTheme) {
    case ptWizard:
    case ptWizard2:
      look.Caption = 0xB35F2B;
      bandLine = DarkenColorHLS(panel, 50);
      break;
    case ptWizardHeader:
      bandLine = DarkenColorHLS(panel, 50);
      break;
    case ptHeader:
      look = {panel, panel, 0x9B5C3E, true};
      bandLine = DarkenColorHLS(panel, 30);
      break;
    case ptGroupBox:
      look = {panel, panel, isEnabled() ? TColor(0x9B5C3E) : clGrayText, false};
      break;
    case ptBlue:
      look = {0xFDF4EE, 0xE9CFB8, 0x75452F, true};
      themeLine = 0xFACBB7;
      break;
    case ptBlue2010:
      look = {0xFDF4EE, 0xE9CFB8, 0x75452F, true};
      themeLine = 0xFADBC7;
      break;
    case ptSilver:
      look = {0xFAF8F5, 0xD3C5BC, 0x75452F, true};
      themeLine = 0xD3C5BC;
      break;
    case ptWindows:
      look = {0xFFFFFF, DarkenColorHLS(clBtnFace, 10), 0x75452F, true};
      bandLine = DarkenColorHLS(panel, 50);
      break;
    case ptWhite:
      look = {0xFFFFFF, LightenColorHLS(clBtnFace, 30), 0x75452F, true};
      break;
    case ptXPTabsheet:
      look = {MyTheme_PanelColor(), clBtnShadow, 0x75452F, true};
      themeLine = clBtnShadow;
      break;
    case ptInfo:
      look = {0xE8FFFF, 0xE8FFFF, 0x75452F, true};
      themeLine = clBtnShadow;
      break;
    case ptStatusbar:
      look = {clBtnFace, clBtnFace, clWindowText, false};
      themeLine = DarkenColorHLS(clBtnFace, 25);
      break;
    default:
      break;
  }

  if (!FHeaderCaption.empty()) {
    const int band = MyDpi_Scale(EffectiveHeaderHeight());
    const QFont font = HeaderFont();
    const QFontMetrics fm(font);
    const int captionLeft = MyDpi_Scale(EffectiveHeaderCaptionLeft());
    // The group box draws no band. Its frame runs along the caption's middle row, with a short
    // stroke left of the caption, a gap ending S(1) past the text, and corners cut by S(2) to
    // S(3). E.g. with captionLeft 10 and a caption 50 wide at S(x)=x, the stroke covers x 2..7 and
    // the frame resumes at 61.
    if (FTheme == ptGroupBox) {
      const TColor c = DarkenColorHLS(panel, 30);
      const int y = band / 2;
      const int s1 = MyDpi_Scale(1), s2 = MyDpi_Scale(2), s3 = MyDpi_Scale(3);
      hline(s2, captionLeft - s2, y, c);
      const int gapEnd = captionLeft + TextWidthNoAmp(fm, FHeaderCaption) + s1;
      const QPoint pts[] = {{gapEnd, y},     {w - s3, y},     {w - 1, y + s2},
                            {w - 1, h - s3}, {w - s3, h - 1}, {s2, h - 1},
                            {0, h - s3},     {0, y + s2},     {s2, y}};
      p.setPen(QPen(ColorToQColor(c), 0));
      p.drawPolyline(pts, 9);
    } else {
      VerticalGradient(p, QRect(0, 0, w, band), look.BandTop, look.BandBottom);
      if (bandLine != clNone) hline(0, w, band, bandLine);
    }
    p.setFont(font);
    p.setPen(ColorToQColor(look.Caption));
    const int th = fm.height();
    const QRect r(captionLeft, (band - th) / 2, std::max(w - captionLeft, 0), th);
    MyDrawTextSingleLine(p, FHeaderCaption, r);
  }

  if (FThemeLines[0]) hline(0, w, 0, themeLine);
  // On the status bar the side lines stop S(1) short of the top and bottom.
  const int y0 = FTheme == ptStatusbar ? MyDpi_Scale(1) : 0;
  const int y1 = FTheme == ptStatusbar ? h - MyDpi_Scale(1) : h;
  if (FThemeLines[1]) vline(0, y0, y1, themeLine);
  if (FThemeLines[2]) vline(w - 1, y0, y1, themeLine);
  if (FThemeLines[3]) hline(0, w, h - 1, themeLine);
}
