#include "app/dlg_about.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

#include "app/mainform.h"
#include "bookmarks/appstate.h"
#include "components/zklinklabel.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/gui/myimagelist.h"
#include "tracing/mytrace.h"

void About_DeliberateFault() {
  // Both volatile: the pointer's value is unknown to the compiler and the
  // store cannot be dropped as dead.
  volatile int* volatile target = nullptr;
  *target = 1;
}

TdlgAbout::TdlgAbout(QWidget* owner) : TMyForm<QDialog>(owner) {
  MY_TRACE("TdlgAbout.FormCreate");
  setObjectName("dlgAbout");
  setWindowTitle(QString::fromStdString(Translate("About...")));
  setFixedSize(309, 181);
  OnCrashTest = About_DeliberateFault;

  ProgramIcon = new QLabel(this);
  ProgramIcon->setObjectName("ProgramIcon");
  QIcon icon = QApplication::windowIcon();
  if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_ComputerIcon);
  ProgramIcon->setPixmap(icon.pixmap(48, 48));
  ProgramIcon->setFixedSize(48, 48);
  ProgramIcon->installEventFilter(this);

  ProductName = new QLabel(QStringLiteral("ZK-Morvane 6.0"), this);
  ProductName->setObjectName("ProductName");
  QFont bold = ProductName->font();
  bold.setBold(true);
  ProductName->setFont(bold);

  LabelHomepage = new TZKLinkLabel(this);
  LabelHomepage->setObjectName("LabelHomepage");
  LabelHomepage->SetCaption(kHomepageUrl);
  LabelHomepage->OnClick = [this](QObject*) { LabelHomepageClick(); };

  OKButton = new QPushButton(QString::fromStdString(Translate("OK")), this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 12);
  grid->setHorizontalSpacing(16);
  grid->addWidget(ProgramIcon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(ProductName, 0, 1);
  grid->addWidget(LabelHomepage, 1, 1, Qt::AlignLeft | Qt::AlignTop);
  grid->setRowStretch(1, 1);
  grid->addWidget(OKButton, 2, 0, 1, 2, Qt::AlignRight);
}

void TdlgAbout::ActionCloseExecute() { reject(); }

void TdlgAbout::LabelHomepageClick() { MyShell_Open(kHomepageUrl); }

void TdlgAbout::ProgramIconMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  if (button != Qt::RightButton || !(modifiers & Qt::ControlModifier)) return;
  MY_TRACE("TdlgAbout.ProgramIconMouseDown");
  if (OnCrashTest) OnCrashTest();
}

bool TdlgAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ProgramIcon && event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    ProgramIconMouseDown(press->button(), press->modifiers());
  }
  return TMyForm<QDialog>::eventFilter(watched, event);
}
