#include "foundation/gui/mywindows.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <algorithm>
#include <filesystem>

#include "foundation/gui/mydialogs.h"
#include "foundation/mycase.h"
#include "foundation/mytool.h"
#include "platform/gui/mywindowlist.h"
#include "tracing/mytrace.h"

namespace {

int32_t gDpiOverride = 0;
int32_t gLabelHeight = 0;  // 0 until measured; refilled while it holds 12 or less
std::function<void(QWidget*, bool)> gSkinAttacher;

bool HaveScreen() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr &&
         QGuiApplication::primaryScreen() != nullptr;
}

}  // namespace

int32_t MyDpi_PixelsPerInch() {
  if (gDpiOverride > 0) return gDpiOverride;
  if (!HaveScreen()) return 96;
  return static_cast<int32_t>(QGuiApplication::primaryScreen()->logicalDotsPerInch());
}

void MyDpi_SetOverride(int32_t dpi) { gDpiOverride = dpi > 0 ? dpi : 0; }

int32_t MyDpi_Scale(int32_t pixels) {
  if (gDpiOverride == 0 && !HaveScreen()) return pixels;
  return static_cast<int32_t>(int64_t(pixels) * MyDpi_PixelsPerInch() / 96);
}

int32_t MyDpi_Unscale(int32_t pixels) {
  if (gDpiOverride == 0 && !HaveScreen()) return pixels;
  const int32_t dpi = MyDpi_PixelsPerInch();
  if (dpi == 0) return pixels;
  return static_cast<int32_t>(int64_t(pixels) * 96 / dpi);
}

int32_t MyDpi_IconSize(int32_t nominal) {
  static const int32_t kSteps[] = {12, 16, 24, 32, 48, 64};
  int step = -1;
  for (int i = 0; i < 4; ++i) {
    if (kSteps[i] == nominal) step = i;
  }
  if (step < 0) return nominal;
  // Logical pixels, like every other size: Qt renders them at the device
  // pixel ratio itself, so sizes chosen by the ratio would be scaled twice.
  const int32_t dpi = MyDpi_PixelsPerInch();
  if (dpi >= 192) return kSteps[step + 2];
  if (dpi >= 144) return kSteps[step + 1];
  return nominal;
}

int32_t MyDpi_ClampToScreenWidth(int32_t width) {
  MY_TRACE("MyDpi_ClampToScreenWidth");
  if (!HaveScreen()) return width;
  return std::min(width, QGuiApplication::primaryScreen()->geometry().width());
}

// ---- Forms -------------------------------------------------------------------

TMyScreenInfo MyScreen_Info(const QWidget* form) {
  TMyScreenInfo info;
  if (!HaveScreen()) return info;
  QScreen* primary = QGuiApplication::primaryScreen();
  const QList<QScreen*> screens = QGuiApplication::screens();
  info.MonitorCount = static_cast<int>(screens.size());
  info.Primary = primary->geometry();
  info.WorkArea = primary->availableGeometry();
  info.Desktop = primary->virtualGeometry();
  QScreen* own = form ? form->screen() : nullptr;
  info.FormWorkArea = own ? own->availableGeometry() : info.WorkArea;
  const QStyle* style = form ? form->style() : QApplication::style();
  info.CaptionHeight = style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 0;
  return info;
}

QRect MyForm_CenterRect(QRect frame, bool clientIsWhole, const TMyScreenInfo& screens) {
  const int caption = clientIsWhole ? screens.CaptionHeight : 0;
  const QRect area = screens.MonitorCount > 1 ? screens.FormWorkArea : screens.WorkArea;
  int width = frame.width();
  int height = frame.height();
  if (area.width() - MyDpi_Scale(20) < width) width = area.width() - MyDpi_Scale(80);
  if (area.height() - caption - MyDpi_Scale(20) < height) {
    height = area.height() - caption - MyDpi_Scale(80);
  }
  const int left = area.left() + (area.width() - width) / 2;
  const int top = area.top() + (area.height() - height - caption) / 2;
  return MyForm_KeepOnScreenRect(QRect(left, top, width, height), screens);
}

QRect MyForm_KeepOnScreenRect(QRect frame, const TMyScreenInfo& screens) {
  const QRect& d = screens.Desktop;
  const int margin = MyDpi_Scale(150);
  if (frame.left() > d.width() - margin) frame.moveLeft(d.width() - frame.width() - margin);
  if (frame.top() > d.height() - margin) frame.moveTop(d.height() - frame.height() - margin);
  if (frame.top() < d.top()) frame.moveTop(MyDpi_Scale(10));
  if (frame.left() < d.left()) frame.moveLeft(MyDpi_Scale(10));
  return frame;
}

QRect MyForm_PlaceOnShowRect(QRect frame, bool clientIsWhole, const TMyScreenInfo& screens) {
  if (screens.MonitorCount > 1) return MyForm_KeepOnScreenRect(frame, screens);
  const int room = MyDpi_Scale(100);
  const bool fits = frame.left() > 0 && frame.top() > 0 &&
                    frame.left() + frame.width() + room <= screens.Primary.width() &&
                    frame.top() + frame.height() + room <= screens.Primary.height();
  return fits ? frame : MyForm_CenterRect(frame, clientIsWhole, screens);
}

QRect MyForm_FitRect(QRect frame, const QRect& area) {
  frame.setWidth(std::min(frame.width(), area.width()));
  frame.setHeight(std::min(frame.height(), area.height()));
  if (frame.right() > area.right()) frame.moveRight(area.right());
  if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
  if (frame.left() < area.left()) frame.moveLeft(area.left());
  if (frame.top() < area.top()) frame.moveTop(area.top());
  return frame;
}

QRect MyForm_FitOnScreen(const QWidget* form, int left, int top, int width, int height) {
  MY_TRACE("MyForm_FitOnScreen");
  // Any stored value, however far out, stays within what a rectangle can hold.
  const int far = 1 << 20;
  const QRect wanted(std::clamp(left, -far, far), std::clamp(top, -far, far),
                     std::clamp(width, 1, far), std::clamp(height, 1, far));
  if (!form || !HaveScreen()) return wanted;
  QScreen* screen = QGuiApplication::screenAt(wanted.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  // The form would not get smaller than its layout allows.
  const QSize least = form->minimumSize().expandedTo(form->minimumSizeHint());
  // The frame's parts around the client area; before the window manager has
  // framed the form, room for a caption.
  const QRect frame = form->frameGeometry();
  const QRect client = form->geometry();
  QMargins edges(client.left() - frame.left(), client.top() - frame.top(),
                 frame.right() - client.right(), frame.bottom() - client.bottom());
  if (edges.isNull()) edges.setTop(MyScreen_Info(form).CaptionHeight);
  const QRect outer = QRect(wanted.topLeft(), wanted.size().expandedTo(least)).marginsAdded(edges);
  return MyForm_FitRect(outer, screen->availableGeometry()).marginsRemoved(edges);
}

namespace {

// Before the window manager has framed a window its frame is its client area.
bool ClientIsWhole(const QWidget* form) { return form->frameGeometry().height() == form->height(); }

// Moves and sizes a form so that its frame takes `target`.
void ApplyFrame(QWidget* form, const QRect& target) {
  const QRect frame = form->frameGeometry();
  if (target.size() != frame.size()) {
    form->resize(target.width() - (frame.width() - form->width()),
                 target.height() - (frame.height() - form->height()));
  }
  if (target.topLeft() != frame.topLeft()) form->move(target.topLeft());
}

}  // namespace

void MyForm_Setup(QWidget* form) {
  MY_TRACE("MyForm_Setup");
  MyTool_Start();
  MySetCursor(0);
  MyForm_RaiseShortLabels(form);
}

void MyForm_RaiseShortLabels(QWidget* form) {
  MY_TRACE("MyForm_RaiseShortLabels");
  if (!form) return;
  const int h = MyLabelTextHeight();
  for (QLabel* label : form->findChildren<QLabel*>()) {
    if (label->property("autoSize").toBool()) continue;
    if (label->height() < h) label->resize(label->width(), h);
  }
}

void MyForm_SetSkinAttacher(std::function<void(QWidget*, bool)> attach) {
  gSkinAttacher = std::move(attach);
}

void MyForm_SetDarkMode(QWidget* form, bool dark) {
  MY_TRACE("MyForm_SetDarkMode");
  if (form && gSkinAttacher) gSkinAttacher(form, dark);
}

void MyForm_PlaceOnShow(QWidget* form, bool allowDark) {
  MY_TRACE("MyForm_PlaceOnShow");
  if (!form) return;
  // Dark mode is never switched on in this system.
  (void)allowDark;
  MyForm_SetDarkMode(form, false);
  const TMyScreenInfo screens = MyScreen_Info(form);
  ApplyFrame(form, MyForm_PlaceOnShowRect(form->frameGeometry(), ClientIsWhole(form), screens));
}

void MyForm_CenterInWorkArea(QWidget* form) {
  MY_TRACE("MyForm_CenterInWorkArea");
  if (!form) return;
  ApplyFrame(form,
             MyForm_CenterRect(form->frameGeometry(), ClientIsWhole(form), MyScreen_Info(form)));
}

void MyForm_KeepOnScreen(QWidget* form) {
  MY_TRACE("MyForm_KeepOnScreen");
  if (!form) return;
  ApplyFrame(form, MyForm_KeepOnScreenRect(form->frameGeometry(), MyScreen_Info(form)));
}

bool MyForm_IsMinimizedOrHidden(const QWidget* form) {
  MY_TRACE("MyForm_IsMinimizedOrHidden");
  if (!form || form->internalWinId() == 0) return false;
  return form->isMinimized() || !form->isVisible();
}

bool MyForm_IsVisibleNotMinimized(const QWidget* form) {
  MY_TRACE("MyForm_IsVisibleNotMinimized");
  return !MyForm_IsMinimizedOrHidden(form);
}

namespace {
QPointer<QWidget> gMainForm;
}  // namespace

void MyForm_SetMainForm(QWidget* form) { gMainForm = form; }

QWidget* MyForm_MainForm() { return gMainForm; }

// ---- Fonts and theme -----------------------------------------------------------

std::string MyDefaultFontName() {
  MY_TRACE("MyDefaultFontName");
  static std::string name;
  if (name.empty()) {
    if (!HaveScreen()) return "Sans Serif";
    name = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family().toStdString();
  }
  return name;
}

std::string MyDefaultMonoFontName() {
  MY_TRACE("MyDefaultMonoFontName");
  if (!HaveScreen()) return "Monospace";
  return QFontDatabase::systemFont(QFontDatabase::FixedFont).family().toStdString();
}

int32_t MyDefaultFontSize() {
  MY_TRACE("MyDefaultFontSize");
  return MyTheme_Active() ? 9 : 8;
}

int32_t MyLabelTextHeight() {
  MY_TRACE("MyLabelTextHeight");
  if (gLabelHeight > 12) return gLabelHeight;
  int32_t h = 13;
  if (HaveScreen()) {
    QLabel label(QStringLiteral("Wg"));
    label.setFont(QFont(QString::fromStdString(MyDefaultFontName()), MyDefaultFontSize()));
    label.adjustSize();
    h = std::max<int32_t>(label.height(), 13);
  }
  gLabelHeight = h;
  return h;
}

bool MyTheme_Active() { return true; }

TColor MyTheme_PanelColor() { return MyTheme_Active() ? 0xF8F8F8 : clBtnFace; }

// ---- Windows -------------------------------------------------------------------

std::string MyWindowText(uint64_t window) {
  MY_TRACE("MyWindowText");
  return MyPlatform_WindowTitle(window);
}

std::string MyWindowExeName(uint64_t window) {
  MY_TRACE("MyWindowExeName");
  return MyPlatform_ProcessExe(MyPlatform_WindowPid(window));
}

uint64_t MyFindWindowByExe(const std::string& titlePart, const std::string& programFile) {
  MY_TRACE("MyFindWindowByExe");
  const std::string part = MyLowerCase(titlePart);
  const std::string file = MyLowerCase(std::filesystem::path(programFile).filename().string());
  for (uint64_t w : MyPlatform_TopLevelWindows()) {
    if (!part.empty() && MyLowerCase(MyWindowText(w)).find(part) == std::string::npos) continue;
    if (!file.empty()) {
      const std::string exe = MyWindowExeName(w);
      if (MyLowerCase(std::filesystem::path(exe).filename().string()) != file) continue;
    }
    return w;
  }
  return 0;
}

int32_t MyWindowsVersion() {
  MY_TRACE("MyWindowsVersion");
  return 10;
}
