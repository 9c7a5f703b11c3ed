#pragma once

#include <QEvent>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/gui/mycolor.h"

// Screen geometry, DPI, form set-up and placement, fonts, and the desktop's
// window list. Qt's own high-DPI scaling stays on, so the DPI here is the
// screen's logical DPI (96 under Qt 6) and sizes are never scaled twice;
// icon sizes are logical too, their pixmaps carry the device pixel ratio.
// Everything but the window list belongs to the GUI thread.

// ---- DPI -------------------------------------------------------------------

// 96 without a screen.
int32_t MyDpi_PixelsPerInch();
// Pixels written for 96 dpi, scaled and rounded toward zero.
int32_t MyDpi_Scale(int32_t pixels);
int32_t MyDpi_Unscale(int32_t pixels);
// 12/16/24/32 step up one size from 144 dpi and two from 192 dpi.
int32_t MyDpi_IconSize(int32_t nominal);
int32_t MyDpi_ClampToScreenWidth(int32_t width);
// Tests pin the logical DPI (as QT_FONT_DPI does); 0 reads the screen again.
void MyDpi_SetOverride(int32_t dpi);

// ---- Forms -----------------------------------------------------------------

// The geometry that placement works on, read from the screens or given by a test.
struct TMyScreenInfo {
  int MonitorCount = 1;
  QRect Primary;       // the primary screen
  QRect WorkArea;      // its work area (the screen less panels)
  QRect Desktop;       // all monitors together
  QRect FormWorkArea;  // the work area of the monitor that holds the form
  int CaptionHeight = 0;
};
TMyScreenInfo MyScreen_Info(const QWidget* form);

// Frame rectangle of a form centred in its work area; `clientIsWhole` tells
// that the form's height does not count its caption yet.
QRect MyForm_CenterRect(QRect frame, bool clientIsWhole, const TMyScreenInfo& screens);
// Pulls a frame that lies off the desktop back onto it. The desktop's origin
// is only used for the upper and left edges.
QRect MyForm_KeepOnScreenRect(QRect frame, const TMyScreenInfo& screens);
// Where a form shown with this frame goes.
QRect MyForm_PlaceOnShowRect(QRect frame, bool clientIsWhole, const TMyScreenInfo& screens);

// A frame rectangle shrunk to `area` where it is larger and moved into it.
QRect MyForm_FitRect(QRect frame, const QRect& area);
// Where a form's client area goes that asks for this place and size: fitted,
// frame included, into the available area of the screen that holds the wanted
// centre (else the primary screen). Answers the client area.
QRect MyForm_FitOnScreen(const QWidget* form, int left, int top, int width, int height);

void MyForm_Setup(QWidget* form);
// The label step of MyForm_Setup alone: one-line labels not sized by their
// text get at least the height of a line.
void MyForm_RaiseShortLabels(QWidget* form);
void MyForm_PlaceOnShow(QWidget* form, bool allowDark);
// Attaches the menu and tool-bar skins; they register here when they exist.
void MyForm_SetDarkMode(QWidget* form, bool dark);
void MyForm_SetSkinAttacher(std::function<void(QWidget* form, bool dark)> attach);
void MyForm_CenterInWorkArea(QWidget* form);
void MyForm_KeepOnScreen(QWidget* form);
bool MyForm_IsMinimizedOrHidden(const QWidget* form);
bool MyForm_IsVisibleNotMinimized(const QWidget* form);
// The application's main window once the program has made it; none before,
// after it is gone, and in programs that name none.
void MyForm_SetMainForm(QWidget* form);
QWidget* MyForm_MainForm();

// A form runs MyForm_Setup when made and MyForm_PlaceOnShow whenever shown:
// derive from TMyForm<QDialog>, TMyForm<QMainWindow> or TMyForm<QWidget>.
// A derived form makes its labels after this constructor, so their step runs
// again when the form is first polished, before it is first shown.
template <class Base>
class TMyForm : public Base {
 public:
  explicit TMyForm(QWidget* parent = nullptr, bool allowDark = true)
      : Base(parent), allowDark_(allowDark) {
    MyForm_Setup(this);
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Polish && !polished_) {
      polished_ = true;
      MyForm_RaiseShortLabels(this);
    }
    return Base::event(event);
  }
  void showEvent(QShowEvent* event) override {
    Base::showEvent(event);
    if (!this->isWindow()) return;
    MyForm_PlaceOnShow(this, allowDark_);
  }

 private:
  bool allowDark_;
  bool polished_ = false;
};

// ---- Fonts and theme ---------------------------------------------------------

// The desktop's general and fixed-pitch fonts stand for the names the system
// was drawn with.
std::string MyDefaultFontName();
int32_t MyDefaultFontSize();  // 9 points
std::string MyDefaultMonoFontName();
// A one-line label's height in the default font; never below 13.
int32_t MyLabelTextHeight();
// Visual styles are always active here.
bool MyTheme_Active();
TColor MyTheme_PanelColor();

// ---- Windows -----------------------------------------------------------------

// Window handles are X11 window ids; 0 is none.
std::string MyWindowText(uint64_t window);
std::string MyWindowExeName(uint64_t window);
// The first top-level window whose title contains titlePart and whose
// program file is named programFile (either test skipped when empty), both
// without regard to case; 0 when none.
uint64_t MyFindWindowByExe(const std::string& titlePart, const std::string& programFile);
// The version checks were written for Windows; this system answers as a
// Windows 10 does, the first version the program runs on.
int32_t MyWindowsVersion();
