#include <sys/stat.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/browserremote.h"
#include "apptest.h"
#include "bookmarks/appstate.h"
#include "bookmarks/browserprograms.h"
#include "components/mytaskdialog.h"
#include "foundation/myfiles.h"
#include "tests/foundation_gui/guitestsupport.h"

TEST(MakeSearchText, KeepsWordsOfLettersDigitsAndAddressMarks) {
  const std::string word = "abcdefghi ";  // 10 characters
  std::string long300;
  for (int i = 0; i < 30; ++i) long300 += word;
  struct Case {
    std::string in, want;
  } cases[] = {
      {"My%20Page?x=1", "My Page x 1"},  {"  https://a.example/b_c  ", "https://a.example/b c"},
      {"caf\xC3\xA9 & bar", "caf bar"},  {"100% sure", "100 sure"},
      {long300, long300.substr(0, 199)},
  };
  for (const Case& c : cases) EXPECT_EQ(MakeSearchText(c.in), c.want) << c.in;
  EXPECT_LE(MakeSearchText(long300).size(), 200u);
}

TEST_F(MainWindowTest, ShellOpenOnlyWebAddressesAndPlainFiles) {
  const std::string doc = dir.File("doc.html");
  MyFile_SaveString(doc, "<p>", false);
  const std::string tool = dir.File("tool.sh");
  MyFile_SaveString(tool, "#!/bin/sh\n", false);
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
  };
  for (const Case& c : cases) EXPECT_EQ(ShellOpenAllowed(c.address), c.allowed) << c.address;
}

TEST_F(MainWindowTest, OpenInBrowserPassesTheAddressAsOneArgument) {
  const std::string log = dir.File("argv.log");
  const std::string exe = dir.File("chrome");
  MyFile_SaveString(
      exe, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > " + log + "\n", false);
  chmod(exe.c_str(), 0755);
  Open();
  AppState.ExeChrome = exe;
  OpenInBrowser("Google Chrome", "http://a.example/x y --no-sandbox");
  ASSERT_TRUE(WaitFor([&] { return MyFile_ReadString(log).find('\n') != std::string::npos; }));
  EXPECT_EQ(MyFile_ReadString(log), "[http://a.example/x y --no-sandbox]\n");

  // An address that looks like a switch never reaches the browser.
  MyFile_Delete(log);
  std::string said;
  {
    ModalAnswerer answer([&](QWidget* w) {
      said = w->findChildren<QLabel*>().isEmpty() ? "" : "shown";
      w->close();
    });
    OpenInBrowser("Google Chrome", "--utility-cmd-prefix=/bin/sh");
  }
  EXPECT_EQ(said, "shown");
  QTest::qWait(100);
  EXPECT_FALSE(MyFile_Exists(log));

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
