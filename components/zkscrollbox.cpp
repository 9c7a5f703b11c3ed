/*
 * Configures the scroll area once in the constructor: horizontal bar off, DPI-scaled vertical
 * arrow step, live tracking on.
 */
#include "components/zkscrollbox.h"

#include <QScrollBar>

#include "foundation/gui/mywindows.h"

TZKScrollBox::TZKScrollBox(QWidget* parent) : QScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(MyDpi_Scale(100));
  verticalScrollBar()->setTracking(true);
}
