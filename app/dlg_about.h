#pragma once

// The About box: the program's name, version, copyright and maker above the
// home-page link.

#include <QDialog>
#include <QIcon>
#include <functional>

#include "foundation/gui/mywindows.h"

class QLabel;
class QPushButton;
class TZKLinkLabel;

class TdlgAbout : public TMyForm<QDialog> {
 public:
  explicit TdlgAbout(QWidget* owner);

  void ActionCloseExecute();
  void LabelHomepageClick();
  // A right-button press with Ctrl held is a fault for the crash reporter.
  void ProgramIconMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Copyright = nullptr;
  QLabel* LabelKorvel = nullptr;
  TZKLinkLabel* LabelHomepage = nullptr;
  QPushButton* OKButton = nullptr;
  // What the gesture does; tests put something harmless here.
  std::function<void()> OnCrashTest;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// The program's icon, drawn for every size it is shown at.
QIcon About_ProgramIcon();

// Writes through a null pointer that the compiler cannot see is null, so the
// process gets a real SIGSEGV.
void About_DeliberateFault();
