#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QPoint>

#include "components/zkhtmlabel.h"
#include "foundation/gui/myimagelist.h"

// Adds an image of one colour at the list's size; answers its index.
inline int AddFilledImage(ImageList& list, const QColor& color) {
  QPixmap pixmap(list.Width(), list.Height());
  pixmap.fill(color);
  return list.Add(QIcon(pixmap));
}

// A mouse event of the left button (a move carries no button) at pos.
inline void SendMouse(QWidget* w, QEvent::Type type, QPoint pos) {
  QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)),
                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

// The first point, row by row, that lies on a link of the label; (-1, -1) when none.
inline QPoint FindLinkPoint(const TZKHtmLabel* label) {
  for (int y = 0; y < label->height(); y += 2) {
    for (int x = 0; x < label->width(); x += 2) {
      if (!label->HrefAt({x, y}).isEmpty()) return {x, y};
    }
  }
  return {-1, -1};
}
