/*
 * Implements a label that renders a mark-up caption, measures its height for a given width and
 * reports link clicks. Each setter that changes the label's look goes through Changed, which
 * updates geometry, fits the height when vertical auto-size is on, and repaints. Measure runs the
 * renderer without a painter and returns the size and the link under a query point. HrefAt,
 * heightForWidth and sizeHint all build on Measure. The background comes, in order, from info
 * style, a tab sheet parent, the theme, the label's own colour, or the nearest panel or window.
 */
#include "components/zkhtmlabel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "components/markuptext.h"
#include "components/zkpagecontrol.h"
#include "components/zkpanel.h"
#include "foundation/gui/mywindows.h"

TZKHtmLabel::TZKHtmLabel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  // Mouse tracking lets moves with no button pressed reach mouseMoveEvent for the link cursor.
  // Height-for-width lets layouts call heightForWidth.
  setMouseTracking(true);
  resize(width(), MyDpi_Scale(17));
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void TZKHtmLabel::Changed() {
  // updateGeometry comes first so layouts re-query, then FitHeight runs, then the label repaints.
  updateGeometry();
  FitHeight();
  update();
}

void TZKHtmLabel::SetCaption(const std::string& caption) {
  if (caption == FCaption) return;
  FCaption = caption;
  Changed();
}

// Each generated setter ignores an unchanged value and otherwise runs Changed.
#define ZK_SETTER(Name, Field, Type)    \
  void TZKHtmLabel::Set##Name(Type v) { \
    if (v == Field) return;             \
    Field = v;                          \
    Changed();                          \
  }
ZK_SETTER(aaa_AutoSizeVertical, FAutoSizeVertical, bool)
ZK_SETTER(aaa_Border, FBorder, bool)
ZK_SETTER(aaa_BorderColor, FBorderColor, TColor)
ZK_SETTER(aaa_Themed, FThemed, bool)
ZK_SETTER(aaa_ForceTahomaFont, FForceTahoma, bool)
ZK_SETTER(aaa_WordWrap, FWordWrap, bool)
ZK_SETTER(aaa_InfoStyle, FInfoStyle, bool)
ZK_SETTER(aaa_Indent, FIndent, int)
#undef ZK_SETTER

void TZKHtmLabel::SetColor(TColor c) {
  // Any call, even with an unchanged colour, stops the label from taking its parent's colour.
  FParentColor = false;
  if (c == FColor) return;
  FColor = c;
  Changed();
}

std::string TZKHtmLabel::MarkupText() const {
  // "Tahoma 8" names the small interface font of the desktop the system was drawn for.
  const std::string face = FForceTahoma ? MyDefaultFontName() : font().family().toStdString();
  // The forced font uses size 8. Otherwise a zero or negative point size falls back to the default
  // size.
  const int size =
      FForceTahoma ? 8 : (font().pointSize() > 0 ? font().pointSize() : MyDefaultFontSize());
  return "<font face=\"" + face + "\" size=\"" + std::to_string(size) + "\">" + FCaption +
         "</font>";
}

int TZKHtmLabel::TextIndent() const {
  // An explicit positive indent wins. A border, info style or own colour gets S(4) to clear the
  // edge; a plain label on its parent's colour gets S(1).
  if (FIndent > 0) return FIndent;
  if (FBorder || FInfoStyle || !FParentColor) return MyDpi_Scale(4);
  return MyDpi_Scale(1);
}

TColor TZKHtmLabel::BackgroundColor() const {
  if (FInfoStyle) return 0xE1FFFF;
  if (auto* sheet = dynamic_cast<TZKTabSheet*>(parentWidget())) return sheet->SheetColor();
  if (FThemed) return clBtnFace;
  if (!FParentColor) return FColor;
  // The parent's colour: that of the nearest panel, else the palette's.
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (auto* panel = dynamic_cast<TZKPanel*>(w)) return panel->PanelColor();
    if (w->autoFillBackground() || w->isWindow()) {
      return QColorToColor(w->palette().color(w->backgroundRole()));
    }
  }
  return FColor;
}

TMyDrawHtmlInfo TZKHtmLabel::Measure(int width, QPoint query) const {
  TQtMarkupCanvas canvas(nullptr, font(), clWindowText);
  TMyDrawHtmlInfo info;
  // The width sets the wrapping, the current height bounds the area, and query is the point at
  // which a link is looked up.
  DrawMarkupText(info, canvas, QRect(0, 0, width, height()), MarkupText(), FWordWrap, query,
                 TextIndent(), false, false);
  return info;
}

QString TZKHtmLabel::HrefAt(QPoint pos) const {
  return QString::fromStdString(Measure(width(), pos).Href);
}

int TZKHtmLabel::heightForWidth(int width) const { return Measure(width).Height; }

QSize TZKHtmLabel::sizeHint() const {
  // The width is at least S(100), so an unsized label still gets a usable hint.
  const int w = std::max(width(), MyDpi_Scale(100));
  return QSize(w, heightForWidth(w));
}

void TZKHtmLabel::FitHeight() {
  if (!FAutoSizeVertical) return;
  // The resize triggers resizeEvent, which calls FitHeight again; that second pass finds the
  // height equal and stops.
  const int h = heightForWidth(width());
  if (h != height()) resize(width(), h);
}

void TZKHtmLabel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  FitHeight();
}

void TZKHtmLabel::changeEvent(QEvent* event) {
  QFrame::changeEvent(event);
  // A font change re-measures and repaints through Changed.
  if (event->type() == QEvent::FontChange) Changed();
}

void TZKHtmLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), ColorToQColor(BackgroundColor()));
  if (FBorder) {
    // A pen width of 0 draws one-pixel lines. Shrinking the rect by one keeps the right and bottom
    // lines inside the widget.
    p.setPen(QPen(ColorToQColor(FThemed ? clBtnShadow : FBorderColor), 0));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
  TQtMarkupCanvas canvas(&p, font(), clWindowText);
  TMyDrawHtmlInfo info;
  DrawMarkupText(info, canvas, rect(), MarkupText(), FWordWrap, QPoint(0, 0), TextIndent(), false,
                 true);
}

void TZKHtmLabel::mouseMoveEvent(QMouseEvent* event) {
  QFrame::mouseMoveEvent(event);
  // The link is measured on every move; the cursor changes only when the over-link state flips.
  const bool over = !HrefAt(event->position().toPoint()).isEmpty();
  if (over == FOverLink) return;
  FOverLink = over;
  if (over) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
}

void TZKHtmLabel::leaveEvent(QEvent* event) {
  QFrame::leaveEvent(event);
  if (FOverLink) {
    FOverLink = false;
    unsetCursor();
  }
}

void TZKHtmLabel::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // Only the release position is checked. The cursor is reset before linkClick is emitted, so a
  // handler never starts under the hand cursor.
  const QString href = HrefAt(event->position().toPoint());
  if (href.isEmpty()) return;
  FOverLink = false;
  unsetCursor();
  emit linkClick(href);
}
