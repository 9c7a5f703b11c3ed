#include "apptest.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/settings.h"
#include "bookmarks/appstate.h"
#include "components/zktree.h"
#include "foundation/myfiles.h"
#include "foundation/mytool.h"
#include "foundation/myuihooks.h"
#include "tests/foundation_gui/guitestsupport.h"

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 5000 && !done(); ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qWait(1);
  }
  return done();
}

extern char** environ;

pid_t StartProgram(const std::string& program,
                   const std::vector<std::pair<std::string, std::string>>& set,
                   const std::string& errorFile, const std::string& workingFolder) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const auto& [name, value] : set)
      replaced = replaced || std::strncmp(*e, (name + "=").c_str(), name.size() + 1) == 0;
    if (!replaced) env.emplace_back(*e);
  }
  for (const auto& [name, value] : set) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  if (!workingFolder.empty())
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  // Started as from a terminal, whatever the test run itself ignores (nohup).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int s : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, &attr, argv, envp.data()) != 0) pid = -1;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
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
  // A close by signal leaves it set for the rest of the process.
  MyUi_SetNobodyAnswers(false);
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
