/*
 * A colouring editor for logs and text, built from pure rules, a highlighter and the editor
 * widget. The free functions turn colour words, "WORD #fg #bg" entries and log prefixes into
 * per-line colours. Options are set first and Loaded then fills FMarkups through AddWordHighlight.
 * For every block the highlighter reads FMarkups and the key lines. Each text change arms a
 * zero-delay timer that rebuilds whole-line backgrounds as extra selections, and a paint forces
 * any pending rebuild. A one-second timer rescans addresses and replaces the underlined markups.
 * Tdlg_AlternativePM edits the whole text or the caret line and writes the result back.
 */
#include "components/plusmemo.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "components/zkpanel.h"
#include "components/zktoolbar.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/gui/mywindows.h"
#include "foundation/mystrings.h"
#include "foundation/mytool.h"
#include "regex/myregextools.h"
#include "web/myurltools.h"

namespace {

// The explicit length keeps embedded zero bytes instead of stopping at the first one.
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string S(const QString& s) { return s.toUtf8().toStdString(); }
QColor C(TColor c) { return ColorToQColor(c); }

// Every byte up to and including space counts as blank, control characters too; the unsigned cast
// keeps UTF-8 bytes of 0x80 and above from reading as negative and being trimmed.
std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
  return s.substr(a, b - a);
}

// Only ASCII letters change, so multi-byte UTF-8 text passes through untouched.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// rfind from position 0 can only match at the start, so this is a prefix test that never scans the
// rest of the string.
bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
bool Contains(const std::string& s, const char* p) { return s.find(p) != std::string::npos; }

// An address runs from the scheme over the listed characters only, so it ends at a space, quote,
// bracket or parenthesis.
const char kUrlPattern[] = "(https|http|ftp|ftps|file)://[a-zA-Z0-9/\\.\\-\\?\\|\\,;&=#%_@~!]+";

}  // namespace

// ---- Pure rules ------------------------------------------------------------------

namespace {
// The name is compared case-insensitively with the word table. Any other six-character name goes
// to MyHtmlColorToColor without a check of its characters and counts as found.
bool NamedColour(const std::string& name, TColor& c) {
  static const struct {
    const char* name;
    TColor color;
  } kWords[] = {{"red", 0x0000FF},     {"green", 0x008000}, {"blue", 0xFF0000},
                {"yellow", 0x00FFFF},  {"lime", 0x00FF00},  {"aqua", 0xFFFF00},
                {"magenta", 0xFF00FF}, {"white", 0xFFFFFF}, {"black", 0x000000}};
  const std::string n = Lower(name);
  for (const auto& w : kWords)
    if (n == w.name) {
      c = w.color;
      return true;
    }
  if (n.size() == 6) {
    c = static_cast<TColor>(MyHtmlColorToColor(n));
    return true;
  }
  return false;
}
}  // namespace

TColor PlusMemo_ForegroundOf(const std::string& name) {
  TColor c;
  // An unknown or empty name falls back to this fixed colour.
  return NamedColour(name, c) ? c : TColor(0x0000FF);
}

TColor PlusMemo_BackgroundOf(const std::string& name) {
  TColor c;
  // An unknown name leaves the background as the window colour.
  return NamedColour(name, c) ? c : clWindow;
}

// Example: "Error #red #ffff00" with lowerCase gives Word "error", Foreground "red" and Background
// "ffff00". With one '#' the whole rest becomes the foreground. Only the first separator needs the
// space, so "a#b" is rejected.
bool PlusMemo_ParseEntry(const std::string& entry, TPlusMemoEntry& out, bool lowerCase) {
  const std::string e = lowerCase ? Lower(Trim(entry)) : Trim(entry);
  const size_t at = e.find(" #");
  if (at == std::string::npos) return false;
  out.Word = Trim(e.substr(0, at));
  const std::string rest = Trim(e.substr(at + 2));
  const size_t hash = rest.find('#');
  out.Foreground = Trim(rest.substr(0, hash));
  out.Background = hash == std::string::npos ? std::string() : Trim(rest.substr(hash + 1));
  return true;
}

// The first matching log rule wins, then the first matching key line overrides the text colour. A
// key line without a background keeps the log rule's background.
TPlusMemoLine PlusMemo_LineColors(const std::string& line, bool highlightLog,
                                  const std::vector<std::string>& keyLines) {
  TPlusMemoLine out;
  const std::string t = Trim(line);
  const std::string low = Lower(t);
  if (highlightLog) {
    struct Rule {
      bool hit;
      TColor text;
      TColor back;
    };
    // Every test runs, but only the first hit counts, so order matters. Prefix tests use the
    // trimmed text with its case; tag tests use the lowered text.
    const Rule rules[] = {
        {StartsWith(t, ">"), 0x800000, clNone},
        {Contains(t, " - >"), 0x800000, clNone},
        {StartsWith(t, "<"), 0x808000, clNone},
        {Contains(t, " - <"), 0x808000, clNone},
        {StartsWith(t, "*"), 0x0000FF, clNone},
        {StartsWith(t, "!"), 0x0000FF, clNone},
        {StartsWith(t, "-"), 0xFF0000, clNone},
        {StartsWith(t, "+") || StartsWith(t, "#"), 0x008000, clNone},
        {StartsWith(t, ";"), 0x808080, clNone},
        {Contains(low, "hdr>"), 0x808000, clNone},
        {Contains(low, "cmd>"), 0x000080, clNone},
        {Contains(low, "cookie>"), 0x0000FF, clNone},
        {Contains(low, "qrt>"), 0x8000FF, clNone},
        {Contains(low, "error>"), 0x0000FF, 0xCCCCFF},
        {Contains(low, "debug>"), 0x0000FF, 0xD2FFD2},
        {Contains(low, "qrtcrm>") || Contains(low, "qrtie>"), 0x800000, clNone},
    };
    for (const Rule& r : rules) {
      if (!r.hit) continue;
      out.Special = true;
      out.Text = r.text;
      out.Background = r.back;
      break;
    }
  }
  // Entries are lowered while parsed, so matching against `low` ignores case.
  for (const std::string& raw : keyLines) {
    TPlusMemoEntry e;
    if (!PlusMemo_ParseEntry(raw, e, true)) continue;
    bool hit;
    // "*word*" needs a word inside the stars; "**" is a plain prefix.
    if (e.Word.size() >= 3 && e.Word.front() == '*' && e.Word.back() == '*' && t.size() >= 3)
      hit = low.find(e.Word.substr(1, e.Word.size() - 2)) != std::string::npos;
    else
      hit = StartsWith(low, e.Word.c_str());
    // An entry without a foreground is skipped, so a later entry can still colour the line.
    // Example: "*timeout* #red" hits "Connection timeout" anywhere in the line. Lines under three
    // characters fall back to a prefix test with the starred word.
    if (!hit || e.Foreground.empty()) continue;
    out.Special = true;
    out.Text = PlusMemo_ForegroundOf(e.Foreground);
    if (!e.Background.empty()) out.Background = PlusMemo_BackgroundOf(e.Background);
    break;
  }
  return out;
}

// ---- Highlighter -----------------------------------------------------------------

TPlusMemoHighlighter::TPlusMemoHighlighter(TPlusMemo* memo)
    : QSyntaxHighlighter(memo->document()), FMemo(memo) {}

// The line colour covers the whole block first, then each markup's terms are laid over it, so term
// formats win where they overlap. Hits are found case-insensitively and each search resumes after
// the previous hit, so hits of one term never overlap.
void TPlusMemoHighlighter::highlightBlock(const QString& text) {
  const TPlusMemoLine line =
      PlusMemo_LineColors(S(text), FMemo->aaa_HighlightLog, FMemo->KeyLines());
  if (line.Special) setFormat(0, static_cast<int>(text.size()), C(line.Text));
  for (const TPlusMemo::Markup& m : FMemo->Markups()) {
    QTextCharFormat f;
    f.setForeground(C(m.Color));
    // A window-coloured markup paints no background of its own.
    if (m.Background != clNone && m.Background != clWindow) f.setBackground(C(m.Background));
    if (m.Underline) f.setFontUnderline(true);
    for (const QString& term : m.Terms) {
      // Skipped because an empty term matches at the search position itself, and the loop would
      // never advance.
      if (term.isEmpty()) continue;
      for (qsizetype at = text.indexOf(term, 0, Qt::CaseInsensitive); at >= 0;
           at = text.indexOf(term, at + term.size(), Qt::CaseInsensitive))
        setFormat(static_cast<int>(at), static_cast<int>(term.size()), f);
    }
  }
}

// ---- Editor ----------------------------------------------------------------------

namespace {

// The column of the right margin line and its colour (silver).
constexpr int kRightLineColumn = 80;
constexpr TColor kRightLineColor = 0xC0C0C0;

}  // namespace

// The strip left of the text that shows the line numbers.
class TPlusMemoGutter : public QWidget {
 public:
  // A child of the memo rather than of the viewport, so it can sit in the left viewport margin. It
  // paints through the memo, which knows the block geometry.
  explicit TPlusMemoGutter(TPlusMemo* memo) : QWidget(memo), FMemo(memo) {}

 protected:
  void paintEvent(QPaintEvent* event) override { FMemo->PaintGutter(event); }

 private:
  TPlusMemo* FMemo;
};

TPlusMemo::TPlusMemo(QWidget* parent) : QPlainTextEdit(parent) {
  // Attached to the memo's document, so it rehighlights blocks as they change.
  FHighlighter = new TPlusMemoHighlighter(this);
  FGutter = new TPlusMemoGutter(this);
  FGutter->hide();
  // A log grows a line at a time: the layout is redone only when the gutter's
  // width changes with the number of digits.
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] {
    if (GutterWidth() != FGutter->width()) UpdateGutter();
  });
  // On scrolling the gutter's pixels are shifted by dy; otherwise only the strip matching the
  // updated rectangle is repainted.
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& r, int dy) {
    if (!FLineNumbers) return;
    if (dy)
      FGutter->scroll(0, dy);
    else
      FGutter->update(0, r.y(), FGutter->width(), r.height());
  });
  // Only the interval is set here; Setaaa_HighlightUrls and Loaded start the timer.
  FUrlTimer.setInterval(1000);
  connect(&FUrlTimer, &QTimer::timeout, this, [this] {
    if (FHighlightUrls) HighlightUrls();
  });
  // Line backgrounds are rebuilt once per batch of changes, not per line.
  FLineTimer.setSingleShot(true);
  // A zero-delay single shot fires after the current event processing, so many textChanged signals
  // from one edit cause one rebuild.
  FLineTimer.setInterval(0);
  connect(&FLineTimer, &QTimer::timeout, this, [this] { RebuildLineColors(); });
  connect(this, &QPlainTextEdit::textChanged, this, [this] { ScheduleLineColors(); });
  // Defaults that callers and tests may replace.
  OpenUrl = [](const std::string& url) { MyShell_Open(url); };
  ShowMessage = [](const std::string& text) { MyMsgBox_Info(text); };
}

TPlusMemo::~TPlusMemo() = default;

// Regex and keyword highlighting exclude each other. Switching one off does not switch the other
// on.
void TPlusMemo::SetHighlightRegex(bool on) {
  FHighlightRegex = on;
  if (on) FHighlightKeywords = false;
}

void TPlusMemo::SetHighlightKeywords(bool on) {
  FHighlightKeywords = on;
  if (on) FHighlightRegex = false;
}

void TPlusMemo::Setaaa_RightLine(bool on) {
  FRightLine = on;
  // The line is drawn in paintEvent, so the viewport must repaint.
  viewport()->update();
}

void TPlusMemo::Setaaa_LineNumbers(bool on) {
  FLineNumbers = on;
  UpdateGutter();
}

void TPlusMemo::Setaaa_HighlightUrls(bool on) {
  FHighlightUrls = on;
  if (on)
    FUrlTimer.start();
  else
    FUrlTimer.stop();
}

int TPlusMemo::GutterWidth() const {
  if (!FLineNumbers) return 0;
  int digits = 1;
  // Counts digits of the block count, with at least two digit widths. Example: 1234 blocks goes
  // 1234, 123, 12, 1, which is four digits, so the width is four advances of '9' plus the scaled
  // 10 pixels.
  for (int n = std::max(1, blockCount()); n >= 10; n /= 10) ++digits;
  const QFontMetrics fm(font());
  return fm.horizontalAdvance(QLatin1Char('9')) * std::max(digits, 2) + MyDpi_Scale(10);
}

void TPlusMemo::UpdateGutter() {
  const int width = GutterWidth();
  // The margin reserves the gutter's width (0 when off) left of the text.
  setViewportMargins(width, 0, 0, 0);
  const QRect inner = contentsRect();
  FGutter->setGeometry(inner.left(), inner.top(), width, inner.height());
  FGutter->setVisible(FLineNumbers);
  FGutter->update();
}

void TPlusMemo::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  UpdateGutter();
}

void TPlusMemo::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  // A new font changes the digit width and so the gutter width.
  if (event->type() == QEvent::FontChange) UpdateGutter();
}

void TPlusMemo::PaintGutter(QPaintEvent* event) {
  QPainter p(FGutter);
  p.fillRect(event->rect(), C(clBtnFace));
  p.setFont(font());
  p.setPen(C(clWindowText));
  const int right = FGutter->width() - MyDpi_Scale(5);
  QTextBlock block = firstVisibleBlock();
  // Walks down from the first visible block, adding each block's height to find the next top, and
  // stops below the exposed area. Numbers are right-aligned 5 scaled pixels from the edge;
  // blockNumber is 0-based, hence the +1.
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= event->rect().bottom()) {
    const int bottom = top + qRound(blockBoundingRect(block).height());
    if (block.isVisible() && bottom >= event->rect().top())
      p.drawText(0, top, right, bottom - top, Qt::AlignRight | Qt::AlignTop,
                 QString::number(block.blockNumber() + 1));
    block = block.next();
    top = bottom;
  }
}

int TPlusMemo::RightLineX() const {
  // 80 widths of 'x' from the text's left edge, shifted by the horizontal scroll, so it can fall
  // outside the viewport; paintEvent checks this.
  const qreal column = QFontMetricsF(font()).horizontalAdvance(QLatin1Char('x')) * kRightLineColumn;
  return qRound(contentOffset().x() + document()->documentMargin() + column);
}

void TPlusMemo::Loaded() {
  // The style goes first because the font decides the gutter width and the right line's place.
  ApplyMemoStyle();
  if (FHighlightKeywords)
    HighlightColorWords();
  else if (FHighlightRegex)
    HighlightRegexSyntax();
  bool anyKeyword = false;
  // Keywords are applied only if at least one entry is not blank.
  for (const auto& k : FKeywords) anyKeyword |= !Trim(k).empty();
  if (anyKeyword) ApplyKeywords();
  if (FHighlightUrls) FUrlTimer.start();
  UpdateGutter();
  viewport()->update();
  // Markups changed, so every block must be highlighted again.
  FHighlighter->rehighlight();
  ScheduleLineColors();
}

void TPlusMemo::ApplyMemoStyle() {
  QFont f(Q(MyDefaultMonoFontName()));
  f.setPointSize(10);
  f.setFixedPitch(true);
  f.setStyleHint(QFont::Monospace);
  setFont(f);
  // Tab moves focus instead of typing, and a tab stop is one space wide.
  setTabChangesFocus(true);
  setTabStopDistance(QFontMetricsF(f).horizontalAdvance(' '));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setCenterOnScroll(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TPlusMemo::AddWordHighlight(const std::string& text, TColor color, TColor background,
                                 bool underline) {
  Markup* m = nullptr;
  // Markups are grouped by colour, background and underline, one group per combination. Terms are
  // compared exactly, so a repeated Loaded adds nothing twice. Later groups are applied later and
  // win on overlapping text.
  for (Markup& x : FMarkups)
    if (x.Color == color && x.Background == background && x.Underline == underline) m = &x;
  if (!m) {
    FMarkups.push_back({color, background, underline, {}});
    m = &FMarkups.back();
  }
  const QString term = Q(text);
  if (std::find(m->Terms.begin(), m->Terms.end(), term) == m->Terms.end()) m->Terms.push_back(term);
}

void TPlusMemo::HighlightRegexSyntax() {
  // "regex(" also matches inside the longer names, but all of them share one colour group, so the
  // result looks the same.
  for (const char* t : {"starttoregex(", "regextoend(", "regextoregex(", "regexcmp(", "firstregex(",
                        "lastregex(", "regex(", "css(", "(", ")"})
    AddWordHighlight(t, 0xFF0000, clWindow, false);
  for (const char* t : {"[", "]", "{", "}"}) AddWordHighlight(t, 0x808000, clWindow, false);
  for (const char* t : {"-", "*", "+", "\\", "|", "?", "."})
    AddWordHighlight(t, 0x0000FF, clWindow, false);
  // This group comes after those of "\\" and ".", so its format wins on "\.".
  AddWordHighlight("\\.", 0xFFFFFF, 0x0080FF, false);
  for (const char* t : {"\\w", "\\d"}) AddWordHighlight(t, 0x008000, clWindow, false);
}

void TPlusMemo::HighlightColorWords() {
  HighlightRegexSyntax();
  AddWordHighlight(" + ", 0x0000FF, 0xD2FFD2, false);
  const struct {
    const char* term;
    TColor fg, bg;
  } kWords[] = {{"#red", 0xFFFFFF, 0x0000FF},   {"#olive", 0xFFFFFF, 0x008080},
                {"#green", 0xFFFFFF, 0x008000}, {"#lime", 0x0000FF, 0x00FF00},
                {"#teal", 0xFFFFFF, 0x808000},  {"#blue", 0xFFFFFF, 0xFF0000},
                {"#aqua", 0x0000FF, 0xFFFF00},  {"#magenta", 0xFFFFFF, 0xFF00FF},
                {"#orange", 0xFFFFFF, 0x0080FF}};
  for (const auto& w : kWords) AddWordHighlight(w.term, w.fg, w.bg, false);
}

// Case is kept here, yet the highlighter matches case-insensitively. An empty background becomes
// the window colour, which the highlighter does not paint.
void TPlusMemo::ApplyKeywords() {
  for (const std::string& raw : FKeywords) {
    TPlusMemoEntry e;
    if (!PlusMemo_ParseEntry(raw, e, false)) continue;
    AddWordHighlight(e.Word, PlusMemo_ForegroundOf(e.Foreground),
                     e.Background.empty() ? clWindow : PlusMemo_BackgroundOf(e.Background), false);
  }
  FHighlighter->rehighlight();
}

bool TPlusMemo::HighlightUrls() {
  const std::string text = Text();
  // A full hash of the text: a short one could miss a change and leave stale underlines.
  const size_t hash = std::hash<std::string>{}(text) ^ text.size();
  // FScanned makes the first call scan even if the hash equals the initial 0. Unchanged text
  // returns false and leaves the counter alone.
  if (FScanned && hash == FLastHash) return false;
  FScanned = true;
  FLastHash = hash;
  ++FUrlScans;
  const std::string matches = MyRegex_AllMatches(text, kUrlPattern, false);
  // Only this method adds underlined markups in this file, so removing all of them drops exactly
  // the old address terms.
  FMarkups.erase(
      std::remove_if(FMarkups.begin(), FMarkups.end(), [](const Markup& m) { return m.Underline; }),
      FMarkups.end());
  std::string rest = matches, line;
  // The matches arrive one per line; each becomes an underlined term.
  while (MyNextLine(rest, line))
    if (!line.empty()) AddWordHighlight(line, 0xCC5500, clWindow, true);
  FHighlighter->rehighlight();
  return true;
}

void TPlusMemo::OpenLineUrl() {
  if (!MyCtrlDown()) return;
  const std::string line = S(textCursor().block().text());
  size_t count = 0;
  // Two or more schemes on the caret line are refused rather than guessing which address was
  // meant.
  for (size_t at = line.find("://"); at != std::string::npos; at = line.find("://", at + 3))
    ++count;
  if (count >= 2) {
    ShowMessage("Cannot open URL, more that one URL found in that line!");
    return;
  }
  const std::string url = MyUrl_FirstUrl(line);
  if (url.empty()) return;
  // Wait for Ctrl to go up so the browser does not see it, but never for long.
  MyWaitFor([] { return !MyCtrlDown(); }, 1000);
  OpenUrl(url);
}

void TPlusMemo::mousePressEvent(QMouseEvent* event) {
  // The base handler runs first so the caret moves to the clicked line before OpenLineUrl reads
  // it.
  QPlainTextEdit::mousePressEvent(event);
  if (FHighlightUrls && (event->modifiers() & Qt::ControlModifier)) OpenLineUrl();
}

void TPlusMemo::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  // Editing entries are disabled on a read-only memo; Copy and Select all stay available.
  menu.addAction("Undo", this, &QPlainTextEdit::undo)->setEnabled(!isReadOnly());
  menu.addSeparator();
  menu.addAction("Cut", this, &QPlainTextEdit::cut)->setEnabled(!isReadOnly());
  menu.addAction("Copy", this, &QPlainTextEdit::copy);
  menu.addAction("Paste", this, &QPlainTextEdit::paste)->setEnabled(!isReadOnly());
  menu.addSeparator();
  menu.addAction("Select all", this, &QPlainTextEdit::selectAll);
  menu.addSeparator();
  menu.addAction("Alternative Editor...", this, [this] { OpenAlternativeEditor(false); });
  menu.addAction("Alternative Editor (selected line)...", this,
                 [this] { OpenAlternativeEditor(true); });
  menu.exec(event->globalPos());
}

void TPlusMemo::paintEvent(QPaintEvent* event) {
  // A pending rebuild runs now so the paint shows current line backgrounds.
  if (FLineTimer.isActive()) {
    FLineTimer.stop();
    RebuildLineColors();
  }
  QPlainTextEdit::paintEvent(event);
  if (FRightLine) {
    const int x = RightLineX();
    if (x >= 0 && x < viewport()->width()) {
      QPainter p(viewport());
      p.setPen(C(kRightLineColor));
      p.drawLine(x, event->rect().top(), x, event->rect().bottom());
    }
  }
}

void TPlusMemo::ScheduleLineColors() {
  if (!FLineTimer.isActive()) FLineTimer.start();
}

void TPlusMemo::RebuildLineColors() {
  // Whole-width backgrounds cannot come from the highlighter: they are extra
  // selections, so the document itself is never changed.
  QList<QTextEdit::ExtraSelection> selections;
  // Without log highlighting or key lines nothing is scanned. The empty list still goes to
  // setExtraSelections, so old backgrounds are cleared.
  if (aaa_HighlightLog || !FKeyLines.empty()) {
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
      const TPlusMemoLine line = PlusMemo_LineColors(S(b.text()), aaa_HighlightLog, FKeyLines);
      // Lines without their own background get no selection; their text colour comes from the
      // highlighter.
      if (!line.Special || line.Background == clNone) continue;
      QTextEdit::ExtraSelection sel;
      sel.cursor = QTextCursor(b);
      sel.format.setBackground(C(line.Background));
      sel.format.setProperty(QTextFormat::FullWidthSelection, true);
      selections.push_back(sel);
    }
  }
  setExtraSelections(selections);
}

int TPlusMemo::LineCount() const {
  if (document()->isEmpty()) return 0;
  const int n = document()->blockCount();
  // Examples: "a\nb\n" has three blocks with an empty last one, so 2; "a" gives 1; an empty
  // document gives 0.
  return document()->lastBlock().text().isEmpty() ? n - 1 : n;
}

std::string TPlusMemo::Text() const { return S(toPlainText()); }

void TPlusMemo::SetText(const std::string& text) { setPlainText(Q(text)); }

void TPlusMemo::AppendLines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  QString block;
  for (const std::string& l : lines) {
    if (!block.isEmpty()) block += '\n';
    block += Q(l);
  }
  // One edit for the batch; a text that ends in a break takes the lines as they are.
  if (!document()->isEmpty() && !document()->lastBlock().text().isEmpty()) block.prepend('\n');
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  c.insertText(block);
}

void TPlusMemo::OpenAlternativeEditor(bool lineOnly) {
  Tdlg_AlternativePM dlg(this);
  // The caret line is taken before the dialog runs, and the text is written back there.
  const QTextBlock caretLine = textCursor().block();
  dlg.Memo1->setPlainText(lineOnly ? caretLine.text() : toPlainText());
  dlg.SingleLine = lineOnly;
  dlg.Memo1->setReadOnly(isReadOnly());
  QFont f = dlg.Memo1->font();
  f.setFamily(font().family());
  f.setPointSize(font().pointSize());
  dlg.Memo1->setFont(f);
  // At least 800 by 600 scaled pixels, or the memo's own size if that is larger.
  dlg.resize(std::max(width(), MyDpi_Scale(800)), std::max(height(), MyDpi_Scale(600)));
  MyForm_CenterInWorkArea(&dlg);
  dlg.Memo1->setFocus();
  if (OnAlternativeEditor) OnAlternativeEditor(&dlg);
  if (dlg.exec() != QDialog::Accepted) return;
  // A read-only editor keeps its text: OK only closes the dialog.
  if (isReadOnly()) return;
  if (lineOnly) {
    // Line breaks are removed and controls trimmed, so the edit stays one line.
    std::string text = S(dlg.Memo1->toPlainText());
    text.erase(
        std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
        text.end());
    // The cursor starts at the line's beginning and selects to its end, so insertText replaces the
    // whole line.
    QTextCursor c(caretLine);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    c.insertText(Q(MyTrimControls(text)));
  } else {
    setPlainText(dlg.Memo1->toPlainText());
  }
}

// ---- Alternative editor ----------------------------------------------------------

Tdlg_AlternativePM::Tdlg_AlternativePM(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Alternative Editor (optimized for Unicode characters)");
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  resize(MyDpi_Scale(586), MyDpi_Scale(460));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ToolBar1 = new TZKToolBar(this);
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ToolBar1->addAction("Text Size +", this, [this] { pbIncTextSizeClick(); });
  ToolBar1->addSeparator();
  ToolBar1->addAction("Text Size -", this, [this] { pbDecTextSizeClick(); });
  layout->addWidget(ToolBar1);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The filter enforces single-line input when SingleLine is set.
  Memo1->installEventFilter(this);
  layout->addWidget(Memo1, 1);
  auto* bottom = new TZKPanel(this);
  bottom->setFixedHeight(MyDpi_Scale(50));
  auto* buttons = new QHBoxLayout(bottom);
  buttons->addStretch();
  auto* ok = new QPushButton("OK", bottom);
  auto* cancel = new QPushButton("Cancel", bottom);
  for (QPushButton* b : {ok, cancel}) {
    b->setFixedSize(MyDpi_Scale(75), MyDpi_Scale(25));
    buttons->addWidget(b);
  }
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(bottom);
  // SingleLine starts false; the caller sets it after construction.
  MyForm_Setup(this);
  SingleLine = false;
}

void Tdlg_AlternativePM::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  MyForm_PlaceOnShow(this, false);
}

void Tdlg_AlternativePM::pbIncTextSizeClick() {
  QFont f = Memo1->font();
  f.setPointSize(f.pointSize() + 1);
  Memo1->setFont(f);
}

void Tdlg_AlternativePM::pbDecTextSizeClick() {
  QFont f = Memo1->font();
  // Sizes below 9 are not reduced, so 8 points is the smallest: 9 becomes 8, and 8 stays.
  if (f.pointSize() < 9) return;
  f.setPointSize(f.pointSize() - 1);
  Memo1->setFont(f);
}

bool Tdlg_AlternativePM::eventFilter(QObject* watched, QEvent* event) {
  // One line: Return, Enter and Tab are dropped by key; Backspace and the
  // Ctrl shortcuts still work.
  if (watched == Memo1 && SingleLine && event->type() == QEvent::KeyPress) {
    // Returning true swallows the key; Backtab is the Shift+Tab variant and is dropped too.
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab ||
        key == Qt::Key_Backtab)
      return true;
  }
  return QDialog::eventFilter(watched, event);
}
