/*
 * Implements one template for both the check box and the radio button. A plain caption is drawn by
 * the platform; a mark-up caption leaves the style to draw only the indicator, while the mark-up
 * renderer draws the text beside it. Each setter that changes the caption or its size funnels into
 * TakeCaption. TakeCaption sets the native text, resizes to CaptionWidth when auto-size is on, and
 * ends in Arrange. Arrange places the following controls from the geometry, the enabled state and
 * the checked state, and runs again on move, resize, show, enable change and every check-state
 * change. Both instantiations are compiled here and declared extern in the header.
 */
#include "components/zkcheckbox.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <type_traits>

#include "components/markuptext.h"
#include "components/myskin.h"
#include "foundation/gui/mywindows.h"

namespace {
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// kRadio chooses at compile time between the radio-button and check-box style elements and
// check-state queries.
template <class Base>
constexpr bool kRadio = std::is_same_v<Base, QRadioButton>;
}  // namespace

// These macros shorten the out-of-class template member definitions below.
#define TMPL template <class Base>
#define CLS TZKMarkupButton<Base>

TMPL CLS::TZKMarkupButton(QWidget* parent) : Base(parent) {}

// Construction with a caption runs the full SetCaption path, so text, size and following controls
// are set up at once.
TMPL CLS::TZKMarkupButton(const std::string& caption, QWidget* parent) : Base(parent) {
  SetCaption(caption);
}

TMPL void CLS::SetCaption(const std::string& caption) {
  FCaption = caption;
  TakeCaption();
}

TMPL void CLS::SetMyAutoSize(bool on) {
  if (on == FAutoSize) return;
  FAutoSize = on;
  TakeCaption();
}

// Radio buttons are read through isChecked; check boxes compare checkState with Qt::Checked.
TMPL bool CLS::Checked() const {
  if constexpr (kRadio<Base>)
    return this->isChecked();
  else
    return this->checkState() == Qt::Checked;
}

// No equality check is made, so every call re-measures the caption and re-places the following
// controls.
TMPL void CLS::SetMyAutoSizeBorderRight(int pixels) {
  FBorderRight = pixels;
  TakeCaption();
}

// Takes effect at once through Arrange; the caption is unchanged, so TakeCaption is not needed.
TMPL void CLS::SetMyNextAutoEnable(bool on) {
  FNextAutoEnable = on;
  Arrange();
}

TMPL void CLS::SetMyIsHtml(bool on) {
  if (on == FIsHtml) return;
  FIsHtml = on;
  TakeCaption();
}

// An n outside 1..9 is ignored. TakeCaption runs rather than Arrange, because the native text is
// split from the caption using the following controls.
TMPL void CLS::SetMyNextControl(int n, QWidget* control) {
  if (n < 1 || n > 9) return;
  FNext[size_t(n - 1)] = control;
  TakeCaption();
}

TMPL std::string CLS::MarkupCaption() const {
  // A zero or negative point size, as with a pixel-sized font, falls back to the default size.
  // Example: a 9-point Arial font and caption a<b>b</b> give <font face="Arial"
  // size="9">a<b>b</b></font>.
  const int size = this->font().pointSize() > 0 ? this->font().pointSize() : MyDefaultFontSize();
  return "<font face=\"" + this->font().family().toStdString() + "\" size=\"" +
         std::to_string(size) + "\">" + FCaption + "</font>";
}

TMPL int CLS::BoxWidth() const {
  // Where the style begins the caption: the indicator and the spacing after it.
  QStyleOptionButton opt;
  this->initStyleOption(&opt);
  // Forcing left-to-right and a very wide rect makes the contents' left edge depend only on the
  // indicator and its spacing; the height of at least 1 keeps the rect non-empty.
  opt.direction = Qt::LeftToRight;
  opt.rect = QRect(0, 0, QWIDGETSIZE_MAX / 2, std::max(this->height(), 1));
  const auto element = kRadio<Base> ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents;
  return this->style()->subElementRect(element, &opt, this).left() + MyDpi_Scale(1);
}

TMPL int CLS::CaptionWidth() const {
  const int b = BoxWidth();
  // With no painter on the canvas and the last flag false, the renderer only measures and fills
  // info.
  if (FIsHtml) {
    TQtMarkupCanvas canvas(nullptr, this->font(), clWindowText);
    TMyDrawHtmlInfo info;
    DrawMarkupText(info, canvas, QRect(b, 0, std::max(this->width() - b, 0), this->height()),
                   MarkupCaption(), false, QPoint(0, 0), 1, false, false);
    // The reported width is the rightmost x, which already counts the box:
    // the box is counted twice, as the system has always sized it.
    return b + info.Width + MyDpi_Scale(FBorderRight) + MyDpi_Scale(2);
  }
  // The native text is measured, not the whole FCaption. Example at scale 1: a box of 20, text of
  // 50 and a border of 0 give 20+50+0+2 = 72.
  return TextWidthNoAmp(this->fontMetrics(), this->text().toStdString()) + b +
         MyDpi_Scale(FBorderRight) + MyDpi_Scale(2);
}

// The native text: empty for a mark-up caption, else the own part of the
// template; then size and line up.
TMPL void CLS::TakeCaption() {
  // A mark-up caption leaves the native text empty, so the platform draws no second copy of it.
  const QString native = FIsHtml ? QString() : Q(MyNextControls_SplitCaption(FCaption, FNext));
  // setText runs only on a change, which avoids needless relayout.
  if (this->text() != native) this->setText(native);
  if (FAutoSize) {
    const int w = CaptionWidth();
    if (w != this->width()) this->resize(w, this->height());
  }
  // updateGeometry tells layouts that sizeHint may have changed.
  this->updateGeometry();
  this->update();
  Arrange();
}

TMPL void CLS::Arrange() {
  MyNextControls_Place(false, this->isEnabled(), Checked(), this->geometry(), FNextAutoEnable,
                       FNext);
}

TMPL QSize CLS::sizeHint() const {
  // For a mark-up caption, the width is CaptionWidth and the height is the taller of the rendered
  // caption and the platform hint.
  if (!FIsHtml) return Base::sizeHint();
  TQtMarkupCanvas canvas(nullptr, this->font(), clWindowText);
  TMyDrawHtmlInfo info;
  DrawMarkupText(info, canvas, QRect(0, 0, 10000, 100), MarkupCaption(), false, QPoint(0, 0), 1,
                 false, false);
  return QSize(CaptionWidth(), std::max(info.Height, Base::sizeHint().height()));
}

TMPL void CLS::paintEvent(QPaintEvent* event) {
  if (!FIsHtml) {
    Base::paintEvent(event);
    return;
  }
  QPainter p(this);
  QStyleOptionButton opt;
  this->initStyleOption(&opt);
  const int indicatorW = this->style()->pixelMetric(
      kRadio<Base> ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth, &opt, this);
  const int indicatorH = this->style()->pixelMetric(
      kRadio<Base> ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight, &opt, this);
  // The indicator is drawn at the left edge, centred vertically, at the style's own size for this
  // kind of button.
  opt.rect = QRect(0, (this->height() - indicatorH) / 2, indicatorW, indicatorH);
  this->style()->drawPrimitive(
      kRadio<Base> ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &opt, &p,
      this);
  const int b = BoxWidth();
  // A disabled button draws its caption in the grey-text colour.
  TQtMarkupCanvas canvas(&p, this->font(), this->isEnabled() ? clWindowText : clGrayText);
  TMyDrawHtmlInfo info;
  DrawMarkupText(info, canvas, QRect(b, 0, std::max(this->width() - b, 0), this->height()),
                 MarkupCaption(), false, QPoint(0, 0), 1, false, true);
}

// A mark-up caption is not the native text, so the whole box takes clicks.
TMPL bool CLS::hitButton(const QPoint& pos) const {
  return FIsHtml ? this->rect().contains(pos) : Base::hitButton(pos);
}

TMPL void CLS::moveEvent(QMoveEvent* event) {
  // Each move, resize and show re-places the following controls so they travel with the box.
  Base::moveEvent(event);
  Arrange();
}

TMPL void CLS::resizeEvent(QResizeEvent* event) {
  Base::resizeEvent(event);
  Arrange();
}

TMPL void CLS::showEvent(QShowEvent* event) {
  Base::showEvent(event);
  Arrange();
}

TMPL void CLS::changeEvent(QEvent* event) {
  Base::changeEvent(event);
  // An enable change repaints, because the mark-up caption's colour depends on it, and re-places
  // the following controls. A font change re-measures through TakeCaption.
  if (event->type() == QEvent::EnabledChange) {
    this->update();
    Arrange();
  } else if (event->type() == QEvent::FontChange) {
    TakeCaption();
  }
}

TMPL void CLS::checkStateSet() {
  // setChecked triggers checkStateSet and a user toggle triggers nextCheckState. Both re-run
  // Arrange so the following controls track the checked state.
  Base::checkStateSet();
  Arrange();
}

TMPL void CLS::nextCheckState() {
  Base::nextCheckState();
  Arrange();
}

// Explicit instantiations that match the header's extern declarations.
template class TZKMarkupButton<QCheckBox>;
template class TZKMarkupButton<QRadioButton>;
