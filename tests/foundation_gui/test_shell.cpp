#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QUrl>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/gui/mydialogs.h"
#include "tests/foundation_gui/guitestsupport.h"
#include "tests/support/testsupport.h"

// Stands in for the desktop: records what would have been opened.

namespace {

void WriteFile(const std::string& path, const std::string& text, bool executable) {
  std::ofstream(path, std::ios::binary) << text;
  std::filesystem::permissions(
      path, executable ? std::filesystem::perms(0755) : std::filesystem::perms(0644));
}

std::string ReadWhenThere(const std::string& path) {
  // The started program runs on its own; wait until it has written its file.
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    if (!s.empty() && s.back() == '\n' && s.find("END") != std::string::npos) return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

}  // namespace

TEST(Shell, OpenHandsOnlyAddressesAndDocumentsAndTellsWhatItRefuses) {
  testsupport::TempDir dir;
  WriteFile(dir.File("page.htm"), "<p>x</p>", false);
  WriteFile(dir.File("tool.sh"), "#!/bin/sh\n", true);
  WriteFile(dir.File("app.desktop"), "[Desktop Entry]\n", false);
  std::filesystem::create_directory(dir.File("folder"));
  const QUrl page = QUrl::fromLocalFile(QString::fromStdString(dir.File("page.htm")));
  const std::string refused = "\n\nOnly web and FTP addresses, documents and folders are opened.";

  struct Case {
    std::string target;
    QUrl opened;       // empty: nothing handed on
    std::string told;  // the message box, if any
  } cases[] = {
      {"https://127.0.0.1/a?b=c", QUrl("https://127.0.0.1/a?b=c"), ""},
      {"HTTP://127.0.0.1/", QUrl("HTTP://127.0.0.1/"), ""},
      {"ftp://127.0.0.1/pub/f.txt", QUrl("ftp://127.0.0.1/pub/f.txt"), ""},
      {"FTPS://127.0.0.1/f", QUrl("FTPS://127.0.0.1/f"), ""},
      {dir.File("page.htm"), page, ""},
      {"file://" + dir.File("page.htm"), page, ""},
      {dir.File("folder"), QUrl::fromLocalFile(QString::fromStdString(dir.File("folder"))), ""},
      // A local address names the file the check judges: dot segments folded in
      // the text, the fragment from the first "#".
      {"file://" + dir.File("nosuch/%2e%2E/page.htm") + "#top", page, ""},
      {dir.File("nosuch/../page.htm"), page, ""},
      {"file://" + dir.File("page.htm#/x.htm"), page, ""},
      {"file://" + dir.File("folder/../missing.htm?x#y"), QUrl(),
       "File not found:\n" + dir.File("missing.htm")},
      {"file://elsewhere/page.htm", QUrl(),
       "This address is not opened:\nfile://elsewhere/page.htm" + refused},
      // Refused: programs, launchers, missing files, other schemes.
      {dir.File("tool.sh"), QUrl(), "This address is not opened:\n" + dir.File("tool.sh") + refused},
      {dir.File("app.desktop"), QUrl(),
       "This address is not opened:\n" + dir.File("app.desktop") + refused},
      {dir.File("missing.htm"), QUrl(), "File not found:\n" + dir.File("missing.htm")},
      {"javascript:alert(1)", QUrl(), "This address is not opened:\njavascript:alert(1)" + refused},
      // "u:p@h" may be a login without its scheme: what stands before an "@" is hidden.
      {"mailto:a@127.0.0.1", QUrl(), "This address is not opened:\nmailto:***@127.0.0.1" + refused},
      {"", QUrl(), ""},
  };
  const char* schemes[] = {"http", "https", "ftp", "ftps", "file", "javascript", "mailto"};
  UrlRecorder recorder;
  for (const char* scheme : schemes) QDesktopServices::setUrlHandler(scheme, &recorder, "open");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    recorder.urls.clear();
    MessageBoxTexts boxes;
    EXPECT_EQ(MyShell_Open(c.target), !c.opened.isEmpty());
    EXPECT_EQ(recorder.urls, c.opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{c.opened});
    EXPECT_EQ(boxes.texts, c.told.empty() ? std::vector<std::string>()
                                          : std::vector<std::string>{c.told});
  }
  for (const char* scheme : schemes) QDesktopServices::unsetUrlHandler(scheme);
}

// A target refused or missing is named with its password hidden, however it
// is written: with a scheme, without one, or with a "/" and a quote in it.
TEST(Shell, RefusedTargetsAreToldWithoutTheirPassword) {
  testsupport::TempDir dir;
  const std::string targets[] = {
      "file://alice:ZqJx@otherhost/doc.txt",
      "alice:ZqJx@otherhost/doc.txt",
      "smb://alice:Zq/Jx'Vk@127.0.0.1/share",
      "javascript://alice:Zq#Jx\"Vk@127.0.0.1/",
      "file://alice:ZqJx@localhost" + dir.File("missing.htm"),
  };
  UrlRecorder recorder;
  for (const char* scheme : {"file", "smb", "javascript"})
    QDesktopServices::setUrlHandler(scheme, &recorder, "open");
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    MessageBoxTexts boxes;
    EXPECT_FALSE(MyShell_Open(target));
    EXPECT_TRUE(recorder.urls.isEmpty());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0].find("Zq"), std::string::npos) << boxes.texts[0];
    EXPECT_EQ(boxes.texts[0].find("Jx"), std::string::npos) << boxes.texts[0];
  }
  for (const char* scheme : {"file", "smb", "javascript"})
    QDesktopServices::unsetUrlHandler(scheme);
}

// Without any program to open an address or a document, the user is told so
// instead of the desktop layer writing it to standard error.
TEST(Shell, OpenTellsWhenNothingCanOpenTheTarget) {
  testsupport::TempDir dir;
  WriteFile(dir.File("page.htm"), "<p>x</p>", false);
  std::filesystem::create_directory(dir.File("bin"));
  struct Env {
    const char* name;
    std::string old;
    bool had;
  } env[] = {{"PATH", "", false}, {"BROWSER", "", false}, {"DEFAULT_BROWSER", "", false}};
  for (Env& e : env) {
    const char* v = std::getenv(e.name);
    e.had = v != nullptr;
    e.old = v ? v : "";
    unsetenv(e.name);
  }
  setenv("PATH", dir.File("bin").c_str(), 1);  // holds no program at all
  struct Case {
    std::string target, told;
  } cases[] = {
      {"https://127.0.0.1/help/", "No web browser was found to open:\nhttps://127.0.0.1/help/"},
      {"ftp://127.0.0.1/f", "No web browser was found to open:\nftp://127.0.0.1/f"},
      {dir.File("page.htm"), "No program was found to open:\n" + dir.File("page.htm")},
  };
  for (const Case& c : cases) {
    MessageBoxTexts boxes;
    EXPECT_FALSE(MyShell_Open(c.target)) << c.target;
    EXPECT_EQ(boxes.texts, std::vector<std::string>{c.told});
  }
  for (const Env& e : env) {
    if (e.had)
      setenv(e.name, e.old.c_str(), 1);
    else
      unsetenv(e.name);
  }
}

TEST(Shell, RunStartsProgramInItsFolderWithoutShell) {
  testsupport::TempDir dir;
  testsupport::TempDir elsewhere;
  const std::string out = elsewhere.File("out.txt");
  WriteFile(
      dir.File("prog.sh"),
      "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; echo END; } > '" + out + "'\n",
      true);
  // Shell syntax in the parameters reaches the program as plain text.
  MyShell_Run(dir.File("prog.sh"),
              "\"two words\" plain '$(touch " + elsewhere.File("hit") + ")' ;echo");
  const std::string got = ReadWhenThere(out);
  // Apostrophes do not group, as on a command line; nothing is run.
  EXPECT_EQ(got, std::filesystem::canonical(dir.Path()).string() +
                     "\n[two words]\n[plain]\n['$(touch]\n[" + elsewhere.File("hit") +
                     ")']\n[;echo]\nEND\n");
  EXPECT_FALSE(std::filesystem::exists(elsewhere.File("hit")));

  std::remove(out.c_str());
  MyShell_Run(dir.File("prog.sh"), std::vector<std::string>{"a b", "", "c\"d"});
  EXPECT_EQ(ReadWhenThere(out),
            std::filesystem::canonical(dir.Path()).string() + "\n[a b]\n[]\n[c\"d]\nEND\n");
}

TEST(Shell, RunMissingProgramTellsTheUser) {
  testsupport::TempDir dir;
  QString text;
  ModalAnswerer answer([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  MyShell_Run(dir.File("nothing.sh"), "x");
  EXPECT_EQ(answer.Seen(), 1);
  EXPECT_EQ(text.toStdString(), "File not found:\n" + dir.File("nothing.sh"));
}
