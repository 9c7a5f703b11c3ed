/*
 * Builds and runs a modal dialog with an icon, an optional header, a mark-up message, an optional
 * check box and a row of buttons, plus the routines and UI hooks that use it. The constructor
 * makes the panels, and Setup, SetHeader, SetMessage and AddCheckBox only record content. On the
 * first show, Arrange creates the buttons and fixes every size once. The dialog closes only
 * through a button, whose 1-based tag becomes the result, or through Esc where that is allowed;
 * any other close request beeps. The hooks run these dialogs on the GUI thread, or write to stderr
 * when there is no GUI.
 */
#include "components/mytaskdialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QThread>

#include "components/markuptext.h"
#include "components/myskin.h"
#include "components/zkcheckbox.h"
#include "components/zkhtmlabel.h"
#include "components/zkiconimage.h"
#include "components/zkpanel.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/gui/myimagelist.h"
#include "foundation/mycase.h"
#include "foundation/mytool.h"
#include "foundation/myuihooks.h"
#include "foundation/myurlmask.h"
#include "tracing/mytrace.h"
#include "web/myhtmltools.h"

namespace {

// Cleared while a message or choice dialog runs and restored afterwards by PleaseWaitGuard; the
// ChoiceCheck routines leave it untouched.
bool gPleaseWait = false;

// Passes the length explicitly, so the whole byte string is converted as UTF-8, embedded NULs
// included.
QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Every layout number below goes through this, so design pixels follow the screen's DPI.
int S(int px) { return MyDpi_Scale(px); }

// Heights the form's design gives its template controls.
constexpr int kButtonHeight = 25;
constexpr int kCheckBoxHeight = 17;
constexpr int kButtonPanelHeight = 42;
constexpr int kClientWidth = 420;
constexpr int kBorder = 12;

}  // namespace

// A read-and-reset: the old value is returned so the caller can put it back later.
bool MyPleaseWait_ClearFlag() {
  const bool old = gPleaseWait;
  gPleaseWait = false;
  return old;
}

void MyPleaseWait_SetFlag(bool on) { gPleaseWait = on; }

// The fixed tags are rewritten first and URLs are linkified last, so linkifying sees the final
// mark-up; for example "a\r\nb" becomes "a<br>b" before that step.
std::string MyTaskDialog_TextToMarkup(const std::string& text) {
  std::string s = MyStringReplace(text, "<highlight>",
                                  "<font color=\"#ff0000\"><background color=\"#ffffaa\">", true);
  s = MyStringReplace(s, "</highlight>", "</background></font>", true);
  s = MyStringReplace(s, "<h1>", "<b>", true);
  s = MyStringReplace(s, "</h1>", "</b>", true);
  s = MyStringReplace(s, "<p>", "<br><br>", true);
  s = MyStringReplace(s, "\r\n", "<br>", true);
  return MyHtml_LinkifyUrls(s);
}

// FPanel1 is the white top area holding FPanel3, the icon column, and FPanel4, with the header and
// message. FPanelRB, the check-box strip, stays hidden until AddCheckBox. FPanel2 is the grey
// button strip. The starting size is 420 by 200 scaled, and AddButtons may widen it.
TMyTaskDialog::TMyTaskDialog(QWidget* parent) : TMyForm<QDialog>(parent, true) {
  // No close box: a button or Esc closes it.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);

  FImageList32 = new ImageList(32, 32, this);
  FImageList32->Add(MyMsgBox_Icon(true));
  FImageList32->Add(MyMsgBox_Icon(false));

  FPanel1 = new TZKPanel(this);
  FPanel1->SetColor(clWhite);
  FPanel3 = new QWidget(FPanel1);
  FIcon = new TZKIconImage(FPanel3);
  FIcon->SetAutoSize(true);
  FIcon->SetImages(FImageList32);
  FIcon->SetImageIndex(1);
  FPanel4 = new QWidget(FPanel1);
  FHeader = new QLabel(FPanel4);
  FHeader->hide();
  FMessage = new TZKHtmLabel(FPanel4);
  // Vertical auto-size is left on while the message is set; Arrange turns it off before giving the
  // label its final geometry.
  FMessage->Setaaa_AutoSizeVertical(true);
  connect(FMessage, &TZKHtmLabel::linkClick, this,
          [](const QString& href) { MyShell_Open(href.toStdString()); });
  FPanelRB = new QWidget(this);
  FPanelRB->hide();
  FPanel2 = new TZKPanel(this);
  FPanel2->SetColor(0xF0F0F0);
  FPanel2->SetMyLineUpper(true);
  resize(S(kClientWidth), S(200));
}

TMyTaskDialog::~TMyTaskDialog() = default;

// Only stores its arguments: the buttons are made in Arrange, so the captions must be set before
// the first show.
void TMyTaskDialog::Setup(int32_t kind, const std::vector<std::string>& captions,
                          bool firstButton) {
  FKind = kind;
  FCaptions = captions;
  FFirstButton = firstButton;
}

// Kept as text and put into the label only in Arrange, which also decides whether the header
// shows.
void TMyTaskDialog::SetHeader(const std::string& header) { FHeaderText = header; }

void TMyTaskDialog::SetMessage(const std::string& markup) { FMessage->SetCaption(markup); }

void TMyTaskDialog::SetStayOnTop(bool top) {
  FStayOnTop = top;
  setWindowFlag(Qt::WindowStaysOnTopHint, top);
}

// FCheckState follows the box through toggled, so CheckBoxState can still be read after exec
// returns. The height is fixed at 17 scaled pixels, and the width comes from auto-size.
void TMyTaskDialog::AddCheckBox(const std::string& caption, bool checked) {
  FCheckState = checked;
  FCheckBox = new TZKCheckBox(FPanelRB);
  FCheckBox->SetMyAutoSize(true);
  FCheckBox->resize(FCheckBox->width(), S(kCheckBoxHeight));
  FCheckBox->SetCaption(caption);
  FCheckBox->SetChecked(checked);
  connect(FCheckBox, &QCheckBox::toggled, this, [this](bool on) { FCheckState = on; });
  FPanelRB->show();
}

// Each button is 15 pixels of padding on each side of its caption width (ampersands not counted)
// and at least 75 wide. At scale 1, a 30-pixel caption gives 60, raised to 75, while an 80-pixel
// caption gives 110.
void TMyTaskDialog::AddButtons() {
  const QFontMetrics fm(font());
  int sum = 0;
  std::vector<int> widths;
  for (size_t i = 0; i < FCaptions.size(); ++i) {
    auto* b = new QPushButton(Q(FCaptions[i]), FPanel2);
    // Only an exact, case-sensitive "Cancel" caption enables Esc.
    if (FCaptions[i] == "Cancel") FEscAllowed = true;
    // No button is the default: Enter presses only the focused one (keyPressEvent).
    b->setAutoDefault(false);
    b->setDefault(false);
    // The tag is the 1-based index, which Button1Click makes the dialog's result.
    b->setProperty("tag", static_cast<int>(i + 1));
    connect(b, &QPushButton::clicked, this, [this, b] { Button1Click(b); });
    const int w = std::max(S(15) + TextWidthNoAmp(fm, FCaptions[i]) + S(15), S(75));
    b->resize(w, S(kButtonHeight));
    b->show();  // made while the dialog is being shown
    widths.push_back(w);
    sum += w;
    FButtons.push_back(b);
    // Only the first button is remembered, and showEvent focuses it.
    if (i == 0 && FFirstButton) FFirst = b;
  }
  const int total = sum + S(13) * static_cast<int>(FButtons.size());
  // total allows a 13-pixel gap after each button. For example, three 75-pixel buttons give 225 +
  // 39 = 264; a 420-wide dialog keeps its width and the first button starts at x = 156.
  if (width() < total) resize(total + S(13) + S(10), height());
  // From the client width: the last button ends 13 pixels inside the edge.
  int x = width() - total;
  for (size_t i = 0; i < FButtons.size(); ++i) {
    // The buttons are centred vertically in the 42-pixel strip: 21 - 12 = 9 at scale 1.
    FButtons[i]->move(x, S(kButtonPanelHeight) / 2 - S(kButtonHeight) / 2);
    x += widths[i] + S(13);
  }
}

void TMyTaskDialog::Arrange() {
  // Guarded so that showing the dialog again does not add a second row of buttons.
  if (FArranged) return;
  FArranged = true;
  setWindowTitle(QGuiApplication::applicationDisplayName());

  const int iconSize = MyDpi_IconSize(32);
  FImageList32->SetSize(iconSize, iconSize);
  // The icon column is the scaled icon width plus 20.
  const int column = S(20) + FImageList32->Width();

  AddButtons();
  const int w = width();

  QFont hf(Q(MyDefaultFontName()));
  hf.setPointSize(MyDefaultFontSize() + 3);
  FHeader->setFont(hf);
  QPalette pal = FHeader->palette();
  pal.setColor(QPalette::WindowText, ColorToQColor(0xAA3300));
  FHeader->setPalette(pal);
  FHeader->setText(Q(FHeaderText));
  const bool header = !FHeaderText.empty();
  FHeader->setVisible(header);
  const int headerHeight = header ? QFontMetrics(hf).height() + S(8) : 0;

  const int panel4Width = w - column;
  const int labelWidth = panel4Width - 2 * S(kBorder);
  // Measured at the width the label will really get: the area beside the icon, less a border on
  // each side.
  const int measured = FMessage->heightForWidth(labelWidth);
  const int h = std::max(measured, S(30));

  // The strip is 10 pixels above the box, the box itself, and 4 pixels below it.
  const int rbHeight = FCheckBox ? S(10) + FCheckBox->height() + S(4) : 0;
  const int panel2Height = S(kButtonPanelHeight);
  // At scale 1, with no header or check box and a 50-pixel message, this gives 24 + 50 + 42 = 116,
  // and panel1Height is 74.
  const int clientHeight = 2 * S(10) + S(4) + h + panel2Height + headerHeight + rbHeight;
  const int panel1Height = clientHeight - panel2Height - rbHeight;

  FPanel1->setGeometry(0, 0, w, panel1Height);
  FPanel3->setGeometry(0, 0, column, panel1Height);
  FIcon->move((column - FIcon->width()) / 2, S(kBorder));
  FPanel4->setGeometry(column, 0, panel4Width, panel1Height);
  FHeader->setGeometry(S(kBorder), S(kBorder), labelWidth, headerHeight);
  FMessage->Setaaa_AutoSizeVertical(false);
  FMessage->setGeometry(S(kBorder), S(kBorder) + headerHeight, labelWidth, h);
  if (FCheckBox) {
    FPanelRB->setGeometry(0, panel1Height, w, rbHeight);
    // Aligns the box 16 pixels right of the message's left edge, measured in dialog coordinates.
    FCheckBox->move(FPanel4->x() + FMessage->x() + S(16), 0);
  }
  FPanel2->setGeometry(0, panel1Height + rbHeight, w, panel2Height);
  // A fixed size stops the user from resizing a layout computed only once.
  setFixedSize(w, clientHeight);
}

void TMyTaskDialog::showEvent(QShowEvent* event) {
  // The layout is done before the base show handling, so centring below uses the final size.
  Arrange();
  TMyForm<QDialog>::showEvent(event);
  MyForm_CenterInWorkArea(this);
  // Runs after the work-area centring and overrides it when its conditions hold.
  CenterOnMainForm(MyScreen_Info(this));
  if (!FActivated) {
    FActivated = true;
    // Focus is set only on the first show, so a later show does not move it.
    if (FFirst) FFirst->setFocus();
  }
}

void TMyTaskDialog::CenterOnMainForm(const TMyScreenInfo& screens) {
  const QWidget* main = MyForm_MainForm();
  // With one monitor or no main form, the work-area centring stays.
  if (screens.MonitorCount <= 1 || !main) return;
  // A hidden or minimized main form gives its normal geometry, so the dialog lands where that
  // window would be restored.
  const QRect r = MyForm_IsVisibleNotMinimized(main) ? main->geometry() : main->normalGeometry();
  move(r.left() + (r.width() - width()) / 2, r.top() + (r.height() - height()) / 2);
}

void TMyTaskDialog::Button1Click(QPushButton* button) {
  FResult = button->property("tag").toInt();
  TryClose();
}

void TMyTaskDialog::ActionCloseExecute() {
  // Returns silently, without a beep, when Esc is not allowed.
  if (!FEscAllowed) return;
  FClosedByEsc = true;
  TryClose();
}

// Closing is allowed after a permitted Esc or once a button has set a result of 1 or more.
bool TMyTaskDialog::FormCloseQuery() const { return (FEscAllowed && FClosedByEsc) || FResult >= 1; }

void TMyTaskDialog::TryClose() {
  if (!FormCloseQuery()) {
    MyBeep();
    return;
  }
  // Set before done so that closeEvent accepts any close that follows.
  FClosing = true;
  done(FResult >= 1 ? FResult : 0);
}

// QDialog's own Esc handling comes here, so it obeys the same permission.
void TMyTaskDialog::reject() { ActionCloseExecute(); }

void TMyTaskDialog::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  // Only a plain Enter, keypad or not, is handled here; every other key, Esc included, goes to the
  // base class.
  if (!enter || mods != Qt::NoModifier) {
    TMyForm<QDialog>::keyPressEvent(event);
    return;
  }
  // Enter after a tick in the check box must not answer with a button the
  // user never chose: anywhere but on a button it presses nothing.
  for (QPushButton* b : FButtons) {
    if (b == focusWidget() && b->isEnabled()) {
      b->click();
      break;
    }
  }
  event->accept();
}

void TMyTaskDialog::closeEvent(QCloseEvent* event) {
  // Any other close request, such as from the window manager, is accepted only through TryClose or
  // when the close rule already holds.
  if (FClosing || FormCloseQuery()) {
    event->accept();
    return;
  }
  event->ignore();
  MyBeep();
}

// ---- Routines ------------------------------------------------------------------

namespace {

// A question belongs to the main window; a message and a question with a
// check box belong to no window.
int32_t RunDialog(QWidget* owner, int32_t kind, const std::string& header,
                  const std::string& message, const std::vector<std::string>& buttons, bool top,
                  bool escAlways, const std::string* checkCaption, bool* checked) {
  // As on Esc, with no button pressed.
  if (MyUi_NobodyAnswers()) {
    // Header and message are joined by a blank line; -1 can never be a button tag, since tags
    // start at 1.
    MyUi_Unshown(header.empty() ? message : header + "\r\n\r\n" + message);
    return -1;
  }
  TMyTaskDialog dialog(owner);
  // true makes the first button take focus on show.
  dialog.Setup(kind, buttons, true);
  dialog.SetStayOnTop(top);
  // A dialog names addresses as it was given them: their passwords never show.
  dialog.SetHeader(MyUrl_HidePasswords(header));
  // Passwords are hidden before the text becomes mark-up.
  dialog.SetMessage(MyTaskDialog_TextToMarkup(MyUrl_HidePasswords(message)));
  if (escAlways) dialog.SetEscAllowed(true);
  if (checkCaption) dialog.AddCheckBox(*checkCaption, *checked);
  dialog.exec();
  // Copied back after exec, whether the dialog ended by a button or by Esc.
  if (checked) *checked = dialog.CheckBoxState();
  return dialog.Result();
}

// Clears the flag on construction and restores the old value at scope exit, even if the dialog
// throws.
struct PleaseWaitGuard {
  bool old = MyPleaseWait_ClearFlag();
  ~PleaseWaitGuard() { MyPleaseWait_SetFlag(old); }
};

}  // namespace

void MyTaskDialog_Message(const std::string& header, const std::string& message) {
  MyTaskDialog_MessageEx(header, message, false);
}

void MyTaskDialog_MessageEx(const std::string& header, const std::string& message, bool top) {
  MY_TRACE("MyTaskDialog_MessageEx");
  PleaseWaitGuard guard;
  // A message always allows Esc and has no owner window.
  RunDialog(nullptr, 0, header, message, {"OK"}, top, true, nullptr, nullptr);
}

int32_t MyTaskDialog_Choice(const std::string& header, const std::string& message,
                            const std::vector<std::string>& buttons) {
  return MyTaskDialog_ChoiceEx(header, message, buttons, false);
}

int32_t MyTaskDialog_ChoiceTop(const std::string& header, const std::string& message,
                               const std::vector<std::string>& buttons) {
  return MyTaskDialog_ChoiceEx(header, message, buttons, true);
}

int32_t MyTaskDialog_ChoiceEx(const std::string& header, const std::string& message,
                              const std::vector<std::string>& buttons, bool top) {
  MY_TRACE("MyTaskDialog_ChoiceEx");
  PleaseWaitGuard guard;
  // Esc is allowed here only if one of the buttons is captioned exactly "Cancel".
  return RunDialog(MyForm_MainForm(), 2, header, message, buttons, top, false, nullptr, nullptr);
}

int32_t MyTaskDialog_ChoiceCheck(const std::string& header, const std::string& message,
                                 const std::string& checkCaption,
                                 const std::vector<std::string>& buttons, bool& checked) {
  return MyTaskDialog_ChoiceCheckEx(header, message, checkCaption, buttons, false, checked);
}

int32_t MyTaskDialog_ChoiceCheckEx(const std::string& header, const std::string& message,
                                   const std::string& checkCaption,
                                   const std::vector<std::string>& buttons, bool top,
                                   bool& checked) {
  MY_TRACE("MyTaskDialog_ChoiceCheckEx");
  // No PleaseWaitGuard here, so the flag stays as it is during this dialog.
  return RunDialog(nullptr, 5, header, message, buttons, top, false, &checkCaption, &checked);
}

namespace {

// True only when the instance is a QApplication, not a bare QCoreApplication.
bool HaveGui() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// On the application thread the job runs directly. From any other thread it is queued to that
// thread, and the caller blocks until it finishes, so capturing answer by reference stays valid.
// The result type must be default-constructible and assignable.
template <class F>
auto OnGuiThread(F job) -> decltype(job()) {
  QCoreApplication* app = QCoreApplication::instance();
  if (QThread::currentThread() == app->thread()) return job();
  decltype(job()) answer{};
  QMetaObject::invokeMethod(
      app, [&] { answer = job(); }, Qt::BlockingQueuedConnection);
  return answer;
}

}  // namespace

void MyTaskDialog_InstallUiHooks() {
  MY_TRACE("MyTaskDialog_InstallUiHooks");
  TMyUiHooks hooks;
  hooks.info = [](const std::string& text, bool top) {
    if (!HaveGui()) {
      std::fprintf(stderr, "%s\n", text.c_str());
      return;
    }
    // The system's information box: a message often names a file, and a name
    // is shown as it stands, never read as mark-up.
    OnGuiThread([&] {
      if (top) {
        MyMsgBox_InfoTop(text);
      } else {
        MyMsgBox_Info(text);
      }
      return 0;
    });
  };
  hooks.message = [](const std::string& header, const std::string& text) {
    if (!HaveGui()) {
      std::fprintf(stderr, "%s\n%s\n", header.c_str(), text.c_str());
      return;
    }
    OnGuiThread([&] {
      MySetCursor(0);
      MyTaskDialog_Message(header, text);
      return 0;
    });
  };
  hooks.yesNoCancel = [](const std::string& text, bool top) -> int32_t {
    // Without a GUI nobody can answer, so the reply is Cancel.
    if (!HaveGui()) return MY_IDCANCEL;
    return OnGuiThread([&] {
      MySetCursor(0);
      const int32_t r = MyTaskDialog_ChoiceEx("", text, {"Yes", "No", "Cancel"}, top);
      // Tags 1 and 2 map to Yes and No; anything else, including -1 when nobody answers, counts as
      // Cancel.
      return r == 1 ? MY_IDYES : r == 2 ? MY_IDNO : MY_IDCANCEL;
    });
  };
  // The try-again question of a file that cannot be deleted or replaced names
  // the file, so it is the plain system box: a name is shown as it stands,
  // never read as mark-up.
  hooks.yesNo = [](const std::string& text, bool) { return MyMsgBox_YesNoTop(text); };
  MyUiHooks_Install(hooks);
}
