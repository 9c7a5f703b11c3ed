#include "foundation/gui/mycolor.h"

namespace {
// Index -> 0xRRGGBB as written in the desktop theme this program was drawn for.
uint32_t SystemRgb(uint32_t index) {
  switch (index) {
    case 4:   // menu
    case 15:  // button face
      return 0xF0F0F0;
    case 5:   // window
    case 14:  // highlight text
    case 20:  // button highlight
      return 0xFFFFFF;
    case 7:   // menu text
    case 8:   // window text
    case 18:  // button text
      return 0x000000;
    case 13:  // highlight
      return 0x0078D7;
    case 16:  // button shadow
      return 0xA0A0A0;
    case 17:  // grey text
      return 0x6D6D6D;
    default:
      return 0x000000;
  }
}
}  // namespace

TColor ColorToRGB(TColor c) {
  if (c == clNone || c == clDefault) return clBlack;
  if ((c & clSystemColor) == 0) return c & 0xFFFFFF;
  const uint32_t rgb = SystemRgb(c & 0xFF);
  return MyRGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
}

QColor ColorToQColor(TColor c) {
  const TColor v = ColorToRGB(c);
  return QColor(MyRed(v), MyGreen(v), MyBlue(v));
}

TColor QColorToColor(const QColor& c) {
  return MyRGB(uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()));
}
