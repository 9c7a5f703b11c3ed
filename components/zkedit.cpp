/*
 * Implements an edit box that keeps up to nine following controls in a row and sizes the first
 * three when they are buttons. Arrange sizes those buttons to the edit's height, then places the
 * following controls from the edit's geometry. It runs on every move, resize and show, and
 * whenever a following control is set.
 */
#include "components/zkedit.h"

#include <QPushButton>
#include <QToolButton>

#include "components/zkbuttons.h"
#include "foundation/gui/myimagelist.h"
#include "foundation/gui/mywindows.h"
#include "tracing/mytrace.h"

namespace {

// Push buttons (plain or with an icon) and tool buttons are the attached kinds.
// The system's bit and speed buttons are sized by their image list, also
// while they show none of its images.
void SizeAttachedButton(QWidget* w, int editHeight) {
  auto* button = qobject_cast<QAbstractButton*>(w);
  // Anything other than a push button or a tool button keeps its size.
  if (button == nullptr ||
      (qobject_cast<QPushButton*>(w) == nullptr && qobject_cast<QToolButton*>(w) == nullptr))
    return;
  const ImageList* images = nullptr;
  // For bit and speed buttons, the list's height is used instead of the icon's.
  if (auto* bit = dynamic_cast<TZKBitBtn*>(w)) {
    images = bit->Extras.Images;
  } else if (auto* speed = dynamic_cast<TZKSpeedButton*>(w)) {
    images = speed->Extras.Images;
  }
  int height = editHeight;
  // Example at scale 1 with a 21-high edit: a 16-high list gives max(21, 21) = 21, and a 24-high
  // list gives 29.
  if (images)
    height = std::max(height, images->Height() + MyDpi_Scale(5));
  else if (!button->icon().isNull())
    height = std::max(height, button->iconSize().height() + MyDpi_Scale(5));
  const QString caption = button->text().trimmed();
  // A blank or "..." caption makes the button square; other captions keep their width.
  const int width = caption.isEmpty() || caption == QLatin1String("...") ? height : button->width();
  // The button is resized only on a change, which avoids needless resize events.
  if (button->width() != width || button->height() != height) button->resize(width, height);
}

}  // namespace

TZKEdit::TZKEdit(QWidget* parent) : QLineEdit(parent) {}

QWidget* TZKEdit::MyNextControl(int n) const {
  if (n < 1 || n > 9) return nullptr;
  return FNext[size_t(n - 1)];
}

void TZKEdit::SetMyNextControl(int n, QWidget* control) {
  MY_TRACE("TZKEdit::SetMyNextControl");
  if (n < 1 || n > 9) return;
  FNext[size_t(n - 1)] = control;
  Arrange();
}

void TZKEdit::Arrange() {
  MY_TRACE("TZKEdit::Arrange");
  // Only the first three slots are sized; Arrange places all of them.
  for (size_t i = 0; i < 3; ++i)
    if (FNext[i]) SizeAttachedButton(FNext[i], height());
  MyNextControls_Place(false, isEnabled(), false, geometry(), false, FNext, 3);
}

void TZKEdit::moveEvent(QMoveEvent* event) {
  QLineEdit::moveEvent(event);
  Arrange();
}

void TZKEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  Arrange();
}

void TZKEdit::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  Arrange();
}
