/*
 * Gathers the GUI-side services: message boxes, file dialogs, the override cursor, the clipboard,
 * and opening or starting files and programs. Public entry points first check for a QApplication,
 * then send the widget work through RunOnGuiThread, which runs it in place on the GUI thread and
 * otherwise blocks the caller until the GUI thread has run it, so lambdas may capture locals by
 * reference. Every message box goes through ShowBox, which tries three routes in order: the
 * nobody-answers hooks, a headless answer, then a real QMessageBox. MyDialogs_InstallUiHooks
 * routes the core's hooks to these boxes. MyDialogs_EndAll rejects open dialogs, and through a
 * filter installed once, dialogs shown later while nobody answers.
 */
#include "foundation/gui/mydialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QSpacerItem>
#include <QStyle>
#include <QThread>
#include <QUrl>
#include <cstdio>
#include <functional>

#include "foundation/myfiles.h"
#include "foundation/mypaths.h"
#include "foundation/mytool.h"
#include "foundation/myurlmask.h"
#include "platform/myascii.h"
#include "platform/myprocess.h"
#include "tracing/mytrace.h"

namespace {

// Passes the byte length explicitly, so the whole UTF-8 string converts, embedded NULs included.
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// True only for a widget application; a bare QCoreApplication, or none at all, sends callers down
// their headless paths.
bool HaveGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// False when no application object exists yet.
bool OnGuiThread() {
  return QCoreApplication::instance() &&
         QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Widgets may only be touched on the GUI thread; a caller elsewhere waits
// for the GUI thread to run the job.
void RunOnGuiThread(const std::function<void()>& job) {
  if (OnGuiThread()) {
    job();
  } else {
    // BlockingQueuedConnection holds this thread until the job has finished, which keeps the
    // reference captures in the callers' lambdas valid.
    QMetaObject::invokeMethod(QCoreApplication::instance(), job, Qt::BlockingQueuedConnection);
  }
}

// The kind picks the buttons, the icon and the fallback answer: No for YesNo, Cancel for the
// others.
enum class BoxKind { Info, YesNoCancel, YesNo };

// A box as narrow as a short message leaves its title bar, once the window
// manager has placed an icon and three buttons beside the caption, too little
// room for the caption ("ZK...e"); Qt's own allowance for it is smaller than
// those decorations. The box gets at least the caption in a bold title font
// beside room for five title-bar squares.
void FitCaption(QMessageBox& box) {
  // A layout that is not a grid gets no spacer, and the box keeps Qt's own width.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (!grid) return;
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  // Example: a 200-pixel caption with a 30-pixel title bar gives a minimum width of 200 + 5 * 30 =
  // 350.
  const int width = QFontMetrics(font).horizontalAdvance(box.windowTitle()) +
                    5 * box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
  // The spacer has zero height and sits in a new row spanning every column, so it widens the box
  // without making it taller.
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

// Draws a white "?" or "i" on a filled blue circle in a size-by-size pixmap with transparent
// corners.
QPixmap DrawBoxMark(int size, bool question) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(question ? QColor(0, 99, 177) : QColor(0, 120, 215));
  // The inset keeps the antialiased rim inside the pixmap; at 32 pixels it is a 1-pixel margin.
  const qreal inset = size / 32.0;
  p.drawEllipse(QRectF(inset, inset, size - 2 * inset, size - 2 * inset));
  QFont font = p.font();
  font.setBold(true);
  // The glyph is 11/16 of the size, so 11 pixels at 16; the max keeps a valid pixel size for tiny
  // pixmaps.
  font.setPixelSize(std::max(1, size * 11 / 16));
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter,
             question ? QStringLiteral("?") : QStringLiteral("i"));
  return pm;
}

int32_t ShowBox(BoxKind kind, const std::string& message, bool top) {
  // A box names addresses as it was given them: their passwords never show.
  const std::string text = MyUrl_HidePasswords(message);
  // When nobody answers, a question returns its fallback through MyUi_Unasked, and an information
  // box goes to MyUi_Unshown and answers 0.
  if (MyUi_NobodyAnswers()) {
    if (kind != BoxKind::Info)
      return MyUi_Unasked(text, kind == BoxKind::YesNo ? MY_IDNO : MY_IDCANCEL);
    MyUi_Unshown(text);
    return 0;
  }
  // Without widgets, information goes to stderr, and each question gets its fallback answer
  // without asking.
  if (!HaveGui()) {
    switch (kind) {
      case BoxKind::Info:
        std::fprintf(stderr, "%s\n", text.c_str());
        return 0;
      case BoxKind::YesNoCancel:
        return MY_IDCANCEL;
      case BoxKind::YesNo:
        return MY_IDNO;
    }
  }
  // This answer stands whenever exec() returns something other than Yes, No or Cancel, such as the
  // QDialog::Rejected code sent by MyDialogs_EndAll.
  int32_t answer = kind == BoxKind::YesNo ? MY_IDNO : MY_IDCANCEL;
  RunOnGuiThread([&] {
    // Restores the normal arrow, so a wait cursor does not sit over the box.
    MySetCursor(0);
    QString message = Q(text);
    // The messages in this file join lines with "\r\n"; the box gets single line breaks.
    message.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton first = QMessageBox::Ok;
    QMessageBox::Icon icon = QMessageBox::Question;
    switch (kind) {
      case BoxKind::Info:
        icon = QMessageBox::Information;
        break;
      case BoxKind::YesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        first = QMessageBox::Yes;
        break;
      case BoxKind::YesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        first = QMessageBox::Yes;
        break;
    }
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), message, buttons,
                    MyMsgBox_OwnerWindow());
    // The box keeps its kind (its icon()); only the picture its mark label shows changes.
    if (auto* mark = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"))) {
      // The mark is rendered at the style's icon size times the device pixel ratio, so the drawn
      // fallback is made at physical resolution.
      const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
      mark->setPixmap(
          MyMsgBox_Icon(kind != BoxKind::Info).pixmap(QSize(size, size), box.devicePixelRatioF()));
    }
    // The text is shown as it stands: a path or an address may hold "<b>" or "&lt;".
    box.setTextFormat(Qt::PlainText);
    // Enter picks Yes for a question and Ok for information.
    box.setDefaultButton(first);
    FitCaption(box);
    // X11 has no system-modal box: block the whole application and stay on top.
    box.setWindowModality(Qt::ApplicationModal);
    if (top) box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // exec() runs a nested event loop and returns the StandardButton that was clicked.
    const int result = box.exec();
    if (result == QMessageBox::Yes) {
      answer = MY_IDYES;
    } else if (result == QMessageBox::No) {
      answer = MY_IDNO;
    } else if (result == QMessageBox::Cancel) {
      answer = MY_IDCANCEL;
    }
  });
  return answer;
}

// "Text|*.txt;*.text|All (*.*)|*.*" -> {"Text (*.txt *.text)", "All (*)"}.
QStringList NameFilters(const std::string& filter) {
  // Alternate items are descriptions and pattern lists; an empty filter string gives one empty
  // part and thus no filters.
  QStringList parts = Q(filter).split(QLatin1Char('|'));
  QStringList out;
  // A trailing description without patterns is dropped: "Text|*.txt|All" gives only the Text
  // filter.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    // SkipEmptyParts ignores stray separators, as in "*.txt;;*.text".
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      // "*.*" means every file; on Linux many names carry no dot.
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    }
    // A description that names its patterns, "Bookmarks (*.*)", gets the
    // converted ones instead, so the dialog shows one list that is true here.
    QString description = parts[i].trimmed();
    if (description.endsWith(QLatin1Char(')'))) {
      const qsizetype open = description.lastIndexOf(QLatin1Char('('));
      // open > 0 keeps a description that begins with "(" whole; "Bookmarks (*.*)" becomes
      // "Bookmarks", then "Bookmarks (*)".
      if (open > 0) description = description.left(open).trimmed();
    }
    out << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return out;
}

// Empty on cancel or when nothing is selected; otherwise only the first selected file is returned.
std::string RunFileDialog(QFileDialog& dialog) {
  std::string result;
  if (dialog.exec() == QDialog::Accepted) {
    const QStringList files = dialog.selectedFiles();
    if (!files.isEmpty()) result = S(files.first());
  }
  return result;
}

// A save dialog asks before it names a file that is not there yet; No goes
// back to the dialog.
bool ConfirmCreate(QFileDialog& dialog, const QString& file) {
  // The file dialog has already closed, so the box is owned by that dialog's parent.
  QMessageBox box(QMessageBox::Question, dialog.windowTitle(),
                  file + QStringLiteral("\nThis file does not exist. Create it?"),
                  QMessageBox::Yes | QMessageBox::No, dialog.parentWidget());
  box.setDefaultButton(QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  return MyAscii_SameTextAt(s, 0, prefix);
}

}  // namespace

// A modal widget comes first, so a box raised over an open dialog stacks above that dialog and not
// above the window beneath it.
QWidget* MyMsgBox_OwnerWindow() {
  if (!HaveGui()) return nullptr;
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  return QApplication::activeWindow();
}

QIcon MyMsgBox_Icon(bool question) {
  const QString name =
      question ? QStringLiteral("dialog-question") : QStringLiteral("dialog-information");
  // The fallback icon holds pixmaps from 16 to 128 pixels, and QIcon picks the nearest one for
  // each request.
  if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 96, 128}) icon.addPixmap(DrawBoxMark(size, question));
  return icon;
}

void MyMsgBox_Info(const std::string& text) { ShowBox(BoxKind::Info, text, false); }
void MyMsgBox_InfoTop(const std::string& text) { ShowBox(BoxKind::Info, text, true); }
int32_t MyMsgBox_YesNoCancel(const std::string& text) {
  return ShowBox(BoxKind::YesNoCancel, text, false);
}
int32_t MyMsgBox_YesNoCancelTop(const std::string& text) {
  return ShowBox(BoxKind::YesNoCancel, text, true);
}
int32_t MyMsgBox_YesNoTop(const std::string& text) { return ShowBox(BoxKind::YesNo, text, true); }

void MySetCursor(int32_t kind) {
  MY_TRACE("MySetCursor");
  if (!HaveGui()) return;
  // From another thread the change is queued and the caller does not wait for it.
  if (!OnGuiThread()) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [kind] { MySetCursor(kind); }, Qt::QueuedConnection);
    return;
  }
  while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  if (kind == 1) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  } else if (kind == 2) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
  }
}

std::string MyDialog_OpenFile(QWidget* owner, const std::string& initialFolder,
                              const std::string& filter, bool mustExist) {
  if (!HaveGui()) return {};
  std::string result;
  RunOnGuiThread([&] {
    MySetCursor(0);
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Without mustExist the user may type a name that does not exist.
    dialog.setFileMode(mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!initialFolder.empty()) dialog.setDirectory(Q(initialFolder));
    const QStringList filters = NameFilters(filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    result = RunFileDialog(dialog);
  });
  return result;
}

std::string MyDialog_SaveFile(QWidget* owner, const std::string& initialFolder,
                              const std::string& proposedName, const std::string& filter,
                              bool overwritePrompt) {
  if (!HaveGui()) return {};
  std::string result;
  RunOnGuiThread([&] {
    MySetCursor(0);
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!initialFolder.empty()) dialog.setDirectory(Q(initialFolder));
    const QStringList filters = NameFilters(filter);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    const QString proposed = Q(proposedName);
    const QString suffix = QFileInfo(proposed).suffix();
    if (suffix.isEmpty()) {
      dialog.selectFile(proposed);
    } else {
      dialog.setDefaultSuffix(suffix);
      // Example: "report.csv" preselects "report" and adds the default suffix "csv", so a typed
      // "data" becomes "data.csv". Only the text after the last dot counts, so "a.tar.gz"
      // preselects "a.tar".
      dialog.selectFile(proposed.left(proposed.size() - suffix.size() - 1));
      if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
    }
    // The overwrite question is left to the dialog, and turned off when overwritePrompt is false.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !overwritePrompt);
    for (;;) {
      result = RunFileDialog(dialog);
      // The loop ends on cancel, on an existing file or on a confirmed new one; No reopens the
      // dialog with the typed name preselected.
      if (result.empty() || QFileInfo::exists(Q(result)) || ConfirmCreate(dialog, Q(result))) break;
      dialog.selectFile(QFileInfo(Q(result)).fileName());
      result.clear();
    }
  });
  return result;
}

std::string MyClipboard_GetText() {
  MY_TRACE("MyClipboard_GetText");
  if (!HaveGui()) return {};
  std::string text;
  RunOnGuiThread([&] {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) text = S(clipboard->text());
  });
  return text;
}

bool MyClipboard_SetText(const std::string& text) {
  MY_TRACE("MyClipboard_SetText");
  // Success means the read-back matches the text. Without widgets the read-back is empty, so only
  // empty text succeeds.
  auto attempt = [&] {
    if (HaveGui()) {
      RunOnGuiThread([&] {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(Q(text));
      });
    }
    return MyClipboard_GetText() == text;
  };
  bool same = attempt();
  // This allows at most two retries, each after a message and MyDelay(100), for three attempts in
  // all.
  for (int retry = 0; retry < 2 && !same; ++retry) {
    MyMsgBox_Info("MyClipboard_SetText: Error copy string to clipboard");
    MyDelay(100);
    same = attempt();
  }
  return same;
}

namespace {

bool IsWebOrFtpAddress(const std::string& target) {
  // Schemes are matched case-insensitively at the start.
  for (const char* scheme : {"http://", "https://", "ftp://", "ftps://"})
    if (StartsWithNoCase(target, scheme)) return true;
  return false;
}

// "name:" in front, as in "mailto:" or "javascript:": an address, not a path.
bool HasScheme(const std::string& target) {
  const size_t colon = target.find(':');
  // Needing at least two characters before the colon keeps a one-letter prefix such as "C:" from
  // counting as a scheme.
  if (colon == std::string::npos || colon < 2) return false;
  for (size_t i = 0; i < colon; ++i) {
    const char c = target[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // The first character must be a letter; later ones may also be digits, "+", "-" or ".". So
    // "mailto:x" counts and "my file:x" does not.
    if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
      return false;
  }
  return true;
}

// Always false, so callers can return it directly; any password in the address is hidden in the
// message.
bool RefuseToOpen(const std::string& target) {
  MyMsgBox_Info("This address is not opened:\r\n" + MyUrl_HidePassword(target) +
                "\r\n\r\nOnly web and FTP addresses, documents and folders are opened.");
  return false;
}

// The desktop's handler opens the address; when there is none, the user is told.
bool OpenOrTell(const QUrl& url, const std::string& target, bool web) {
  // openUrl reports false when the desktop has no handler for the address.
  if (QDesktopServices::openUrl(url)) return true;
  MyMsgBox_Info(
      std::string(web ? "No web browser was found to open:" : "No program was found to open:") +
      "\r\n" + target);
  return false;
}

}  // namespace

bool MyShell_Open(const std::string& target) {
  MY_TRACE("MyShell_Open");
  if (target.empty()) return false;
  // Web and FTP addresses are checked first and handed on unchanged.
  if (IsWebOrFtpAddress(target)) return OpenOrTell(QUrl(Q(target)), target, true);
  QString path = Q(target);
  // target[0] is defined here because the empty target has already returned.
  if (StartsWithNoCase(target, "file://") || target[0] == '/') {
    // The file the check judged.
    const std::string local = MyPath_OfLocalAddress(target);
    // An empty result from MyPath_OfLocalAddress means the local address is refused.
    if (local.empty()) return RefuseToOpen(target);
    path = Q(local);
  } else if (HasScheme(target)) {
    return RefuseToOpen(target);
  }
  // A relative path is resolved by QFileInfo against the current directory.
  const QFileInfo info(path);
  if (!info.exists()) {
    MyMsgBox_Info("File not found:\r\n" + S(path));
    return false;
  }
  // Folders carry execute bits too, so the program test applies to files only.
  if (!info.isDir()) {
    // A document only: anything the system would run as a program, or a
    // launcher that names one, is never started from here.
    if (MyPlatform_IsExecutableFile(S(info.absoluteFilePath()))) return RefuseToOpen(target);
    if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
      return RefuseToOpen(target);
  }
  return OpenOrTell(QUrl::fromLocalFile(info.absoluteFilePath()), target, false);
}

// The program starts with its own folder as the working directory; the start result is ignored.
void MyShell_Run(const std::string& program, const std::vector<std::string>& arguments) {
  MY_TRACE("MyShell_Run");
  if (!MyFile_Exists(program)) {
    MyMsgBox_Info("File not found:\r\n" + program);
    return;
  }
  const QFileInfo info(Q(program));
  // As with the shell, a program that exists but does not start is not told.
  (void)MyPlatform_StartDetached(S(info.absoluteFilePath()), arguments, S(info.absolutePath()));
}

void MyShell_Run(const std::string& program, const std::string& parameters) {
  MY_TRACE("MyShell_Run_Parameters");
  std::vector<std::string> arguments;
  // Example: parameters -a "b c" split into the arguments -a and b c.
  for (const QString& a : QProcess::splitCommand(Q(parameters))) arguments.push_back(S(a));
  MyShell_Run(program, arguments);
}

void MyDialogs_InstallUiHooks() {
  MY_TRACE("MyDialogs_InstallUiHooks");
  TMyUiHooks hooks;
  hooks.info = [](const std::string& text, bool top) {
    top ? MyMsgBox_InfoTop(text) : MyMsgBox_Info(text);
  };
  hooks.yesNoCancel = [](const std::string& text, bool top) {
    return top ? MyMsgBox_YesNoCancelTop(text) : MyMsgBox_YesNoCancel(text);
  };
  // Yes/No questions always use the staying-on-top box, whatever top says.
  hooks.yesNo = [](const std::string& text, bool) { return MyMsgBox_YesNoTop(text); };
  MyUiHooks_Install(hooks);
}

namespace {

// Installed on the application, this filter sees the Show event of every object and rejects each
// dialog shown while nobody answers.
class TEndShownDialogs : public QObject {
 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && MyUi_NobodyAnswers()) {
      auto* dialog = qobject_cast<QDialog*>(watched);
      // Ended from its own loop, once exec() has entered it.
      if (dialog != nullptr && dialog->isWindow())
        QMetaObject::invokeMethod(
            dialog, [dialog] { dialog->done(QDialog::Rejected); }, Qt::QueuedConnection);
    }
    // Returning false lets every event, the Show included, go on as usual.
    return false;
  }
};

}  // namespace

void MyDialogs_EndAll() {
  MY_TRACE("MyDialogs_EndAll");
  // Works only on the GUI thread of a widget application; elsewhere the call does nothing.
  if (!HaveGui() || !OnGuiThread()) return;
  // The static pointer installs the filter once, however often this is called; being parented to
  // the application, it is deleted along with it.
  static TEndShownDialogs* filter = nullptr;
  if (filter == nullptr) {
    filter = new TEndShownDialogs;
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
  }
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(w); dialog != nullptr && dialog->isVisible())
      dialog->done(QDialog::Rejected);
}
