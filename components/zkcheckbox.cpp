#include "components/zkcheckbox.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include "components/markuptext.h"
#include "components/myskin.h"
#include "foundation/gui/mywindows.h"

namespace {
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

TZKCheckBox::TZKCheckBox(QWidget* parent) : QCheckBox(parent) {}

TZKCheckBox::TZKCheckBox(const std::string& caption, QWidget* parent) : QCheckBox(parent) {
  SetCaption(caption);
}

void TZKCheckBox::SetCaption(const std::string& caption) {
  FCaption = caption;
  TakeCaption();
}

void TZKCheckBox::SetMyAutoSize(bool on) {
  if (on == FAutoSize) return;
  FAutoSize = on;
  TakeCaption();
}

void TZKCheckBox::SetMyNextAutoEnable(bool on) {
  FNextAutoEnable = on;
  Arrange();
}

void TZKCheckBox::SetMyIsHtml(bool on) {
  if (on == FIsHtml) return;
  FIsHtml = on;
  TakeCaption();
}

void TZKCheckBox::SetMyNextControl(int n, QWidget* control) {
  if (n < 1 || n > 9) return;
  FNext[size_t(n - 1)] = control;
  TakeCaption();
}

std::string TZKCheckBox::MarkupCaption() const {
  const int size = font().pointSize() > 0 ? font().pointSize() : MyDefaultFontSize();
  return "<font face=\"" + font().family().toStdString() + "\" size=\"" + std::to_string(size) +
         "\">" + FCaption + "</font>";
}

int TZKCheckBox::BoxWidth() const {
  QStyleOptionButton opt;
  opt.initFrom(this);
  return style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, this) + MyDpi_Scale(1);
}

int TZKCheckBox::CaptionWidth() const {
  const int b = BoxWidth();
  if (FIsHtml) {
    TQtMarkupCanvas canvas(nullptr, font(), clWindowText);
    TMyDrawHtmlInfo info;
    DrawMarkupText(info, canvas, QRect(b, 0, std::max(width() - b, 0), height()), MarkupCaption(),
                   false, QPoint(0, 0), 1, false, false);
    // The reported width is the rightmost x, which already counts the box:
    // the box is counted twice, as the system has always sized it.
    return b + info.Width + MyDpi_Scale(2);
  }
  return TextWidthNoAmp(fontMetrics(), text().toStdString()) + b + MyDpi_Scale(2);
}

// The native text: empty for a mark-up caption, else the own part of the
// template; then size and line up.
void TZKCheckBox::TakeCaption() {
  const QString native = FIsHtml ? QString() : Q(MyNextControls_SplitCaption(FCaption, FNext));
  if (text() != native) setText(native);
  if (FAutoSize) {
    const int w = CaptionWidth();
    if (w != width()) resize(w, height());
  }
  updateGeometry();
  update();
  Arrange();
}

void TZKCheckBox::Arrange() {
  MyNextControls_Place(false, isEnabled(), Checked(), geometry(), FNextAutoEnable, FNext);
}

QSize TZKCheckBox::sizeHint() const {
  if (!FIsHtml) return QCheckBox::sizeHint();
  TQtMarkupCanvas canvas(nullptr, font(), clWindowText);
  TMyDrawHtmlInfo info;
  DrawMarkupText(info, canvas, QRect(0, 0, 10000, 100), MarkupCaption(), false, QPoint(0, 0), 1,
                 false, false);
  return QSize(CaptionWidth(), std::max(info.Height, QCheckBox::sizeHint().height()));
}

void TZKCheckBox::paintEvent(QPaintEvent* event) {
  if (!FIsHtml) {
    QCheckBox::paintEvent(event);
    return;
  }
  QPainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);
  const int indicatorW = style()->pixelMetric(QStyle::PM_IndicatorWidth, &opt, this);
  const int indicatorH = style()->pixelMetric(QStyle::PM_IndicatorHeight, &opt, this);
  opt.rect = QRect(0, (height() - indicatorH) / 2, indicatorW, indicatorH);
  style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, this);
  const int b = BoxWidth();
  TQtMarkupCanvas canvas(&p, font(), isEnabled() ? clWindowText : clGrayText);
  TMyDrawHtmlInfo info;
  DrawMarkupText(info, canvas, QRect(b, 0, std::max(width() - b, 0), height()), MarkupCaption(),
                 false, QPoint(0, 0), 1, false, true);
}

// A mark-up caption is not the native text, so the whole box takes clicks.
bool TZKCheckBox::hitButton(const QPoint& pos) const {
  return FIsHtml ? rect().contains(pos) : QCheckBox::hitButton(pos);
}

void TZKCheckBox::moveEvent(QMoveEvent* event) {
  QCheckBox::moveEvent(event);
  Arrange();
}

void TZKCheckBox::resizeEvent(QResizeEvent* event) {
  QCheckBox::resizeEvent(event);
  Arrange();
}

void TZKCheckBox::showEvent(QShowEvent* event) {
  QCheckBox::showEvent(event);
  Arrange();
}

void TZKCheckBox::changeEvent(QEvent* event) {
  QCheckBox::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) {
    update();
    Arrange();
  } else if (event->type() == QEvent::FontChange) {
    TakeCaption();
  }
}

void TZKCheckBox::checkStateSet() {
  QCheckBox::checkStateSet();
  Arrange();
}

void TZKCheckBox::nextCheckState() {
  QCheckBox::nextCheckState();
  Arrange();
}
