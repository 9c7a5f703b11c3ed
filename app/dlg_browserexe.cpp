/*
 * Builds and runs the dialog for one browser's program file: a read-only edit field with the path,
 * a "..." button that opens a file chooser, and Auto Search, OK and Cancel buttons placed by hand
 * in a fixed-size window. On each show the program makes itself, FormShow looks the browser up by
 * the name given to the constructor, replaces a stored path that names no file with the browser's
 * own search result, and shows it. The buttons change only the edit field, except OK, which writes
 * the field into the browser's slot in AppState.
 */
#include "app/dlg_browserexe.h"

#include <QPushButton>
#include <QShowEvent>

#include "bookmarks/appstate.h"
#include "bookmarks/browserprograms.h"
#include "components/mytaskdialog.h"
#include "components/zkedit.h"
#include "components/zklabel.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/myfiles.h"
#include "platform/myprocess.h"
#include "tracing/mytrace.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TdlgBrowserEXE::TdlgBrowserEXE(QWidget* owner, const std::string& browserName)
    : TMyForm<QDialog>(owner), FBrowserName(browserName) {
  MY_TRACE("TdlgBrowserEXE.FormCreate");
  setObjectName("dlgBrowserEXE");
  setFixedSize(545, 185);
  // A member so tests can answer the chooser; pbEXEClick treats an empty function like a cancelled
  // choice.
  OpenFileDialog = [this](const std::string& folder, const std::string& filter) {
    return MyDialog_OpenFile(this, folder, filter, true);
  };

  // The label lines up the edit field, the edit field its "..." button.
  LabelEXE = new TZKLabel(Translate("EXE:"), this);
  LabelEXE->setObjectName("LabelEXE");
  LabelEXE->adjustSize();
  dfEXE = new TZKEdit(this);
  dfEXE->setObjectName("dfEXE");
  dfEXE->setReadOnly(true);
  // The field takes what is left of the row after margins of 16 on each side, the label, gaps of 5
  // and 3, and a square button as wide as the field is high; a 40-wide label and a 24-high field
  // leave 545 - 32 - 40 - 5 - 3 - 24 = 441.
  dfEXE->resize(width() - 2 * 16 - LabelEXE->width() - 5 - 3 - dfEXE->sizeHint().height(),
                dfEXE->sizeHint().height());
  pbEXE = new QPushButton(QStringLiteral("..."), this);
  pbEXE->setObjectName("pbEXE");
  connect(pbEXE, &QPushButton::clicked, this, [this] { pbEXEClick(); });
  LabelEXE->move(16, 48);
  LabelEXE->SetMyNextControl(1, dfEXE);
  dfEXE->SetMyNextControl(1, pbEXE);

  auto button = [this](const char* name, const std::string& caption, int left) {
    auto* b = new QPushButton(Q(Translate(caption)), this);
    b->setObjectName(name);
    b->resize(std::max(b->sizeHint().width(), 85), b->sizeHint().height());
    // A negative left counts from the right edge, so -16 puts the button's right side 16 from the
    // dialog's; every button sits 16 above the bottom.
    b->move(left < 0 ? width() + left - b->width() : left, height() - 16 - b->height());
    return b;
  };
  pbAutoSearch = button("pbAutoSearch", "Auto Search", 16);
  pbCancel = button("pbCancel", "Cancel", -16);
  // OK sits left of Cancel with a gap of 8, so Cancel must be made first for its width to be
  // known.
  pbOK = button("pbOK", "OK", -(16 + pbCancel->width() + 8));
  pbOK->setDefault(true);
  connect(pbAutoSearch, &QPushButton::clicked, this, [this] { pbAutoSearchClick(); });
  connect(pbOK, &QPushButton::clicked, this, [this] { pbOKClick(); });
  connect(pbCancel, &QPushButton::clicked, this, [this] { pbCancelClick(); });
}

void TdlgBrowserEXE::showEvent(QShowEvent* event) {
  TMyForm<QDialog>::showEvent(event);
  // Shows from the window system, such as a restore, pass by, so a path the user chose but has not
  // confirmed stays in the field.
  if (!event->spontaneous()) FormShow();
}

void TdlgBrowserEXE::FormShow() {
  MY_TRACE("TdlgBrowserEXE.FormShow");
  setWindowTitle(Q(Translate("Select Browser EXE: ") + FBrowserName));
  const TBrowserProgram* browser = BrowserProgramOf(FBrowserName);
  // An unknown name leaves the field empty, with only the title set.
  if (!browser) return;
  std::string& stored = AppState.*browser->Exe;
  // A path that names no file is replaced by the search's answer at once,
  // also when that is empty and whatever the dialog's end.
  if (!MyFile_Exists(stored)) stored = browser->Find();
  dfEXE->setText(Q(stored));
}

void TdlgBrowserEXE::ActionCloseExecute() { reject(); }

void TdlgBrowserEXE::pbAutoSearchClick() {
  MY_TRACE("TdlgBrowserEXE.pbAutoSearchClick");
  if (const TBrowserProgram* browser = BrowserProgramOf(FBrowserName))
    dfEXE->setText(Q(browser->Find()));
}

void TdlgBrowserEXE::pbEXEClick() {
  MY_TRACE("TdlgBrowserEXE.pbEXEClick");
  const std::string picked = OpenFileDialog ? OpenFileDialog("/usr/bin", "Programs|*") : "";
  if (picked.empty()) return;
  // A chosen path that names no file is ignored and the field kept as it was.
  if (!MyFile_Exists(picked)) return;
  // Programs only, as the chooser of a program file should allow.
  if (!MyPlatform_IsExecutableFile(picked)) {
    MyTaskDialog_Message(Translate("No program"), Translate("The selected file is not a program."));
    return;
  }
  const TBrowserProgram* browser = BrowserProgramOf(FBrowserName);
  // A program with an unexpected name only warns; the file is still put into the field below.
  if (browser && !IsTypicalProgramName(*browser, picked))
    MyTaskDialog_Message(Translate("Correct EXE?"),
                         Translate("The selected EXE does not have the typical name") + " <b>" +
                             browser->Places[0].File + "</b>");
  dfEXE->setText(Q(picked));
}

void TdlgBrowserEXE::pbOKClick() {
  MY_TRACE("TdlgBrowserEXE.pbOKClick");
  // A field that names no file is stored as empty, so OK never stores a missing path.
  if (!MyFile_Exists(dfEXE->text().toStdString())) dfEXE->clear();
  if (const TBrowserProgram* browser = BrowserProgramOf(FBrowserName))
    AppState.*browser->Exe = dfEXE->text().toStdString();
  accept();
}

void TdlgBrowserEXE::pbCancelClick() { reject(); }
