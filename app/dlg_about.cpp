#include "app/dlg_about.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <string>

#include "app/mainform.h"
#include "bookmarks/appstate.h"
#include "components/zklinklabel.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/gui/myimagelist.h"
#include "tracing/mytrace.h"
#include "tracing/myversion.h"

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
  // Set before any event can arrive, so the gesture always has something to run; assigning another
  // function after construction changes what the gesture does.
  OnCrashTest = About_DeliberateFault;

  ProgramIcon = new QLabel(this);
  ProgramIcon->setObjectName("ProgramIcon");
  // Asked for at the widget's device pixel ratio, so a ratio of 2 wants 96 device pixels, one of
  // the sizes About_ProgramIcon draws.
  ProgramIcon->setPixmap(About_ProgramIcon().pixmap(QSize(48, 48), devicePixelRatioF()));
  ProgramIcon->setFixedSize(48, 48);
  // Without this filter eventFilter never sees the label's presses and the crash-test gesture can
  // never fire.
  ProgramIcon->installEventFilter(this);

  auto label = [this](const char* name, const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setObjectName(name);
    return l;
  };
  ProductName = label("ProductName", "ZK-Morvane");
  QFont bold = ProductName->font();
  bold.setBold(true);
  ProductName->setFont(bold);
  Version = label("Version", (std::string("Version ") + MyProductVersion()).c_str());
  Copyright = label("Copyright", "Copyright \u00A9 2026");
  LabelKorvel = label("LabelKorvel", "Korvel Software");

  LabelHomepage = new TZKLinkLabel(this);
  LabelHomepage->setObjectName("LabelHomepage");
  LabelHomepage->SetCaption(kHomepageUrl);
  // As wide as the address: the grid would give it only a plain label's width.
  LabelHomepage->SetMyAutoSize(true);
  LabelHomepage->OnClick = [this](QObject*) { LabelHomepageClick(); };

  OKButton = new QPushButton(QString::fromStdString(Translate("OK")), this);
  OKButton->setObjectName("OKButton");
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 12);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(2);
  grid->addWidget(ProgramIcon, 0, 0, 4, 1, Qt::AlignTop);
  grid->addWidget(ProductName, 0, 1);
  grid->addWidget(Version, 1, 1);
  grid->addWidget(Copyright, 2, 1);
  grid->addWidget(LabelKorvel, 3, 1);
  // Below the icon too: the address is wider than the column beside it.
  grid->addWidget(LabelHomepage, 4, 0, 1, 2, Qt::AlignLeft | Qt::AlignBottom);
  grid->setRowStretch(4, 1);
  grid->addWidget(OKButton, 5, 0, 1, 2, Qt::AlignRight);
}

QIcon About_ProgramIcon() {
  // Drawn at each size it is asked for, so it stays sharp at any device
  // pixel ratio: a bookmark ribbon on a blue tile with a white tick.
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 96, 128, 192, 256}) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Every shape is laid out on a 32-unit grid that u scales; at size 48, u is 1.5, so the tile
    // runs from 1.5 to 46.5 pixels with corners of radius 7.5.
    const qreal u = size / 32.0;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 120, 215));
    p.drawRoundedRect(QRectF(1 * u, 1 * u, 30 * u, 30 * u), 5 * u, 5 * u);
    p.setBrush(QColor(255, 200, 40));
    const QPointF ribbon[] = {
        {8 * u, 4 * u}, {17 * u, 4 * u}, {17 * u, 20 * u}, {12.5 * u, 16 * u}, {8 * u, 20 * u}};
    p.drawPolygon(ribbon, 5);
    p.setPen(QPen(Qt::white, 3 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF tick[] = {{14 * u, 22 * u}, {18 * u, 26 * u}, {26 * u, 16 * u}};
    p.drawPolyline(tick, 3);
    // Painting must end before the pixmap is copied into the icon, or the icon could take an
    // unfinished image.
    p.end();
    icon.addPixmap(pm);
  }
  return icon;
}

void TdlgAbout::ActionCloseExecute() { reject(); }

void TdlgAbout::LabelHomepageClick() { MyShell_Open(kHomepageUrl); }

void TdlgAbout::ProgramIconMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
  // Any other button, or a right press without Ctrl, returns at once, so ordinary clicks on the
  // icon do nothing.
  if (button != Qt::RightButton || !(modifiers & Qt::ControlModifier)) return;
  MY_TRACE("TdlgAbout.ProgramIconMouseDown");
  // An empty function is skipped, since calling it would throw std::bad_function_call.
  if (OnCrashTest) OnCrashTest();
}

bool TdlgAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ProgramIcon && event->type() == QEvent::MouseButtonPress) {
    const auto* press = static_cast<QMouseEvent*>(event);
    ProgramIconMouseDown(press->button(), press->modifiers());
  }
  // The press is not consumed here; the base class still decides what becomes of it.
  return TMyForm<QDialog>::eventFilter(watched, event);
}
