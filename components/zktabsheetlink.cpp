/*
 * Implements a clickable navigation label. Its setters store caption and image settings, then
 * reapply the height rule, refresh the tooltip and repaint. A mouse press runs Select, which keeps
 * one selected entry per parent panel, switches the page control and copies the caption into the
 * linked header panel. paintEvent draws the selection face, the optional image and the caption
 * from the same indent that NeededWidth counts.
 */
#include "components/zktabsheetlink.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "components/myskin.h"
#include "components/zkpanel.h"
#include "components/zktoolbutton.h"
#include "foundation/gui/mywindows.h"

TzkTabsheetLink::TzkTabsheetLink(QWidget* parent) : QLabel(parent) {
  resize(width(), MyDpi_Scale(18));
  HeightRule();
}

void TzkTabsheetLink::SetCaption(const std::string& caption) {
  FCaption = caption;
  setText(QString::fromStdString(caption));
  UpdateHint();
  update();
}

void TzkTabsheetLink::SetImages(ImageList* images) {
  // When MyImageList_Link returns false, the image index goes back to -1, so no image is drawn.
  if (!MyImageList_Link(FImages, images, this, [this] { update(); })) FImageIndex = -1;
  HeightRule();
  UpdateHint();
  update();
}

void TzkTabsheetLink::SetImageIndex(int index) {
  if (index == FImageIndex) return;
  FImageIndex = index;
  UpdateHint();
  update();
}

void TzkTabsheetLink::HeightRule() {
  // The height is worked out in 96-dpi units: at least the image height plus 2, and at least 18.
  // E.g. 24-high images give 26, while 16-high images leave it at 18. The link is resized only
  // when the result differs.
  int h = MyDpi_Unscale(height());
  if (FImages) h = std::max(h, MyDpi_Unscale(FImages->Height()) + 2);
  if (h <= 17) h = 18;
  if (MyDpi_Scale(h) != height()) resize(width(), MyDpi_Scale(h));
}

int TzkTabsheetLink::Indent() const { return FImages ? MyDpi_Scale(1) : MyDpi_Scale(6); }

int TzkTabsheetLink::NeededWidth() const {
  const int text = TextWidthNoAmp(fontMetrics(), FCaption);
  // E.g. a caption 60 wide with 16-wide images at S(x)=x needs 60 + 1 + 4 + 16 = 81; without
  // images it needs 60 + 6 = 66.
  if (FImages && FImageIndex != -1) return text + Indent() + MyDpi_Scale(4) + FImages->Width();
  return text + Indent();
}

// A caption that does not fit is shown whole as the hint.
void TzkTabsheetLink::UpdateHint() {
  const QString caption = QString::fromStdString(FCaption);
  if (width() < NeededWidth()) {
    if (toolTip() != caption) setToolTip(caption);
  } else {
    setToolTip(QString());
  }
}

void TzkTabsheetLink::Select() {
  // Only direct TzkTabsheetLink children of a TZKPanel parent are deselected, so with any other
  // parent no sibling is touched. This entry stays selected even if the page control refuses the
  // change.
  if (auto* panel = dynamic_cast<TZKPanel*>(parentWidget())) {
    for (TzkTabsheetLink* other :
         panel->findChildren<TzkTabsheetLink*>(Qt::FindDirectChildrenOnly)) {
      if (other != this && other->FSelected) {
        other->FSelected = false;
        other->update();
      }
    }
  }
  FSelected = true;
  if (FTabSheet) {
    // The control may still refuse the change (OnChanging).
    TZKPageControl* control = FTabSheet->PageControl();
    if (control && control->ActivePage() != FTabSheet) control->SetActivePage(FTabSheet);
  }
  // The header panel gets the caption even when no sheet is set.
  if (FUpdatePanel) FUpdatePanel->SetMyHeaderCaption(FCaption);
  update();
}

void TzkTabsheetLink::mousePressEvent(QMouseEvent* event) {
  QLabel::mousePressEvent(event);
  Select();
}

void TzkTabsheetLink::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  FHot = true;
  update();
}

void TzkTabsheetLink::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  FHot = false;
  update();
}

void TzkTabsheetLink::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  UpdateHint();
}

void TzkTabsheetLink::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (autoFillBackground()) p.fillRect(rect(), palette().color(backgroundRole()));
  if (FSelected) DrawGradientFace(p, rect(), 0x7DE2FF, 0xFFFFFF, 0x7ABAF3);
  QFont f = font();
  f.setUnderline(FHot && isEnabled());
  p.setFont(f);
  p.setPen(ColorToQColor(isEnabled() ? TColor(0x440000) : TColor(0x808080)));
  const int h = height();
  const int th = QFontMetrics(f).height();
  const int indent = Indent();
  int x = indent;
  if (FImages && FImageIndex != -1) {
    x = indent + MyDpi_Scale(4) + FImages->Width();
    // The image sits one pixel above the vertical centre, and the caption starts S(4) past its
    // right edge.
    const int iy = (h - FImages->Height()) / 2 - 1;
    DrawListImage(p, indent, iy, *FImages, FImageIndex, isEnabled());
  }
  MyDrawTextSingleLine(p, FCaption, QRect(x, (h - th) / 2, width() - x, h - (h - th) / 2));
}
