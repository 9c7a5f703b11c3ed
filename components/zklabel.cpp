/*
 * Splits a template caption among the labels that follow an owner control and lines those controls
 * up to its right. The two free functions get the owner's geometry and state as arguments, so any
 * owner can call them. TZKLabel is one such owner: each caption change, move, resize, show or
 * enable change runs Arrange, which keeps the text before "%1" as its own and moves the following
 * controls. Its font size increase is applied first when the label is shown and again on each
 * later change of that setting.
 */
#include "components/zklabel.h"

#include <QEvent>

#include "components/zkhtmlabel.h"
#include "components/zkiconimage.h"
#include "components/zklinklabel.h"
#include "components/zkpanel.h"  // completes the link's panel pointer
#include "components/zktabsheetlink.h"
#include "foundation/gui/mywindows.h"
#include "foundation/mystrings.h"

namespace {
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Only spaces and tabs are trimmed; a string of nothing but these gives an empty result.
std::string Trim(std::string_view s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string_view::npos) return {};
  const size_t b = s.find_last_not_of(" \t");
  return std::string(s.substr(a, b - a + 1));
}

// The labels among the system's controls: the platform label and those made
// from it. The icon image shows a picture and takes no text.
bool IsLabel(const QWidget* w) {
  // The icon image is ruled out first because it is itself a QLabel and would pass the test below.
  if (!w || dynamic_cast<const TZKIconImage*>(w)) return false;
  return dynamic_cast<const QLabel*>(w) || dynamic_cast<const TZKHtmLabel*>(w);
}

// More derived types are tried before the plain QLabel, so a TZKLabel or link label gets its own
// SetCaption, which keeps its caption field, rather than bare setText; a widget of no listed type
// is left alone.
void SetLabelCaption(QWidget* w, const std::string& caption) {
  if (auto* zk = dynamic_cast<TZKLabel*>(w)) {
    zk->SetCaption(caption);
  } else if (auto* html = dynamic_cast<TZKHtmLabel*>(w)) {
    html->SetCaption(caption);
  } else if (auto* link = dynamic_cast<TZKLinkLabel*>(w)) {
    link->SetCaption(caption);
  } else if (auto* entry = dynamic_cast<TzkTabsheetLink*>(w)) {
    entry->SetCaption(caption);
  } else if (auto* label = dynamic_cast<QLabel*>(w)) {
    label->setText(Q(caption));
  }
}
}  // namespace

// Worked example: text "Show %1 items %2 now" with next = [label A, an edit, label B]. own becomes
// "Show" and rest "items %2 now". A is a label with n = 2: "%2" is found, A gets "items" and rest
// becomes "now". The edit is skipped without raising n. B looks for "%3", does not find it and
// takes all of "now". Labels after rest is used up keep their captions, and null entries count as
// non-labels.
std::string MyNextControls_SplitCaption(const std::string& text, const TZKNextControls& next) {
  const size_t first = text.find("%1");
  if (first == std::string::npos) return text;
  const std::string own = Trim(std::string_view(text).substr(0, first));
  std::string rest = Trim(std::string_view(text).substr(first + 2));
  int n = 2;
  for (const QPointer<QWidget>& w : next) {
    if (!IsLabel(w.data())) continue;
    if (!rest.empty()) {
      const std::string marker = "%" + std::to_string(n);
      const size_t pos = rest.find(marker);
      std::string piece;
      if (pos == std::string::npos) {
        piece = rest;
        rest.clear();
      } else {
        piece = Trim(std::string_view(rest).substr(0, pos));
        // The whole marker goes, also from "%10" on.
        rest = Trim(std::string_view(rest).substr(pos + marker.size()));
      }
      SetLabelCaption(w.data(), Trim(piece));
    }
    ++n;
  }
  return own;
}

// Each control's left is the previous control's right edge plus the scaled gap, and its top
// centres it on the previous one. With S(5) = 5, owner (10,20) sized 80x20 and a control 24 high:
// left = 10+80+5 = 95, top = 20+10-12 = 18. A null entry is skipped and the next control is placed
// after the last real one.
void MyNextControls_Place(bool designing, bool enabled, bool checked, const QRect& owner,
                          bool autoEnable, const TZKNextControls& next, int gap) {
  QRect prev = owner;
  const int space = MyDpi_Scale(gap);
  for (const QPointer<QWidget>& w : next) {
    if (!w) continue;
    const int left = prev.left() + prev.width() + space;
    const int top = prev.top() + prev.height() / 2 - w->height() / 2;
    // Moving only when the position differs means an unchanged layout causes no further move
    // events.
    if (w->x() != left || w->y() != top) w->move(left, top);
    prev = w->geometry();
    if (autoEnable && !designing) {
      const bool on = enabled && checked;
      if (w->isEnabled() != on) w->setEnabled(on);
    }
  }
}

// With no automatic background fill, the parent shows through the label.
TZKLabel::TZKLabel(QWidget* parent) : QLabel(parent) { setAutoFillBackground(false); }

TZKLabel::TZKLabel(const std::string& caption, QWidget* parent) : TZKLabel(parent) {
  SetCaption(caption);
}

void TZKLabel::SetCaption(const std::string& caption) {
  FCaption = caption;
  Arrange();
}

void TZKLabel::SetMyNextControl(int n, QWidget* control) {
  // Slots outside 1..9 are ignored; slot n is stored at index n-1.
  if (n < 1 || n > 9) return;
  FNext[size_t(n - 1)] = control;
  Arrange();
}

void TZKLabel::Setaaa_FontIncSize(int n) {
  if (n == FFontIncSize) return;
  FFontIncSize = n;
  ApplyFontSize();
  update();
}

// A positive increase sets an absolute point size above the default size; zero or negative returns
// the size to the inherited one.
void TZKLabel::ApplyFontSize() {
  if (FFontIncSize > 0) {
    QFont f = font();
    f.setPointSize(MyDefaultFontSize() + FFontIncSize);
    setFont(f);
  } else {
    // Back to the size the label inherits; bold, family and the rest stay.
    QFont f = font();
    f.setResolveMask(f.resolveMask() & ~QFont::SizeResolved);
    setFont(f);
  }
}

void TZKLabel::Arrange() {
  // Arrange passes checked = false and autoEnable = false, so it only splits and moves and never
  // changes whether the following controls are enabled. Text is set only when it differs, so
  // frequent calls from move and resize events do not reset it each time.
  const std::string own = MyNextControls_SplitCaption(FCaption, FNext);
  if (text() != Q(own)) setText(Q(own));
  MyNextControls_Place(false, isEnabled(), false, geometry(), false, FNext);
}

void TZKLabel::moveEvent(QMoveEvent* event) {
  QLabel::moveEvent(event);
  Arrange();
}

void TZKLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Arrange();
}

void TZKLabel::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  // The size rule holds from the first time the label is seen, whatever font
  // size was given to it before.
  if (!FFontApplied) {
    FFontApplied = true;
    ApplyFontSize();
  }
  Arrange();
}

void TZKLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // On an enabled change the caption is split and the controls placed again; their enabled state
  // is still left as it is.
  if (event->type() == QEvent::EnabledChange) Arrange();
}
