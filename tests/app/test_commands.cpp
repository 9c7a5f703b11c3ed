/*
 * Tests two main-window commands through the MainWindowTest fixture: the Open menu item, and the
 * command-line switches that check a file source and end with a summary. For the Open test, the
 * fixture's `picked` answers each file dialog, `dialogs` records how each dialog was offered, and
 * a replaced `LoadResults` records which source each reread names. The summary test answers the
 * task dialog through a ModalAnswerer and waits until the run has ended and the dialog was seen
 * once. Each summary case drops the window and resets AppState, so the next Open starts fresh.
 */
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "apptest.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/bookmarklist.h"
#include "components/mytaskdialog.h"
#include "components/zkhtmlabel.h"
#include "components/zktree.h"
#include "foundation/myfiles.h"
#include "tests/foundation_gui/guitestsupport.h"

namespace {

using testsupport::FixtureNode;
using testsupport::PlacesDb;

}  // namespace

TEST_F(MainWindowTest, OpenPicksTheBrowsersStoreOrRereadsTheFile) {
  WriteChromeStore({{"Default", "http://127.0.0.1:1/d"}});
  const std::string other = dir.Path() + "/elsewhere/Bookmarks";
  WriteChromeBar(FixtureNode::Folder("Bar", {FixtureNode::Link("One", "http://127.0.0.1:1/1"),
                                             FixtureNode::Link("Two", "http://127.0.0.1:1/2")}),
                 other);
  WriteSettings("[General]\r\nFileType=Google Chrome\r\n");
  TfrmMain& w = Open();
  ASSERT_EQ(ColumnTexts(w, w.colName), "Default");
  std::vector<std::string> loads;
  // Records the source name of each reread, so the test can tell reads that happened from those
  // that did not.
  w.LoadResults = [&loads](const std::string& source) { loads.push_back(source); };
  // The record expected for any Chrome dialog: the default profile's store as its start, then the
  // filter after the "|".
  const std::string chromeDialog = config + "/google-chrome/Default Bookmarks (*.*)|*.*";

  // A cancelled dialog or a file that is not there changes nothing.
  for (const std::string& answer : {std::string(), dir.Path() + "/nothing/Bookmarks"}) {
    dialogs.clear();
    // An empty answer stands for a cancelled dialog; the second names a file in a folder that does
    // not exist.
    picked = answer;
    w.mnuOpenClick();
    EXPECT_EQ(dialogs, std::vector<std::string>{chromeDialog});
    EXPECT_TRUE(loads.empty());
    EXPECT_EQ(ColumnTexts(w, w.colName), "Default");
    EXPECT_NE(AppState.BookmarkFileChrome, other);
  }
  // A chosen store becomes the source's store and is read at once; the next
  // dialog still starts at the default profile.
  dialogs.clear();
  picked = other;
  w.mnuOpenClick();
  EXPECT_EQ(AppState.BookmarkFileChrome, other);
  EXPECT_EQ(loads, std::vector<std::string>{"Google Chrome"});
  EXPECT_EQ(ColumnTexts(w, w.colName), "One Two");
  // The store actually read is the chosen one, not the default profile's.
  EXPECT_EQ(CheckFile->FileName, other);
  picked.clear();
  w.mnuOpenClick();
  // The dialog starts at the default profile again, although the source's store is now `other`.
  EXPECT_EQ(dialogs, (std::vector<std::string>{chromeDialog, chromeDialog}));

  // Firefox: the dialog starts at the profile holding the found places.sqlite.
  const std::string profile = home + "/.mozilla/firefox/abc.default";
  MyDir_Force(profile);
  {
    PlacesDb db(profile + "/places.sqlite");
    db.Bookmark(PlacesDb::kToolbar, "Fox", "http://127.0.0.1:1/f");
  }
  const std::string otherPlaces = dir.Path() + "/ff/places.sqlite";
  MyDir_Force(dir.Path() + "/ff");
  {
    PlacesDb db(otherPlaces);
    db.Bookmark(PlacesDb::kToolbar, "Three", "http://127.0.0.1:1/3");
    db.Bookmark(PlacesDb::kMenu, "Four", "http://127.0.0.1:1/4");
  }
  // Switching the source reads the found profile's places.sqlite at once, so only its toolbar link
  // shows.
  w.cmbBrowser->setCurrentText("Firefox");
  ASSERT_EQ(ColumnTexts(w, w.colName), "Fox");
  dialogs.clear();
  picked = otherPlaces;
  w.mnuOpenClick();
  EXPECT_EQ(dialogs,
            std::vector<std::string>{profile + " Bookmarks (places.sqlite)|places.sqlite"});
  EXPECT_EQ(AppState.BookmarkFileFirefox, otherPlaces);
  // The chosen places file holds a toolbar and a menu bookmark, giving two rows.
  EXPECT_EQ(w.vtBookmarks->GetCount(), 2);

  // A file source is read again, its reader asking for the file.
  const std::string first = dir.Path() + "/first.txt";
  const std::string second = dir.Path() + "/second.txt";
  ASSERT_TRUE(MyFile_SaveString(first, "http://127.0.0.1:1/t1\r\n", false));
  ASSERT_TRUE(
      MyFile_SaveString(second, "http://127.0.0.1:1/t2\r\nhttp://127.0.0.1:1/t3\r\n", false));
  // Switching to a text file source asks for the file itself, so `picked` is set before the
  // switch; first.txt has one address, giving one row.
  picked = first;
  w.cmbBrowser->setCurrentText("Text file");
  ASSERT_EQ(w.vtBookmarks->GetCount(), 1);
  dialogs.clear();
  loads.clear();
  picked = second;
  w.mnuOpenClick();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_NE(dialogs[0].find("*.txt"), std::string::npos) << dialogs[0];
  EXPECT_EQ(loads, std::vector<std::string>{"Text file"});
  ASSERT_EQ(w.vtBookmarks->GetCount(), 2);
  // The second row comes from second.txt's second line, so the file was read again rather than the
  // earlier one kept.
  EXPECT_EQ(static_cast<TBookmark*>(w.vtBookmarks->GetItem(1)->Data)->Url, "http://127.0.0.1:1/t3");
}

TEST_F(MainWindowTest, ExitSwitchShowsTheSummaryAfterTheRun) {
  for (const char* name : {"/z.txt", "/a.txt"})
    ASSERT_TRUE(MyFile_SaveString(dir.Path() + name, "here", false));
  const std::string zUrl = "file://" + dir.Path() + "/z.txt";
  const std::string aUrl = "file://" + dir.Path() + "/a.txt";
  const std::string missingUrl = "file://" + dir.Path() + "/missing.txt";
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> links;  // name, address
    int button;                                              // 1 "OK", 2 "Exit"
    std::vector<std::string> markup;                         // parts of the message
    std::string firstRow;  // the list is sorted errors first only when something was found
    bool closes;
  } cases[] = {
      {"an error, Exit",
       {{"Good", zUrl}, {"Bad", missingUrl}},
       2,
       {"0 warnings found", "<b>1 errors found</b>"},
       missingUrl,
       true},
      {"nothing found, OK",
       {{"Zed", zUrl}, {"Ann", aUrl}},
       1,
       {"0 warnings found", "0 errors found"},
       zUrl,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::string links;
    for (const auto& [name, url] : c.links) links += "<a href=\"" + url + "\">" + name + "</a>";
    const std::string page = dir.Path() + "/links.html";
    ASSERT_TRUE(MyFile_SaveString(page, "<html><body>" + links + "</body></html>", false));

    std::string header = "?", message;
    std::vector<std::string> buttons;
    ModalAnswerer answer([&](QWidget* d) {
      auto* dialog = dynamic_cast<TMyTaskDialog*>(d);
      ASSERT_NE(dialog, nullptr);
      header = dialog->Header()->text().toStdString();
      message = dialog->MessageLabel()->Caption();
      for (QPushButton* b : dialog->Buttons()) buttons.push_back(b->text().toStdString());
      // `button` counts from 1, so 2 clicks "Exit", the second of the buttons checked below.
      dialog->Buttons()[static_cast<size_t>(c.button - 1)]->click();
    });
    // The switches load the HTML page as a file source, check it at once and show the summary when
    // the run ends.
    TfrmMain& w = Open({"File=\"" + page + "\"", "/check", "/exit"});
    // Both must hold: the run has ended and the summary was answered exactly once.
    ASSERT_TRUE(WaitFor([&] { return !AppState.Checking && answer.Seen() == 1; }));
    EXPECT_EQ(header, "");
    for (const std::string& part : c.markup)
      EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
    EXPECT_EQ(buttons, (std::vector<std::string>{"OK", "Exit"}));
    // With an error, the missing file is listed first; with nothing found, the page's order stays,
    // so z.txt comes before a.txt.
    EXPECT_EQ(static_cast<TBookmark*>(w.vtBookmarks->GetItem(0)->Data)->Url, c.firstRow);
    if (c.closes) {
      EXPECT_TRUE(WaitFor([&w] { return !w.isVisible(); }));
      // The close that Exit causes leaves the settings file in the data folder.
      EXPECT_TRUE(MyFile_Exists(DataFile("morvane.ini")));
    } else {
      // A close would have been posted when the summary was answered: all
      // posted so far has run once a later post has.
      RunPostedEvents();
      EXPECT_TRUE(w.isVisible());
    }
    window.reset();
    // AppState outlives the window; resetting it keeps the first case's run from affecting the
    // second.
    AppState = RAAA();
  }
}
