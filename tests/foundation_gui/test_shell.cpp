#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QUrl>
#include <chrono>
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

TEST(Shell, OpenHandsOnlyAddressesAndDocuments) {
  testsupport::TempDir dir;
  WriteFile(dir.File("page.htm"), "<p>x</p>", false);
  WriteFile(dir.File("tool.sh"), "#!/bin/sh\n", true);
  WriteFile(dir.File("app.desktop"), "[Desktop Entry]\n", false);
  std::filesystem::create_directory(dir.File("folder"));

  UrlRecorder recorder;
  for (const char* scheme : {"http", "https", "file", "javascript", "mailto"})
    QDesktopServices::setUrlHandler(scheme, &recorder, "open");

  MyShell_Open("https://127.0.0.1/a?b=c");
  MyShell_Open("HTTP://127.0.0.1/");
  MyShell_Open(dir.File("page.htm"));
  MyShell_Open("file://" + dir.File("page.htm"));
  MyShell_Open(dir.File("folder"));
  // Refused: programs, launchers, missing files, other schemes.
  MyShell_Open(dir.File("tool.sh"));
  MyShell_Open(dir.File("app.desktop"));
  MyShell_Open(dir.File("missing.htm"));
  MyShell_Open("javascript:alert(1)");
  MyShell_Open("mailto:a@127.0.0.1");
  MyShell_Open("");

  for (const char* scheme : {"http", "https", "file", "javascript", "mailto"})
    QDesktopServices::unsetUrlHandler(scheme);

  const QList<QUrl> expected = {
      QUrl("https://127.0.0.1/a?b=c"),
      QUrl("HTTP://127.0.0.1/"),
      QUrl::fromLocalFile(QString::fromStdString(dir.File("page.htm"))),
      QUrl::fromLocalFile(QString::fromStdString(dir.File("page.htm"))),
      QUrl::fromLocalFile(QString::fromStdString(dir.File("folder"))),
  };
  EXPECT_EQ(recorder.urls, expected);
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
