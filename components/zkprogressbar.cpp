/*
 * Draws a flat progress bar: a one-pixel frame, a filled track, and a bar that covers the stored
 * percentage of the inner width.
 */
#include "components/zkprogressbar.h"

#include <QPainter>
#include <algorithm>

#include "components/myskin.h"

TZKProgressBar::TZKProgressBar(QWidget* parent) : QWidget(parent) { setGeometry(0, 0, 120, 20); }

void TZKProgressBar::SetPosition(int position) {
  position = std::clamp(position, 0, 100);
  if (position == FPosition) return;
  FPosition = position;
  update();
}

void TZKProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect r = rect();
  p.fillRect(r, ColorToQColor(clBtnShadow));
  p.fillRect(r.adjusted(1, 1, -1, -1), ColorToQColor(DarkenColorHLS(clBtnFace, 10)));
  r.adjust(1, 1, -1, -1);
  // E.g. an inner width of 118 at position 50 gives a bar 59 pixels wide, and position 0 draws no
  // bar.
  const int bar = std::min(r.width() * FPosition / 100, r.width());
  if (bar > 0) p.fillRect(QRect(r.left(), r.top(), bar, r.height()), ColorToQColor(0xD77800));
}
