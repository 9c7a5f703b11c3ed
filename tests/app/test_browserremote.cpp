#include <sys/stat.h>

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <map>

#include "app/browserremote.h"
#include "apptest.h"
#include "bookmarks/appstate.h"
#include "bookmarks/browserprograms.h"
#include "components/mytaskdialog.h"
#include "components/zktree.h"
#include "foundation/gui/mydialogs.h"
#include "foundation/myfiles.h"
#include "tests/foundation_gui/guitestsupport.h"

TEST(MakeSearchText, KeepsWordsOfLettersDigitsAndAddressMarks) {
  const std::string word = "abcdefghi ";  // 10 characters
  std::string long300;
  for (int i = 0; i < 30; ++i) long300 += word;
  struct Case {
    std::string in, want;
  } cases[] = {
      {"My%20Page?x=1", "My Page x 1"},
      {"  https://a.example/b_c  ", "https://a.example/b c"},
      {"caf\xC3\xA9 & bar", "caf bar"},
      {"100% sure", "100 ure"},
      // Two characters, not bytes, go with the "%"; one is not enough.
      {"a%\xC3\xA9"
       "1b",
       "a b"},
      {"x%2", "x 2"},
      {long300, long300.substr(0, 199)},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeSearchText(c.in), c.want) << c.in;
  EXPECT_LE(MakeSearchText(long300).size(), 200u);
}

TEST_F(MainWindowTest, ShellOpenOnlyWebAddressesAndPlainFiles) {
  const std::string doc = dir.File("doc.html");
  ASSERT_TRUE(MyFile_SaveString(doc, "<p>", false));
  const std::string tool = dir.File("tool.sh");
  ASSERT_TRUE(MyFile_SaveString(tool, "#!/bin/sh\n", false));
  chmod(tool.c_str(), 0755);
  struct Case {
    std::string address;
    bool allowed;
  } cases[] = {
      {"http://a.example/", true},     {"HTTPS://a.example/", true},
      {"ftp://a.example/f", true},     {"ftps://a.example/f", true},
      {"file://" + doc, true},         {doc, true},
      {"file://" + tool, false},       {tool, false},
      {"file://" + dir.Path(), false}, {"javascript:alert(1)", false},
      {"smb://host/share", false},     {"mailto:a@b.example", false},
      // Judged by the file they name, as the check reads them.
      {"file://" + doc + "#page=3", true},
      {"file://" + doc + "#/section/2", true},
      {"file://" + dir.Path() + "/nosuch/../doc.html", true},
      {"file://" + tool + "#page=3", false},
      // One that is not there goes on, so that opening tells it missing.
      {"file://" + dir.Path() + "/missing.html#page=3", true},
      {dir.Path() + "/missing.html", true},
      {"file://elsewhere/doc.html", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ShellOpenAllowed(c.address), c.allowed) << c.address;
}

TEST_F(MainWindowTest, OpenInBrowserPassesTheAddressAsOneArgument) {
  const std::string log = dir.File("argv.log");
  const std::string exe = dir.File("chrome");
  ASSERT_TRUE(MyFile_SaveString(
      exe, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done >> " + log + "\n", false));
  chmod(exe.c_str(), 0755);
  Open();
  AppState.ExeChrome = exe;
  AppState.ExeFirefox = exe;
  // Chromium browsers get "--" first, after which nothing is read as a switch.
  struct Passed {
    const char* source;
    std::string address;
    std::string argv;
  } passed[] = {
      {"Google Chrome", "http://a.example/x y --no-sandbox",
       "[--]\n[http://a.example/x y --no-sandbox]\n"},
      {"Google Chrome", " \thttp://a.example/\r\n", "[--]\n[http://a.example/]\n"},
      {"Firefox", "http://a.example/x y", "[http://a.example/x y]\n"},
  };
  for (const Passed& p : passed) {
    SCOPED_TRACE(p.address);
    MyFile_Delete(log);
    OpenInBrowser(p.source, p.address);
    ASSERT_TRUE(WaitFor([&] { return MyFile_ReadString(log) == p.argv; }))
        << MyFile_ReadString(log);
  }

  // An address that looks like a switch, also behind blanks or control characters,
  // never reaches the browser.
  MyFile_Delete(log);
  for (const std::string address :
       {"--utility-cmd-prefix=/bin/sh", " --user-data-dir=elsewhere", "\t\r\n\x01-x"}) {
    SCOPED_TRACE(address);
    std::string said;
    {
      ModalAnswerer answer([&](QWidget* w) {
        said = w->findChildren<QLabel*>().isEmpty() ? "" : "shown";
        w->close();
      });
      OpenInBrowser("Google Chrome", address);
    }
    EXPECT_EQ(said, "shown");
  }
  // The next address opened is the first the browser hears of.
  OpenInBrowser("Google Chrome", "http://b.example/");
  ASSERT_TRUE(
      WaitFor([&] { return MyFile_ReadString(log).find("b.example") != std::string::npos; }));
  EXPECT_EQ(MyFile_ReadString(log), "[--]\n[http://b.example/]\n");

  // Neither the stored program nor a found one: the user is told where to choose it.
  AppState.ExeChrome = dir.File("gone");
  BrowserPrograms_SetRoot(dir.File("noroot"));
  std::string header;
  {
    ModalAnswerer answer([&](QWidget* w) {
      auto* d = dynamic_cast<TMyTaskDialog*>(w);
      ASSERT_NE(d, nullptr);
      header = d->Header()->text().toStdString();
      d->Buttons().back()->click();
    });
    OpenInBrowser("Google Chrome", "http://a.example/");
  }
  BrowserPrograms_SetRoot("");
  EXPECT_EQ(header, "Chrome not found");
}

// A file source's address: web and FTP addresses and documents go to the
// desktop; what the guard refuses is told, not dropped.
TEST_F(MainWindowTest, OpenOfAFileSourceAddressOpensOrTellsWhy) {
  const std::string doc = dir.File("doc.html");
  ASSERT_TRUE(MyFile_SaveString(doc, "<p>", false));
  const std::string refused = "\n\nOnly web and FTP addresses and documents are opened.";
  struct Case {
    std::string address;
    bool opened;
    std::string told;
  } cases[] = {
      {"http://127.0.0.1:1/page", true, ""},
      {"ftp://127.0.0.1:1/pub/file.txt", true, ""},
      {"ftps://127.0.0.1:1/file", true, ""},
      {doc, true, ""},
      {"www.example.com/page", false, "This address is not opened:\nwww.example.com/page" + refused},
      {dir.Path(), false, "This address is not opened:\n" + dir.Path() + refused},
      {"-x", false, "Error in URL"},
  };
  UrlRecorder recorder;
  const char* schemes[] = {"http", "ftp", "ftps", "file"};
  for (const char* scheme : schemes) QDesktopServices::setUrlHandler(scheme, &recorder, "open");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    recorder.urls.clear();
    MessageBoxTexts boxes;
    OpenInBrowser("HTML file", c.address);
    EXPECT_EQ(recorder.urls.size(), c.opened ? 1 : 0);
    EXPECT_EQ(boxes.texts,
              c.told.empty() ? std::vector<std::string>() : std::vector<std::string>{c.told});
  }
  for (const char* scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
}

// One reading of a file address for the check and for opening: the row's verdict
// is on the file that opening it opens, and what a browser finds nothing at is
// missing, and told so.
TEST_F(MainWindowTest, AFileAddressOpensTheFileItsCheckJudged) {
  const std::string d = dir.Path() + "/files";
  for (const char* folder : {"/C#", "/deep/inner", "/folder"})
    std::filesystem::create_directories(d + folder);
  for (const char* file : {"/exists.html", "/exists.html#top", "/a#b.htm", "/manual.pdf",
                           "/C#/notes.htm", "/deep/only2.html"})
    ASSERT_TRUE(MyFile_SaveString(d + file, "<p>", false));
  ASSERT_TRUE(MyFile_SaveString(d + "/tool.sh", "#!/bin/sh\n", false));
  chmod((d + "/tool.sh").c_str(), 0755);
  // The link's own parent holds no only2.html; its target's parent does.
  std::filesystem::create_directory_symlink(d + "/deep/inner", d + "/lnkdir");
  const std::string refused = "\n\nOnly web and FTP addresses and documents are opened.";
  struct Case {
    std::string address;
    const char* verdict;
    std::string opened;  // the file handed to the desktop, if any
    std::string told;    // the message shown, if any
  } cases[] = {
      {"file://" + d + "/exists.html", "OK", d + "/exists.html", ""},
      {"file://" + d + "/nosuch/../exists.html", "OK", d + "/exists.html", ""},
      {"file://" + d + "/exists.html/../exists.html", "OK", d + "/exists.html", ""},
      {"file://" + d + "/nosuch/%2E%2E/exists.html", "OK", d + "/exists.html", ""},
      {"file://localhost" + d + "/exists.html?x=1#top", "OK", d + "/exists.html", ""},
      {"file://" + d + "/manual.pdf#page=3", "OK", d + "/manual.pdf", ""},
      {"file://" + d + "/C%23/notes.htm", "OK", d + "/C#/notes.htm", ""},
      {"file://" + d + "/a%23b.htm", "OK", d + "/a#b.htm", ""},
      {"file://" + d + "/lnkdir/../deep/only2.html", "OK", d + "/deep/only2.html", ""},
      // No "C" there: the "#" is the folder's own.
      {"file://" + d + "/C#/notes.htm", "OK", d + "/C#/notes.htm", ""},
      // Both there: the browser's reading is the file.
      {"file://" + d + "/exists.html#top", "OK", d + "/exists.html", ""},
      // A browser reads these as the link's own folder, and a name holding "%23".
      {"file://" + d + "/lnkdir/../only2.html", "file not found", "",
       "File not found:\n" + d + "/only2.html"},
      {"file://" + d + "/a%2523b.htm", "file not found", "",
       "File not found:\n" + d + "/a%23b.htm"},
      {"file://" + d + "/missing.html#top", "file not found", "",
       "File not found:\n" + d + "/missing.html"},
      // There, but no document.
      {"file://" + d + "/tool.sh", "OK", "",
       "This address is not opened:\nfile://" + d + "/tool.sh" + refused},
      {"file://" + d + "/folder/", "OK", "",
       "This address is not opened:\nfile://" + d + "/folder/" + refused},
  };
  std::string page =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- DO NOT EDIT! -->\n"
      "<TITLE>Bookmarks</TITLE>\n<DL><p>\n";
  for (const Case& c : cases) page += "<DT><A HREF=\"" + c.address + "\">x</A>\n";
  page += "</DL><p>\n";
  picked = dir.File("bookmarks.html");
  ASSERT_TRUE(MyFile_SaveString(picked, page, false));
  TfrmMain& w = Open();
  w.cmbBrowser->setCurrentText("HTML file");
  ASSERT_EQ(w.vtBookmarks->GetCount(), static_cast<int>(std::size(cases)));
  w.findChild<QAction*>("ActionCheckAll")->trigger();
  ASSERT_TRUE(WaitFor([] { return !AppState.Checking; }));
  std::map<std::string, std::string> verdicts;
  for (int i = 0; i < w.vtBookmarks->GetCount(); ++i) {
    TZKTreeItem* row = w.vtBookmarks->GetItem(i);
    verdicts[row->GetText(w.colUrl)] = row->GetText(w.colStatusText);
  }

  UrlRecorder recorder;
  QDesktopServices::setUrlHandler("file", &recorder, "open");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(verdicts[c.address], c.verdict);
    recorder.urls.clear();
    MessageBoxTexts boxes;
    OpenInBrowser("HTML file", c.address);
    const QUrl opened = QUrl::fromLocalFile(QString::fromStdString(c.opened));
    EXPECT_EQ(recorder.urls, c.opened.empty() ? QList<QUrl>() : QList<QUrl>{opened});
    EXPECT_EQ(boxes.texts,
              c.told.empty() ? std::vector<std::string>() : std::vector<std::string>{c.told});
  }
  QDesktopServices::unsetUrlHandler("file");
}

// What the guard refuses is told with the address's password hidden.
TEST_F(MainWindowTest, AnAddressNotOpenedIsToldWithoutItsPassword) {
  const std::string addresses[] = {
      "file://alice:ZqJx@otherhost/doc.txt",
      "alice:ZqJx@otherhost/doc.txt",
      "smb://alice:Zq/Jx'Vk@127.0.0.1/share",
      "alice:Zq?Jx Vk@127.0.0.1/",
  };
  UrlRecorder recorder;
  for (const char* scheme : {"file", "smb"})
    QDesktopServices::setUrlHandler(scheme, &recorder, "open");
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address);
    MessageBoxTexts boxes;
    OpenInBrowser("HTML file", address);
    EXPECT_TRUE(recorder.urls.isEmpty());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0].find("Zq"), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(boxes.texts[0].find("Jx"), std::string::npos) << boxes.texts[0];
  }
  for (const char* scheme : {"file", "smb"}) QDesktopServices::unsetUrlHandler(scheme);
}

namespace {

// The message boxes shown meanwhile, and the tips' headers, each tip answered
// with "Continue".
class BoxTexts : public MessageBoxTexts {
 public:
  BoxTexts()
      : MessageBoxTexts([this](QWidget* w) {
          if (auto* d = dynamic_cast<TMyTaskDialog*>(w)) {
            tips.push_back(d->Header()->text().toStdString());
            d->Buttons().front()->click();
          }
        }) {}
  std::vector<std::string> tips;
};

}  // namespace

// Under the offscreen platform keys reach no other program: the search text
// is left on the clipboard and the user is told where to paste it.
TEST(FindInBrowser, WithoutX11TheSearchTextIsLeftOnTheClipboard) {
  ASSERT_FALSE(BrowserKeysAvailable());
  const std::string address = "https://a.example/My%20Page?x=1";
  struct Case {
    const char* source;
    std::string clipboard;
  } cases[] = {
      {"Google Chrome", address},
      {"Microsoft Edge", address},
      {"Brave", address},
      {"Vivaldi", address},
      {"Firefox", "https://a.example/My Page x 1"},
  };
  for (const Case& c : cases) {
    MyClipboard_SetText("the user's text");
    BoxTexts boxes;
    FindInBrowser(c.source, "My Page", address);
    EXPECT_EQ(MyClipboard_GetText(), c.clipboard) << c.source;
    const std::string s = c.source;
    ASSERT_EQ(boxes.texts.size(), 1u) << c.source;
    EXPECT_EQ(boxes.texts[0], s +
                                  " cannot be operated from ZK-Morvane on this desktop.\n\nThe "
                                  "search text of the selected bookmark is on the clipboard: open "
                                  "the bookmark manager of " +
                                  s + " and paste it into its search box.");
  }

  // A file source has no browser: told so, the clipboard untouched.
  MyClipboard_SetText("the user's text");
  BoxTexts boxes;
  FindInBrowser("HTML file", "x", address);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"Browser not supported"});
  EXPECT_EQ(MyClipboard_GetText(), "the user's text");
}

// Edit/Delete's "Continue" goes on to the browser's bookmark manager.
TEST_F(MainWindowTest, EditDeleteContinuesToTheBookmarkManager) {
  TfrmMain& w = OpenChrome({{"Alpha", "http://127.0.0.1:1/alpha"}});
  ASSERT_EQ(w.vtBookmarks->GetCount(), 1);
  w.vtBookmarks->SelectItem(w.vtBookmarks->GetItem(0));
  MyClipboard_SetText("");
  BoxTexts boxes;
  w.EditDeleteBookmark();
  EXPECT_EQ(boxes.tips, std::vector<std::string>{"Edit/Delete Bookmark"});
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0].rfind("Google Chrome cannot be operated", 0), 0u) << boxes.texts[0];
  EXPECT_EQ(MyClipboard_GetText(), "http://127.0.0.1:1/alpha");
}
