#include "platform/gui/mykeys.h"

#include <QApplication>
#include <QGuiApplication>

namespace {
bool ModifierDown(Qt::KeyboardModifier key) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
  return (QGuiApplication::keyboardModifiers() & key) != 0;
}
}  // namespace

bool MyPlatform_ShiftDown() { return ModifierDown(Qt::ShiftModifier); }
bool MyPlatform_CtrlDown() { return ModifierDown(Qt::ControlModifier); }
bool MyPlatform_AltDown() { return ModifierDown(Qt::AltModifier); }

void MyPlatform_Beep() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) QApplication::beep();
}
