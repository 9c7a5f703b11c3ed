#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontDatabase>
#include <QStyle>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <thread>

#include "foundation/gui/mydialogs.h"
#include "foundation/myuihooks.h"
#include "tests/foundation_gui/guitestsupport.h"
#include "tests/support/testsupport.h"

namespace {

// What a box looked like while it was up.
struct BoxSeen {
  QString title, text;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
  Qt::WindowModality modality = Qt::NonModal;
  bool onTop = false;
  bool overrideCursor = false;
};

enum class Close { Yes, No, Cancel, Ok, Escape, CloseButton };

std::unique_ptr<ModalAnswerer> Answer(Close how, BoxSeen* seen, bool repeat = false) {
  return std::make_unique<ModalAnswerer>(
      [how, seen](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        if (seen) {
          seen->title = box->windowTitle();
          seen->text = box->text();
          seen->format = box->textFormat();
          seen->icon = box->icon();
          seen->buttons = box->standardButtons();
          seen->defaultButton = box->standardButton(box->defaultButton());
          seen->modality = box->windowModality();
          seen->onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
          seen->overrideCursor = QGuiApplication::overrideCursor() != nullptr;
        }
        switch (how) {
          case Close::Yes:
            box->button(QMessageBox::Yes)->click();
            break;
          case Close::No:
            box->button(QMessageBox::No)->click();
            break;
          case Close::Cancel:
            box->button(QMessageBox::Cancel)->click();
            break;
          case Close::Ok:
            box->button(QMessageBox::Ok)->click();
            break;
          case Close::Escape: {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &esc);
            break;
          }
          case Close::CloseButton:
            box->close();
            break;
        }
      },
      repeat);
}

}  // namespace

TEST(MsgBox, AnswersMapToCodes) {
  using Fn = int32_t (*)(const std::string&);
  struct Row {
    const char* name;
    Fn fn;
    Close how;
    int32_t code;
  } rows[] = {
      {"YesNoCancel yes", MyMsgBox_YesNoCancel, Close::Yes, 6},
      {"YesNoCancel no", MyMsgBox_YesNoCancel, Close::No, 7},
      {"YesNoCancel cancel", MyMsgBox_YesNoCancel, Close::Cancel, 2},
      {"YesNoCancel escape", MyMsgBox_YesNoCancel, Close::Escape, 2},
      {"YesNoCancel close", MyMsgBox_YesNoCancel, Close::CloseButton, 2},
      {"YesNoCancelTop yes", MyMsgBox_YesNoCancelTop, Close::Yes, 6},
      {"YesNoCancelTop escape", MyMsgBox_YesNoCancelTop, Close::Escape, 2},
      {"YesNoTop yes", MyMsgBox_YesNoTop, Close::Yes, 6},
      {"YesNoTop no", MyMsgBox_YesNoTop, Close::No, 7},
      {"YesNoTop escape", MyMsgBox_YesNoTop, Close::Escape, 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    BoxSeen seen;
    auto answer = Answer(r.how, &seen);
    EXPECT_EQ(r.fn("Question?"), r.code);
    EXPECT_EQ(answer->Seen(), 1);
    EXPECT_EQ(seen.title, "Morvane Test");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.defaultButton, QMessageBox::Yes);  // the first button
    const bool top = std::string(r.name).find("Top") != std::string::npos;
    EXPECT_EQ(seen.onTop, top);
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    const bool hasCancel = std::string(r.name).find("Cancel") != std::string::npos;
    EXPECT_EQ(seen.buttons.testFlag(QMessageBox::Cancel), hasCancel);
    EXPECT_TRUE(seen.buttons.testFlag(QMessageBox::Yes) && seen.buttons.testFlag(QMessageBox::No));
  }
}

TEST(MsgBox, InfoBoxesResetTheCursorAndShowTheText) {
  for (bool top : {false, true}) {
    MySetCursor(1);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    BoxSeen seen;
    auto answer = Answer(Close::Ok, &seen);
    // A path or an address may hold what looks like mark-up: shown as it stands.
    const std::string text = "Line one\r\n/tmp/<b>x</b> &lt;y&gt;";
    top ? MyMsgBox_InfoTop(text) : MyMsgBox_Info(text);
    EXPECT_EQ(answer->Seen(), 1);
    EXPECT_FALSE(seen.overrideCursor);  // the normal arrow while the box is up
    EXPECT_EQ(seen.text, "Line one\n/tmp/<b>x</b> &lt;y&gt;");
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_EQ(seen.onTop, top);
  }
}

// A short message still gets a box whose title bar can show the whole
// caption beside a window manager's icon and three buttons.
TEST(MsgBox, ShortMessageBoxIsWideEnoughForItsCaption) {
  struct Case {
    const char* caption;
    bool top;
  } cases[] = {{"ZK-Morvane", false}, {"ZK-Morvane", true}, {"A longer application title", false}};
  const QString before = QGuiApplication::applicationDisplayName();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    QApplication::setApplicationDisplayName(c.caption);
    int width = 0, titleBar = 0;
    ModalAnswerer answer([&](QWidget* w) {
      width = w->width();
      titleBar = w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w);
      qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click();
    });
    c.top ? MyMsgBox_InfoTop("Error in URL") : MyMsgBox_Info("Error in URL");
    ASSERT_EQ(answer.Seen(), 1);
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    EXPECT_GE(width, QFontMetrics(font).horizontalAdvance(c.caption) + 4 * titleBar);
  }
  QApplication::setApplicationDisplayName(before);
}

TEST(MsgBox, BoxAskedOnAnotherThreadIsShownOnTheGuiThread) {
  BoxSeen seen;
  auto answer = Answer(Close::No, &seen);
  std::atomic<int32_t> code{-1};
  std::atomic<bool> done{false};
  std::thread worker([&] {
    code = MyMsgBox_YesNoCancel("from a worker");
    done = true;
  });
  QEventLoop loop;
  while (!done) loop.processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_EQ(code, MY_IDNO);
  EXPECT_EQ(seen.text, "from a worker");
}

TEST(MsgBox, UiHooksReachTheBoxes) {
  MyDialogs_InstallUiHooks();
  {
    BoxSeen seen;
    auto answer = Answer(Close::Yes, &seen);
    EXPECT_TRUE(MyUi_AskTryAgain("Try again? (recommended)"));
    EXPECT_TRUE(seen.onTop);
    EXPECT_EQ(seen.text, "Try again? (recommended)");
  }
  {
    auto answer = Answer(Close::No, nullptr);
    EXPECT_FALSE(MyUi_AskTryAgain("again"));
  }
  {
    BoxSeen seen;
    auto answer = Answer(Close::Cancel, &seen);
    EXPECT_EQ(MyUi_YesNoCancel("q"), MY_IDCANCEL);
    EXPECT_FALSE(seen.onTop);
  }
  {
    BoxSeen seen;
    auto answer = Answer(Close::Ok, &seen);
    MyUi_InfoTop("note");
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_TRUE(seen.onTop);
  }
  MyUiHooks_Clear();
}

TEST(Cursor, KindsAndNoStacking) {
  MySetCursor(1);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  MySetCursor(2);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BusyCursor);
  MySetCursor(1);
  MySetCursor(1);
  MySetCursor(0);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  MySetCursor(77);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

namespace {

// Fills the name field of the next file dialog, remembers what it showed and
// confirms (or cancels).
struct FileDialogSeen {
  QString shownName;
  QStringList filters;
  QString selectedFilter;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
  bool confirmOverwrite = true;
  int dialogs = 0;
  // The questions before creating a new file, and the answers to give them in
  // turn (Yes once they run out).
  QStringList questions;
  std::vector<bool> createAnswers;
};

std::unique_ptr<ModalAnswerer> AnswerFile(const QString& typed, bool accept, FileDialogSeen* seen) {
  return std::make_unique<ModalAnswerer>(
      [=](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
          const size_t asked = static_cast<size_t>(seen->questions.size());
          seen->questions << box->text();
          const bool yes = asked >= seen->createAnswers.size() || seen->createAnswers[asked];
          box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
          return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        ++seen->dialogs;
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(edit, nullptr);
        seen->shownName = edit->text();
        seen->filters = dialog->nameFilters();
        seen->selectedFilter = dialog->selectedNameFilter();
        seen->mode = dialog->acceptMode();
        seen->fileMode = dialog->fileMode();
        seen->confirmOverwrite = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        if (!accept) {
          dialog->reject();
          return;
        }
        if (!typed.isNull()) edit->setText(typed);
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog checks the typed name
      },
      true);
}

}  // namespace

TEST(FileDialog, SaveProposesNameAndAddsItsExtension) {
  testsupport::TempDir dir;
  const std::string filter = "CSV files|*.csv|All files|*.*";
  {
    FileDialogSeen seen;
    auto answer = AnswerFile("out", true, &seen);
    EXPECT_EQ(MyDialog_SaveFile(nullptr, dir.Path(), "export.csv", filter, true),
              dir.File("out.csv"));
    EXPECT_EQ(seen.shownName, "export");
    EXPECT_EQ(seen.mode, QFileDialog::AcceptSave);
    EXPECT_EQ(seen.filters, (QStringList{"CSV files (*.csv)", "All files (*)"}));
    EXPECT_EQ(seen.selectedFilter, "CSV files (*.csv)");
    EXPECT_TRUE(seen.confirmOverwrite);
  }
  {
    FileDialogSeen seen;
    auto answer = AnswerFile(QString(), true, &seen);
    EXPECT_EQ(MyDialog_SaveFile(nullptr, dir.Path(), "export", "", false), dir.File("export"));
    EXPECT_EQ(seen.shownName, "export");
    EXPECT_FALSE(seen.confirmOverwrite);
  }
  {
    FileDialogSeen seen;
    auto answer = AnswerFile("x", false, &seen);
    EXPECT_EQ(MyDialog_SaveFile(nullptr, dir.Path(), "export.csv", filter, true), "");
    EXPECT_TRUE(seen.questions.isEmpty());
  }
}

TEST(FileDialog, SaveAsksBeforeCreatingANewFile) {
  testsupport::TempDir dir;
  const std::string filter = "CSV files|*.csv|All files|*.*";
  {
    // Yes: the new file is the answer.
    FileDialogSeen seen;
    auto answer = AnswerFile("new", true, &seen);
    EXPECT_EQ(MyDialog_SaveFile(nullptr, dir.Path(), "export.csv", filter, false),
              dir.File("new.csv"));
    ASSERT_EQ(seen.questions.size(), 1);
    EXPECT_TRUE(seen.questions[0].contains(QString::fromStdString(dir.File("new.csv"))));
    EXPECT_EQ(seen.dialogs, 1);
  }
  {
    // No: back to the dialog, which shows the name again; then Yes.
    FileDialogSeen seen;
    seen.createAnswers = {false};
    auto answer = AnswerFile(QString(), true, &seen);
    EXPECT_EQ(MyDialog_SaveFile(nullptr, dir.Path(), "export.csv", filter, false),
              dir.File("export.csv"));
    EXPECT_EQ(seen.questions.size(), 2);
    EXPECT_EQ(seen.dialogs, 2);
    EXPECT_EQ(seen.shownName, "export.csv");
  }
  {
    // A file that is there is not asked about (nor, without the prompt, overwritten).
    FILE* f = fopen(dir.File("there.csv").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
    FileDialogSeen seen;
    auto answer = AnswerFile("there", true, &seen);
    EXPECT_EQ(MyDialog_SaveFile(nullptr, dir.Path(), "export.csv", filter, false),
              dir.File("there.csv"));
    EXPECT_TRUE(seen.questions.isEmpty());
  }
}

TEST(FileDialog, OpenFindsExistingFileAndConvertsFilter) {
  testsupport::TempDir dir;
  {
    FILE* f = fopen(dir.File("a.txt").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  const std::string filter = "Text|*.txt;*.text|All (*.*)|*.*";
  {
    FileDialogSeen seen;
    auto answer = AnswerFile("a.txt", true, &seen);
    EXPECT_EQ(MyDialog_OpenFile(nullptr, dir.Path(), filter, true), dir.File("a.txt"));
    EXPECT_EQ(seen.mode, QFileDialog::AcceptOpen);
    EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFile);
    EXPECT_EQ(seen.filters, (QStringList{"Text (*.txt *.text)", "All (*)"}));
  }
  {
    // Without mustExist a new name may be typed.
    FileDialogSeen seen;
    auto answer = AnswerFile("new.txt", true, &seen);
    EXPECT_EQ(MyDialog_OpenFile(nullptr, dir.Path(), filter, false), dir.File("new.txt"));
    EXPECT_EQ(seen.fileMode, QFileDialog::AnyFile);
  }
  {
    FileDialogSeen seen;
    auto answer = AnswerFile("a.txt", false, &seen);
    EXPECT_EQ(MyDialog_OpenFile(nullptr, dir.Path(), filter, true), "");
  }
}

TEST(Clipboard, RoundTripAndRetries) {
  {
    BoxSeen seen;
    auto answer = Answer(Close::Ok, &seen, true);
    const std::string text = "Zw\xC3\xB6lf Boxk\xC3\xA4mpfer\r\nhttps://127.0.0.1/";
    EXPECT_TRUE(MyClipboard_SetText(text));
    EXPECT_EQ(MyClipboard_GetText(), text);
    EXPECT_EQ(answer->Seen(), 0);
  }
  {
    // Bytes that are not UTF-8 cannot come back as they went in: the user is
    // told twice, before each retry, and the answer is False.
    BoxSeen seen;
    auto answer = Answer(Close::Ok, &seen, true);
    EXPECT_FALSE(MyClipboard_SetText("bad \xFF byte"));
    EXPECT_EQ(answer->Seen(), 2);
    EXPECT_EQ(seen.text, "MyClipboard_SetText: Error copy string to clipboard");
  }
}
