/*
 * Shows a fixed-size dialog whose edit field starts with the last find text, fully selected, so
 * typing replaces it. OK stores the typed text back into the shared application state and closes
 * the dialog as accepted. Cancel rejects and leaves that state unchanged, and the caller reads the
 * stored text only after an accepted exec.
 */
#include "app/dlg_find.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "bookmarks/appstate.h"
#include "components/zkedit.h"
#include "tracing/mytrace.h"

TdlgFind::TdlgFind(QWidget* owner) : TMyForm<QDialog>(owner) {
  MY_TRACE("TdlgFind.FormCreate");
  setObjectName("dlgFind");
  setWindowTitle(QString::fromStdString(Translate("Find")));
  setFixedSize(313, 111);

  dfFindText = new TZKEdit(this);
  dfFindText->setObjectName("dfFindText");
  dfFindText->setText(QString::fromStdString(AppState.LastFindText));
  dfFindText->selectAll();

  pbOK = new QPushButton(QString::fromStdString(Translate("OK")), this);
  pbOK->setObjectName("pbOK");
  pbOK->setDefault(true);
  connect(pbOK, &QPushButton::clicked, this, [this] { pbOKClick(); });
  pbCancel = new QPushButton(QString::fromStdString(Translate("Cancel")), this);
  pbCancel->setObjectName("pbCancel");
  connect(pbCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 12);
  layout->addWidget(dfFindText);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(pbOK);
  buttons->addWidget(pbCancel);
  layout->addLayout(buttons);
  dfFindText->setFocus();
}

void TdlgFind::ActionCloseExecute() { reject(); }

void TdlgFind::pbOKClick() {
  // The text is stored before accept so that a caller checking for Accepted already sees it; an
  // empty text is stored as well.
  AppState.LastFindText = dfFindText->text().toStdString();
  accept();
}
