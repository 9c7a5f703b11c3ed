#include "apptest.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <memory>

#include "app/settings.h"
#include "bookmarks/appstate.h"
#include "components/zktree.h"
#include "foundation/myfiles.h"
#include "foundation/mytool.h"
#include "tests/foundation_gui/guitestsupport.h"

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 5000 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qWait(1);
  }
  return done();
}

void RunPostedEvents() {
  auto reached = std::make_shared<bool>(false);
  QTimer::singleShot(0, [reached] { *reached = true; });
  EXPECT_TRUE(WaitFor([reached] { return *reached; }));
}

std::string ColumnTexts(TfrmMain& w, int column) {
  std::string out;
  for (int i = 0; i < w.vtBookmarks->GetCount(); ++i)
    out += (i ? " " : "") + w.vtBookmarks->GetItem(i)->GetText(column);
  return out;
}

void MainWindowTest::SetUp() {
  TestApp();
  home = dir.Path() + "/home";
  config = home + "/.config";
  program = dir.Path() + "/prog";
  MyDir_Force(config);
  MyDir_Force(program);
  ASSERT_TRUE(MyFile_SaveString(program + "/morvane", "#!/bin/sh\n", false));
  for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
    const char* old = std::getenv(name);
    savedEnv.emplace_back(name, old ? old : "");
  }
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  Settings_SetProgramPath(program + "/morvane");
  MyCmdLine_Set(0, nullptr);
  MainAlwaysOnTop = false;
}

void MainWindowTest::TearDown() {
  window.reset();
  AppState = RAAA();
  MyCmdLine_Set(0, nullptr);
  Settings_SetProgramPath("");
  for (const auto& [name, value] : savedEnv) setenv(name.c_str(), value.c_str(), 1);
}

TfrmMain& MainWindowTest::Open(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program + "/morvane"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  MyCmdLine_Set(static_cast<int>(argv.size()), raw.data());
  Make();
  window->show();
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
  EXPECT_TRUE(WaitFor([this] { return window->FirstLoadDone(); }));
  return *window;
}

TfrmMain& MainWindowTest::OpenChrome(
    const std::vector<std::pair<std::string, std::string>>& links) {
  WriteChromeStore(links);
  WriteSettings("[General]\r\nFileType=Google Chrome\r\n");
  return Open();
}

TfrmMain& MainWindowTest::Make() {
  window = std::make_unique<TfrmMain>(program);
  window->OpenFileDialog = [this](const std::string& folder, const std::string& filter) {
    dialogs.push_back(folder + " " + filter);
    return picked;
  };
  return *window;
}

bool MainWindowTest::Close() {
  const bool closed = window->close();
  QCoreApplication::processEvents();
  return closed;
}

void MainWindowTest::WriteChromeStore(
    const std::vector<std::pair<std::string, std::string>>& links) {
  using testsupport::FixtureNode;
  std::vector<FixtureNode> nodes;
  for (const auto& [name, url] : links) nodes.push_back(FixtureNode::Link(name, url));
  WriteChromeBar(FixtureNode::Folder("Bar", nodes));
}

void MainWindowTest::WriteChromeBar(const testsupport::FixtureNode& bar, const std::string& path) {
  using testsupport::FixtureNode;
  const std::string file = path.empty() ? config + "/google-chrome/Default/Bookmarks" : path;
  MyDir_Force(file.substr(0, file.rfind('/')));
  ASSERT_TRUE(
      MyFile_SaveString(file,
                        testsupport::ChromiumStoreText(bar, FixtureNode::Folder("Other", {}),
                                                       FixtureNode::Folder("Synced", {})),
                        false));
}

std::string MainWindowTest::DataFile(const std::string& name) const {
  return config + "/korvel/ZK-Morvane/" + name;
}

void MainWindowTest::WriteSettings(const std::string& text) {
  MyDir_Force(config + "/korvel/ZK-Morvane");
  ASSERT_TRUE(MyFile_SaveString(DataFile("morvane.ini"), text, false));
}

std::string MainWindowTest::ReadSettings() const {
  return MyFile_ReadString(DataFile("morvane.ini"));
}
