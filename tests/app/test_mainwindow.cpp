#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/dlg_find.h"
#include "app/settings.h"
#include "apptest.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarklist.h"
#include "checking/helperrun.h"
#include "components/mytaskdialog.h"
#include "components/zkcheckbox.h"
#include "components/zkedit.h"
#include "components/zkhtmlabel.h"
#include "components/zktoolbar.h"
#include "components/zktree.h"
#include "foundation/gui/myimagelist.h"
#include "foundation/gui/mywindows.h"
#include "foundation/myfiles.h"
#include "foundation/mypaths.h"
#include "foundation/mytool.h"
#include "foundation/myuihooks.h"
#include "platform/myprocess.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

QAction* Action(TfrmMain& w, const char* name) { return w.findChild<QAction*>(name); }

void AnswerBox(QMessageBox::StandardButton button) {
  static std::unique_ptr<ModalAnswerer> answer;
  answer = std::make_unique<ModalAnswerer>([button](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    box->button(button)->click();
  });
}

const std::string kBlanks(9, ' ');

// Dismisses every dialog shown meanwhile (messages of the readers) with its
// last button, noting the message boxes' texts.
class DismissAll {
 public:
  DismissAll()
      : answer_(
            [this](QWidget* w) {
              if (auto* box = qobject_cast<QMessageBox*>(w)) {
                texts.push_back(box->text().toStdString());
                box->buttons().last()->click();
              } else if (auto* d = dynamic_cast<TMyTaskDialog*>(w)) {
                d->Buttons().back()->click();
              }
            },
            true) {}
  std::vector<std::string> texts;

 private:
  ModalAnswerer answer_;
};

}  // namespace

TEST(MainCaption, PortableFlagFileNameAndShortening) {
  const std::string name80 = "/" + std::string(79, 'a');
  const std::string name81 = "/" + std::string(19, 'b') + "c" + std::string(19, 'x') +
                             std::string(20, 'y') + "z" + std::string(20, 'w');
  ASSERT_EQ(name81.size(), 81u);
  std::string wide;  // 81 two-byte characters
  for (int i = 0; i < 81; ++i) wide += "\xC3\xA9";
  struct Case {
    bool portable;
    std::string file;
    std::string want;
  } cases[] = {
      {false, "", "ZK-Morvane 6.0" + kBlanks},
      {true, "", "ZK-Morvane 6.0 / Portable" + kBlanks},
      {false, "-1", "ZK-Morvane 6.0" + kBlanks},
      {false, "/tmp/a.html", "ZK-Morvane 6.0" + kBlanks + "[/tmp/a.html]"},
      {true, name80, "ZK-Morvane 6.0 / Portable" + kBlanks + "[" + name80 + "]"},
      {false, name81,
       "ZK-Morvane 6.0" + kBlanks + "[" + name81.substr(0, 20) + "....." + name81.substr(40) + "]"},
      {false, wide,
       "ZK-Morvane 6.0" + kBlanks + "[" + wide.substr(0, 40) + "....." + wide.substr(80) + "]"},
  };
  for (const Case& c : cases) EXPECT_EQ(MainCaption(c.portable, c.file), c.want) << c.file;
}

TEST_F(MainWindowTest, FirstStartHasNoSourceAndA800x600CentredWindow) {
  TfrmMain& w = Open();
  EXPECT_EQ(w.cmbBrowser->currentIndex(), -1);
  QStringList items;
  for (int i = 0; i < w.cmbBrowser->count(); ++i) items << w.cmbBrowser->itemText(i);
  EXPECT_EQ(items.join("|"),
            "Google Chrome|Microsoft Edge|Brave|Vivaldi|Firefox|Text file|CSV file|"
            "Tab-delimited file|HTML file");
  EXPECT_EQ(w.cmbBrowser->placeholderText(), "<Select source>");
  // The offscreen screen is only 800 wide: the default width gives way to the
  // frame so that the whole window stays on it.
  const int frameWidth = w.frameGeometry().width() - w.width();
  const int room = QGuiApplication::primaryScreen()->availableGeometry().width() - frameWidth;
  EXPECT_EQ(w.size(), QSize(std::min(800, room), 600));
  // Centred as the client area goes; the frame too stays on the screen.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(w.geometry().top(), screen.top() + (screen.height() - 600) / 2);
  EXPECT_EQ(w.frameGeometry().left(), screen.left());
  EXPECT_LE(w.frameGeometry().right(), screen.right());
  EXPECT_TRUE(AppState.RemoveFromBrowserTip);
  EXPECT_EQ(w.windowTitle().toStdString(), "ZK-Morvane 6.0" + kBlanks);
  EXPECT_EQ(w.StatusPanel0->text(), "Bookmarks: 0");
  EXPECT_EQ(w.StatusPanel1->text(), "OK");
  QStringList headers;
  for (int c : {w.colImage, w.colName, w.colUrl, w.colStatus, w.colStatusText, w.colAbsolutePath,
                w.colFolder})
    headers << QString::fromStdString(w.vtBookmarks->Column(c).Caption);
  EXPECT_EQ(headers.join("|"), "|Name|URL|Error|Status|Absolute Path|Folder");
  EXPECT_FALSE(Action(w, "pbCloseDuplicates")->isVisible());
  EXPECT_FALSE(w.mnuDEBUG->menuAction()->isVisible());
}

TEST_F(MainWindowTest, StoredSourceLoadsAtFirstIdleAndStateTwoMaximisesOnce) {
  WriteChromeStore({{"One", "http://127.0.0.1:1/a"}, {"Two", "http://127.0.0.1:1/b"}});
  WriteSettings(
      "[General]\r\nFileType=Google Chrome\r\n[Window]\r\nstate=2\r\nleft=10\r\ntop=20\r\n"
      "width=640\r\nheight=480\r\n");
  Make();
  window->show();
  // Shown, not yet active: nothing loaded, not maximised.
  EXPECT_EQ(window->cmbBrowser->currentText(), "Google Chrome");
  EXPECT_TRUE(window->MaximizeOnActivate());
  EXPECT_FALSE(window->isMaximized());
  EXPECT_EQ(window->vtBookmarks->GetCount(), 0);
  window->activateWindow();
  ASSERT_TRUE(WaitFor([this] { return window->FirstLoadDone(); }));
  EXPECT_TRUE(window->isMaximized());
  EXPECT_FALSE(window->MaximizeOnActivate());
  EXPECT_EQ(window->vtBookmarks->GetCount(), 2);
  EXPECT_EQ(window->StatusPanel0->text(), "Bookmarks: 2");
  EXPECT_NE(window->vtBookmarks->GetFirstSelected(), nullptr);

  // Closing maximised writes state 2 and keeps the stored geometry.
  ASSERT_TRUE(Close());
  const std::string ini = ReadSettings();
  for (const char* line : {"state=2", "left=10", "top=20", "width=640", "height=480",
                           "FileType=Google Chrome", "version=400", "[MainWindow]"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
}

TEST_F(MainWindowTest, CommandLineFileSelectsHtmlAndTheCheckSwitch) {
  const std::string folder = dir.Path() + "/check me";
  MyDir_Force(folder);
  const std::string page = folder + "/page.html";
  ASSERT_TRUE(MyFile_SaveString(
      page, "<html><body><a href=\"http://127.0.0.1:1/x\">X</a></body></html>", false));
  struct Case {
    std::vector<std::string> args;
    bool html;
    bool check;
    bool exit;
  } cases[] = {
      {{"File=\"" + page + "\""}, true, false, false},
      {{"File=" + page}, true, false, false},  // the shell dropped the quotes
      {{"File=\"" + page + "\"", "/check"}, true, true, false},
      {{"File=\"" + page + "\"", "-check", "/exit"}, true, true, true},
      {{"File=\"" + folder + "/missing.html\"", "/check", "/exit"}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    int runs = 0;
    int32_t total = -1;
    std::vector<std::string> argv = {program + "/morvane"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    MyCmdLine_Set(static_cast<int>(raw.size()), raw.data());
    Make();
    window->CheckRun = [&] {
      ++runs;
      total = AppState.Total;
      return true;
    };
    window->show();
    window->activateWindow();
    ASSERT_TRUE(WaitFor([this] { return window->FirstLoadDone(); }));
    EXPECT_EQ(window->cmbBrowser->currentText() == "HTML file", c.html);
    EXPECT_EQ(AppState.CmdLineExit, c.exit);
    EXPECT_EQ(runs, c.check ? 1 : 0);
    if (c.html) {
      EXPECT_EQ(window->vtBookmarks->GetCount(), 1);
      EXPECT_NE(window->windowTitle().toStdString().find("[" + page + "]"), std::string::npos);
    }
    if (c.check) {
      EXPECT_EQ(total, 1);
    }
    window.reset();
    AppState = RAAA();
  }
}

TEST_F(MainWindowTest, UpdateControlsTable) {
  TfrmMain& w = OpenChrome({{"One", "http://127.0.0.1:1/a"}});
  struct Case {
    bool checking;
    bool duplicates;
    const char* source;  // "" none
    bool rows;
    // pbCheck pbSort cmbBrowser pbCancel mnuAbort pbRemove mnuOpen mnuExport
    const char* want;
  } cases[] = {
      {false, false, "Google Chrome", true, "11100111"},
      {true, false, "Google Chrome", true, "00011100"},
      {false, false, "CSV file", true, "11100011"},
      {false, false, "", false, "11100000"},
      {false, false, "Firefox", false, "11100110"},
      {false, true, "Google Chrome", true, "00100111"},
      {true, true, "Google Chrome", true, "00010100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.checking << c.duplicates << c.source << c.rows);
    AppState.Checking = true;  // no reload while the source box is set
    w.cmbBrowser->setCurrentText(c.source);
    if (!*c.source) w.cmbBrowser->setCurrentIndex(-1);
    if (!c.rows) w.vtBookmarks->Clear();
    if (c.rows && w.vtBookmarks->GetCount() == 0) w.vtBookmarks->AddItem();
    AppState.Checking = c.checking;
    Action(w, "mnuDoubleBookmarks")->setChecked(c.duplicates);
    w.UpdateControls();
    std::string got;
    for (bool on : {Action(w, "pbCheck")->isEnabled(), Action(w, "pbSort")->isEnabled(),
                    w.cmbBrowser->isEnabled(), Action(w, "pbCancel")->isEnabled(),
                    Action(w, "mnuAbort")->isEnabled(), Action(w, "pbRemove")->isEnabled(),
                    Action(w, "mnuOpen")->isEnabled(), Action(w, "mnuExport")->isEnabled()})
      got += on ? '1' : '0';
    EXPECT_EQ(got, c.want);
    EXPECT_TRUE(Action(w, "pbVerify")->isEnabled());
    EXPECT_EQ(Action(w, "mnuCheck")->isEnabled(), c.want[0] == '1');
    EXPECT_EQ(Action(w, "mnuSort")->isEnabled(), c.want[1] == '1');
  }
  AppState.Checking = false;
  Action(w, "mnuDoubleBookmarks")->setChecked(false);
  w.vtBookmarks->Clear();
}

TEST_F(MainWindowTest, SourceChangeSavesThePreviousResultsBeforeLoading) {
  TfrmMain& w = OpenChrome({{"One", "http://127.0.0.1:1/a"}});
  DismissAll dismiss;
  std::vector<std::string> events;
  w.SaveResults = [&](const std::string& source) {
    events.push_back("save " + source + " rows=" + std::to_string(Bookmarks->size()));
  };
  w.LoadResults = [&](const std::string& source) { events.push_back("load " + source); };
  w.cmbBrowser->setCurrentText("Brave");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "save Google Chrome rows=1");
  EXPECT_EQ(events[1], "load Brave");
  EXPECT_EQ(CheckFile->Source, "Brave");
  EXPECT_EQ(w.vtBookmarks->GetCount(), 0);
  // Nothing to keep from an empty list; no change at all while checking.
  events.clear();
  w.cmbBrowser->setCurrentText("Vivaldi");
  EXPECT_EQ(events, std::vector<std::string>{"load Vivaldi"});
  events.clear();
  AppState.Checking = true;
  w.cmbBrowser->setCurrentText("Google Chrome");
  EXPECT_TRUE(events.empty());
  AppState.Checking = false;
}

// After a load the rows stand in store order, so the header shows no arrow and
// the next click sorts ascending, as a first click does.
TEST_F(MainWindowTest, LoadedSourceShowsNoSortArrowFromTheOldRows) {
  TfrmMain& w = OpenChrome({{"C", "http://127.0.0.1:1/c"},
                            {"A", "http://127.0.0.1:1/a"},
                            {"B", "http://127.0.0.1:1/b"}});
  DismissAll dismiss;
  TZKTree& t = *w.vtBookmarks;
  auto shown = [&] {
    std::string out;
    for (TZKTreeItem* e = t.GetFirst(); e; e = t.GetNext(e)) out += e->GetText(w.colName);
    return out;
  };
  t.HeaderClick(w.colName);
  t.HeaderClick(w.colName);
  ASSERT_EQ(shown(), "CBA");
  w.cmbBrowser->setCurrentText("Brave");
  w.cmbBrowser->setCurrentText("Google Chrome");
  EXPECT_EQ(shown(), "CAB");
  EXPECT_EQ(t.VT()->header()->sortIndicatorSection(), -1);
  t.HeaderClick(w.colName);
  EXPECT_EQ(shown(), "ABC");
  EXPECT_EQ(t.VT()->header()->sortIndicatorOrder(), Qt::AscendingOrder);
}

// A run's progress: the first text at once, then at most one a interval, the
// newest of those that came meanwhile; the run's empty texts at once, and no
// progress text that still waited shows after the end's.
TEST_F(MainWindowTest, ProgressTextsAreShownAtMostOnceAnInterval) {
  TfrmMain& w = Open();
  auto shown = [&w] { return w.StatusPanel1->text().toStdString(); };
  w.ShowStatusMessage("");
  EXPECT_EQ(shown(), "OK");
  w.ShowStatusMessage("Check: 6/9");
  EXPECT_EQ(shown(), "Check: 6/9");
  w.ShowStatusMessage("Check: 7/9");
  w.ShowStatusMessage("Check: 8/9");
  EXPECT_EQ(shown(), "Check: 6/9");
  ASSERT_TRUE(WaitFor([&] { return shown() == "Check: 8/9"; }));

  // The end comes while a text waits: the empty text shows at once and stays.
  w.ShowStatusMessage("Check: 9/9");
  EXPECT_EQ(shown(), "Check: 8/9");
  w.ShowStatusMessage("");
  EXPECT_EQ(shown(), "OK");
  // A waiting text's timer, due before this one, would have shown it by now.
  bool later = false;
  QTimer::singleShot(2 * w.ProgressIntervalMs, Qt::PreciseTimer, &w, [&later] { later = true; });
  ASSERT_TRUE(WaitFor([&later] { return later; }));
  EXPECT_EQ(shown(), "OK");

  // The next run's first text is shown at once again.
  w.ShowStatusMessage("Check: 1/2");
  EXPECT_EQ(shown(), "Check: 1/2");
}

TEST_F(MainWindowTest, CloseDuringARunAsksAndWaits) {
  TfrmMain& w = Open();
  std::string saved;
  w.CloseResults = [&](const std::string& source) { saved = "saved:" + source; };
  AppState.Checking = true;
  for (auto answer : {QMessageBox::No, QMessageBox::Cancel}) {
    AnswerBox(answer);
    EXPECT_FALSE(Close());
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(AppState.Checking);
    EXPECT_FALSE(IsAborted());
    EXPECT_FALSE(MyFile_Exists(DataFile("morvane.ini")));
  }
  // Yes: the abort flag is set and the run, ending a moment later, lets the close go on.
  QTimer::singleShot(50, [] { AppState.Checking = false; });
  AnswerBox(QMessageBox::Yes);
  EXPECT_TRUE(Close());
  EXPECT_TRUE(IsAborted());
  EXPECT_FALSE(Action(w, "pbCancel")->isEnabled());
  EXPECT_EQ(saved, "saved:");
  EXPECT_TRUE(MyFile_Exists(DataFile("morvane.ini")));
  EXPECT_FALSE(MyDir_Exists(AppState.TempFolder));
  EXPECT_FALSE(MyDir_Exists(AppState.EdgeDataFolder));
}

// A helper still starting when the window closes writes into temp and its
// cache folder as it ends: the close ends it before it removes them, and no
// check thread still going starts another after, so nothing of the run is
// left behind.
TEST_F(MainWindowTest, CloseEndsTheHelpersBeforeItRemovesTheirFolders) {
  Open();
  const std::string temp = AppState.TempFolder;
  const std::string edgeData = AppState.EdgeDataFolder;
  // A copy of bash stands in for the helper: this copy's task, and a loop
  // (not a last command bash would run in its own place).
  const std::string helper = program + "/qvedge";
  std::filesystem::copy_file("/bin/bash", helper);
  const std::string ready = dir.Path() + "/ready";
  const int32_t pid = MyPlatform_SpawnProcess(
      helper,
      {"-c",
       "trap 'mkdir -p \"$0\" \"$1\"; : > \"$0/late.ini\"; : > \"$1/late\"; exit 0' TERM; "
       ": > '" + ready + "'; while :; do sleep 0.05; done",
       temp, edgeData + "/cache1", "/cmd=\"" + temp + "/a.ini\""},
      "");
  ASSERT_GT(pid, 0);
  // A guard against a stand-in that never starts, not a timing.
  for (int i = 0; i < 6000 && !MyFile_Exists(ready); ++i) QThread::msleep(5);
  ASSERT_TRUE(MyFile_Exists(ready));
  EXPECT_TRUE(Close());
  int32_t code = -1;
  EXPECT_TRUE(MyPlatform_WaitProcess(pid, 10000, &code));
  EXPECT_EQ(code, 0) << "it ended when asked";
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_FALSE(std::filesystem::exists(edgeData));

  // A check thread that comes to its helper only now starts none.
  const std::string started = dir.Path() + "/started";
  std::ofstream(helper, std::ios::trunc) << "#!/bin/sh\n: > '" << started << "'\n";
  int32_t status = -1;
  std::string finalUrl, body;
  std::thread late([&] { CheckWithHelper("http://127.0.0.1:1/", status, finalUrl, body); });
  late.join();
  EXPECT_FALSE(MyFile_Exists(started));
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_FALSE(std::filesystem::exists(edgeData));
}

TEST_F(MainWindowTest, SavesThatFailAtCloseAreToldWithTheirFiles) {
  OpenChrome({{"One", "http://127.0.0.1:1/a"}});
  // Folders in the files' places: neither can be written.
  ASSERT_TRUE(MyDir_Force(DataFile("data/Chrome.dat")));
  ASSERT_TRUE(MyFile_Delete(DataFile("morvane.ini")));
  ASSERT_TRUE(MyDir_Force(DataFile("morvane.ini")));
  std::vector<std::string> told;
  TMyUiHooks hooks;
  hooks.info = [&told](const std::string& text, bool) { told.push_back(text); };
  MyUiHooks_Install(hooks);
  const bool closed = Close();
  MyUiHooks_Clear();
  EXPECT_TRUE(closed);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(
      told[0].rfind(
          "Last check status could not be saved:\r\n" + DataFile("data/Chrome.dat") + "\r\n", 0),
      0u)
      << told[0];
  EXPECT_EQ(told[1].rfind("Settings could not be saved:\r\n" + DataFile("morvane.ini") + "\r\n", 0),
            0u)
      << told[1];
}

// Writes beyond `bytes` fail (EFBIG, also for root) while it stands, as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldSignal_);
  }

 private:
  rlimit old_{};
  void (*oldSignal_)(int) = nullptr;
};

TEST_F(MainWindowTest, ColumnWidthsThatCannotBeSavedAreTold) {
  TfrmMain& w = Open();
  SaveSettings();
  const std::string before = MyFile_ReadString(DataFile("morvane.ini"));
  ASSERT_NE(before.find("colname_width="), std::string::npos) << before;
  // The settings are as saved, so they are not written again: only the widths are.
  w.vtBookmarks->SetColumnWidth(w.colName, w.vtBookmarks->ColumnWidth(w.colName) + 40);
  std::vector<std::string> told;
  TMyUiHooks hooks;
  hooks.info = [&told](const std::string& text, bool) { told.push_back(text); };
  MyUiHooks_Install(hooks);
  {
    FileSizeLimit full(0);
    SaveSettings();
  }
  MyUiHooks_Clear();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind("Settings could not be saved:\r\n" + DataFile("morvane.ini") + "\r\n", 0),
            0u)
      << told[0];
  EXPECT_EQ(MyFile_ReadString(DataFile("morvane.ini")), before);
}

TEST_F(MainWindowTest, SettingsRoundTrip) {
  WriteSettings(
      "[General]\r\nFileType=Firefox\r\nAlwaysOnTop=1\r\n[ShowTip]\r\n"
      "RemoveFromBrowser=0\r\n");
  ASSERT_TRUE(MyFile_SaveString(DataFile("exclusions.dat"),
                                "http://a.example/\r\nhttp://b.example/\r\n", false));
  {
    TfrmMain& w = Open();
    EXPECT_EQ(w.cmbBrowser->currentText(), "Firefox");
    EXPECT_FALSE(AppState.RemoveFromBrowserTip);
    EXPECT_TRUE(MainAlwaysOnTop);
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(AppState.Exclusions->Count(), 2);
    AppState.BookmarkFileChrome = "/b/chrome/Bookmarks";
    AppState.ExeVivaldi = "/opt/vivaldi/vivaldi-bin";
    AppState.RemoveFromBrowserTip = true;
    // A file source at close leaves the stored source alone.
    w.cmbBrowser->setCurrentText("CSV file");
    ASSERT_TRUE(Close());
  }
  window.reset();
  const std::string ini = ReadSettings();
  EXPECT_NE(ini.find("FileType=Firefox"), std::string::npos) << ini;
  EXPECT_NE(ini.find("BookmarkChrome=/b/chrome/Bookmarks"), std::string::npos) << ini;
  EXPECT_NE(ini.find("RemoveFromBrowser=1"), std::string::npos) << ini;
  AppState = RAAA();
  TfrmMain& again = Open();
  EXPECT_EQ(again.cmbBrowser->currentText(), "Firefox");
  EXPECT_EQ(AppState.BookmarkFileChrome, "/b/chrome/Bookmarks");
  EXPECT_EQ(AppState.ExeVivaldi, "/opt/vivaldi/vivaldi-bin");
  EXPECT_TRUE(AppState.RemoveFromBrowserTip);
}

// A file source hides the Folder column; closed on one, the program starts
// again with the column as wide as the user left it, and a 0 that an earlier
// version saved for the hidden column gives the column its usual width.
TEST_F(MainWindowTest, FolderColumnKeepsItsWidthThroughACloseOnAFileSource) {
  const std::string page = dir.Path() + "/page.html";
  ASSERT_TRUE(MyFile_SaveString(
      page, "<html><body><a href=\"http://127.0.0.1:1/x\">X</a></body></html>", false));
  auto folderShown = [](TfrmMain& w) {
    QHeaderView* header = w.vtBookmarks->VT()->header();
    return header->isSectionHidden(w.colFolder) ? -1 : header->sectionSize(w.colFolder);
  };
  {
    TfrmMain& w = OpenChrome({{"One", "http://127.0.0.1:1/a"}});
    DismissAll dismiss;
    w.vtBookmarks->SetColumnWidth(w.colFolder, MyDpi_Scale(260));
    picked = page;
    w.cmbBrowser->setCurrentText("HTML file");
    ASSERT_EQ(ColumnTexts(w, w.colUrl), "http://127.0.0.1:1/x");
    ASSERT_EQ(folderShown(w), -1);
    ASSERT_TRUE(Close());
  }
  window.reset();
  AppState = RAAA();
  EXPECT_NE(ReadSettings().find("colfolder_width=260\r\n"), std::string::npos) << ReadSettings();
  {
    TfrmMain& w = Open();
    DismissAll dismiss;
    w.cmbBrowser->setCurrentText("Google Chrome");
    ASSERT_EQ(ColumnTexts(w, w.colName), "One");
    EXPECT_EQ(folderShown(w), MyDpi_Scale(260));
    ASSERT_TRUE(Close());
  }
  window.reset();
  AppState = RAAA();

  std::string ini = ReadSettings();
  const size_t at = ini.find("colfolder_width=260");
  ASSERT_NE(at, std::string::npos) << ini;
  ini.replace(at, std::string("colfolder_width=260").size(), "colfolder_width=0");
  WriteSettings(ini);
  TfrmMain& w = Open();
  EXPECT_EQ(folderShown(w), MyDpi_Scale(200));
}

TEST(SettingsDriveForm, StoredAndReadWithTheProgramsDrive) {
  struct Case {
    const char* program;
    const char* path;
    const char* stored;
  } cases[] = {
      {"C:\\prog\\morvane.exe", "C:\\x\\Bookmarks", "$:\\x\\Bookmarks"},
      {"c:\\prog\\morvane.exe", "C:\\x", "$:\\x"},
      {"D:\\prog\\morvane.exe", "C:\\x", "C:\\x"},
      {"/opt/morvane/morvane", "/home/u/Bookmarks", "/home/u/Bookmarks"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MyPath_ToPortable(c.path, c.program), c.stored) << c.program << " " << c.path;
    if (std::string(c.stored) != c.path) {
      EXPECT_EQ(MyPath_FromPortable(c.stored, c.program),
                std::string(1, c.program[0]) + std::string(c.path).substr(1));
    }
  }
}

TEST_F(MainWindowTest, SetupPathIsWrittenOnceAndNeverWhenPortable) {
  const std::string conf = config + "/korvel/morvane.conf";
  Open();
  ASSERT_TRUE(Close());
  window.reset();
  EXPECT_EQ(ReadSetupPath(), program + "/");
  ASSERT_TRUE(MyFile_Exists(conf));
  // The user's alone, like every file the program makes; one an older version
  // left open is closed at the next close.
  const auto modeOf = [](const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000u;
  };
  EXPECT_EQ(modeOf(conf), 0600u);
  ASSERT_EQ(chmod(conf.c_str(), 0644), 0);

  // A stored folder that holds the program is left as it is.
  const std::string other = dir.Path() + "/other";
  MyDir_Force(other);
  ASSERT_TRUE(MyFile_SaveString(other + "/morvane", "", false));
  {
    QSettings s(QString::fromStdString(conf), QSettings::IniFormat);
    s.setValue("setuppath", QString::fromStdString(other + "/"));
  }
  AppState = RAAA();
  Open();
  ASSERT_TRUE(Close());
  window.reset();
  EXPECT_EQ(ReadSetupPath(), other + "/");
  EXPECT_EQ(modeOf(conf), 0600u);

  // A folder without the program is replaced; portable never writes.
  MyFile_Delete(other + "/morvane");
  ASSERT_TRUE(MyFile_SaveString(program + "/qvcommon.ini", "[general]\r\nPortable=1\r\n", false));
  AppState = RAAA();
  Open();
  EXPECT_TRUE(AppState.Portable);
  EXPECT_NE(window->windowTitle().toStdString().find("/ Portable"), std::string::npos);
  ASSERT_TRUE(Close());
  window.reset();
  EXPECT_EQ(ReadSetupPath(), other + "/");
  MyFile_Delete(program + "/qvcommon.ini");
  AppState = RAAA();
  Open();
  ASSERT_TRUE(Close());
  EXPECT_EQ(ReadSetupPath(), program + "/");
}

// A "korvel" folder an older version left open to everyone: another user made
// "morvane.conf" a link to one of this user's files, or a file of their own
// naming a folder that holds the program (so nothing would be written and
// their file stay). The close writes a new file of this user's alone in its
// place; the link's target is left alone. A "korvel" folder of another user is
// refused: nothing in it is read or written, and nothing is made there.
TEST_F(MainWindowTest, SetupPathFileIsNeverReadOrWrittenWhereAnotherUserPutIt) {
  const bool root = geteuid() == 0;
  const std::string korvel = config + "/korvel";
  const std::string conf = korvel + "/morvane.conf";
  const std::string bashrc = home + "/.bashrc";
  const std::string theirs = "[General]\nsetuppath=" + program + "/\n";
  enum Planted { kLinkToOwn, kDanglingLink, kTheirFile, kTheirFolder, kTheirEmptyFolder };
  const struct {
    const char* name;
    Planted planted;
  } cases[] = {{"a link to the user's file", kLinkToOwn},
               {"a link leading nowhere", kDanglingLink},
               {"their file naming this folder", kTheirFile},
               {"their korvel folder with a file", kTheirFolder},
               {"their korvel folder, empty", kTheirEmptyFolder}};
  for (const auto& c : cases) {
    if (!root && (c.planted == kTheirFile || c.planted >= kTheirFolder)) continue;
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(korvel);
    ASSERT_TRUE(MyDir_Force(korvel));
    ASSERT_EQ(chmod(korvel.c_str(), 0777), 0);
    ASSERT_TRUE(MyFile_SaveString(bashrc, "# the user's own\n", false));
    switch (c.planted) {
      case kLinkToOwn:
        std::filesystem::create_symlink(bashrc, conf);
        break;
      case kDanglingLink:
        std::filesystem::create_symlink(home + "/nowhere", conf);
        break;
      case kTheirFile:
      case kTheirFolder:
        ASSERT_TRUE(MyFile_SaveString(conf, theirs, false));
        ASSERT_EQ(chmod(conf.c_str(), 0666), 0);
        ASSERT_EQ(chown(conf.c_str(), 65534, 65534), 0);
        if (c.planted == kTheirFolder) {
          ASSERT_EQ(chown(korvel.c_str(), 65534, 65534), 0);
        }
        break;
      case kTheirEmptyFolder:
        ASSERT_EQ(chown(korvel.c_str(), 65534, 65534), 0);
        break;
    }
    WriteSetupPath();
    EXPECT_EQ(MyFile_ReadString(bashrc), "# the user's own\n");
    EXPECT_FALSE(std::filesystem::exists(home + "/nowhere"));
    struct stat st {};
    if (c.planted >= kTheirFolder) {
      EXPECT_EQ(ReadSetupPath(), "");
      if (c.planted == kTheirFolder) {
        ASSERT_EQ(lstat(conf.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_mode & 07777, 0666u);
        EXPECT_EQ(MyFile_ReadString(conf), theirs);
      } else {
        EXPECT_FALSE(std::filesystem::exists(conf)) << "nothing is made in their folder";
      }
      struct stat folder {};
      ASSERT_EQ(lstat(korvel.c_str(), &folder), 0);
      EXPECT_EQ(folder.st_mode & 07777, 0777u);
      ASSERT_EQ(chown(korvel.c_str(), geteuid(), getegid()), 0);
      continue;
    }
    ASSERT_EQ(lstat(conf.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadSetupPath(), program + "/");
    EXPECT_EQ(QSettings(QString::fromStdString(conf), QSettings::IniFormat)
                  .value("setuppath")
                  .toString()
                  .toStdString(),
              program + "/");
  }
}

// The value is written as QSettings writes it and read as QSettings reads it,
// whatever the folder's name holds: a reader of the file finds the folder.
TEST_F(MainWindowTest, SetupPathIsWrittenAndReadAsQSettingsDoes) {
  const std::string conf = config + "/korvel/morvane.conf";
  const std::string names[] = {"plain",   "a b",        "\xc3\xbc \xe2\x82\xac", "a,b;c=d",
                               " lead",   "trail ",     "q\"uo\\te",              "t\tab",
                               "x\x01" "a", "@at",      "semi;",                  "=eq"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string folder = dir.Path() + "/" + name;
    ASSERT_TRUE(MyDir_Force(folder));
    ASSERT_TRUE(MyFile_SaveString(folder + "/morvane", "", false));
    MyFile_Delete(conf);
    Settings_SetProgramPath(folder + "/morvane");
    WriteSetupPath();
    EXPECT_EQ(QSettings(QString::fromStdString(conf), QSettings::IniFormat)
                  .value("setuppath")
                  .toString()
                  .toStdString(),
              folder + "/");
    for (const std::string& value : {folder + "/", name}) {
      MyFile_Delete(conf);
      {
        QSettings written(QString::fromStdString(conf), QSettings::IniFormat);
        written.setValue("setuppath", QString::fromStdString(value));
      }
      EXPECT_EQ(ReadSetupPath(), value);
    }
  }
}

// The file is shared with whatever else keeps its settings there: the close
// sets "setuppath" of [General] as QSettings would, and every other byte of
// the file stays as it was.
TEST_F(MainWindowTest, SetupPathFileKeepsEveryOtherLine) {
  const std::string conf = config + "/korvel/morvane.conf";
  const std::string p = "setuppath=" + program + "/";
  const struct {
    const char* name;
    std::string before, after;
    const char* key;  // another key, as QSettings reads it afterwards
    const char* value;
  } cases[] = {
      {"other keys and sections",
       "[General]\nversion=3\nsetuppath=/old/place/\nlang=de\n\n[Updater]\nchannel=beta\n"
       "setuppath=/not/general/\n",
       "[General]\nversion=3\n" + p + "\nlang=de\n\n[Updater]\nchannel=beta\n" +
           "setuppath=/not/general/\n",
       "Updater/setuppath", "/not/general/"},
      {"[General] after another section, no value yet",
       "; written by hand\n[Updater]\nchannel=beta\n[General]\nversion=3\n",
       "; written by hand\n[Updater]\nchannel=beta\n[General]\n" + p + "\nversion=3\n", "version",
       "3"},
      {"no [General]", "[Updater]\r\nchannel=beta\r\n",
       "[General]\r\n" + p + "\r\n[Updater]\r\nchannel=beta\r\n", "Updater/channel", "beta"},
      {"keys before any section count to [General]", "setuppath=/old/\n[Updater]\nx=1\n",
       p + "\n[Updater]\nx=1\n", "Updater/x", "1"},
      {"the last of two is the one read", "[general]\r\nsetuppath=/a/\r\nsetuppath=/b/ ; note\r\n",
       "[general]\r\nsetuppath=/a/\r\n" + p + " ; note\r\n", nullptr, nullptr},
      {"quoted and continued values",
       "[General]\nnote=\"a;b\nsetuppath=/in/quotes/\"\nsetuppath=/old\\\n/rest/\nlast=1\n",
       "[General]\nnote=\"a;b\nsetuppath=/in/quotes/\"\n" + p + "\nlast=1\n", "last", "1"},
      {"a byte-order mark", "\xEF\xBB\xBFx=1\n", "\xEF\xBB\xBF[General]\n" + p + "\nx=1\n", "x",
       "1"},
      {"a header without a line break", "[General]", "[General]\n" + p + "\n", nullptr, nullptr},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(MyDir_Force(config + "/korvel"));
    ASSERT_TRUE(MyFile_SaveString(conf, c.before, false));
    if (first) {
      // The close's own write.
      Open();
      ASSERT_TRUE(Close());
      window.reset();
      first = false;
    } else {
      WriteSetupPath();
    }
    EXPECT_EQ(MyFile_ReadString(conf), c.after);
    EXPECT_EQ(ReadSetupPath(), program + "/");
    QSettings read(QString::fromStdString(conf), QSettings::IniFormat);
    EXPECT_EQ(read.value("setuppath").toString().toStdString(), program + "/");
    if (c.key != nullptr) {
      EXPECT_EQ(read.value(c.key).toString().toStdString(), c.value);
    }
  }
}

// Another program keeps its settings in the same file through QSettings and
// writes a key while the close writes the note: the key stays, as the note's
// rewrite takes the lock QSettings takes around its own. Repeated, as each
// write is a matter of moments.
TEST_F(MainWindowTest, AKeyAnotherProgramWritesWhileTheNoteIsWrittenStays) {
  const std::string conf = config + "/korvel/morvane.conf";
  ASSERT_TRUE(MyDir_Force(config + "/korvel"));
  // Folders without the program: each write replaces the note.
  const std::string programs[] = {dir.Path() + "/a/morvane", dir.Path() + "/bbbb/morvane"};
  constexpr int kKeys = 40;
  std::atomic<bool> done{false};
  std::thread other([&conf, &done] {
    for (int i = 0; i < kKeys; ++i) {
      QSettings s(QString::fromStdString(conf), QSettings::IniFormat);
      s.setValue(QString("Other/key%1").arg(i), i);
      s.sync();
    }
    done = true;
  });
  int writes = 0;
  while (!done) {
    Settings_SetProgramPath(programs[writes++ % 2]);
    WriteSetupPath();
  }
  other.join();
  Settings_SetProgramPath("");
  QSettings read(QString::fromStdString(conf), QSettings::IniFormat);
  int lost = 0;
  for (int i = 0; i < kKeys; ++i)
    lost += read.value(QString("Other/key%1").arg(i)).toInt() == i ? 0 : 1;
  EXPECT_EQ(lost, 0) << "of " << kKeys << " keys, with " << writes << " notes written";
  const std::string note = read.value("setuppath").toString().toStdString();
  EXPECT_TRUE(note == dir.Path() + "/a/" || note == dir.Path() + "/bbbb/") << note;
}

// Of the file only its head is read (64 KiB): of a larger file the note could
// lie past it and a rewrite could not keep the rest, so such a file is neither
// read nor written, however large.
TEST_F(MainWindowTest, SetupPathFileLargerThanItsBoundIsLeftAsItIs) {
  const std::string conf = config + "/korvel/morvane.conf";
  const std::string head = "[General]\nsetuppath=/elsewhere/\n;";
  const auto bytesRead = [] {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = -1;
    while (io >> key >> value)
      if (key == "rchar:") return value;
    return int64_t{-1};
  };
  const struct {
    int64_t size;
    bool sparse;
    bool used;
  } cases[] = {{64 * 1024, false, true},
               {64 * 1024 + 1, false, false},
               {int64_t{256} << 20, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_TRUE(MyDir_Force(config + "/korvel"));
    std::string text = head;
    if (!c.sparse) text += std::string(c.size - head.size() - 1, 'x') + "\n";
    ASSERT_TRUE(MyFile_SaveString(conf, text, false));
    if (c.sparse) {
      ASSERT_EQ(truncate(conf.c_str(), c.size), 0);
    }
    ASSERT_EQ(MyFile_Size(conf), c.size);
    const int64_t before = bytesRead();
    EXPECT_EQ(ReadSetupPath(), c.used ? "/elsewhere/" : "");
    WriteSetupPath();
    const int64_t read = bytesRead() - before;
    if (c.used) {
      const std::string now = "[General]\nsetuppath=" + program + "/\n;";
      EXPECT_EQ(MyFile_ReadString(conf).substr(0, now.size()), now);
      EXPECT_EQ(MyFile_Size(conf), c.size - head.size() + now.size());
      continue;
    }
    EXPECT_EQ(MyFile_Size(conf), c.size) << "the file is left as it was";
    std::string start;
    ASSERT_TRUE(MyFile_LoadHead(conf, start, static_cast<int32_t>(head.size())));
    EXPECT_EQ(start, head);
    EXPECT_LT(read, 4 * 1024 * 1024) << "read whole";
  }
}

TEST_F(MainWindowTest, CheckSwitchRunsTheCheckOverTheLoadedFile) {
  const std::string present = dir.Path() + "/present.txt";
  ASSERT_TRUE(MyFile_SaveString(present, "here", false));
  const std::string page = dir.Path() + "/links.html";
  ASSERT_TRUE(MyFile_SaveString(page,
                                "<html><body><a href=\"file://" + present +
                                    "\">Present</a>"
                                    "<a href=\"file://" +
                                    dir.Path() + "/missing.txt\">Missing</a></body></html>",
                                false));
  TfrmMain& w = Open({"File=\"" + page + "\"", "/check"});
  ASSERT_TRUE(WaitFor([] { return !AppState.Checking; }));
  ASSERT_EQ(w.vtBookmarks->GetCount(), 2);
  std::vector<std::string> cells;
  for (int i = 0; i < 2; ++i) {
    TZKTreeItem* e = w.vtBookmarks->GetItem(i);
    cells.push_back(e->GetText(w.colStatus) + "|" + e->GetText(w.colStatusText));
  }
  EXPECT_EQ(cells[0], "|OK");
  EXPECT_EQ(cells[1].substr(0, 4), "404|") << cells[1];
  EXPECT_TRUE(Action(w, "pbCheck")->isEnabled());
  EXPECT_FALSE(Action(w, "pbCancel")->isEnabled());
}

TEST_F(MainWindowTest, FindNextExcludeTipAndColours) {
  TfrmMain& w = OpenChrome({{"Alpha", "http://127.0.0.1:1/a"},
                            {"Beta", "http://127.0.0.1:1/b"},
                            {"Gamma", "http://127.0.0.1:1/g"}});
  TZKTree& t = *w.vtBookmarks;
  ASSERT_EQ(t.GetCount(), 3);

  // F3 searches only below the selection.
  AppState.LastFindText = "ALPHA";
  t.ClearSelection();
  t.SelectItem(t.GetItem(1));
  w.ActionFindNextExecute();
  EXPECT_EQ(t.GetFirstSelected(), t.GetItem(1));
  AppState.LastFindText = "gam";
  w.ActionFindNextExecute();
  EXPECT_EQ(t.GetFirstSelected(), t.GetItem(2));

  // Exclude the two selected rows.
  t.ClearSelection();
  t.SelectItem(t.GetItem(0));
  t.SelectItem(t.GetItem(2));
  AnswerBox(QMessageBox::Yes);
  w.mnuAddToExclusionListClick();
  for (int i : {0, 2}) EXPECT_EQ(t.GetItem(i)->GetText(w.colStatusText), "excluded");
  EXPECT_EQ(t.GetItem(1)->GetText(w.colStatusText), "");
  const std::string dat = MyFile_ReadString(DataFile("exclusions.dat"));
  EXPECT_NE(dat.find("http://127.0.0.1:1/a"), std::string::npos) << dat;
  EXPECT_NE(dat.find("http://127.0.0.1:1/g"), std::string::npos) << dat;

  // Ticking "Do not show again" and cancelling still drops the tip.
  int found = 0;
  w.FindBookmark = [&](const std::string&, const std::string&) { ++found; };
  {
    ModalAnswerer answer([](QWidget* d) {
      auto* dialog = dynamic_cast<TMyTaskDialog*>(d);
      ASSERT_NE(dialog, nullptr);
      dialog->CheckBox()->click();
      dialog->Buttons()[1]->click();
    });
    w.EditDeleteBookmark();
  }
  EXPECT_FALSE(AppState.RemoveFromBrowserTip);
  EXPECT_EQ(found, 0);
  w.EditDeleteBookmark();  // no tip now
  EXPECT_EQ(found, 1);

  // Colours: error red and bold, warning blue, selected rows in the highlight colour.
  struct Case {
    const char* error;
    const char* status;
    bool selected;
    TColor color;
    bool bold;
  } cases[] = {
      {"404", "file not found", false, clRed, true},
      {"404", "file not found", true, clHighlightText, true},
      {"", "timeout", false, clBlue, false},
      {"", "redirected, OK", false, clWindowText, false},
      {"", "OK", false, clWindowText, false},
      {"", "OK", true, clHighlightText, false},
  };
  for (const Case& c : cases) {
    auto* b = static_cast<TBookmark*>(t.GetItem(1)->Data);
    b->Error = c.error;
    b->Status = c.status;
    TColor color = 0;
    bool bold = false;
    w.vtBookmarksFormatCell(t.GetItem(1), c.selected, w.colName, color, bold);
    EXPECT_EQ(color, c.color) << c.status << c.selected;
    EXPECT_EQ(bold, c.bold) << c.status;
  }
}

// Excluding rows of a list sorted by the column the command changes: every
// selected row shows "excluded", whatever the order, and the list ends sorted.
TEST_F(MainWindowTest, ExcludeOnASortedListMarksEverySelectedRow) {
  std::vector<std::pair<std::string, std::string>> links;
  for (int i = 0; i < 12; ++i)
    links.push_back({"P" + std::to_string(i), "http://127.0.0.1:1/" + std::to_string(i)});
  TfrmMain& w = OpenChrome(links);
  TZKTree& t = *w.vtBookmarks;
  ASSERT_EQ(t.GetCount(), 12);
  enum Rows { kFailed, kHealthy, kAll };
  struct Case {
    const char* label;
    bool byError;  // else by Status
    Qt::SortOrder order;
    Rows rows;
  } cases[] = {
      {"failed rows, by Error descending", true, Qt::DescendingOrder, kFailed},
      {"failed rows, by Status ascending", false, Qt::AscendingOrder, kFailed},
      // "excluded" sorts before "file not found": the batch moves to the top.
      {"healthy rows, by Status ascending", false, Qt::AscendingOrder, kHealthy},
      {"every row, by Status descending", false, Qt::DescendingOrder, kAll},
      {"every row, by Error ascending", true, Qt::AscendingOrder, kAll},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto chosen = [&c](int i) { return c.rows == kAll || (i % 3 == 0) == (c.rows == kFailed); };
    for (int i = 0; i < t.GetCount(); ++i) {
      TZKTreeItem* e = t.GetItem(i);
      auto* b = static_cast<TBookmark*>(e->Data);
      b->Error = i % 3 ? "" : "404";
      b->Status = i % 3 ? "OK" : "file not found";
      e->SetText(w.colStatus, b->Error);
      e->SetText(w.colStatusText, b->Status);
    }
    const int column = c.byError ? w.colStatus : w.colStatusText;
    t.SortBy(column, c.order);
    t.ClearSelection();
    for (int i = 0; i < t.GetCount(); ++i)
      if (chosen(i)) t.SelectItem(t.GetItem(i));
    AnswerBox(QMessageBox::Yes);
    w.mnuAddToExclusionListClick();
    for (int i = 0; i < t.GetCount(); ++i) {
      const std::string status = t.GetItem(i)->GetText(w.colStatusText);
      EXPECT_EQ(status == "excluded", chosen(i)) << "row " << i << ": " << status;
      EXPECT_EQ(static_cast<TBookmark*>(t.GetItem(i)->Data)->Status == "excluded", chosen(i)) << i;
    }
    // Sorted again, by the same column and direction.
    EXPECT_EQ(t.SortColumn(), column);
    std::vector<std::string> shown;
    for (TZKTreeItem* e = t.GetFirst(); e; e = t.GetNext(e)) shown.push_back(e->GetText(column));
    std::vector<std::string> sorted = shown;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&c](const std::string& a, const std::string& b) {
                       const int cmp = ZKTree_SortKey(a).compare(ZKTree_SortKey(b));
                       return c.order == Qt::AscendingOrder ? cmp < 0 : cmp > 0;
                     });
    EXPECT_EQ(shown, sorted);
  }
  const std::string dat = MyFile_ReadString(DataFile("exclusions.dat"));
  for (int i = 0; i < 12; ++i)
    EXPECT_NE(dat.find("http://127.0.0.1:1/" + std::to_string(i) + "\r\n"), std::string::npos) << i;
}

// The state-image column keeps its width: its edge cannot be dragged, nor
// its width fitted to the contents by a double click there.
TEST_F(MainWindowTest, ImageColumnCannotBeResizedByTheUser) {
  TfrmMain& w = OpenChrome({{"One", "http://127.0.0.1:1/a"}});
  QHeaderView* header = w.vtBookmarks->VT()->header();
  const int fixed = MyDpi_Scale(20);
  ASSERT_EQ(header->sectionSize(w.colImage), fixed);
  // The handle: the column's last pixels before the next column begins.
  const int edge = header->sectionViewportPosition(w.colImage) + fixed - 2;
  const int y = header->height() / 2;
  auto mouse = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(x, y), header->viewport()->mapToGlobal(QPointF(x, y)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &e);
  };
  mouse(QEvent::MouseButtonPress, edge, Qt::LeftButton);
  mouse(QEvent::MouseMove, edge + 30, Qt::LeftButton);
  mouse(QEvent::MouseMove, edge + 60, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, edge + 60, Qt::NoButton);
  EXPECT_EQ(header->sectionSize(w.colImage), fixed);
  mouse(QEvent::MouseButtonPress, edge, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, edge, Qt::NoButton);
  mouse(QEvent::MouseButtonDblClick, edge, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, edge, Qt::NoButton);
  EXPECT_EQ(header->sectionSize(w.colImage), fixed);
  // The column next to it still can be.
  const int nameEdge =
      header->sectionViewportPosition(w.colName) + header->sectionSize(w.colName) - 2;
  const int nameWidth = header->sectionSize(w.colName);
  mouse(QEvent::MouseButtonPress, nameEdge, Qt::LeftButton);
  mouse(QEvent::MouseMove, nameEdge + 30, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, nameEdge + 30, Qt::NoButton);
  EXPECT_EQ(header->sectionSize(w.colName), nameWidth + 30);
}

// The user clicks a row, finds another (Find or F3) and grows the selection
// with Shift: the commands act on the found row and those Shift added, never
// on the rows between the click and the find.
TEST_F(MainWindowTest, ShiftAfterAFindGrowsFromTheFoundRow) {
  std::vector<std::pair<std::string, std::string>> links;
  for (int i = 0; i < 40; ++i)
    links.push_back({"item " + std::to_string(i), "http://127.0.0.1:1/" + std::to_string(i)});
  enum class How { FindDialog, FindNext };
  struct Case {
    How how;
    const char* text;
    int found;
  } cases[] = {{How::FindDialog, "item 33", 33}, {How::FindNext, "item 2", 20}};
  TfrmMain& w = OpenChrome(links);
  TZKTree& t = *w.vtBookmarks;
  ASSERT_EQ(t.GetCount(), 40);
  ZKTreeView* view = t.VT();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    for (int i = 0; i < t.GetCount(); ++i) t.GetItem(i)->SetText(w.colStatusText, "");
    const QModelIndex clicked = view->model()->index(11, w.colName);
    view->scrollTo(clicked);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(clicked).center());
    ASSERT_EQ(t.GetSelectedItems(), std::vector<TZKTreeItem*>{t.GetItem(11)});
    if (c.how == How::FindDialog) {
      ModalAnswerer answer([&c](QWidget* d) {
        auto* find = static_cast<TdlgFind*>(d);
        find->dfFindText->setText(c.text);
        find->pbOK->click();
      });
      w.ActionFindExecute();
    } else {
      AppState.LastFindText = c.text;
      w.ActionFindNextExecute();
    }
    ASSERT_EQ(t.GetSelectedItems(), std::vector<TZKTreeItem*>{t.GetItem(c.found)});
    t.SetFocus();
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    AnswerBox(QMessageBox::Yes);
    w.mnuAddToExclusionListClick();
    std::string excluded;
    for (int i = 0; i < t.GetCount(); ++i)
      if (t.GetItem(i)->GetText(w.colStatusText) == "excluded") excluded += std::to_string(i) + " ";
    EXPECT_EQ(excluded, std::to_string(c.found) + " " + std::to_string(c.found + 1) + " " +
                            std::to_string(c.found + 2) + " ");
  }
}

// An address the exclusion list cannot hold (it keeps one address a line) is
// not excluded, so its row keeps what it showed; the others are marked, an
// address listed before included.
TEST_F(MainWindowTest, ExcludeMarksOnlyTheRowsWhoseAddressIsListed) {
  struct Row {
    const char* url;
    bool excluded;
  } rows[] = {{"http://127.0.0.1:1/listed", true},
              {"http://127.0.0.1:1/a\rb", false},
              {"http://127.0.0.1:1/plain", true},
              {"http://127.0.0.1:1/a\nb", false},
              {"http://127.0.0.1:1/a\r\nb", false}};
  // A page can give an address a line break through a character reference.
  const std::string page = dir.Path() + "/page.html";
  std::string html = "<html><body>";
  for (const Row& r : rows) {
    std::string href;
    for (const char* p = r.url; *p; ++p)
      href += *p == '\r'   ? std::string("&#13;")
              : *p == '\n' ? std::string("&#10;")
                           : std::string(1, *p);
    html += "<a href=\"" + href + "\">link</a>\n";
  }
  ASSERT_TRUE(MyFile_SaveString(page, html + "</body></html>", false));
  TfrmMain& w = Open({"File=\"" + page + "\""});
  TZKTree& t = *w.vtBookmarks;
  ASSERT_EQ(t.GetCount(), 5);
  AddExclusion("http://127.0.0.1:1/listed");
  t.ClearSelection();
  for (int i = 0; i < 5; ++i) {
    auto* b = static_cast<TBookmark*>(t.GetItem(i)->Data);
    ASSERT_EQ(b->Url, rows[i].url) << i;
    b->Error = "404";
    b->Status = "file not found";
    t.GetItem(i)->SetText(w.colStatus, b->Error);
    t.GetItem(i)->SetText(w.colStatusText, b->Status);
    t.SelectItem(t.GetItem(i));
  }
  AnswerBox(QMessageBox::Yes);
  w.mnuAddToExclusionListClick();
  for (int i = 0; i < 5; ++i) {
    const auto* b = static_cast<const TBookmark*>(t.GetItem(i)->Data);
    const std::string shown =
        t.GetItem(i)->GetText(w.colStatus) + "|" + t.GetItem(i)->GetText(w.colStatusText);
    const std::string want = rows[i].excluded ? "|excluded" : "404|file not found";
    EXPECT_EQ(shown, want) << i;
    EXPECT_EQ(b->Error.str() + "|" + b->Status.str(), want) << i;
    // What the row shows is what the next run does.
    EXPECT_EQ(IsExcluded(b->Url), rows[i].excluded) << i;
  }
}

namespace {

// The list's state images and the tool buttons' icons exist at the screen's
// sizes, so a row being checked or a duplicate group shows, and the Abort
// button, which has no caption, can be seen.
TEST_F(MainWindowTest, StateImagesAndToolButtonIconsAreThere) {
  TfrmMain& w = OpenChrome({{"One", "http://127.0.0.1:1/a"}});
  ImageList* states = w.vtBookmarks->Images();
  ASSERT_NE(states, nullptr);
  ASSERT_EQ(states->Count(), 5);
  EXPECT_EQ(states->Width(), MyDpi_IconSize(12));
  const QImage normal = states->Pixmap(0).toImage();
  EXPECT_EQ(normal.pixelColor(normal.width() / 2, normal.height() / 2).alpha(), 0)
      << "state 0 draws nothing";
  for (int i = 1; i < 5; ++i) {
    const QImage image = states->Pixmap(i).toImage();
    bool drawn = false;
    for (int y = 0; y < image.height() && !drawn; ++y)
      for (int x = 0; x < image.width() && !drawn; ++x) drawn = image.pixelColor(x, y).alpha() > 0;
    EXPECT_TRUE(drawn) << "state " << i;
  }
  for (const char* name :
       {"pbCheck", "pbCancel", "pbSort", "pbCloseDuplicates", "pbRemove", "pbVerify"}) {
    QAction* a = w.findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    EXPECT_FALSE(a->icon().isNull()) << name;
  }
  EXPECT_EQ(w.ZKToolbar1->iconSize(), QSize(MyDpi_IconSize(24), MyDpi_IconSize(24)));
}

// A close signal ends every open dialog's loop with no answer, also a question
// whose buttons hold no Cancel, which Esc does not close.
TEST_F(MainWindowTest, ACloseSignalEndsAQuestionEscCannotClose) {
  TfrmMain& w = Open();
  int32_t answer = 99;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(50, [&] {
      ASSERT_NE(QApplication::activeModalWidget(), nullptr);
      w.CloseBySignal();
    });
    answer = MyTaskDialog_Choice("Question", "Go on?", {"Yes", "No"});
  });
  ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
  EXPECT_EQ(answer, -1) << "no button pressed, as on Esc";
}

// After a close signal nothing waits for the user: a run started from the
// command line with /exit, whose load message the signal cancelled, ends
// without its summary box, and the close goes on to its end.
TEST_F(MainWindowTest, AfterACloseSignalNoBoxWaits) {
  const std::string page = dir.Path() + "/links.html";
  const std::string tooLong = "http://127.0.0.1:1/" + std::string(kMaxUrlBytes, 'a');
  ASSERT_TRUE(MyFile_SaveString(page,
                                "<html><body><a href=\"http://127.0.0.1:1/x\">X</a><a href=\"" +
                                    tooLong + "\">Long</a></body></html>",
                                false));
  // The program's own route of the load's messages.
  MyTaskDialog_InstallUiHooks();
  struct Unhook {
    ~Unhook() { MyUiHooks_Clear(); }
  } unhook;
  std::vector<std::string> texts;
  ModalAnswerer answer(
      [&](QWidget* w) {
        // A load message is the system's box; the run's summary the message dialog.
        auto* box = qobject_cast<QMessageBox*>(w);
        auto* dialog = dynamic_cast<TMyTaskDialog*>(w);
        ASSERT_TRUE(box != nullptr || dialog != nullptr);
        texts.push_back(box != nullptr ? box->text().toStdString()
                                       : dialog->MessageLabel()->Caption());
        if (texts.size() == 1) {
          window->CloseBySignal();
        } else if (box != nullptr) {
          box->buttons().front()->click();
        } else {
          dialog->Buttons()[0]->click();
        }
      },
      true);
  std::vector<std::string> argv = {program + "/morvane", "File=\"" + page + "\"", "/check",
                                   "/exit"};
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  MyCmdLine_Set(static_cast<int>(raw.size()), raw.data());
  Make();
  window->CloseWaitMs = 60000;
  window->show();
  window->activateWindow();
  ASSERT_TRUE(WaitFor([this] { return window->FirstLoadDone() && !window->isVisible(); }));
  EXPECT_FALSE(AppState.Checking);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Bookmarks left out"), std::string::npos) << texts[0];
  EXPECT_TRUE(MyFile_Exists(DataFile("morvane.ini")));
  EXPECT_FALSE(MyDir_Exists(AppState.TempFolder));
}

}  // namespace
