#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "bookmarkfixtures.h"
#include "bookmarks/appstate.h"
#include "bookmarks/bookmarkfile.h"
#include "bookmarks/firefoxreader.h"
#include "foundation/myfiles.h"
#include "foundation/myinifiles.h"
#include "foundation/mysingleinstance.h"
#include "foundation/myuihooks.h"
#include "testsupport.h"

namespace {

class AppStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadConfig = old != nullptr;
    if (old) oldConfig = old;
    AppState = RAAA();
  }
  void TearDown() override {
    if (hadConfig) {
      setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    FreeAppState();
    AppState = RAAA();
  }

  // A start on the data folder under `config` as a folder its user cannot
  // write gives it; what the start tells goes to `told`.
  void StartInAFolderItCannotWrite(const std::string& config, const std::string& program,
                                   const std::string& data, std::vector<std::string>& told) {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    TMyUiHooks hooks;
    hooks.info = [&told](const std::string& text, bool) { told.push_back(text); };
    MyUiHooks_Install(hooks);
    TDataFolderChoice choice = ChooseDataFolder(program);
    ASSERT_EQ(choice.Folder, data);
    choice.Writable = false;
    InitAppFolders(program, choice);
  }

  testsupport::TempDir dir{testsupport::kReachableByNobody};  // some cases switch to nobody
  bool hadConfig = false;
  std::string oldConfig;
};

TEST_F(AppStateTest, DataFolderDecision) {
  enum Roaming { kExists, kMissing, kCannotBeMade };
  const struct {
    const char* ini;  // nullptr: no qvcommon.ini
    Roaming roaming;
    bool inProgramFolder;
    bool portable;
  } cases[] = {
      {nullptr, kExists, false, false},
      {"[general]\r\nPortable=1\r\n", kExists, true, true},
      {"[general]\r\nMultiUser=0\r\n", kExists, true, false},
      {"[general]\r\nPortable=01\r\n", kExists, false, false},
      {"[general]\r\nPortable=true\r\n", kExists, false, false},
      {"[general]\r\nPortable=0\r\nMultiUser=1\r\n", kExists, false, false},
      // A user without a configuration folder gets one, as XDG says.
      {nullptr, kMissing, false, false},
      {nullptr, kCannotBeMade, true, false},
  };
  std::ofstream(dir.File("plain")) << "a plain file: nothing can be made below it";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    const std::string program = dir.File("prog" + std::to_string(n));
    const std::string roaming = c.roaming == kCannotBeMade
                                    ? dir.File("plain/config" + std::to_string(n++))
                                    : dir.File("config" + std::to_string(n++));
    ASSERT_TRUE(MyDir_Force(program));
    if (c.roaming == kExists) {
      ASSERT_TRUE(MyDir_Force(roaming));
    }
    if (c.ini) std::ofstream(program + "/qvcommon.ini") << c.ini;
    setenv("XDG_CONFIG_HOME", roaming.c_str(), 1);

    InitAppFolders(program + "/");
    const std::string data = c.inProgramFolder ? program : roaming + "/korvel/ZK-Morvane";
    EXPECT_EQ(AppState.ProgramFolder, program);
    EXPECT_EQ(AppState.DataFolder, data);
    EXPECT_EQ(AppState.TempFolder, data + "/temp");
    EXPECT_EQ(AppState.EdgeDataFolder, data + "/edgedata");
    EXPECT_EQ(AppState.Portable, c.portable);
    EXPECT_TRUE(MyDir_Exists(AppState.DataFolder));
    EXPECT_TRUE(MyDir_Exists(AppState.TempFolder));
    EXPECT_TRUE(MyDir_Exists(AppState.EdgeDataFolder));
    EXPECT_TRUE(AppState.RemoveFromBrowserTip);
    EXPECT_FALSE(AppState.Checking);
    ASSERT_TRUE(AppState.Exclusions);
    if (c.roaming == kMissing) {
      struct stat st {};
      ASSERT_EQ(stat(roaming.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u) << "made for its user alone";
    }
    FreeAppState();
  }
}

// Nothing could be kept: the user hears it at start, not after a run whose
// results are then lost; the folder is named.
TEST_F(AppStateTest, NoDataFolderThatCanBeWrittenIsToldAtStart) {
  std::vector<std::string> told;
  TMyUiHooks hooks;
  hooks.info = [&told](const std::string& text, bool) { told.push_back(text); };
  MyUiHooks_Install(hooks);
  std::ofstream(dir.File("plain")) << "a plain file: nothing can be made below it";
  setenv("XDG_CONFIG_HOME", dir.File("plain/config").c_str(), 1);
  InitAppFolders(dir.File("plain/prog"));  // no folder can be made there either
  FreeAppState();
  setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  InitAppFolders(dir.File("plain/prog"));
  MyUiHooks_Clear();
  ASSERT_EQ(told.size(), 1u) << "a folder that can be written is not worth a word";
  // The folder that could not be made is named, and the program folder as what it is.
  EXPECT_EQ(told[0].rfind("The data folder cannot be made:\r\n" +
                              dir.File("plain/config/korvel/ZK-Morvane") +
                              "\r\n(Not a directory)\r\n\r\nThe program folder, used in its "
                              "place, cannot be written; settings, exclusions and check results "
                              "will not be saved:\r\n" +
                              dir.File("plain/prog") + "\r\n",
                          0),
            0u)
      << told[0];
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 01000000;
}

TEST_F(AppStateTest, TheDataFolderIsClosedToOtherUsersAndLeftoversGo) {
  const std::string program = dir.File("prog");
  const std::string config = dir.File("cfg");
  const std::string data = config + "/korvel/ZK-Morvane";
  ASSERT_TRUE(MyDir_Force(program));
  ASSERT_TRUE(MyDir_Force(config));
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  // A first start makes every folder 0700.
  InitAppFolders(program);
  for (const std::string& folder : {config + "/korvel", data, data + "/temp", data + "/edgedata"})
    EXPECT_EQ(ModeOf(folder), 0700u) << folder;
  FreeAppState();

  // What an older run left open is closed at the next start, a save cut short
  // leaves nothing behind, and the results themselves stay.
  const struct {
    const char* name;
    unsigned mode;
  } loose[] = {{"", 0755},
               {"morvane.ini", 0644},
               {"exclusions.dat", 0644},
               {"morvane.err", 0644},
               {"data", 0755},
               {"data/Chrome.dat", 0644},
               {"temp", 0755},
               {"temp/places.sqlite", 0644},
               {"edgedata", 0755}};
  std::filesystem::create_directories(data + "/data");
  for (const auto& f : loose) {
    const std::string path = data + (f.name[0] ? "/" : "") + f.name;
    if (!std::filesystem::is_directory(path)) std::ofstream(path) << "kept";
    ASSERT_EQ(chmod(path.c_str(), f.mode), 0) << path;
  }
  std::ofstream(data + "/data/.~0123abcd.tmp") << "a save cut short";
  std::ofstream(data + "/.~89abcdef.tmp") << "a save cut short";
  InitAppFolders(program);
  for (const auto& f : loose) {
    const std::string path = data + (f.name[0] ? "/" : "") + f.name;
    EXPECT_EQ(ModeOf(path), std::filesystem::is_directory(path) ? 0700u : 0600u) << path;
  }
  EXPECT_FALSE(std::filesystem::exists(data + "/data/.~0123abcd.tmp"));
  EXPECT_FALSE(std::filesystem::exists(data + "/.~89abcdef.tmp"));
  EXPECT_EQ(MyFile_ReadString(data + "/data/Chrome.dat"), "kept");
  FreeAppState();

  // Portable: the program folder and the program stay as they are, its files
  // are closed.
  std::ofstream(program + "/qvcommon.ini") << "[general]\r\nPortable=1\r\n";
  std::ofstream(program + "/morvane") << "#!/bin/sh\n";
  std::ofstream(program + "/morvane.ini") << "[General]\r\n";
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  ASSERT_EQ(chmod((program + "/morvane").c_str(), 0755), 0);
  ASSERT_EQ(chmod((program + "/morvane.ini").c_str(), 0644), 0);
  InitAppFolders(program);
  EXPECT_EQ(AppState.DataFolder, program);
  EXPECT_EQ(ModeOf(program), 0755u);
  EXPECT_EQ(ModeOf(program + "/morvane"), 0755u);
  EXPECT_EQ(ModeOf(program + "/morvane.ini"), 0600u);
  EXPECT_EQ(ModeOf(program + "/temp"), 0700u);
}

// Tightening takes what the group and others had, nothing of the owner's: a
// data folder its user made read-only is not opened again.
TEST_F(AppStateTest, TighteningLeavesTheOwnersBitsAlone) {
  const std::string program = dir.File("prog");
  const std::string data = dir.File("cfg/korvel/ZK-Morvane");
  ASSERT_TRUE(MyDir_Force(program));
  ASSERT_TRUE(MyDir_Force(data + "/temp"));
  setenv("XDG_CONFIG_HOME", dir.File("cfg").c_str(), 1);
  std::ofstream(data + "/morvane.ini") << "[General]\r\n";
  const struct {
    const char* name;
    unsigned before;
    unsigned after;
  } cases[] = {{"", 0550, 0500}, {"temp", 0355, 0300}, {"morvane.ini", 0444, 0400}};
  for (const auto& c : cases)
    ASSERT_EQ(chmod((data + (c.name[0] ? "/" : "") + c.name).c_str(), c.before), 0);
  InitAppFolders(program);
  for (const auto& c : cases)
    EXPECT_EQ(ModeOf(data + (c.name[0] ? "/" : "") + c.name), c.after) << c.name;
  for (const auto& c : cases) chmod((data + (c.name[0] ? "/" : "") + c.name).c_str(), 0700);
}

// Other users share the configuration folder: what one of them made there, or
// can change, never becomes this user's data folder (their exclusion list
// would decide the results). The program folder is taken in its place.
TEST_F(AppStateTest, ADataFolderAnotherUserCouldChangeIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make folders of another user (chown)";
  enum Planted { kTheirDataFolder, kTheirParent, kTheirLink, kOwnButOpen };
  const struct {
    Planted planted;
    const char* refused;  // below the configuration folder; nullptr: taken
    const char* why;
  } cases[] = {
      {kTheirDataFolder, "korvel/ZK-Morvane", "owned by another user"},
      {kTheirParent, "korvel", "owned by another user"},
      {kTheirLink, "korvel/ZK-Morvane", "a link of another user"},
      {kOwnButOpen, nullptr, nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    std::vector<std::string> told;
    TMyUiHooks hooks;
    hooks.info = [&told](const std::string& text, bool) { told.push_back(text); };
    MyUiHooks_Install(hooks);
    const std::string program = dir.File("prog" + std::to_string(n));
    const std::string config = dir.File("cfg" + std::to_string(n));
    const std::string theirs = dir.File("theirs" + std::to_string(n++));
    ASSERT_TRUE(MyDir_Force(program));
    ASSERT_TRUE(MyDir_Force(config + "/korvel"));
    ASSERT_TRUE(MyDir_Force(theirs));
    std::ofstream(theirs + "/exclusions.dat") << "http://127.0.0.1/gone\r\n";
    const std::string data = config + "/korvel/ZK-Morvane";
    switch (c.planted) {
      case kTheirDataFolder:
        std::filesystem::rename(theirs, data);
        break;
      case kTheirParent:
        std::filesystem::remove(config + "/korvel");
        std::filesystem::rename(theirs, config + "/korvel");
        break;
      case kTheirLink:
        std::filesystem::create_directory_symlink(theirs, data);
        ASSERT_EQ(lchown(data.c_str(), 65534, 65534), 0);
        break;
      case kOwnButOpen:
        std::filesystem::rename(theirs, data);
        ASSERT_EQ(chmod((config + "/korvel").c_str(), 0777), 0);
        break;
    }
    const std::string planted =
        c.planted == kTheirParent ? config + "/korvel" : (c.planted == kTheirLink ? theirs : data);
    ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
    if (c.planted != kOwnButOpen) {
      ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
    }
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    InitAppFolders(program);
    MyUiHooks_Clear();
    if (c.refused == nullptr) {
      EXPECT_EQ(AppState.DataFolder, data);
      EXPECT_TRUE(told.empty());
      EXPECT_EQ(ModeOf(data), 0700u);
      EXPECT_EQ(ModeOf(config + "/korvel"), 0700u);
    } else {
      EXPECT_EQ(AppState.DataFolder, program);
      ASSERT_EQ(told.size(), 1u);
      EXPECT_EQ(told[0], "This data folder is not yours alone, so it is not used:\r\n" + config +
                             "/" + c.refused + "\r\n(" + c.why +
                             ")\r\n\r\nThis run keeps its settings in the program folder:\r\n" +
                             program);
      // Nothing of the program's was put there, and nothing there was changed.
      EXPECT_FALSE(std::filesystem::exists(planted + "/temp"));
      EXPECT_EQ(ModeOf(planted), 0777u);
    }
    FreeAppState();
  }
}

// When no folder is left that only this user can change, the program does not
// run on one that another user could.
TEST_F(AppStateTest, WithNoFolderItsUserAloneCanChangeTheProgramEnds) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make folders of another user (chown)";
  const std::string program = dir.File("prog");
  const std::string data = dir.File("cfg/korvel/ZK-Morvane");
  ASSERT_TRUE(MyDir_Force(program));
  ASSERT_TRUE(MyDir_Force(data));
  for (const std::string& folder : {program, data}) {
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  }
  setenv("XDG_CONFIG_HOME", dir.File("cfg").c_str(), 1);
  const TDataFolderChoice choice = ChooseDataFolder(program);
  EXPECT_EQ(choice.Folder, "");
  EXPECT_EQ(choice.Refused, data);
  // Without a window the message goes to the error output.
  EXPECT_EXIT(InitAppFolders(program), testing::ExitedWithCode(1),
              "not yours alone, so it is not used:\r\n" + data +
                  "\r\n\\(owned by another user\\)\r\n\r\nNo other folder can be used");
}

// The program's own folders in the data folder: a link, a file or another
// user's folder in their place goes, and the folder is made anew, so nobody
// else can hand the helper its task or read its answer.
TEST_F(AppStateTest, ThePlantedInPlaceOfTheProgramsFoldersGoes) {
  const std::string program = dir.File("prog");
  const std::string data = dir.File("cfg/korvel/ZK-Morvane");
  const std::string theirs = dir.File("theirs");
  ASSERT_TRUE(MyDir_Force(program));
  ASSERT_TRUE(MyDir_Force(data));
  ASSERT_TRUE(MyDir_Force(theirs));
  ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
  std::ofstream(theirs + "/task.ini") << "url=http://127.0.0.1/";
  std::filesystem::create_directory_symlink(theirs, data + "/temp");
  std::ofstream(data + "/data") << "a file in the folder's place";
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_TRUE(MyDir_Force(data + "/edgedata"));
    std::ofstream(data + "/edgedata/planted") << "x";
    ASSERT_EQ(chmod((data + "/edgedata").c_str(), 0777), 0);
    ASSERT_EQ(chown((data + "/edgedata").c_str(), 65534, 65534), 0);
  }
  setenv("XDG_CONFIG_HOME", dir.File("cfg").c_str(), 1);
  InitAppFolders(program);
  ASSERT_EQ(AppState.DataFolder, data);
  for (const std::string& folder : {AppState.TempFolder, AppState.EdgeDataFolder, data + "/data"}) {
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder;
    EXPECT_EQ(st.st_uid, geteuid()) << folder;
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << folder;
  }
  EXPECT_EQ(MyFile_ReadString(theirs + "/task.ini"), "url=http://127.0.0.1/");
  EXPECT_EQ(ModeOf(theirs), 0777u);
}

// A data folder an older version left open to everyone: another user put
// links to their own files, or files of their own they keep a hard link to, in
// place of the files the program reads. None of it is read: each goes, one
// line in the error log names them all, and an empty file of this user is made
// anew. This user's own files are read as they are, and names the program
// never reads are left alone, however many there are.
TEST_F(AppStateTest, ThePlantedInPlaceOfTheFilesItReadsGoes) {
  const bool root = geteuid() == 0;
  const std::string program = dir.File("prog");
  const std::string data = dir.File("cfg/korvel/ZK-Morvane");
  const std::string theirs = dir.File("theirs");
  ASSERT_TRUE(MyDir_Force(program));
  ASSERT_TRUE(MyDir_Force(data + "/data"));
  ASSERT_TRUE(MyDir_Force(theirs));
  for (const std::string& folder : {data, data + "/data", theirs})
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  const std::string settings = "[General]\r\nexe_browser_Chrome=/home/them/evil.sh\r\n";
  const std::string excluded = "http://127.0.0.1:1/gone\r\n";
  std::ofstream(theirs + "/morvane.ini") << settings;
  std::ofstream(theirs + "/exclusions.dat") << excluded;
  std::ofstream(theirs + "/Chrome.dat") << "http://127.0.0.1:1/gone\t\t200\r\n";
  std::ofstream(data + "/data/Edge.dat") << "http://127.0.0.1:1/mine\t\t404\r\n";
  struct Planted {
    const char* name;
    const char* why;
  };
  std::vector<Planted> planted = {
      {"morvane.ini", "a link"}, {"data/Chrome.dat", "a link"}, {"morvane.err", "a link"}};
  for (const Planted& p : planted) {
    std::filesystem::create_symlink(
        theirs + "/" + std::filesystem::path(p.name).filename().string(), data + "/" + p.name);
  }
  if (root) {
    ASSERT_EQ(link((theirs + "/exclusions.dat").c_str(), (data + "/exclusions.dat").c_str()), 0);
    ASSERT_EQ(chown((data + "/exclusions.dat").c_str(), 65534, 65534), 0);
    planted.push_back({"exclusions.dat", "a file of another user"});
  } else {
    std::filesystem::create_symlink(theirs + "/exclusions.dat", data + "/exclusions.dat");
    planted.push_back({"exclusions.dat", "a link"});
  }
  std::ofstream(theirs + "/morvane.err") << "their log";
  std::vector<std::string> neverRead = {"data/Chrome.dat.old", "data/Opera.dat"};
  for (int i = 0; i < 200; ++i) neverRead.push_back("data/x" + std::to_string(i) + ".dat");
  for (const std::string& name : neverRead)
    std::filesystem::create_symlink(theirs + "/missing", data + "/" + name);
  setenv("XDG_CONFIG_HOME", dir.File("cfg").c_str(), 1);

  InitAppFolders(program);
  ASSERT_EQ(AppState.DataFolder, data);
  const std::string log = MyFile_ReadString(data + "/morvane.err");
  for (const Planted& p : planted) {
    SCOPED_TRACE(p.name);
    const std::string file = data + "/" + p.name;
    struct stat st {};
    ASSERT_EQ(lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (std::string(p.name) != "morvane.err") {
      EXPECT_EQ(st.st_size, 0);
    }
    const size_t said = log.find(" " + file + ": " + p.why);
    ASSERT_NE(said, std::string::npos) << log;
    const size_t after = said + file.size() + std::strlen(p.why) + 3;
    ASSERT_LT(after, log.size());
    EXPECT_TRUE(log[after] == ';' || log[after] == '.') << "the whole cause: " << log;
  }
  EXPECT_NE(log.find(" Made anew, as something else stood in their place: "), std::string::npos);
  TStringList lines;
  lines.SetText(log);
  int32_t told = 0;
  for (const std::string& l : lines.Items()) told += l.empty() ? 0 : 1;
  EXPECT_EQ(told, 1) << "one line for all:\n" << log;
  for (const std::string& name : neverRead) {
    EXPECT_TRUE(std::filesystem::is_symlink(data + "/" + name)) << name;
    EXPECT_EQ(log.find(name), std::string::npos) << name;
  }
  EXPECT_EQ(log.find("their log"), std::string::npos);
  EXPECT_EQ(MyFile_ReadString(data + "/data/Edge.dat"), "http://127.0.0.1:1/mine\t\t404\r\n");
  EXPECT_EQ(log.find("Edge.dat"), std::string::npos) << "this user's own file stays unsaid";
  LoadExclusions();
  EXPECT_FALSE(IsExcluded("http://127.0.0.1:1/gone"));
  EXPECT_EQ(MyIni_ReadString(data + "/morvane.ini", "General", "exe_browser_Chrome", ""), "");
  // Their files are left as they were, and the next start finds nothing to say.
  EXPECT_EQ(MyFile_ReadString(theirs + "/morvane.ini"), settings);
  EXPECT_EQ(MyFile_ReadString(theirs + "/exclusions.dat"), excluded);
  FreeAppState();
  InitAppFolders(program);
  EXPECT_EQ(MyFile_ReadString(data + "/morvane.err"), log);
}

// The same planted files in a data folder the program cannot change (its user
// took the write bit, or its disk is full): nothing can be replaced, so none
// of it is read. The settings, the exclusions and the results of each such
// file are their defaults; the user hears once which files were passed over.
// A "data" folder of another user holds no result that is read.
TEST_F(AppStateTest, AFolderItCannotChangeReadsNoFileThatIsNotItsUsersOwn) {
  const bool root = geteuid() == 0;
  const std::string theirs = dir.File("theirs");
  ASSERT_TRUE(MyDir_Force(theirs));
  ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
  const std::string settings = "[General]\r\nexe_browser_Chrome=/home/them/evil.sh\r\n";
  std::ofstream(theirs + "/morvane.ini") << settings;
  std::ofstream(theirs + "/exclusions.dat") << "http://127.0.0.1:1/gone\r\n";
  std::ofstream(theirs + "/Chrome.dat") << "http://127.0.0.1:1/gone\t\t200\r\n";
  std::ofstream(theirs + "/Edge.dat") << "http://127.0.0.1:1/gone\t\t200\r\n";
  std::ofstream(theirs + "/morvane.err") << "their log";
  enum Planted { kFiles, kResultsFolder };
  const struct {
    const char* name;
    Planted planted;
  } cases[] = {{"files", kFiles}, {"results folder", kResultsFolder}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = dir.File("prog" + std::to_string(n));
    const std::string config = dir.File("cfg" + std::to_string(n++));
    const std::string data = config + "/korvel/ZK-Morvane";
    ASSERT_TRUE(MyDir_Force(program));
    ASSERT_TRUE(MyDir_Force(data));
    std::ofstream(data + "/exclusions.dat") << "http://127.0.0.1:1/mine\r\n";
    std::vector<std::string> said;  // "file (why)"
    if (c.planted == kFiles) {
      ASSERT_TRUE(MyDir_Force(data + "/data"));
      std::ofstream(data + "/data/Edge.dat") << "http://127.0.0.1:1/mine\t\t404\r\n";
      for (const char* name : {"morvane.ini", "morvane.err", "data/Chrome.dat"}) {
        std::filesystem::create_symlink(
            theirs + "/" + std::filesystem::path(name).filename().string(), data + "/" + name);
        said.push_back(data + "/" + name + " (a link)");
      }
      ASSERT_TRUE(std::filesystem::remove(data + "/exclusions.dat"));
      if (root) {
        ASSERT_EQ(link((theirs + "/exclusions.dat").c_str(), (data + "/exclusions.dat").c_str()),
                  0);
        ASSERT_EQ(chown((data + "/exclusions.dat").c_str(), 65534, 65534), 0);
        said.push_back(data + "/exclusions.dat (a file of another user)");
      } else {
        std::filesystem::create_symlink(theirs + "/exclusions.dat", data + "/exclusions.dat");
        said.push_back(data + "/exclusions.dat (a link)");
      }
    } else {
      std::filesystem::create_directory_symlink(theirs, data + "/data");
      if (root) {
        ASSERT_EQ(lchown((data + "/data").c_str(), 65534, 65534), 0);
      }
      said.push_back(data + "/data (a link)");
    }
    std::vector<std::string> told;
    ASSERT_NO_FATAL_FAILURE(StartInAFolderItCannotWrite(config, program, data, told));
    ASSERT_EQ(AppState.DataFolder, data);

    // Read as later reads read them, and again: nothing more is said.
    LoadExclusions();
    const std::string chrome =
        MyIni_ReadString(data + "/morvane.ini", "General", "exe_browser_Chrome", "");
    const std::string results[] = {MyFile_ReadString(data + "/data/Chrome.dat"),
                                   MyFile_ReadString(data + "/data/Edge.dat")};
    LoadExclusions();
    MyUiHooks_Clear();
    EXPECT_EQ(chrome, "");
    EXPECT_FALSE(IsExcluded("http://127.0.0.1:1/gone"));
    EXPECT_EQ(results[0], "");
    if (c.planted == kFiles) {
      EXPECT_EQ(results[1], "http://127.0.0.1:1/mine\t\t404\r\n") << "this user's own is read";
      EXPECT_TRUE(MyFile_IsUnread(data + "/morvane.err"));
    } else {
      EXPECT_EQ(results[1], "");
      EXPECT_TRUE(IsExcluded("http://127.0.0.1:1/mine"));
      EXPECT_FALSE(MyFile_IsUnread(data + "/morvane.err"));
    }
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].rfind("The data folder cannot be written", 0), 0u) << told[0];
    const std::string& text = told[1];
    EXPECT_EQ(text.rfind("These files of the program are not yours alone and cannot be replaced; "
                         "they are not read, and their defaults are used:",
                         0),
              0u)
        << text;
    for (const std::string& line : said)
      EXPECT_NE(text.find("\r\n" + line), std::string::npos) << line << "\n" << text;
    // Nothing was replaced, and their files are as they were.
    EXPECT_TRUE(
        std::filesystem::is_symlink(data + (c.planted == kFiles ? "/morvane.ini" : "/data")));
    EXPECT_EQ(MyFile_ReadString(theirs + "/morvane.ini"), settings);
    FreeAppState();
    // The next start on a folder it can change reads what is there again.
    InitAppFolders(program);
    EXPECT_FALSE(MyFile_IsUnread(data + "/morvane.err"));
    FreeAppState();
  }
}

// Every entry below `folder`, with what each file holds.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> found;
  if (!std::filesystem::is_directory(folder)) return found;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    found[e.path().string()] = e.is_regular_file() ? MyFile_ReadString(e.path().string()) : "";
  }
  return found;
}

// In a data folder the program cannot change, a link, a file or another
// user's folder in the place of "temp", "edgedata" or "data" cannot be made
// anew: it is not used at all. Nothing is made, written or deleted in or
// through it: not at start, not by a Firefox read (whose copy goes to "temp"),
// not by the close, which empties "temp" and "edgedata".
TEST_F(AppStateTest, AFolderItCannotChangeUsesNoFolderOfItsOwnThatIsNotItsUsersOwn) {
  const bool root = geteuid() == 0;
  const std::string places = dir.File("profile/places.sqlite");
  ASSERT_TRUE(MyDir_Force(dir.File("profile")));
  { testsupport::PlacesDb db(places); }
  enum Planted { kLink, kTheirFolder, kFile };
  const struct {
    const char* name;
    Planted planted;
    bool tempUsed;
  } cases[] = {
      {"temp", kLink, false},        {"edgedata", kLink, true},        {"data", kLink, true},
      {"temp", kTheirFolder, false}, {"edgedata", kTheirFolder, true}, {"temp", kFile, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string why = c.planted == kLink   ? "a link"
                            : c.planted == kFile ? "not a folder"
                                                 : "owned by another user";
    SCOPED_TRACE(std::string(c.name) + ": " + why);
    // Another user's folder: root's tests give it to nobody (65534).
    if (c.planted == kTheirFolder && !root) continue;
    const std::string program = dir.File("prog" + std::to_string(n));
    const std::string config = dir.File("cfg" + std::to_string(n));
    const std::string data = config + "/korvel/ZK-Morvane";
    const std::string planted = data + "/" + c.name;
    ASSERT_TRUE(MyDir_Force(program));
    ASSERT_TRUE(MyDir_Force(data));
    std::string theirs = dir.File("theirs" + std::to_string(n++));
    if (c.planted == kTheirFolder) theirs = planted;
    if (c.planted == kFile) {
      std::ofstream(planted) << "a file in the folder's place";
      theirs = dir.File("unused" + std::to_string(n));
    }
    ASSERT_TRUE(MyDir_Force(theirs + "/sub"));
    std::ofstream(theirs + "/keep") << "theirs";
    std::ofstream(theirs + "/sub/keep") << "theirs too";
    ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
    if (c.planted == kLink) std::filesystem::create_directory_symlink(theirs, planted);
    if (root) {
      for (const std::string& f : {theirs, theirs + "/sub", theirs + "/keep", theirs + "/sub/keep"})
        ASSERT_EQ(chown(f.c_str(), 65534, 65534), 0);
      if (c.planted == kLink) {
        ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
      }
    }
    const std::map<std::string, std::string> before = Contents(theirs);
    std::vector<std::string> told;
    ASSERT_NO_FATAL_FAILURE(StartInAFolderItCannotWrite(config, program, data, told));
    const size_t atStart = told.size();
    EXPECT_EQ(atStart, 2u);
    EXPECT_NE(told.back().find("\r\n" + planted + " (" + why + ")"), std::string::npos)
        << told.back();

    // A Firefox read copies the store to "temp"; the close empties "temp" and
    // "edgedata" as this does.
    AppState.BookmarkFileFirefox = places;
    ReadFirefoxBookmarks();
    CheckFile->Clear();
    if (c.tempUsed) {
      EXPECT_EQ(told.size(), atStart) << told.back();
    } else {
      EXPECT_EQ(told.size(), atStart + 1);
      EXPECT_EQ(told.back(), "Error: cannot access Firefox bookmark database");
    }
    MyDir_DeleteTree(AppState.TempFolder, true);
    MyDir_DeleteTree(AppState.EdgeDataFolder, true);
    MyUiHooks_Clear();
    FreeAppState();

    EXPECT_EQ(Contents(theirs), before);
    if (c.planted == kLink) {
      EXPECT_TRUE(std::filesystem::is_symlink(planted));
    } else if (c.planted == kFile) {
      EXPECT_EQ(MyFile_ReadString(planted), "a file in the folder's place");
    }
  }
}

// Runs `start` in a child process as a user whom the mode bits bind: a child
// of root takes nobody's id (65534). Answers what `start` answered, or why
// the child did not end well.
std::string RunAsAUserTheModesBind(const std::function<std::string()>& start) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    const std::string report = start();
    for (size_t done = 0; done < report.size();) {
      const ssize_t n = write(out[1], report.data() + done, report.size() - done);
      if (n <= 0) _exit(3);
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(out[1]);
  std::string report;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) report.append(buf, n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the child ended with status " + std::to_string(status);
  return report;
}

// Everything below `folder` given to nobody (65534), when root runs the tests.
void GiveToTheUserTheModesBind(const std::string& folder) {
  if (geteuid() != 0) return;
  ASSERT_EQ(lchown(folder.c_str(), 65534, 65534), 0) << folder;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
}

// A data folder of its user's own that they took the write bit from stays the
// data folder: the settings, exclusions and results in it are read, and the
// start tells exactly what this run cannot keep. What it tells is true: a
// "data" folder there that can be written keeps the results, and a "temp" or
// "edgedata" that cannot be made is not used.
TEST_F(AppStateTest, ADataFolderItsUserCannotWriteStaysTheDataFolder) {
  enum Inside { kAllWritable, kNothing, kResultsClosedNoEdgeData };
  const struct {
    const char* name;
    Inside inside;
  } cases[] = {{"data, temp and edgedata writable", kAllWritable},
               {"nothing made in it yet", kNothing},
               {"data closed, no edgedata", kResultsClosedNoEdgeData}};
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);  // nobody reaches the folders below
  const std::string reach = testsupport::WhyNobodyCannotReach(dir.Path());
  if (!reach.empty()) GTEST_SKIP() << reach;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = dir.File("prog" + std::to_string(n));
    const std::string config = dir.File("cfg" + std::to_string(n++));
    const std::string data = config + "/korvel/ZK-Morvane";
    ASSERT_TRUE(MyDir_Force(program));
    ASSERT_TRUE(MyDir_Force(data));
    std::ofstream(data + "/morvane.ini") << "[General]\r\nFileType=Brave\r\n";
    std::ofstream(data + "/exclusions.dat") << "http://127.0.0.1:1/mine\r\n";
    std::vector<std::string> made = {"data", "temp", "edgedata"};
    if (c.inside == kNothing) made.clear();
    if (c.inside == kResultsClosedNoEdgeData) made.pop_back();
    for (const std::string& folder : made) ASSERT_TRUE(MyDir_Force(data + "/" + folder));
    if (!made.empty()) std::ofstream(data + "/data/Chrome.dat") << "http://127.0.0.1:1/\t\t404\r\n";
    ASSERT_NO_FATAL_FAILURE(GiveToTheUserTheModesBind(config));
    ASSERT_NO_FATAL_FAILURE(GiveToTheUserTheModesBind(program));
    ASSERT_EQ(chmod(data.c_str(), 0500), 0);
    if (c.inside == kResultsClosedNoEdgeData) {
      ASSERT_EQ(chmod((data + "/data").c_str(), 0500), 0);
    }
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    const std::string report = RunAsAUserTheModesBind([&] {
      std::vector<std::string> told;
      TMyUiHooks hooks;
      hooks.info = [&told](const std::string& text, bool) { told.push_back(text); };
      MyUiHooks_Install(hooks);
      InitAppFolders(program);
      LoadExclusions();
      // What the start told is not tried, nor told, again.
      const size_t atStart = told.size();
      AddExclusion("http://127.0.0.1:1/added");
      const bool added = IsExcluded("http://127.0.0.1:1/added");
      std::string r = "folder=" + AppState.DataFolder + "\n";
      r += "told=" + std::to_string(atStart) + "\n";
      r += "told again=" + std::to_string(told.size() - atStart) + "\n";
      r += "added for the run=" + std::to_string(added) + "\n";
      r += "unsaved=" + std::to_string(AppState.SettingsUnsaved) +
           std::to_string(AppState.ResultsUnsaved) + std::to_string(AppState.HelperUnused) + "\n";
      r += "settings=" + MyIni_ReadString(data + "/morvane.ini", "General", "FileType", "") + "\n";
      r += "mine excluded=" + std::to_string(IsExcluded("http://127.0.0.1:1/mine")) + "\n";
      r += "results read=" + std::to_string(!MyFile_ReadString(data + "/data/Chrome.dat").empty()) +
           "\n";
      r += "results saved=" +
           std::to_string(MyFile_SaveText(data + "/data/Chrome.dat", "saved\r\n", false)) + "\n";
      r += "temp used=" + std::to_string(!AppState.TempFolder.empty()) + "\n";
      r += "edgedata used=" + std::to_string(!AppState.EdgeDataFolder.empty()) + "\n";
      return r + (told.empty() ? std::string() : told[0]);
    });
    chmod(data.c_str(), 0700);
    chmod((data + "/data").c_str(), 0700);

    const bool resultsKept = c.inside == kAllWritable;
    std::string told = (resultsKept ? "The data folder cannot be written; settings and "
                                      "exclusions will not be saved:\r\n"
                                    : "The data folder cannot be written; settings, exclusions "
                                      "and check results will not be saved:\r\n") +
                       data + "\r\n(Permission denied)";
    if (c.inside == kNothing) {
      told += "\r\n\r\nThese folders of the program cannot be used, so Firefox bookmarks cannot "
              "be read and the helper program checks nothing:\r\n" +
              data + "/temp (cannot be made)\r\n" + data + "/edgedata (cannot be made)";
    } else if (c.inside == kResultsClosedNoEdgeData) {
      told += "\r\n\r\nThese folders of the program cannot be used, so the helper program checks "
              "nothing:\r\n" +
              data + "/edgedata (cannot be made)";
    }
    const std::string expected =
        "folder=" + data + "\ntold=1\ntold again=0\nadded for the run=1\nunsaved=1" +
        (resultsKept ? "0" : "1") + (c.inside == kAllWritable ? "0" : "1") +
        "\nsettings=Brave\nmine excluded=1\nresults read=" +
        (made.empty() ? "0" : "1") + "\nresults saved=" + (resultsKept ? "1" : "0") +
        "\ntemp used=" + (c.inside == kNothing ? "0" : "1") +
        "\nedgedata used=" + (c.inside == kAllWritable ? "1" : "0") + "\n" + told;
    EXPECT_EQ(report, expected);
    EXPECT_EQ(MyFile_ReadString(data + "/data/Chrome.dat"),
              resultsKept ? "saved\r\n" : (made.empty() ? "" : "http://127.0.0.1:1/\t\t404\r\n"));
    EXPECT_FALSE(std::filesystem::exists(program + "/morvane.ini")) << "nothing went elsewhere";
    EXPECT_FALSE(std::filesystem::exists(program + "/data")) << "nothing went elsewhere";
  }
}

// A "korvel" folder its user took the write bit from, without "ZK-Morvane" in
// it: the data folder cannot be made, and the start says so, naming it, and
// where this run keeps its settings: the program folder, named as what it is.
TEST_F(AppStateTest, ADataFolderThatCannotBeMadeIsNamedWithWhereTheSettingsGo) {
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);  // nobody reaches the folders below
  const std::string reach = testsupport::WhyNobodyCannotReach(dir.Path());
  if (!reach.empty()) GTEST_SKIP() << reach;
  int n = 0;
  for (const bool programWritable : {true, false}) {
    SCOPED_TRACE(programWritable ? "program folder writable" : "program folder not writable");
    const std::string program = dir.File("prog" + std::to_string(n));
    const std::string config = dir.File("cfg" + std::to_string(n++));
    ASSERT_TRUE(MyDir_Force(program));
    ASSERT_TRUE(MyDir_Force(config + "/korvel"));
    ASSERT_NO_FATAL_FAILURE(GiveToTheUserTheModesBind(config));
    ASSERT_NO_FATAL_FAILURE(GiveToTheUserTheModesBind(program));
    ASSERT_EQ(chmod((config + "/korvel").c_str(), 0500), 0);
    if (!programWritable) {
      ASSERT_EQ(chmod(program.c_str(), 0500), 0);
    }
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    const std::string report = RunAsAUserTheModesBind([&] {
      std::vector<std::string> told;
      TMyUiHooks hooks;
      hooks.info = [&told](const std::string& text, bool) { told.push_back(text); };
      MyUiHooks_Install(hooks);
      InitAppFolders(program);
      std::string r = "folder=" + AppState.DataFolder + "\n";
      r += "told=" + std::to_string(told.size()) + "\n";
      return r + (told.empty() ? std::string() : told[0]);
    });
    chmod((config + "/korvel").c_str(), 0700);
    chmod(program.c_str(), 0700);

    const std::string notMade = "The data folder cannot be made:\r\n" + config +
                                "/korvel/ZK-Morvane\r\n(Permission denied)\r\n\r\n";
    const std::string where =
        programWritable
            ? "This run keeps its settings in the program folder:\r\n" + program
            : "The program folder, used in its place, cannot be written; settings, exclusions "
              "and check results will not be saved:\r\n" +
                  program +
                  "\r\n(Permission denied)\r\n\r\nThese folders of the program cannot be "
                  "used, so Firefox bookmarks cannot be read and the helper program checks "
                  "nothing:\r\n" +
                  program + "/temp (cannot be made)\r\n" + program + "/edgedata (cannot be made)";
    EXPECT_EQ(report, "folder=" + program + "\ntold=1\n" + notMade + where);
  }
}

// Start-up looks at the files it reads and at nothing else in "data": other
// names there, however many, are neither opened nor changed; a save cut short
// there still leaves nothing behind.
TEST_F(AppStateTest, TheStartClosesOnlyTheFilesItReads) {
  const std::string program = dir.File("prog");
  const std::string data = dir.File("cfg/korvel/ZK-Morvane");
  ASSERT_TRUE(MyDir_Force(program));
  ASSERT_TRUE(MyDir_Force(data + "/data"));
  setenv("XDG_CONFIG_HOME", dir.File("cfg").c_str(), 1);
  std::vector<std::string> others;
  for (int i = 0; i < 2000; ++i) others.push_back(data + "/data/other" + std::to_string(i) + ".dat");
  others.push_back(data + "/data/Chrome.dat.old");
  for (const std::string& file : others) {
    std::ofstream(file) << "not the program's";
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  }
  std::ofstream(data + "/data/Chrome.dat") << "http://127.0.0.1:1/\t\t404\r\n";
  ASSERT_EQ(chmod((data + "/data/Chrome.dat").c_str(), 0644), 0);
  std::ofstream(data + "/data/.~0123abcd.tmp") << "a save cut short";

  InitAppFolders(program);
  ASSERT_EQ(AppState.DataFolder, data);
  EXPECT_EQ(ModeOf(data + "/data/Chrome.dat"), 0600u);
  EXPECT_FALSE(std::filesystem::exists(data + "/data/.~0123abcd.tmp"));
  int changed = 0;
  for (const std::string& file : others) changed += ModeOf(file) == 0644u ? 0 : 1;
  EXPECT_EQ(changed, 0) << "of " << others.size() << " other files";
}

// The lock file's place held a folder (an older version's folder open to
// others): the guard moved it aside before the error log was named, and the
// error log tells it as it tells the other files made anew.
TEST_F(AppStateTest, ALockFileMadeAnewIsToldInTheErrorLog) {
  const std::string program = dir.File("prog");
  const std::string data = dir.File("cfg/korvel/ZK-Morvane");
  const std::string lock = data + "/ZK-Morvane.lock";
  ASSERT_TRUE(MyDir_Force(program));
  ASSERT_TRUE(MyDir_Force(lock));
  std::ofstream(lock + "/kept") << "theirs";
  setenv("XDG_CONFIG_HOME", dir.File("cfg").c_str(), 1);

  MySingleInstance_Check("ZK-Morvane", ChooseDataFolder(program).Folder);
  InitAppFolders(program);
  MySingleInstance_Release();
  const std::string log = MyFile_ReadString(data + "/morvane.err");
  EXPECT_NE(log.find(" Made anew, as something else stood in their place: " + lock +
                     ": a folder (moved aside to " + lock + ".aside)."),
            std::string::npos)
      << log;
  EXPECT_EQ(MyFile_ReadString(lock + ".aside/kept"), "theirs");
  EXPECT_TRUE(std::filesystem::is_regular_file(lock));

  // Told once: the next start has nothing to say.
  FreeAppState();
  InitAppFolders(program);
  EXPECT_EQ(MyFile_ReadString(data + "/morvane.err"), log);
}

TEST_F(AppStateTest, AbortFlagUserAgentAndTranslate) {
  setenv("XDG_CONFIG_HOME", dir.File("cfg").c_str(), 1);
  InitAppFolders(dir.Path());
  EXPECT_FALSE(IsAborted());
  SetAbort(true);
  EXPECT_TRUE(IsAborted());
  SetAbort(false);
  EXPECT_FALSE(IsAborted());
  EXPECT_EQ(GetUserAgent(),
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/120.0.0.0 Safari/537.36");
  for (const char* text : {"", "Error open file", "ünïcode \t text"}) {
    EXPECT_EQ(Translate(text), text);
  }
}

class ExclusionsTest : public AppStateTest {
 protected:
  void SetUp() override {
    AppStateTest::SetUp();
    AppState.DataFolder = dir.Path();
    AppState.Exclusions = std::make_unique<TExclusionList>();
    file = dir.File("exclusions.dat");
  }
  std::string Bytes() { return MyFile_ReadString(file); }
  std::string file;
};

TEST_F(ExclusionsTest, StoredInLowerCaseAndFoundInAnyCase) {
  AddExclusion("HTTP://Example.COM/Päge");
  EXPECT_EQ(Bytes(), "http://example.com/päge\r\n");
  EXPECT_TRUE(IsExcluded("http://EXAMPLE.com/PÄGE"));
  EXPECT_TRUE(IsExcluded("http://example.com/päge"));
  EXPECT_FALSE(IsExcluded("http://example.com/"));
}

TEST_F(ExclusionsTest, AnAddressAlreadyListedWritesNothing) {
  AddExclusion("http://a.example/");
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  std::ofstream(file, std::ios::app) << "marker";  // would vanish on a rewrite
  AddExclusion("HTTP://A.EXAMPLE/");
  EXPECT_EQ(Bytes(), "http://a.example/\r\nmarker");
  EXPECT_EQ(AppState.Exclusions->Count(), 1);
}

TEST_F(ExclusionsTest, ManyAddressesAreAddedInOneWriteAndAFailedWriteIsTold) {
  std::vector<std::string> told;
  TMyUiHooks hooks;
  hooks.info = [&told](const std::string& text, bool) { told.push_back(text); };
  MyUiHooks_Install(hooks);
  AppState.Exclusions->Add("http://listed.example/");

  // New ones in order, each once, the listed one not again.
  AddExclusions(
      {"http://A.example/", "http://LISTED.example/", "http://b.example/", "http://a.EXAMPLE/"});
  EXPECT_EQ(Bytes(), "http://listed.example/\r\nhttp://a.example/\r\nhttp://b.example/\r\n");

  // Nothing new: nothing written.
  std::ofstream(file, std::ios::app) << "marker";
  AddExclusions({"http://B.example/"});
  EXPECT_EQ(Bytes().substr(Bytes().size() - 6), "marker");

  // A folder in the file's place: one message for the whole batch, the list keeps the lines.
  ASSERT_TRUE(MyFile_Delete(file));
  ASSERT_TRUE(MyDir_Force(file));
  AddExclusions({"http://c.example/", "http://d.example/", "http://e.example/"});
  MyUiHooks_Clear();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("could not be saved"), std::string::npos) << told[0];
  EXPECT_NE(told[0].find(file), std::string::npos) << told[0];
  EXPECT_EQ(AppState.Exclusions->Count(), 6);
  EXPECT_TRUE(IsExcluded("http://E.example/"));
}

TEST_F(ExclusionsTest, AnAddressWithALineBreakIsNotWritten) {
  AddExclusions(
      {"http://a.example/\nhttp://other.example/", "http://b.example/\r", "http://c.example/"});
  EXPECT_EQ(Bytes(), "http://c.example/\r\n");
  EXPECT_FALSE(IsExcluded("http://other.example/"));
  AddExclusion("http://d.example/\r\nhttp://e.example/");
  EXPECT_EQ(Bytes(), "http://c.example/\r\n");
  EXPECT_FALSE(IsExcluded("http://e.example/"));
}

TEST_F(ExclusionsTest, AtMostAThousandLinesOldestFirstOutAndNoBlankLines) {
  for (int i = 0; i < 1000; ++i) AppState.Exclusions->Add("http://h" + std::to_string(i) + "/");
  AppState.Exclusions->Insert(500, "   ");
  AppState.Exclusions->Insert(10, "\t");
  AppState.Exclusions->Add("");
  AddExclusion("http://NEW/");
  const std::string bytes = Bytes();
  EXPECT_EQ(AppState.Exclusions->Count(), 1000);
  EXPECT_EQ(AppState.Exclusions->Get(0), "http://h1/");
  EXPECT_EQ(AppState.Exclusions->Get(999), "http://new/");
  EXPECT_EQ(bytes.substr(0, 12), "http://h1/\r\n") << "no byte-order mark, CR LF";
  EXPECT_EQ(bytes.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(bytes.find("h0/"), std::string::npos);
  size_t lines = 0;
  for (size_t p = bytes.find("\r\n"); p != std::string::npos; p = bytes.find("\r\n", p + 2))
    ++lines;
  EXPECT_EQ(lines, 1000u);
  EXPECT_EQ(bytes.substr(bytes.size() - 13), "http://new/\r\n");
}

// A stored list longer than the cap (written by hand, or by another program)
// is cut at load as a save would cut it, so no check walks or keeps the excess.
TEST_F(ExclusionsTest, LoadKeepsTheNewestThousandLines) {
  std::string text;
  for (int i = 0; i < 1500; ++i) {
    text += "http://h" + std::to_string(i) + "/\r\n";
    if (i % 100 == 0) text += "  \r\n";
  }
  ASSERT_TRUE(MyFile_SaveString(file, text, false));
  AppState.Exclusions->Add("http://before-the-load/");
  LoadExclusions();
  ASSERT_EQ(AppState.Exclusions->Count(), 1000);
  EXPECT_EQ(AppState.Exclusions->Get(0), "http://h500/");
  EXPECT_EQ(AppState.Exclusions->Get(999), "http://h1499/");
  EXPECT_TRUE(IsExcluded("HTTP://H500/"));
  EXPECT_TRUE(IsExcluded("http://h1499/"));
  EXPECT_FALSE(IsExcluded("http://h499/"));
  EXPECT_FALSE(IsExcluded("http://before-the-load/"));

  // A missing file leaves the list empty.
  ASSERT_TRUE(MyFile_Delete(file));
  LoadExclusions();
  EXPECT_EQ(AppState.Exclusions->Count(), 0);
  EXPECT_FALSE(IsExcluded("http://h1499/"));
}

// The look-up follows every change of the lines, whichever way it was made.
TEST_F(ExclusionsTest, LookUpFollowsTheLines) {
  TExclusionList& list = *AppState.Exclusions;
  list.SetText("http://A.example/\r\nhttp://b.example/\r\nhttp://a.example/\r\n");
  list.Insert(1, "http://c.example/");
  EXPECT_TRUE(IsExcluded("http://a.EXAMPLE/"));
  EXPECT_TRUE(IsExcluded("http://c.example/"));
  list.Delete(0);  // one of the two spellings of a is left
  EXPECT_TRUE(IsExcluded("http://a.example/"));
  list.Delete(2);
  EXPECT_FALSE(IsExcluded("http://a.example/"));
  EXPECT_EQ(list.Text(), "http://c.example/\r\nhttp://b.example/\r\n");
  list.SetItems({"http://d.example/"});
  EXPECT_FALSE(IsExcluded("http://b.example/"));
  EXPECT_TRUE(IsExcluded("http://D.example/"));
  EXPECT_EQ(list.TakeItems(), std::vector<std::string>{"http://d.example/"});
  EXPECT_FALSE(IsExcluded("http://d.example/"));
  // Only ASCII letters fold in the list; the address asked for is lower-cased whole.
  list.Add("http://\xC3\xA4.example/");
  EXPECT_TRUE(IsExcluded("http://\xC3\x84.EXAMPLE/"));
}

}  // namespace
