/*
 * Colour and painting helpers shared by the skins. Colours convert between RGB and a 0..240
 * hue-lightness-saturation scale, while mixing, blending and gradients work channel by channel on
 * RGB after ColorToRGB. A greyed icon comes from DrawGrayImage, which shades a background by the
 * icon's luminance; DrawImageListIcon feeds it pixels read back from the painter's own device.
 * MyDrawText maps Windows DT_ flags onto Qt alignment and, for single lines, handles '&'
 * accelerator marks and ellipsis itself. The two dark-mode flags are file-level state that only
 * MyDarkMode_IsOn reads.
 */
#include "components/myskin.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "foundation/gui/myimagelist.h"

namespace {
bool gDarkMode = false;
bool gDarkModeForced = false;

QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

int Round(double v) { return static_cast<int>(std::nearbyint(v)); }

// Rounded, then clamped into a byte: 300.4 gives 255 and -3 gives 0.
uint8_t Channel(double v) { return static_cast<uint8_t>(std::clamp(Round(v), 0, 255)); }
}  // namespace

TMyHLS ColorToHLS(TColor c) {
  const TColor rgb = ColorToRGB(c);
  const double r = MyRed(rgb) / 255.0;
  const double g = MyGreen(rgb) / 255.0;
  const double b = MyBlue(rgb) / 255.0;
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  const double l = (mx + mn) / 2;
  double h = 0;
  double s = 0;
  // Grey, where max equals min, keeps hue and saturation at 0. Pure red (255, 0, 0) gives l = 0.5,
  // d = 1, s = 1 / (2 - 1) = 1 and h = 0, so the result is H 0, L 120, S 240.
  if (mx != mn) {
    const double d = mx - mn;
    s = l < 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    if (r == mx) {
      h = (g - b) / d;
    } else if (g == mx) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h /= 6;
    // Hue is a fraction of a turn. Red is tested first, so magenta (255, 0, 255) gives h = -1/6,
    // which wraps to 5/6 and becomes H 200.
    if (h < 0) h += 1;
  }
  return TMyHLS{Round(h * 240), Round(l * 240), Round(s * 240)};
}

// The arguments come in hue, saturation, lightness order, unlike the H, L, S field order of
// TMyHLS.
TColor HLSToColor(int hue, int saturation, int lightness) {
  const double l = lightness / 240.0;
  const double s = saturation / 240.0;
  const double m2 = l < 0.5 ? l * (1 + s) : l + s - l * s;
  // m2 is zero only at zero or negative lightness, and that gives black whatever the hue and
  // saturation are.
  if (m2 <= 0) return clBlack;
  // Hue is divided by 239, so the sextant k is 0..5 for hue 0..238, and 239 or 240 gives k = 6,
  // which the default case handles like 0. Blue at hue 160 gives h6 ≈ 4.017 and comes back as (4,
  // 0, 255).
  const double h6 = hue / 239.0 * 6;
  const int k = static_cast<int>(h6);
  const double m1 = 2 * l - m2;
  // o equals (m2 - m1) times the fraction into the sextant, so one channel moves linearly between
  // m1 and m2. For lightness 0.5 and saturation 1, m2 = 1 and m1 = 0; at hue 0, o = 0 and the
  // result is (255, 0, 0).
  const double o = m2 * ((m2 - m1) / m2) * (h6 - k);
  double r, g, b;
  switch (k) {
    case 1:
      r = m2 - o, g = m2, b = m1;
      break;
    case 2:
      r = m1, g = m2, b = m1 + o;
      break;
    case 3:
      r = m1, g = m2 - o, b = m2;
      break;
    case 4:
      r = m1 + o, g = m1, b = m2;
      break;
    case 5:
      r = m2, g = m1, b = m2 - o;
      break;
    default:
      r = m2, g = m1 + o, b = m1;
      break;
  }
  // Lightness above 240 can push a channel past 1. The upper clamp is applied here and Channel
  // applies the lower one.
  auto out = [](double v) { return Channel(std::min(v, 1.0) * 255); };
  return MyRGB(out(r), out(g), out(b));
}

TColor DarkenColorHLS(TColor c, int amount) {
  const TMyHLS v = ColorToHLS(c);
  // Darkening by at least the current lightness gives lightness 0, which is black.
  return HLSToColor(v.H, v.S, amount < v.L ? v.L - amount : 0);
}

TColor LightenColorHLS(TColor c, int amount) {
  const TMyHLS v = ColorToHLS(c);
  // Lightness is capped at 255, which is past the 240 scale; with the clamp in HLSToColor, that
  // gives white.
  return HLSToColor(v.H, v.S, v.L + amount > 254 ? 255 : v.L + amount);
}

TColor MixColors(TColor a, TColor b, int amount) {
  const TColor ca = ColorToRGB(a);
  const TColor cb = ColorToRGB(b);
  // An amount of 77 gives x ≈ 0.302, so a black a over a white b yields 178 in each channel.
  const float x = static_cast<float>(amount) / 255.0f;
  auto mix = [x](uint8_t va, uint8_t vb) {
    const float v = static_cast<float>(vb) * (1.0f - x) + static_cast<float>(va) * x;
    return static_cast<uint8_t>(std::clamp(static_cast<int>(std::nearbyintf(v)), 0, 255));
  };
  return MyRGB(mix(MyRed(ca), MyRed(cb)), mix(MyGreen(ca), MyGreen(cb)),
               mix(MyBlue(ca), MyBlue(cb)));
}

TColor BlendColors(TColor a, TColor b, double x) {
  const TColor ca = ColorToRGB(a);
  const TColor cb = ColorToRGB(b);
  // An x outside 0..1 extrapolates, and Channel clamps the result into 0..255.
  auto blend = [x](uint8_t va, uint8_t vb) { return Channel(va * (1 - x) + vb * x); };
  return MyRGB(blend(MyRed(ca), MyRed(cb)), blend(MyGreen(ca), MyGreen(cb)),
               blend(MyBlue(ca), MyBlue(cb)));
}

void VerticalGradient(QPainter& p, const QRect& r, TColor top, TColor bottom) {
  if (r.height() <= 0) return;
  // The loop runs to top + height, one past QRect::bottom(). f reaches (h - 1)/h, so for a height
  // of 4 the rows get 0, 0.25, 0.5 and 0.75, and the bottom colour itself is never painted.
  for (int y = r.top(); y < r.top() + r.height(); ++y) {
    const double f = double(y - r.top()) / r.height();
    p.fillRect(QRect(r.left(), y, r.width(), 1), ColorToQColor(BlendColors(top, bottom, f)));
  }
}

void HorizontalGradient(QPainter& p, const QRect& r, TColor left, TColor right, bool linear) {
  if (r.width() <= 0 || r.height() <= 0) return;
  for (int x = r.left(); x < r.left() + r.width(); ++x) {
    double f = double(x - r.left()) / r.width();
    // Cubing lets the left colour dominate: halfway across, f is 0.125.
    if (!linear) f = f * f * f;
    p.fillRect(QRect(x, r.top(), 1, r.height()), ColorToQColor(BlendColors(left, right, f)));
  }
}

void DrawGrayImage(const QImage& icon, QImage& background, bool tinted) {
  const QImage a = icon.convertToFormat(QImage::Format_ARGB32);
  QImage out = background.convertToFormat(QImage::Format_ARGB32);
  const int w = std::min(a.width(), out.width());
  const int h = std::min(a.height(), out.height());
  for (int y = 0; y < h; ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) {
      // Pixels the icon left untouched keep the background as it is, so only the icon's shape is
      // shaded.
      if (src[x] == dst[x]) continue;
      const int lum = (29 * qBlue(src[x]) + 150 * qGreen(src[x]) + 76 * qRed(src[x])) >> 8;
      // lum stays within 0..254, so v is 170..254 and the channel factor v/256 is about
      // 0.66..0.99. A black icon pixel over a background channel of 240 gives 240 * 170 >> 8 =
      // 159. In the tinted form, v is 340..508 and lightens the background instead.
      int v = lum / 3 + 170;
      if (tinted) v *= 2;
      // Doubled for the tinted form the factor could carry a channel past 255.
      auto ch = [v](int c) { return std::min((c * v) >> 8, 255); };
      // The background's own channels are scaled and its alpha is kept; the icon's colour only
      // sets by how much.
      dst[x] = qRgba(ch(qRed(dst[x])), ch(qGreen(dst[x])), ch(qBlue(dst[x])), qAlpha(dst[x]));
    }
  }
  // The whole converted background replaces the caller's image, including any rows or columns
  // beyond the icon.
  background = out;
}

void DrawImageListIcon(QPainter& p, const QRect& r, int x, int y, const ImageList& list, int index,
                       bool dark, TColor background) {
  // The icon is clipped to both the rectangle and the image list's cell size.
  const int w = std::min(r.width(), list.Width());
  const int h = std::min(r.height(), list.Height());
  if (w <= 0 || h <= 0) return;
  // Greyed over what is already painted there, in the device's own pixels, so
  // the icon stays as sharp as when enabled. The raster engine paints a widget
  // into its backing store's image, so this holds for widgets as for images.
  const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  // The device transform gives the area in device pixels, so where it scales by 2, a 16 by 16
  // logical icon covers 32 by 32.
  const QRect device = p.deviceTransform().mapRect(QRect(r.topLeft(), QSize(w, h)));
  QImage plain;
  // A device other than a QImage or QPixmap leaves `plain` null, and the filled image below is
  // used instead.
  QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
  if (auto* img = dynamic_cast<QImage*>(target)) {
    plain = img->copy(device);
  } else if (auto* pix = dynamic_cast<QPixmap*>(target)) {
    plain = pix->copy(device).toImage();
  }
  plain = plain.convertToFormat(QImage::Format_ARGB32);
  if (plain.isNull()) {
    // A device whose pixels cannot be read: the caller's face stands in.
    plain = QImage(device.size(), QImage::Format_ARGB32);
    plain.fill(ColorToQColor(background));
  }
  // With the ratio set, drawing at logical coordinates fills the device-pixel image exactly.
  plain.setDevicePixelRatio(ratio);
  // `drawn` starts as a copy of the same pixels, so DrawGrayImage can tell icon pixels from
  // untouched ones by equality.
  QImage drawn = plain;
  {
    QPainter ip(&drawn);
    ip.drawPixmap(0, 0, list.Pixmap(index));
  }
  DrawGrayImage(drawn, plain, dark);
  // DrawGrayImage assigns a converted image to `plain`. The ratio is set again so the result is
  // drawn at w by h logical pixels.
  plain.setDevicePixelRatio(ratio);
  p.drawImage(r.left() + x, r.top() + y, plain);
}

namespace {
// Horizontally, centre wins over right, and left applies when neither is set. Vertical alignment
// is honoured only for single lines; several lines always start at the top and wrap only with
// DT_WORDBREAK.
int QtFlags(uint32_t flags) {
  int f = 0;
  if (flags & DT_CENTER) {
    f |= Qt::AlignHCenter;
  } else if (flags & DT_RIGHT) {
    f |= Qt::AlignRight;
  } else {
    f |= Qt::AlignLeft;
  }
  if (flags & DT_SINGLELINE) {
    if (flags & DT_VCENTER) {
      f |= Qt::AlignVCenter;
    } else if (flags & DT_BOTTOM) {
      f |= Qt::AlignBottom;
    } else {
      f |= Qt::AlignTop;
    }
    f |= Qt::TextSingleLine;
  } else {
    f |= Qt::AlignTop;
    if (flags & DT_WORDBREAK) f |= Qt::TextWordWrap;
  }
  // Qt interprets the accelerator marks unless DT_NOPREFIX is set.
  if (!(flags & DT_NOPREFIX)) f |= Qt::TextShowMnemonic;
  if (flags & DT_NOCLIP) f |= Qt::TextDontClip;
  return f;
}
}  // namespace

QString MyElideAtWord(const QFontMetrics& fm, const QString& text, int width) {
  if (fm.horizontalAdvance(text) <= width) return text;
  const QString ellipsis(QChar(0x2026));
  // The longest run of whole words that fits with the ellipsis behind it.
  QString best;
  // A word ends where a space follows a non-space. Each word end gives a longer prefix, so the
  // first prefix that does not fit ends the search. For "Open recent file" with room only for
  // "Open recent…", best becomes "Open recent".
  for (qsizetype i = 1; i < text.size(); ++i) {
    if (!text[i].isSpace() || text[i - 1].isSpace()) continue;
    const QString words = text.left(i);
    if (fm.horizontalAdvance(words + ellipsis) > width) break;
    best = words;
  }
  // When no word end fits, or the text is a single word, Qt's character elision cuts inside the
  // word.
  if (best.isEmpty()) return fm.elidedText(text, Qt::ElideRight, width);
  return best + ellipsis;
}

int MyDrawText(QPainter& p, const std::string& text, QRect& r, uint32_t flags) {
  QString s = Q(text);
  const QFontMetrics fm(p.font());
  const int qf = QtFlags(flags);
  if (flags & DT_SINGLELINE) {
    // What is shown: accelerator marks take no room.
    const bool prefix = !(flags & DT_NOPREFIX);
    QString shown = s;
    if (prefix) {
      shown.clear();
      // A lone '&' is dropped and "&&" becomes one '&', so "Save && &Exit" is shown as "Save &
      // Exit". A trailing lone '&' vanishes.
      for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('&')) {
          shown += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) {
          shown += QLatin1Char('&');
          ++i;
        }
      }
    }
    if (flags & DT_CALCRECT) {
      // Only the size changes; the rectangle keeps its top-left corner.
      r.setSize(QSize(fm.horizontalAdvance(shown), fm.height()));
      return fm.height();
    }
    if ((flags & (DT_WORD_ELLIPSIS | DT_END_ELLIPSIS)) && fm.horizontalAdvance(shown) > r.width()) {
      s = (flags & DT_WORD_ELLIPSIS) ? MyElideAtWord(fm, shown, r.width())
                                     : fm.elidedText(shown, Qt::ElideRight, r.width());
      // The elided text has no marks left, while the flags still ask Qt to read them. Each '&' is
      // therefore doubled so it stays a plain character, and the underline is not shown.
      if (prefix) s.replace(QLatin1Char('&'), QStringLiteral("&&"));
    }
    p.drawText(r, qf, s);
    return fm.height();
  }
  // For several lines, Qt measures with the same flags it draws with, so the wrapping agrees.
  const QRect bound = fm.boundingRect(r, qf, s);
  if (flags & DT_CALCRECT) {
    r.setSize(bound.size());
    return bound.height();
  }
  p.drawText(r, qf, s);
  // The measured height is returned even when the text was drawn and clipped.
  return bound.height();
}

int MyDrawTextSingleLine(QPainter& p, const std::string& text, const QRect& r) {
  // MyDrawText takes the rectangle by reference, so this copy leaves the caller's constant
  // rectangle untouched.
  QRect rect = r;
  return MyDrawText(p, text, rect, DT_SINGLELINE | DT_VCENTER | DT_WORD_ELLIPSIS);
}

void DrawFrameRect(QPainter& p, const QRect& r, TColor c) {
  p.save();
  // Width 0 gives a cosmetic one-pixel pen, and with antialiasing off the lines stay on whole
  // pixels. save and restore keep the caller's pen and brush.
  p.setPen(QPen(ColorToQColor(c), 0));
  p.setBrush(Qt::NoBrush);
  p.setRenderHint(QPainter::Antialiasing, false);
  // These are one past QRect::right() and bottom(): a 10 by 10 rectangle at 0,0 gets its frame
  // from x 0 to x 10.
  const int right = r.left() + r.width();
  const int bottom = r.top() + r.height();
  const QPoint pts[] = {{r.left(), r.top()},
                        {right, r.top()},
                        {right, bottom},
                        {r.left(), bottom},
                        {r.left(), r.top()}};
  p.drawPolyline(pts, 5);
  p.restore();
}

std::string MyStripAccelerators(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Unlike the loop in MyDrawText, "&&" stays two characters here: "&File && Print" becomes "File
  // && Print". A trailing lone '&' is dropped.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
    } else if (i + 1 < text.size() && text[i + 1] == '&') {
      out += "&&";
      ++i;
    }
  }
  return out;
}

int TextWidthNoAmp(const QFontMetrics& fm, const std::string& text) {
  return fm.horizontalAdvance(Q(MyStripAccelerators(text)));
}

// True when either flag is set; both start false in this file.
bool MyDarkMode_IsOn() { return gDarkMode || gDarkModeForced; }

void DrawListImage(QPainter& p, int x, int y, const ImageList& list, int index, bool enabled) {
  if (enabled) {
    p.drawPixmap(x, y, list.Pixmap(index));
  } else {
    // A disabled image is greyed in its untinted form, with clBtnFace used where the painter's
    // pixels cannot be read.
    DrawImageListIcon(p, QRect(x, y, list.Width(), list.Height()), 0, 0, list, index, false,
                      clBtnFace);
  }
}
