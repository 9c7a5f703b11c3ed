#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <string>

#include "foundation/gui/mycolor.h"

class ImageList;

// Painting helpers the skins and the system's own controls share: colour
// arithmetic in the hue-lightness-saturation model (each 0..240), mixing,
// gradients, greyed icons and text drawing.

struct TMyHLS {
  int H = 0;
  int L = 0;
  int S = 0;
};

TMyHLS ColorToHLS(TColor c);
TColor HLSToColor(int hue, int saturation, int lightness);
TColor DarkenColorHLS(TColor c, int amount);
TColor LightenColorHLS(TColor c, int amount);
// The share amount/255 of a, the rest of b.
TColor MixColors(TColor a, TColor b, int amount);
// a at x = 0, b at x = 1.
TColor BlendColors(TColor a, TColor b, double x);

// One line per pixel row (column) of the rectangle, blended from the first
// colour to the second; the horizontal one eases in by f^3 unless linear.
void VerticalGradient(QPainter& p, const QRect& r, TColor top, TColor bottom);
void HorizontalGradient(QPainter& p, const QRect& r, TColor left, TColor right, bool linear);

// Turns `background` (the plain background) into the greyed form of the icon
// drawn on `icon` (the same background with the icon on it). Both 32-bit.
void DrawGrayImage(const QImage& icon, QImage& background, bool tinted);
// The image drawn greyed at the rectangle's corner + (x, y), on the painter's
// own pixels where it paints on an image or pixmap, else on `background`.
void DrawImageListIcon(QPainter& p, const QRect& r, int x, int y, const ImageList& list, int index,
                       bool dark, TColor background = clBtnFace);
// The image at (x, y): as it is while enabled, greyed while disabled.
void DrawListImage(QPainter& p, int x, int y, const ImageList& list, int index, bool enabled);

// Text drawing with the Windows DT_ flags the system's controls use.
constexpr uint32_t DT_LEFT = 0x0;
constexpr uint32_t DT_CENTER = 0x1;
constexpr uint32_t DT_RIGHT = 0x2;
constexpr uint32_t DT_VCENTER = 0x4;
constexpr uint32_t DT_BOTTOM = 0x8;
constexpr uint32_t DT_WORDBREAK = 0x10;
constexpr uint32_t DT_SINGLELINE = 0x20;
constexpr uint32_t DT_NOCLIP = 0x100;
constexpr uint32_t DT_CALCRECT = 0x400;
constexpr uint32_t DT_NOPREFIX = 0x800;
constexpr uint32_t DT_END_ELLIPSIS = 0x8000;
constexpr uint32_t DT_WORD_ELLIPSIS = 0x40000;

// Draws in the painter's font and pen; "&" marks an accelerator unless
// DT_NOPREFIX. With DT_CALCRECT nothing is drawn and `r` takes the text's
// size. Answers the text's height.
int MyDrawText(QPainter& p, const std::string& text, QRect& r, uint32_t flags);
int MyDrawTextSingleLine(QPainter& p, const std::string& text, const QRect& r);
// The text cut to the width with an ellipsis after its last whole word that
// fits; inside the first word only when that word alone does not fit.
QString MyElideAtWord(const QFontMetrics& fm, const QString& text, int width);
// Lines from (left, top) to (right, top), (right, bottom), (left, bottom) and
// back, with right and bottom one past the rectangle as the system counts them.
void DrawFrameRect(QPainter& p, const QRect& r, TColor c);
// Width of a caption without its accelerator marks; "&&" stays two characters.
int TextWidthNoAmp(const QFontMetrics& fm, const std::string& text);
std::string MyStripAccelerators(const std::string& text);

// The program-wide dark-mode switch. Nothing turns it on.
bool MyDarkMode_IsOn();
