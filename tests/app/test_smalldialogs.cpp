/*
 * Drives the app's small dialogs (About, Find, Exclusion List and the browser program picker)
 * through the main window's named actions, or by building a dialog directly and calling its click
 * handlers. A ModalAnswerer callback acts on each modal dialog while it is open, and the test
 * checks the outcome once the action returns. Messages collects what task dialogs said during a
 * step. BrowserPrograms_SetRoot points the automatic program search at a folder tree under the
 * test directory, and SmallDialogsTest undoes it at teardown so later tests are not affected.
 */
#include <sys/stat.h>

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <csignal>

#include "app/dlg_about.h"
#include "app/dlg_browserexe.h"
#include "app/dlg_exclusions.h"
#include "app/dlg_find.h"
#include "apptest.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/browserprograms.h"
#include "components/mytaskdialog.h"
#include "components/plusmemo.h"
#include "components/zkedit.h"
#include "components/zkhtmlabel.h"
#include "components/zklinklabel.h"
#include "components/zkplaincontrols.h"
#include "components/zktree.h"
#include "foundation/gui/myimagelist.h"
#include "foundation/myfiles.h"
#include "foundation/myuihooks.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

// The action is looked up by object name. The fatal assertion returns only from this helper, so a
// missing action is reported with its name and the calling test goes on.
void Trigger(TfrmMain& w, const char* name) {
  QAction* a = w.findChild<QAction*>(name);
  ASSERT_NE(a, nullptr) << name;
  a->trigger();
}

// Escape goes to the focused widget when it lies inside the dialog, as a real key press would, and
// to the dialog itself otherwise.
void PressEsc(QWidget* dialog) {
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus && dialog->isAncestorOf(focus) ? focus : dialog, Qt::Key_Escape);
}

// A program file (execute bits set) with its folders.
std::string MakeProgram(const std::string& path) {
  // Folders come from the part of the path before the last '/', so the path must contain one. Mode
  // 0755 gives the file the execute bits the picker looks for.
  MyDir_Force(path.substr(0, path.rfind('/')));
  EXPECT_TRUE(MyFile_SaveString(path, "#!/bin/sh\n", false));
  chmod(path.c_str(), 0755);
  return path;
}

// What the message dialogs shown meanwhile said; each is closed with its last button.
struct Messages {
  // Parallel lists: entry i of headers and texts belong to the same dialog.
  std::vector<std::string> headers, texts;
  // Only TMyTaskDialog instances are expected. Clicking the last button closes each one so the
  // code that showed it can continue.
  ModalAnswerer answer{[this](QWidget* w) {
                         auto* d = dynamic_cast<TMyTaskDialog*>(w);
                         ASSERT_NE(d, nullptr);
                         headers.push_back(d->Header()->text().toStdString());
                         texts.push_back(d->MessageLabel()->Caption());
                         d->Buttons().back()->click();
                       },
                       true};
};

// Clears the search root that tests set before the base teardown runs.
class SmallDialogsTest : public MainWindowTest {
 protected:
  void TearDown() override {
    BrowserPrograms_SetRoot("");
    MainWindowTest::TearDown();
  }
};

TEST_F(SmallDialogsTest, EscClosesEachDialogFromItsMenuItemOrShortCut) {
  TfrmMain& w = Open();
  struct Case {
    const char* action;
    const char* dialog;
    const char* caption;
  } cases[] = {
      {"mnuAbout", "dlgAbout", "About..."},
      {"mnuFindFirst", "dlgFind", "Find"},
      {"ActionFind", "dlgFind", "Find"},
      {"mnuExclusionList", "dlgExclusionList", "Exclusion List"},
      {"mnuOpenWithChrome", "dlgBrowserEXE", "Select Browser EXE: Google Chrome"},
      {"mnuOpenWithEdge", "dlgBrowserEXE", "Select Browser EXE: Microsoft Edge"},
      {"mnuOpenWithFirefox", "dlgBrowserEXE", "Select Browser EXE: Firefox"},
      {"mnuOpenWithBrave", "dlgBrowserEXE", "Select Browser EXE: Brave"},
      {"mnuOpenWithVivaldi", "dlgBrowserEXE", "Select Browser EXE: Vivaldi"},
  };
  // Points the search at a folder with nothing in it, so the browser dialogs find no program and
  // open empty.
  BrowserPrograms_SetRoot(dir.File("noroot"));
  for (const Case& c : cases) {
    std::string name, caption;
    bool closed = false;
    // Visibility is read right after Escape, while still inside the callback, so closed is true
    // only if Escape itself hid the dialog.
    ModalAnswerer answer([&](QWidget* d) {
      name = d->objectName().toStdString();
      caption = d->windowTitle().toStdString();
      PressEsc(d);
      closed = !d->isVisible();
    });
    Trigger(w, c.action);
    // Exactly one modal dialog per action: none means the action showed nothing, and two means it
    // showed an extra one.
    EXPECT_EQ(answer.Seen(), 1) << c.action;
    EXPECT_EQ(name, c.dialog) << c.action;
    EXPECT_EQ(caption, c.caption) << c.action;
    EXPECT_TRUE(closed) << c.action;
  }
  // The short-cut itself reaches the Find dialog.
  w.activateWindow();
  // The window must be active for the Ctrl+F key click to reach its shortcut rather than being
  // dropped.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  ModalAnswerer answer([](QWidget* d) { PressEsc(d); });
  QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(answer.Seen(), 1);
}

TEST_F(SmallDialogsTest, BrowserDialogStoresAFoundProgramAtOnceEvenWhenCancelled) {
  const std::string root = dir.File("root");
  const std::string edge = MakeProgram(root + "/opt/microsoft/msedge/msedge");
  BrowserPrograms_SetRoot(root);
  TfrmMain& w = Open();
  // With no stored path, opening the dialog has to run the search itself.
  AppState.ExeEdge = "";
  std::string shown;
  ModalAnswerer answer([&](QWidget* d) {
    shown = static_cast<TdlgBrowserEXE*>(d)->dfEXE->text().toStdString();
    PressEsc(d);
  });
  Trigger(w, "mnuOpenWithEdge");
  // The found path both fills the field and is stored, even though Escape cancelled the dialog.
  EXPECT_EQ(shown, edge);
  EXPECT_EQ(AppState.ExeEdge, edge);

  // A stored program that exists stays; the automatic search only fills the
  // field, and Cancel keeps the field from being stored.
  const std::string mine = MakeProgram(dir.File("mine/msedge"));
  // This path exists, so the dialog shows it instead of searching. The search result then only
  // replaces the field, and Cancel keeps it from being stored.
  AppState.ExeEdge = mine;
  TdlgBrowserEXE d(&w, kSourceEdge);
  d.show();
  EXPECT_EQ(d.dfEXE->text().toStdString(), mine);
  EXPECT_TRUE(d.dfEXE->isReadOnly());
  d.pbAutoSearchClick();
  EXPECT_EQ(d.dfEXE->text().toStdString(), edge);
  EXPECT_EQ(AppState.ExeEdge, mine);
  d.pbCancelClick();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(AppState.ExeEdge, mine);

  // Nothing found: the stale path is replaced by the empty answer at once.
  BrowserPrograms_SetRoot(dir.File("noroot"));
  // The stored path does not exist and the search finds nothing, so merely showing the dialog
  // empties the stored path.
  AppState.ExeEdge = dir.File("gone/msedge");
  TdlgBrowserEXE empty(&w, kSourceEdge);
  empty.show();
  EXPECT_EQ(AppState.ExeEdge, "");
  EXPECT_EQ(empty.dfEXE->text(), "");
}

TEST_F(SmallDialogsTest, ChosenProgramsOfAnotherNameWarnAndAreKept) {
  TfrmMain& w = Open();
  BrowserPrograms_SetRoot(dir.File("noroot"));
  struct Case {
    const char* browser;
    const char* file;
    // For example, picking "brave-nightly" for Brave warns of "brave", while "BRAVE" does not
    // warn, so the name check ignores case.
    const char* warnsOf;  // the typical name, or nullptr for no warning
  } cases[] = {
      {kSourceBrave, "brave-nightly", "brave"}, {kSourceBrave, "BRAVE", nullptr},
      {kSourceChrome, "chromium", "chrome"},    {kSourceChrome, "chrome", nullptr},
      {kSourceEdge, "msedge", nullptr},         {kSourceFirefox, "firefox-esr", nullptr},
      {kSourceFirefox, "firefox-bin", nullptr}, {kSourceFirefox, "iceweasel", "firefox"},
      {kSourceVivaldi, "vivaldi-bin", nullptr}, {kSourceVivaldi, "vivaldi-snapshot", "vivaldi"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each program gets its own folder p1, p2 and so on, so files sharing a name never collide.
    const std::string program = MakeProgram(dir.File("p" + std::to_string(++n)) + "/" + c.file);
    TdlgBrowserEXE d(&w, c.browser);
    d.show();
    std::vector<std::string> asked;
    // Stands in for the file dialog, records the folder and filter it was opened with, and returns
    // the prepared program.
    d.OpenFileDialog = [&](const std::string& folder, const std::string& filter) {
      asked.push_back(folder + " " + filter);
      return program;
    };
    {
      // The block limits the answerer to the single pbEXEClick call.
      Messages said;
      d.pbEXEClick();
      if (c.warnsOf) {
        ASSERT_EQ(said.headers.size(), 1u) << c.file;
        EXPECT_EQ(said.headers[0], "Correct EXE?");
        EXPECT_EQ(said.texts[0],
                  std::string("The selected EXE does not have the typical name <b>") + c.warnsOf +
                      "</b>");
      } else {
        EXPECT_TRUE(said.headers.empty()) << c.file;
      }
    }
    // Whatever the browser, the picker was opened once, in /usr/bin, with the filter "Programs|*".
    EXPECT_EQ(asked, std::vector<std::string>{"/usr/bin Programs|*"});
    EXPECT_EQ(d.dfEXE->text().toStdString(), program) << c.file;
    d.pbOKClick();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // BrowserProgramOf yields a member pointer, and AppState.* picks that browser's record, whose
    // Exe must now hold the choice.
    EXPECT_EQ(AppState.*BrowserProgramOf(c.browser)->Exe, program) << c.file;
  }
}

// A distribution's package installs a starter under another name than the
// program it starts; choosing exactly what Auto Search found asks nothing.
TEST_F(SmallDialogsTest, WhatAutoSearchFindsIsTakenWithoutWarning) {
  TfrmMain& w = Open();
  const struct {
    const char* browser;
    const char* installed;
  } cases[] = {
      {kSourceChrome, "/usr/bin/google-chrome-stable"},
      {kSourceChrome, "/usr/bin/google-chrome"},
      {kSourceEdge, "/usr/bin/microsoft-edge-stable"},
      {kSourceEdge, "/usr/bin/microsoft-edge"},
      {kSourceBrave, "/usr/bin/brave-browser"},
      {kSourceFirefox, "/usr/lib/firefox-esr/firefox-esr"},
      {kSourceVivaldi, "/opt/vivaldi/vivaldi"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case has a root of its own, so the search cannot find an earlier case's program.
    const std::string root = dir.File("root" + std::to_string(++n));
    const std::string program = MakeProgram(root + c.installed);
    BrowserPrograms_SetRoot(root);
    TdlgBrowserEXE d(&w, c.browser);
    d.show();
    d.pbAutoSearchClick();
    ASSERT_EQ(d.dfEXE->text().toStdString(), program);
    // Picking exactly the file the search put in the field must not raise the typical-name
    // warning.
    d.OpenFileDialog = [&](const std::string&, const std::string&) { return program; };
    Messages said;
    d.pbEXEClick();
    EXPECT_TRUE(said.headers.empty()) << c.installed;
    EXPECT_EQ(d.dfEXE->text().toStdString(), program);
  }
}

TEST_F(SmallDialogsTest, BrowserDialogRefusesNonProgramsAndOkEmptiesAMissingFile) {
  TfrmMain& w = Open();
  BrowserPrograms_SetRoot(dir.File("noroot"));
  const std::string chrome = MakeProgram(dir.File("bin/chrome"));
  const std::string text = dir.File("notes/chrome");
  MyDir_Force(dir.File("notes"));
  ASSERT_TRUE(MyFile_SaveString(text, "plain", false));
  // The stored program that every refused pick must leave in the field.
  AppState.ExeChrome = chrome;

  TdlgBrowserEXE d(&w, kSourceChrome);
  d.show();
  std::string answer;
  d.OpenFileDialog = [&](const std::string&, const std::string&) { return answer; };
  struct Case {
    std::string picked;
    const char* header;  // nullptr: nothing said
  } cases[] = {
      {"", nullptr},  // cancelled
      {dir.File("bin/none"), nullptr},
      {text, "No program"},
      {dir.File("bin"), nullptr},  // a folder
  };
  for (const Case& c : cases) {
    answer = c.picked;
    Messages said;
    d.pbEXEClick();
    EXPECT_EQ(said.headers,
              c.header ? std::vector<std::string>{c.header} : std::vector<std::string>{})
        << c.picked;
    EXPECT_EQ(d.dfEXE->text().toStdString(), chrome) << c.picked;
  }

  // The program goes away before OK: the empty path is stored.
  MyFile_Delete(chrome);
  d.pbOKClick();
  EXPECT_EQ(d.dfEXE->text(), "");
  EXPECT_EQ(AppState.ExeChrome, "");

  // A name that is no browser shows and stores nothing.
  AppState.ExeChrome = "kept";
  // With an unknown browser name the caption still shows it, but OK leaves every stored browser
  // path unchanged.
  TdlgBrowserEXE other(&w, "HTML File");
  other.show();
  EXPECT_EQ(other.windowTitle(), "Select Browser EXE: HTML File");
  EXPECT_EQ(other.dfEXE->text(), "");
  other.pbOKClick();
  EXPECT_EQ(AppState.ExeChrome, "kept");
}

TEST_F(SmallDialogsTest, ExclusionListIsSavedTrimmedLowerCasedWithoutBlankLines) {
  TfrmMain& w = Open();
  AppState.Exclusions->SetItems({"http://old.example/", "http://two.example/"});
  std::string shown;
  ModalAnswerer answer([&](QWidget* w) {
    auto* d = static_cast<TdlgExclusionList*>(w);
    shown = d->PlusMemo1->Text();
    // Mixed CR/LF line ends, padding, a tab-only line and blank lines, to exercise trimming and
    // the dropping of empty lines.
    d->PlusMemo1->SetText(
        "  HTTP://A.Example/Page  \r\n\r\n\t\nhttp://B.example/\n   \nMiXed.Example\n\n");
    d->pbOK->click();
  });
  Trigger(w, "mnuExclusionList");
  EXPECT_EQ(shown, "http://old.example/\nhttp://two.example/\n");
  // The expected result: each line trimmed and lower-cased, blank lines removed, and CRLF line
  // ends in both the file and the in-memory text.
  const std::string want = "http://a.example/page\r\nhttp://b.example/\r\nmixed.example\r\n";
  EXPECT_EQ(MyFile_ReadString(DataFile("exclusions.dat")), want);
  EXPECT_EQ(AppState.Exclusions->Text(), want);
  EXPECT_TRUE(IsExcluded("http://A.EXAMPLE/page"));
  // The old entries were replaced, not merged.
  EXPECT_FALSE(IsExcluded("http://old.example/"));

  // Cancel and Esc change nothing.
  for (bool esc : {false, true}) {
    // The memo is edited first, so a file or list left unchanged shows that Cancel and Escape
    // throw the edit away.
    ModalAnswerer drop([esc](QWidget* w) {
      auto* d = static_cast<TdlgExclusionList*>(w);
      d->PlusMemo1->SetText("http://new.example/\n");
      if (esc)
        PressEsc(d);
      else
        d->pbCancel->click();
    });
    Trigger(w, "mnuExclusionList");
    EXPECT_EQ(MyFile_ReadString(DataFile("exclusions.dat")), want) << esc;
    EXPECT_EQ(AppState.Exclusions->Text(), want) << esc;
  }
}

// The exclusion file cannot be written (a folder stands in its place): both
// ways of changing the list say so once, and the rows and the list in memory
// keep the change.
TEST_F(SmallDialogsTest, AnExclusionListThatCannotBeSavedIsToldOnce) {
  TfrmMain& w = OpenChrome({{"Alpha", "http://127.0.0.1:1/a"},
                            {"Beta", "http://127.0.0.1:1/b"},
                            {"Gamma", "http://127.0.0.1:1/g"}});
  // A folder with the file's name makes every save of the list fail.
  ASSERT_TRUE(MyDir_Force(DataFile("exclusions.dat")));
  std::vector<std::string> told;
  TMyUiHooks hooks;
  // Catches information messages so the test can count them instead of showing them.
  hooks.info = [&told](const std::string& text, bool) { told.push_back(text); };
  MyUiHooks_Install(hooks);

  TZKTree& t = *w.vtBookmarks;
  ASSERT_EQ(t.GetCount(), 3);
  for (int i = 0; i < 3; ++i) t.SelectItem(t.GetItem(i));
  {
    // Answers the confirmation that comes before rows are added to the list.
    ModalAnswerer yes([](QWidget* d) {
      auto* box = qobject_cast<QMessageBox*>(d);
      ASSERT_NE(box, nullptr);
      box->button(QMessageBox::Yes)->click();
    });
    w.mnuAddToExclusionListClick();
  }
  ASSERT_EQ(told.size(), 1u);
  // The single message names the file that could not be written.
  EXPECT_NE(told[0].find(DataFile("exclusions.dat")), std::string::npos) << told[0];
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t.GetItem(i)->GetText(w.colStatusText), "excluded");
  EXPECT_EQ(AppState.Exclusions->Count(), 3);

  {
    ModalAnswerer ok([](QWidget* d) {
      auto* dialog = static_cast<TdlgExclusionList*>(d);
      dialog->PlusMemo1->SetText("http://one.example/\nhttp://two.example/\n");
      dialog->pbOK->click();
    });
    Trigger(w, "mnuExclusionList");
  }
  // The hooks are removed before the count is checked, so no later message reaches the captured
  // vector.
  MyUiHooks_Clear();
  // The dialog's save failed too and was reported once more, yet the list in memory took the new
  // text.
  EXPECT_EQ(told.size(), 2u);
  EXPECT_EQ(AppState.Exclusions->Text(), "http://one.example/\r\nhttp://two.example/\r\n");
}

TEST_F(SmallDialogsTest, FindStartsWithTheLastTextAndSearchesOnOk) {
  TfrmMain& w = OpenChrome({{"Alpha", "http://127.0.0.1:1/a"},
                            {"Beta", "http://127.0.0.1:1/b"},
                            {"Gamma", "http://127.0.0.1:1/g"}});
  TZKTree& t = *w.vtBookmarks;
  ASSERT_EQ(t.GetCount(), 3);
  // The Find dialog opens with this stored text.
  AppState.LastFindText = "gam";
  std::string shown;
  auto find = [&](const std::string& text, bool ok) {
    ModalAnswerer answer([&](QWidget* w) {
      auto* d = static_cast<TdlgFind*>(w);
      shown = d->dfFindText->text().toStdString();
      d->dfFindText->setText(QString::fromStdString(text));
      if (ok)
        d->pbOK->click();
      else
        d->pbCancel->click();
    });
    Trigger(w, "mnuFindFirst");
  };
  // "BETA" selects the Beta row (index 1), so matching ignores case.
  find("BETA", true);
  EXPECT_EQ(shown, "gam");
  EXPECT_EQ(AppState.LastFindText, "BETA");
  EXPECT_EQ(t.GetFirstSelected(), t.GetItem(1));
  // Cancel keeps both the stored text and the selection.
  find("alpha", false);
  EXPECT_EQ(shown, "BETA");
  EXPECT_EQ(AppState.LastFindText, "BETA");
  EXPECT_EQ(t.GetFirstSelected(), t.GetItem(1));
  // "/g" is found in Gamma's address, which ends in /g, so addresses are searched as well as
  // titles.
  find("/g", true);
  EXPECT_EQ(t.GetFirstSelected(), t.GetItem(2));
}

TEST_F(SmallDialogsTest, AboutShowsNameVersionAndLinkAndTheCrashGesture) {
  TfrmMain& w = Open();
  UrlRecorder opened;
  // Sends https opens to the recorder, so clicking the link starts no browser.
  QDesktopServices::setUrlHandler("https", &opened, "open");
  std::vector<std::string> labels, buttons;
  std::string link;
  int faults = 0;
  ModalAnswerer answer([&](QWidget* w) {
    auto* d = static_cast<TdlgAbout*>(w);
    for (QLabel* l : d->findChildren<QLabel*>())
      if (l != d->LabelHomepage && !l->text().isEmpty()) labels.push_back(l->text().toStdString());
    for (QPushButton* b : d->findChildren<QPushButton*>())
      buttons.push_back(b->text().toStdString());
    link = d->LabelHomepage->Caption();
    d->LabelHomepage->Click();
    // The crash action is replaced by a counter so the gesture can be tested without faulting.
    d->OnCrashTest = [&] { ++faults; };
    // A plain right click and a Ctrl+left click do nothing. Only Ctrl+right click fires the
    // action.
    QTest::mousePress(d->ProgramIcon, Qt::RightButton);
    QTest::mousePress(d->ProgramIcon, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(faults, 0);
    QTest::mousePress(d->ProgramIcon, Qt::RightButton, Qt::ControlModifier);
    d->OKButton->click();
  });
  Trigger(w, "mnuAbout");
  // Removes the handler so later tests open https links normally.
  QDesktopServices::unsetUrlHandler("https");
  EXPECT_EQ(labels, (std::vector<std::string>{"ZK-Morvane", "Version 6.0", "Copyright \u00A9 2026",
                                              "Korvel Software"}));
  EXPECT_EQ(buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(link, kHomepageUrl);
  ASSERT_EQ(opened.urls.size(), 1);
  EXPECT_EQ(opened.urls[0].toString().toStdString(), kHomepageUrl);
  EXPECT_EQ(faults, 1);
}

TEST(AboutDeathTest, TheCrashGestureFaultIsARealSegmentationFault) {
  // The threadsafe style re-runs the test binary for the child process, which avoids forking a
  // process that already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(About_DeliberateFault(), ::testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
