/*
 * Edits the exclusion list in a resizable dialog with an explanatory label, a multi-line editor
 * and OK and Cancel buttons. On each show the program makes itself, the list's current text is
 * loaded into the editor. OK turns the editor's lines into items through ExclusionLines, creating
 * the list when there is none, and saves it before closing; Cancel and Esc leave the list
 * untouched.
 */
#include "app/dlg_exclusions.h"

#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "bookmarks/appstate.h"
#include "components/plusmemo.h"
#include "components/zklabel.h"
#include "components/zkplaincontrols.h"
#include "foundation/mycase.h"
#include "foundation/mystringlist.h"
#include "foundation/mystrings.h"
#include "tracing/mytrace.h"

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

std::vector<std::string> ExclusionLines(const std::string& text) {
  TStringList lines;
  lines.SetText(text);
  std::vector<std::string> out;
  // Each line on its own: a blank before an address would keep it from ever
  // matching.
  for (const std::string& line : lines) {
    std::string address = MyLowerCase(MyTrimControls(line));
    if (!address.empty()) out.push_back(std::move(address));
  }
  return out;
}

TdlgExclusionList::TdlgExclusionList(QWidget* owner) : TMyForm<QDialog>(owner) {
  MY_TRACE("TdlgExclusionList.FormCreate");
  setObjectName("dlgExclusionList");
  setWindowTitle(Q(Translate("Exclusion List")));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  resize(510, 420);

  ZKLabel1 =
      new TZKLabel(Translate("The following URLs will never be checked during a check run.") +
                       "\n" + Translate("Enter one URL per line."),
                   this);
  ZKLabel1->setObjectName("ZKLabel1");
  PlusMemo1 = new TPlusMemo(this);
  PlusMemo1->setObjectName("PlusMemo1");
  PlusMemo1->Loaded();
  pbOK = new TZKButton(Q(Translate("OK")), this);
  pbOK->setObjectName("pbOK");
  connect(pbOK, &QPushButton::clicked, this, [this] { pbOKClick(); });
  pbCancel = new TZKButton(Q(Translate("Cancel")), this);
  pbCancel->setObjectName("pbCancel");
  connect(pbCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->addWidget(ZKLabel1);
  layout->addWidget(PlusMemo1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(pbOK);
  buttons->addWidget(pbCancel);
  layout->addLayout(buttons);
}

void TdlgExclusionList::showEvent(QShowEvent* event) {
  TMyForm<QDialog>::showEvent(event);
  // Shows from the window system, such as a restore, pass by, so unsaved edits in the editor are
  // not overwritten.
  if (!event->spontaneous()) FormShow();
}

void TdlgExclusionList::FormShow() {
  MY_TRACE("TdlgExclusionList.FormShow");
  // With no list yet the editor starts empty.
  PlusMemo1->SetText(AppState.Exclusions ? AppState.Exclusions->Text() : std::string());
  PlusMemo1->setFocus();
}

void TdlgExclusionList::ActionESCExecute() { reject(); }

void TdlgExclusionList::pbOKClick() {
  MY_TRACE("TdlgExclusionList.pbOKClick");
  // The list is created on the first OK, so an edit is saved even when no list existed before.
  if (!AppState.Exclusions) AppState.Exclusions = std::make_unique<TExclusionList>();
  AppState.Exclusions->SetItems(ExclusionLines(PlusMemo1->Text()));
  SaveExclusions();
  accept();
}
