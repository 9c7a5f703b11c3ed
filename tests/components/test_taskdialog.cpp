#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <memory>

#include "components/markuptext.h"
#include "components/mytaskdialog.h"
#include "components/zkcheckbox.h"
#include "components/zkhtmlabel.h"
#include "components/zkpanel.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/myfiles.h"
#include "foundation/mytool.h"
#include "foundation/myuihooks.h"
#include "regex/myregextools.h"
#include "tests/components/componentstest.h"
#include "tests/foundation_gui/guitestsupport.h"
#include "tests/support/testsupport.h"
#include "tracing/myexcept.h"

namespace {

int gBeeps = 0;
void CountBeep() { ++gBeeps; }

class TaskDialogTest : public testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    MyDpi_SetOverride(96);
    gBeeps = 0;
    TMyKeyStateHooks hooks;
    hooks.Beep = &CountBeep;
    MyKeyState_SetHooks(hooks);
    savedBeepOn_ = MyBeepOn;
    MyBeepOn = true;
  }
  void TearDown() override {
    MyForm_SetMainForm(nullptr);
    MyDpi_SetOverride(0);
    MyKeyState_SetHooks(TMyKeyStateHooks{});
    MyBeepOn = savedBeepOn_;
  }
  bool savedBeepOn_ = false;
};

TMyTaskDialog* AsDialog(QWidget* w) {
  auto* d = dynamic_cast<TMyTaskDialog*>(w);
  EXPECT_NE(d, nullptr);
  return d;
}

void PressEsc(QWidget* w) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
}

TEST(TaskDialogMarkup, TextToMarkup) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"<highlight>x</HIGHLIGHT>",
       "<font color=\"#ff0000\"><background color=\"#ffffaa\">x</background></font>"},
      {"<H1>Title</h1>", "<b>Title</b>"},
      {"a<p>b", "a<br><br>b"},
      {"one\r\ntwo\nthree", "one<br>two\nthree"},
      {"see http://127.0.0.1/x now",
       "see <a href=\"http://127.0.0.1/x\">http://127.0.0.1/x</a> now"},
  };
  for (const Case& c : cases) EXPECT_EQ(MyTaskDialog_TextToMarkup(c.in), c.out) << c.in;
  const std::string bracketed = MyTaskDialog_TextToMarkup("mail &lt;http://127.0.0.1/&gt;");
  EXPECT_NE(bracketed.find("&lt;<a href="), std::string::npos) << bracketed;
  EXPECT_NE(bracketed.find("</a>&gt;"), std::string::npos) << bracketed;
}

TEST_F(TaskDialogTest, MessageClosesWithEsc) {
  QPointer<QWidget> seen;
  bool headerShown = true;
  int buttons = 0;
  ModalAnswerer answer([&](QWidget* w) {
    seen = w;
    TMyTaskDialog* d = AsDialog(w);
    headerShown = d->Header()->isVisible();
    buttons = static_cast<int>(d->Buttons().size());
    EXPECT_EQ(d->Buttons()[0]->text(), "OK");
    PressEsc(w);
  });
  MyTaskDialog_Message("", "Nothing to report.");
  EXPECT_EQ(answer.Seen(), 1);
  EXPECT_FALSE(headerShown);
  EXPECT_EQ(buttons, 1);
  EXPECT_EQ(gBeeps, 0);
}

TEST_F(TaskDialogTest, ChoiceResultsAndRefusedClose) {
  struct Case {
    std::vector<std::string> buttons;
    bool escCloses;
    int press;  // 0: none after Esc
    int want;
  } cases[] = {
      {{"Yes", "No"}, false, 2, 2},
      {{"OK", "Cancel"}, true, 0, -1},
      {{"Retry", "Cancel", "Ignore"}, true, 0, -1},
      {{"OK", "Exit"}, false, 1, 1},
  };
  for (const Case& c : cases) {
    bool stillOpenAfterEsc = false, stillOpenAfterClose = false;
    int beepsAfterClose = 0;
    ModalAnswerer answer([&](QWidget* w) {
      TMyTaskDialog* d = AsDialog(w);
      w->close();  // as the window manager's close would
      stillOpenAfterClose = w->isVisible();
      beepsAfterClose = gBeeps;
      PressEsc(w);
      stillOpenAfterEsc = w->isVisible();
      if (c.press > 0) d->Buttons()[size_t(c.press - 1)]->click();
    });
    gBeeps = 0;
    EXPECT_EQ(MyTaskDialog_Choice("Question", "Go on?", c.buttons), c.want);
    EXPECT_TRUE(stillOpenAfterClose);
    EXPECT_EQ(beepsAfterClose, 1);
    EXPECT_EQ(stillOpenAfterEsc, !c.escCloses);
  }
}

TEST_F(TaskDialogTest, WindowFlagsCaptionAndStayOnTop) {
  for (bool top : {false, true}) {
    Qt::WindowFlags flags;
    QString title;
    ModalAnswerer answer([&](QWidget* w) {
      flags = w->windowFlags();
      title = w->windowTitle();
      AsDialog(w)->Buttons()[0]->click();
    });
    const int32_t r = top ? MyTaskDialog_ChoiceTop("", "Embed?", {"Embed MAP file", "Cancel"})
                          : MyTaskDialog_Choice("", "Embed?", {"Embed MAP file", "Cancel"});
    EXPECT_EQ(r, 1);
    EXPECT_EQ(flags.testFlag(Qt::WindowStaysOnTopHint), top);
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_EQ(title, QGuiApplication::applicationDisplayName());
  }
}

// A question belongs to the main window, a message and a question with a check
// box to no window, whichever window is active.
TEST_F(TaskDialogTest, EachKindHasItsOwner) {
  QWidget main, other;
  main.show();
  other.show();
  QApplication::setActiveWindow(&other);
  for (QWidget* registered : {&main, static_cast<QWidget*>(nullptr)}) {
    MyForm_SetMainForm(registered);
    std::vector<QWidget*> owners;
    ModalAnswerer answer(
        [&](QWidget* w) {
          owners.push_back(w->parentWidget());
          AsDialog(w)->Buttons()[0]->click();
        },
        true);
    MyTaskDialog_Message("", "Done.");
    MyTaskDialog_Choice("", "Go on?", {"Yes", "No"});
    bool checked = false;
    MyTaskDialog_ChoiceCheck("", "Go on?", "Do not show again", {"Continue", "Cancel"}, checked);
    EXPECT_EQ(owners, (std::vector<QWidget*>{nullptr, registered, nullptr}));
  }
}

// With more than one monitor the dialog stands in the middle of the main
// window, not of the window that is active; with one it stays where it is.
TEST_F(TaskDialogTest, CentredOnTheMainWindowWithMoreMonitors) {
  QWidget main, other;
  main.setGeometry(100, 80, 900, 700);
  main.show();
  other.setGeometry(400, 300, 200, 100);
  other.show();
  QApplication::setActiveWindow(&other);
  MyForm_SetMainForm(&main);
  TMyTaskDialog d(&other);
  d.Setup(2, {"OK"}, true);
  d.SetMessage("Go on?");
  d.Arrange();
  d.move(5, 6);
  TMyScreenInfo screens = MyScreen_Info(&d);
  screens.MonitorCount = 1;
  d.CenterOnMainForm(screens);
  EXPECT_EQ(d.pos(), QPoint(5, 6));
  screens.MonitorCount = 2;
  d.CenterOnMainForm(screens);
  const QRect m = main.geometry();
  EXPECT_EQ(d.pos(), QPoint(m.left() + (m.width() - d.width()) / 2,
                            m.top() + (m.height() - d.height()) / 2));
  MyForm_SetMainForm(nullptr);
  d.move(5, 6);
  d.CenterOnMainForm(screens);
  EXPECT_EQ(d.pos(), QPoint(5, 6));
}

TEST_F(TaskDialogTest, ChoiceCheckReturnsTheBoxState) {
  for (bool initial : {true, false}) {
    for (bool toggle : {false, true}) {
      ModalAnswerer answer([&](QWidget* w) {
        TMyTaskDialog* d = AsDialog(w);
        ASSERT_NE(d->CheckBox(), nullptr);
        EXPECT_EQ(d->CheckBox()->Checked(), initial);
        if (toggle) d->CheckBox()->click();
        d->Buttons()[0]->click();
      });
      bool state = initial;
      EXPECT_EQ(MyTaskDialog_ChoiceCheck("Edit/Delete Bookmark", "Text", "Do not show again",
                                         {"Continue", "Cancel"}, state),
                1);
      EXPECT_EQ(state, initial != toggle) << initial << toggle;
    }
  }
}

// No button is the default: Enter presses the button that has the focus and,
// on the check box or anywhere else, none at all. Space still ticks the box.
TEST_F(TaskDialogTest, EnterPressesOnlyTheFocusedButton) {
  enum class Focus { TickedByMouse, TabbedTo, Continue, Cancel };
  struct Case {
    Focus focus;
    Qt::Key key;
    int want;  // 0: nothing pressed
    bool checked;
  } cases[] = {
      {Focus::TickedByMouse, Qt::Key_Return, 0, true},
      {Focus::TickedByMouse, Qt::Key_Enter, 0, true},
      {Focus::TabbedTo, Qt::Key_Return, 0, false},
      {Focus::Continue, Qt::Key_Return, 1, false},
      {Focus::Cancel, Qt::Key_Return, 2, false},
      {Focus::Cancel, Qt::Key_Enter, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.focus) << " " << c.key);
    bool openAfterEnter = false;
    int32_t resultAfterEnter = 0;
    bool checkedAfterEnter = false;
    ModalAnswerer answer([&](QWidget* w) {
      TMyTaskDialog* d = AsDialog(w);
      ASSERT_TRUE(QTest::qWaitForWindowActive(d));
      TZKCheckBox* box = d->CheckBox();
      QPushButton* cont = d->Buttons()[0];
      QPushButton* cancel = d->Buttons()[1];
      // Leaves the dialog whatever goes wrong.
      struct Close {
        QPushButton* b;
        ~Close() {
          if (b->isVisible()) b->click();
        }
      } close{cont};
      switch (c.focus) {
        case Focus::TickedByMouse:
          QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->BoxWidth() / 2, box->height() / 2));
          ASSERT_TRUE(box->Checked());
          break;
        case Focus::TabbedTo:
          for (int i = 0; i < 10 && d->focusWidget() != box; ++i)
            QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
          break;
        case Focus::Continue:
          cancel->setFocus();
          cont->setFocus();
          break;
        case Focus::Cancel:
          cancel->setFocus();
          break;
      }
      QWidget* focused = d->focusWidget();
      ASSERT_EQ(focused, c.focus == Focus::Continue  ? cont
                         : c.focus == Focus::Cancel ? static_cast<QWidget*>(cancel)
                                                    : box);
      QTest::keyClick(focused, c.key);
      openAfterEnter = d->isVisible();
      resultAfterEnter = d->Result();
      checkedAfterEnter = box->Checked();
      if (c.focus == Focus::TabbedTo) {
        // Space ticks and unticks the box as ever.
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_TRUE(box->Checked());
        QTest::keyClick(box, Qt::Key_Space);
        EXPECT_FALSE(box->Checked());
      }
    });
    bool state = false;
    const int32_t r = MyTaskDialog_ChoiceCheck("Edit/Delete Bookmark", "Text", "Do not show again",
                                               {"Continue", "Cancel"}, state);
    ASSERT_EQ(answer.Seen(), 1);
    EXPECT_EQ(openAfterEnter, c.want == 0);
    EXPECT_EQ(resultAfterEnter, c.want == 0 ? -1 : c.want);
    EXPECT_EQ(checkedAfterEnter, c.checked);
    EXPECT_EQ(r, c.want == 0 ? 1 : c.want);
    EXPECT_EQ(state, c.checked);
  }
}

TEST_F(TaskDialogTest, ButtonsLieInsideTheClientArea) {
  struct Case {
    std::vector<std::string> captions;
    bool widens;
  } cases[] = {
      {{"OK"}, false},
      {{"Yes", "No", "Cancel"}, false},
      {{"OK", "A very long caption that cannot fit into the usual width of the dialog at all",
        "&Exit"},
       true},
  };
  for (const Case& c : cases) {
    TMyTaskDialog d;
    d.Setup(2, c.captions, true);
    d.SetMessage("Short.");
    const int before = d.width();
    d.Arrange();
    EXPECT_EQ(d.width() > before, c.widens);
    const auto& b = d.Buttons();
    ASSERT_EQ(b.size(), c.captions.size());
    const QRect client = d.rect();
    for (size_t i = 0; i < b.size(); ++i) {
      const QRect g(b[i]->mapTo(&d, QPoint(0, 0)), b[i]->size());
      EXPECT_TRUE(client.contains(g)) << c.captions[i];
      EXPECT_GE(g.width(), 75);
      EXPECT_EQ(g.height(), 25);
      if (i > 0) {
        EXPECT_EQ(g.left(), b[i - 1]->geometry().right() + 1 + 13);
      }
    }
    EXPECT_EQ(b.back()->geometry().right() + 1, d.width() - 13);
    if (c.widens) {
      EXPECT_EQ(b.front()->geometry().left(), 13 + 10);
    }
  }
}

TEST_F(TaskDialogTest, HeightFromTheMessage) {
  TMyTaskDialog one;
  one.Setup(0, {"OK"}, true);
  one.SetMessage("One line.");
  one.Arrange();
  EXPECT_EQ(one.MessageLabel()->height(), 30);
  EXPECT_FALSE(one.Header()->isVisibleTo(&one));
  EXPECT_EQ(one.height(), 2 * 10 + 4 + 30 + one.ButtonPanel()->height());

  TMyTaskDialog many;
  many.Setup(2, {"OK"}, true);
  many.SetHeader("Header");
  std::string text;
  for (int i = 0; i < 8; ++i) text += "Line " + std::to_string(i) + "<br>";
  many.SetMessage(text);
  many.AddCheckBox("Do not show again", false);
  many.Arrange();
  const int h = many.MessageLabel()->height();
  EXPECT_GT(h, 8 * 10);
  EXPECT_EQ(h, many.MessageLabel()->heightForWidth(many.MessageLabel()->width()));
  EXPECT_TRUE(many.Header()->isVisibleTo(&many));
  EXPECT_EQ(many.height(), 24 + h + many.ButtonPanel()->height() + many.Header()->height() +
                               many.CheckPanel()->height());
  // Check box under the message, button bar under the check box.
  EXPECT_EQ(many.CheckPanel()->geometry().bottom() + 1, many.ButtonPanel()->y());
  EXPECT_EQ(many.ButtonPanel()->geometry().bottom() + 1, many.height());
}

TEST_F(TaskDialogTest, LinksOpenAndTheDialogStays) {
  UrlRecorder recorder;
  QDesktopServices::setUrlHandler("http", &recorder, "open");
  bool openAfterLink = false;
  ModalAnswerer answer([&](QWidget* w) {
    TMyTaskDialog* d = AsDialog(w);
    TZKHtmLabel* label = d->MessageLabel();
    const QPoint onLink = FindLinkPoint(label);
    ASSERT_GE(onLink.x(), 0);
    SendMouse(label, QEvent::MouseButtonRelease, onLink);
    openAfterLink = w->isVisible();
    d->Buttons()[0]->click();
  });
  MyTaskDialog_Message("Links", "Read more at http://127.0.0.1/help today.");
  QDesktopServices::unsetUrlHandler("http");
  EXPECT_TRUE(openAfterLink);
  ASSERT_EQ(recorder.urls.size(), 1);
  EXPECT_EQ(recorder.urls[0], QUrl("http://127.0.0.1/help"));
}

// The core's messages and questions show this dialog; the try-again question
// of a file that cannot be deleted or replaced is the plain system box, so a
// file name holding mark-up is shown as it stands.
TEST_F(TaskDialogTest, CoreQuestionsShowTheDialog) {
  MyTaskDialog_InstallUiHooks();
  std::vector<std::string> seenCaptions;
  std::vector<std::string> texts;
  std::vector<Qt::TextFormat> formats;
  bool tryAgainOnTop = false;
  ModalAnswerer answer(
      [&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
          seenCaptions.push_back("box:");
          for (QAbstractButton* b : box->buttons()) {
            const QMessageBox::StandardButton kind = box->standardButton(b);
            seenCaptions.back() += kind == QMessageBox::Yes  ? "Yes|"
                                   : kind == QMessageBox::No ? "No|"
                                                             : "OK|";
          }
          texts.push_back(box->text().toStdString());
          formats.push_back(box->textFormat());
          tryAgainOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
          QAbstractButton* no = box->button(QMessageBox::No);
          (no != nullptr ? no : box->buttons().front())->click();
          return;
        }
        TMyTaskDialog* d = AsDialog(w);
        std::string captions;
        for (QPushButton* b : d->Buttons()) captions += b->text().toStdString() + "|";
        seenCaptions.push_back(captions);
        if (d->Buttons().size() == 1) {
          PressEsc(w);
        } else {
          d->Buttons()[1]->click();
        }
      },
      true);
  MyUi_Info("Error open file\r\n/tmp/<b>old</b>.html");
  EXPECT_EQ(MyUi_YesNoCancel("Close now?"), MY_IDNO);
  const std::string question =
      "Error: Cannot delete file /tmp/<b>old</b> &lt;1&gt;.html\r\n\r\nTry again? (recommended)";
  EXPECT_FALSE(MyUi_AskTryAgain(question));
  MyUiHooks_Clear();
  // A message and the try-again question name files: both are plain system boxes.
  ASSERT_EQ(seenCaptions.size(), 3u);
  EXPECT_EQ(seenCaptions[0], "box:OK|");
  EXPECT_EQ(seenCaptions[1], "Yes|No|Cancel|");
  EXPECT_EQ(seenCaptions[2], "box:Yes|No|");
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(formats, std::vector<Qt::TextFormat>(2, Qt::PlainText));
  EXPECT_EQ(texts[0], "Error open file\n/tmp/<b>old</b>.html");
  EXPECT_EQ(texts[1],
            "Error: Cannot delete file /tmp/<b>old</b> &lt;1&gt;.html\n\nTry again? (recommended)");
  EXPECT_TRUE(tryAgainOnTop);
}

TEST_F(TaskDialogTest, RegexErrorShowsItsHeaderLine) {
  MyTaskDialog_InstallUiHooks();
  std::string header, message;
  ModalAnswerer answer([&](QWidget* w) {
    TMyTaskDialog* d = AsDialog(w);
    header = d->Header()->text().toStdString();
    message = d->MessageLabel()->MarkupText();
    d->Buttons()[0]->click();
  });
  int64_t position = 0, length = 0;
  EXPECT_FALSE(MyRegex_Find("abc", "(a", position, length, true));
  MyUiHooks_Clear();
  EXPECT_EQ(header, "Error executing regular expression");
  EXPECT_EQ(message.find("Error executing regular expression"), std::string::npos);
  EXPECT_NE(message.find("Error #103"), std::string::npos);
}

TEST_F(TaskDialogTest, SummaryScreenshot) {
  TMyTaskDialog d;
  d.Setup(2, {"OK", "Exit"}, true);
  d.SetMessage(MyTaskDialog_TextToMarkup("0 warnings found\r\n<b>2 errors found</b>"));
  d.show();
  QApplication::processEvents();
  for (QPushButton* b : d.Buttons()) EXPECT_TRUE(b->isVisible());
  EXPECT_TRUE(d.Buttons()[0]->hasFocus());
  const QImage img = d.grab().toImage();
  const testsupport::TempDir dir;
  const std::string path = dir.File("taskdialog_summary.png");
  ASSERT_TRUE(img.save(QString::fromStdString(path))) << path;
  // The button bar's line and colour, the message area white.
  const QRect bar = d.ButtonPanel()->geometry();
  EXPECT_EQ(img.pixel(bar.left() + 2, bar.top()), QColor(0xA0, 0xA0, 0xA0).rgb());
  EXPECT_EQ(img.pixel(bar.left() + 2, bar.top() + 2), QColor(0xF0, 0xF0, 0xF0).rgb());
  EXPECT_EQ(img.pixel(d.width() - 3, 3), QColor(Qt::white).rgb());
  // Two text lines in the message area: the bold one lies below the first.
  TZKHtmLabel* label = d.MessageLabel();
  TMyDrawHtmlInfo info = label->Measure(label->width());
  EXPECT_EQ(info.Height, QFontMetrics(label->font()).height() * 2 + 1 + 4);
  d.hide();
}

// Once the program closes by a signal nobody may be there to answer: no
// message box, dialog or question waits. Each text goes to standard error and
// the error log instead, a question with the answer it takes.
// Standard error goes to a file until Restore (or the end of the object).
class StderrToFile {
 public:
  explicit StderrToFile(const std::string& path) {
    std::fflush(stderr);
    saved_ = dup(2);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(file, 0) << path;
    if (file < 0) return;
    dup2(file, 2);
    close(file);
  }
  ~StderrToFile() { Restore(); }
  StderrToFile(const StderrToFile&) = delete;
  StderrToFile& operator=(const StderrToFile&) = delete;
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }

 private:
  int saved_ = -1;
};

TEST_F(TaskDialogTest, NothingWaitsOnceNobodyAnswers) {
  testsupport::TempDir dir;
  const std::string errorLog = dir.File("morvane.err");
  const std::string errors = dir.File("stderr.txt");
  TMyExcept* except = MyExcept_Instance();
  except->SetErrorLogFile(errorLog);
  MyTaskDialog_InstallUiHooks();
  // Any box that shows anyway is answered, so a failure does not hang the run.
  auto shown = std::make_unique<ModalAnswerer>(
      [](QWidget* w) { static_cast<QDialog*>(w)->done(QDialog::Accepted); }, true);
  StderrToFile redirected(errors);

  MyUi_SetNobodyAnswers(true);
  MyUi_Info("Settings could not be saved:\r\n/data/morvane.ini\r\n(No space left on device)");
  MyUi_Message("Error executing regular expression", "Error #103");
  EXPECT_EQ(MyUi_YesNoCancel("A check is currently running."), MY_IDCANCEL);
  EXPECT_FALSE(MyUi_AskTryAgain("Error: Cannot delete file /data/temp/a.tmp"));
  MyMsgBox_Info("Error exporting file");
  EXPECT_EQ(MyMsgBox_YesNoCancel("Add selected URLs to exclusion list?"), MY_IDCANCEL);
  EXPECT_EQ(MyTaskDialog_Choice("", "2 errors found", {"OK", "Exit"}), -1);
  bool checked = true;
  EXPECT_EQ(MyTaskDialog_ChoiceCheck("Remove", "Remove it?", "Do not ask", {"Yes", "No"}, checked),
            -1);
  EXPECT_TRUE(checked);
  const int boxes = shown->Seen();
  shown.reset();
  // A dialog of any other kind ends as soon as it shows; one left open would
  // be accepted by this guard.
  MyDialogs_EndAll();
  QDialog other;
  QTimer::singleShot(20000, &other, [&other] { other.done(QDialog::Accepted); });
  const int otherResult = other.exec();
  MyUi_SetNobodyAnswers(false);

  redirected.Restore();
  MyUiHooks_Clear();
  except->SetErrorLogFile("");
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(otherResult, QDialog::Rejected);
  std::string said, logged;
  ASSERT_TRUE(MyFile_LoadString(errors, said));
  ASSERT_TRUE(MyFile_LoadString(errorLog, logged));
  for (const char* text :
       {"Settings could not be saved:\n/data/morvane.ini\n(No space left on device)",
        "Error executing regular expression\n\nError #103",
        "A check is currently running.\n(answered Cancel", "/data/temp/a.tmp\n(answered No",
        "Error exporting file", "exclusion list?\n(answered Cancel", "2 errors found",
        "Remove\n\nRemove it?"})
    EXPECT_NE(said.find(text), std::string::npos) << text << " in\n" << said;
  EXPECT_NE(logged.find("===== ERROR-LOG =====\r\n"), std::string::npos) << logged;
  // Newest first; the log keeps the last five.
  const size_t stamped = logged.find("\r\n", std::strlen("===== ERROR-LOG =====\r\n"));
  ASSERT_NE(stamped, std::string::npos) << logged;
  EXPECT_EQ(logged.find("Remove\r\n\r\nRemove it?"), stamped + 2) << logged;
  EXPECT_NE(logged.find("2 errors found"), std::string::npos) << logged;
}

// The messages that name an address, as the program words them, and the
// passwords they hold: "/", "?", "#" or "\\" and then a quote or a blank.
const char* const kMessagesWithAddresses[] = {
    "This address is not opened:\r\nfile://alice:ZqJx@otherhost/doc.txt\r\n\r\nOnly web and "
    "FTP addresses and documents are opened.",
    "This address is not opened:\r\nsmb://alice:Zq/Jx'Vk@127.0.0.1/share\r\n\r\nOnly web and "
    "FTP addresses, documents and folders are opened.",
    "File not found:\r\nfile://alice:Zq/Jx'Vk@otherhost/doc.txt",
    "No web browser was found to open:\r\nhttps://alice:Zq#Jx\"Vk@127.0.0.1/help/",
    "No program was found to open:\r\nfile://alice:ZqJx@localhost/doc.txt",
    "Helper program ended without an answer:\r\nhttp://alice:Zq?Jx Vk@127.0.0.1/",
    "StatusCode: 200\r\nUrlAfterCheck: http://alice:Zq\\Jx@127.0.0.1/",
};

bool ShowsPassword(const std::string& text) {
  return text.find("Zq") != std::string::npos || text.find("Jx") != std::string::npos;
}

// Every box, dialog and question shows an address of its message with the
// password hidden, and so do the lines it leaves once nobody answers.
TEST_F(TaskDialogTest, NoMessageShowsThePasswordOfAnAddressItNames) {
  MyTaskDialog_InstallUiHooks();
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> routines = {
      {"MyMsgBox_Info", [](const std::string& m) { MyMsgBox_Info(m); }},
      {"MyMsgBox_InfoTop", [](const std::string& m) { MyMsgBox_InfoTop(m); }},
      {"MyMsgBox_YesNoCancel", [](const std::string& m) { MyMsgBox_YesNoCancel(m); }},
      {"MyMsgBox_YesNoTop", [](const std::string& m) { MyMsgBox_YesNoTop(m); }},
      {"MyUi_Info", [](const std::string& m) { MyUi_Info(m); }},
      {"MyUi_InfoTop", [](const std::string& m) { MyUi_InfoTop(m); }},
      {"MyUi_Message", [](const std::string& m) { MyUi_Message(m, m); }},
      {"MyUi_YesNoCancel", [](const std::string& m) { MyUi_YesNoCancel(m); }},
      {"MyUi_AskTryAgain", [](const std::string& m) { MyUi_AskTryAgain(m); }},
      {"MyTaskDialog_Message", [](const std::string& m) { MyTaskDialog_Message(m, m); }},
      {"MyTaskDialog_Choice", [](const std::string& m) { MyTaskDialog_Choice(m, m, {"OK"}); }},
      {"MyTaskDialog_ChoiceCheck",
       [](const std::string& m) {
         bool checked = false;
         MyTaskDialog_ChoiceCheck(m, m, "Do not ask", {"OK"}, checked);
       }},
  };
  for (const auto& [name, show] : routines)
    for (const char* message : kMessagesWithAddresses) {
      SCOPED_TRACE(std::string(name) + ": " + message);
      std::vector<std::string> shown;
      {
        ModalAnswerer answer(
            [&](QWidget* w) {
              if (auto* box = dynamic_cast<QMessageBox*>(w)) {
                shown.push_back(box->text().toStdString());
              } else if (auto* d = dynamic_cast<TMyTaskDialog*>(w)) {
                if (!d->Header()->text().isEmpty())
                  shown.push_back(d->Header()->text().toStdString());
                shown.push_back(d->MessageLabel()->MarkupText());
              }
              static_cast<QDialog*>(w)->done(QDialog::Rejected);
            },
            true);
        show(message);
      }
      ASSERT_FALSE(shown.empty());
      for (const std::string& text : shown) {
        EXPECT_FALSE(ShowsPassword(text)) << text;
        EXPECT_NE(text.find(":***@"), std::string::npos) << text;
      }
    }

  // Nobody answers: each text goes to standard error and the error log.
  testsupport::TempDir dir;
  const std::string errorLog = dir.File("morvane.err");
  const std::string errors = dir.File("stderr.txt");
  TMyExcept* except = MyExcept_Instance();
  except->SetErrorLogFile(errorLog);
  StderrToFile redirected(errors);
  MyUi_SetNobodyAnswers(true);
  std::vector<std::string> logs;
  for (const auto& [name, show] : routines)
    for (const char* message : kMessagesWithAddresses) {
      show(message);
      std::string logged;
      EXPECT_TRUE(MyFile_LoadString(errorLog, logged));
      logs.push_back(std::string(name) + "\n" + logged);
    }
  MyUi_SetNobodyAnswers(false);
  redirected.Restore();
  MyUiHooks_Clear();
  except->SetErrorLogFile("");
  std::string said;
  ASSERT_TRUE(MyFile_LoadString(errors, said));
  EXPECT_NE(said.find("alice:***@otherhost/doc.txt"), std::string::npos) << said;
  EXPECT_FALSE(ShowsPassword(said)) << said;
  for (const std::string& logged : logs) {
    EXPECT_NE(logged.find("alice:***@"), std::string::npos) << logged;
    EXPECT_FALSE(ShowsPassword(logged)) << logged;
  }
}

}  // namespace
