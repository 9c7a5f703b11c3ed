#pragma once

#include <QColor>
#include <cstdint>

// A colour as the system writes it: 0x00BBGGRR, red in the low byte. A value
// with the high bit set names a system colour by its index in the low byte.
using TColor = uint32_t;

constexpr TColor clSystemColor = 0x80000000u;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clMenuText = clSystemColor | 7;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clHighlight = clSystemColor | 13;
constexpr TColor clHighlightText = clSystemColor | 14;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clBtnShadow = clSystemColor | 16;
constexpr TColor clGrayText = clSystemColor | 17;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBtnHighlight = clSystemColor | 20;
// Leaves a colour unset; the owner's default applies.
constexpr TColor clNone = 0x1FFFFFFFu;
constexpr TColor clDefault = 0x20000000u;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clBlue = 0xFF0000;

constexpr TColor MyRGB(uint8_t r, uint8_t g, uint8_t b) {
  return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr uint8_t MyRed(TColor c) { return uint8_t(c & 0xFF); }
constexpr uint8_t MyGreen(TColor c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t MyBlue(TColor c) { return uint8_t((c >> 16) & 0xFF); }

// System colours come from one fixed table, not from the desktop's palette,
// so every machine (and every screenshot) paints alike; an unknown index is
// black. clNone and clDefault resolve to black as well; callers test them first.
TColor ColorToRGB(TColor c);
QColor ColorToQColor(TColor c);
TColor QColorToColor(const QColor& c);
